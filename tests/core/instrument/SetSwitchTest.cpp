// The sample-set switch when its three kinds of load meet: the panel's
// switch on its own thread, the owner's worker (the LV2 build) and the
// driver's own load on the audio thread. A fake worker and the owner's wait
// let the tests put the steps in every order; a stress test runs them on
// threads of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/instrument/Instrument.h"
#include "tests/support/InstrumentProbe.h"
#include "tests/support/TestInstall.h"

using namespace ivorel;

namespace {

// Three sets on a test installation: set k holds k + 1 zones of the sine, so
// the zone count tells which set the table holds. Program k names set k.
struct ThreeSets {
    ThreeSets() {
        install.writeSineSet();
        std::ifstream in(install.path("Sine.SF.txt"));
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t zoneStart = text.find('\n') + 1, end = text.rfind("<<<end>");
        const std::string zone = text.substr(zoneStart, end - zoneStart);
        std::string list, zones;
        for (const char* name : {"A", "B", "C"}) {
            zones += zone;
            install.writeText(std::string(name) + ".SF.txt", text.substr(0, zoneStart) + zones + "<<<end>");
            list += "<" + std::string(name) + ">";
        }
        install.writeText("sf.txt", list);
    }
    testing_support::TempInstall install;
};

// The instrument's owner, with a worker the test runs by hand (or on a
// thread of its own) and a hook into the panel's 100 ms wait.
class SwitchRig : ThreeSets, public Instrument::Owner {
public:
    explicit SwitchRig(bool withWorker) : withWorker_(withWorker), instrument(*this, 44100.f) {
        jobs_.reserve(256);
        answers_.reserve(256);
        for (int k = 0; k < 3; ++k) instrument.bank().setValue(k, kMultisample, static_cast<float>(k));
        instrument.selectProgram(0);
    }

    // Runs inside the next wait of a switch (then is gone).
    std::function<void()> duringWait;
    std::atomic<int> tableWaits{0};  // waits of a load for the zone table
    std::atomic<bool> quickWaits{false};

    // The worker: works the jobs scheduled so far; the answers wait for answer().
    int work() {
        std::vector<SetLoad> jobs;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs.swap(jobs_);
            jobs_.reserve(256);
        }
        for (const SetLoad& j : jobs) {
            instrument.loadSampleSetOffAudioThread(j);
            std::lock_guard<std::mutex> lock(mutex_);
            answers_.push_back(j);
        }
        return static_cast<int>(jobs.size());
    }
    // The answers, back on the audio thread.
    void answer() {
        std::vector<SetLoad> answers;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            answers.swap(answers_);
            answers_.reserve(256);
        }
        for (const SetLoad& a : answers) instrument.sampleSetLoaded(a);
    }
    int pendingJobs() {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(jobs_.size());
    }

    float block(int frames = 256) {
        std::vector<float> l(frames), r(frames);
        float* out[2] = {l.data(), r.data()};
        instrument.render(out, frames, true);
        float peak = 0.f;
        for (int i = 0; i < frames; ++i) peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
        return peak;
    }
    void midi(int status, int d1, int d2) {
        const MidiMessage m{status, d1, d2, 0};
        instrument.receiveMidi({&m, 1});
    }
    // Blocks, with the worker keeping up, until the switch has settled.
    void settle() {
        for (int b = 0; b < 8; ++b) {
            block();
            work();
            answer();
        }
    }
    // A note played now sounds within a few blocks.
    bool sounds() {
        midi(0x90, 69, 100);
        float peak = 0.f;
        for (int b = 0; b < 4; ++b) peak = std::max(peak, block());
        midi(0x80, 69, 0);
        return peak > 0.01f;
    }
    int zones() const { return instrument.engine().zoneCount(); }

    // Instrument::Owner
    std::string installFolder() const override { return install.root; }
    float hostSampleRate() const override { return 44100.f; }
    void valueSet(int, float, bool) override {}
    void programSelected(int) override {}
    void wait(int) override {
        if (quickWaits) std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (std::function<void()> f = std::exchange(duringWait, nullptr)) f();
    }
    void waitForLoad() override {
        tableWaits.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    bool scheduleSampleSetLoad(const SetLoad& load) override {
        if (!withWorker_) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(load);
        return true;
    }

private:
    bool withWorker_;
    std::mutex mutex_;
    std::vector<SetLoad> jobs_, answers_;

public:
    Instrument instrument;
};

