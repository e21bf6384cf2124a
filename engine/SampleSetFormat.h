#pragma once
// Writing the descriptor format: the one place that knows its token order,
// the extended descriptor's first line, the end mark and the play-rule
// tokens after it. Numbers are written as the caller formats them, so a
// writer keeps its own precision (and a test may write any token at all).
#include <cstddef>
#include <string>
#include <vector>

namespace ivorel {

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
