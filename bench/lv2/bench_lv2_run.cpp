// Prints what one block costs through each plug-in format around the same
// instrument: VST 2's processReplacing (with its event list) against LV2's
// run (ports, atom MIDI, notifications), at 44.1 kHz in blocks of 256
// frames, with 16 notes held on the sine set and the delays and ensemble on.
//
// Time: one instance of each format plays on; the formats take turns in
// short stretches of blocks (which one goes first alternates), so load that
// comes and goes on the machine falls on both alike. Printed: the minimum
// and median time per block of each, and the minimum, quartiles and median
// of the ratio LV2 / VST 2 of neighbouring stretches.
//
// Instructions: `bench_lv2_run --count` under callgrind
// (bench/lv2/count-instructions.sh) counts the instructions of the same
// blocks through each entry point alone, a figure no load changes.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define IVOREL_CALLGRIND 1
#endif

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include "core/lv2/Lv2Plugin.h"
#include "core/lv2/Lv2Ports.h"
#include "core/plugin/IvorelSynth.h"
#include "tests/support/TestHost.h"
#include "tests/support/TestInstall.h"

using namespace ivorel;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFrames = 256;
constexpr int kNotes = 16;
constexpr int kRounds = 1001;  // turns of each format
constexpr int kStretch = 40;   // blocks per turn
constexpr int kCounted = 400;  // blocks per format under callgrind

