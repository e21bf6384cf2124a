/*
 * Checks that program data saved and restored as chunks is exact to the byte, for the whole bank
 * and for the current program. The tests fill the bank with a pattern, take or build a chunk, hand
 * it to setChunk, and compare the returned size, the bank's bytes and, in places, the programs
 * selected on the way. A chunk that is too long is cut to the bank or to one program, and a short
 * one leaves the bytes beyond it as they were. The program form acts on whichever program is
 * current, so the order of setProgram and the chunk call matters.
 */
#include <limits>

#include "programs/BankIO.h"
#include "tests/core/plugin/ProgramsFixture.h"
#include "tests/support/InstrumentProbe.h"

using namespace ivorel;
using namespace programs_test;

namespace {
// Renders a few blocks so that the engine sees the values just applied.
void render(IvorelSynth& s, int blocks = 4) {
    // The default of four blocks goes past the two silent ones that follow a program change.
    std::vector<float> l(512), r(512);
    float* out[2] = {l.data(), r.data()};
    for (int b = 0; b < blocks; ++b) s.processReplacing(nullptr, out, 512);
}
}  // namespace

TEST_F(ProgramsTest, BankChunkRoundTripAndClamps) {
    RecordingSynth& s = make();
    const std::vector<uint8_t> image = patternBank(11);
    s.instrument().bank().storeBytes(0, image.data(), image.size());
    void* data = nullptr;
    EXPECT_EQ(s.getChunk(&data, false), kBankBytes);
    ASSERT_NE(data, static_cast<const void*>(s.instrument().bank().records()));  // a copy, see ChunkIsASnapshot
    EXPECT_EQ(std::memcmp(data, s.instrument().bank().records(), kBankBytes), 0);

    // The very bytes handed out come back unchanged.
    s.setProgram(700);
    // Forgets the selection of 700 just made, so that the list below holds what setChunk selects:
    // 0, then 1, then the program that was current, which therefore stays current.
    s.selected.clear();
    EXPECT_EQ(s.setChunk(data, kBankBytes, false), kBankBytes);
    EXPECT_EQ(bankBytes(s.instrument().bank()), image);
    EXPECT_EQ(s.selected, (std::vector<int>{0, 1, 700}));
    EXPECT_EQ(s.currentProgram(), 700);

    // A 52224-byte chunk replaces programs 0..255 only.
    const std::vector<uint8_t> block = patternBank(12, 256);
    EXPECT_EQ(s.setChunk(const_cast<uint8_t*>(block.data()), kBlockBytes, false), kBlockBytes);
    EXPECT_EQ(bankBytes(s.instrument().bank(), 0, 256), block);
    EXPECT_EQ(bankBytes(s.instrument().bank(), 256, 768),
              std::vector<uint8_t>(image.begin() + kBlockBytes, image.end()));

    // Longer than the bank: its first 208896 bytes.
    std::vector<uint8_t> longer = patternBank(13, 1100);
    // 1100 programs are 224400 bytes; the bank takes 1024 * 204 = 208896 and reports that size.
    EXPECT_EQ(s.setChunk(longer.data(), static_cast<int32>(longer.size()), false), kBankBytes);
    EXPECT_EQ(bankBytes(s.instrument().bank()), std::vector<uint8_t>(longer.begin(), longer.begin() + kBankBytes));
    // A record is a 24-byte name followed by 4-byte values, so value 0 of program 700 starts at
    // 700 * 204 + 24 = 142824. The bytes are compared because a NaN does not equal itself as a
    // float. Program 700 is current, so this also shows that selecting it again leaves its stored
    // values alone.
    for (int i = kFirstProgramValue; i < kNumStored; ++i)
        EXPECT_EQ(std::memcmp(&s.instrument().bank().record(700).values[i], &longer[700 * 204 + 24 + 4 * i], 4), 0)
            << i;
    render(s);  // NaN and huge values are data; the engine must live with them
}

