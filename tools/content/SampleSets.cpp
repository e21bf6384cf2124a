#include "tools/content/SampleSets.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <thread>

#include "engine/SampleSetFormat.h"

namespace content {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxPartialHz = 16000.0;  // partials above this are left out

const SetInfo kSets[kNumSets] = {
    {"TinePiano", false, false, {48, 69, 84}}, {"PluckString", false, false, {45, 64, 76}},
    {"Mallet", false, false, {55, 72, 88}},    {"Organ", true, false, {43, 60, 79}},
    {"StringPad", true, true, {48, 62, 74}},   {"Bass", false, false, {28, 40, 52}},
    {"Bell", false, false, {60, 72, 84}},      {"DrumKit", false, false, {36, 38, 42}},
    {"Choir", true, true, {50, 62, 70}},       {"SawLead", true, true, {55, 67, 79}},
    {"SoftSine", true, false, {57, 69, 81}},
};

double noteHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// Deterministic noise so that the content is the same on every build.
class Noise {
public:
    explicit Noise(uint32_t seed) : s_(seed * 2654435761u + 1u) {}
    double next() {  // -1..1
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return (s_ / 4294967295.0) * 2.0 - 1.0;
    }

private:
    uint32_t s_;
};

struct Partial {
    double hz;
    double amp;
    double decay = 0.0;  // amplitude decay rate, 1/s (exp(-decay * t))
    double phase = 0.0;
};

// Sums decaying sine partials with a phasor recurrence (exact rotation per sample).
void addPartials(std::vector<double>& out, const std::vector<Partial>& partials) {
    const size_t n = out.size();
    for (const Partial& p : partials) {
        if (p.hz <= 0.0 || p.hz >= kMaxPartialHz || p.amp == 0.0) continue;
        const std::complex<double> step = std::polar(1.0, 2.0 * kPi * p.hz / kRate);
        const double fall = std::exp(-p.decay / kRate);
        std::complex<double> z = std::polar(p.amp, p.phase);
        for (size_t i = 0; i < n; ++i) {
            out[i] += z.imag();
            z *= step;
            z *= fall;
            if ((i & 4095) == 4095 && p.decay == 0.0) z = std::polar(p.amp, std::arg(z));  // keep the magnitude exact
        }
    }
}

void attackRamp(std::vector<double>& x, double seconds) {
    const size_t n = std::min(x.size(), static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < n; ++i) x[i] *= std::sin(0.5 * kPi * i / n);
}

void fadeTail(std::vector<double>& x, double seconds) {
    const size_t n = std::min(x.size(), static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < n; ++i) x[x.size() - n + i] *= 0.5 + 0.5 * std::cos(kPi * i / n);
}

void normalise(std::vector<double>& x) {
    double peak = 1e-12;
    for (double v : x) peak = std::max(peak, std::fabs(v));
    for (double& v : x) v /= peak;
}

std::vector<int16_t> toPcm(const std::vector<double>& x) {
    double peak = 1e-12;
    for (double v : x) peak = std::max(peak, std::fabs(v));
    std::vector<int16_t> pcm(x.size());
    const double g = 0.95 * 32767.0 / peak;
    for (size_t i = 0; i < x.size(); ++i) pcm[i] = static_cast<int16_t>(std::lround(x[i] * g));
    return pcm;
}

// Loop samples hold a whole number of periods of every partial over their
// loop (two halves of kLoopHalf; the file has three samples more, which the
// loader replaces by the loop's start for the renderer's interpolation), so
// the loader's half-shifted crossfade adds two identical copies and the loop
// keeps every partial. Frequencies are snapped to that grid; the zone's tune
// puts the snapped fundamental back in place.
constexpr int kLoopHalf = 44100;  // 1 s; a loop sample is twice this long
double snapToLoopGrid(double hz) {
    const double grid = kRate / kLoopHalf;
    return std::max(grid, std::round(hz / grid) * grid);
}

// Multisample layout: roots every six semitones, each zone reaching three
// below and two above its root, the outer zones to the ends of the keyboard.
struct Root {
    int note, low, high;  // MIDI notes
};
std::vector<Root> roots(int first, int last, int step) {
    std::vector<Root> r;
    for (int m = first; m <= last; m += step) r.push_back({m, m - step / 2, m + (step - 1) / 2});
    r.front().low = -12;
    r.back().high = 115;
    return r;
}

Zone makeZone(const std::string& file, const Root& r, double actualHz, bool looped, std::vector<double>&& x) {
    Zone z;
    z.fileName = file;
    z.looped = looped;
    z.keyLow = std::max(0, r.low + 12);
    z.keyHigh = std::min(127, r.high + 12);
    z.pitchOffset = static_cast<float>(60 - r.note);
    z.tune = static_cast<float>(12.0 * std::log2(noteHz(r.note) / actualHz));
    z.samples = toPcm(x);
    return z;
}

std::string fileFor(int set, const std::string& part, int note) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "samples/%s_%s%03d", kSets[set].name, part.c_str(), note);
    return buf;
}