// Waits (a few seconds at most) until `done` holds.
bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

}  // namespace

TEST(SetSwitchRecord, PacksEveryFieldIntoOneWord) {
    const SetRecord records[] = {
        SetRecord{},
        {-1, SetState::Loaded, false, 0, 0},
        {120, SetState::WorkerLoading, true, 3, SetRecord::kRequestMask},
        {-2147483647 - 1, SetState::EditorLoading, false, 1, 12345},
        {1000000, SetState::LoadWanted, true, 2, 1},
    };
    for (const SetRecord& r : records) {
        EXPECT_EQ(SetSwitch::unpack(SetSwitch::pack(r)), r) << r.set << " " << r.request;
    }
    // Request numbers wrap within their field and leave the others alone.
    SetRecord wrapped{7, SetState::Loaded, false, 0, SetRecord::kRequestMask + 1};
    EXPECT_EQ(SetSwitch::unpack(SetSwitch::pack(wrapped)).request, 0u);
    EXPECT_EQ(SetSwitch::unpack(SetSwitch::pack(wrapped)).set, 7);
}

TEST(SetSwitch, SetsAreToldApartByTheirZoneCount) {
    SwitchRig rig(false);
    rig.settle();
    ASSERT_EQ(rig.instrument.loadedSet(), 0);
    EXPECT_EQ(rig.zones(), 1);
    for (int k : {2, 1}) {
        rig.midi(0xC0, k, 0);
        rig.settle();
        EXPECT_EQ(rig.instrument.loadedSet(), k);
        EXPECT_EQ(rig.zones(), k + 1);
        EXPECT_TRUE(rig.sounds());
    }
}

// A program change to a program on the set in place reads nothing again:
// the arrays stay, and a sample file gone since changes nothing.
TEST(SetSwitch, TheSetInPlaceIsNotReadAgain) {
    for (bool worker : {false, true}) {
        SwitchRig rig(worker);
        rig.settle();
        const int16_t* before = rig.instrument.engine().zone(0).samples.get();
        ASSERT_NE(before, nullptr);
        std::filesystem::remove(rig.installFolder() + "/sine.raw");
        rig.instrument.bank().setValue(5, kMultisample, 0.f);
        rig.midi(0xC0, 5, 0);
        rig.settle();
        EXPECT_EQ(rig.instrument.loadedSet(), 0) << worker;
        EXPECT_EQ(rig.instrument.engine().zone(0).samples.get(), before) << worker;
        rig.instrument.switchSampleSet(0.f, false);
        EXPECT_EQ(rig.instrument.engine().zone(0).samples.get(), before) << worker;
        EXPECT_FALSE(rig.instrument.heldSetIncomplete()) << worker;
    }
}

