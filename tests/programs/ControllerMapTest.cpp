#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "programs/ControllerMap.h"

using namespace ivorel;

namespace {
struct Learn {
    int32_t map[kMapEntries];
    std::atomic<int32_t> controller{-1}, parameter{-1};
    Learn() { std::fill(std::begin(map), std::end(map), -1); }
    LearnState state() { return LearnState{map, controller, parameter}; }
};
}  // namespace

// The rows of the learn table: Off, Waiting, Controller held, Parameter held.
TEST(ControllerMap, LearnStateTable) {
    {  // Off: a mapped controller drives its parameter; a touch is remembered.
        Learn l;
        l.map[7] = kCutoff;
        const ControllerAction a = controllerEvent(l.state(), 7, false);
        EXPECT_EQ(a.parameter, kCutoff);
        EXPECT_FALSE(a.learnCompleted);
        EXPECT_FALSE(touchEvent(l.state(), kReso, false));
        EXPECT_EQ(l.parameter.load(), kReso);
        EXPECT_EQ(l.controller.load(), -1);
    }
    {  // Waiting, then a controller: held, and it drives nothing meanwhile.
        Learn l;
        l.map[7] = kCutoff;
        const ControllerAction a = controllerEvent(l.state(), 7, true);
        EXPECT_EQ(a.parameter, -1);
        EXPECT_EQ(l.controller.load(), 7);
        // Controller held: another controller replaces it; a touch completes the pair.
        controllerEvent(l.state(), 9, true);
        EXPECT_EQ(l.controller.load(), 9);
        EXPECT_TRUE(touchEvent(l.state(), kReso, true));
        EXPECT_EQ(l.map[9], kReso);
        EXPECT_EQ(l.map[7], kCutoff);
        EXPECT_EQ(l.controller.load(), -1);
        EXPECT_EQ(l.parameter.load(), -1);
    }
    {  // Waiting, then a touch: Parameter held; another touch replaces it; a controller completes.
        Learn l;
        EXPECT_FALSE(touchEvent(l.state(), kReso, true));
        EXPECT_FALSE(touchEvent(l.state(), kCutoff, true));
        EXPECT_EQ(l.parameter.load(), kCutoff);
        const ControllerAction a = controllerEvent(l.state(), 7, true);
        EXPECT_TRUE(a.learnCompleted);
        EXPECT_EQ(a.parameter, -1);  // the completing message does not drive the parameter
        EXPECT_EQ(l.map[7], kCutoff);
        EXPECT_EQ(l.controller.load(), -1);
        EXPECT_EQ(l.parameter.load(), -1);
    }
    {  // Touching Learn itself changes nothing in any state.
        Learn l;
        controllerEvent(l.state(), 3, true);
        EXPECT_FALSE(touchEvent(l.state(), kLearn, true));
        EXPECT_EQ(l.parameter.load(), -1);
        EXPECT_EQ(l.controller.load(), 3);
    }
}

TEST(ControllerMap, ModulationWheelAndUnusableEntries) {
    Learn l;
    l.map[1] = kCutoff;
    ControllerAction a = controllerEvent(l.state(), 1, false);
    EXPECT_TRUE(a.modulation);
    EXPECT_EQ(a.parameter, -1);
    // Learning on controller 1 stores the pair, and it still only modulates.
    touchEvent(l.state(), kReso, true);
    a = controllerEvent(l.state(), 1, true);
    EXPECT_TRUE(a.learnCompleted);
    EXPECT_TRUE(a.modulation);
    EXPECT_EQ(l.map[1], kReso);
    a = controllerEvent(l.state(), 1, false);
    EXPECT_TRUE(a.modulation);
    EXPECT_EQ(a.parameter, -1);

    // Entries 43 (Learn), 44 (Update), negative or huge values drive nothing;
    // controllers outside 0..31 are never learnt or applied.
    const int32_t bad[] = {kLearn, kUpdate, 45, -1, -7, 1 << 30};
    for (int32_t v : bad) {
        l.map[5] = v;
        EXPECT_EQ(controllerEvent(l.state(), 5, false).parameter, -1) << v;
    }
    l.map[5] = kVol;
    EXPECT_EQ(controllerEvent(l.state(), 5, false).parameter, kVol);
    touchEvent(l.state(), kCutoff, true);
    for (int c : {-1, 32, 44, 127}) {
        const ControllerAction x = controllerEvent(l.state(), c, true);
        EXPECT_FALSE(x.learnCompleted) << c;
        EXPECT_EQ(x.parameter, -1);
    }
    EXPECT_EQ(l.parameter.load(), kCutoff);
}

TEST(ControllerMap, FileImageShortLongAndExact) {
    int32_t map[kMapEntries];
    std::fill(std::begin(map), std::end(map), 5);
    map[0] = 15;
    map[44] = -1;
    map[31] = 0x12345678;
    const std::vector<uint8_t> bytes = encodeControllerMap(map);
    ASSERT_EQ(bytes.size(), 180u);
    EXPECT_EQ(bytes[0], 15);
    EXPECT_EQ(bytes[31 * 4], 0x78);  // little-endian
    EXPECT_EQ(bytes[31 * 4 + 3], 0x12);

    int32_t back[kMapEntries];
    decodeControllerMap(bytes.data(), bytes.size(), back);
    EXPECT_TRUE(std::equal(std::begin(map), std::end(map), std::begin(back)));

    // Short file: whole entries only; the rest stay unassigned.
    decodeControllerMap(bytes.data(), 9, back);
    EXPECT_EQ(back[0], 15);
    EXPECT_EQ(back[1], 5);
    EXPECT_EQ(back[2], -1);
    EXPECT_EQ(back[44], -1);
    // Long file: the bytes after 45 entries are ignored.
    std::vector<uint8_t> longer = bytes;
    longer.resize(4000, 0xAB);
    decodeControllerMap(longer.data(), longer.size(), back);
    EXPECT_TRUE(std::equal(std::begin(map), std::end(map), std::begin(back)));
    decodeControllerMap(nullptr, 0, back);
    EXPECT_TRUE(std::all_of(std::begin(back), std::end(back), [](int32_t v) { return v == -1; }));
}
