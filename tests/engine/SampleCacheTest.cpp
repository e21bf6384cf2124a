// Prepared sample arrays and descriptors shared between sound engines: a
// second engine that loads a set already in memory reads no file, each way of
// preparing a file keeps its own array, a file or descriptor changed on disk
// is read again, the arrays go with their last user, and engines loading at
// once on several threads end up sharing one array per file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/base/RegularFile.h"
#include "engine/SampleCache.h"
#include "engine/SamplePreparation.h"
#include "tests/engine/EngineFixture.h"

using namespace ivorel;
using enginetest::Record;
using enginetest::TempFolder;

namespace {

std::vector<int16_t> noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(-20000, 20000);
    std::vector<int16_t> s(n);
    for (int16_t& x : s) x = static_cast<int16_t>(d(rng));
    return s;
}

std::vector<int16_t> contents(const SampleZone& z) {
    return z.hasSamples() ? std::vector<int16_t>(z.samples.get(), z.samples.get() + z.frameCount)
                          : std::vector<int16_t>();
}

// Set 1: a one-shot file, a looped file and a zone repeating the first;
// set 2: an extended set with a loop inside a third file.
struct TwoSets {
    TempFolder f;
    TwoSets() {
        f.writeRaw("a", noise(9000, 1));
        f.writeRaw("b", noise(7000, 2));
        f.writeRaw("c", noise(5000, 3));
        Record a, b, again;
        a.file1 = "a";
        b.file1 = "b";
        b.loop1 = 1;
        again.file1 = "a";
        Record c;
        c.file1 = "c";
        const std::string inner =
            std::string(kExtendedMark) + "\n" + enginetest::descriptorText({c}) + "<<<\n<zone=0 loop=1000,4000>";
        enginetest::writeSets(f, {{"Plain", enginetest::descriptorText({a, b, again})}, {"Inner", inner}});
    }
    std::unique_ptr<SoundEngine> engine(int set) const {
        auto e = std::make_unique<SoundEngine>();
        e->loadSampleSetList(f.root);
        e->loadSampleSet(set);
        return e;
    }
};

TEST(SampleCache, ASecondEngineSharesTheSetAndReadsNothing) {
    TwoSets sets;
    for (int set : {0, 1}) {
        const auto first = sets.engine(set);
        ASSERT_GT(first->zoneCount(), 0);
        SoundEngine second;
        second.loadSampleSetList(sets.f.root);
        const uint64_t before = bytesReadFromFiles();
        second.loadSampleSet(set);
        EXPECT_EQ(bytesReadFromFiles() - before, 0u) << "set " << set;
        EXPECT_EQ(second.loadProblem(set), "") << "set " << set;
        ASSERT_EQ(second.zoneCount(), first->zoneCount());
        for (int i = 0; i < first->zoneCount(); ++i) {
            ASSERT_TRUE(first->zone(i).hasSamples()) << "set " << set << " zone " << i;
            EXPECT_EQ(second.zone(i).samples.get(), first->zone(i).samples.get()) << "set " << set << " zone " << i;
            EXPECT_EQ(second.zone(i).fileName, first->zone(i).fileName);
            EXPECT_EQ(second.zone(i).frameCount, first->zone(i).frameCount);
            EXPECT_EQ(second.zone(i).playLength, first->zone(i).playLength);
            EXPECT_EQ(second.zone(i).loopPoints, first->zone(i).loopPoints);
            EXPECT_EQ(second.zone(i).loopStart, first->zone(i).loopStart);
        }
    }
}

// An edited descriptor is read again; the engine that loaded the old one
// keeps its zones.
TEST(SampleCache, AnEditedDescriptorIsReadAgain) {
    TwoSets sets;
    const auto first = sets.engine(0);
    Record only;
    only.file1 = "b";
    only.loop1 = 1;
    const std::string path = first->sampleSetPath(0);
    const auto when = std::filesystem::last_write_time(path);
    sets.f.writeText("Plain.SF.txt", enginetest::descriptorText({only}));
    std::filesystem::last_write_time(path, when + std::chrono::seconds(5));
    const auto second = sets.engine(0);
    ASSERT_EQ(second->zoneCount(), 1);
    EXPECT_EQ(second->zone(0).fileName, "b");
    EXPECT_EQ(second->zone(0).samples.get(), first->zone(1).samples.get());  // b is still shared
    EXPECT_EQ(first->zoneCount(), 3);
}