std::map<std::string, LV2_URID> ids;
LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri) {
    auto it = ids.find(uri);
    return it != ids.end() ? it->second : ids[uri] = static_cast<LV2_URID>(ids.size() + 1);
}
std::vector<std::vector<uint8_t>> jobs;
LV2_Worker_Status schedule(LV2_Worker_Schedule_Handle, uint32_t size, const void* data) {
    jobs.emplace_back(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return LV2_WORKER_SUCCESS;
}
LV2_Worker_Status respond(LV2_Worker_Respond_Handle h, uint32_t size, const void* data) {
    static_cast<std::vector<std::vector<uint8_t>>*>(h)->emplace_back(static_cast<const uint8_t*>(data),
                                                                     static_cast<const uint8_t*>(data) + size);
    return LV2_WORKER_SUCCESS;
}

void setSound(float* values) {
    values[kEnsMix - lv2::kFirstPortParameter] = 0.5f;
    values[kEnsAmount - lv2::kFirstPortParameter] = 0.5f;
    values[kDelMix1 - lv2::kFirstPortParameter] = 0.3f;
    values[kDelMix2 - lv2::kFirstPortParameter] = 0.3f;
}

// The VST 2 plug-in with the sound set and 16 notes held; block() is one
// host callback pair (an empty event list, then processReplacing).
class Vst2 {
public:
    Vst2() : synth_(std::make_unique<IvorelSynth>(&testing_support::testHost, IvorelSynth::kNoEditor)) {
        float values[lv2::kParameterPorts] = {};
        for (int p = 0; p < lv2::kParameterPorts; ++p) values[p] = synth_->getParameter(lv2::kFirstPortParameter + p);
        setSound(values);
        for (int p = 0; p < lv2::kParameterPorts; ++p) synth_->setParameter(lv2::kFirstPortParameter + p, values[p]);
        for (int b = 0; b < 4; ++b) synth_->processReplacing(nullptr, out_, kFrames);
        std::vector<testing_support::MidiList::Msg> notes;
        for (int n = 0; n < kNotes; ++n) notes.push_back({n, 0x90, 48 + n, 100});
        testing_support::MidiList on(notes);
        synth_->processEvents(on.list);
        block();
    }
    void block() {
        synth_->processEvents(empty_.list);
        synth_->processReplacing(nullptr, out_, kFrames);
    }

private:
    std::unique_ptr<IvorelSynth> synth_;
    std::vector<float> l_ = std::vector<float>(kFrames), r_ = std::vector<float>(kFrames);
    float* out_[2] = {l_.data(), r_.data()};
    testing_support::MidiList empty_{std::vector<testing_support::MidiList::Msg>{}};
};

// The LV2 plug-in with the same sound (set by the host on its ports) and
// notes; block() is one run with an empty MIDI sequence.
class Lv2 {
public:
    Lv2() {
        d_ = lv2::pluginDescriptor();
        h_ = d_->instantiate(d_, 44100, "", features_);
        const auto* workerInterface =
            static_cast<const LV2_Worker_Interface*>(d_->extension_data(LV2_WORKER__interface));
        for (int p = 0; p < lv2::kParameterPorts; ++p)
            ports_[p] = kParameterTable[lv2::kFirstPortParameter + p].initial;
        d_->connect_port(h_, lv2::kControlIn, in_.data());
        d_->connect_port(h_, lv2::kNotifyOut, notify_.data());
        d_->connect_port(h_, lv2::kAudioLeft, l_.data());
        d_->connect_port(h_, lv2::kAudioRight, r_.data());
        for (int p = 0; p < lv2::kParameterPorts; ++p) d_->connect_port(h_, lv2::kFirstParameterPort + p, &ports_[p]);
        clearInput();
        block();
        setSound(ports_);  // the host sets the same values as in the VST 2 run
        for (int b = 0; b < 4; ++b) {
            block();
            std::vector<std::vector<uint8_t>> responses;
            for (const auto& j : jobs)
                workerInterface->work(h_, respond, &responses, static_cast<uint32_t>(j.size()), j.data());
            jobs.clear();
            for (const auto& rsp : responses)
                workerInterface->work_response(h_, static_cast<uint32_t>(rsp.size()), rsp.data());
        }
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(in_.data());
        for (int n = 0; n < kNotes; ++n) {
            auto* ev = reinterpret_cast<LV2_Atom_Event*>(in_.data() + sizeof(LV2_Atom) + seq->atom.size);
            ev->time.frames = n;
            ev->body.type = mapUri(nullptr, LV2_MIDI__MidiEvent);
            ev->body.size = 3;
            auto* bytes = reinterpret_cast<uint8_t*>(ev + 1);
            bytes[0] = 0x90;
            bytes[1] = static_cast<uint8_t>(48 + n);
            bytes[2] = 100;
            seq->atom.size += static_cast<uint32_t>(lv2_atom_pad_size(sizeof(LV2_Atom_Event) + 3));
        }
        block();
        clearInput();
    }
    ~Lv2() { d_->cleanup(h_); }
    // What a host does for each block: the notification port's capacity, then run.
    void block() {
        auto* out = reinterpret_cast<LV2_Atom_Sequence*>(notify_.data());
        out->atom.type = 0;
        out->atom.size = static_cast<uint32_t>(notify_.size() - sizeof(LV2_Atom));
        d_->run(h_, kFrames);
    }

private:
    void clearInput() {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(in_.data());
        seq->atom.type = mapUri(nullptr, LV2_ATOM__Sequence);
        seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
        seq->body = {};
    }

    LV2_URID_Map map_{nullptr, mapUri};
    LV2_Worker_Schedule worker_{nullptr, schedule};
    const LV2_Feature mapFeature_{LV2_URID__map, &map_}, workerFeature_{LV2_WORKER__schedule, &worker_};
    const LV2_Feature* features_[3] = {&mapFeature_, &workerFeature_, nullptr};
    const LV2_Descriptor* d_ = nullptr;
    LV2_Handle h_ = nullptr;
    std::vector<uint8_t> in_ = std::vector<uint8_t>(8192), notify_ = std::vector<uint8_t>(8192);
    float ports_[lv2::kParameterPorts] = {};
    std::vector<float> l_ = std::vector<float>(kFrames), r_ = std::vector<float>(kFrames);
};

// Microseconds per block of `blocks` blocks.
template <class Plugin>
double stretch(Plugin& plugin, int blocks) {
    const auto start = Clock::now();
    for (int b = 0; b < blocks; ++b) plugin.block();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / blocks;
}

double at(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * (v.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
    testing_support::TempInstall install;
    install.writeSineSet();
    Vst2 vst;
    Lv2 lv2;
    if (argc > 1 && std::strcmp(argv[1], "--count") == 0) {
#ifdef IVOREL_CALLGRIND
        // Collection is off outside these loops (callgrind --collect-atstart=no);
        // each dump holds one format's blocks.
        for (int b = 0; b < 8; ++b) vst.block(), lv2.block();
        CALLGRIND_TOGGLE_COLLECT;
        for (int b = 0; b < kCounted; ++b) vst.block();
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT("vst2");
        CALLGRIND_TOGGLE_COLLECT;
        for (int b = 0; b < kCounted; ++b) lv2.block();
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT("lv2");
        std::printf("counted %d blocks of %d frames through each format\n", kCounted, kFrames);
        return 0;
#else
        std::fprintf(stderr, "bench_lv2_run: built without valgrind/callgrind.h\n");
        return 1;
#endif
    }
    for (int b = 0; b < 200; ++b) vst.block(), lv2.block();
    std::vector<double> v, l, ratio;
    for (int round = 0; round < kRounds; ++round) {
        double tv, tl;
        if (round % 2 == 0) {
            tv = stretch(vst, kStretch);
            tl = stretch(lv2, kStretch);
        } else {
            tl = stretch(lv2, kStretch);
            tv = stretch(vst, kStretch);
        }
        v.push_back(tv);
        l.push_back(tl);
        ratio.push_back(tl / tv);
    }
    std::printf("block of %d frames at 44.1 kHz, %d notes, %d turns of %d blocks each\n", kFrames, kNotes, kRounds,
                kStretch);
    std::printf("VST 2 processReplacing: min %.2f us, median %.2f us\n", at(v, 0), at(v, 0.5));
    std::printf("LV2 run:                min %.2f us, median %.2f us\n", at(l, 0), at(l, 0.5));
    std::printf("LV2 / VST 2: %.3f (minima), %.3f (medians)\n", at(l, 0) / at(v, 0), at(l, 0.5) / at(v, 0.5));
    std::printf("LV2 / VST 2 of neighbouring turns: min %.3f, quartiles %.3f %.3f, median %.3f\n", at(ratio, 0),
                at(ratio, 0.25), at(ratio, 0.75), at(ratio, 0.5));
    return 0;
}
