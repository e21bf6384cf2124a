// Sample preparation: normalisation, fade-out and seamless loop on telling
// values; the raw-sample loader against a plain per-sample form of the same
// preparation kept here (read in 1024-word chunks, normalise, fade or loop
// with a scratch copy and integer division), over random files; and what the
// loader does with things that are not regular files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <thread>
#include <vector>

#include "engine/SamplePreparation.h"
#include "tests/engine/EngineFixture.h"

using namespace ivorel;
using enginetest::TempFolder;

namespace {

// --- the plain form ---

int16_t plainScale(int16_t s, float gain) {
    // Dividing by 32768 and multiplying by 32767 shrinks values slightly even at gain 1: 8000
    // becomes 7999.76 and is cut to 7999. Expected values in the tests below have to allow for
    // this.
    const double v = static_cast<double>(s) / 32768.0 * static_cast<double>(gain) * 32767.0;
    // Held before the narrowing cast, which would otherwise wrap. With a peak of 1 the gain is
    // 32767, so a sample of -32768 reaches about -1.07e9, which fits 32 bits but not 16.
    if (!(v > -32768.0)) return -32768;
    if (v >= 32767.0) return 32767;
    return static_cast<int16_t>(static_cast<int32_t>(v));
}

// Fades the first half in and the second half out, then adds the result to itself rotated by half
// a length. The two ends of the output then come mostly from s[h - 1] and s[h], neighbours in the
// source, while the source's own start and end carry weights near zero.
void plainLoop(int16_t* s, uint32_t n) {
    const uint32_t h = n / 2;
    // Lengths 0 and 1 return untouched: h is the divisor below, and n = 0 would break the modulo
    // as well.
    if (h == 0) return;
    std::vector<int16_t> w(n);
    // The 64-bit product keeps the sign, which s[i] * i in uint32_t would lose, and leaves room
    // for long loops: 32767 * 100000 does not fit int32_t. The division truncates towards zero.
    for (uint32_t i = 0; i < h; ++i) w[i] = static_cast<int16_t>(static_cast<int64_t>(s[i]) * i / h);
    // For odd n this part is one sample longer and its last weight is 0: n = 5 gives h = 2 and
    // weights 1, 0.5, 0. For even n the last weight is 1 / h.
    for (uint32_t i = h; i < n; ++i) {
        const double weight = 1.0 - static_cast<double>(i - h) / static_cast<double>(h);
        w[i] = static_cast<int16_t>(static_cast<int32_t>(s[i] * weight));
    }
    // Each term is halved before the addition so that the sum fits 16 bits. Both halvings
    // truncate, so 3 and 3 give 2, not 3; halving the sum instead would change the samples.
    for (uint32_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(w[(h + i) % n] / 2 + w[i] / 2);
}

// Fade and loop exclude each other, and either one runs after normalisation. Each step truncates,
// so another order would give other samples. A path that cannot be opened yields an empty vector,
// just as an empty file does.
std::vector<int16_t> plainLoad(const std::string& path, bool looped) {
    std::vector<int16_t> s;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return s;
    unsigned char buf[2048];
    for (;;) {
        // Items are two bytes long, so fread does not count a trailing odd byte and it is dropped.
        const std::size_t got = std::fread(buf, 2, 1024, f);
        for (std::size_t i = 0; i < got && s.size() < kMaxSampleFrames; ++i)
            s.push_back(static_cast<int16_t>(static_cast<uint16_t>(buf[2 * i] | (buf[2 * i + 1] << 8))));
        // A file of exactly 1024 words takes a second read, which returns 0 and ends the loop.
        if (got < 1024) break;
    }
    std::fclose(f);
    const uint32_t n = static_cast<uint32_t>(s.size());
    int32_t peak = 0;
    // -32768 does not count towards the peak: its magnitude has no positive 16-bit counterpart and
    // would push the gain just below 1.
    for (int16_t x : s)
        if (x != -32768) peak = std::max<int32_t>(peak, std::abs(x));
    // The peak stays 0 for silence, for nothing but -32768, and for a mix of the two. Such samples
    // are kept as read, and the division by zero is avoided.
    if (peak > 0) {
        const float gain = 32767.f / static_cast<float>(peak);
        for (int16_t& x : s) x = plainScale(x, gain);
    }
    // The length test also keeps the unsigned n - kFadeFrames from wrapping on short samples.
    if (!looped && n >= kFadeFrames) {
        float factor = 1.f;
        for (uint32_t i = n - kFadeFrames; i < n; ++i) {
            s[i] = plainScale(s[i], factor);
            // Lowered step by step in float, so rounding builds up along the fade. Computing each
            // factor afresh from i could differ in the last bits and move a truncated sample by
            // one.
            factor -= 1.f / static_cast<float>(kFadeFrames);
        }
    }
    // Three samples at the end are reserved for a copy of the loop's start, so four is the
    // shortest length that leaves a period of at least 1.
    if (looped && n >= 4) {
        const uint32_t period = n - 3;
        plainLoop(s.data(), period);
        // Ascending order matters for periods below 3: with n = 4 the period is 1, and s[1], s[2]
        // and s[3] are each copied from the sample just written, so all hold s[0].
        for (uint32_t k = 0; k < 3; ++k) s[period + k] = s[k];
    }
    return s;
}

// --- random files ---

enum class Content { Noise, Quiet, Silence, Minimum, SilenceAndMinimum, Constant, Sine };

std::vector<int16_t> makeSamples(Content c, uint32_t n, std::mt19937& rng) {
    std::vector<int16_t> s(n, 0);
    // With n = 0 the upper bound would be -1, which the distribution does not allow; 0 stands in,
    // and the n tests below keep pos from being used as an index.
    std::uniform_int_distribution<int> full(-32768, 32767), tiny(-3, 3), pos(0, n ? static_cast<int>(n) - 1 : 0);
    switch (c) {
        case Content::Noise:
            for (int16_t& x : s) x = static_cast<int16_t>(full(rng));
            break;
        case Content::Quiet:  // peaks of 1..3: the largest gains
            for (int16_t& x : s) x = static_cast<int16_t>(tiny(rng));
            break;
        case Content::Silence: break;
        case Content::Minimum: std::fill(s.begin(), s.end(), int16_t(-32768)); break;
        case Content::SilenceAndMinimum:
            // Positions may repeat, so there are between one and five minimums. The peak over the
            // rest is 0, which takes the path without any gain.
            for (int k = 0; k < 5 && n; ++k) s[static_cast<std::size_t>(pos(rng))] = -32768;
            break;
        case Content::Constant: std::fill(s.begin(), s.end(), int16_t(-12345)); break;
        case Content::Sine: {
            // Amplitudes run from 100 to 32099, so the sine fits 16 bits and normalisation has a
            // different gain to find each time.
            const double level = 100 + rng() % 32000;
            for (uint32_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(level * std::sin(0.0123 * i));
            break;
        }
    }
    // Full-scale minimums among the others: they scale past 16 bits.
    if (c == Content::Noise || c == Content::Quiet || c == Content::Sine)
        for (int k = 0; k < 3 && n; ++k) s[static_cast<std::size_t>(pos(rng))] = -32768;
    return s;
}

TEST(SampleLoad, SameSamplesAsThePlainFormOverRandomFiles) {
    TempFolder f;
    // A fixed seed lets a failing file be produced again.
    std::mt19937 rng(20241);
    // Short, around the fade length, even and odd, and longer than the loop tile.
    std::vector<uint32_t> lengths = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 17, 4409, 4410, 4411, 4413, 2048 + 3, 2049 + 3};
    for (int k = 0; k < 24; ++k) lengths.push_back(1 + rng() % 150000);
    const Content contents[] = {
        Content::Noise,    Content::Quiet, Content::Silence, Content::Minimum, Content::SilenceAndMinimum,
        Content::Constant, Content::Sine};
    int files = 0;
    // 41 lengths with 7 contents make 287 files, each loaded both as a one-shot and as a loop.
    for (uint32_t n : lengths) {
        for (Content c : contents) {
            const std::vector<int16_t> raw = makeSamples(c, n, rng);
            std::vector<uint8_t> bytes;
            for (int16_t x : raw) {
                // Low byte first, whatever the host's byte order: -2 is written as fe ff.
                bytes.push_back(static_cast<uint8_t>(x & 0xff));
                bytes.push_back(static_cast<uint8_t>((x >> 8) & 0xff));
            }
            if (files % 2) bytes.push_back(0x5a);  // a trailing odd byte on every other file
            const std::string name = "s" + std::to_string(files++) + ".raw";
            f.writeBytes(name, bytes);
            for (bool looped : {false, true}) {
                const std::vector<int16_t> want = plainLoad(f.path(name), looped);
                const LoadedSample got = loadRawSample(f.path(name), looped);
                ASSERT_EQ(got.frames, want.size()) << name << " looped " << looped;
                // The pointer is null exactly when no whole sample was read, which includes a file
                // holding just the stray byte.
                ASSERT_EQ(got.samples != nullptr, !want.empty()) << name;
                for (uint32_t i = 0; i < got.frames; ++i)
                    ASSERT_EQ(got.samples[i], want[i])
                        << name << " (" << n << " samples, content " << static_cast<int>(c) << ", looped " << looped
                        << ") sample " << i;
            }
        }
    }
}

// Calls the two in-place steps directly, without a file or the three repeated samples. This
// reaches lengths such as 0, where data() may be null, and odd lengths, where the halves differ in
// size.
TEST(SampleLoad, PreparationStepsMatchThePlainForm) {
    std::mt19937 rng(7);
    for (uint32_t n : {0u, 1u, 2u, 3u, 10u, 1023u, 1024u, 1025u, 2049u, 2050u, 9999u, 44101u}) {
        for (Content c : {Content::Noise, Content::Quiet, Content::SilenceAndMinimum}) {
            const std::vector<int16_t> raw = makeSamples(c, n, rng);
            std::vector<int16_t> a = raw, b = raw;
            plainLoop(a.data(), n);
            makeSeamlessLoop(b.data(), n);
            ASSERT_EQ(a, b) << "loop of " << n;

            // Both copies start again from raw, since the loop step has overwritten them.
            a = raw;
            b = raw;
            int32_t peak = 0;
            for (int16_t x : a)
                if (x != -32768) peak = std::max<int32_t>(peak, std::abs(x));
            if (peak > 0)
                for (int16_t& x : a) x = plainScale(x, 32767.f / static_cast<float>(peak));
            normaliseSample(b.data(), n);
            ASSERT_EQ(a, b) << "normalised " << n;
        }
    }
}

// A sample file that is not a regular file reads as missing, at once: the
// loader runs on the audio thread, and opening a FIFO without a writer would
// otherwise wait for one.
TEST(SampleLoad, OnlyRegularFilesAreRead) {
    // Each load runs on a second thread, so that one which blocks shows up as a timeout instead of
    // hanging the test run.
    TempFolder f;
    ASSERT_EQ(mkfifo(f.path("fifo.raw").c_str(), 0600), 0);
    std::filesystem::create_directory(f.path("folder.raw"));
    // /dev/zero opens at once but never reaches an end of file, so it checks a different way of
    // getting stuck than the FIFO does.
    std::filesystem::create_symlink("/dev/zero", f.path("device.raw"));
    f.writeRaw("real", enginetest::constantSamples(100, 1000));
    std::filesystem::create_symlink(f.path("real.raw"), f.path("link.raw"));

    for (const char* name : {"fifo.raw", "folder.raw", "device.raw", "absent.raw"}) {
        auto load = std::async(std::launch::async, [&] { return loadRawSample(f.path(name), false); });
        if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Let the blocked open return before failing.
            std::ofstream(f.path(name)) << "xx";
            // FAIL returns from the test, and the future's destructor then waits for the thread.
            // That is why the write above has to release the open first.
            FAIL() << name << " held the loader";
        }
        const LoadedSample s = load.get();
        EXPECT_EQ(s.samples, nullptr) << name;
        EXPECT_EQ(s.frames, 0u) << name;
    }
    const LoadedSample linked = loadRawSample(f.path("link.raw"), false);
    EXPECT_EQ(linked.frames, 100u);  // a link to a regular file is that file

    if (geteuid() != 0) {  // permissions do not hold the superuser back
        std::filesystem::permissions(f.path("real.raw"), std::filesystem::perms::none);
        EXPECT_EQ(loadRawSample(f.path("real.raw"), false).frames, 0u);
    }
}

// Through a set load: the FIFO zone keeps its ranges and renders nothing, the
// others load.
TEST(SampleLoad, FifoInPlaceOfASampleInASet) {
    TempFolder f;
    ASSERT_EQ(mkfifo(f.path("a.raw").c_str(), 0600), 0);
    f.writeRaw("b", enginetest::constantSamples(5000, 700));
    enginetest::Record r;
    r.layers = 2;
    enginetest::writeSets(f, {{"Set", enginetest::descriptorText({r})}});
    SoundEngine e;
    e.loadSampleSetList(f.root);
    // The load runs on its own thread so that waiting on the FIFO can be detected.
    auto load = std::async(std::launch::async, [&] { e.loadSampleSet(0); });
    if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        std::ofstream(f.path("a.raw")) << "xx";
        // The worker still uses e and f, so it has to finish before the test returns and destroys
        // them.
        load.wait();
        FAIL() << "the set load waited on the FIFO";
    }
    ASSERT_EQ(e.zoneCount(), 2);
    EXPECT_FALSE(e.zone(0).hasSamples());
    EXPECT_EQ(e.zone(0).playLength, 0u);
    EXPECT_EQ(e.zone(1).frameCount, 5000u);
}