TEST_F(ProgramsTest, ProgramChunkLandsInTheCurrentProgram) {
    RecordingSynth& s = make();
    s.instrument().bank().storeBytes(0, patternBank(21).data(), kBankBytes);
    s.setProgram(3);
    void* data = nullptr;
    EXPECT_EQ(s.getChunk(&data, true), 204);
    EXPECT_EQ(std::memcmp(data, &s.instrument().bank().record(3), 204), 0);
    const std::vector<uint8_t> taken = bankBytes(s.instrument().bank(), 3, 1);

    s.setProgram(5);
    const std::vector<uint8_t> before5 = bankBytes(s.instrument().bank(), 5, 1);
    s.selected.clear();
    EXPECT_EQ(s.setChunk(const_cast<uint8_t*>(taken.data()), 204, true), 204);
    EXPECT_EQ(bankBytes(s.instrument().bank(), 5, 1), taken);
    // A program chunk reselects the current program alone, where a bank chunk goes through 0 and 1
    // first.
    EXPECT_EQ(s.selected, (std::vector<int>{5}));

    // 100 bytes: the name and values 0..18; the rest of program 5 stays.
    s.instrument().bank().storeBytes(5 * kPatchBytes + 24, before5.data() + 24, 180);
    const std::vector<uint8_t> other = patternBank(22, 1);
    EXPECT_EQ(s.setChunk(const_cast<uint8_t*>(other.data()), 100, true), 100);
    EXPECT_EQ(std::memcmp(&s.instrument().bank().record(5), other.data(), 100), 0);
    // The last 104 bytes are those of before5 because they were put back above; the chunk from
    // program 3 had overwritten them.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&s.instrument().bank().record(5)) + 100,
                          before5.data() + 100, 104),
              0);
    // Longer than a program: 204 bytes taken.
    std::vector<uint8_t> big = patternBank(23, 3);
    EXPECT_EQ(s.setChunk(big.data(), static_cast<int32>(big.size()), true), 204);
    EXPECT_EQ(bankBytes(s.instrument().bank(), 5, 1), std::vector<uint8_t>(big.begin(), big.begin() + 204));
}

TEST_F(ProgramsTest, ChunkIsASnapshotTheAudioThreadCannotChange) {
    RecordingSynth& s = make();
    s.instrument().bank().storeBytes(0, patternBank(41).data(), kBankBytes);
    // Controllers drive, not learn.
    s.instrument().bank().setValue(2, kLearn, 0.f);
    s.instrument().bank().setValue(5, kLearn, 0.f);
    s.setProgram(2);
    InstrumentProbe::mapController(s.instrument(), 7, kCutoff);  // controller 7 drives Cutoff
    for (bool preset : {false, true}) {
        void* data = nullptr;
        const int32 n = s.getChunk(&data, preset);
        const std::vector<uint8_t> taken(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n);
        // While the host holds the chunk, the audio thread takes MIDI that
        // writes into the bank: a learned controller and a program change.
        testing_support::MidiList midi({{0, 0xB0, 7, 33}, {0, 0xC0, 5, 0}, {0, 0xB0, 7, 99}, {0, 0xC0, 2, 0}});
        // The messages take effect here, with no block rendered. The first controller value lands
        // in program 2, the second in program 5, and the last message returns to 2, which the
        // program chunk handed back below relies on.
        s.processEvents(midi.list);
        // A bank chunk holds program 2 at byte 408, a program chunk at 0. If the MIDI left that
        // record as it was, the snapshot comparison would prove nothing.
        const uint8_t* takenProgram2 = taken.data() + (preset ? 0 : 2 * 204);
        ASSERT_NE(std::memcmp(&s.instrument().bank().record(2), takenProgram2, 204), 0) << "the MIDI changed nothing";
        EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n), taken)
            << (preset ? "program" : "bank") << " chunk changed under the host";
        // Handed back, the snapshot restores what was taken.
        s.setChunk(data, n, preset);
        // The program pass compares program 2 alone, as its chunk holds no other. The bank pass
        // comes first and undoes its MIDI, so controller value 33 can change program 2 again in
        // the second pass.
        EXPECT_EQ(bankBytes(s.instrument().bank(), preset ? 2 : 0, preset ? 1 : 1024), taken);
    }
}

