// Prints what one block costs through each plug-in format around the same
// instrument: VST 2's processReplacing (with its event list) against LV2's
// run (ports, atom MIDI, notifications), at 44.1 kHz in blocks of 256
// frames, with 16 notes held on the sine set and the delays and ensemble on,
// and idle: no notes, the delays, ensemble and chain off.
// Each figure is measured 21 times, the formats taking turns; the minimum
// and the median are printed (other load on the machine only ever slows a
// run down), and their ratios.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
constexpr int kBlocks = 2000;
constexpr int kRuns = 21;
constexpr int kNotes = 16;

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

struct Figures {
    double min, median;
};
Figures figures(std::vector<double> us) {
    std::sort(us.begin(), us.end());
    return {us.front(), us[us.size() / 2]};
}

// Playing: the delays and the ensemble on. Idle: they and the chain off.
void setSound(float* values, bool idle) {
    values[kEnsMix - lv2::kFirstPortParameter] = idle ? 0.f : 0.5f;
    values[kEnsAmount - lv2::kFirstPortParameter] = 0.5f;
    values[kDelMix1 - lv2::kFirstPortParameter] = idle ? 0.f : 0.3f;
    values[kDelMix2 - lv2::kFirstPortParameter] = idle ? 0.f : 0.3f;
    if (idle) values[kEffMix - lv2::kFirstPortParameter] = 0.f;
}

// Microseconds per block through VST 2, with kNotes notes held or idle.
double vstRun(bool idle) {
    auto synth = std::make_unique<IvorelSynth>(&testing_support::testHost, IvorelSynth::kNoEditor);
    float values[lv2::kParameterPorts] = {};
    for (int p = 0; p < lv2::kParameterPorts; ++p) values[p] = synth->getParameter(lv2::kFirstPortParameter + p);
    setSound(values, idle);
    for (int p = 0; p < lv2::kParameterPorts; ++p) synth->setParameter(lv2::kFirstPortParameter + p, values[p]);
    std::vector<float> l(kFrames), r(kFrames);
    float* out[2] = {l.data(), r.data()};
    for (int b = 0; b < 4; ++b) synth->processReplacing(nullptr, out, kFrames);
    std::vector<testing_support::MidiList::Msg> notes;
    for (int n = 0; n < (idle ? 0 : kNotes); ++n) notes.push_back({n, 0x90, 48 + n, 100});
    testing_support::MidiList on(notes), empty(std::vector<testing_support::MidiList::Msg>{});
    synth->processEvents(on.list);
    const auto start = Clock::now();
    for (int b = 0; b < kBlocks; ++b) {
        synth->processEvents(empty.list);
        synth->processReplacing(nullptr, out, kFrames);
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kBlocks;
}

// Microseconds per block through LV2, with kNotes notes held or idle.
double lv2Run(bool idle) {
    LV2_URID_Map map{nullptr, mapUri};
    LV2_Worker_Schedule worker{nullptr, schedule};
    const LV2_Feature mapFeature{LV2_URID__map, &map}, workerFeature{LV2_WORKER__schedule, &worker};
    const LV2_Feature* features[] = {&mapFeature, &workerFeature, nullptr};
    const LV2_Descriptor* d = lv2::pluginDescriptor();
    LV2_Handle h = d->instantiate(d, 44100, "", features);
    const auto* workerInterface = static_cast<const LV2_Worker_Interface*>(d->extension_data(LV2_WORKER__interface));
    std::vector<uint8_t> in(8192), notify(8192);
    float ports[lv2::kParameterPorts];
    for (int p = 0; p < lv2::kParameterPorts; ++p) ports[p] = kParameterTable[lv2::kFirstPortParameter + p].initial;
    std::vector<float> l(kFrames), r(kFrames);
    d->connect_port(h, lv2::kControlIn, in.data());
    d->connect_port(h, lv2::kNotifyOut, notify.data());
    d->connect_port(h, lv2::kAudioLeft, l.data());
    d->connect_port(h, lv2::kAudioRight, r.data());
    for (int p = 0; p < lv2::kParameterPorts; ++p) d->connect_port(h, lv2::kFirstParameterPort + p, &ports[p]);
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(in.data());
    auto* out = reinterpret_cast<LV2_Atom_Sequence*>(notify.data());
    const auto runBlock = [&] {
        out->atom.type = 0;
        out->atom.size = static_cast<uint32_t>(notify.size() - sizeof(LV2_Atom));
        d->run(h, kFrames);
    };
    const auto clearInput = [&] {
        seq->atom.type = mapUri(nullptr, LV2_ATOM__Sequence);
        seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
        seq->body = {};
    };
    clearInput();
    runBlock();
    setSound(ports, idle);  // the host sets the same values as in the VST 2 run
    for (int b = 0; b < 4; ++b) {
        runBlock();
        std::vector<std::vector<uint8_t>> responses;
        for (const auto& j : jobs)
            workerInterface->work(h, respond, &responses, static_cast<uint32_t>(j.size()), j.data());
        jobs.clear();
        for (const auto& rsp : responses)
            workerInterface->work_response(h, static_cast<uint32_t>(rsp.size()), rsp.data());
    }
    for (int n = 0; n < (idle ? 0 : kNotes); ++n) {
        auto* ev = reinterpret_cast<LV2_Atom_Event*>(in.data() + sizeof(LV2_Atom) + seq->atom.size);
        ev->time.frames = n;
        ev->body.type = mapUri(nullptr, LV2_MIDI__MidiEvent);
        ev->body.size = 3;
        auto* bytes = reinterpret_cast<uint8_t*>(ev + 1);
        bytes[0] = 0x90;
        bytes[1] = static_cast<uint8_t>(48 + n);
        bytes[2] = 100;
        seq->atom.size += static_cast<uint32_t>(lv2_atom_pad_size(sizeof(LV2_Atom_Event) + 3));
    }
    runBlock();
    clearInput();
    const auto start = Clock::now();
    for (int b = 0; b < kBlocks; ++b) runBlock();
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kBlocks;
    d->cleanup(h);
    return us;
}

}  // namespace

int main() {
    testing_support::TempInstall install;
    install.writeSineSet();
    for (bool idle : {false, true}) {
        std::vector<double> vst, lv2;
        for (int run = 0; run < kRuns; ++run) {
            vst.push_back(vstRun(idle));
            lv2.push_back(lv2Run(idle));
        }
        const Figures v = figures(vst), l = figures(lv2);
        if (idle)
            std::printf("idle (no notes, effects off), block of %d frames, %d runs of %d blocks\n", kFrames, kRuns,
                        kBlocks);
        else
            std::printf("block of %d frames at 44.1 kHz, %d notes, %d runs of %d blocks\n", kFrames, kNotes, kRuns,
                        kBlocks);
        // Per second of audio: 44100 / kFrames blocks.
        const double perSecond = 44100.0 / kFrames;
        std::printf("VST 2 processReplacing: min %.2f us, median %.2f us (%.1f / %.1f us per second of audio)\n", v.min,
                    v.median, v.min * perSecond, v.median * perSecond);
        std::printf("LV2 run:                min %.2f us, median %.2f us (%.1f / %.1f us per second of audio)\n", l.min,
                    l.median, l.min * perSecond, l.median * perSecond);
        std::printf("LV2 / VST 2: %.3f (minima), %.3f (medians)\n", l.min / v.min, l.median / v.median);
    }
    return 0;
}