// --- sample preparation ---

TEST(SamplePreparation, NormalisationIgnoresMinimumAndKeepsSilence) {
    std::vector<int16_t> s = {1000, -2000, 500, -32768, 0};
    normaliseSample(s.data(), 5);
    const float gain = 32767.f / 2000.f;
    // Repeats the scaling formula instead of fixed numbers: 1000 comes to about 16383.00002, so
    // close to a whole number that the float rounding of gain decides what truncation leaves.
    auto expected = [&](int x) { return static_cast<int16_t>(static_cast<int>(x / 32768.0 * gain * 32767.0)); };
    EXPECT_EQ(s[0], expected(1000));
    EXPECT_EQ(s[1], expected(-2000));
    EXPECT_NEAR(s[1], -32766, 1);
    EXPECT_EQ(s[2], expected(500));
    EXPECT_EQ(s[3], -32768);  // would scale past 16 bits: held at the minimum
    EXPECT_EQ(s[4], 0);

    std::vector<int16_t> silent(64, 0);
    normaliseSample(silent.data(), 64);
    for (int16_t x : silent) EXPECT_EQ(x, 0);
    // With no other value to take a peak from, nothing is scaled.
    std::vector<int16_t> minimum(4, -32768);
    normaliseSample(minimum.data(), 4);
    for (int16_t x : minimum) EXPECT_EQ(x, -32768);
}