TEST_F(ProgramsTest, EmptyTinyAndNullChunksAreSafe) {
    RecordingSynth& s = make();
    s.instrument().bank().storeBytes(0, patternBank(31).data(), kBankBytes);
    s.setProgram(9);
    const std::vector<uint8_t> before = bankBytes(s.instrument().bank());
    s.selected.clear();
    EXPECT_EQ(s.setChunk(nullptr, kBankBytes, false), 0);
    EXPECT_EQ(s.setChunk(nullptr, 204, true), 0);
    uint8_t one = 'Z';
    EXPECT_EQ(s.setChunk(&one, 0, false), 0);
    EXPECT_EQ(s.setChunk(&one, -5, true), 0);
    EXPECT_EQ(bankBytes(s.instrument().bank()), before);
    // A refused chunk returns 0 without selecting a program.
    EXPECT_TRUE(s.selected.empty());
    EXPECT_EQ(s.getChunk(nullptr, false), 0);

    // One byte replaces the first character of program 0's name; the name
    // stays terminated.
    EXPECT_EQ(s.setChunk(&one, 1, false), 1);
    EXPECT_EQ(s.instrument().bank().record(0).name[0], 'Z');
    EXPECT_EQ(std::memcmp(&before[1], reinterpret_cast<const uint8_t*>(s.instrument().bank().records()) + 1,
                          before.size() - 1),
              0);
    EXPECT_EQ(s.currentProgram(), 9);
}

TEST_F(ProgramsTest, ChunksThroughTheBinaryInterface) {
    RecordingSynth& s = make();
    s.instrument().bank().storeBytes(0, patternBank(41).data(), kBankBytes);
    vst::Effect* e = s.getAeffect();
    void* data = nullptr;
    EXPECT_EQ(e->dispatcher(e, vst::effGetChunk, 0, 0, &data, 0.f), kBankBytes);
    EXPECT_EQ(std::memcmp(data, s.instrument().bank().records(), kBankBytes), 0);
    // Index 1 asks for the current program, which is 0 in a new synth; index 0 asks for the bank.
    // The pointer argument is the address of a pointer that the plug-in fills in.
    EXPECT_EQ(e->dispatcher(e, vst::effGetChunk, 1, 0, &data, 0.f), 204);
    EXPECT_EQ(std::memcmp(data, &s.instrument().bank().record(0), 204), 0);

    std::vector<uint8_t> image = patternBank(42);
    EXPECT_EQ(e->dispatcher(e, vst::effSetChunk, 0, static_cast<vst::intptr>(image.size()), image.data(), 0.f),
              kBankBytes);
    EXPECT_EQ(bankBytes(s.instrument().bank()), image);
    // The 100000 bytes claimed lie within image, which has 208692 left from byte 204, but just 204
    // are taken: program 1 of the image lands in program 0.
    EXPECT_EQ(e->dispatcher(e, vst::effSetChunk, 1, 100000, image.data() + 204, 0.f), 204);
    EXPECT_EQ(bankBytes(s.instrument().bank(), 0, 1), std::vector<uint8_t>(image.begin() + 204, image.begin() + 408));
    EXPECT_EQ(e->dispatcher(e, vst::effSetChunk, 0, 0, image.data(), 0.f), 0);
    EXPECT_EQ(e->dispatcher(e, vst::effSetChunk, 0, 208896, nullptr, 0.f), 0);
    EXPECT_EQ(e->dispatcher(e, vst::effGetChunk, 0, 0, nullptr, 0.f), 0);
}
