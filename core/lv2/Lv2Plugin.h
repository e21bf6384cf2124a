#pragma once
// The LV2 adapter: one instance per plug-in instance. It translates the
// host's LV2 calls (ports, atom MIDI, state, worker) into its session's
// (core/session/Session.h) and the session's notices into patch messages
// on the notification port, and nothing else.
#include <atomic>
#include <cstdint>
#include <string>

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/log/logger.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include "core/lv2/Lv2Ports.h"
#include "core/lv2/PanelAccess.h"
#include "core/session/Session.h"

namespace ivorel::lv2 {

class Lv2Plugin final : public PanelAccess, private Session::Adapter {
public:
    // nullptr when a required feature (urid:map) is missing.
    static Lv2Plugin* create(double rate, const char* bundlePath, const LV2_Feature* const* features);
    ~Lv2Plugin();

    void connect(uint32_t port, void* data);
    void activate() {}
    void run(uint32_t frames);

    // state:interface (host threads; restore never while run runs).
    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);
    // work:interface (the worker thread, and the audio thread for the response).
    LV2_Worker_Status work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle, uint32_t size,
                           const void* data);
    LV2_Worker_Status workResponse(uint32_t size, const void* data);

    Session& session() { return session_; }

    // PanelAccess
    EditorLink* panel() override { return session_.editor(); }
    void setPortWriter(PortWriter writer, void* context) override;

private:
    Lv2Plugin(double rate, const char* bundlePath, LV2_URID_Map* map, LV2_Log_Log* log, LV2_Worker_Schedule* schedule);

    // Session::Adapter and Instrument::Owner hooks
    float hostSampleRate() const override { return static_cast<float>(rate_); }
    std::string installFolder() const override;
    void reportToHost(int index, float value) override;
    void valueChanged(int index, float value) override;
    bool scheduleSampleSetLoad(const SetLoad& load) override;

    void readPorts();
    void takeMidi();
    void writeNotifications();

    double rate_;
    std::string bundlePath_;
    LV2_Worker_Schedule* schedule_;
    LV2_Log_Logger logger_{};
    LV2_Atom_Forge forge_{};
    struct Urids {
        LV2_URID midiEvent, atomChunk, atomInt, atomLong, atomString, atomFloat, atomUrid, patchSet, patchProperty,
            patchValue, bank, program, learnMap, sampleSet;
        LV2_URID parameter[kParameterPorts];
    } urid_{};

    const LV2_Atom_Sequence* controlIn_ = nullptr;
    LV2_Atom_Sequence* notifyOut_ = nullptr;
    float* audio_[2] = {nullptr, nullptr};
    const float* ports_[kParameterPorts] = {};
    // The last value seen on each control port: a port's value is applied
    // only when it changes, so the host's ports never pull back the values
    // a program change or the panel set.
    float lastPort_[kParameterPorts] = {};
    bool portsSeen_ = false;
    // Parameters whose value changed since the last block (bit per port), for the notifications.
    std::atomic<uint64_t> changed_{0};

    static constexpr int kMidiPerBlock = 512;
    MidiMessage midi_[kMidiPerBlock];

    std::atomic<PortWriter> writer_{nullptr};
    std::atomic<void*> writerContext_{nullptr};

    Session session_;
};

// The plug-in's LV2 descriptor (what the binary's lv2_descriptor hands out).
const LV2_Descriptor* pluginDescriptor();

}  // namespace ivorel::lv2