// Slight left-right spread across the keyboard, low keys to the left.
void spread(Zone& z, double amount, float gain) {
    const double p = std::clamp(((z.keyLow + z.keyHigh) * 0.5 - 72.0) / 48.0, -1.0, 1.0) * amount;
    z.gainLeft = static_cast<float>(gain * (1.0 - p));
    z.gainRight = static_cast<float>(gain * (1.0 + p));
}

double lengthFor(int note, double low, double high) {  // shorter samples for higher notes
    const double t = std::clamp((note - 24) / 78.0, 0.0, 1.0);
    return low + (high - low) * t;
}

// ---- one-shot instruments ----

std::vector<Zone> tinePiano() {
    std::vector<Zone> zones;
    for (int layer = 0; layer < 2; ++layer) {
        for (const Root& r : roots(24, 108, 6)) {
            const double f = noteHz(r.note);
            std::vector<double> x(static_cast<size_t>(lengthFor(r.note, 3.2, 1.6) * kRate));
            const double hard = layer == 1 ? 1.0 : 0.0;
            const double d = 0.9 + r.note / 60.0;  // higher notes die away sooner
            // The hard layer has a brighter bell and bark: upper partials that
            // last a second or two before the tone settles to its fundamental.
            std::vector<Partial> p = {
                {f, 1.0, d * 0.6},
                {2 * f, 0.28 + 0.52 * hard, d * (1.4 - 0.4 * hard)},
                {3 * f, 0.06 + 0.44 * hard, d * (2.2 - 0.8 * hard)},
                {4 * f, 0.02 + 0.33 * hard, d * (3.0 - 1.2 * hard)},
                {5 * f, 0.25 * hard, d * 2.0},
                {6 * f, 0.18 * hard, d * 2.4},
                {7.07 * f, 0.05 + 0.45 * hard, d * (9.0 - 4.0 * hard)},  // the tine's metallic strike
                {13.3 * f, 0.12 * hard, d * 8.0},
                {19.6 * f, 0.06 * hard, d * 10.0},
            };
            addPartials(x, p);
            if (hard > 0) {  // a little bark from the pickup
                normalise(x);
                for (double& v : x) v = std::tanh(2.2 * v) / std::tanh(2.2);
            }
            attackRamp(x, 0.002);
            fadeTail(x, 0.3);
            Zone z = makeZone(fileFor(kTinePiano, layer ? "hard" : "soft", r.note), r, f, false, std::move(x));
            z.velocityLow = layer ? 88 : 0;
            z.velocityHigh = layer ? 127 : 87;
            spread(z, 0.2, layer ? 1.0f : 0.7f);
            zones.push_back(std::move(z));
        }
    }
    return zones;
}

std::vector<Zone> pluckString() {
    std::vector<Zone> zones;
    Noise noise(7);
    for (const Root& r : roots(24, 108, 6)) {
        const double f = noteHz(r.note);
        std::vector<double> x(static_cast<size_t>(lengthFor(r.note, 2.5, 1.2) * kRate));
        // Karplus-Strong: a loop delay of one period, made of the ring delay, the
        // linear interpolation's fraction and the half sample of the two-point average.
        const double period = kRate / f - 0.5;
        const size_t ip = static_cast<size_t>(period);
        const double frac = period - static_cast<double>(ip);
        std::vector<double> ring(ip + 2);
        for (double& v : ring) v = noise.next();                                // the pluck: a burst of noise
        const double loss = std::pow(0.5, 1.0 / (f * (1.6 - r.note / 100.0)));  // -6 dB in 1..1.6 s
        size_t w = 0;
        double prev = 0.0;
        for (size_t i = 0; i < x.size(); ++i) {
            const size_t a = (w + ring.size() - ip) % ring.size();
            const size_t b = (a + ring.size() - 1) % ring.size();
            const double delayed = ring[a] * (1.0 - frac) + ring[b] * frac;
            const double y = 0.5 * (delayed + prev) * loss;
            prev = delayed;
            x[i] = y;
            ring[w] = y;
            w = (w + 1) % ring.size();
        }
        attackRamp(x, 0.001);
        fadeTail(x, 0.25);
        Zone z = makeZone(fileFor(kPluckString, "", r.note), r, f, false, std::move(x));
        spread(z, 0.25, 1.0f);
        zones.push_back(std::move(z));
    }
    return zones;
}

