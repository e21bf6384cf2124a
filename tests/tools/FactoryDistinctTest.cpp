// Every factory program (the base bank and, when built, soundpack 1) played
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

#include "core/Parameters.h"
#include "tests/tools/SmfWriter.h"
#include "tests/tools/ToolRunner.h"
#include "tools/content/FactoryPrograms.h"
#include "tools/content/RecordedSets.h"
#include "tools/content/SampleSets.h"

namespace {

const std::string kBin = IVOREL_BIN_DIR;
const std::string kRender = IVOREL_RENDER_PATH;
const std::string kPlugin = kBin + "/Ivorel.so";

constexpr double kSlot = 1.5;      // seconds per program
constexpr double kNoteAt = 0.1;    // note-on after the program change, s
constexpr double kNoteLength = 0.8;
constexpr int kAmplitudeModulator = 48;  // effect-type index of "49. Amplitude Mod"

struct Entry {
    int program;  // 0..511
    const content::FactoryProgram* p;
    int note;     // the middle test note of its set
};

int testNote(int set) {
    if (set < content::kNumSets) return content::setInfo(set).testNotes[1];
    return content::recordedSet(set - content::firstRecordedSet()).testNotes[1];
}

// Words that name an effect of the effect chain (the ensemble, the delays and
// the pitch LFO have their own parameters and are not counted).
bool namesAnEffect(const std::string& name) {
    static const char* kWords[] = {"phase", "phaser", "phased", "phasing", "flange", "flanged", "flanger", "jet",
                                   "tremolo", "tremble", "reverb", "room", "hall", "cathedral", "wah", "bank",
                                   "bands", "res", "resonance", "resonant", "resonator", "morph", "crossfade", "sub",
                                   "octave", "octaves", "octaver", "fifth", "fifths", "fourth", "shifter", "dist",
                                   "distorted", "fuzz", "dirty", "crushed", "growl", "overdrive", "gate", "gated"};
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
    void SetUp() override {
#ifdef IVOREL_SANITIZED
        GTEST_SKIP() << "renders all factory programs twice; runs in the release build";
#endif
        if (!toolrun::fileExists(kPlugin)) GTEST_SKIP() << "the plug-in " << kPlugin << " is not built";
        dir = toolrun::tempFolder("ivorel-distinct-test");
        ASSERT_FALSE(dir.empty());
    }
    std::string dir;
};

TEST_F(FactoryDistinct, NoTwoProgramsSoundAlikeAndNamedEffectsAreAudible) {
    std::vector<Entry> entries;
    for (size_t i = 0; i < content::factoryPrograms().size(); ++i)
        entries.push_back({static_cast<int>(i), &content::factoryPrograms()[i], testNote(content::factoryPrograms()[i].set)});
    const bool recorded = toolrun::fileExists(kBin + "/IvorelSoundpack1.bnk");
    if (recorded)
        for (size_t i = 0; i < content::recordedPrograms().size(); ++i)
            entries.push_back({256 + static_cast<int>(i), &content::recordedPrograms()[i],
                               testNote(content::recordedPrograms()[i].set)});

    // One slot per program: bank select and program change, then one note.
    smf::TrackBody t;
    uint32_t pending = 0;
    const uint32_t perSecond = 480;  // 240 ticks per quarter at 120 bpm
    for (const Entry& e : entries) {
        t.ev(pending, {0xB0, 0x00, static_cast<uint8_t>(e.program / 64)});
        t.ev(0, {0xC0, static_cast<uint8_t>(e.program % 64)});
        t.ev(static_cast<uint32_t>(kNoteAt * perSecond), {0x90, static_cast<uint8_t>(e.note), 100});
        t.ev(static_cast<uint32_t>(kNoteLength * perSecond), {0x80, static_cast<uint8_t>(e.note), 0});
        pending = static_cast<uint32_t>((kSlot - kNoteAt - kNoteLength) * perSecond);
    }
    t.ev(pending, {0xB0, 0x7B, 0x00});
    const std::string mid = dir + "/all.mid";
    {
        const smf::Bytes bytes = smf::file(0, 240, {t});
        std::ofstream f(mid, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The same bank with the effect mixed out, handed over as a bank chunk:
    // EffMix 0, except for the amplitude modulator, whose gain is 1 (no
    // modulation) at mix 1 and full modulation at mix 0.
    std::vector<unsigned char> dry = content::bankImage();
    if (recorded) {
        const auto rec = content::bankImage(content::recordedPrograms());
        dry.insert(dry.end(), rec.begin(), rec.end());
    } else {
        dry.insert(dry.end(), dry.begin(), dry.end());
    }
    dry.insert(dry.end(), dry.begin(), dry.end());  // 1024 programs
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
    toolrun::Audio stored, mix0;
    auto render = [&](const std::string& name, const std::vector<std::string>& extra, toolrun::Audio& out) {
        const std::string scratch = dir + "/" + name;
        ::mkdir(scratch.c_str(), 0755);
        std::vector<std::string> args = {kRender, "--plugin", kPlugin, "--install", kBin, "--quiet",
                                         "--format", "float", "--tail", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(mid);
        args.push_back(scratch + "/out.wav");
        const toolrun::Result r = toolrun::run(args, scratch);
        EXPECT_TRUE(r.exited && r.code == 0) << r.err;
        EXPECT_TRUE(toolrun::readAudio(scratch + "/out.wav", out));
    };
    std::thread second([&] { render("dry", {"--bank", dryBank}, mix0); });
    render("stored", {}, stored);
    second.join();
    ASSERT_EQ(stored.channels, 2);
    ASSERT_EQ(mix0.frames(), stored.frames());
    const std::vector<long> at = onsets(stored, entries.size());
    ASSERT_EQ(at.size(), entries.size()) << "a program is silent or never falls silent";

    std::vector<std::vector<float>> slots(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) slots[i] = slot(stored, at[i]);

    // Waveform correlation of every pair played at the same note.
    int alike = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const double ei = energy(slots[i]);
        for (size_t j = i + 1; j < entries.size(); ++j) {
            if (entries[i].note != entries[j].note) continue;
            double xy = 0;
            const size_t n = std::min(slots[i].size(), slots[j].size());
            for (size_t k = 0; k < n; ++k) xy += double(slots[i][k]) * slots[j][k];
            const double r = xy / std::sqrt(ei * energy(slots[j]) + 1e-30);
            if (r >= 0.98) {
                ++alike;
                ADD_FAILURE() << entries[i].program << " \"" << entries[i].p->record.name << "\" and "
                              << entries[j].program << " \"" << entries[j].p->record.name
                              << "\" correlate at " << r << " (note " << entries[i].note << ")";
            }
        }
    }
    // A named effect: the difference the stored EffMix makes against the
    // effect mixed out is at most 12 dB under the signal.
    int named = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!namesAnEffect(entries[i].p->record.name)) continue;
        ++named;
        const std::vector<float> d = slot(mix0, at[i]);  // the same time line
        std::vector<float> diff(slots[i].size());
        for (size_t k = 0; k < diff.size() && k < d.size(); ++k) diff[k] = slots[i][k] - d[k];
        const double db = 10 * std::log10((energy(diff) + 1e-30) / (energy(slots[i]) + 1e-30));
        EXPECT_GE(db, -12.0) << entries[i].program << " \"" << entries[i].p->record.name
                             << "\": its effect is " << -db << " dB under the signal";
    }
    EXPECT_GT(named, 50);
    EXPECT_EQ(alike, 0);
}

}  // namespace
