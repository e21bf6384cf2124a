#include "engine/SampleSetFormat.h"

#include <cstdio>

#include "engine/SampleLibrary.h"

namespace ivorel {

std::string fixedDecimal(double value, int digits) {
    const int n = std::snprintf(nullptr, 0, "%.*f", digits, value);
    if (n <= 0) return std::string();
    std::string text(static_cast<std::size_t>(n), '\0');
    std::snprintf(text.data(), text.size() + 1, "%.*f", digits, value);
    return text;
}

namespace {
void token(std::string& out, const std::string& text) {
    out += '<';
    out += text;
    out += '>';
}

void fileTokens(std::string& out, const DescriptorFile& f) {
    token(out, f.name);
    token(out, f.looped);
    token(out, f.spare);
    token(out, f.lengthHint);
}
}  // namespace

std::string descriptorRecordText(const DescriptorRecord& r) {
    // layer count, file 1 (and file 2) with its triple, 12 ignored, ranges, gains and pitch, 3 ignored
    std::string t;
    token(t, r.layers);
    fileTokens(t, r.file1);
    if (parseInteger(r.layers) > 1) fileTokens(t, r.file2);
    t += "  ";
    for (int i = 0; i < 12; ++i) token(t, r.ignored);
    t += "  ";
    for (const std::string* v : {&r.keyLow, &r.keyHigh, &r.velocityLow, &r.velocityHigh}) token(t, *v);
    t += "  ";
    for (const std::string* v : {&r.gainLeft, &r.gainRight, &r.pitchOffset, &r.tune}) token(t, *v);
    t += "  ";
    for (int i = 0; i < 3; ++i) token(t, r.ignored);
    t += '\n';
    return t;
}

std::string writeDescriptor(const DescriptorText& d) {
    std::string t;
    if (d.extended) {
        t += kExtendedMark;
        t += '\n';
    }
    token(t, d.title);
    t += '\n';
    token(t, d.masterTuning);
    t += '\n';
    for (const DescriptorRecord& r : d.records) t += descriptorRecordText(r);
    if (d.endMark) t += "<<<end>\n";
    for (const DescriptorRules& r : d.rules) {
        token(t, "zone=" + std::to_string(r.zone) + " " + r.words);
        t += '\n';
    }
    return t;
}

}  // namespace ivorel
