// Real-time factor of the effect stages (ensemble, chain, DC blocker, delays)
// for every effect type, on a stereo signal at 44.1 kHz in 440-frame slices.
// Usage: bench_effects [seconds of audio per type, default 2]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "effects/Effects.h"

using namespace ivorel;

// Times four effect stages for each effect type in turn. A source second of sines and noise is
// built once. Each type then gets its own Effects object and parameter set, and the four stages
// run in place over copied slices, in the order ensemble, chain, DC blocker, delays. Only the
// stage calls are timed, and the summed times become two speed factors per type, which are finally
// sorted to list the slowest.
int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    // The negated test also rejects NaN, and atof gives 0 for text that is not a number, so both
    // end in the usage message.
    if (!(seconds > 0.0)) {
        std::fprintf(stderr, "usage: bench_effects [SECONDS per type, default 2]\n");
        return 2;
    }
    const float rate = 44100.f;
    const int len = 440;
    // Whole slices only: 2 s gives 88200 / 440 = 200.45, so 200 slices run.
    const int slices = static_cast<int>(seconds * rate / len);

    // A few seconds of input, reused cyclically: two sines and noise.
    const int srcLen = 44100;
    std::vector<float> srcL(srcLen), srcR(srcLen);
    uint32_t noise = 1;
    for (int i = 0; i < srcLen; ++i) {
        noise = noise * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly. Dividing by 2^24 gives 0 to just under 1, so the
        // noise lies in -0.05 to just under 0.05, and both channels get the same value.
        const float nz = (static_cast<float>(noise >> 8) / 16777216.f - 0.5f) * 0.1f;
        srcL[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 220 * i / rate)) + nz;
        srcR[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 331 * i / rate)) + nz;
    }

    struct Result {
        int type;
        double factor;     // audio time over wall-clock time
        double cpuFactor;  // audio time over processor time (ignores time other programs took)
    };
    std::vector<Result> results;
    std::vector<float> l(len), r(len);
    DenormalOffset denormal;
    std::printf("%-50s %12s %12s\n", "effect type", "x real time", "(cpu time)");
    for (int type = 0; type < kEffectTypeCount; ++type) {
        // A new object per type keeps delay tails and filter state of one type out of the next
        // measurement.
        Effects fx(rate);
        SliceContext ctx;
        for (float& v : ctx.v) v = 0.f;
        ctx.v[kEffType] = static_cast<float>(type);
        ctx.v[kEffBase] = 0.3f;
        ctx.v[kEffRate] = 0.6f;
        ctx.v[kEffDepth] = 0.7f;
        ctx.v[kEffFeed] = 0.5f;
        ctx.v[kEffMix] = 0.5f;
        ctx.v[kEffShape] = 7.f;  // SineRF: also exercises the feedback glide
        ctx.v[kEnsAmount] = 0.5f;
        ctx.v[kEnsMix] = 0.5f;
        ctx.v[kDelTime1] = 0.5f;
        ctx.v[kDelFeed1] = 0.5f;
        ctx.v[kDelMix1] = 0.3f;
        ctx.v[kDelTime2] = 0.6f;
        ctx.v[kDelFeed2] = 0.5f;
        ctx.v[kDelMix2] = 0.3f;
        ctx.sampleRate = rate;
        ctx.denormal = &denormal;

        double elapsed = 0.0, cpu = 0.0;
        float sink = 0.f;
        for (int s = 0; s < slices; ++s) {
            // The remainder stays below 43660, so a slice of 440 frames ends inside the source.
            // Slice 100 starts at 44000 % 43660 = 340.
            const int off = (s * len) % (srcLen - len);
            // The stages overwrite their buffers, so fresh input is copied in before the clocks
            // start.
            std::copy(srcL.begin() + off, srcL.begin() + off + len, l.begin());
            std::copy(srcR.begin() + off, srcR.begin() + off + len, r.begin());
            ctx.sliceCounter = static_cast<uint32_t>(s);
            ctx.renderedFrames = static_cast<uint32_t>(s * len);
            const std::clock_t c0 = std::clock();
            const auto t0 = std::chrono::steady_clock::now();
            fx.ensemble(l.data(), r.data(), 0, len, ctx);
            fx.chain(l.data(), r.data(), 0, len, ctx);
            fx.dcBlocker(l.data(), r.data(), 0, len, ctx);
            fx.delay(l.data(), r.data(), 0, len, ctx);
            const auto t1 = std::chrono::steady_clock::now();
            cpu += static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
            elapsed += std::chrono::duration<double>(t1 - t0).count();
            // Using the output keeps the work observable, and a NaN or infinity picked up here
            // persists in the sum and is flagged in the printed row.
            sink += l[len / 2] + r[len / 3];
        }
        // Taken from the slices really run, not the requested seconds: 200 slices are 1.995 s.
        const double audio = static_cast<double>(slices) * len / rate;
        const double factor = audio / elapsed;
        // The processor clock can be too coarse to register a short run; 0 is printed then instead
        // of dividing by zero.
        const double cpuFactor = cpu > 0 ? audio / cpu : 0.0;
        results.push_back({type, factor, cpuFactor});
        std::printf("%-50s %12.1f %12.1f%s\n", effectTypeName(type), factor, cpuFactor,
                    std::isfinite(sink) ? "" : "  (non-finite output)");
    }
    std::sort(results.begin(), results.end(), [](const Result& a, const Result& b) { return a.factor < b.factor; });
    std::printf("\nslowest five:\n");
    // Relies on there being at least five effect types.
    for (int i = 0; i < 5; ++i)
        std::printf("  %-48s %10.1f x (cpu %.1f x)\n", effectTypeName(results[i].type), results[i].factor,
                    results[i].cpuFactor);
    return 0;
}
