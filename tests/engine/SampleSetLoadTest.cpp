// The sample-set list, the descriptor tokens and numbers, and sets loaded
// into the zone table through SoundEngine::loadSampleSet.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#if defined(__GLIBC__)
#include <locale.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "engine/SampleSetFormat.h"
#include "tests/engine/EngineFixture.h"

using namespace ivorel;
using enginetest::Record;
using enginetest::TempFolder;

namespace {

// --- sample-set list ---

TEST(SampleSetList, NamesAndPathsFromTheList) {
    // Text outside the angle brackets is skipped, and a name becomes a path as the folder, a
    // slash, the name and ".SF.txt". An index without a usable name gives an empty string instead
    // of a path.
    TempFolder f;
    f.writeText("sf.txt", "comment <Grand Piano> more\n<Strings>\n<>");
    SoundEngine e;
    e.loadSampleSetList(f.root);
    EXPECT_EQ(e.sampleSetName(0), "Grand Piano");
    EXPECT_EQ(e.sampleSetPath(0), f.root + "/Grand Piano.SF.txt");
    EXPECT_EQ(e.sampleSetPath(1), f.root + "/Strings.SF.txt");
    EXPECT_EQ(e.sampleSetPath(2), "");  // empty name
    EXPECT_EQ(e.sampleSetPath(3), "");  // no name at all
    EXPECT_EQ(e.sampleSetPath(120), "");
    EXPECT_EQ(e.sampleSetPath(-1), "");
    EXPECT_EQ(e.sampleSetPath(121), "");
    EXPECT_EQ(e.sampleSetName(500), "");
}

TEST(SampleSetList, OpenAndCloseMarksAreCountedSeparately) {
    // The second "<" opens name 1 before name 0 is closed.
    const auto names = parseSampleSetNames("<One<Two>>", 3);
    // Name k runs from the k-th "<" to the k-th ">". The opens are at 0 and 4 and the closes at 8
    // and 9, so name 0 is characters 1 to 7 and name 1 is characters 5 to 8.
    EXPECT_EQ(names[0], "One<Two");
    EXPECT_EQ(names[1], "Two>");
    EXPECT_EQ(names[2], "");
    // A ">" before its "<" gives no name.
    EXPECT_EQ(parseSampleSetNames("x> <A>", 1)[0], "");
}

TEST(SampleSetList, MissingListAndTextBeyondTheLimit) {
    TempFolder f;
    SoundEngine e;
    e.loadSampleSetList(f.root);  // no sf.txt
    for (int n = 0; n < kNumSampleSets; ++n) EXPECT_EQ(e.sampleSetPath(n), "");
    e.loadSampleSet(0);
    // Messages count sets from 1, while the calls count from 0. The problem names the list itself,
    // since without it no descriptor path is known.
    EXPECT_EQ(e.loadProblem(0), "sample set 1: missing " + f.path("sf.txt"));
    EXPECT_EQ(e.zoneCount(), 0);

    // "<First>" takes 7 characters, and the padding ends two short of the limit. The "<C" of the
    // second name is thus still read, but its end is not.
    f.writeText("sf.txt", "<First>" + std::string(kListFileLimit - 7 - 2, ' ') + "<Cut>");
    e.loadSampleSetList(f.root);
    EXPECT_EQ(e.sampleSetName(0), "First");
    EXPECT_EQ(e.sampleSetName(1), "");  // its ">" lies past 32768 bytes
}

// --- descriptor tokens and numbers ---

TEST(DescriptorTokens, OrdinaryTokensDoubleOpenAndEndMark) {
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"<a> free text <b>", {"a", "b"}}, {"<<two> <c>", {"two", "c"}},  // two "<": an ordinary token
        {"<a><<<end> <b>", {"a"}},                                        // three "<": the end mark
        {"<a><<<<end> <b>", {"a"}},        {"<a> <open", {"a"}},          // no closing ">"
        {"<x<y> <z>", {"x<y", "z"}},       {"<>", {""}},
    };
    // Each case is read until next() returns false, which happens at the end mark, at an unclosed
    // token and at the end of the text alike.
    for (const Case& c : cases) {
        DescriptorTokens t(c.text);
        std::vector<std::string> got;
        std::string tok;
        while (t.next(tok)) got.push_back(tok);
        EXPECT_EQ(got, c.tokens) << c.text;
    }
}

