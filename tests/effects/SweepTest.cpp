// Every effect type, at two sample rates, with parameter values at the ends
// of their range, beyond it, huge and NaN: the output must stay finite and
// bounded, and nothing may read or write outside its arrays (run this under
// the sanitizer build as well).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "effects/Effects.h"
#include "tests/effects/EffectsTestUtil.h"

namespace ivorel::test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct ParamCase {
    const char* what;
    float base, rate, depth, feed, mix, shape;
    float ens, del;  // ensemble amount and mix; delay feedback and mix
    float delTime;   // delay time, short enough for the echoes to show up
    double seconds;
    float bound;  // largest |output| accepted
};

// The signal peaks near 1.2, so within-range parameters must stay well below
// the bounds; huge values only need to stay finite and moderate.
const ParamCase kCases[] = {
    {"all zero", 0, 0, 0, 0, 0, 0, 0, 0, 0.05f, 0.05, 100},
    {"all one, StepRF", 1, 1, 1, 1, 1, 13, 1, 1, 0.05f, 0.1, 100},
    {"all one, SineRF", 1, 1, 1, 1, 1, 7, 1, 1, 0.05f, 0.1, 100},
    // At rate 1 the Sine index creeps backward through the fourth quarter,
    // where the feedback gain glides to 1 - feed = 1 and stays there.
    {"RF with zero feed (gain 1)", 0.5f, 1, 1, 0, 1, 7, 0.5f, 0.5f, 0.05f, 0.4, 1000},
    {"typical, RandRF", 0.3f, 0.7f, 0.8f, 0.9f, 0.6f, 8, 0.5f, 0.6f, 0.05f, 0.1, 100},
    {"beyond the range", -0.5f, 1.5f, 1.5f, 1.5f, 1.5f, 20, 1.5f, 1.5f, 0.05f, 0.15, 1e4},
    {"negative", -1.f, -1.f, -1.f, -1.f, -1.f, -3, -1.f, -1.f, 0.05f, 0.1, 1e4},
    // Long enough for a feedback loop with a gain above 1 to show itself.
    {"huge", 1e30f, 1e30f, -1e30f, 1e30f, 1e30f, 1e30f, 1e30f, 1e30f, 1e30f, 0.3, 1e5},
    {"infinite", kInf, -kInf, kInf, kInf, kInf, -kInf, kInf, kInf, kInf, 0.03, 1e5},
    {"NaN", kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, 0.03, 1e4},
};

// Two sines, a little noise, a DC offset and a click every 0.1 s.
void richSignal(float* l, float* r, int n, uint32_t frame0, float rate, uint32_t& noise) {
    for (int i = 0; i < n; ++i) {
        const double t = (frame0 + i) / static_cast<double>(rate);
        noise = noise * 1664525u + 1013904223u;
        const float nz = (static_cast<float>(noise >> 8) / 16777216.f - 0.5f) * 0.2f;
        const float click = ((frame0 + i) % static_cast<uint32_t>(rate / 10)) == 0 ? 0.5f : 0.f;
        l[i] = 0.4f * static_cast<float>(std::sin(2 * M_PI * 220 * t)) +
               0.2f * static_cast<float>(std::sin(2 * M_PI * 3300 * t)) + nz + 0.05f + click;
        r[i] = 0.4f * static_cast<float>(std::sin(2 * M_PI * 330 * t + 1)) +
               0.2f * static_cast<float>(std::sin(2 * M_PI * 7000 * t)) + nz - 0.05f + click;
    }
}

class EveryEffectType : public ::testing::TestWithParam<int> {};

TEST_P(EveryEffectType, StaysFiniteAndBoundedForExtremeParameters) {
    const int type = GetParam();
    for (float rate : {44100.f, 96000.f}) {
        for (const ParamCase& pc : kCases) {
            SCOPED_TRACE(std::string(pc.what) + " at " + std::to_string(static_cast<int>(rate)) + " Hz");
            Effects fx(rate);
            Slice s(rate);
            s.set(kEffType, static_cast<float>(type));
            s.set(kEffBase, pc.base).set(kEffRate, pc.rate).set(kEffDepth, pc.depth);
            s.set(kEffFeed, pc.feed).set(kEffMix, pc.mix).set(kEffShape, pc.shape);
            s.set(kEnsAmount, pc.ens).set(kEnsMix, pc.ens).set(kLfoRate, pc.rate).set(kLfoDepth, pc.depth);
            for (int k : {kDelFeed1, kDelMix1, kDelFeed2, kDelMix2}) s.set(k, pc.del);
            s.set(kDelTime1, pc.delTime).set(kDelTime2, pc.delTime * 1.3f);

            const int len = static_cast<int>(rate * 0.01f);  // driver slice length
            const int blocks = static_cast<int>(pc.seconds * rate / (3 * len)) + 1;
            std::vector<float> l(3 * len), r(3 * len);
            uint32_t noise = 12345, frame = 0;
            float worst = 0.f, chainWorst = 0.f;
            bool finite = true;
            for (int b = 0; b < blocks; ++b) {
                richSignal(l.data(), r.data(), 3 * len, frame, rate, noise);
                for (int start = 0; start < 3 * len; start += len) {
                    s.ctx.renderedFrames = frame;
                    s.ctx.sliceCounter = frame / static_cast<uint32_t>(len);
                    const DistortionSetup dist = fx.voiceModulation().distortionSetup(s.ctx);
                    const float vib = fx.voiceModulation().advancePitchLfo(s.ctx);
                    finite = finite && std::isfinite(dist.amount) && std::isfinite(dist.mix) && std::isfinite(vib);
                    fx.ensemble(l.data(), r.data(), start, len, s.ctx);
                    fx.chain(l.data(), r.data(), start, len, s.ctx);
                    // The delays can hide the chain (fully wet, half a second
                    // late), so the chain's own output is checked as well.
                    for (int i = start; i < start + len; ++i) {
                        finite = finite && std::isfinite(l[i]) && std::isfinite(r[i]);
                        chainWorst = std::fmax(chainWorst, std::fmax(std::fabs(l[i]), std::fabs(r[i])));
                    }
                    fx.dcBlocker(l.data(), r.data(), start, len, s.ctx);
                    fx.delay(l.data(), r.data(), start, len, s.ctx);
                    frame += len;
                }
                for (int i = 0; i < 3 * len; ++i) {
                    finite = finite && std::isfinite(l[i]) && std::isfinite(r[i]);
                    worst = std::fmax(worst, std::fmax(std::fabs(l[i]), std::fabs(r[i])));
                }
                if (!finite) break;
            }
            EXPECT_TRUE(finite);
            EXPECT_LE(worst, pc.bound);
            EXPECT_LE(chainWorst, pc.bound);

            EXPECT_TRUE(std::isfinite(fx.feedbackGain()));
            EXPECT_GE(fx.feedbackGain(), 0.f);
            EXPECT_LE(fx.feedbackGain(), 1.f);
        }
    }
}

// 0..132 are the menu entries; -1, 133 and 500 select nothing in the chain.
INSTANTIATE_TEST_SUITE_P(Types, EveryEffectType, ::testing::Range(-1, 134),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param < 0 ? std::string("minus1") : "type" + std::to_string(info.param);
                         });
INSTANTIATE_TEST_SUITE_P(OutOfMenu, EveryEffectType, ::testing::Values(500));

}  // namespace
}  // namespace ivorel::test
