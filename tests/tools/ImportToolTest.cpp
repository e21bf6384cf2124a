// ivorel-import run as a user runs it, on small SF2, SFZ and audio files the
// tests write themselves; the installation it writes is read back with the
// sample library's own parser.
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <thread>

#include "engine/SamplePreparation.h"
#include "engine/SampleSetFormat.h"
#include "tests/support/HostileFiles.h"
#include "tests/tools/Sf2Fixture.h"
#include "tests/tools/ToolRunner.h"
#include "tools/import/FolderReader.h"
#include "tools/import/ImportZone.h"
#include "tools/import/InputFile.h"
#include "tools/import/Installation.h"
#include "tools/import/SetWriter.h"
#include "tools/import/Sf2Reader.h"

namespace fs = std::filesystem;

namespace {

// The tests start the built importer as a child process, so a crash shows up as a result with
// exited false and doesn't end the test program.
const std::string kImport = IVOREL_IMPORT_PATH;

// Binary mode keeps the bytes as given, which the SF2 images with their zero bytes need, and an
// existing file is replaced. A failed write isn't reported here; it shows later as an unexpected
// result of the tool.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

// Every file under folder with its content: the installation before and after.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    // A FIFO is no regular file, so it's recorded as "<dir>" like a folder and isn't opened:
    // reading it here would block the test. File contents are compared in full, so a rewrite with
    // the same bytes counts as no change.
    for (const auto& e : fs::recursive_directory_iterator(folder))
        files[fs::relative(e.path(), folder).string()] =
            e.is_regular_file() ? toolrun::slurp(e.path().string()) : "<dir>";
    return files;
}

// Writes the mono signal to all the channels alike. The format is libsndfile's container and
// sample type combined, so the same helper also makes FLAC and AIFF files. An empty signal gives a
// file with a header and no frames, which the refusal cases use.
bool writeWav(const std::string& path, int format, int rate, int channels, const std::vector<float>& mono) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    std::vector<float> inter(mono.size() * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < mono.size(); ++i)
        for (int c = 0; c < channels; ++c) inter[i * channels + c] = mono[i];
    // This call counts frames, not single values: for 8 channels the buffer holds 8 times
    // mono.size() floats, while the count stays mono.size().
    sf_writef_float(f, inter.data(), static_cast<sf_count_t>(mono.size()));
    sf_close(f);
    return true;
}

std::vector<float> sineFloat(double hz, double rate, std::size_t n, double amp = 0.5) {
    std::vector<float> s(n);
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<float>(amp * std::sin(2 * M_PI * hz * i / rate));
    return s;
}

// Reads the importer's raw sample data as 16-bit little-endian. The bytes pass through uint8_t
// because a plain char may be signed: FF 7F must give 255 | 127 << 8 = 32767, while a
// sign-extended FF would set the upper bits and give -1. An odd last byte is dropped.
std::vector<int16_t> readRaw(const std::string& path) {
    const std::string b = toolrun::slurp(path);
    std::vector<int16_t> s(b.size() / 2);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(static_cast<uint8_t>(b[2 * i]) | (static_cast<uint8_t>(b[2 * i + 1]) << 8));
    return s;
}