// The worker's load of a program change's set (set 1), and its answer, come
// before, during or after the panel's switch to set 2, which was asked for
// later: the panel's set is what stays, the silence lasts until it is in
// place, and the overtaken load reads nothing once the switch has begun.
TEST(SetSwitch, WorkerLoadAroundAPanelSwitch) {
    enum When { Before, DuringWait, After };
    const struct Case {
        When job, answer;
    } cases[] = {{Before, DuringWait}, {Before, After}, {DuringWait, DuringWait}, {DuringWait, After}, {After, After}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "job " << c.job << ", answer " << c.answer);
        SwitchRig rig(true);
        rig.settle();
        ASSERT_EQ(rig.instrument.loadedSet(), 0);
        rig.midi(0xC0, 1, 0);
        for (int b = 0; b < 3; ++b) EXPECT_EQ(rig.block(), 0.f);
        ASSERT_EQ(rig.pendingJobs(), 1);
        EXPECT_EQ(rig.instrument.setState(), SetState::WorkerLoading);
        if (c.job == Before) {
            rig.work();
            EXPECT_EQ(rig.instrument.heldSet(), 1);
        }
        bool waited = false;
        rig.duringWait = [&] {
            waited = true;
            const int held = rig.instrument.heldSet();
            if (c.job == DuringWait) {
                EXPECT_EQ(rig.work(), 1);
            }
            if (c.answer == DuringWait) rig.answer();
            EXPECT_EQ(rig.instrument.heldSet(), held);  // an overtaken load reads nothing
            EXPECT_EQ(rig.instrument.setState(), SetState::EditorLoading);
            EXPECT_EQ(rig.instrument.loadedSet(), -1);
            for (int b = 0; b < 3; ++b) EXPECT_EQ(rig.block(), 0.f);
        };
        rig.instrument.switchSampleSet(2.f, false);
        EXPECT_TRUE(waited);
        EXPECT_EQ(rig.instrument.heldSet(), 2);
        if (c.job == After) {
            EXPECT_EQ(rig.work(), 1);
        }
        if (c.answer == After) rig.answer();
        EXPECT_EQ(rig.instrument.heldSet(), 2);
        EXPECT_EQ(rig.zones(), 3);
        EXPECT_EQ(rig.instrument.loadedSet(), 2);
        EXPECT_EQ(rig.instrument.setState(), SetState::Loaded);
        EXPECT_EQ(rig.instrument.currentValue(kMultisample), 2.f);
        EXPECT_EQ(rig.instrument.value(1, kMultisample), 2.f);  // the current program's record
        EXPECT_TRUE(rig.sounds());
        EXPECT_EQ(rig.pendingJobs(), 0);
    }
}

// A program change that comes while the panel's switch waits is the later
// request: its set stays, with or without a worker, and the switch stores
// its value nowhere.
TEST(SetSwitch, ProgramChangeDuringAPanelSwitchWins) {
    for (bool worker : {false, true}) {
        SCOPED_TRACE(worker ? "worker" : "driver's own load");
        SwitchRig rig(worker);
        rig.settle();
        rig.duringWait = [&] {
            rig.midi(0xC0, 1, 0);
            rig.settle();
            EXPECT_EQ(rig.instrument.loadedSet(), 1);
        };
        rig.instrument.switchSampleSet(2.f, false);
        EXPECT_EQ(rig.instrument.loadedSet(), 1);
        EXPECT_EQ(rig.zones(), 2);
        EXPECT_EQ(rig.instrument.currentProgram(), 1);
        EXPECT_EQ(rig.instrument.currentValue(kMultisample), 1.f);
        EXPECT_EQ(rig.instrument.value(0, kMultisample), 0.f);
        EXPECT_EQ(rig.instrument.value(1, kMultisample), 1.f);
        EXPECT_TRUE(rig.sounds());
    }
}

// While a load holds the zone table, no other load writes it: the panel's
// switch and the worker wait for it (the worker gives up once a later
// request has come), the driver does not wait at all and tries again with
// the next block, and the voices stay silent throughout.
TEST(SetSwitch, OneLoadWritesTheTableAtATime) {
    const auto hold = [](SwitchRig& rig, bool writing) {
        InstrumentProbe::setSwitch(rig.instrument).update([&](SetRecord& r) {
            r.writing = writing;
            return true;
        });
    };
    {
        SCOPED_TRACE("the driver's own load, then the panel's switch");
        SwitchRig rig(false);
        rig.settle();
        hold(rig, true);
        rig.midi(0xC0, 1, 0);
        for (int b = 0; b < 6; ++b) EXPECT_EQ(rig.block(), 0.f);
        EXPECT_EQ(rig.tableWaits.load(), 0);  // the audio thread never waits
        EXPECT_EQ(rig.instrument.heldSet(), 0);
        EXPECT_EQ(rig.instrument.setState(), SetState::LoadWanted);

        std::thread panel([&] { rig.instrument.switchSampleSet(2.f, false); });
        EXPECT_TRUE(eventually([&] { return rig.tableWaits > 0; }));
        EXPECT_EQ(rig.instrument.heldSet(), 0);
        EXPECT_EQ(rig.instrument.setState(), SetState::EditorLoading);
        rig.midi(0x90, 69, 100);
        for (int b = 0; b < 3; ++b) EXPECT_EQ(rig.block(), 0.f);
        hold(rig, false);
        panel.join();
        EXPECT_EQ(rig.instrument.loadedSet(), 2);
        EXPECT_EQ(rig.zones(), 3);
        EXPECT_LT(rig.block(), 1e-6f);  // the note that came meanwhile was dropped
        EXPECT_TRUE(rig.sounds());
    }
    {
        SCOPED_TRACE("the worker, overtaken while it waits");
        SwitchRig rig(true);
        rig.settle();
        hold(rig, true);
        rig.midi(0xC0, 1, 0);
        for (int b = 0; b < 3; ++b) EXPECT_EQ(rig.block(), 0.f);
        ASSERT_EQ(rig.pendingJobs(), 1);
        std::thread worker([&] { rig.work(); });
        EXPECT_TRUE(eventually([&] { return rig.tableWaits > 0; }));
        rig.midi(0xC0, 2, 0);
        worker.join();  // gave up: a later request came
        EXPECT_EQ(rig.instrument.heldSet(), 0);
        rig.answer();
        EXPECT_EQ(rig.block(), 0.f);
        hold(rig, false);
        rig.settle();
        EXPECT_EQ(rig.instrument.loadedSet(), 2);
        EXPECT_EQ(rig.zones(), 3);
        EXPECT_TRUE(rig.sounds());
    }
}

