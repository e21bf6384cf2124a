// The offline renderer against a third-party VST 2 instrument (Debian's
// amsynth) and its refusals of bad input.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "tests/support/CiSkip.h"
#include "tests/tools/SmfWriter.h"
#include "tests/tools/ToolRunner.h"

namespace {

// Goes in as args[0] of each run. posix_spawn does not search PATH, so this has to be a usable
// path and not a bare command name.
const std::string kRender = IVOREL_RENDER_PATH;

// Returns the first candidate that exists, in list order, or "" when neither does. Callers test
// for "" to tell that amsynth is not installed. Only existence is checked here, so a library that
// fails to load shows up later as a renderer error.
std::string amsynthPath() {
    for (const char* p : {"/usr/lib/vst/amsynth_vst.so", "/usr/lib/x86_64-linux-gnu/vst/amsynth_vst.so"})
        if (toolrun::fileExists(p)) return p;
    return "";
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Two tracks, two channels: a held chord and a short melody, 1.5 s in all.
std::vector<uint8_t> shortSong() {
    smf::TrackBody conductor, chord, tune;
    // 500000 microseconds per quarter at 480 ticks per quarter makes 480 ticks last 0.5 s. The
    // timing checks in the render test rest on these two numbers.
    conductor.tempo(0, 500000);
    // Events without a status byte use MIDI running status: {60, 90} repeats the 0x90 before it
    // and {60, 0} the 0x80. The chord is released after 1440 ticks, which is 1.5 s.
    chord.ev(0, {0x90, 57, 90}).ev(0, {60, 90}).ev(0, {64, 90}).ev(1440, {0x80, 57, 0}).ev(0, {60, 0}).ev(0, {64, 0});
    // Second channel: the first note starts at tick 480 (0.5 s), the second at 720 (0.75 s), and
    // all is over at 960 (1 s). The closing {79, 0} runs on under status 0x91, where velocity 0
    // means note off.
    tune.ev(0, {0xB1, 7, 100}).ev(480, {0x91, 76, 100}).ev(240, {0x81, 76, 0}).ev(0, {0x91, 79, 100}).ev(240, {79, 0});
    return smf::file(1, 480, {conductor, chord, tune});
}

// Root mean square over the samples of all channels together, summed in double. An empty file
// gives 0 instead of a division by zero, so it fails the loudness check like a silent one.
double rms(const toolrun::Audio& a) {
    double s = 0;
    for (float v : a.samples) s += double(v) * v;
    return a.samples.empty() ? 0.0 : std::sqrt(s / a.samples.size());
}

class RenderTool : public ::testing::Test {
protected:
    // Also runs after a failed assertion, so the renders go either way. If SetUp got no folder,
    // dir is empty and removeTempFolder returns at once.
    void TearDown() override { toolrun::removeTempFolder(dir); }
    void SetUp() override {
        dir = toolrun::tempFolder("ivorel-render-test");
        // A fatal failure here keeps the test body from running, so nothing is written to paths
        // built on an empty dir. The variables set below reach the renderer because spawnTool
        // passes on this process's environ.
        ASSERT_FALSE(dir.empty());
        // amsynth keeps its presets under $HOME; give it a home of its own.
        setenv("HOME", dir.c_str(), 1);
        // In sanitizer builds the renderer would report amsynth's own leaks
        // (read once the library is unloaded); they are not ours to fix.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    }
    std::string dir;
};

}  // namespace

TEST_F(RenderTool, ThirdPartyInstrumentRendersAMidiFile) {
    const std::string plugin = amsynthPath();
    if (plugin.empty()) IVOREL_SKIP_UNLESS_CI("amsynth is not installed");
    writeBytes(dir + "/song.mid", shortSong());
    // One output per container and sample format.
    struct Case {
        const char* file;
        const char* format;
        int major, sub;
    };
    const Case cases[] = {
        {"out.wav", "float", SF_FORMAT_WAV, SF_FORMAT_FLOAT},
        {"out.flac", "24", SF_FORMAT_FLAC, SF_FORMAT_PCM_24},
        {"out.aiff", "16", SF_FORMAT_AIFF, SF_FORMAT_PCM_16},
    };
    for (const Case& c : cases) {
        const std::string out = dir + "/" + c.file;
        auto r = toolrun::run({kRender, "--plugin", plugin, "--format", c.format, "--rate", "48000", "--block", "300",
                               "--tail", "3", dir + "/song.mid", out},
                              dir);
        // Checked before the code because a run that was killed by a signal or never started
        // leaves code at -1, which would read like an ordinary failure.
        ASSERT_TRUE(r.exited) << "the renderer crashed: " << r.err;
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find("dBFS"), std::string::npos) << r.out;  // the summary line
        toolrun::Audio a;
        ASSERT_TRUE(toolrun::readAudio(out, a)) << out;
        EXPECT_EQ(a.rate, 48000);
        EXPECT_EQ(a.channels, 2);
        // libsndfile packs container and sample format into one integer; the two masks take them
        // apart so that each is compared alone.
        EXPECT_EQ(a.format & SF_FORMAT_TYPEMASK, c.major) << c.file;
        EXPECT_EQ(a.format & SF_FORMAT_SUBMASK, c.sub) << c.file;
        // The song lasts 1.5 s; the tail adds the release, at most 3 s.
        EXPECT_GE(a.frames(), 48000 * 1.5 - 1) << c.file;
        // 1.5 s of song, 3 s of tail and 0.1 s to spare make 4.6 s, or 220800 frames.
        EXPECT_LE(a.frames(), 48000 * 4.6) << c.file;
        EXPECT_GT(rms(a), 0.003) << c.file << ": no sound";
        // Sound during the chord, before the melody starts at 0.5 s.
        double early = 0;
        // Frames 2400 to 24000 are 0.05 s to 0.5 s at 48 kHz, in the first channel only. Sound
        // that began only with the melody would pass the loudness check above but not this one.
        for (long i = 2400; i < 24000; ++i) early = std::max(early, double(std::fabs(a.at(i, 0))));
        EXPECT_GT(early, 0.01) << c.file;
    }
}

TEST_F(RenderTool, ParametersAreSetByName) {
    const std::string plugin = amsynthPath();
    if (plugin.empty()) IVOREL_SKIP_UNLESS_CI("amsynth is not installed");
    auto r = toolrun::run({kRender, "--plugin", plugin, "--list-params"}, dir);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_NE(r.out.find("\tamp_release\n"), std::string::npos) << r.out;
    // A held note with a long and with a short release: the long one rings on.
    auto render = [&](const char* value) {
        const std::string out = dir + "/rel" + value + ".wav";
        auto res = toolrun::run({kRender, "--plugin", plugin, "--quiet", "--format", "float", "--note", "60",
                                 "--length", "0.5", "--tail", "4", "--set", std::string("amp_release=") + value, out},
                                dir);
        EXPECT_EQ(res.code, 0) << res.err;
        toolrun::Audio a;
        EXPECT_TRUE(toolrun::readAudio(out, a));
        return a.frames();
    };
    EXPECT_GT(render("0.8"), render("0.0") + 22050);
    auto bad =
        toolrun::run({kRender, "--plugin", plugin, "--note", "60", "--set", "no_such_thing=1", dir + "/x.wav"}, dir);
    EXPECT_NE(bad.code, 0);
    EXPECT_NE(bad.err.find("no_such_thing"), std::string::npos) << bad.err;
}

// --help (or -h) prints the options and exits 0; every option it shows is
// one the command line takes: one shown with a value asks for it when the
// value is missing, a switch is not refused as unknown.
TEST_F(RenderTool, HelpShowsTheOptionsTheCommandLineTakes) {
    for (const char* flag : {"--help", "-h"}) {
        auto r = toolrun::run({kRender, flag, "--no-such-option"}, dir);
        ASSERT_EQ(r.code, 0) << flag << ": " << r.err;
        EXPECT_EQ(r.err, "") << flag;
        EXPECT_EQ(r.out.rfind("usage: ivorel-render", 0), 0u) << r.out;
    }
    const std::string help = toolrun::run({kRender, "--help"}, dir).out;
    int shown = 0;
    for (size_t at = help.find("\n  --"); at != std::string::npos; at = help.find("\n  --", at + 1)) {
        const size_t start = at + 3, end = help.find_first_of(" \n", start);
        const std::string name = help.substr(start, end - start);
        // "--name WORD  help": the option takes a value.
        const bool takesValue = help.compare(end, 1, " ") == 0 && help.compare(end + 1, 1, " ") != 0;
        ++shown;
        if (name == "--help") continue;
        auto r = toolrun::run({kRender, name}, dir);
        EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << name << ": " << r.err;
        if (takesValue) {
            EXPECT_EQ(r.err, "ivorel-render: option " + name + " needs a value\n") << name;
        }
    }
    EXPECT_GE(shown, 20) << help;
}

TEST_F(RenderTool, BadInputGivesOneMessageAndAFailureCode) {
    writeBytes(dir + "/song.mid", shortSong());
    writeBytes(dir + "/notmidi.mid", {'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'A', 'V', 'E', 0, 0, 0, 0});
    std::vector<uint8_t> cut = shortSong();
    // The last five bytes are the four of the end-of-track mark and the velocity of the final note
    // off. The track header still announces the full length, so the data ends too early.
    cut.resize(cut.size() - 5);
    writeBytes(dir + "/cut.mid", cut);
    smf::TrackBody endless;  // one note and an end mark 200 000 quarter notes later
    // 0x0FFFFFFF is the largest delta that fits a four-byte variable-length quantity. At 24 ticks
    // per quarter it comes to about 11.2 million quarter notes in a file of a few dozen bytes.
    endless.ev(0, {0x90, 60, 1}).ev(0x0FFFFFFF, {0x80, 60, 0});
    writeBytes(dir + "/long.mid", smf::file(0, 24, {endless}));
    const std::string plugin = amsynthPath();
    struct Case {
        std::vector<std::string> args;
        const char* says;
        // False also for rows that name the plug-in but must be refused before it is loaded. Those
        // run with an empty plug-in path too, and must still complain about the file or option at
        // fault.
        bool needsPlugin;
    };
    const std::string song = dir + "/song.mid", out = dir + "/out.wav";
    const Case cases[] = {
        {{"--plugin", dir + "/missing.so", song, out}, "cannot load", false},
        {{"--plugin", "/lib/x86_64-linux-gnu/libm.so.6", song, out}, "not a VST 2 plug-in", false},
        {{"--plugin", plugin, dir + "/notmidi.mid", out}, "not a Standard MIDI File", false},
        {{"--plugin", plugin, dir + "/cut.mid", out}, "truncated", false},
        {{"--plugin", plugin, dir + "/none.mid", out}, "cannot open", false},
        {{"--plugin", plugin, dir + "/long.mid", out}, "longer than", false},
        {{"--install", dir + "/nowhere", song, out}, "does not exist", false},
        {{"--plugin", plugin, song, dir + "/no/such/folder/out.wav"}, "cannot write", true},
        {{"--plugin", plugin, song, dir + "/out.mp3"}, ".wav, .flac or .aiff", true},
        {{"--plugin", plugin, "--format", "float", song, dir + "/out.flac"}, "FLAC", true},
        {{"--plugin", plugin, "--program", "99999", song, out}, "does not exist", true},
        {{"--rate", "12", song, out}, "--rate", false},
        {{"--note", "200", out}, "--note", false},
        {{"--format", "8", song, out}, "--format", false},
        {{"--frobnicate", song, out}, "unknown option", false},
        {{song}, "give a MIDI file and an output file", false},
        // Folders, FIFOs and files of a length the instrument refuses.
        {{"--plugin", plugin, dir, out}, "is not a regular file", false},
        {{"--plugin", plugin, "--bank", dir, song, out}, "is not a regular file", false},
        {{"--plugin", plugin, "--patch", dir, song, out}, "is not a regular file", false},
        {{"--plugin", plugin, "--bank", dir + "/fifo", song, out}, "is not a regular file", false},
        {{"--plugin", plugin, dir + "/fifo", out}, "is not a regular file", false},
        {{"--plugin", plugin, "--bank", dir + "/ten.bin", song, out}, "holds 10 bytes; a bank is", false},
        {{"--plugin", plugin, "--patch", dir + "/ten.bin", song, out}, "holds 10 bytes; a patch is", false},
        {{"--plugin", plugin, "--patch", dir + "/bank.bin", song, out}, "is too long", false},
        {{"--plugin", plugin, "--bank", dir + "/patch.bin", song, out}, "holds 204 bytes", false},
    };
    // The rows above hold only paths; the files behind them have to exist before the loop starts.
    // The size of ten.bin is the one quoted in the expected messages.
    writeBytes(dir + "/ten.bin", std::vector<uint8_t>(10, 1));
    writeBytes(dir + "/patch.bin", std::vector<uint8_t>(204, 1));
    // One byte over 208896. It is passed as a patch, while the 204-byte patch.bin is passed as a
    // bank, so each goes to the option it does not fit.
    writeBytes(dir + "/bank.bin", std::vector<uint8_t>(208896 + 1, 1));
    // Nothing ever writes to this FIFO. A renderer that opened it with a plain blocking read would
    // wait forever, and run() with it in waitpid.
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    for (const Case& c : cases) {
        if (c.needsPlugin && plugin.empty()) continue;
        std::vector<std::string> args = {kRender};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = toolrun::run(args, dir);
        ASSERT_TRUE(r.started);
        EXPECT_TRUE(r.exited) << c.says << ": crashed";
        // A crash has code -1 and would satisfy this line, which is why exited is checked
        // separately.
        EXPECT_NE(r.code, 0) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << "expected '" << c.says << "' in: " << r.err;
        if (!c.needsPlugin) {  // a loaded plug-in may add lines of its own
            // One newline means one message: neither silence nor a second error following from the
            // first.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
    }
}