std::vector<Zone> mallet() {
    std::vector<Zone> zones;
    Noise noise(11);
    for (const Root& r : roots(24, 108, 6)) {
        const double f = noteHz(r.note);
        std::vector<double> x(static_cast<size_t>(lengthFor(r.note, 2.0, 0.9) * kRate));
        const double d = 2.0 + r.note / 30.0;
        addPartials(x, {{f, 1.0, d}, {3.99 * f, 0.35, d * 3.5}, {9.9 * f, 0.12, d * 8.0}, {2.0 * f, 0.05, d * 2}});
        for (size_t i = 0; i < 200 && i < x.size(); ++i) x[i] += 0.25 * noise.next() * (1.0 - i / 200.0);
        attackRamp(x, 0.0008);
        fadeTail(x, 0.2);
        Zone z = makeZone(fileFor(kMallet, "", r.note), r, f, false, std::move(x));
        spread(z, 0.35, 1.0f);
        zones.push_back(std::move(z));
    }
    zones.front().keyLow = 0;
    return zones;
}

std::vector<Zone> bass() {
    std::vector<Zone> zones;
    std::vector<Root> rs = roots(24, 108, 6);
    for (const Root& r : rs) {
        const double f = noteHz(r.note);
        std::vector<double> x(static_cast<size_t>(2.6 * kRate));
        std::vector<Partial> p;
        for (int k = 1; k <= 24; ++k)
            p.push_back({k * f, std::pow(k, -1.3) * (k == 2 ? 1.3 : 1.0), 0.8 + 0.55 * k, 0.3 * k});
        addPartials(x, p);
        normalise(x);
        for (double& v : x) v = std::tanh(1.3 * v);
        attackRamp(x, 0.003);
        fadeTail(x, 0.3);
        Zone z = makeZone(fileFor(kBass, "", r.note), r, f, false, std::move(x));
        zones.push_back(std::move(z));
    }
    return zones;
}

std::vector<Zone> bell() {
    std::vector<Zone> zones;
    const double ratios[] = {0.5, 1.0, 1.183, 1.506, 2.0, 2.514, 2.662, 3.011, 4.166, 5.433};
    const double amps[] = {0.5, 1.0, 0.6, 0.5, 0.45, 0.3, 0.25, 0.2, 0.12, 0.08};
    for (const Root& r : roots(24, 108, 6)) {
        const double f = noteHz(r.note);
        std::vector<double> x(static_cast<size_t>(lengthFor(r.note, 4.0, 2.0) * kRate));
        std::vector<Partial> p;
        for (int k = 0; k < 10; ++k)
            p.push_back({ratios[k] * f, amps[k], 0.5 + 0.9 * k * (0.5 + r.note / 80.0), 0.7 * k});
        addPartials(x, p);
        attackRamp(x, 0.001);
        fadeTail(x, 0.4);
        Zone z = makeZone(fileFor(kBell, "", r.note), r, f, false, std::move(x));
        spread(z, 0.3, 1.0f);
        zones.push_back(std::move(z));
    }
    zones.front().keyLow = 0;
    return zones;
}

// ---- drum kit: one key per sound, at its own pitch ----

