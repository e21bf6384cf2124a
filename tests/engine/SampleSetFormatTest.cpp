/*
 * Builds descriptors from string fields and checks the text they become, both against a literal
 * layout and by parsing it back into zones. The literal test fixes the order of the tokens, while
 * the round trip ties writer and parser together for plain and extended descriptors. Numbers go in
 * as text made by fixedDecimal, whose own output is checked last.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/SampleSetFormat.h"

using namespace ivorel;

namespace {

// Sets just the fields that vary between tests. The rest keep their defaults, which therefore
// appear in the expected text, such as 127 for the high key and 1 for the gains.
DescriptorRecord record(const std::string& file, const std::string& keyLow, const std::string& tune) {
    DescriptorRecord r;
    r.file1.name = file;
    r.keyLow = keyLow;
    r.tune = tune;
    return r;
}

// The layout every writer of sets produces: changing it changes every
// factory and imported descriptor.
TEST(DescriptorWriter, WritesTheTokensInTheirOrder) {
    DescriptorText d;
    d.extended = true;
    d.title = "Set";
    d.records.push_back(record("s/a", "20", "0.25"));
    DescriptorRecord two = record("s/b", "30", "-1");
    two.layers = "2";
    two.file1.looped = "1";
    two.file1.lengthHint = "100";
    // Field order is name, loop flag, spare, length hint. The second file's tokens are written
    // here because the record has two layers; the one-layer record above has none in its line.
    two.file2 = {"s/c", "0", "5", "200"};
    d.records.push_back(two);
    d.rules.push_back({1, "loop=0,97 seq=2,1"});
    EXPECT_EQ(writeDescriptor(d),
              "ivorel-extended-descriptor 1\n<Set>\n<0.0>\n"
              "<1><s/a><0><0><0>  <0><0><0><0><0><0><0><0><0><0><0><0>  <20><127><0><127>  <1><1><0><0.25>  "
              "<0><0><0>\n"
              "<2><s/b><1><0><100><s/c><0><5><200>  <0><0><0><0><0><0><0><0><0><0><0><0>  <30><127><0><127>  "
              "<1><1><0><-1>  <0><0><0>\n"
              "<<<end>\n<zone=1 loop=0,97 seq=2,1>\n");
    // Without the extended flag the header line goes, and without the end mark nothing follows the
    // last record.
    d.extended = false;
    d.endMark = false;
    d.rules.clear();
    const std::string plain = writeDescriptor(d);
    EXPECT_EQ(plain.substr(0, 15), "<Set>\n<0.0>\n<1>");
    EXPECT_EQ(plain.find("<<<"), std::string::npos);
}

// What a writer puts down is what the engine reads back: every field of
// every layer, the master tuning added, and the rules of the zone they name.
TEST(DescriptorWriter, ReadsBackThroughTheParser) {
    for (const bool extended : {false, true}) {
        DescriptorText d;
        d.extended = extended;
        d.title = "Round trip";
        d.masterTuning = fixedDecimal(0.5, 1);
        // 0.125 and the master 0.5 are exact in binary, as are the gains below, so sums and values
        // can be compared with EXPECT_EQ.
        DescriptorRecord a = record("a", "36", fixedDecimal(0.125, 5));
        a.keyHigh = "47";
        a.velocityLow = "10";
        a.velocityHigh = "99";
        a.gainLeft = fixedDecimal(0.25, 4);
        a.gainRight = fixedDecimal(1.5, 4);
        a.pitchOffset = fixedDecimal(-12.0, 1);
        a.file1.looped = "1";
        a.file1.spare = "33";
        DescriptorRecord b = record("b", "48", "0");
        // Three layers but two files: the last file is used again, giving zones b, c, c.
        b.layers = "3";
        b.file2 = {"c", "0", "-4", "0"};
        d.records = {a, b};
        // The rule names zone 2 counting from 0 over all layers, so it meets the second layer of
        // record b and not a record.
        d.rules.push_back({2, "group=4 trigger=release"});
        const std::vector<ZoneEntry> zones = parseDescriptor(writeDescriptor(d));
        ASSERT_EQ(zones.size(), 4u) << extended;
        EXPECT_EQ(zones[0].fileName, "a");
        EXPECT_TRUE(zones[0].looped);
        EXPECT_EQ(zones[0].spare, 33);
        EXPECT_EQ(zones[0].keyLow, 36u);
        EXPECT_EQ(zones[0].keyHigh, 47u);
        EXPECT_EQ(zones[0].velocityLow, 10u);
        EXPECT_EQ(zones[0].velocityHigh, 99u);
        EXPECT_EQ(zones[0].gainLeft, 0.25f);
        EXPECT_EQ(zones[0].gainRight, 1.5f);
        EXPECT_EQ(zones[0].pitchOffset, -12.f);
        EXPECT_EQ(zones[0].tune, 0.625f);
        const char* names[] = {"b", "c", "c"};
        for (int i = 1; i < 4; ++i) {
            EXPECT_EQ(zones[i].fileName, names[i - 1]) << i;
            EXPECT_EQ(zones[i].keyLow, 48u) << i;
            EXPECT_EQ(zones[i].spare, i == 1 ? 0 : -4) << i;
            EXPECT_EQ(zones[i].tune, 0.5f) << i;
            EXPECT_EQ(zones[i].extended, extended) << i;
        }
        // Rules are read from extended descriptors only.
        EXPECT_EQ(zones[2].rules.group, extended ? 4u : 0u);
        EXPECT_EQ(zones[2].rules.releaseTrigger, extended);
        // The rule stays with its one zone, although zone 3 comes from the same record and file.
        EXPECT_EQ(zones[3].rules.group, 0u);
    }
}

TEST(DescriptorWriter, FixedDecimalsAreWhole) {
    EXPECT_EQ(fixedDecimal(0.95459, 6), "0.954590");
    EXPECT_EQ(fixedDecimal(-12.0, 1), "-12.0");
    EXPECT_EQ(fixedDecimal(1.0 / 3.0, 4), "0.3333");
    // However long the number, it is written in full, never cut at a buffer's end.
    const std::string huge = fixedDecimal(1e300, 6);
    // 301 digits before the point, then the point and six decimals.
    EXPECT_EQ(huge.size(), 301u + 7u);
    EXPECT_EQ(std::strtod(huge.c_str(), nullptr), 1e300);
}

}  // namespace
