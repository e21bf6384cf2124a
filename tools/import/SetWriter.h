#pragma once
// Turns imported zones into a sample set of the installation: raw 16-bit
// mono samples (at 44.1 kHz, or in an extended set at the source's rate where
// that is lower), the NAME.SF.txt descriptor and a new entry in sf.txt.
// Samples other sets of the installation already hold are hard-linked.
// Nothing in the installation changes unless every step succeeds.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/import/ImportZone.h"

namespace import {

constexpr int kMaxSetZones = 128;           // zones of an ordinary descriptor
constexpr int kMaxExtendedSetZones = 2048;  // zones of an extended descriptor
constexpr int kMaxSets = 121;
constexpr double kOutputRate = 44100.0;
// In an ordinary descriptor a looped zone is written as its attack followed
// by the loop repeated up to this length, so that a held note sounds this
// long; the sample library's 0.1 s fade-out then ends it without a click. An
// extended descriptor keeps the loop instead: the sample ends at the loop's
// end and the instrument repeats it for as long as the note is held.
constexpr double kHeldSeconds = 20.1;

// One zone as written: 16-bit samples at 44.1 kHz and the descriptor values.
struct WrittenZone {
    std::string file;                                          // relative to the installation folder, without ".raw"
    int keyLow = 0, keyHigh = 127, velLow = 0, velHigh = 127;  // MIDI numbers
    float gainLeft = 1.f, gainRight = 1.f, pitchOffset = 0.f, tune = 0.f;
    std::size_t frames = 0;
    std::string rules;  // an extended descriptor's play rules of the zone ("loop=... seq=..."), "" for none
};

// Where a written sample loops: frames at 44.1 kHz, end exclusive (0, 0: no loop).
struct WrittenLoop {
    std::size_t start = 0, end = 0;
};

// Resamples, loops and envelopes one zone (the zone's tune may change to
// account for the loop's length being rounded to whole frames). With `loop`
// (an extended set) the loop is kept rather than written out, the sample ends
// at the loop's end and no envelope is baked in (the zone's own envelope
// carries it).
std::vector<int16_t> renderZone(SourceZone& zone, double* peak, WrittenLoop* loop = nullptr);

// Which set names and numbers the installation's sf.txt holds.
struct SetList {
    std::string text;                // the file as read ("" when absent)
    std::vector<std::string> names;  // complete <...> entries in order
    bool malformed = false;          // "<" and ">" do not pair up
    bool unreadable = false;         // present, but not a regular file that reads
};
// Read from sf.txt at most (the instrument reads 32768 bytes; the rest is
// kept as it is when a set is added).
constexpr std::size_t kMaxListBytes = 1 << 20;
SetList readSetList(const std::string& folder);

// A name for files and menus: letters, digits, space, '-', '_', '.', '+', '(' and ')';
// other characters become '_'; at most 48 characters.
std::string sanitiseName(const std::string& name);

struct InstallOptions {
    std::string folder;  // installation folder
    std::string name;    // set name (sanitised already)
    int threads = 8;
    bool mergeVelocityLayers = false;  // also below the zone limit (see mergeVelocityLayers)
    // An extended descriptor: loops kept, stereo channels as zone pairs, up
    // to 2048 zones, round robins, random layers, release triggers, choke
    // groups, velocity curves and the source's volume envelope as play rules.
    // false: the ordinary format (loops written out, envelopes baked in, 128 zones).
    bool extended = true;
    std::vector<std::string>* notes = nullptr;  // what the import changed on the way, one line each
    // Another import holding the installation: how long to wait for it, and
    // what to tell the user at once when it has to wait.
    double lockWaitSeconds = 600.0;
    // sf.txt reaches the disk before it replaces the old one (and with it,
    // on journalling file systems, the samples written before it), so that
    // after a power cut the list names no set whose files are lost. The
    // factory content builder, which makes a build folder, goes without.
    bool syncToDisk = true;
    std::function<void(const std::string& message)> waiting;
    // Told when the files are staged ("staged") and after each move into the
    // installation ("samples", "descriptor", "list"); tests end the process
    // there to leave what a kill leaves.
    std::function<void(const char* step)> afterStep;
};

// Zones that differ only in velocity range, level and envelope and play the
// same sample become one zone over the union of their ranges, with the level
// and envelope of the highest layer. True when any were merged.
bool mergeVelocityLayers(std::vector<SourceZone>& zones);

// Writes the set; returns its number, or -1 with a one-line reason. The
// installation is locked while sf.txt is read and replaced, the files are
// staged in a private folder and moved in with sf.txt last, and what killed
// imports left is removed first.
int installSet(std::vector<SourceZone> zones, const InstallOptions& options, std::string& error,
               std::vector<WrittenZone>* written = nullptr);

std::string descriptorText(const std::string& title, const std::vector<WrittenZone>& zones, bool extended = false);

// The play-rule words of one zone of an extended descriptor ("" when it has
// none); loop in written frames.
std::string zoneRules(const SourceZone& zone, const WrittenLoop& loop);

}  // namespace import