// Counts line ends, so a message without a final newline counts one less than it shows.
int lineCount(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

// Gives each test a temporary folder with an installation inside it. Inputs go in dir and what the
// importer writes goes in install, so a snapshot of install shows just the importer's effect.
class Import : public ::testing::Test {
protected:
    void SetUp() override {
        dir = toolrun::tempFolder("ivorel-import-test");
        ASSERT_FALSE(dir.empty());
        install = dir + "/install";
        fs::create_directories(install);
        // The two names take the numbers 0 and 1, so the first set a test imports is expected to
        // get number 2. They have no descriptor or samples; a check that opens the files of listed
        // sets has to leave them out.
        writeText(install + "/sf.txt", "<First>\n<Second>\n");
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when an assertion in SetUp failed, and then dir can still
        // be empty.
        if (!dir.empty()) fs::remove_all(dir);
    }
    // Puts the program and the installation in front, so a test passes just its options and the
    // input. The result carries the exit state, the status and both output streams.
    toolrun::Result import(std::vector<std::string> args) {
        args.insert(args.begin(), {kImport, "--install", install});
        return toolrun::run(args, dir);
    }
    // Parses the descriptor with the engine's own parser, so a test sees the zones as the engine
    // would. Zones come in the order of the descriptor, and the tests index them by it.
    std::vector<ivorel::ZoneEntry> descriptor(const std::string& name) {
        return ivorel::parseDescriptor(toolrun::slurp(install + "/" + name + ".SF.txt"));
    }
    std::string dir, install;
};

TEST_F(Import, Sf2ListsPresetsAndImportsOneWithStereoPairsAsZonePairs) {
    using namespace sf2fix;
    // The values after the root key are the loop start and end, the sample type and the index of
    // the linked sample. In SF2, type 4 is a left and 2 a right sample; highL (index 1) and highR
    // (index 2) name each other.
    std::vector<Sample> samples = {
        {"low", sine(220, 32000, 16000), 32000, 57},
        {"highL", sine(880, 44100, 8000), 44100, 81, 0, 0, 4, 2},
        {"highR", sine(880, 44100, 8000, 0.25), 44100, 81, 0, 0, 2, 1},
    };
    // A zone gives its key range, velocity range, sample index, loop mode, pan and attenuation.
    // Pan runs from -500 (left) to 500 (right), so the two zones over keys 69 to 127 form the
    // stereo pair.
    std::vector<Preset> presets = {
        {"Keys", 0, 0, {{0, 68, 0, 127, 0, 0, 0, 60}, {69, 127, 0, 127, 1, 0, -500}, {69, 127, 0, 127, 2, 0, 500}}},
        {"Other Sound", 8, 5, {{0, 127, 0, 127, 0}}},
    };
    writeText(dir + "/bank.sf2", build(samples, presets));

    toolrun::Result r = import({"--list", dir + "/bank.sf2"});
    ASSERT_TRUE(r.exited && r.code == 0) << r.err;
    EXPECT_NE(r.out.find("0:0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Keys"), std::string::npos);
    EXPECT_NE(r.out.find("8:5"), std::string::npos);
    EXPECT_NE(r.out.find("Other Sound"), std::string::npos);
    EXPECT_EQ(snapshot(install).size(), 1u) << "--list changes nothing";

    r = import({"--preset", "0:0", dir + "/bank.sf2"});
    ASSERT_TRUE(r.exited && r.code == 0) << r.err;
    EXPECT_EQ(r.out, "2\n");  // the third set in the list
    EXPECT_EQ(toolrun::slurp(install + "/sf.txt"), "<First>\n<Second>\n<Keys>\n");
    const auto zones = descriptor("Keys");
    ASSERT_EQ(zones.size(), 3u);
    // Descriptor keys lie 12 above MIDI keys: 0 to 68 in the SF2 become 12 to 80.
    EXPECT_EQ(zones[0].keyLow, 12u);
    EXPECT_EQ(zones[0].keyHigh, 68u + 12u);
    // The offset is 60 minus the root key: 60 - 57 = 3 here, and 60 - 81 = -21 for the pair below.
    EXPECT_FLOAT_EQ(zones[0].pitchOffset, 3.0f);  // root 57
    // The pair: two zones over the same keys, the left half on the left only
    // and the right half on the right, each at its own level (0.5 and 0.25).
    for (int i : {1, 2}) {
        EXPECT_EQ(zones[i].keyLow, 69u + 12u);
        EXPECT_FLOAT_EQ(zones[i].pitchOffset, -21.0f);
    }
    EXPECT_EQ(zones[1].gainRight, 0.f);
    EXPECT_EQ(zones[2].gainLeft, 0.f);
    EXPECT_NEAR(zones[2].gainRight / zones[1].gainLeft, 0.5, 0.01);
    // The zone with 60 cB of attenuation (weighted by 0.4, as SoundFont
    // players do) sits 2.4 dB under its level.
    EXPECT_NEAR(zones[0].gainLeft / zones[1].gainLeft, std::pow(10.0, -0.4 * 60 / 200.0), 0.01);
    // The 32 kHz sample kept at its rate; its tune plays it at its pitch.
    EXPECT_EQ(readRaw(install + "/Keys/z000.raw").size(), 16000u);
    // The raw data is taken to be at 44.1 kHz, where a 32 kHz recording would sound too high. The
    // tune makes up for it: 12 * log2(32000 / 44100) is about -5.55 semitones.
    EXPECT_NEAR(zones[0].tune, 12 * std::log2(32000 / 44100.0), 1e-5);
    EXPECT_EQ(readRaw(install + "/Keys/z001.raw").size(), 8000u);
    EXPECT_EQ(readRaw(install + "/Keys/z002.raw").size(), 8000u);

    // --list with a preset names the channels.
    r = import({"--list", "--preset", "0:0", dir + "/bank.sf2"});
    EXPECT_NE(r.out.find("left channel"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("right channel"), std::string::npos) << r.out;
}

// The largest second difference of a sample that loops from loopStart to
// loopEnd, over its attack and across the seam where the loop wraps.
double worstStep(const std::vector<int16_t>& raw, std::size_t from, std::size_t loopStart, std::size_t loopEnd) {
    // Reads the sample as a player does that jumps from loopEnd back to loopStart: with a loop of
    // 1600 to 2400, index 2400 gives frame 1600 and 2402 gives frame 1602. It wraps once, which is
    // enough for the few frames looked at past the end.
    auto at = [&](std::size_t i) { return static_cast<double>(i < loopEnd ? raw[i] : raw[loopStart + (i - loopEnd)]); };
    double worst = 0;
    // The second difference looks two frames back, so from must be at least 2. Going on to loopEnd
    // + 2 takes in the differences at loopEnd and loopEnd + 1, which mix frames from before and
    // after the seam.
    for (std::size_t i = from; i < loopEnd + 3; ++i)
        worst = std::max(worst, std::fabs(at(i) - 2.0 * at(i - 1) + at(i - 2)));
    return worst;
}

TEST_F(Import, SustainLoopIsKeptAtItsPitchWithoutAClick) {
    using namespace sf2fix;
    // 400 Hz at 32 kHz: a loop of 800 frames, kept at that rate.
    Sample s{"tone", sine(400, 32000, 4000), 32000, 67, 1600, 2400};
    // The last value of the zone is loop mode 1, a continuous loop. A period lasts 32000 / 400 =
    // 80 frames, so the 800-frame loop holds 10 whole periods and its ends meet in phase; a step
    // found at the seam can then not come from the source.
    writeText(dir + "/tone.sf2", build({s}, {{"Tone", 0, 0, {{0, 127, 0, 127, 0, 1}}}}));
    toolrun::Result r = import({"--preset", "0:0", dir + "/tone.sf2"});
    ASSERT_TRUE(r.exited && r.code == 0) << r.err;
    const auto zones = descriptor("Tone");
    ASSERT_EQ(zones.size(), 1u);
    const ivorel::ZoneEntry& z = zones[0];
    // The loop stays a loop and the sample ends at its end: no loop written out.
    ASSERT_GT(z.loopEnd, z.loopStart);
    EXPECT_EQ(z.loopStart, 1600u);
    EXPECT_EQ(z.loopEnd, 2400u);
    const auto raw = readRaw(install + "/Tone/z000.raw");
    // The source has 4000 frames. Those after the loop are cut off, as a looping note doesn't
    // reach them.
    EXPECT_EQ(raw.size(), z.loopEnd);
    // Works the pitch out from the loop and the tune together: 441000 / 800 = 551.25 Hz as stored,
    // times 2^(-5.55 / 12), about 0.726, gives 400 Hz. A loop length and a tune that don't fit
    // each other would fail here.
    const double hz = 44100.0 * 10 / (z.loopEnd - z.loopStart) * std::pow(2.0, z.tune / 12.0);  // 10 periods per loop
    EXPECT_NEAR(hz, 400.0, 0.05);
    // No click after the onset (the loop starts at 50 ms) nor at the seam: no
    // second difference beyond what a full-scale sine of that pitch has.
    const double w = 2 * M_PI * 400 * std::pow(2.0, -z.tune / 12.0) / 44100.0;
    // A sine of amplitude A has second differences of at most about A * w * w. Here w is 2 * pi *
    // 400 / 32000, about 0.0785, so the limit is 32767 * 0.00617 * 1.1 + 3, about 225. The 3
    // leaves room for rounding to 16 bits, which can add up to 2 (half a step, twice half a step,
    // and half a step).
    EXPECT_LT(worstStep(raw, 441, z.loopStart, z.loopEnd), 32767 * w * w * 1.1 + 3) << "a step in the loop";
}

TEST_F(Import, SfzAndWavLoopsAreKeptToo) {
    // 480 Hz at 48 kHz: a loop of 10 periods (1000 frames) is 918.75 frames at 44.1 kHz.
    const std::vector<float> tone = sineFloat(480, 48000, 9600);
    fs::create_directories(dir + "/sfz");
    ASSERT_TRUE(writeWav(dir + "/sfz/tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 1, tone));
    // loop_end names the last frame inside the loop, so 4800 to 5799 is 1000 frames. The other
    // input gives 5800 as its end, and both are held to the same loop length below.
    writeText(dir + "/sfz/tone.sfz",
              "<region> sample=tone.wav loop_mode=loop_continuous loop_start=4800 loop_end=5799\n");
    // The same tone with its loop in the file's own sample chunk.
    fs::create_directories(dir + "/Looped");
    {
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open((dir + "/Looped/Tone_C5.wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        SF_INSTRUMENT inst{};
        // Key 72 agrees with the C5 in the file name, counting C4 as 60, so the two sources of the
        // root key can't contradict each other.
        inst.basenote = 72;
        inst.loop_count = 1;
        inst.loops[0].mode = SF_LOOP_FORWARD;
        inst.loops[0].start = 4800;
        inst.loops[0].end = 5800;
        inst.loops[0].count = 0;
        // The instrument goes in before the audio, so that its chunk becomes part of the header
        // written ahead of the sample data.
        sf_command(f, SFC_SET_INSTRUMENT, &inst, sizeof inst);
        sf_writef_float(f, tone.data(), static_cast<sf_count_t>(tone.size()));
        sf_close(f);
    }
    for (const char* input : {"/sfz/tone.sfz", "/Looped"}) {
        SCOPED_TRACE(input);
        toolrun::Result r = import({dir + input});
        ASSERT_TRUE(r.exited && r.code == 0) << r.err;
        // Without --name, a set takes the name of the input: the folder's own name, or the SFZ
        // file's name without its extension.
        const std::string name = std::string(input) == "/Looped" ? "Looped" : "tone";
        const auto zones = descriptor(name);
        ASSERT_EQ(zones.size(), 1u);
        // 1000 * 44100 / 48000 = 918.75. With whole frame numbers and a tolerance of 0.5 just 919
        // passes, since 918 is 0.75 away. The 48 kHz source is converted to 44.1 kHz, where a 32
        // kHz one was kept at its own rate.
        EXPECT_NEAR(static_cast<double>(zones[0].loopEnd - zones[0].loopStart), 918.75, 0.5);
        const auto raw = readRaw(install + "/" + name + "/z000.raw");
        EXPECT_EQ(raw.size(), zones[0].loopEnd);
        const double w = 2 * M_PI * 480 / 44100.0;
        // The scan starts at frame 4410, which is where source frame 4800, the loop start, lands
        // after conversion. With w about 0.0684 the limit comes to about 172.
        EXPECT_LT(worstStep(raw, 4410, zones[0].loopStart, zones[0].loopEnd), 32767 * w * w * 1.1 + 3)
            << "a step in the loop";
    }
}

TEST_F(Import, SfzOpcodesHeadersNoteNamesAndIgnoredOpcodes) {
    fs::create_directories(dir + "/lib/samples");
    fs::create_directories(dir + "/shared");
    ASSERT_TRUE(writeWav(dir + "/lib/samples/a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                         sineFloat(293.66, 44100, 8820)));
    ASSERT_TRUE(
        writeWav(dir + "/shared/b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, sineFloat(523.25, 44100, 8820)));
    // Covers how settings pass down: the global cutoff and the region's own, a group's velocity
    // range that ends at the next group, and a default_path that is set and then emptied, so that
    // ../shared is looked up from the SFZ file's own folder.
    writeText(dir + "/lib/inst.sfz",
              "// a test instrument\n<control> default_path=samples/\n"
              "<global> volume=-6 cutoff=500\n"
              "<group> lovel=0 hivel=63 /* soft layer */\n"
              "<region> sample=a.wav lokey=c3 hikey=e3 pitch_keycenter=d3 tune=50 transpose=-12 pan=-50 cutoff=300\n"
              "<control> default_path=\n<group>\n<region> sample=../shared/b.wav key=72 amp_veltrack=0\n");
    toolrun::Result r = import({dir + "/lib/inst.sfz"});
    ASSERT_TRUE(r.exited && r.code == 0) << r.err;
    EXPECT_EQ(r.out, "2\n");
    // cutoff stands in both the global header and a region. The newline right after the name shows
    // that it isn't repeated and that no other opcode follows it in the list.
    EXPECT_NE(r.err.find("ignored: cutoff\n"), std::string::npos) << r.err;  // once
    const auto z = descriptor("inst");
    ASSERT_EQ(z.size(), 3u);  // b.wav is stereo: a zone per channel
    // c3 is 48 and e3 is 52, counting c4 as 60; the descriptor adds its 12.
    EXPECT_EQ(z[0].keyLow, 48u + 12u);
    EXPECT_EQ(z[0].keyHigh, 52u + 12u);
    EXPECT_EQ(z[0].velocityHigh, 63u);
    EXPECT_FLOAT_EQ(z[0].pitchOffset, 10.0f);  // root d3 = 50
    // tune is in cents and transpose in semitones: 50 / 100 - 12 = -11.5.
    EXPECT_NEAR(z[0].tune, -11.5f, 1e-5);
    // A pan of -50 leaves the left side whole and takes the right one down to 1 - 50 / 100 = 0.5.
    // The global volume=-6 doesn't show in these expected gains.
    EXPECT_NEAR(z[0].gainLeft, 1.0f, 1e-4);
    EXPECT_NEAR(z[0].gainRight, 0.5f, 1e-4);
    for (int i : {1, 2}) {
        EXPECT_EQ(z[i].keyLow, 72u + 12u);
        EXPECT_EQ(z[i].keyHigh, 72u + 12u);
        EXPECT_EQ(z[i].velocityHigh, 127u);  // a new group clears the velocity range
        // key=72 sets the low key, the high key and the root at once, hence 60 - 72 = -12.
        EXPECT_FLOAT_EQ(z[i].pitchOffset, -12.0f);
        // amp_veltrack=0: the level does not follow the velocity.
        ASSERT_FALSE(z[i].velocityCurve.empty());
        EXPECT_EQ(z[i].velocityCurve.front().gain, 1.f);
    }
    EXPECT_EQ(z[1].gainRight, 0.f);
    EXPECT_EQ(z[2].gainLeft, 0.f);
    // Both channels of b.wav hold the same signal, so the two halves must come out at the same
    // gain.
    EXPECT_EQ(z[1].gainLeft, z[2].gainRight);
}

TEST_F(Import, SfzPlayRulesReachTheDescriptor) {
    ASSERT_TRUE(writeWav(dir + "/a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, sineFloat(440, 44100, 4410)));
    // The regions share one file and all the keys. Each has a tune of its own (0 when not given),
    // which keeps them from being merged as layers, and the file order gives the zone indices
    // checked below.
    writeText(dir + "/rules.sfz",
              "<group> seq_length=2\n"
              "<region> sample=a.wav seq_position=1\n<region> sample=a.wav seq_position=2 tune=1\n"
              "<group>\n<region> sample=a.wav lorand=0 hirand=0.5 tune=2\n<region> sample=a.wav lorand=0.5 tune=3\n"
              "<region> sample=a.wav trigger=release tune=4\n"
              "<region> sample=a.wav group=1 off_by=2 tune=5\n"
              "<region> sample=a.wav amp_velcurve_64=0.5 tune=6\n"
              "<region> sample=a.wav lorand=0.7 hirand=0.7 tune=7\n"  // reaches no note: left out
              "<region> sample=a.wav trigger=legato tune=8\n");
    toolrun::Result r = import({dir + "/rules.sfz"});
    ASSERT_TRUE(r.exited && r.code == 0) << r.err;
    EXPECT_NE(r.err.find("trigger=legato"), std::string::npos) << r.err;
    const auto z = descriptor("rules");
    // Nine regions are written and one is dropped: lorand=0.7 with hirand=0.7 is an empty range.
    // The region with trigger=legato is named on the error stream but still counts as a zone.
    ASSERT_EQ(z.size(), 8u);
    EXPECT_EQ(z[0].rules.seqLength, 2u);
    EXPECT_EQ(z[0].rules.seqPosition, 1u);
    EXPECT_EQ(z[1].rules.seqPosition, 2u);
    EXPECT_EQ(z[2].rules.randHigh, 0.5f);
    EXPECT_EQ(z[3].rules.randLow, 0.5f);
    // hirand isn't given for this region and defaults to 1, so it covers the half that the region
    // before it leaves free.
    EXPECT_EQ(z[3].rules.randHigh, 1.f);
    EXPECT_TRUE(z[4].rules.releaseTrigger);
    EXPECT_FALSE(z[5].rules.releaseTrigger);
    EXPECT_EQ(z[5].rules.group, 1u);
    EXPECT_EQ(z[5].rules.offBy, 2u);
    // amp_velcurve points, with 0 at velocity 0 and 1 at 127 when not given.
    ASSERT_EQ(z[6].velocityCurve.size(), 3u);
    // The three points are those at velocity 0, 64 and 127; index 1 is the one written in the SFZ.
    EXPECT_EQ(z[6].velocityCurve[1].velocity, 64);
    EXPECT_EQ(z[6].velocityCurve[1].gain, 0.5f);
    EXPECT_EQ(z[6].velocityCurve[2].gain, 1.f);
    // Without one, the level goes with (velocity / 127)^2, as SFZ and SF2 players play it.
    float gains[128];
    ivorel::velocityCurveGains(z[0].velocityCurve, gains);
    // Squaring velocity / 127 makes it 40 * log10(127 / 40) = 20.07 dB between the two velocities.
    // The 0.3 dB allow for a curve that is stored as points and filled in between them.
    EXPECT_NEAR(20 * std::log10(gains[127] / gains[40]), 20.07, 0.3);
}

TEST_F(Import, Sf2VelocityLayersExclusiveClassesAndModes) {
    using namespace sf2fix;
    // 160 zones: 80 keys in two velocity layers of their own samples; a
    // hi-hat pair in exclusive class 1; a loop until release (mode 3).
    std::vector<Sample> samples = {{"soft", sine(220, 44100, 2000, 0.2)},
                                   {"hard", sine(220, 44100, 2000, 0.8)},
                                   {"loop", sine(441, 44100, 4000), 44100, 60, 1000, 2000}};
    Preset keys{"Layers", 0, 0, {}};
    for (int k = 0; k < 80; ++k) {
        // Each pass adds the soft zone before the hard one, so even zone indices are the layer up
        // to velocity 63 and odd ones the layer from 64.
        keys.zones.push_back({k, k, 0, 63, 0});
        keys.zones.push_back({k, k, 64, 127, 1});
    }
    Preset kit{"Kit", 128, 0, {}};
    kit.zones.push_back({42, 42, 0, 127, 0});
    kit.zones.back().exclusiveClass = 1;
    kit.zones.push_back({46, 46, 0, 127, 1});
    kit.zones.back().exclusiveClass = 1;
    // The 2 picks the looped sample and the 3 is the SF2 mode that loops until the key is released
    // and then plays on to the end.
    kit.zones.push_back({60, 60, 0, 127, 2, 3});
    writeText(dir + "/gm.sf2", build(samples, {keys, kit}));

    toolrun::Result r = import({"--preset", "0:0", dir + "/gm.sf2"});
    ASSERT_TRUE(r.exited && r.code == 0) << r.err;
    const auto layers = descriptor("Layers");
    ASSERT_EQ(layers.size(), 160u);  // every layer kept
    EXPECT_EQ(layers[0].velocityHigh, 63u);
    EXPECT_EQ(layers[1].velocityLow, 64u);
    // The samples were made with amplitudes of 0.2 and 0.8, and 0.2 / 0.8 = 0.25: the difference
    // in level between the layers has to survive as a difference in gain.
    EXPECT_NEAR(layers[0].gainLeft / layers[1].gainLeft, 0.25, 0.01);
    EXPECT_NE(layers[0].fileName, layers[1].fileName);

    r = import({"--preset", "128:0", dir + "/gm.sf2"});
    ASSERT_TRUE(r.exited && r.code == 0) << r.err;
    // The set is imported all the same; the mode is reported because the part after the loop is
    // cut off, as the size of z002.raw below shows.
    EXPECT_NE(r.err.find("sampleModes 3"), std::string::npos) << r.err;
    const auto hats = descriptor("Kit");
    ASSERT_EQ(hats.size(), 3u);
    for (int i : {0, 1}) {
        // An SF2 exclusive class becomes a group that is cut off by itself, so either hat silences
        // the other. The zone without a class keeps group 0.
        EXPECT_EQ(hats[i].rules.group, 1u);
        EXPECT_EQ(hats[i].rules.offBy, 1u);
    }
    EXPECT_EQ(hats[2].rules.group, 0u);
    EXPECT_EQ(hats[2].loopStart, 1000u);  // 44.1 kHz: the loop as it is, the sample trimmed at its end
    EXPECT_EQ(hats[2].loopEnd, 2000u);
    // The 4000 frames of the source end at the loop end.
    EXPECT_EQ(readRaw(install + "/Kit/z002.raw").size(), 2000u);
}

TEST_F(Import, FolderOfNoteNamedFilesSpreadsZonesBetweenRoots) {
    const std::string in = dir + "/Flute";
    fs::create_directories(in);
    // 32-bit float at 192 kHz, FLAC with 8 channels, 16-bit AIFF, and a file without a note.
    ASSERT_TRUE(
        writeWav(in + "/Flute_A4.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 192000, 1, sineFloat(440, 192000, 19200)));
    ASSERT_TRUE(
        writeWav(in + "/Flute_C5.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 8, sineFloat(523.25, 48000, 4800)));
    ASSERT_TRUE(
        writeWav(in + "/Flute-76.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 1, sineFloat(659.26, 44100, 4410)));
    ASSERT_TRUE(writeWav(in + "/readme.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, sineFloat(100, 44100, 441)));
    ASSERT_TRUE(
        writeWav(in + "/README_take2.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, sineFloat(100, 44100, 441)));
    toolrun::Result r = import({"--name", "My Flute", in});
    ASSERT_TRUE(r.exited && r.code == 0) << r.err;
    EXPECT_NE(r.err.find("readme.wav"), std::string::npos);
    // "take2" ends in e2, which would be a valid note by itself. As part of a word it must not be
    // read as one.
    EXPECT_NE(r.err.find("README_take2.wav (no note at the end of its name)"), std::string::npos) << r.err;
    const auto z = descriptor("My Flute");
    ASSERT_EQ(z.size(), 3u);
    // The roots are 69, 72 and 76. A border lies halfway between neighbours, rounded down, and
    // belongs to the lower zone: (69 + 72) / 2 gives 70 and (72 + 76) / 2 gives 74. The outer
    // zones reach on to 0 and 127.
    const uint32_t ranges[3][2] = {{0, 70}, {71, 74}, {75, 127}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(z[i].keyLow, ranges[i][0] + 12) << i;
        EXPECT_EQ(z[i].keyHigh, ranges[i][1] + 12) << i;
    }
    EXPECT_FLOAT_EQ(z[0].pitchOffset, -9.0f);
    // 19200 frames at 192 kHz last 0.1 s, which is 4410 frames at 44.1 kHz; resampling may differ
    // by up to 3 at the ends.
    EXPECT_NEAR(static_cast<double>(readRaw(install + "/My Flute/z000.raw").size()), 4410, 3);  // 0.1 s at 44.1 kHz
}

TEST_F(Import, RefusalsLeaveTheInstallationExactlyAsItWas) {
    using namespace sf2fix;
    // A valid image that the cases below cut or damage, so that the damage is the one reason to
    // refuse it.
    const std::string sf2 = build({{"s", sine(440, 44100, 1000)}}, {{"P", 0, 0, {{0, 127, 0, 127, 0}}}});
    writeWav(dir + "/a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, sineFloat(440, 44100, 4410));
    fs::create_directories(dir + "/notes");
    fs::copy_file(dir + "/a.wav", dir + "/notes/a_69.wav");
    // prepare runs inside the loop, not when the table is built. It makes the case's files and
    // returns the arguments, and may change the installation itself.
    struct Case {
        const char* what;
        std::function<std::vector<std::string>()> prepare;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"2049 zones",
         [&] {
             // This region and the 2048 of the loop make 2049. The loop goes through 128 keys at
             // 16 tunes, as k / 128 runs from 0 to 15.
             std::string t = "<region> sample=a.wav lokey=0 hikey=1\n";
             // Each region at a tune of its own, so that no layers merge.
             for (int k = 0; k < 2048; ++k)
                 t +=
                     "<region> sample=a.wav key=" + std::to_string(k % 128) + " tune=" + std::to_string(k / 128) + "\n";
             writeText(dir + "/many.sfz", t);
             return std::vector<std::string>{dir + "/many.sfz"};
         },
         "2049 zones"},
        {"a full list",
         [&] {
             std::string t;
             // 121 names fill the list, so there's no number left for one more set. All of them
             // stand on one line: a name ends at its bracket, not at the line end.
             for (int n = 0; n < 121; ++n) t += "<Set" + std::to_string(n) + ">";
             writeText(install + "/sf.txt", t);
             return std::vector<std::string>{dir + "/notes", "--name", "X"};
         },
         "full"},
        {"a truncated SF2",
         [&] {
             writeText(dir + "/cut.sf2", sf2.substr(0, sf2.size() / 2));
             return std::vector<std::string>{dir + "/cut.sf2"};
         },
         "truncated"},
        {"a malformed SF2",
         [&] {
             std::string bad = sf2;
             // The 4 bytes after the chunk's name are its size, low byte first, and an shdr record
             // takes 46. The string is built with an explicit length because it would otherwise
             // end at the first zero byte.
             bad.replace(bad.find("shdr") + 4, 4, std::string("\x2d\x00\x00\x00", 4));  // 45 bytes: not whole records
             writeText(dir + "/bad.sf2", bad);
             return std::vector<std::string>{dir + "/bad.sf2"};
         },
         "malformed"},
        {"an SF2 preset that multiplies into too many zones",
         [&] {
             // 50 * 100 = 5000 zones come from a small file. The expected limit of 4096 shows that
             // the product counts and not the number of stored records.
             Preset p{"Huge", 0, 0, std::vector<Zone>(100, Zone{}), 50};  // 50 layers of 100 zones
             writeText(dir + "/huge.sf2", build({{"s", sine(440, 44100, 1000)}}, {p}));
             return std::vector<std::string>{dir + "/huge.sf2"};
         },
         "more than 4096 zones"},
        {"SF2 sample offsets past the data",
         [&] {
             // The last value moves the end of the sample 30000 frames on, while the sample itself
             // has just 1000.
             writeText(dir + "/past.sf2", build({{"s", sine(440, 44100, 1000)}},
                                                {{"P", 0, 0, {{0, 127, 0, 127, 0, 0, 0, 0, 0, 0, 0, 30000}}}}));
             return std::vector<std::string>{dir + "/past.sf2"};
         },
         "runs past"},
        {"a missing sample",
         [&] {
             writeText(dir + "/miss.sfz", "<region> sample=../elsewhere/gone.wav\n");
             return std::vector<std::string>{dir + "/miss.sfz"};
         },
         "elsewhere/gone.wav"},
        {"an SFZ that includes itself",
         [&] {
             writeText(dir + "/self.sfz", "<region> sample=a.wav\n#include \"self.sfz\"\n");
             return std::vector<std::string>{dir + "/self.sfz"};
         },
         "includes itself"},
        {"SFZ includes that multiply (2^12 through twelve levels)",
         [&] {
             // Each file includes the next one twice, so l12.sfz would be read 2^12 = 4096 times.
             // No file includes itself, so it's the count of inclusions that has to stop this, not
             // the check for loops.
             for (int level = 0; level < 12; ++level) {
                 std::string line = "#include \"l";
                 line += std::to_string(level + 1);
                 line += ".sfz\"\n";
                 writeText(dir + "/l" + std::to_string(level) + ".sfz", line + line);
             }
             writeText(dir + "/l12.sfz", "<region> sample=a.wav\n");
             return std::vector<std::string>{dir + "/l0.sfz"};
         },
         "more than 256 included files"},
        {"a name that clashes",
         [&] {
             // The installed set is called "Second": names that differ just in upper and lower
             // case clash too.
             return std::vector<std::string>{dir + "/notes", "--name", "second"};
         },
         "already installed"},
        {"a WAV with no frames",
         [&] {
             fs::create_directories(dir + "/empty");
             writeWav(dir + "/empty/x_60.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, {});
             return std::vector<std::string>{dir + "/empty"};
         },
         "no audio"},
        {"a WAV with one frame",
         [&] {
             fs::create_directories(dir + "/one");
             writeWav(dir + "/one/x_60.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, {0.5f});
             return std::vector<std::string>{dir + "/one"};
         },
         "too short"},
        {"a WAV with a broken header",
         [&] {
             fs::create_directories(dir + "/broken");
             writeText(dir + "/broken/x_60.wav", "RIFF\x10\0\0\0WAVEfmt \xff\xff\xff\xff garbage");
             return std::vector<std::string>{dir + "/broken"};
         },
         "x_60.wav"},
        // Files that are not files: each refused at once instead of waiting for a writer.
        {"a FIFO as the SF2",
         [&] {
             testing_support::makeFifo(dir + "/pipe.sf2");
             return std::vector<std::string>{dir + "/pipe.sf2"};
         },
         "pipe.sf2 is not a regular file"},
        {"a FIFO as an SFZ sample",
         [&] {
             testing_support::makeFifo(dir + "/pipe.wav");
             writeText(dir + "/fifo.sfz", "// one region\n<region> sample=pipe.wav\n");
             return std::vector<std::string>{dir + "/fifo.sfz"};
         },
         "fifo.sfz:2: sample pipe.wav: "},
        {"a FIFO as an SFZ include",
         [&] {
             testing_support::makeFifo(dir + "/pipe.sfz");
             writeText(dir + "/inc.sfz", "<region> sample=a.wav\n#include \"pipe.sfz\"\n");
             return std::vector<std::string>{dir + "/inc.sfz"};
         },
         "inc.sfz:2: cannot read the included file pipe.sfz"},
        {"a FIFO as a WAV in a folder",
         [&] {
             fs::create_directories(dir + "/fifos");
             fs::copy_file(dir + "/a.wav", dir + "/fifos/a_60.wav", fs::copy_options::overwrite_existing);
             testing_support::makeFifo(dir + "/fifos/b_72.wav");
             return std::vector<std::string>{dir + "/fifos"};
         },
         "b_72.wav is not a regular file"},
        {"a FIFO as sf.txt",
         [&] {
             // The list has to go first, because the FIFO takes its name.
             fs::remove(install + "/sf.txt");
             testing_support::makeFifo(install + "/sf.txt");
             return std::vector<std::string>{dir + "/notes", "--name", "X"};
         },
         "sf.txt is not a readable regular file"},
        // Bounded while parsing: a small SFZ that includes a 9 MB file 256 times.
        {"an SFZ including 9 MB of regions 256 times",
         [&] {
             std::string big;
             while (big.size() < (9u << 20)) big += "<region> sample=a.wav key=60\n";
             writeText(dir + "/big.sfz", big);
             std::string t;
             for (int k = 0; k < 256; ++k) t += "#include \"big.sfz\"\n";
             writeText(dir + "/bomb.sfz", t);
             return std::vector<std::string>{dir + "/bomb.sfz"};
         },
         "big.sfz:4097: more than 4096 regions"},
        {"an SFZ including 9 MB of comments 256 times",
         [&] {
             writeText(dir + "/quiet.sfz", "// " + std::string(9u << 20, 'x') + "\n");
             std::string t = "<region> sample=a.wav\n";
             // 256 inclusions are still within the limit on included files, so the bound on text
             // has to act: four passes of 9 MiB make 36 MiB, more than the 32 allowed.
             for (int k = 0; k < 256; ++k) t += "#include \"quiet.sfz\"\n";
             writeText(dir + "/bomb2.sfz", t);
             return std::vector<std::string>{dir + "/bomb2.sfz"};
         },
         "more than 32 MiB of text"},
        {"an SFZ value longer than any path",
         [&] {
             // The opcode stands on the second line, which lets the message prove that it names
             // the opcode's line and not the region's.
             writeText(dir + "/long.sfz", "<region>\nsample=" + std::string(5000, 'a') + ".wav\n");
             return std::vector<std::string>{dir + "/long.sfz"};
         },
         "long.sfz:2: the value of sample is longer than 4096"},
        // SFZ errors say where.
        {"an SFZ region without a sample",
         [&] {
             writeText(dir + "/nosample.sfz", "<region> sample=a.wav\n\n<region> key=60\n");
             return std::vector<std::string>{dir + "/nosample.sfz"};
         },
         "nosample.sfz:3: the region has no sample"},
        {"SFZ text that is no opcode, in an include",
         [&] {
             writeText(dir + "/part.sfz", "<region> sample=a.wav\n  garbage here\n");
             // The error lies in the included file, and the message has to name that file and its
             // own line number, not the outer one.
             writeText(dir + "/outer.sfz", "<group> volume=-3\n#include \"part.sfz\"\n");
             return std::vector<std::string>{dir + "/outer.sfz"};
         },
         "part.sfz:2: text \"garbage\" is neither a header nor an opcode"},
        // Links planted where the set's files go: nothing is written through them.
        {"a dangling link in place of the descriptor",
         [&] {
             // The target doesn't exist, so a check that follows the link would find the name
             // free, and writing would then create the file outside the installation.
             fs::create_symlink(dir + "/outside/new.txt", install + "/Linked.SF.txt");
             return std::vector<std::string>{dir + "/notes", "--name", "Linked"};
         },
         "clashes with"},
        {"a link to a folder outside in place of the samples folder",
         [&] {
             fs::create_symlink(dir + "/outside", install + "/Outer");
             return std::vector<std::string>{dir + "/notes", "--name", "Outer"};
         },
         "clashes with"},
    };
    // The folder must be there with its content before the snapshot: the link cases point into it,
    // and it's compared again after the loop.
    fs::create_directories(dir + "/outside");
    writeText(dir + "/outside/keep.txt", "keep");
    const auto outside = snapshot(dir + "/outside");
    // Names all the FIFOs that the cases make. The whole list goes along with every case, so for
    // the early ones most of these paths don't exist yet.
    std::vector<std::string> fifos;
    for (const char* f : {"/pipe.sf2", "/pipe.wav", "/pipe.sfz", "/fifos/b_72.wav", "/install/sf.txt"})
        fifos.push_back(dir + f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is removed before it's written because the case before may have left a FIFO in
        // its place, and opening that for writing would wait for a reader.
        fs::remove(install + "/sf.txt");
        writeText(install + "/sf.txt", "<First>\n<Second>\n");
        std::vector<std::string> args = c.prepare();
        // Taken after prepare, which may itself fill the list or plant links. What's compared is
        // thus the state the importer found.
        const auto before = snapshot(install);
        toolrun::Result r;
        EXPECT_TRUE(testing_support::finishesInTime([&] { r = import(args); }, fifos, 20.0)) << "blocked";
        EXPECT_TRUE(r.exited) << "crashed";
        EXPECT_NE(r.code, 0);
        // A refusal is one line on the error stream and nothing on the output, so a caller that
        // reads a set number from the output can't mistake it for one.
        EXPECT_EQ(lineCount(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(snapshot(install), before);
    }
    EXPECT_EQ(snapshot(dir + "/outside"), outside);
}

TEST_F(Import, OutOfRangeSfzValuesAreClampedBeforeUse) {
    writeWav(dir + "/a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, sineFloat(440, 44100, 4410));
    // The values fit a double but no integer type, and converting such a double to an integer is
    // undefined in C++. They have to be brought into range before that conversion.
    writeText(dir + "/wild.sfz",
              "<region> sample=a.wav lovel=1e308 transpose=1e300 volume=1e300 pan=-1e300\n"
              "<region> sample=a.wav key=40 hivel=-1e308 tune=1e300\n"
              "<region> sample=a.wav key=50 lovel=-5 hivel=1e20 transpose=-1e300\n");
    toolrun::Result r = import({dir + "/wild.sfz"});
    ASSERT_TRUE(r.exited && r.code == 0) << r.err;
    const auto z = descriptor("wild");
    ASSERT_EQ(z.size(), 3u);
    // lovel is cut to 127 and hivel stays at its default of 127, so the zone keeps a velocity
    // range of one value instead of an inverted one.
    EXPECT_EQ(z[0].velocityLow, 127u);
    EXPECT_EQ(z[0].velocityHigh, 127u);
    EXPECT_FLOAT_EQ(z[0].tune, 127.0f);
    EXPECT_GT(z[0].gainLeft, z[0].gainRight);  // panned hard left
    EXPECT_EQ(z[1].velocityHigh, 0u);
    // tune is in cents, so its limit shows as 9600 / 100 = 96 semitones; transpose has a limit of
    // its own at 127.
    EXPECT_FLOAT_EQ(z[1].tune, 96.0f);
    EXPECT_EQ(z[2].velocityLow, 0u);
    EXPECT_EQ(z[2].velocityHigh, 127u);
    EXPECT_FLOAT_EQ(z[2].tune, -127.0f);
    for (const auto& e : z) EXPECT_TRUE(std::isfinite(e.gainLeft) && std::isfinite(e.gainRight));
}

TEST_F(Import, PresetValueThatIsNotBankColonProgramIsNamed) {
    for (const char* v : {"abc", "3", "1:x", ":5", "70000:0", "1:2:3"}) {
        SCOPED_TRACE(v);
        // none.sf2 doesn't exist. Status 2 and a message about the option show that the option is
        // checked before the file is opened.
        toolrun::Result r = import({"--preset", v, dir + "/none.sf2"});
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(lineCount(r.err), 1) << r.err;
        // Text of the wrong form is quoted in the message. 70000:0 has the right form and a bank
        // out of range, so it's named without quotes.
        EXPECT_NE(r.err.find(std::string("--preset ") + (std::string(v) == "70000:0" ? "" : "\"") + v),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("usage"), std::string::npos) << r.err;
    }
}

TEST(ImportNames, NoteNamesAndNotesAtTheEndOfFileNames) {
    // The MIDI number is 12 * (octave + 1) plus the step within the octave: Bb-1 is 0 + 10 = 10
    // and g9 is 120 + 7 = 127. Numbers above 127, letters past G and notes without an octave give
    // -1.
    const std::pair<const char*, int> notes[] = {{"C4", 60}, {"c#4", 61}, {"Bb-1", 10}, {"A4", 69}, {"g9", 127},
                                                 {"60", 60}, {"128", -1}, {"H2", -1},   {"A", -1},  {"C#", -1}};
    for (const auto& [text, midi] : notes) EXPECT_EQ(import::parseNoteName(text), midi) << text;
    // A note letter counts after a separator ("Bass-e1") but not inside a word ("README_take2").
    // Two digits may follow a word directly ("Pad60"), while a single digit needs a separator:
    // "Kick_5" gives 5, "Mix1" gives none.
    const std::pair<const char*, int> files[] = {{"Flute_A4", 69},     {"Kick_36", 36}, {"Pad60", 60},
                                                 {"Bass-e1", 28},      {"readme", -1},  {"Take 2b", -1},
                                                 {"README_take2", -1}, {"Mix1", -1},    {"Kick_5", 5}};
    for (const auto& [stem, midi] : files) EXPECT_EQ(import::noteAtEnd(stem), midi) << stem;
}

}  // namespace

namespace {

// Names in a folder and below it that only an unfinished import leaves.
std::vector<std::string> importLeftovers(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string n = e.path().filename().string();
        // rfind with position 0 tests the start of the name. Files inside a staging folder aren't
        // listed on their own, as just their own names count; one leftover folder gives one entry.
        if (n.rfind(".import-", 0) == 0 || n == ".unfinished-import") found.push_back(fs::relative(e.path(), folder));
    }
    return found;
}

// Adds an input folder that gives a set of two zones, with roots 60 and 72. Half a second of audio
// at 48 kHz has to be converted, so an import takes some time in which other processes can get in
// its way.
class ImportWorld : public Import {
protected:
    void SetUp() override {
        Import::SetUp();
        fs::create_directories(dir + "/notes");
        writeWav(dir + "/notes/a_60.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, sineFloat(262, 48000, 24000));
        writeWav(dir + "/notes/b_72.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, sineFloat(523, 48000, 24000));
    }
    // Every set that sf.txt lists has its descriptor and samples.
    void expectListedSetsComplete() {
        for (const std::string& name : import::readSetList(install).names) {
            // The two sets that SetUp lists have no files. All others must have two zones, so this
            // check fits sets made from the notes folder or with two zones of a test's own.
            if (name == "First" || name == "Second") continue;
            SCOPED_TRACE(name);
            const auto zones = descriptor(name);
            ASSERT_EQ(zones.size(), 2u);
            // fileName is relative to the installation and lacks the extension. fs::file_size
            // throws when the file is missing, which fails the test as well.
            for (const auto& z : zones) EXPECT_GT(fs::file_size(install + "/" + z.fileName + ".raw"), 0u);
        }
    }
};

TEST_F(ImportWorld, ConcurrentImportsEachGetTheirOwnNumberAndAllStayListed) {
    constexpr int kRounds = 12, kImporters = 6;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (const auto& e : fs::directory_iterator(install)) fs::remove_all(e.path());
        writeText(install + "/sf.txt", "<First>\n<Second>\n");
        std::vector<pid_t> pids(kImporters);
        for (int i = 0; i < kImporters; ++i) {
            const std::string n = std::to_string(i);
            // Returns while the importer still runs, so all six compete for the same list. Each
            // one has its own output files, which keeps the numbers they print apart.
            ASSERT_TRUE(toolrun::spawnTool({kImport, "--install", install, "--name", "Set" + n, dir + "/notes"},
                                           dir + "/out" + n, dir + "/err" + n, pids[i]));
        }
        std::vector<int> numbers;
        for (int i = 0; i < kImporters; ++i) {
            int status = 0;
            waitpid(pids[i], &status, 0);
            const std::string n = std::to_string(i);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << toolrun::slurp(dir + "/err" + n);
            // This is read while later importers may still be writing. It holds because a new set
            // goes at the end of the list and doesn't move the earlier ones.
            numbers.push_back(std::stoi(toolrun::slurp(dir + "/out" + n)));
            // The number printed is where sf.txt lists the set.
            EXPECT_EQ(import::readSetList(install).names.at(static_cast<std::size_t>(numbers.back())), "Set" + n);
        }
        // The order in which the importers get their turn is open, so the numbers are compared
        // sorted: 2 to 7, each used once.
        std::sort(numbers.begin(), numbers.end());
        for (int i = 0; i < kImporters; ++i) EXPECT_EQ(numbers[i], i + 2);
        EXPECT_EQ(import::readSetList(install).names.size(), 2u + kImporters);
        expectListedSetsComplete();
        EXPECT_EQ(importLeftovers(install), std::vector<std::string>{});
    }
}

// An import killed at each step of writing: the installation lists the set
// only when it is complete, and the next import removes what was left and
// can use the name again.
TEST_F(ImportWorld, KilledImportIsCleanedUpAndItsNameCanBeUsedAgain) {
    auto audio = std::make_shared<import::SourceAudio>();
    audio->frames = sineFloat(440, 44100, 8820);
    for (const char* step : {"staged", "samples", "descriptor", "list"}) {
        SCOPED_TRACE(step);
        for (const auto& e : fs::directory_iterator(install)) fs::remove_all(e.path());
        writeText(install + "/sf.txt", "<First>\n<Second>\n");
        // The folder looks like one a set could have. The cleanup after a killed import must leave
        // it alone, as the last check of the loop shows.
        fs::create_directories(install + "/Mine");  // a folder of the user's, not listed
        writeText(install + "/Mine/keep.raw", "keep");
        // The import runs in a forked child instead of the command-line tool, because the
        // afterStep hook can be set just through the library.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::vector<import::SourceZone> zones(2);
            zones[1].keyLow = 61;
            for (auto& z : zones) z.audio = audio, z.audioKey = "a";
            import::InstallOptions o;
            o.folder = install;
            o.name = "Piano";
            // SIGKILL can't be caught, so no destructor or handler of the child gets to tidy up.
            // If the step is never reached, the child leaves through _exit(3), and the WIFSIGNALED
            // check fails.
            o.afterStep = [step](const char* at) {
                if (std::string(at) == step) ::raise(SIGKILL);
            };
            std::string error;
            import::installSet(zones, o, error);
            ::_exit(3);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the import was to be killed at " << step;
        // Adding the name to sf.txt is the last of these steps. A kill at any earlier one leaves
        // the list as it was, and at this one the set is already whole.
        const bool listed = std::string(step) == "list";
        EXPECT_EQ(toolrun::slurp(install + "/sf.txt"), listed ? "<First>\n<Second>\n<Piano>\n" : "<First>\n<Second>\n");
        // Something is left behind even after the "list" step, so the cleanup below has work to do
        // in all four rounds.
        EXPECT_NE(importLeftovers(install), std::vector<std::string>{});

        toolrun::Result r = import({"--name", "Piano", dir + "/notes"});
        ASSERT_TRUE(r.exited);
        // The name is taken now, so the second import must be refused. It still clears the
        // leftovers, which is checked after both branches.
        if (listed) {
            EXPECT_NE(r.code, 0);
            EXPECT_NE(r.err.find("already installed"), std::string::npos) << r.err;
            EXPECT_EQ(descriptor("Piano").size(), 2u);  // the killed import's set, complete
        } else {
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(r.out, "2\n");
            EXPECT_NE(r.err.find("left by an import that did not finish"), std::string::npos) << r.err;
            EXPECT_EQ(toolrun::slurp(install + "/sf.txt"), "<First>\n<Second>\n<Piano>\n");
        }
        expectListedSetsComplete();
        EXPECT_EQ(importLeftovers(install), std::vector<std::string>{});
        EXPECT_EQ(toolrun::slurp(install + "/Mine/keep.raw"), "keep");
    }
}

TEST_F(ImportWorld, StagingLeftoversOfDeadProcessesGoThoseOfLiveOnesStay) {
    fs::create_directories(dir + "/outside");
    writeText(dir + "/outside/target.txt", "outside");
    // The process id in a staging folder's name tells whether its import still runs. The largest
    // int is not in use as an id, so these leftovers count as dead.
    const std::string dead = std::to_string(std::numeric_limits<int>::max());  // beyond any process id
    fs::create_directories(install + "/.import-" + dead + "-Ab12Cd/samples");
    writeText(install + "/.import-" + dead + "-Ab12Cd/samples/z000.raw", std::string(1000, 'x'));
    fs::create_directories(install + "/.import-" + dead + ".samples");  // the older names
    // Two links among the leftovers, one to a file and one to a folder: deleting through either
    // would destroy what lies outside the installation.
    fs::create_symlink(dir + "/outside/target.txt", install + "/.import-" + dead + ".sf.txt");
    fs::create_symlink(dir + "/outside", install + "/.import-" + dead + "-Linked");
    // The parent of the test process is alive while the test runs, so its id stands for another
    // import that is still at work.
    const std::string live = ".import-" + std::to_string(::getppid()) + "-Zz99Yy";
    fs::create_directories(install + "/" + live);
    toolrun::Result r = import({"--name", "Fresh", dir + "/notes"});
    ASSERT_TRUE(r.exited && r.code == 0) << r.err;
    EXPECT_EQ(importLeftovers(install), std::vector<std::string>{live});
    EXPECT_EQ(toolrun::slurp(dir + "/outside/target.txt"), "outside");  // links are removed, not followed
    EXPECT_EQ(toolrun::slurp(install + "/sf.txt"), "<First>\n<Second>\n<Fresh>\n");
}

TEST_F(ImportWorld, ImportKilledAtAnyMomentNeverListsAnIncompleteSet) {
    // The fixed seed gives the same fractions of the import time on each run; the real moment of
    // each kill still depends on the machine.
    std::mt19937 random(20);
    // How long one import takes here, to spread the kills over it.
    const auto t0 = std::chrono::steady_clock::now();
    // The set stays installed for the whole test, so each round also checks that a killed import
    // does no harm to one that was there before.
    ASSERT_EQ(import({"--name", "Timing", dir + "/notes"}).code, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        pid_t pid;
        ASSERT_TRUE(toolrun::spawnTool({kImport, "--install", install, "--name", "Killed", dir + "/notes"},
                                       dir + "/out", dir + "/err", pid));
        // Waits between 0 and 1.2 times the measured duration, so that some imports may finish
        // before the kill. Until waitpid collects it, a finished child keeps its process id, and
        // the signal can't hit another process.
        std::this_thread::sleep_for(
            std::chrono::duration<double>(seconds * std::uniform_real_distribution<>(0, 1.2)(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        expectListedSetsComplete();
        const auto names = import::readSetList(install).names;
        const bool listed = std::find(names.begin(), names.end(), "Killed") != names.end();
        // The next import with the name: refused when the killed one had
        // finished, else installed; either way nothing is left behind.
        toolrun::Result r = import({"--name", "Killed", dir + "/notes"});
        ASSERT_TRUE(r.exited);
        // The two results must be opposites: the import succeeds exactly when the killed one had
        // not got as far as the list.
        EXPECT_EQ(r.code == 0, !listed) << r.err;
        expectListedSetsComplete();
        EXPECT_EQ(importLeftovers(install), std::vector<std::string>{});
        // Start the next round from the list without the set.
        for (const std::string p : {"/Killed", "/Killed.SF.txt"}) fs::remove_all(install + p);
        // Timing stays in the list because its files are still there; just the killed set is taken
        // out, files first.
        writeText(install + "/sf.txt", "<First>\n<Second>\n<Timing>\n");
    }
}

}  // namespace

namespace {

// An importer that finds the installation locked says so at once, waits,
// and goes on when the lock is released; one that may not wait that long
// gives up with a clear reason and changes nothing.
TEST_F(ImportWorld, ASecondImporterWaitsWithAMessageOrGivesUpClearly) {
    import::InstallationLock held;
    std::string error;
    // The test process holds the lock itself, so the importer started next is sure to find it
    // taken, whatever the timing.
    ASSERT_TRUE(held.lock(install, 1.0, nullptr, error)) << error;
    pid_t pid;
    ASSERT_TRUE(toolrun::spawnTool({kImport, "--install", install, "--name", "Waiter", dir + "/notes"}, dir + "/out",
                                   dir + "/err", pid));
    const std::string says = "waiting for another import into " + install + " to finish";
    // Looks every 50 ms, for at most 200 * 50 ms = 10 s, because the child needs an unknown time
    // to start and reach the lock.
    for (int i = 0; i < 200 && toolrun::slurp(dir + "/err").find(says) == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(toolrun::slurp(dir + "/err").find(says), std::string::npos) << toolrun::slurp(dir + "/err");
    EXPECT_EQ(toolrun::slurp(install + "/sf.txt"), "<First>\n<Second>\n");  // nothing written while it waits

    // Meanwhile a caller that waits 0.3 s at most gives up.
    auto audio = std::make_shared<import::SourceAudio>();
    audio->frames = sineFloat(440, 44100, 4410);
    std::vector<import::SourceZone> zones(1);
    zones[0].audio = audio;
    import::InstallOptions o;
    o.folder = install;
    o.name = "Impatient";
    o.lockWaitSeconds = 0.3;
    bool told = false;
    o.waiting = [&](const std::string&) { told = true; };
    // This call runs in the process that already holds the lock. The expected -1 therefore needs
    // the lock to keep out a second holder in the same process too, not just other processes.
    EXPECT_EQ(import::installSet(zones, o, error), -1);
    EXPECT_TRUE(told);
    EXPECT_NE(error.find("did not finish within 0.3 s; nothing was changed"), std::string::npos) << error;

    // Must come before waitpid: the child is waiting for this lock, and the test would otherwise
    // wait for the child in turn.
    held.unlock();
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << toolrun::slurp(dir + "/err");
    // The call that gave up used no number, so the waiting importer still gets 2.
    EXPECT_EQ(toolrun::slurp(dir + "/out"), "2\n");
    EXPECT_EQ(toolrun::slurp(install + "/sf.txt"), "<First>\n<Second>\n<Waiter>\n");
}

// The SF2 image read chunk by chunk, and read whole for a file of many
// small chunks: the same presets and the same set either way.
TEST_F(Import, Sf2WithManySmallChunksImportsAsWithFew) {
    using namespace sf2fix;
    const std::string plain = build({{"s", sine(440, 44100, 3000)}, {"t", sine(660, 32000, 2000)}},
                                    {{"Two", 0, 3, {{0, 59, 0, 127, 0}, {60, 127, 0, 127, 1}}}});
    std::string junk;
    // An empty chunk is a 4-byte name and a size of zero. The length of 8 is given because the
    // string would otherwise end at its first zero byte.
    for (int i = 0; i < 1000; ++i) junk += std::string("JUNK\0\0\0\0", 8);
    // The first 12 bytes are the RIFF name, its size and the form type; the junk goes in after
    // them, as the first chunks of the form.
    std::string padded = plain.substr(0, 12) + junk + plain.substr(12);
    // A RIFF size leaves out the 8 bytes of the name and of the size itself. Without the new
    // value, low byte first, the end of the padded file would lie outside its own form.
    const uint32_t riff = static_cast<uint32_t>(padded.size() - 8);
    for (int b = 0; b < 4; ++b) padded[4 + b] = static_cast<char>((riff >> (8 * b)) & 0xFF);
    writeText(dir + "/plain.sf2", plain);
    writeText(dir + "/padded.sf2", padded);
    std::map<std::string, std::string> sets;
    for (const char* name : {"plain", "padded"}) {
        SCOPED_TRACE(name);
        const std::string file = dir + "/" + name + ".sf2";
        toolrun::Result list = import({"--list", file});
        ASSERT_EQ(list.code, 0) << list.err;
        EXPECT_NE(list.out.find("0:3  "), std::string::npos) << list.out;
        toolrun::Result r = import({"--preset", "0:3", "--name", name, file});
        ASSERT_EQ(r.code, 0) << r.err;
        sets[name] =
            toolrun::slurp(install + "/" + name + "/z000.raw") + toolrun::slurp(install + "/" + name + "/z001.raw");
    }
    // Keeps the comparison below from passing on two empty sets: 3000 and 2000 frames of 2 bytes
    // make 10000 bytes.
    EXPECT_GT(sets["plain"].size(), 8000u);
    EXPECT_EQ(sets["plain"], sets["padded"]);
}

// Three samples one after another in the sample data: "a" (with offsets
// into it), a stereo pair, and "c" that no preset before the last one uses.
std::string threeSampleBank() {
    using namespace sf2fix;
    // The second zone of "A" starts 1000 frames in and ends 5000 early, which leaves 24000 of the
    // 30000 frames. The pair has its samples at index 1 and 2, each linked to the other.
    return build({{"a", sine(440, 44100, 30000)},
                  {"L", sine(660, 44100, 20000), 44100, 60, 0, 0, 4, 2},
                  {"R", sine(660, 44100, 20000, 0.25), 44100, 60, 0, 0, 2, 1},
                  {"c", sine(330, 22050, 40000), 22050}},
                 {{"A", 0, 0, {{0, 59, 0, 127, 0}, {60, 127, 0, 127, 0, 0, 0, 0, 0, 0, 1000, -5000}}},
                  {"Pair", 0, 1, {{0, 127, 0, 127, 1, 0, -500}, {0, 127, 0, 127, 2, 0, 500}}},
                  {"C", 0, 2, {{0, 127, 0, 127, 3}}}});
}

// An import reads only the byte ranges of its preset's samples: it gets the
// same audio as from the whole file in memory (each half of a stereo pair,
// kept apart or mixed, and zones with offsets), and the samples of other
// presets are never read.
TEST_F(Import, Sf2ImportReadsOnlyItsPresetsSamples) {
    const std::string bytes = threeSampleBank();
    const std::string path = dir + "/three.sf2";
    writeText(path, bytes);
    import::Sf2File whole;
    std::string error;
    ASSERT_TRUE(whole.parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), error)) << error;
    // Skips the name and the size of the chunk, 4 bytes each, to reach the first frame.
    const std::size_t smpl = bytes.find("smpl") + 8;
    // In the image each sample is followed by 46 frames of silence, as SF2 asks. Sample c thus
    // starts 2 * (30046 + 2 * 20046) = 140276 bytes into the data and takes 80000 bytes.
    const std::size_t cStart = smpl + 2 * (30000 + 46 + 2 * (20000 + 46)), cBytes = 2 * 40000;
    // Preset 2 is left out because it uses sample c, the one whose bytes must stay unread.
    for (int program : {0, 1}) {
        for (bool split : {true, false}) {
            SCOPED_TRACE(testing::Message() << "preset 0:" << program << (split ? " split" : " mixed"));
            import::Sf2Image image;
            ASSERT_TRUE(image.open(path, error)) << error;
            import::Sf2File sf2;
            ASSERT_TRUE(sf2.parse(image.data(), image.size(), error)) << error;
            // The reader refers to image, which must therefore outlive its use by sf2. whole gets
            // no reader and takes its samples from the bytes in memory.
            sf2.setRangeReader(
                [&](uint64_t offset, uint64_t n, std::string& why) { return image.readRange(offset, n, why); });
            import::ImportResult got, want;
            ASSERT_TRUE(sf2.presetZones(0, program, got, error, split)) << error;
            ASSERT_TRUE(whole.presetZones(0, program, want, error, split)) << error;
            ASSERT_EQ(got.zones.size(), want.zones.size());
            for (std::size_t z = 0; z < got.zones.size(); ++z) {
                ASSERT_TRUE(got.zones[z].audio && want.zones[z].audio);
                EXPECT_GT(want.zones[z].audio->frames.size(), 9000u);
                EXPECT_TRUE(got.zones[z].audio->frames == want.zones[z].audio->frames) << "zone " << z;
            }
            // Bytes of the image that were not read are zero, while sample c is a sine and mostly
            // not. The count of zeros reaches all 80000 just when none of c was loaded.
            EXPECT_EQ(std::count(image.data() + cStart, image.data() + cStart + cBytes, 0), long(cBytes))
                << "sample c was read";
        }
    }
}

// An SF2 cut short after it was opened (another program rewriting it): a
// preset whose samples lie in the part that is left still imports; one whose
// sample range was cut, wholly or in part, gives a message where a mapping of
// the file would have faulted. A range past the file's end is refused.
TEST_F(Import, Sf2CutShortWhileItIsReadGivesAMessage) {
    const std::string bytes = threeSampleBank();
    const std::size_t smpl = bytes.find("smpl") + 8;
    const std::size_t cStart = smpl + 2 * (30000 + 46 + 2 * (20000 + 46));
    const struct {
        std::size_t cutAt;
        int program;
        bool imports;
    } cases[] = {
        {cStart + 1000, 0, true},   // inside sample c, importing a
        {cStart + 1000, 2, false},  // inside sample c, importing c
        {cStart, 2, false},         // at c's first byte
        {smpl + 100, 1, false},     // before the pair
    };
    const std::string path = dir + "/shrinking.sf2";
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "cut at " << c.cutAt << ", preset 0:" << c.program);
        // Writes the whole file again, since the case before cut it.
        writeText(path, bytes);
        import::Sf2Image image;
        std::string error;
        ASSERT_TRUE(image.open(path, error)) << error;
        import::Sf2File sf2;
        ASSERT_TRUE(sf2.parse(image.data(), image.size(), error)) << error;
        sf2.setRangeReader(
            [&](uint64_t offset, uint64_t n, std::string& why) { return image.readRange(offset, n, why); });
        // The cut comes after open and parse, so the headers and the length are already known and
        // still describe the full file. The missing bytes are noticed when the samples are read.
        fs::resize_file(path, c.cutAt);
        import::ImportResult r;
        error.clear();
        EXPECT_EQ(sf2.presetZones(0, c.program, r, error), c.imports) << error;
        if (!c.imports) {
            EXPECT_NE(error.find("shrinking.sf2 (it was cut short while being read)"), std::string::npos) << error;
        }
    }
    import::Sf2Image image;
    // The file is still as the last case cut it, and the image is opened anew, so its size is the
    // shorter one.
    std::string error;
    ASSERT_TRUE(image.open(path, error)) << error;
    // A range that ends exactly at the end of the file is allowed; the next one starts at the same
    // place and goes 4 bytes too far.
    EXPECT_TRUE(image.readRange(image.size() - 4, 4, error)) << error;
    EXPECT_FALSE(image.readRange(image.size() - 4, 8, error));
    EXPECT_NE(error.find("past its end"), std::string::npos) << error;
}

}  // namespace
