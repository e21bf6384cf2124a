#include "core/base/ParameterUnits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/base/Curve.h"
#include "core/base/Parameters.h"

namespace ivorel {

double volumeGain(float v) {
    if (v <= 0.5f) return 16.f * v;
    // Above the midpoint the gain is a double; each sample times it is
    // rounded to float when stored.
    return 16 * (5.5 * SignedCurve(2 * (v - 0.5)) + 0.5);
}

float envelopeTime(float x) {
    // The constants are doubles: both branches are evaluated in double and
    // rounded to float once; the square of 2x is a float product.
    if (x < 0.5f) {
        const float t = 2.f * x;
        return static_cast<float>(3.0 * 0.2 * (t * t));
    }
    return static_cast<float>(3.0 * ((x - 0.5) * 1.6 + 0.2));
}

float releaseTime(float x) { return std::max(33.f * (x == x ? SignedCurve(x) : 0.f), 0.05f); }

double filterCornerHz(float envelope) {
    // Each of the four poles is y += f (x - y) with f = curve * 40000 / rate.
    // With no resonance the filter is down 3 dB where each pole is down
    // 3/4 dB: |H|^2 = f^2 / (1 - 2 g cos w + g^2) = 2^(-1/4), g = 1 - f.
    constexpr double kRate = 44100.0;
    const double f = std::min(static_cast<double>(SignedCurve(envelope)) * 40000.0 / kRate, 0.99);
    const double g = 1.0 - f;
    const double c = (1.0 + g * g - f * f * std::pow(2.0, 0.25)) / (2.0 * g);
    if (c <= -1.0) return kRate / 2;  // never 3 dB down below half the sample rate
    return std::acos(std::min(c, 1.0)) * kRate / (2.0 * 3.141592653589793);
}

double effectLfoHz(float rate, int shape, int multiplier) {
    shape = shape > 6 ? shape - 7 : shape;
    // Table entries advanced per slice at full rate; 4096 entries are one cycle.
    const double speed = shape == 0 ? 4096.0 : (shape >= 2 && shape <= 5) ? 409.0 : 40.9;
    const double slice = 440.0 / 44100.0;  // seconds per slice (trunc(rate * 0.01f) frames)
    const float r = rate < 0.f ? 0.f : rate > 1.f ? 1.f : rate;
    return multiplier * static_cast<double>(SignedCurve(r)) * speed / 4096.0 / slice;
}

namespace {

std::string format(const char* f, double v) {
    char text[48];
    std::snprintf(text, sizeof text, f, v);
    return text;
}

std::string seconds(double s) {
    if (s < 0.9995) return format("%.0f ms", s * 1000.0);
    return format(s < 9.995 ? "%.2f s" : "%.1f s", s);
}

std::string hertz(double hz) {
    if (hz >= 999.5) return format(hz < 9995 ? "%.2f kHz" : "%.1f kHz", hz / 1000.0);
    return format(hz < 0.995 ? "%.3f Hz" : hz < 9.995 ? "%.2f Hz" : "%.0f Hz", hz);
}

std::string percent(double x) { return format("%.0f %%", x * 100.0); }

std::string decibels(double gain) {
    if (!(gain > 1e-6)) return "-inf dB";
    return format("%+.1f dB", 20.0 * std::log10(gain));
}

std::string semitones(double st) {
    const double r = std::round(st);
    if (std::fabs(st - r) < 0.005) return format(std::fabs(r) == 1.0 ? "%+.0f semitone" : "%+.0f semitones", r);
    return format("%+.2f semitones", st);
}

// What the first stage of an effect type is, for the effect parameters.
enum class Family { Phaser, Flanger, Bank, Reverb, Crossfade, Sub, Amp, Pitch, Distortion };

Family familyOf(int t) {
    if (t == 0 || (t >= 11 && t <= 18) || t == 27 || t == 28) return Family::Phaser;
    if (t == 1 || (t >= 19 && t <= 26)) return Family::Flanger;
    if (t >= 2 && t <= 9) return Family::Bank;
    if (t == 10) return Family::Reverb;
    if (t >= 29 && t <= 46) return Family::Crossfade;
    if (t == 47 || (t >= 50 && t <= 76)) return Family::Sub;
    if (t == 48) return Family::Amp;
    if (t == 49) return Family::Pitch;
    return Family::Distortion;
}

float unit(float v) { return v != v ? 0.f : v < 0.f ? 0.f : v > 1.f ? 1.f : v; }

}  // namespace

std::string parameterValueText(int index, float value, int effectType, int shape) {
    if (!isSoundParameter(index)) return "";
    const float v = unit(value);
    const Family family = familyOf(effectType);
    switch (index) {
        case kAttack: return seconds(envelopeTime(std::max(v, 0.03f)));
        case kDecay:
        case kFAttack:
        case kFDecay: return seconds(envelopeTime(v));
        case kRelease:
        case kFRelease: return seconds(releaseTime(v));
        case kSustain: return decibels(v);
        case kCutoff: return hertz(filterCornerHz(0.5f * v + 0.5f));
        case kCoarse: return semitones(v * 24.0 - 12.0);
        case kFine: return format("%+.0f cents", (v - 0.5) * 100.0);
        case kEnsAmount:
            // The two channels' copies are retuned by 1 + 0.025 x and 1 - 0.015 x.
            return format("%+.0f", 1200.0 * std::log2(1.0 + 0.025 * std::max(v, 0.001f))) +
                   format(" / %+.0f cents", 1200.0 * std::log2(1.0 - 0.015 * std::max(v, 0.001f)));
        case kEnsMix: return v < 0.01f ? "off" : percent(v);
        case kEffBase:
            switch (family) {
                case Family::Flanger: return format("%.1f ms", v * 306.0 / 44.1);
                case Family::Pitch: return semitones(12.0 * std::log2((v + 1.0) / 2.0));
                case Family::Reverb: return percent(v) + " bright";
                case Family::Crossfade: return percent(v) + " first";
                case Family::Sub:
                case Family::Amp:
                case Family::Distortion: return "not used";
                default: return percent(v);
            }
        case kEffRate: {
            if (family == Family::Reverb) return "not used";
            const int multiplier =
                family == Family::Flanger || family == Family::Bank || family == Family::Distortion ? 2 : 1;
            return hertz(effectLfoHz(v, shape, multiplier));
        }
        case kEffDepth: return family == Family::Reverb ? percent(v) + " room" : percent(v);
        case kEffFeed:
            switch (family) {
                case Family::Phaser: return percent(0.79794 * v);
                case Family::Flanger: return percent(0.995 * v);
                case Family::Bank: return percent(v);
                default: return "not used";
            }
        case kEffMix:
            if (family == Family::Distortion) return percent(v) + " drive";
            if (family == Family::Sub || family == Family::Amp) return percent(v);
            return v < 0.01f ? "off" : percent(v);
        case kLfoRate: return hertz(v * 0.1 / (440.0 / 44100.0));
        case kLfoDepth: return format("+-%.2f semitones", v);
        case kDelTime1:
        case kDelTime2: return seconds(static_cast<double>(v) * v);
        case kDelMix1:
        case kDelMix2: {
            const double m = v < 0.5f ? 2.0 * v * 2.0 * v * 0.5 : v;
            return m < 0.0005 ? "off" : percent(m);
        }
        case kVol: return decibels(volumeGain(v));
        default: return percent(v);  // Velo, Reso, fSustain, fAmount, fVelo, DelFeed
    }
}

}  // namespace ivorel