TEST(SamplePreparation, OneShotFadeOnlyOnLongSamples) {
    TempFolder f;
    f.writeRaw("short", enginetest::constantSamples(3000, 8000));
    f.writeRaw("long", enginetest::constantSamples(44100, 8000));
    LoadedSample shortOne = loadRawSample(f.path("short.raw"), false);
    ASSERT_EQ(shortOne.frames, 3000u);
    // All samples are equal, so one value stands for the unfaded level; it serves the long sample
    // too, which has the same peak.
    const int16_t top = shortOne.samples[0];
    EXPECT_NEAR(top, 32766, 1);
    EXPECT_EQ(shortOne.samples[2999], top);  // normalised, not faded

    LoadedSample longOne = loadRawSample(f.path("long.raw"), false);
    ASSERT_EQ(longOne.frames, 44100u);
    const int16_t* s = longOne.samples.get();
    // The last sample before the fade is still at full level.
    EXPECT_EQ(s[44100 - 4411], top);
    // The first faded sample has factor 1 but goes through the scaling again, which costs it one
    // step: 32766 gives 32765.
    EXPECT_EQ(s[44100 - 4410], static_cast<int16_t>(static_cast<int>(top / 32768.0 * 32767.0)));
    // Halfway through the fade the factor is about 0.5; the tolerance covers the float error built
    // up over 2205 steps.
    EXPECT_NEAR(s[44100 - 2205], 16383, 20);
    // The last factor is about 1 / 4410, which leaves about 7 of 32766. It must not drop below
    // zero through accumulated rounding.
    EXPECT_LT(s[44099], 10);
    EXPECT_GE(s[44099], 0);
    for (int i = 44100 - 4410; i < 44099; ++i) EXPECT_GE(s[i], s[i + 1]);
}

