#pragma once
// A minimal host for tests: answers the version query and records what the
// plug-in tells it.
#include <vector>

#include "platform/vst/VstAbi.h"

namespace testing_support {

struct HostLog {
    std::vector<std::pair<int, float>> automated;
    int wantMidi = 0;
};

inline HostLog& hostLog() {
    static HostLog log;
    return log;
}

inline vst::intptr VST_CALL testHost(vst::Effect*, vst::int32 opcode, vst::int32 index, vst::intptr value, void*,
                                     float opt) {
    switch (opcode) {
        case vst::audioMasterVersion: return 2400;
        case vst::audioMasterAutomate: hostLog().automated.emplace_back(index, opt); return 0;
        case vst::audioMasterWantMidi: ++hostLog().wantMidi; return 1;
        default: return 0;
    }
}

inline vst::intptr VST_CALL oldHost(vst::Effect*, vst::int32, vst::int32, vst::intptr, void*, float) { return 0; }

// Builds an event list of MIDI messages: {offset, status, d1, d2}.
struct MidiList {
    struct Msg {
        int offset, status, d1, d2;
    };
    explicit MidiList(std::initializer_list<Msg> msgs) : MidiList(std::vector<Msg>(msgs)) {}
    explicit MidiList(const std::vector<Msg>& msgs) : events(msgs.size()) {
        storage.resize(sizeof(vst::Events) + sizeof(vst::Event*) * (msgs.size() + 2));
        list = reinterpret_cast<vst::Events*>(storage.data());
        list->numEvents = static_cast<vst::int32>(msgs.size());
        list->reserved = 0;
        // Slots beyond the declared two: through a pointer to the first.
        vst::Event** slots = list->events;
        std::size_t i = 0;
        for (const Msg& m : msgs) {
            vst::MidiEvent& e = events[i];
            e = vst::MidiEvent{};
            e.type = vst::kMidiType;
            e.byteSize = sizeof(vst::MidiEvent);
            e.deltaFrames = m.offset;
            e.midiData[0] = static_cast<char>(m.status);
            e.midiData[1] = static_cast<char>(m.d1);
            e.midiData[2] = static_cast<char>(m.d2);
            slots[i] = reinterpret_cast<vst::Event*>(&e);
            ++i;
        }
    }
    std::vector<vst::MidiEvent> events;
    std::vector<char> storage;
    vst::Events* list = nullptr;
};

}  // namespace testing_support
