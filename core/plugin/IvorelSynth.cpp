/*
 * Connects the VST 2 effect interface to the session: parameter text, program names and chunks go
 * to the session, audio and MIDI straight to its instrument. Value reports come back the other way
 * as host callbacks. The constructor announces the plug-in's properties and, if the session made a
 * panel, wraps it as the editor the dispatcher expects. Host events are repacked into a fixed
 * member array before the instrument sees them, so the audio thread allocates nothing here.
 */
#include "core/plugin/IvorelSynth.h"

#include <cstdio>
#include <cstring>

namespace ivorel {

namespace {

// The panel as the VST 2 dispatcher sees it: the editor rectangle, open,
// close and idle.
class VstEditor final : public vst::EditorBase {
public:
    explicit VstEditor(EditorLink& panel) : panel_(panel) {}
    bool getRect(vst::Rect16** rect) override {
        if (!rect) return false;
        // The host receives a pointer, so the rectangle lives in the object and is filled again
        // from the panel's size at each call. The order is top, left, bottom, right.
        rect_ = vst::Rect16{0, 0, static_cast<int16_t>(panel_.height()), static_cast<int16_t>(panel_.width())};
        *rect = &rect_;
        return true;
    }
    bool open(void* parentWindow) override { return panel_.open(parentWindow); }
    void close() override { panel_.close(); }
    void idle() override { panel_.idle(); }

private:
    // The panel must outlive this wrapper. It does, as IvorelSynth declares the session before the
    // wrapper and members are destroyed in reverse order.
    EditorLink& panel_;
    vst::Rect16 rect_{};
};

}  // namespace

IvorelSynth::IvorelSynth(vst::HostCallback host, EditorChoice editorChoice)
    : vst::AudioEffectX(host, kNumPrograms, kNumParams), session_(*this, getSampleRate(), editorChoice) {
    setNumInputs(0);
    setNumOutputs(2);
    canProcessReplacing();
    canMono();
    isSynth();
    setUniqueID(vst::fourCC('k', 'v', 'I', 'r'));
    // Makes the host save and restore through getChunk and setChunk instead of single parameter
    // values.
    programsAreChunks();
    if (EditorLink* panel = session_.editor()) {
        vstEditor_ = std::make_unique<VstEditor>(*panel);
        setEditor(vstEditor_.get());
    }
}

IvorelSynth::~IvorelSynth() {
    // The session owns the panel; the base class must not delete the wrapper.
    setEditor(nullptr);
}

void IvorelSynth::reportToHost(int index, float value) { callHost(vst::audioMasterAutomate, index, 0, nullptr, value); }

void IvorelSynth::getParameterName(int32 index, char* text) {
    // An index without a name leaves the host's text untouched.
    if (const char* name = parameterName(index)) std::strcpy(text, name);
}

void IvorelSynth::getParameterLabel(int32 index, char* text) {
    if (const char* label = parameterLabel(index)) std::strcpy(text, label);
}

void IvorelSynth::getParameterDisplay(int32 index, char* text) {
    if (index >= 0 && index < kNumStored) float2string(session_.currentValue(index), text);
}

bool IvorelSynth::getProgramNameIndexed(int32 category, int32 index, char* text) {
    if (index < 0 || index >= kNumPrograms) return false;
    session_.programName(index, text);
    return true;
}

int32 IvorelSynth::getChunk(void** data, bool isPreset) {
    if (!data) return 0;
    int32_t size = 0;
    *data = const_cast<void*>(session_.chunk(isPreset, size));
    // The pointer leads into the session's own snapshot, which the host may read but not free.
    return size;
}

int32 IvorelSynth::setChunk(void* data, int32 byteSize, bool isPreset) {
    return session_.setChunk(data, byteSize, isPreset);
}

// ---------------------------------------------------------------------------
// Audio

void IvorelSynth::processReplacing(float** inputs, float** outputs, int32 frames) {
    // The flag is the only difference from process(), which by the VST 2 rule adds to the outputs
    // instead of replacing them.
    session_.instrument().render(outputs, frames, true);
}

void IvorelSynth::process(float** inputs, float** outputs, int32 frames) {
    session_.instrument().render(outputs, frames, false);
}

int32 IvorelSynth::processEvents(vst::Events* events) {
    if (!events) return 1;
    // The list is declared with two slots and allocated longer by the host:
    // index through a pointer to the first slot, not through the array.
    vst::Event* const* slots = events->events;
    int n = 0;
    for (int32 i = 0; i < events->numEvents; ++i) {
        const vst::Event* ev = slots[i];
        if (!ev || ev->type != vst::kMidiType) continue;
        // The cast is valid only after the type check above, since other events have a different
        // layout.
        const auto* midi = reinterpret_cast<const vst::MidiEvent*>(ev);
        midiRun_[n++] = MidiMessage{static_cast<uint8_t>(midi->midiData[0]), static_cast<uint8_t>(midi->midiData[1]),
                                    static_cast<uint8_t>(midi->midiData[2]), midi->deltaFrames};
        // A full run goes out at once, so a list of any length keeps its order: 600 MIDI events
        // pass as 256, 256 and 88.
        if (n == kMidiRun) {
            session_.instrument().receiveMidi({midiRun_, static_cast<std::size_t>(n)});
            n = 0;
        }
    }
    // Passes the rest. An empty list still reaches the instrument as an empty run, but a list
    // without MIDI events does not.
    if (n > 0 || events->numEvents <= 0) session_.instrument().receiveMidi({midiRun_, static_cast<std::size_t>(n)});
    return 1;
}

}  // namespace ivorel