TEST(SamplePreparation, SeamlessLoopHasNoStepAtTheJoin) {
    for (uint32_t n : {1000u, 1001u, 4999u}) {
        std::vector<int16_t> s(n);
        // 3.3 periods: the raw join jumps by a large step.
        for (uint32_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(20000 * std::sin(2 * M_PI * 3.3 * i / n));
        // Guards the premise: the sine ends near 0.95 of its height and starts at 0, so the
        // untreated join steps by about 19000.
        int rawJump = std::abs(s[n - 1] - s[0]);
        ASSERT_GT(rawJump, 10000);
        makeSeamlessLoop(s.data(), n);
        int maxInner = 0;
        for (uint32_t i = 0; i + 1 < n; ++i) maxInner = std::max(maxInner, std::abs(s[i + 1] - s[i]));
        // The join may be no rougher than the loudest step inside the loop, with one unit allowed
        // for truncation.
        EXPECT_LE(std::abs(s[n - 1] - s[0]), maxInner + 1) << n;
        EXPECT_LT(maxInner, 400) << n;
    }
    // The two windows add to a constant: a constant input stays (half-)constant.
    std::vector<int16_t> c(1000, 10000);
    // Traced at i = 1: w[1] is 10000 * 1 / 500 = 20 and w[501] is about 9980, so the halves add to
    // about 5000.
    makeSeamlessLoop(c.data(), 1000);
    for (int16_t x : c) EXPECT_NEAR(x, 5000, 2);
}

TEST(SamplePreparation, LoopedLoadJoinsWhereTheRendererWraps) {
    // 7.25 periods over the file: the raw wrap point jumps.
    const uint32_t n = 2000;
    std::vector<int16_t> raw(n);
    for (uint32_t i = 0; i < n; ++i) raw[i] = static_cast<int16_t>(20000 * std::sin(2 * M_PI * 7.25 * i / n));
    TempFolder f;
    f.writeRaw("loop", raw);
    LoadedSample l = loadRawSample(f.path("loop.raw"), true);
    ASSERT_EQ(l.frames, n);
    // 2000 frames give a period of 1997; the last three frames lie outside the loop.
    const uint32_t period = playLengthFor(n);
    const int16_t* s = l.samples.get();
    // The renderer interpolates between s[period - 1] and s[period], then
    // continues from s[0]: the samples after the loop repeat its start.
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(s[period + k], s[k]);
    int maxInner = 0;
    for (uint32_t i = 0; i + 1 < period; ++i) maxInner = std::max(maxInner, std::abs(s[i + 1] - s[i]));
    // The join is measured from the end of the period, not from the end of the array, where the
    // copied samples lie.
    EXPECT_LE(std::abs(s[period - 1] - s[0]), maxInner + 1);
}

TEST(SamplePreparation, LoopedLoadKeepsLengthAndTinyLoopsAreSafe) {
    TempFolder f;
    f.writeRaw("loop", enginetest::constantSamples(500, 3000));
    LoadedSample l = loadRawSample(f.path("loop.raw"), true);
    EXPECT_EQ(l.frames, 500u);
    EXPECT_EQ(playLengthFor(500), 497u);
    // Lengths below four must give 0; a plain unsigned n - 3 would wrap to a huge play length.
    for (uint32_t n : {0u, 1u, 2u, 3u}) EXPECT_EQ(playLengthFor(n), 0u) << n;
    EXPECT_EQ(playLengthFor(4), 1u);
    int16_t one[1] = {1234};
    // Half of one sample is zero, so there is nothing to crossfade and the sample stays.
    makeSeamlessLoop(one, 1);
    EXPECT_EQ(one[0], 1234);
}

}  // namespace
