#pragma once
// The LV2 adapter: one instance per plug-in instance. It translates the
// host's LV2 calls (ports, atom MIDI, state, worker) into its session's
// (core/session/Session.h) and the session's notices into state:StateChanged
// on the notification port and, while a UI shows the panel, into the UI's
// writes to the control ports, and nothing else.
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
    void writeChangesToHost() override;

private:
    Lv2Plugin(double rate, const char* bundlePath, LV2_URID_Map* map, LV2_Log_Log* log, LV2_Worker_Schedule* schedule);

    // Session::Adapter and Instrument::Owner hooks
    float hostSampleRate() const override { return static_cast<float>(rate_); }
    std::string installFolder() const override;
    void reportToHost(int index, float value) override;
    void valueChanged(int index, float value) override;
    void programChanged(int p) override;
    void stateChanged() override;
    bool scheduleSampleSetLoad(const SetLoad& load) override;

    void readPorts();
    void applyPort(int index, float value);
    void takeMidi();
    void writeNotifications();
    // Writes parameter `index` to the host through the UI's writer and
    // remembers the value as the echo its port will bring back. UI thread.
    void writePort(PortWriter writer, int index, float value);

    double rate_;
    std::string bundlePath_;
    LV2_Worker_Schedule* schedule_;
    LV2_Log_Logger logger_{};
    LV2_Atom_Forge forge_{};
    struct Urids {
        LV2_URID midiEvent, atomChunk, atomInt, atomLong, atomString, atomFloat, atomUrid, stateChanged, bank, program,
            learnMap, sampleSet;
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
    // Parameters the instrument changed itself (not from their port) that
    // the UI has not written to the host yet (bit per port).
    std::atomic<uint64_t> toHost_{0};
    // The value the UI last wrote to each port, as kEcho | its float bits
    // (0: none): when the port brings it back it is the host following, not
    // a new value, even if the instrument has moved on since.
    static constexpr uint64_t kEcho = uint64_t{1} << 32;
    std::atomic<uint64_t> echo_[kParameterPorts] = {};
    // The value each port held at the last block, as kEcho | its float
    // bits (0: no block yet): the UI writes only values the host does not hold.
    std::atomic<uint64_t> portValue_[kParameterPorts] = {};
    // The port being applied (audio thread; -1 none): its value change is
    // the host's own and goes back to nobody.
    std::atomic<int> applyingPort_{-1};
    // The state changed in a way the host cannot know (a MIDI program
    // change, a learned controller, the panel): state:StateChanged goes out
    // with the next block.
    std::atomic<bool> stateChanged_{false};
    // Inside restore: the host's own change, no StateChanged for it.
    std::atomic<bool> restoring_{false};

    static constexpr int kMidiPerBlock = 512;
    MidiMessage midi_[kMidiPerBlock];

    std::atomic<PortWriter> writer_{nullptr};
    std::atomic<void*> writerContext_{nullptr};

    Session session_;
};

// The plug-in's LV2 descriptor (what the binary's lv2_descriptor hands out).
const LV2_Descriptor* pluginDescriptor();

}  // namespace ivorel::lv2