// Each preparation of one file is its own array, the same as a load of that
// preparation alone gives.
TEST(SampleCache, EachPreparationOfAFileKeepsItsOwnArray) {
    TempFolder f;
    f.writeRaw("s", noise(12000, 4));
    const std::string path = f.path("s.raw");
    struct Way {
        const char* what;
        bool inner, looped;
        uint32_t loopStart, loopEnd;
    };
    const Way ways[] = {{"one-shot", false, false, 0, 0},
                        {"looped", false, true, 0, 0},
                        {"loop 100..9000", true, true, 100, 9000},
                        {"loop 200..9000", true, true, 200, 9000},
                        {"loop 100..8000", true, true, 100, 8000}};
    const auto load = [&](const Way& w) {
        return w.inner ? loadLoopedSample(path, w.loopStart, w.loopEnd) : loadRawSample(path, w.looped);
    };
    std::vector<std::vector<int16_t>> alone;
    for (const Way& w : ways) {
        const LoadedSample s = load(w);
        ASSERT_TRUE(s.samples) << w.what;
        alone.emplace_back(s.samples.get(), s.samples.get() + s.frames);
    }
    const std::size_t held = preparedArraysHeld();
    std::vector<LoadedSample> all;
    for (const Way& w : ways) all.push_back(load(w));
    EXPECT_EQ(preparedArraysHeld(), held + std::size(ways));
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(std::vector<int16_t>(all[i].samples.get(), all[i].samples.get() + all[i].frames), alone[i])
            << ways[i].what;
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_NE(all[i].samples.get(), all[j].samples.get()) << ways[i].what << " and " << ways[j].what;
        EXPECT_EQ(load(ways[i]).samples.get(), all[i].samples.get()) << ways[i].what << " again";
    }
}

TEST(SampleCache, ArraysGoWithTheirLastUser) {
    TwoSets sets;
    const std::size_t held = preparedArraysHeld();
    auto first = sets.engine(0);
    auto second = sets.engine(0);
    EXPECT_EQ(preparedArraysHeld(), held + 3);  // files a and b, the descriptor
    first->loadSampleSet(1);
    EXPECT_EQ(preparedArraysHeld(),
              held + 5);  // a, b and its descriptor for the second engine, c and its for the first
    second.reset();
    EXPECT_EQ(preparedArraysHeld(), held + 2);
    first.reset();
    EXPECT_EQ(preparedArraysHeld(), held);
    // With no array left, the next load reads the files again.
    const uint64_t before = bytesReadFromFiles();
    const auto third = sets.engine(0);
    EXPECT_GE(bytesReadFromFiles() - before, 2u * (9000 + 7000));
}

// A file rewritten or replaced on disk is a new file: the next load reads it,
// while the engines that hold the old one keep playing it.
TEST(SampleCache, AChangedFileIsReadAgain) {
    struct Change {
        const char* what;
        void (*apply)(const TempFolder&);
    };
    const Change changes[] = {
        {"rewritten in place, same size, other time",
         [](const TempFolder& f) {
             const auto when = std::filesystem::last_write_time(f.path("a.raw"));
             f.writeRaw("a", noise(9000, 99));
             std::filesystem::last_write_time(f.path("a.raw"), when + std::chrono::seconds(5));
         }},
        {"rewritten longer", [](const TempFolder& f) { f.writeRaw("a", noise(9001, 99)); }},
        {"replaced by another file",
         [](const TempFolder& f) {
             f.writeRaw("new", noise(9000, 99));
             std::filesystem::rename(f.path("new.raw"), f.path("a.raw"));
         }},
    };
    for (const Change& c : changes) {
        TwoSets sets;
        const auto before = sets.engine(0);
        const std::vector<int16_t> old = contents(before->zone(0));
        c.apply(sets.f);
        const auto fresh = sets.engine(0);
        const auto alone = loadRawSample(sets.f.path("a.raw"), false);
        ASSERT_TRUE(alone.samples) << c.what;
        EXPECT_EQ(contents(fresh->zone(0)),
                  std::vector<int16_t>(alone.samples.get(), alone.samples.get() + alone.frames))
            << c.what;
        EXPECT_NE(contents(fresh->zone(0)), old) << c.what;
        EXPECT_EQ(contents(before->zone(0)), old) << c.what;
        EXPECT_EQ(fresh->zone(1).samples.get(), before->zone(1).samples.get()) << c.what << ": b is unchanged";
    }
}

TEST(SampleCache, EnginesLoadingAtOnceShareOneArrayPerFile) {
    TwoSets sets;
    const std::size_t held = preparedArraysHeld();
    std::vector<std::unique_ptr<SoundEngine>> engines(8);
    for (auto& e : engines) {
        e = std::make_unique<SoundEngine>();
        e->loadSampleSetList(sets.f.root);
    }
    for (int round = 0; round < 20; ++round) {
        const int set = round % 2;
        std::vector<std::thread> threads;
        for (auto& e : engines) threads.emplace_back([&e, set] { e->loadSampleSet(set); });
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(preparedArraysHeld(), held + (set == 0 ? 3u : 2u)) << "round " << round;  // files and descriptor
        for (const auto& e : engines) {
            ASSERT_EQ(e->zoneCount(), engines[0]->zoneCount());
            for (int i = 0; i < e->zoneCount(); ++i) {
                ASSERT_TRUE(e->zone(i).hasSamples());
                EXPECT_EQ(e->zone(i).samples.get(), engines[0]->zone(i).samples.get()) << "round " << round;
            }
        }
    }
    engines.clear();
    EXPECT_EQ(preparedArraysHeld(), held);
}

}  // namespace
