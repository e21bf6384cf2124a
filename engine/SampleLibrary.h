#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ivorel {

constexpr int kMaxZones = 128;
// Extended descriptors (those whose text begins with kExtendedMark) may hold
// more zones and longer text, and carry per-zone play rules after their end
// mark. Every other descriptor is read exactly as before.
constexpr int kMaxExtendedZones = 2048;
constexpr std::size_t kExtendedDescriptorLimit = 4u << 20;  // bytes of an extended descriptor read
constexpr std::string_view kExtendedMark = "ivorel-extended-descriptor 1";
constexpr int kMaxCurvePoints = 128;              // velocity-curve points kept per zone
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

// How an extended set's zone is chosen and ended, beyond its key and velocity
// ranges. The defaults are every zone of an ordinary set.
struct ZoneRules {
    uint32_t seqLength = 1, seqPosition = 1;  // round robin: plays on hit seqPosition of every seqLength
    float randLow = 0.f, randHigh = 1.f;      // plays when the note's random value r has randLow <= r < randHigh
    bool releaseTrigger = false;              // starts at note-off (with the note-on velocity), not at note-on
    uint32_t group = 0;                       // choke group of the zone (0: none)
    uint32_t offBy = 0;                       // a note starting a zone of this group chokes this zone (0: never)
    // The zone's own level envelope over the voice's age, on top of the
    // program's: a linear rise over attack seconds, hold seconds at full
    // level, then a fall of 100 dB per decay seconds down to sustainDb below
    // full. Off when hasEnvelope is false.
    bool hasEnvelope = false;
    float attack = 0.f, hold = 0.f, decay = 0.f, sustainDb = 0.f;
};

// Level (amplitude factor, 0..1) of a zone envelope at `seconds` after note-on.
float zoneEnvelopeLevel(const ZoneRules& r, float seconds);

// One point of a velocity curve: MIDI velocity 0..127 and the gain there.
struct CurvePoint {
    int velocity = 0;
    float gain = 0.f;
};

// One zone of the loaded sample set: one raw sample over a key and velocity range.
struct SampleZone {
    std::shared_ptr<const int16_t[]> samples;  // shared by zones with equal fileName
    std::string fileName;                      // as in the descriptor, without ".raw"
    uint32_t frameCount = 0;                   // samples in memory
    uint32_t playLength = 0;                   // samples the renderer may read (frameCount - 3)
    bool looped = false;
    int32_t spare = 0;                 // second number of the file triple, unused
    uint32_t keyLow = 0, keyHigh = 0;  // key numbers (MIDI note + 12), inclusive
    uint32_t velocityLow = 0, velocityHigh = 0;
    float gainLeft = 0.f, gainRight = 0.f;
    float pitchOffset = 0.f;  // semitones
    float tune = 0.f;         // semitones, master tuning included
    // Extended sets only (the defaults are what every other zone has):
    uint32_t loopStart = 0;   // a loop inside the sample wraps from playLength back to here
    bool loopPoints = false;  // the zone loops inside its sample (wraps keep the position's fraction)
    // Of an extended set: its velocity range holds MIDI velocities, compared
    // with the note-on's own (an ordinary set compares the velocity index).
    bool exactVelocity = false;
    ZoneRules rules;
    // 128 gains by MIDI velocity; null: velocity / 127. The curve gives the
    // zone's level; a looped zone, whose renderer applies the gain twice,
    // holds its square roots.
    std::shared_ptr<const float[]> velocityGain;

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
    // Where the text after the end mark begins (npos until the end mark is met).
    std::size_t afterEndMark() const { return afterEnd_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t afterEnd_ = std::string_view::npos;
    bool ended_ = false;
};

// What one zone of a descriptor asks for, before its raw file is read.
struct ZoneEntry {
    std::string fileName;
    bool looped = false;
    int32_t spare = 0;
    uint32_t keyLow = 0, keyHigh = 0, velocityLow = 0, velocityHigh = 0;
    float gainLeft = 0.f, gainRight = 0.f, pitchOffset = 0.f, tune = 0.f;
    // Extended descriptors only:
    uint32_t loopStart = 0, loopEnd = 0;  // loopEnd > loopStart: the loop lies inside the sample
    ZoneRules rules;
    std::vector<CurvePoint> velocityCurve;  // empty: gain velocity / 127
    bool extended = false;                  // read from an extended descriptor
};

// True when the text is an extended descriptor (it begins with kExtendedMark).
bool isExtendedDescriptor(std::string_view text);

// The zones of a descriptor in order, layers expanded, master tuning added to
// every tune, gains held to +-kMaxZoneGain and pitch offsets and tunes to
// +-kMaxZoneSemitones, at most kMaxZones (kMaxExtendedZones for an extended
// descriptor, whose play rules after the end mark are read too). A record cut
// short by the end of the text adds nothing.
std::vector<ZoneEntry> parseDescriptor(std::string_view text);

// Reads the descriptor at path: kDescriptorLimit bytes, or for an extended
// descriptor up to kExtendedDescriptorLimit. False when it cannot be read.
bool readDescriptorText(const std::string& path, std::string& text);

// The raw files the zones of the descriptor at descriptorPath name, each
// once, in zone order: the descriptor's folder, the zone's file name and
// ".raw" (the paths the engine reads). Empty when the descriptor cannot be read.
std::vector<std::string> sampleFilesOf(const std::string& descriptorPath);
// False when the set cannot sound for want of files: its descriptor is not a
// regular file, or it names raw files and none of them is one. Never waits
// on a FIFO.
bool sampleSetPlayable(const std::string& descriptorPath);

// Sample preparation, in place on n samples.
void normaliseSample(int16_t* s, uint32_t n);  // peak to 32767 (ignoring -32768)
void fadeOutSample(int16_t* s, uint32_t n);    // linear fade over the last 4410 (n >= 4410)
// Seamless loop of length n from two half-shifted triangular windows, in place.
void makeSeamlessLoop(int16_t* s, uint32_t n);
inline uint32_t playLengthFor(uint32_t n) { return n < 3 ? 0u : n - 3u; }

// A prepared raw sample: read, normalised, then faded (one-shot) or looped.
struct LoadedSample {
    std::shared_ptr<const int16_t[]> samples;  // null when nothing was read
    uint32_t frames = 0;
};
// Only regular files are read: a FIFO, a directory or a device at the path
// reads as missing, at once. Both loaders share their arrays with every load
// of the same file prepared the same way that still holds one
// (engine/SampleCache.h): such a load reads nothing from the file.
LoadedSample loadRawSample(const std::string& path, bool looped);
// A sample with a loop inside it: normalised, neither faded nor windowed,
// ending at loopEnd (at most the file's length) with the first three samples
// of the loop after it, so that the renderer's wrap from loopEnd to loopStart
// reads on seamlessly. frames = loopEnd + 3. Nothing is read when the loop
// does not lie inside the file (loopStart >= min(loopEnd, file length)).
LoadedSample loadLoopedSample(const std::string& path, uint32_t loopStart, uint32_t loopEnd);

// The 128 gains of a velocity curve by MIDI velocity: the points joined by
// straight lines, held flat before the first and after the last.
void velocityCurveGains(const std::vector<CurvePoint>& points, float* gains);

}  // namespace ivorel
