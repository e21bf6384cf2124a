// The factory content as installed in the build's output folder: the bank
// file, the set list, the descriptors (read with the engine's own parser)
// and the raw samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "core/base/FileRead.h"
#include "core/base/VoiceModulation.h"
#include "engine/SampleSetFormat.h"
#include "tests/tools/ToolRunner.h"
#include "tools/content/FactoryPrograms.h"
#include "tools/content/SampleSets.h"

using namespace ivorel;

namespace {
const std::string kBin = IVOREL_BIN_DIR;

// A record is 204 bytes: a 24-byte name, then 45 floats. Value 3 of program 2 lies at 408 + 24 +
// 12 = 444. The copy avoids a misaligned float read, and nothing here checks bounds, so callers
// check the bank's size first.
float valueAt(const std::string& bank, int program, int index) {
    float f;
    std::memcpy(&f, bank.data() + program * 204 + 24 + 4 * index, 4);
    return f;
}
// False for NaN but true for infinity, so finiteness needs its own check.
bool integral(float v) { return v == std::floor(v); }
}  // namespace

TEST(FactoryContent, BankFileHoldsTheTableOfPrograms) {
    const std::string bank = toolrun::slurp(kBin + "/IvorelSoundpack0.bnk");
    // This has to stop the test on a mismatch, because everything below reads the bank by computed
    // offsets.
    ASSERT_EQ(bank.size(), static_cast<size_t>(kBlockBytes)) << "build the factory_content target first";
    // The file is the table as built, except for the volumes the build
    // levelled through the plug-in (tools/level).
    std::vector<unsigned char> image = content::bankImage();
    // Copying the file's volumes into the image makes those four bytes per program equal by
    // construction, so the comparison covers everything else. The volumes get their own check
    // further down.
    for (int p = 0; p < kProgramsPerBlock; ++p)
        std::memcpy(&image[p * 204 + 24 + 4 * kVol], bank.data() + p * 204 + 24 + 4 * kVol, 4);
    ASSERT_EQ(std::memcmp(bank.data(), image.data(), image.size()), 0);

    std::set<std::string> names;
    for (int p = 0; p < kProgramsPerBlock; ++p) {
        const char* name = bank.data() + p * 204;
        const size_t len = strnlen(name, 24);
        // Fatal because later messages stream the name as a C string, which would run on into the
        // values without a terminator. strnlen returns 24 when the field holds no zero byte.
        ASSERT_LT(len, 24u) << "program " << p << " has no terminator";
        EXPECT_GE(len, 3u) << p;
        for (size_t i = 0; i < len; ++i) EXPECT_TRUE(name[i] >= 32 && name[i] < 127) << p;
        EXPECT_TRUE(names.insert(std::string(name, len)).second) << "duplicate name " << name;

        for (int i = 0; i < kNumStored; ++i) ASSERT_TRUE(std::isfinite(valueAt(bank, p, i))) << p << " " << i;
        // Patch and group together spell the program's own number: program 70 stores patch 6 and
        // group 1.
        EXPECT_EQ(valueAt(bank, p, kPatchSlct), p % 64) << name;
        EXPECT_EQ(valueAt(bank, p, kGroupSlct), p / 64) << name;
        for (int i = kChangeName; i <= kManual; ++i) EXPECT_EQ(valueAt(bank, p, i), 0.0f) << name << " " << i;
        const float set = valueAt(bank, p, kMultisample), type = valueAt(bank, p, kEffType),
                    shape = valueAt(bank, p, kEffShape);
        EXPECT_TRUE(integral(set) && set >= 0 && set < static_cast<float>(content::kNumSets)) << name;
        EXPECT_TRUE(integral(type) && type >= 0 && type < kNumEffectTypes) << name;
        EXPECT_TRUE(integral(shape) && shape >= 0 && shape < kNumShapes) << name;
        // These values are stored normalised to 0..1. The effect type and shape fall inside this
        // index range but hold whole-number choices, checked above, so they are skipped.
        for (int i = kAttack; i <= kUpdate; ++i) {
            if (i == kEffType || i == kEffShape) continue;
            const float v = valueAt(bank, p, i);
            EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << name << " value " << i << " = " << v;
        }
        EXPECT_EQ(valueAt(bank, p, kFine), 0.5f) << name;
        // A stored 0.5 gives 12, which is no transposition, and 7/24 gives 7, five semitones down.
        // Most steps of 1/24 have no exact float, hence the small tolerance.
        const float coarse = valueAt(bank, p, kCoarse) * 24.0f;  // semitones + 12
        EXPECT_NEAR(coarse, std::round(coarse), 1e-3) << name << ": transposed off the semitone grid";
        EXPECT_GT(valueAt(bank, p, kVol), 0.02f) << name;  // levelled, yet audible
        EXPECT_EQ(valueAt(bank, p, kLearn), 0.0f) << name;
        EXPECT_EQ(valueAt(bank, p, kUpdate), 0.0f) << name;
    }
}