TEST(DescriptorNumbers, AtoiAndAtofRules) {
    // Leading spaces and a sign are accepted, and reading stops at the first character that does
    // not fit. Text without a number gives 0.
    EXPECT_EQ(parseInteger("42"), 42);
    EXPECT_EQ(parseInteger("  -7x"), -7);
    EXPECT_EQ(parseInteger("+3"), 3);
    EXPECT_EQ(parseInteger("abc"), 0);
    EXPECT_EQ(parseInteger(""), 0);
    // Values beyond 32 bits are held at the nearest limit instead of wrapping.
    EXPECT_EQ(parseInteger("99999999999"), INT32_MAX);
    EXPECT_EQ(parseInteger("-99999999999"), INT32_MIN);
    EXPECT_FLOAT_EQ(parseDecimal("0.25"), 0.25f);
    EXPECT_FLOAT_EQ(parseDecimal(" -1.5e1z"), -15.f);
    EXPECT_EQ(parseDecimal("x"), 0.f);
    // Results that are not finite, or do not fit a float, read as 0, so they cannot spread into
    // gains and tunings.
    EXPECT_EQ(parseDecimal("nan"), 0.f);
    EXPECT_EQ(parseDecimal("inf"), 0.f);
    EXPECT_EQ(parseDecimal("1e300"), 0.f);
}

#if defined(__GLIBC__)
// Hosts set LC_NUMERIC from the user's language; under a decimal-comma
// locale the descriptor's "0.91" must still read as 0.91, not 0.
TEST(DescriptorNumbers, DotDecimalsReadTheSameUnderADecimalCommaLocale) {
    // The locale is built in a temporary folder, so the test does not depend on which locales the
    // machine has installed.
    testing_support::TempFolder folder("locale");
    const std::string build = "localedef -i de_DE -f UTF-8 '" + folder.path("de_DE.UTF-8") + "' >/dev/null 2>&1";
    // The exit status is not used: whether newlocale can load the result decides between running
    // and skipping.
    [[maybe_unused]] const int built = std::system(build.c_str());
    // Has to be set before newlocale, which looks for the locale in this folder.
    setenv("LOCPATH", folder.root.c_str(), 1);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();  // glibc keeps the list of folders it read from LOCPATH for good
#endif
    const locale_t comma = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    // Removed before the possible skip, so that later tests do not inherit it.
    unsetenv("LOCPATH");
    if (!comma) GTEST_SKIP() << "no German locale could be built here (localedef)";
    // uselocale changes the calling thread only. The checks that follow are EXPECT, not ASSERT, so
    // a failure still reaches the line that puts the old locale back.
    const locale_t before = uselocale(comma);
    EXPECT_EQ(std::strtod("0,5", nullptr), 0.5) << "the locale reads a decimal comma";
    EXPECT_EQ(parseDecimal("0.91"), 0.91f);
    EXPECT_EQ(parseDecimal(" -1.5e1z"), -15.f);
    // The descriptor's number ends at the comma, leaving "0", even though strtod has just read the
    // same text as 0.5.
    EXPECT_EQ(parseDecimal("0,5"), 0.f);
    // Restored before the locale is freed, as a locale in use must not be freed.
    uselocale(before);
    freelocale(comma);
}
#endif

// --- descriptors through loadSampleSet ---

class LoadedSet : public ::testing::Test {
protected:
    // Writes a list with the single set "Set" and its descriptor, then loads set 0. Sample files
    // have to be written before this call; names without a file still give zones, but without
    // samples.
    void load(const std::string& descriptor) {
        enginetest::writeSets(f, {{"Set", descriptor}});
        e.loadSampleSetList(f.root);
        e.loadSampleSet(0);
    }
    // Declared before the engine, so the folder outlives it.
    TempFolder f;
    SoundEngine e;
};

TEST_F(LoadedSet, RecordFieldsAndTuningSum) {
    f.writeRaw("a", enginetest::constantSamples(100, 1000));
    Record r;
    r.keyLow = 60;
    r.keyHigh = 72;
    r.velLow = 10;
    r.velHigh = 100;
    r.gainLeft = "0.5";
    r.gainRight = "0.75";
    r.pitchOffset = "-2";
    r.tune = "0.2";
    r.loop1 = 1;
    r.spare1 = 33;
    // The second argument is the master tuning, which is added to the record's own 0.2 to give
    // 0.7.
    load(enginetest::descriptorText({r}, "0.5"));
    ASSERT_EQ(e.zoneCount(), 1);
    const SampleZone& z = e.zone(0);
    EXPECT_EQ(z.fileName, "a");
    EXPECT_EQ(z.keyLow, 60u);
    EXPECT_EQ(z.keyHigh, 72u);
    EXPECT_EQ(z.velocityLow, 10u);
    EXPECT_EQ(z.velocityHigh, 100u);
    EXPECT_FLOAT_EQ(z.gainLeft, 0.5f);
    EXPECT_FLOAT_EQ(z.gainRight, 0.75f);
    EXPECT_FLOAT_EQ(z.pitchOffset, -2.f);
    EXPECT_FLOAT_EQ(z.tune, 0.7f);
    EXPECT_TRUE(z.looped);
    EXPECT_EQ(z.spare, 33);
    EXPECT_EQ(z.frameCount, 100u);
    // Three frames fewer than the file: a loop needs them for the copy of its start.
    EXPECT_EQ(z.playLength, 97u);
}

