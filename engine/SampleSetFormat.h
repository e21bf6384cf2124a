#pragma once
// The sample-set files as text: the set list sf.txt and the descriptors,
// read into zone entries and written from records. The writer is the one
// place that knows the token order, the extended descriptor's first line,
// the end mark and the play-rule tokens after it; numbers are written as the
// caller formats them, so a writer keeps its own precision (and a test may
// write any token at all).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/SampleZone.h"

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
// Ranges descriptor values are held to when read: channel gains (+18 dB;
// recorded sets use about 2) and pitch offsets and tunes in semitones.
constexpr float kMaxZoneGain = 8.f;
constexpr float kMaxZoneSemitones = 128.f;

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
struct ZoneEntry : ZoneSettings {
    bool looped = false;
    int32_t spare = 0;
    // Extended descriptors only:
    uint32_t loopStart = 0, loopEnd = 0;    // loopEnd > loopStart: the loop lies inside the sample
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

// readDescriptorText for a sound engine's set load, through the table of
// prepared arrays (engine/SampleCache.h): a descriptor that another load
// holds is not read again. The engine keeps `text` while it holds the set.
// False when the descriptor cannot be read; an empty one gives null text.
bool loadDescriptorText(const std::string& path, std::shared_ptr<const char[]>& text, std::size_t& size);

// The raw files the zones of the descriptor at descriptorPath name, each
// once, in zone order: the descriptor's folder, the zone's file name and
// ".raw" (the paths the engine reads). Empty when the descriptor cannot be read.
std::vector<std::string> sampleFilesOf(const std::string& descriptorPath);
// False when the set cannot sound for want of files: its descriptor is not a
// regular file, or it names raw files and none of them is one. Never waits
// on a FIFO.
bool sampleSetPlayable(const std::string& descriptorPath);

// --- writing ---

// One sample file of a zone record: its name (without ".raw") and its triple.
struct DescriptorFile {
    std::string name;
    std::string looped = "0";      // loop flag (non-zero: looped)
    std::string spare = "0";       // second number, stored and never used
    std::string lengthHint = "0";  // not used once the file is read
};

// One zone record, each value as its token's text.
struct DescriptorRecord {
    std::string layers = "1";
    DescriptorFile file1;
    DescriptorFile file2;  // written only when the layer count reads above 1
    std::string keyLow = "0", keyHigh = "127", velocityLow = "0", velocityHigh = "127";
    std::string gainLeft = "1", gainRight = "1", pitchOffset = "0", tune = "0";
    std::string ignored = "0";  // the text of the 12 and the 3 tokens the reader skips
};

// The play rules of one zone of an extended descriptor: "loop=0,88200 seq=2,1".
struct DescriptorRules {
    std::size_t zone = 0;
    std::string words;
};

struct DescriptorText {
    bool extended = false;  // begins with the extended mark
    std::string title;
    std::string masterTuning = "0.0";
    std::vector<DescriptorRecord> records;
    bool endMark = true;                 // "<<<end>" after the records
    std::vector<DescriptorRules> rules;  // after the end mark, one token per line
};

// "%.*f": a decimal token with `digits` digits after the point.
std::string fixedDecimal(double value, int digits);

// One record on one line, ending in a line break.
std::string descriptorRecordText(const DescriptorRecord& record);

std::string writeDescriptor(const DescriptorText& descriptor);

}  // namespace ivorel