std::vector<double> drum(int kind, Noise& noise) {
    const double len[] = {0.6, 0.35, 0.3, 0.25, 0.6, 0.5, 1.6, 1.2, 0.3};
    std::vector<double> x(static_cast<size_t>(len[kind] * kRate));
    double phase = 0.0, lp = 0.0, hp = 0.0, prev = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = i / kRate;
        double v = 0.0;
        switch (kind) {
            case 0: {  // kick: falling sine with a click
                const double hz = 48.0 + 110.0 * std::exp(-t * 30.0);
                phase += 2 * kPi * hz / kRate;
                v = std::sin(phase) * std::exp(-t * 6.0) + (i < 60 ? 0.4 * noise.next() : 0.0);
                break;
            }
            case 1: {  // snare: body tone and a band of noise
                phase += 2 * kPi * 190.0 / kRate;
                const double n = noise.next();
                lp += 0.35 * (n - lp);
                v = 0.6 * std::sin(phase) * std::exp(-t * 25.0) + 0.8 * (n - lp) * std::exp(-t * 13.0);
                break;
            }
            case 2:    // closed hat: high-passed noise, short
            case 3: {  // rim click
                const double n = noise.next();
                hp = n - prev;
                prev = n;
                v = kind == 2 ? hp * std::exp(-t * 40.0)
                              : (std::sin(2 * kPi * 1700.0 * t) + 0.5 * hp) * std::exp(-t * 90.0);
                break;
            }
            case 4:    // low tom
            case 5: {  // high tom
                const double base = kind == 4 ? 95.0 : 150.0;
                const double hz = base + base * 0.5 * std::exp(-t * 20.0);
                phase += 2 * kPi * hz / kRate;
                v = std::sin(phase) * std::exp(-t * 7.0) + (i < 80 ? 0.3 * noise.next() : 0.0);
                break;
            }
            case 6:    // crash: long bright noise
            case 7: {  // open hat
                const double n = noise.next();
                hp = n - prev;
                prev = n;
                const double metal = std::sin(2 * kPi * 3150.0 * t) * std::sin(2 * kPi * 4470.0 * t);
                v = (0.8 * hp + 0.3 * metal * n) * std::exp(-t * (kind == 6 ? 2.5 : 4.5));
                break;
            }
            case 8: {  // clap: three quick bursts then a short tail
                const double n = noise.next();
                lp += 0.5 * (n - lp);
                double env = std::exp(-std::fmod(t, 0.011) * 300.0) * (t < 0.033 ? 1.0 : 0.0) +
                             std::exp(-(t - 0.033) * 22.0) * (t >= 0.033 ? 0.7 : 0.0);
                v = (n - lp) * env;
                break;
            }
        }
        x[i] = v;
    }
    fadeTail(x, 0.05);
    return x;
}

std::vector<Zone> drumKit() {
    struct Hit {
        int note, kind;
        float gain, pan;
        const char* name;
    };
    const Hit hits[] = {
        {35, 0, 1.0f, 0.0f, "kick"},       {36, 0, 1.0f, 0.0f, "kick"},        {37, 3, 0.6f, 0.1f, "rim"},
        {38, 1, 0.9f, 0.05f, "snare"},     {39, 8, 0.8f, -0.1f, "clap"},       {40, 1, 0.9f, 0.05f, "snare"},
        {41, 4, 0.9f, -0.3f, "tomlo"},     {42, 2, 0.5f, 0.3f, "hatclosed"},   {43, 4, 0.9f, -0.2f, "tomlo"},
        {44, 2, 0.45f, 0.3f, "hatclosed"}, {45, 5, 0.9f, 0.0f, "tomhi"},       {46, 7, 0.5f, 0.3f, "hatopen"},
        {47, 5, 0.9f, 0.15f, "tomhi"},     {48, 5, 0.9f, 0.25f, "tomhi"},      {49, 6, 0.5f, -0.35f, "crash"},
        {50, 5, 0.9f, 0.35f, "tomhi"},     {51, 7, 0.4f, 0.35f, "hatopen"},    {52, 6, 0.45f, -0.4f, "crash"},
        {53, 7, 0.4f, 0.35f, "hatopen"},   {54, 2, 0.45f, -0.2f, "hatclosed"}, {55, 6, 0.45f, 0.2f, "crash"},
        {56, 3, 0.6f, -0.15f, "rim"},      {57, 6, 0.5f, 0.4f, "crash"},
    };
    // Keys outside the kit's range repeat the octave from note 36 up, so every
    // key plays a drum at its own pitch.
    std::vector<Hit> keys(std::begin(hits), std::end(hits));
    for (int note = -12; note <= 115; ++note) {
        if (note >= 35 && note <= 57) continue;
        Hit h = hits[1 + ((note - 36) % 12 + 12) % 12];
        h.note = note;
        keys.push_back(h);
    }
    std::vector<Zone> zones;
    Noise noise(23);
    std::vector<std::vector<double>> made(9);
    for (const Hit& h : keys) {
        if (made[h.kind].empty()) made[h.kind] = drum(h.kind, noise);
        Zone z;
        z.fileName = std::string("samples/DrumKit_") + h.name;
        z.keyLow = z.keyHigh = h.note + 12;
        z.pitchOffset = static_cast<float>(60 - h.note);  // every key plays its sound untransposed
        z.gainLeft = h.gain * (1.0f - h.pan);
        z.gainRight = h.gain * (1.0f + h.pan);
        z.samples = toPcm(made[h.kind]);
        zones.push_back(std::move(z));
    }
    return zones;
}