// Gains are held to -8..8, pitch offsets and the tuning sum to -128..128. Finite numbers outside
// go to the nearest limit, while nan, inf and 1e300 have already been read as 0 and stay there:
// 3e38 gives a gain of 8, but inf gives 0.
TEST_F(LoadedSet, GainsPitchOffsetsAndTunesAreHeldToTheirRanges) {
    f.writeRaw("a", enginetest::constantSamples(100, 1000));
    struct Case {
        const char *gainLeft, *gainRight, *pitchOffset, *tune, *master;
        float left, right, offset, sum;
    } cases[] = {
        {"3e38", "-3e38", "1e30", "-1e30", "0", 8.f, -8.f, 128.f, -128.f},
        {"8", "-8", "128", "-128", "0", 8.f, -8.f, 128.f, -128.f},
        {"2.16", "-0.5", "72", "0.15", "0.5", 2.16f, -0.5f, 72.f, 0.65f},
        {"1", "1", "0", "100", "100", 1.f, 1.f, 0.f, 128.f},  // the sum is held, not each part
        {"nan", "inf", "-inf", "1e300", "0", 0.f, 0.f, 0.f, 0.f},
    };
    for (const Case& c : cases) {
        Record r;
        r.gainLeft = c.gainLeft;
        r.gainRight = c.gainRight;
        r.pitchOffset = c.pitchOffset;
        r.tune = c.tune;
        e.loadSampleSet(1);  // another set first, so set 0 is read afresh
        load(enginetest::descriptorText({r}, c.master));
        ASSERT_EQ(e.zoneCount(), 1);
        const SampleZone& z = e.zone(0);
        EXPECT_FLOAT_EQ(z.gainLeft, c.left) << c.gainLeft;
        EXPECT_FLOAT_EQ(z.gainRight, c.right) << c.gainRight;
        EXPECT_FLOAT_EQ(z.pitchOffset, c.offset) << c.pitchOffset;
        EXPECT_FLOAT_EQ(z.tune, c.sum) << c.tune << " + " << c.master;
    }
}

// keyLow marks which record a zone came from. If the record with count 0 consumed too few or too
// many tokens, the last record would be read out of step and its key 4 would be lost.
TEST_F(LoadedSet, LayerCountsAddZonesAndTokensStayInStep) {
    f.writeRaw("a", enginetest::constantSamples(100, 1000));
    f.writeRaw("b", enginetest::constantSamples(200, 1000));
    Record two;
    two.layers = 2;
    two.keyLow = 1;
    Record three;
    three.layers = 3;
    three.keyLow = 2;
    Record none;  // count 0: its tokens are read as for 1, no zone
    none.layers = 0;
    Record after;
    after.keyLow = 4;
    load(enginetest::descriptorText({two, three, none, after}));
    ASSERT_EQ(e.zoneCount(), 2 + 3 + 1);
    const char* names[] = {"a", "b", "a", "b", "b", "a"};
    const uint32_t keys[] = {1, 1, 2, 2, 2, 4};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(e.zone(i).fileName, names[i]) << i;
        EXPECT_EQ(e.zone(i).keyLow, keys[i]) << i;
    }
    // The third layer repeats file 2 and shares its array.
    EXPECT_EQ(e.zone(3).samples.get(), e.zone(4).samples.get());
    // 200 frames are the length of b, so the repeated layer really takes the second file.
    EXPECT_EQ(e.zone(4).frameCount, 200u);
}

