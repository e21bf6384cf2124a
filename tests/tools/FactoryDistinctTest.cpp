// Every factory program (the base bank and, when built, soundpacks 1 to 3) played
// through the built plug-in, one after another in one MIDI file: no two
// programs sound the same, and a program whose name promises an effect lets
// it be heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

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

constexpr double kSlot = 1.5;    // seconds per program
constexpr double kNoteAt = 0.1;  // note-on after the program change, s
constexpr double kNoteLength = 0.8;
constexpr int kAmplitudeModulator = 48;  // effect-type index of "49. Amplitude Mod"

int testNote(int set, int which) {
    if (set < content::kNumSets) return content::setInfo(set).testNotes[which];
    return content::recordedSet(set - content::firstRecordedSet()).testNotes[which];
}

// Words that name an effect of the effect chain (the ensemble, the delays and
// the pitch LFO have their own parameters and are not counted).
bool namesAnEffect(const std::string& name) {
    static const char* kWords[] = {"phase",   "phaser",    "phased",    "phasing", "flange",    "flanged",  "flanger",
                                   "jet",     "tremolo",   "tremble",   "reverb",  "room",      "hall",     "cathedral",
                                   "wah",     "bank",      "bands",     "res",     "resonance", "resonant", "resonator",
                                   "morph",   "crossfade", "sub",       "octave",  "octaves",   "octaver",  "fifth",
                                   "fifths",  "fourth",    "shifter",   "dist",    "distorted", "fuzz",     "dirty",
                                   "crushed", "growl",     "overdrive", "gate",    "gated"};
    std::istringstream in(name);
    std::string w;
    while (in >> w) {
        for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const char* k : kWords)
            if (w == k) return true;
    }
    return false;
}

// Where each program's note begins. The driver is silent while a program
// change loads its set, which shifts the notes against the MIDI time line, so
// each onset is found in the audio: the first sound after the silence that
// follows the previous note.
std::vector<long> onsets(const toolrun::Audio& a, size_t count) {
    auto loud = [&](long f) { return std::fabs(a.at(f, 0)) > 1e-5f || std::fabs(a.at(f, 1)) > 1e-5f; };
    auto quiet = [&](long f) { return std::fabs(a.at(f, 0)) < 1e-7f && std::fabs(a.at(f, 1)) < 1e-7f; };
    std::vector<long> on;
    long f = 0;
    const long gap = a.rate / 50;  // 20 ms of silence between two programs
    while (on.size() < count && f < a.frames()) {
        while (f < a.frames() && !loud(f)) ++f;
        if (f >= a.frames()) break;
        on.push_back(f);
        f += static_cast<long>(kNoteLength * a.rate);
        for (long run = 0; f < a.frames() && run < gap; ++f) run = quiet(f) ? run + 1 : 0;
    }
    return on;
}

// Channel samples of one program's note and its first tail, left then right.
std::vector<float> slot(const toolrun::Audio& a, long from) {
    const long to = std::min(a.frames(), from + static_cast<long>((kNoteLength + 0.45) * a.rate));
    std::vector<float> s;
    for (int c = 0; c < 2; ++c)
        for (long f = from; f < to; ++f) s.push_back(a.at(f, c));
    return s;
}

double energy(const std::vector<float>& x) {
    double e = 0;
    for (float v : x) e += double(v) * v;
    return e;
}

class FactoryDistinct : public ::testing::Test {
protected:
    void TearDown() override { toolrun::removeTempFolder(dir); }
    void SetUp() override {
#ifdef IVOREL_SANITIZED
        GTEST_SKIP() << "renders all factory programs six times; runs in the release build";
#endif
        if (!toolrun::fileExists(kPlugin)) GTEST_SKIP() << "the plug-in " << kPlugin << " is not built";
        dir = toolrun::tempFolder("ivorel-distinct-test");
        ASSERT_FALSE(dir.empty());
    }
    std::string dir;
};

struct Program {
    int number;  // 0..511
    const content::FactoryProgram* p;
};

// Each program's note and first tail at one test note of its set, as stored
// and with the effect mixed out, from two renders of one MIDI file that plays
// every program in turn.
struct NoteRenders {
    std::vector<int> notes;
    std::vector<std::vector<float>> stored, mixedOut;
    std::string error;
};