// A host that works the job and answers inside the schedule call (an
// offline export) gets the set in place and the notes that wait for it.
TEST(SetSwitch, WorkAndAnswerInsideTheScheduleCall) {
    struct Synchronous : SwitchRig {
        Synchronous() : SwitchRig(true) {}
        bool scheduleSampleSetLoad(const SetLoad& load) override {
            instrument.loadSampleSetOffAudioThread(load);
            instrument.sampleSetLoaded(load);
            return true;
        }
    } rig;
    rig.midi(0x90, 69, 100);  // before the first set: waits
    float peak = 0.f;
    for (int b = 0; b < 4; ++b) peak = std::max(peak, rig.block());
    EXPECT_EQ(rig.instrument.loadedSet(), 0);
    EXPECT_GT(peak, 0.01f);
    rig.midi(0xC0, 2, 0);
    for (int b = 0; b < 4; ++b) rig.block();
    EXPECT_EQ(rig.instrument.loadedSet(), 2);
    EXPECT_TRUE(rig.sounds());
}

// The three kinds of load driven from threads of their own: program changes
// and notes on the audio thread, the worker on its thread, the panel's
// switches on a third. Afterwards the switch settles on the set the current
// Multisample names, with that set's zones in the table. (Run it under
// ThreadSanitizer or AddressSanitizer to see the table written by one load
// at a time.)
TEST(SetSwitch, StressOfAllThreeLoads) {
    for (bool worker : {true, false}) {
        SCOPED_TRACE(worker ? "worker" : "driver's own load");
        SwitchRig rig(worker);
        rig.quickWaits = true;
        rig.settle();
        std::atomic<bool> stop{false};
        std::thread workerThread([&] {
            while (!stop)
                if (rig.work() == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
        });
        std::thread panel([&] {
            std::mt19937 random(7);
            for (int i = 0; i < 400; ++i)
                rig.instrument.switchSampleSet(static_cast<float>(random() % 3), random() % 2 == 0);
        });
        std::thread audio([&] {
            std::mt19937 random(11);
            while (!stop) {
                rig.answer();
                const unsigned r = random() % 8;
                if (r == 0) rig.midi(0xC0, static_cast<int>(random() % 3), 0);
                if (r == 1) rig.midi(0x90, 60 + static_cast<int>(random() % 12), 100);
                if (r == 2) rig.midi(0xB0, 123, 0);
                rig.block(64);
            }
        });
        panel.join();
        stop = true;
        audio.join();
        workerThread.join();

        rig.settle();
        const int set = menuIndex(rig.instrument.currentValue(kMultisample));
        EXPECT_EQ(rig.instrument.setState(), SetState::Loaded);
        EXPECT_EQ(rig.instrument.loadedSet(), set);
        EXPECT_EQ(rig.zones(), set + 1);
        EXPECT_TRUE(rig.sounds());
    }
}