// Every name in the factory blocks, in memory and in the bank files the
// build wrote, is there once: the program menus and the host's list tell
// the programs apart.
TEST(FactoryContent, NoNameAppearsTwiceInTheFactoryBanks) {
    // One set serves both blocks, so a name used once in each block fails as well as a repeat
    // within one.
    std::set<std::string> names;
    auto add = [&](const std::vector<content::FactoryProgram>& block, int first) {
        for (size_t i = 0; i < block.size(); ++i) {
            const std::string name = block[i].record.name;
            EXPECT_TRUE(names.insert(name).second) << "program " << first + i << ": \"" << name << "\" twice";
        }
    };
    add(content::factoryPrograms(), 0);
    add(content::recordedPrograms(), 256);
    const std::string pack1 = toolrun::slurp(kBin + "/IvorelSoundpack1.bnk");
    // Checks one direction only: each name in the file must be known from the tables. Strnlen
    // keeps a name that fills its field from reading into the values.
    for (size_t p = 0; p * 204 < pack1.size(); ++p)
        EXPECT_TRUE(names.count(std::string(pack1.data() + p * 204, strnlen(pack1.data() + p * 204, 24))))
            << "IvorelSoundpack1.bnk program " << p << " is not the built table's";
}

// Shows the order of the attempts: the name itself, then with "Real " in front, then with a number
// behind. The last case is not taken, but 24 characters leave no room for the terminator in the
// name field, so it becomes its first 20 characters plus " 2", 22 in all.
TEST(FactoryContent, UniqueProgramNameKeepsAFreeNameAndQualifiesATakenOne) {
    const std::set<std::string> taken = {"Bass Chorus", "Real Kit Echo", "Kit Echo", "Dub 2"};
    const struct {
        const char* wanted;
        const char* expected;
    } cases[] = {
        {"Bass Hall", "Bass Hall"},                              // free: unchanged
        {"Bass Chorus", "Real Bass Chorus"},                     // taken
        {"Kit Echo", "Kit Echo 2"},                              // taken with and without "Real "
        {"FingerBass Deep Phase X", "FingerBass Deep Phase X"},  // 23 characters fit
        {"FingerBass Deep Phase XY", "FingerBass Deep Phas 2"},  // 24 do not
    };
    for (const auto& c : cases) EXPECT_EQ(content::uniqueProgramName(c.wanted, taken), c.expected) << c.wanted;
}

TEST(FactoryContent, EveryEffectFamilyAndSampleSetIsUsed) {
    struct Family {
        const char* name;
        std::vector<int> types;  // effect-type indices (menu entry - 1)
        int uses = 0;
    };
    // Both ends are included, so range(47, 47) is the single type 47.
    auto range = [](int a, int b) {
        std::vector<int> v;
        for (int i = a; i <= b; ++i) v.push_back(i);
        return v;
    };
    // The lists overlap on purpose of the count: a program with type 27 adds one use to the
    // resonator and one to the flanger. No list repeats a type, so a program adds at most one use
    // to a family.
    std::vector<Family> families = {
        {"resonator", {0, 27, 28, 50, 52, 79, 81, 106, 108}},
        {"flanger", {1, 27, 51, 52, 80, 81, 107, 108}},
        {"filter bank", range(2, 26)},
        {"reverb", {10, 28}},
        {"crossfade", range(29, 46)},
        {"sub oscillator", range(47, 47)},
        {"amplitude modulation", {48}},
        {"pitch shifter", {49}},
        {"sub combinations", range(50, 76)},
        {"distortion", range(kFirstDistortingType, kNumEffectTypes - 1)},
    };
    std::vector<int> setUses(content::kNumSets, 0);
    for (const content::FactoryProgram& p : content::factoryPrograms()) {
        const int t = static_cast<int>(p.record.values[kEffType]);
        // A type counts only where the program lets it act. Types 47 and 48 and the distorting
        // ones count at any mix; the amplitude modulator, 48, for one, modulates fully at mix 0,
        // so a low mix does not mean it is off.
        const bool active = p.record.values[kEffMix] >= 0.01f || t == 47 || t == 48 || typeDistortsVoices(t);
        for (Family& f : families)
            for (int x : f.types) f.uses += active && x == t;
        // Counted whether or not the effect is active, since the sample set plays either way.
        setUses[p.set]++;
    }
    for (const Family& f : families) EXPECT_GE(f.uses, 2) << f.name;
    for (int s = 0; s < content::kNumSets; ++s) EXPECT_GE(setUses[s], 8) << content::setInfo(s).name;
}