// ---- looped instruments: every partial on the loop grid ----

// The loader's loop crossfade halves a looped sample and the renderer applies
// the envelope gain twice to it, so looped zones get more gain to sit level
// with the one-shot sets.
constexpr float kLoopGain = 1.8f;

std::vector<double> loopBuffer() { return std::vector<double>(2 * kLoopHalf + 3, 0.0); }

std::vector<Zone> loopedSet(int set, int first, int last, double (*partialAmp)(int k, double hz, double f0),
                            const std::vector<double>& detunes, float gain, double spreadAmount) {
    std::vector<Zone> zones;
    Noise noise(static_cast<uint32_t>(100 + set));
    for (const Root& r : roots(first, last, 6)) {
        const double f = noteHz(r.note);
        const double f0 = snapToLoopGrid(f);
        std::vector<double> x = loopBuffer();
        std::vector<Partial> p;
        for (double cents : detunes) {
            const double fd = f0 * std::pow(2.0, cents / 1200.0);
            for (int k = 1; k * f0 < kMaxPartialHz; ++k) {
                const double amp = partialAmp(k, k * f0, f0);
                if (amp < 1e-4) continue;
                const double hz = cents == 0.0 ? k * f0 : snapToLoopGrid(k * fd);
                p.push_back({hz, amp / detunes.size(), 0.0, kPi * noise.next()});
            }
        }
        addPartials(x, p);
        Zone z = makeZone(fileFor(set, "", r.note), r, f0, true, std::move(x));
        // Every partial repeats exactly over the loop: it plays as it is, at
        // the level the loader's crossfade (which halves it) would give, and
        // without the crossfade's rounding, which ticked at every wrap.
        z.exactLoop = true;
        spread(z, spreadAmount, 0.5f * gain);
        zones.push_back(std::move(z));
    }
    return zones;
}

double organAmp(int k, double hz, double) {  // drawbars 16' 8' 4' 2 2/3' 2' 1'
    const double bar[] = {0, 1.0, 0.7, 0.45, 0.5, 0, 0.3, 0, 0.25};
    const double roll = hz > 5000.0 ? 5000.0 / hz : 1.0;
    return (k < 9 ? bar[k] : 0.0) * roll;
}
double padAmp(int k, double hz, double) {  // a sawtooth with its top rolled off
    return (1.0 / k) / (1.0 + std::pow(hz / 4000.0, 2.0));
}
double choirAmp(int k, double hz, double) {  // "ah": formants near 750, 1150 and 2800 Hz
    auto peak = [&](double c, double w, double g) { return g / (1.0 + std::pow((hz - c) / w, 2.0)); };
    return (peak(750, 180, 1.0) + peak(1150, 220, 0.6) + peak(2800, 350, 0.25) + peak(200, 150, 0.4)) /
           (1.0 + hz / 4000.0);
}
double sawAmp(int k, double hz, double) { return (1.0 / k) / (1.0 + std::pow(hz / 10000.0, 2.0)); }
double sineAmp(int k, double, double) { return k == 1 ? 1.0 : k == 2 ? 0.08 : k == 3 ? 0.03 : 0.0; }

}  // namespace

const SetInfo& setInfo(int set) { return kSets[std::clamp(set, 0, kNumSets - 1)]; }

