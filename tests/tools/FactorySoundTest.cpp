// How the factory programs sound through the built plug-in, rendered by the
// built offline renderer: tuning, level, cleanliness and seamless loops.
// Skipped while the plug-in library is not built yet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "core/base/Parameters.h"
#include "tests/tools/SmfWriter.h"
#include "tests/tools/ToolRunner.h"
#include "tools/content/FactoryPrograms.h"
#include "tools/content/RecordedSets.h"
#include "tools/content/SampleSets.h"

namespace {

const std::string kBin = IVOREL_BIN_DIR;
const std::string kRender = IVOREL_RENDER_PATH;
const std::string kPlugin = kBin + "/Ivorel.so";

int programNamed(const char* name) {
    const auto& list = content::factoryPrograms();
    for (size_t i = 0; i < list.size(); ++i)
        if (std::strcmp(list[i].record.name, name) == 0) return static_cast<int>(i);
    ADD_FAILURE() << "no factory program named " << name;
    return 0;
}

class FactorySound : public ::testing::Test {
protected:
    void TearDown() override { toolrun::removeTempFolder(dir); }
    void SetUp() override {
        if (!toolrun::fileExists(kPlugin)) GTEST_SKIP() << "the plug-in " << kPlugin << " is not built";
        dir = toolrun::tempFolder("ivorel-sound-test");
        ASSERT_FALSE(dir.empty());
    }
    // One note through the plug-in, installed from the build's output folder.
    toolrun::Audio note(int program, int key, int velocity, double seconds, std::vector<std::string> extra = {},
                        double tail = 3.0) {
        const std::string out =
            dir + "/p" + std::to_string(program) + "_" + std::to_string(key) + "_" + std::to_string(velocity) + ".wav";
        std::vector<std::string> args = {kRender,      "--plugin",
                                         kPlugin,      "--install",
                                         kBin,         "--quiet",
                                         "--format",   "float",
                                         "--program",  std::to_string(program),
                                         "--note",     std::to_string(key),
                                         "--velocity", std::to_string(velocity),
                                         "--length",   std::to_string(seconds),
                                         "--tail",     std::to_string(tail)};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(out);
        toolrun::Result r = toolrun::run(args, dir);
        EXPECT_TRUE(r.exited && r.code == 0) << r.err;
        toolrun::Audio a;
        EXPECT_TRUE(toolrun::readAudio(out, a)) << out;
        std::remove(out.c_str());
        return a;
    }
    // A MIDI file through the plug-in with one program.
    toolrun::Audio render(int program, const std::string& midi, double tail) {
        const std::string out = dir + "/song.wav";
        toolrun::Result r =
            toolrun::run({kRender, "--plugin", kPlugin, "--install", kBin, "--quiet", "--format", "float", "--program",
                          std::to_string(program), "--tail", std::to_string(tail), midi, out},
                         dir);
        EXPECT_TRUE(r.exited && r.code == 0) << r.err;
        toolrun::Audio a;
        EXPECT_TRUE(toolrun::readAudio(out, a)) << out;
        return a;
    }
    std::string dir;
};

// Fundamental frequency of channel 0 in [from, from + 8192): the autocorrelation
// peak near the expected period (within a tritone either way), refined over
// eight periods with a parabola through the peak.
double fundamentalHz(const toolrun::Audio& a, long from, double expectedHz, int channel = 0) {
    const long n = 8192;
    auto corr = [&](long lag) {
        double xy = 0, xx = 0, yy = 0;
        for (long i = from; i < from + n; ++i) {
            const double x = a.at(i, channel), y = a.at(i + lag, channel);
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
    };
    const double expected = a.rate / expectedHz;
    long best = 0;
    double bestR = -2;
    const long lo = static_cast<long>(expected / 1.42), hi = static_cast<long>(expected * 1.42);
    for (long lag = lo; lag <= hi; ++lag) {
        const double r = corr(lag);
        if (r > bestR) bestR = r, best = lag;
    }
    if (best <= lo || best >= hi) return 0.0;  // no peak inside the window: far off pitch
    const int k = 8;
    long peak = best * k;
    for (long lag = best * k - k; lag <= best * k + k; ++lag)
        if (corr(lag) > corr(peak)) peak = lag;
    const double y0 = corr(peak - 1), y1 = corr(peak), y2 = corr(peak + 1);
    const double d = 0.5 * (y0 - y2) / (y0 - 2 * y1 + y2);
    return a.rate / ((peak + d) / k);
}

double cents(double hz, double reference) { return 1200.0 * std::log2(hz / reference); }

}  // namespace

TEST_F(FactorySound, NotesPlayAtConcertPitch) {
    struct Case {
        const char* program;
        int key;
        double fromSeconds;
        const char* rate;
    };
    const Case cases[] = {
        {"Pure Sine", 69, 0.5, "44100"},     {"Pure Sine", 57, 0.5, "44100"},    {"Pure Sine", 81, 0.5, "44100"},
        {"Pure Sine", 70, 0.5, "44100"},     {"Pure Sine", 69, 0.5, "48000"},    {"Pure Sine", 69, 0.5, "96000"},
        {"Drawbar Organ", 69, 0.5, "44100"}, {"Tine Classic", 69, 0.1, "44100"}, {"Nylon Pluck", 69, 0.1, "44100"},
        {"Marimba", 69, 0.05, "44100"},      {"Round Bass", 45, 0.1, "44100"},   {"Saw Lead", 69, 0.5, "44100"},
    };
    for (const Case& c : cases) {
        const toolrun::Audio a = note(programNamed(c.program), c.key, 100, 1.5, {"--rate", c.rate});
        ASSERT_EQ(a.rate, std::atoi(c.rate));
        ASSERT_GT(a.frames(), a.rate * (c.fromSeconds + 0.3)) << c.program;
        const double expected = 440.0 * std::pow(2.0, (c.key - 69) / 12.0);
        const double hz = fundamentalHz(a, static_cast<long>(c.fromSeconds * a.rate), expected);
        EXPECT_NEAR(cents(hz, expected), 0.0, 3.0)
            << c.program << " note " << c.key << " at " << c.rate << " Hz plays " << hz << " Hz";
    }
}

TEST_F(FactorySound, BankAndPatchFilesReachThePluginAsChunks) {
    // A patch of "Pure Sine" over program 0, and a whole bank whose program 3
    // is "Pure Sine": either way note 69 comes out as a clean 440 Hz.
    const std::vector<unsigned char> bank = content::bankImage();
    const int sine = programNamed("Pure Sine");
    std::vector<unsigned char> patch(bank.begin() + sine * 204, bank.begin() + sine * 204 + 204);
    std::vector<unsigned char> edited = bank;
    std::copy(patch.begin(), patch.end(), edited.begin() + 3 * 204);
    auto write = [&](const std::string& path, const std::vector<unsigned char>& bytes) {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    write(dir + "/sine.fxp", patch);
    write(dir + "/edited.bnk", edited);
    const toolrun::Audio viaPatch = note(0, 69, 100, 1.0, {"--patch", dir + "/sine.fxp"});
    const toolrun::Audio viaBank = note(3, 69, 100, 1.0, {"--bank", dir + "/edited.bnk"});
    const toolrun::Audio plain = note(0, 69, 100, 1.0);
    for (const toolrun::Audio* a : {&viaPatch, &viaBank}) {
        ASSERT_GT(a->frames(), a->rate);
        EXPECT_NEAR(cents(fundamentalHz(*a, a->rate / 2, 440.0), 440.0), 0.0, 3.0);
        // The sine holds its level while the tine piano of program 0 dies away.
        auto level = [](const toolrun::Audio& x, double from, double to) {
            double e = 0;
            for (long i = static_cast<long>(from * x.rate); i < static_cast<long>(to * x.rate); ++i)
                e += double(x.at(i, 0)) * x.at(i, 0);
            return e;
        };
        EXPECT_GT(level(*a, 0.8, 0.95) / level(*a, 0.2, 0.35), 0.9) << "the chunk did not replace the program";
        EXPECT_LT(level(plain, 0.8, 0.95) / level(plain, 0.2, 0.35), 0.7);
    }
}

// The recorded sets, imported from the SoundFont, at concert pitch: sample
// rates, root keys and tuning end to end (within 10 cents: the recordings are
// not perfectly in tune themselves). A stereo pair plays each half on its own
// side, and the halves need not agree (the choir's left one is 14 cents
// sharp, as the SoundFont's own player plays it): their mean is taken.
TEST_F(FactorySound, RecordedSetsPlayAtConcertPitch) {
    if (!toolrun::fileExists(kBin + "/IvorelSoundpack1.bnk")) GTEST_SKIP() << "no recorded sets built";
    const struct {
        const char* program;
        int key;
    } cases[] = {{"Grand Dry", 69}, {"Grand Dry", 57}, {"Brass Dry", 69}, {"Choir Dry", 69},   {"Strings Dry", 69},
                 {"Flute Dry", 81}, {"Bass Dry", 45},  {"Nylon Dry", 64}, {"Stage EP Dry", 69}};
    const auto& list = content::recordedPrograms();
    for (const auto& c : cases) {
        int p = -1;
        for (size_t i = 0; i < list.size(); ++i)
            if (std::strcmp(list[i].record.name, c.program) == 0) p = 256 + static_cast<int>(i);
        ASSERT_GE(p, 0) << c.program;
        const toolrun::Audio a = note(p, c.key, 100, 1.5);
        const double expected = 440.0 * std::pow(2.0, (c.key - 69) / 12.0);
        const long from = static_cast<long>(0.4 * a.rate);
        const double off = 0.5 * (cents(fundamentalHz(a, from, expected, 0), expected) +
                                  cents(fundamentalHz(a, from, expected, 1), expected));
        EXPECT_NEAR(off, 0.0, 10.0) << c.program << " note " << c.key << " plays " << off << " cents off";
    }
}

TEST_F(FactorySound, StandardPresetFilesWrittenByTheRendererPlayTheSameSound) {
    const int sine = programNamed("Pure Sine");
    const std::string fxp = dir + "/sine.fxp", fxb = dir + "/bank.fxb";
    toolrun::Result saved = toolrun::run({kRender, "--plugin", kPlugin, "--install", kBin, "--program",
                                          std::to_string(sine), "--save-fxp", fxp, "--save-fxb", fxb},
                                         dir);
    ASSERT_EQ(saved.code, 0) << saved.err;
    const std::string patchFile = toolrun::slurp(fxp), bankFile = toolrun::slurp(fxb);
    ASSERT_EQ(patchFile.size(), 60u + 204u);
    ASSERT_EQ(bankFile.size(), 160u + 208896u);
    EXPECT_EQ(patchFile.substr(0, 4) + patchFile.substr(8, 4) + patchFile.substr(16, 4), "CcnKFPChkvIr");
    EXPECT_EQ(bankFile.substr(8, 4), "FBCh");
    EXPECT_EQ(patchFile.substr(28, 9), std::string("Pure Sine"));

    // Loaded back, the same samples as the program itself.
    const toolrun::Audio plain = note(sine, 69, 100, 0.5);
    const toolrun::Audio viaPatch = note(0, 69, 100, 0.5, {"--patch", fxp});
    const toolrun::Audio viaBank = note(sine, 69, 100, 0.5, {"--bank", fxb});
    EXPECT_EQ(viaPatch.samples, plain.samples);
    EXPECT_EQ(viaBank.samples, plain.samples);

    // A foreign ID, a cut file or a bank given as a patch: one line, status 1.
    std::string foreign = patchFile;
    foreign.replace(16, 4, "abcd");
    std::ofstream(dir + "/foreign.fxp", std::ios::binary) << foreign;
    std::ofstream(dir + "/cut.fxb", std::ios::binary) << bankFile.substr(0, 1000);
    const struct {
        const char* option;
        std::string file;
        const char* says;
    } bad[] = {
        {"--patch", dir + "/foreign.fxp", "another plug-in ('abcd'"},
        {"--bank", dir + "/cut.fxb", "truncated chunk"},
        {"--patch", fxb, "a bank file, not a patch"},
    };
    for (const auto& b : bad) {
        toolrun::Result r = toolrun::run({kRender, "--plugin", kPlugin, "--install", kBin, "--quiet", b.option, b.file,
                                          "--note", "60", dir + "/x.wav"},
                                         dir);
        EXPECT_EQ(r.code, 1) << b.says;
        EXPECT_NE(r.err.find(b.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

TEST_F(FactorySound, TracksRenderOnInstancesOfTheirOwnAndMix) {
    // A tempo track, a sine melody whose bank select and program change pick
    // its sound, and a bass line without a program change.
    const int sine = programNamed("Pure Sine"), bass = programNamed("Round Bass");
    smf::TrackBody conductor, tune, plainTune, low;
    conductor.tempo(0, 500000);
    tune.ev(0, {0xB0, 0, static_cast<uint8_t>(sine / 64)}).ev(0, {0xC0, static_cast<uint8_t>(sine % 64)});
    for (smf::TrackBody* t : {&tune, &plainTune})
        t->ev(0, {0x90, 69, 100}).ev(480, {0x80, 69, 0}).ev(0, {0x90, 72, 100}).ev(480, {0x80, 72, 0});
    low.ev(0, {0x91, 45, 100}).ev(960, {0x81, 45, 0});
    auto write = [&](const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    write(dir + "/both.mid", smf::file(1, 480, {conductor, tune, low}));
    write(dir + "/tune.mid", smf::file(1, 480, {conductor, plainTune}));
    write(dir + "/low.mid", smf::file(1, 480, {conductor, low}));
    auto run = [&](std::vector<std::string> extra, const std::string& midi) {
        std::vector<std::string> args = {kRender,   "--plugin", kPlugin, "--install", kBin,
                                         "--quiet", "--format", "float", "--tail",    "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(midi);
        args.push_back(dir + "/out.wav");
        toolrun::Result r = toolrun::run(args, dir);
        EXPECT_EQ(r.code, 0) << r.err;
        toolrun::Audio a;
        EXPECT_TRUE(toolrun::readAudio(dir + "/out.wav", a));
        return a;
    };
    const toolrun::Audio mixed = run({"--tracks", "--track-program", "3=" + std::to_string(bass)}, dir + "/both.mid");
    const toolrun::Audio tuneAlone = run({"--program", std::to_string(sine)}, dir + "/tune.mid");
    const toolrun::Audio lowAlone = run({"--program", std::to_string(bass)}, dir + "/low.mid");
    ASSERT_EQ(mixed.samples.size(), tuneAlone.samples.size());
    ASSERT_EQ(mixed.samples.size(), lowAlone.samples.size());
    // The mix is the sum of the parts, sample for sample: the melody's program
    // was selected before rendering, so its first note is not cut by the
    // program change that came with it.
    size_t off = 0;
    for (size_t i = 0; i < mixed.samples.size(); ++i)
        off += mixed.samples[i] != tuneAlone.samples[i] + lowAlone.samples[i];
    EXPECT_EQ(off, 0u);
    EXPECT_NEAR(cents(fundamentalHz(tuneAlone, tuneAlone.rate / 4, 440.0), 440.0), 0.0, 3.0);

    // Refusals: one line each, before anything renders.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } bad[] = {
        {{"--track-program", "2=5"}, "--track-program needs --tracks"},
        {{"--tracks", "--track-program", "1=5"}, "track 1 plays nothing"},
        {{"--tracks", "--track-program", "9=5"}, "track 9 plays nothing"},
        {{"--tracks", "--track-program", "2=x"}, "TRACK=PROGRAM"},
    };
    for (const auto& b : bad) {
        std::vector<std::string> args = {kRender, "--plugin", kPlugin, "--install", kBin, "--quiet"};
        args.insert(args.end(), b.args.begin(), b.args.end());
        args.push_back(dir + "/both.mid");
        args.push_back(dir + "/x.wav");
        toolrun::Result r = toolrun::run(args, dir);
        EXPECT_NE(r.code, 0) << b.says;
        EXPECT_NE(r.err.find(b.says), std::string::npos) << r.err;
    }
}

// Every factory program at three notes of its set and three velocities: it
// sounds, stays finite, does not clip and carries no DC offset. Shards of 32
// programs so that CTest can run them side by side: 0..7 the base bank,
// 8..15, 16..23 and 24..31 soundpacks 1 to 3 on the recorded sets (when they
// are built). The recorded programs answer velocity as their SoundFont does,
// velocity 30 some 25 dB under 127: there a quiet note may lie under -50 dBFS.
#ifdef IVOREL_SANITIZED
constexpr bool kLevelled = false;
#else
constexpr bool kLevelled = true;
#endif

class FactoryProgramShard : public FactorySound, public ::testing::WithParamInterface<int> {};

TEST_P(FactoryProgramShard, SoundsCleanAtSeveralNotesAndVelocities) {
    const int pack = GetParam() / 8;
    const bool recorded = pack > 0;
    if (recorded && !toolrun::fileExists(kBin + "/IvorelSoundpack" + std::to_string(pack) + ".bnk"))
        GTEST_SKIP() << "no recorded sets built";
    const auto& programs = pack == 0   ? content::factoryPrograms()
                           : pack == 1 ? content::recordedPrograms()
                                       : content::laterPackPrograms(pack);
    const int velocities[3] = {127, 80, 30};
    const double spacing = 2.5;  // seconds from one note to the next; each is held 1 s
    const int shard = GetParam() % 8;
    for (int index = shard * 32; index < shard * 32 + 32; ++index) {
        const content::FactoryProgram& prog = programs[index];
        const int p = 256 * pack + index;
        const int* testNotes = prog.set < content::kNumSets
                                   ? content::setInfo(prog.set).testNotes
                                   : content::recordedSet(prog.set - content::firstRecordedSet()).testNotes;
        const struct { const int* testNotes; } set{testNotes};
        // The three notes in one file, so the plug-in loads once per program.
        smf::TrackBody t;
        for (int i = 0; i < 3; ++i) {
            t.ev(i == 0 ? 0 : 720, {0x90, static_cast<uint8_t>(set.testNotes[i]), static_cast<uint8_t>(velocities[i])});
            t.ev(480, {0x80, static_cast<uint8_t>(set.testNotes[i]), 0});
        }
        const std::string mid = dir + "/notes.mid";  // 480 ticks per second at 120 bpm with 240 ticks per quarter
        {
            const smf::Bytes bytes = smf::file(0, 240, {t});
            std::ofstream f(mid, std::ios::binary);
            f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        const toolrun::Audio a = render(p, mid, 1.0);
        ASSERT_EQ(a.channels, 2) << prog.record.name;
        for (int i = 0; i < 3; ++i) {
            const std::string what = std::string(prog.record.name) + " note " + std::to_string(set.testNotes[i]) +
                                     " velocity " + std::to_string(velocities[i]);
            const long from = static_cast<long>(i * spacing * a.rate);
            const long to = std::min(a.frames(), static_cast<long>((i + 1) * spacing * a.rate));
            ASSERT_GT(to - from, a.rate) << what;
            double peak = 0, sum[2] = {0, 0}, energy = 0;
            long bad = 0;
            for (long f = from; f < to; ++f) {
                for (int c = 0; c < 2; ++c) {
                    const float v = a.at(f, c);
                    if (!std::isfinite(v)) {
                        ++bad;
                        continue;
                    }
                    peak = std::max(peak, double(std::fabs(v)));
                    sum[c] += v;
                    energy += double(v) * v;
                }
            }
            EXPECT_EQ(bad, 0) << what << ": non-finite samples";
            const double audible = recorded && velocities[i] < 64 ? 0.001 : 0.003;  // -60 or -50 dBFS
            // The levels hold for the volumes the build levels (tools/level);
            // the sanitizer build keeps the table's volumes and checks the rest.
            if (kLevelled) {
                EXPECT_GT(peak, audible) << what << ": inaudible (at " << 20 * std::log10(peak) << " dBFS)";
                EXPECT_LT(peak, 0.9) << what << ": peaks at " << 20 * std::log10(peak) << " dBFS";
            }
            const double rms = std::sqrt(energy / (2.0 * (to - from)));
            for (int c = 0; c < 2; ++c) {
                const double mean = sum[c] / (to - from);
                EXPECT_LT(std::fabs(mean), 0.05 * rms + 1e-5) << what << ": DC offset " << mean << " on channel " << c;
            }
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Shards, FactoryProgramShard, ::testing::Range(0, 32));

// A held note of every looped set passes its loop point twice: no click (no
// sample-to-sample step far beyond the waveform's own steepest slope) and no
// dip in level where the loop joins.
TEST_F(FactorySound, LoopedSetsSustainSmoothlyThroughTheirLoopPoints) {
    const int plain = programNamed("Pure Sine");
    for (int s = 0; s < content::kNumSets; ++s) {
        const content::SetInfo& set = content::setInfo(s);
        if (!set.looped) continue;
        for (int key : {60, 64}) {
            // A held note of 4.6 s: at key 64 the 2 s loop wraps every 1.6 s.
            const toolrun::Audio a = note(plain, key, 100, 4.6, {"--set", "Multisample=" + std::to_string(s)}, 0.0);
            ASSERT_GE(a.frames(), static_cast<long>(4.5 * a.rate)) << set.name;
            const long from = static_cast<long>(0.4 * a.rate), to = static_cast<long>(4.5 * a.rate);
            std::vector<double> steps;
            for (long i = from; i < to; ++i) steps.push_back(std::fabs(a.at(i, 0) - a.at(i - 1, 0)));
            std::vector<double> sorted = steps;
            std::nth_element(sorted.begin(), sorted.begin() + sorted.size() * 999 / 1000, sorted.end());
            const double typical = sorted[sorted.size() * 999 / 1000];
            const double worst = *std::max_element(steps.begin(), steps.end());
            EXPECT_LT(worst, 1.5 * typical)
                << set.name << " key " << key << ": a step of " << worst << " against the waveform's " << typical;
            // Level in 50 ms windows stays within 1.5 dB of the median (sets of
            // detuned layers beat by design and are left out).
            if (set.detunedLayers) continue;
            std::vector<double> levels;
            const long w = a.rate / 20;
            for (long i = from; i + w <= to; i += w) {
                double e = 0;
                for (long j = i; j < i + w; ++j) e += double(a.at(j, 0)) * a.at(j, 0);
                levels.push_back(10 * std::log10(e / w + 1e-20));
            }
            std::vector<double> ls = levels;
            std::nth_element(ls.begin(), ls.begin() + ls.size() / 2, ls.end());
            const double median = ls[ls.size() / 2];
            for (size_t i = 0; i < levels.size(); ++i)
                EXPECT_NEAR(levels[i], median, 1.5) << set.name << " key " << key << " at " << 0.4 + 0.05 * i << " s";
        }
    }
}