// Goes from the set list to each descriptor, then to the raw files its zones name, and finally
// tries every note and velocity against the zones.
TEST(FactoryContent, SampleSetsCoverTheKeyboardWithLittleTransposition) {
    std::string list;
    ASSERT_TRUE(readRegularFile(kBin + "/sf.txt", kListFileLimit, list));
    const std::vector<std::string> names = parseSampleSetNames(list, kNumSampleSets);
    uint64_t totalBytes = 0;
    for (int s = 0; s < content::kNumSets; ++s) {
        const content::SetInfo& info = content::setInfo(s);
        // The order matters as well as the names, because programs refer to a set by its index.
        ASSERT_EQ(names[s], info.name);
        std::string text;
        ASSERT_TRUE(readRegularFile(kBin + "/" + info.name + ".SF.txt", kDescriptorLimit, text)) << info.name;
        const std::vector<ZoneEntry> zones = parseDescriptor(text);
        ASSERT_FALSE(zones.empty()) << info.name;
        ASSERT_LE(zones.size(), static_cast<size_t>(kMaxZones)) << info.name;
        std::set<std::string> files;
        for (const ZoneEntry& z : zones) {
            EXPECT_EQ(z.looped, info.looped) << z.fileName;
            // Tune is in semitones; a larger correction would mean that a neighbouring key is the
            // nearer root.
            EXPECT_LE(std::fabs(z.tune), 0.5f) << z.fileName;
            EXPECT_TRUE(z.gainLeft > 0.0f && z.gainLeft <= 2.5f && z.gainRight > 0.0f && z.gainRight <= 2.5f)
                << z.fileName;
            // Zones may share a recording. The zone checks above run for each of them, while the
            // file is read and added to the total once per set.
            if (!files.insert(z.fileName).second) continue;
            const std::string raw = toolrun::slurp(kBin + "/" + z.fileName + ".raw");
            totalBytes += raw.size();
            // 8820 bytes are 4410 samples of 16 bits, a tenth of a second at 44100 Hz.
            ASSERT_GT(raw.size(), 8820u) << z.fileName;
            EXPECT_EQ(raw.size() % 2, 0u) << z.fileName;
            if (info.looped) {  // loops of 1 to 3 s; the looped part (all but 3 samples) has an even length
                EXPECT_GE(raw.size() / 2, 44100u) << z.fileName;
                EXPECT_LE(raw.size() / 2, 3u * 44100u) << z.fileName;
                // An even looped part needs an odd sample count: 44100 samples leave 44097 and
                // fail, 44101 leave 44098 and pass. The subtraction cannot wrap, as shorter files
                // were stopped above.
                EXPECT_EQ((raw.size() / 2 - 3) % 2, 0u) << z.fileName;
            }
        }
        // Every note of the piano range, at every velocity, finds a zone recorded
        // within three semitones (drums: each key plays its own untransposed sound).
        const int maxShift = s == content::kDrumKit ? 0 : 3;
        for (int note = 21; note <= 108; ++note) {
            // Starts at 1 because a MIDI note-on with velocity 0 is a note-off.
            for (uint32_t vel = 1; vel <= 127; ++vel) {
                int found = 0;
                for (const ZoneEntry& z : zones) {
                    // Zone key bounds lie 12 above the MIDI note, so note 60 is looked up as key
                    // 72. The bounds of both ranges are inclusive.
                    const uint32_t key = static_cast<uint32_t>(note + 12);
                    if (key < z.keyLow || key > z.keyHigh || vel < z.velocityLow || vel > z.velocityHigh) continue;
                    ++found;
                    // 60 minus the offset is the note at which the zone plays untransposed. With
                    // an offset of 12 that is note 48, so note 50 is shifted by 2: within the
                    // limit of 3, but too far for the drum kit.
                    const float shift = note - (60.0f - z.pitchOffset);
                    EXPECT_LE(std::fabs(shift), maxShift) << info.name << " note " << note << " via " << z.fileName;
                }
                // Zero would be a gap in the map and two an overlap. Being fatal, it ends the test
                // at the first bad pair instead of reporting up to 11176 per set.
                ASSERT_EQ(found, 1) << info.name << " note " << note << " velocity " << vel;
            }
        }
    }
    // 60 million bytes hold about 680 seconds of 16-bit samples at 44100 Hz.
    EXPECT_LT(totalBytes, 60u * 1000 * 1000) << "the factory samples grew beyond tens of megabytes";
}