NoteRenders renderAtTestNote(const std::vector<Program>& programs, int which, const std::string& dir,
                             const std::string& dryBank) {
    NoteRenders out;
    smf::TrackBody t;
    uint32_t pending = 0;
    const uint32_t perSecond = 480;  // 240 ticks per quarter at 120 bpm
    for (const Program& e : programs) {
        const int note = testNote(e.p->set, which);
        out.notes.push_back(note);
        t.ev(pending, {0xB0, 0x00, static_cast<uint8_t>(e.number / 64)});
        t.ev(0, {0xC0, static_cast<uint8_t>(e.number % 64)});
        t.ev(static_cast<uint32_t>(kNoteAt * perSecond), {0x90, static_cast<uint8_t>(note), 100});
        t.ev(static_cast<uint32_t>(kNoteLength * perSecond), {0x80, static_cast<uint8_t>(note), 0});
        pending = static_cast<uint32_t>((kSlot - kNoteAt - kNoteLength) * perSecond);
    }
    t.ev(pending, {0xB0, 0x7B, 0x00});
    const std::string base = dir + "/note" + std::to_string(which);
    ::mkdir(base.c_str(), 0755);
    const std::string mid = base + "/all.mid";
    {
        const smf::Bytes bytes = smf::file(0, 240, {t});
        std::ofstream f(mid, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    toolrun::Audio stored, mixedOut;
    std::string errors[2];
    auto render = [&](int k, const std::vector<std::string>& extra, toolrun::Audio& a) {
        const std::string scratch = base + (k ? "/dry" : "/stored");
        ::mkdir(scratch.c_str(), 0755);
        std::vector<std::string> args = {kRender,   "--plugin", kPlugin, "--install", kBin,
                                         "--quiet", "--format", "float", "--tail",    "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(mid);
        args.push_back(scratch + "/out.wav");
        const toolrun::Result r = toolrun::run(args, scratch);
        if (!r.exited || r.code != 0 || !toolrun::readAudio(scratch + "/out.wav", a))
            errors[k] = "render failed: " + r.err;
    };
    std::thread second([&] { render(1, {"--bank", dryBank}, mixedOut); });
    render(0, {}, stored);
    second.join();
    out.error = errors[0] + errors[1];
    if (!out.error.empty()) return out;
    if (stored.channels != 2 || mixedOut.frames() != stored.frames()) {
        out.error = "the two renders differ in shape";
        return out;
    }
    const std::vector<long> at = onsets(stored, programs.size());
    if (at.size() != programs.size()) {
        out.error = "a program is silent or never falls silent";
        return out;
    }
    for (size_t i = 0; i < programs.size(); ++i) {
        out.stored.push_back(slot(stored, at[i]));
        out.mixedOut.push_back(slot(mixedOut, at[i]));  // the same time line
    }
    return out;
}

TEST_F(FactoryDistinct, NoTwoProgramsSoundAlikeAndNamedEffectsAreAudible) {
    std::vector<Program> programs;
    for (size_t i = 0; i < content::factoryPrograms().size(); ++i)
        programs.push_back({static_cast<int>(i), &content::factoryPrograms()[i]});
    const bool recorded = toolrun::fileExists(kBin + "/IvorelSoundpack1.bnk");
    const bool later = recorded && toolrun::fileExists(kBin + "/IvorelSoundpack3.bnk");
    if (recorded)
        for (size_t i = 0; i < content::recordedPrograms().size(); ++i)
            programs.push_back({256 + static_cast<int>(i), &content::recordedPrograms()[i]});
    if (later)
        for (int pack : {2, 3})
            for (size_t i = 0; i < content::laterPackPrograms(pack).size(); ++i)
                programs.push_back({256 * pack + static_cast<int>(i), &content::laterPackPrograms(pack)[i]});

    // The same bank with the effect mixed out, handed over as a bank chunk:
    // EffMix 0, except for the amplitude modulator, whose gain is 1 (no
    // modulation) at mix 1 and full modulation at mix 0.
    // From the bank files the build wrote, whose volumes it levelled: the
    // two renders differ only in the effect.
    const std::string base = toolrun::slurp(kBin + "/IvorelSoundpack0.bnk");
    ASSERT_EQ(base.size(), static_cast<size_t>(ivorel::kBlockBytes));
    std::vector<unsigned char> dry(base.begin(), base.end());
    if (recorded) {
        const std::string rec = toolrun::slurp(kBin + "/IvorelSoundpack1.bnk");
        ASSERT_EQ(rec.size(), static_cast<size_t>(ivorel::kBlockBytes));
        dry.insert(dry.end(), rec.begin(), rec.end());
    } else {
        dry.insert(dry.end(), dry.begin(), dry.end());
    }
    if (later) {
        for (int pack : {2, 3}) {
            const std::string more = toolrun::slurp(kBin + "/IvorelSoundpack" + std::to_string(pack) + ".bnk");
            ASSERT_EQ(more.size(), static_cast<size_t>(ivorel::kBlockBytes));
            dry.insert(dry.end(), more.begin(), more.end());
        }
    } else {
        dry.insert(dry.end(), dry.begin(), dry.end());  // 1024 programs
    }
    for (int p = 0; p < ivorel::kNumPrograms; ++p) {
        unsigned char* v = &dry[p * 204 + 24];
        float type, mix = 0.0f;
        std::memcpy(&type, v + 4 * ivorel::kEffType, 4);
        if (static_cast<int>(type + 0.1f) == kAmplitudeModulator) mix = 1.0f;
        std::memcpy(v + 4 * ivorel::kEffMix, &mix, 4);
    }
    const std::string dryBank = dir + "/dry.bnk";
    {
        std::ofstream f(dryBank, std::ios::binary);
        f.write(reinterpret_cast<const char*>(dry.data()), static_cast<std::streamsize>(dry.size()));
    }
    // The three test notes of every set (low, middle, high), side by side.
    NoteRenders notes[3];
    {
        std::vector<std::thread> workers;
        for (int which = 0; which < 3; ++which)
            workers.emplace_back([&, which] { notes[which] = renderAtTestNote(programs, which, dir, dryBank); });
        for (std::thread& w : workers) w.join();
    }
    for (const NoteRenders& n : notes) ASSERT_TRUE(n.error.empty()) << n.error;

    // Waveform correlation of every pair played at the same three notes, over
    // the three notes together.
    const size_t count = programs.size();
    std::vector<double> energies(count, 0.0);
    for (size_t i = 0; i < count; ++i)
        for (const NoteRenders& n : notes) energies[i] += energy(n.stored[i]);
    int alike = 0;
    for (size_t i = 0; i < count; ++i) {
        for (size_t j = i + 1; j < count; ++j) {
            bool sameNotes = true;
            for (const NoteRenders& n : notes) sameNotes = sameNotes && n.notes[i] == n.notes[j];
            if (!sameNotes) continue;
            double xy = 0;
            for (const NoteRenders& n : notes) {
                const std::vector<float>& a = n.stored[i];
                const std::vector<float>& b = n.stored[j];
                const size_t len = std::min(a.size(), b.size());
                for (size_t k = 0; k < len; ++k) xy += double(a[k]) * b[k];
            }
            const double r = xy / std::sqrt(energies[i] * energies[j] + 1e-30);
            if (r >= 0.98) {
                ++alike;
                ADD_FAILURE() << programs[i].number << " \"" << programs[i].p->record.name << "\" and "
                              << programs[j].number << " \"" << programs[j].p->record.name << "\" correlate at " << r;
            }
        }
    }
    // A named effect: the difference the stored EffMix makes against the
    // effect mixed out is at most 12 dB under the signal, over the three notes.
    int named = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!namesAnEffect(programs[i].p->record.name)) continue;
        ++named;
        double diff = 0;
        for (const NoteRenders& n : notes) {
            const std::vector<float>& a = n.stored[i];
            const std::vector<float>& d = n.mixedOut[i];
            for (size_t k = 0; k < a.size() && k < d.size(); ++k) diff += double(a[k] - d[k]) * (a[k] - d[k]);
        }
        const double db = 10 * std::log10((diff + 1e-30) / (energies[i] + 1e-30));
        EXPECT_GE(db, -12.0) << programs[i].number << " \"" << programs[i].p->record.name << "\": its effect is " << -db
                             << " dB under the signal";
    }
    EXPECT_GT(named, 50);
    EXPECT_EQ(alike, 0);
}

}  // namespace