TEST_F(LoadedSet, EndMarkAndDoubleOpenToken) {
    Record r;
    // "<<1>" where a record begins is an ordinary token (layer count 1).
    std::string text = enginetest::descriptorText({}) + "<" + enginetest::recordText(r);
    // The record's own "<" follows, which makes four in a row; that is still an end mark, so this
    // second record is not read.
    text += "<<<" + enginetest::recordText(r);  // end mark
    load(text);
    EXPECT_EQ(e.zoneCount(), 1);
}

TEST_F(LoadedSet, IncompleteLastRecordAddsNothing) {
    Record r;
    std::string text = enginetest::descriptorText({r, r});
    // rfind searches from the end, so the cut falls in the second record and the first one stays
    // whole.
    text.resize(text.rfind("<9><9><9><9>"));  // cut inside the second record's 12 ignored tokens
    load(text);
    EXPECT_EQ(e.zoneCount(), 1);
}

// 126 single zones leave room for two more, so the layered record is cut after its files a and b,
// and the record behind it adds nothing.
TEST_F(LoadedSet, AtMost128Zones) {
    std::vector<Record> records(126);
    Record layered;
    layered.layers = 5;
    records.push_back(layered);  // only 2 of its 5 layers fit
    records.push_back(Record{});
    load(enginetest::descriptorText(records));
    EXPECT_EQ(e.zoneCount(), kMaxZones);
    EXPECT_EQ(e.zone(126).fileName, "a");
    EXPECT_EQ(e.zone(127).fileName, "b");
    EXPECT_EQ(e.zone(128).fileName, "");  // beyond the table: an empty zone
}

// The count comes straight from the file, so adding layers has to stop at the table's size and not
// at the count.
TEST_F(LoadedSet, HugeLayerCountStopsAtTheCap) {
    Record r;
    r.layers = 2000000000;
    load(enginetest::descriptorText({r}));
    EXPECT_EQ(e.zoneCount(), kMaxZones);
}

TEST_F(LoadedSet, NegativeRangesCompareAsUnsigned) {
    Record r;
    r.keyLow = -1;
    load(enginetest::descriptorText({r}));
    ASSERT_EQ(e.zoneCount(), 1);
    // The value is converted, not held at 0: -1 becomes 4294967295, which is above every MIDI key
    // from 0 to 127.
    EXPECT_EQ(e.zone(0).keyLow, 0xffffffffu);
}

TEST_F(LoadedSet, LongNamesAreCut) {
    Record r;
    r.file1 = std::string(300, 'n');
    load(enginetest::descriptorText({r}));
    ASSERT_EQ(e.zoneCount(), 1);
    // The 300 characters are cut to 255 rather than the record being rejected.
    EXPECT_EQ(e.zone(0).fileName, std::string(255, 'n'));
    EXPECT_FALSE(e.zone(0).hasSamples());
}

TEST_F(LoadedSet, DescriptorBeyondSizeLimitIsIgnored) {
    Record r;
    std::string text = enginetest::descriptorText({r});
    // Pads to exactly kDescriptorLimit characters, so the second record starts at the first one
    // past the limit.
    text += std::string(kDescriptorLimit - text.size(), ' ');
    text += enginetest::recordText(r);
    load(text);
    EXPECT_EQ(e.zoneCount(), 1);
}

TEST_F(LoadedSet, SharedArraysAreReleasedOnce) {
    f.writeRaw("a", enginetest::constantSamples(1000, 500));
    Record r1, r2;
    r1.loop1 = 1;
    r2.loop1 = 0;  // shares, and takes the first zone's loop flag
    r2.keyLow = 50;
    // Set "Two" has a title and a tuning but no records, so loading it just empties the zone
    // table.
    enginetest::writeSets(f, {{"One", enginetest::descriptorText({r1, r2})}, {"Two", "<t><0>"}});
    e.loadSampleSetList(f.root);
    e.loadSampleSet(0);
    ASSERT_EQ(e.zoneCount(), 2);
    EXPECT_EQ(e.zone(0).samples.get(), e.zone(1).samples.get());
    // The two zones are the only owners; a further reference kept by the loader would hold the
    // memory after the set is replaced.
    EXPECT_EQ(e.zone(0).samples.use_count(), 2);
    EXPECT_TRUE(e.zone(1).looped);
    EXPECT_EQ(e.zone(1).keyLow, 50u);
    // A weak pointer does not add an owner, so it can show whether the array was freed with the
    // old zones.
    std::weak_ptr<const int16_t[]> watch = e.zone(0).samples;
    e.loadSampleSet(1);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(e.zoneCount(), 0);
}

