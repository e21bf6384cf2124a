/*
 * Builds a program name in steps: an effect word and a sample-set word, a mood word chosen by
 * program number, a number if lower programs already carry the text, and last the length limit.
 * generateName returns the text without storing it. When several programs are renamed, going
 * upwards and calling storeName after each one lets later names count the new ones.
 */
#include "programs/ProgramNames.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/base/VoiceModulation.h"

namespace ivorel {

namespace {

struct EffectWordRow {
    float low, high;  // both ends included
    const char* word;
};

// First matching row wins.
constexpr EffectWordRow kEffectWords[] = {
    {0, 0, "Reso"},  {11, 18, "Reso"}, {27, 28, "Reso"}, {1, 1, "Flange"},   {19, 26, "Flange"},
    {2, 5, "FBank"}, {8, 9, "FBank"},  {6, 7, "Bandp"},  {10, 10, "Reverb"}, {29, 46, "XFade"},
    {47, 47, "Sub"}, {50, 76, "Sub"},  {48, 48, "Amp"},
};

constexpr const char* kMoodFront[9] = {"Soft", "Magic",   "Ambient", "Nice",    "Melodic",
                                       "Solo", "Tension", "Brace",   "Pleasant"};
constexpr const char* kMoodBack[9] = {"Softness", "Magic",   "Ambience", "Beauty",  "Friend",
                                      "Solo",     "Tension", "Journey",  "Pleasure"};

std::string_view nameOf(const ProgramRecord& r) {
    // The search is bounded by the field, so a name without a terminator gives the whole field
    // instead of running on into the values.
    const void* end = std::memchr(r.name, 0, sizeof r.name);
    const std::size_t n = end ? static_cast<std::size_t>(static_cast<const char*>(end) - r.name) : sizeof r.name;
    return std::string_view(r.name, n);
}

int countContaining(const ProgramRecord* bank, int below, const std::string& text) {
    int count = 0;
    // A match anywhere in the name counts, so "Magic Reso Pad" also counts for "Reso Pad".
    for (int q = 0; q < below; ++q)
        if (nameOf(bank[q]).find(text) != std::string_view::npos) ++count;
    return count;
}

}  // namespace

const char* effectWord(float v) {
    for (const EffectWordRow& row : kEffectWords)
        if (v >= row.low && v <= row.high) return row.word;
    // Reached when no row matched, as for 49 or a fraction such as 1.5, so the table takes
    // precedence over this limit.
    if (v >= kFirstDistortingType) return "Dist";  // the types that distort the voices
    return "Sonic";
}

SampleSetFields sampleSetFields(const std::string& name) {
    SampleSetFields f;
    const std::size_t dash = name.size() > 1 ? name.find('-', 1) : std::string::npos;
    if (dash == std::string::npos) {
        f.first = name;
        return f;
    }
    f.hasDash = true;
    f.first = name.substr(0, dash);
    const std::size_t start = dash + 1;
    // The search skips the second field's first character, so a dash there belongs to the field:
    // "A--B-C" gives "A" and "-B".
    const std::size_t next = start + 1 < name.size() ? name.find('-', start + 1) : std::string::npos;
    f.second = name.substr(start, next == std::string::npos ? std::string::npos : next - start);
    return f;
}

std::string sampleSetShortName(const std::string& entry) {
    const std::size_t slash = entry.find_last_of("/\\");
    std::string name = slash == std::string::npos ? entry : entry.substr(slash + 1);
    // The ending is cut by length without being compared; a name shorter than 7 characters becomes
    // empty.
    name.resize(name.size() >= 7 ? name.size() - 7 : 0);
    return name;
}

std::string sampleWord(int program, const std::string& sampleSetName) {
    const SampleSetFields f = sampleSetFields(sampleSetName);
    if (program % 2 != 0 && f.hasDash && f.second.size() > 2) return f.second;
    return f.first;
}

std::string shortenName(std::string name) {
    // Each pass removes at least the blank, so the loop ends. "Ambient Reso Grand Piano" has 24
    // characters and becomes "Reso Grand Piano".
    while (name.size() >= 23) {
        const std::size_t blank = name.find(' ');
        if (blank == std::string::npos) {
            name.resize(23);
            break;
        }
        name.erase(0, blank + 1);
    }
    return name;
}

std::string generateName(const ProgramRecord* bank, int p, const std::string& sampleSetName) {
    if (!bank || p < 0 || p >= kNumPrograms) return std::string();
    std::string base = effectWord(bank[p].values[kEffType]);
    base += ' ';
    base += sampleWord(p, sampleSetName);
    // Digits go before the duplicate number is added, so that number stays.
    std::erase_if(base, [](char c) { return c >= '0' && c <= '9'; });

    std::string text = base;
    // Programs 0 to 4 keep the plain base. Program 20 gives k = 2 and gets "Ambient" in front.
    if (p >= 5) {
        const int k = p % 18;
        if (k < 9) {
            text = kMoodFront[k];
            text += ' ';
            text += base;
        } else {
            text += kMoodBack[k - 9];
        }
    }
    const int count = countContaining(bank, p, text);
    if (count > 0) {
        text += ' ';
        text += std::to_string(count + 1);
    }
    // Shortening comes last and drops words from the front, which keeps the number at the end.
    return shortenName(text);
}

void storeName(ProgramRecord& record, const std::string& text) {
    // The terminator lands at index 23 at most, so the field must hold 24 bytes.
    const std::size_t n = text.size() < 23 ? text.size() : 23;
    std::memcpy(record.name, text.data(), n);
    record.name[n] = 0;
}

}  // namespace ivorel