std::vector<Zone> buildSet(int set) {
    switch (set) {
        case kTinePiano: return tinePiano();
        case kPluckString: return pluckString();
        case kMallet: return mallet();
        case kOrgan: return loopedSet(set, 24, 108, organAmp, {0.0}, kLoopGain, 0.1);
        case kStringPad: return loopedSet(set, 24, 108, padAmp, {0.0, -9.0, 8.0}, kLoopGain, 0.2);
        case kBass: return bass();
        case kBell: return bell();
        case kDrumKit: return drumKit();
        case kChoir: return loopedSet(set, 24, 108, choirAmp, {0.0, -7.0, 6.0}, kLoopGain, 0.15);
        case kSawLead: return loopedSet(set, 24, 108, sawAmp, {0.0, 5.0}, kLoopGain, 0.0);
        case kSoftSine: return loopedSet(set, 24, 108, sineAmp, {0.0}, kLoopGain, 0.0);
        default: return {};
    }
}

std::string descriptorText(const std::string& title, const std::vector<Zone>& zones) {
    ivorel::DescriptorText d;
    d.extended = std::any_of(zones.begin(), zones.end(), [](const Zone& z) { return z.exactLoop; });
    d.title = title;
    for (std::size_t i = 0; i < zones.size(); ++i) {
        const Zone& z = zones[i];
        ivorel::DescriptorRecord r;
        r.file1.name = z.fileName;
        r.file1.looped = z.looped ? "1" : "0";
        r.file1.lengthHint = std::to_string(z.samples.size());
        r.keyLow = std::to_string(z.keyLow);
        r.keyHigh = std::to_string(z.keyHigh);
        r.velocityLow = std::to_string(z.velocityLow);
        r.velocityHigh = std::to_string(z.velocityHigh);
        r.gainLeft = ivorel::fixedDecimal(z.gainLeft, 4);
        r.gainRight = ivorel::fixedDecimal(z.gainRight, 4);
        r.pitchOffset = ivorel::fixedDecimal(z.pitchOffset, 1);
        r.tune = ivorel::fixedDecimal(z.tune, 5);
        d.records.push_back(std::move(r));
        if (z.exactLoop && z.samples.size() > 3)
            d.rules.push_back({i, "loop=0," + std::to_string(z.samples.size() - 3)});
    }
    return ivorel::writeDescriptor(d);
}

bool writeSampleSets(const std::string& folder, std::string& error, uint64_t* bytesWritten) {
    uint64_t total = 0;
    auto writeText = [&](const std::string& path, const std::string& text) {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f << text;
        total += text.size();
        if (!f) error = "cannot write " + path;
        return static_cast<bool>(f);
    };
    ::mkdir((folder + "/samples").c_str(), 0755);
    // The sets are independent: synthesise them side by side.
    std::vector<std::vector<Zone>> built(kNumSets);
    {
        std::vector<std::thread> workers;
        for (int s = 0; s < kNumSets; ++s) workers.emplace_back([&built, s] { built[s] = buildSet(s); });
        for (std::thread& t : workers) t.join();
    }
    std::string list;
    for (int s = 0; s < kNumSets; ++s) {
        list += std::string("<") + kSets[s].name + ">\n";
        const std::vector<Zone>& zones = built[s];
        for (const Zone& z : zones) {
            bool shared = false;  // drum keys share one file per sound
            for (const Zone& o : zones) {
                if (&o == &z) break;
                if (o.fileName == z.fileName) shared = true;
            }
            if (shared) continue;
            const std::string path = folder + "/" + z.fileName + ".raw";
            std::ofstream f(path, std::ios::binary | std::ios::trunc);
            std::vector<uint8_t> bytes(z.samples.size() * 2);
            for (size_t i = 0; i < z.samples.size(); ++i) {
                const uint16_t u = static_cast<uint16_t>(z.samples[i]);
                bytes[2 * i] = static_cast<uint8_t>(u & 0xFF);
                bytes[2 * i + 1] = static_cast<uint8_t>(u >> 8);
            }
            f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            total += bytes.size();
            if (!f) {
                error = "cannot write " + path;
                return false;
            }
        }
        if (!writeText(folder + "/" + kSets[s].name + ".SF.txt", descriptorText(kSets[s].name, zones))) return false;
    }
    if (!writeText(folder + "/sf.txt", list)) return false;
    if (bytesWritten) *bytesWritten = total;
    return true;
}

}  // namespace content