// The engine keeps no record of which set it holds (the instrument's set
// switch does, and skips a load of the set in place): a load reads afresh.
TEST_F(LoadedSet, EveryLoadReadsAfresh) {
    f.writeRaw("a", enginetest::constantSamples(1000, 500));
    enginetest::writeSets(f, {{"One", enginetest::descriptorText({Record{}})}, {"Two", "<t><0>"}});
    e.loadSampleSetList(f.root);
    e.loadSampleSet(0);
    ASSERT_TRUE(e.zone(0).hasSamples());
    EXPECT_EQ(e.loadProblem(0), "");
    // With the file gone, samples kept from the first load would show up in the second.
    std::filesystem::remove(f.path("a.raw"));
    e.loadSampleSet(0);
    ASSERT_EQ(e.zoneCount(), 1);
    EXPECT_FALSE(e.zone(0).hasSamples());  // read again, and missing
    EXPECT_EQ(e.loadProblem(0), "sample set 1 (One): missing " + f.path("a.raw"));
}

// A listed set without its descriptor and an unlisted index each leave a message; indices outside
// the table leave none. All of them end with no zones.
TEST_F(LoadedSet, MissingDescriptorAndOutOfRangeSets) {
    f.writeText("sf.txt", "<Absent>");
    e.loadSampleSetList(f.root);
    const struct {
        int n;
        std::string problem;
    } cases[] = {{0, "sample set 1 (Absent): missing " + f.path("Absent.SF.txt")},
                 {5, "sample set 6: not listed in " + f.path("sf.txt")},
                 {-3, ""},
                 {121, ""},
                 {100000, ""}};
    for (const auto& c : cases) {
        e.loadSampleSet(c.n);
        EXPECT_EQ(e.zoneCount(), 0) << c.n;
        EXPECT_EQ(e.loadProblem(c.n), c.problem) << c.n;
    }
}

TEST_F(LoadedSet, OddEmptyMissingAndHugeRawFiles) {
    f.writeBytes("odd.raw", {0x10, 0x00, 0x20, 0x00, 0x7f});  // 2 samples and a stray byte
    f.writeBytes("empty.raw", {});
    f.writeBytes("one.raw", {0x01});
    f.writeRaw("short", {1000, -1000, 500, 0, 250});
    { std::ofstream(f.path("huge.raw"), std::ios::binary); }
    // Five samples too long, plus an odd byte. The 64-bit product avoids a wrap, and growing the
    // file by resizing fills it with zeros without writing them out.
    std::filesystem::resize_file(f.path("huge.raw"), (uint64_t(kMaxSampleFrames) + 5) * 2 + 1);
    std::vector<Record> rs;
    for (const char* n : {"odd", "empty", "one", "missing", "short", "huge"}) {
        Record r;
        r.file1 = n;
        r.loop1 = 1;
        rs.push_back(r);
    }
    load(enginetest::descriptorText(rs));
    ASSERT_EQ(e.zoneCount(), 6);
    EXPECT_EQ(e.zone(0).frameCount, 2u);
    // Two frames are kept but cannot play: a play length needs at least four.
    EXPECT_EQ(e.zone(0).playLength, 0u);
    EXPECT_TRUE(e.zone(0).hasSamples());
    // These are empty.raw, one.raw, whose single byte makes no whole sample, and the name without
    // a file.
    for (int i : {1, 2, 3}) {
        EXPECT_FALSE(e.zone(i).hasSamples()) << i;
        EXPECT_EQ(e.zone(i).playLength, 0u) << i;
    }
    EXPECT_EQ(e.zone(4).frameCount, 5u);
    EXPECT_EQ(e.zone(4).playLength, 2u);
    EXPECT_EQ(e.zone(5).frameCount, kMaxSampleFrames);  // cut to the longest sample kept
    EXPECT_EQ(e.zone(5).playLength, kMaxSampleFrames - 3);

    // The zones still take voices; rendering them reads nothing outside.
    auto ctx = enginetest::makeContext();
    enginetest::SliceRunner run(e, ctx);
    // Room for all six zones, so the voice count shows what each zone did and not what a limit cut
    // off.
    e.setMaxVoices(64);
    e.noteOn(60, 100, 0, ctx);
    // Zones without samples or with a play length of 0 take a voice too, which puts those cases
    // through the renderer.
    EXPECT_EQ(e.voiceCount(), 6u);
    for (int i = 0; i < 5; ++i) run.slice(440);
    // The count is unchanged after five slices, so the voices with nothing to play are still held.
    EXPECT_EQ(e.voiceCount(), 6u);
}

}  // namespace
