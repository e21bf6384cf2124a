#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ivorel {

constexpr int kMaxZones = 128;
constexpr std::size_t kListFileLimit = 32768;     // bytes of sf.txt read
constexpr std::size_t kDescriptorLimit = 128000;  // bytes of a descriptor read
constexpr std::size_t kMaxNameLength = 255;       // characters kept of a file name
constexpr std::size_t kMaxPathLength = 4095;      // characters kept of a descriptor path
// Longest sample kept in memory: 2^24 frames (6.3 minutes at 44.1 kHz, 32 MiB).
// Play positions are single-precision floats, exact to the sample only up to
// 2^24; longer files are cut there.
constexpr uint32_t kMaxSampleFrames = 1u << 24;
constexpr uint32_t kFadeFrames = 4410;  // one-shot fade-out, 0.1 s at 44.1 kHz

// Ranges descriptor values are held to when read: channel gains (+18 dB;
// recorded sets use about 2) and pitch offsets and tunes in semitones.
constexpr float kMaxZoneGain = 8.f;
constexpr float kMaxZoneSemitones = 128.f;

// One zone of the loaded sample set: one raw sample over a key and velocity range.
struct SampleZone {
    std::shared_ptr<const int16_t[]> samples;  // shared by zones with equal fileName
    std::string fileName;                      // as in the descriptor, without ".raw"
    uint32_t frameCount = 0;                   // samples in memory
    uint32_t playLength = 0;                   // samples the renderer may read (frameCount - 3)
    bool looped = false;
    int32_t spare = 0;                         // second number of the file triple, unused
    uint32_t keyLow = 0, keyHigh = 0;          // key numbers (MIDI note + 12), inclusive
    uint32_t velocityLow = 0, velocityHigh = 0;
    float gainLeft = 0.f, gainRight = 0.f;
    float pitchOffset = 0.f;                   // semitones
    float tune = 0.f;                          // semitones, master tuning included

    bool hasSamples() const { return samples != nullptr && frameCount > 0; }
};

// Sample-set names from the text of sf.txt: name n lies between the (n+1)-th
// "<" and the (n+1)-th ">", each counted from the start of the text.
std::vector<std::string> parseSampleSetNames(std::string_view text, int count);

// Number reading with the rules of atoi (saturated to 32 bits) and atof
// (a value that is not finite reads as 0).
int32_t parseInteger(const std::string& token);
float parseDecimal(const std::string& token);

// Token reader of the descriptor format: a token is the text between a "<"
// that is not followed by another "<" and the next ">"; a "<" preceded by two
// more "<" is the end mark.
class DescriptorTokens {
public:
    explicit DescriptorTokens(std::string_view text) : text_(text) {}
    // False at the end mark or when no further token exists.
    bool next(std::string& token);

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    bool ended_ = false;
};

// What one zone of a descriptor asks for, before its raw file is read.
struct ZoneEntry {
    std::string fileName;
    bool looped = false;
    int32_t spare = 0;
    uint32_t keyLow = 0, keyHigh = 0, velocityLow = 0, velocityHigh = 0;
    float gainLeft = 0.f, gainRight = 0.f, pitchOffset = 0.f, tune = 0.f;
};

// The zones of a descriptor in order, layers expanded, master tuning added to
// every tune, gains held to +-kMaxZoneGain and pitch offsets and tunes to
// +-kMaxZoneSemitones, at most kMaxZones. A record cut short by the end of the text adds
// nothing.
std::vector<ZoneEntry> parseDescriptor(std::string_view text);

// The raw files the zones of the descriptor at descriptorPath name, each
// once, in zone order: the descriptor's folder, the zone's file name and
// ".raw" (the paths the engine reads). Empty when the descriptor cannot be read.
std::vector<std::string> sampleFilesOf(const std::string& descriptorPath);
// False when the set cannot sound for want of files: its descriptor is not a
// regular file, or it names raw files and none of them is one. Never waits
// on a FIFO.
bool sampleSetPlayable(const std::string& descriptorPath);

// Sample preparation, in place on n samples.
void normaliseSample(int16_t* s, uint32_t n);   // peak to 32767 (ignoring -32768)
void fadeOutSample(int16_t* s, uint32_t n);     // linear fade over the last 4410 (n >= 4410)
// Seamless loop of length n from two half-shifted triangular windows, in place.
void makeSeamlessLoop(int16_t* s, uint32_t n);
inline uint32_t playLengthFor(uint32_t n) { return n < 3 ? 0u : n - 3u; }

// A prepared raw sample: read, normalised, then faded (one-shot) or looped.
struct LoadedSample {
    std::shared_ptr<const int16_t[]> samples;  // null when nothing was read
    uint32_t frames = 0;
};
// Only regular files are read: a FIFO, a directory or a device at the path
// reads as missing, at once.
LoadedSample loadRawSample(const std::string& path, bool looped);

}  // namespace ivorel
