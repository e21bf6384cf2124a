/*
 * Adapts the VST calls of a host to the instrument: parameter, program, audio and MIDI calls are
 * passed on to instrument_, which keeps the values and renders the sound. In the other direction
 * the instrument reports through its Owner callbacks, and valueSet and programSelected relay those
 * reports to the editor if there is one. A value set by the host therefore travels from
 * setParameter into the instrument and back out through valueSet. Program names are read and
 * written directly in the bank's records.
 */
#include "core/plugin/IvorelSynth.h"

#include <cstdio>
#include <cstring>

#include "platform/settings/Settings.h"

namespace ivorel {

// The instrument receives *this while the object is still being built. The VST base is ready by
// then, but members declared after instrument_ are not, so owner callbacks reached from the
// instrument's constructor must not use them.
IvorelSynth::IvorelSynth(vst::HostCallback host, EditorChoice editorChoice)
    : vst::AudioEffectX(host, kNumPrograms, kNumParams),
      instrument_(*this, getSampleRate()) {
    setNumInputs(0);
    setNumOutputs(2);
    canProcessReplacing();
    canMono();
    isSynth();
    setUniqueID(vst::fourCC('k', 'v', 'I', 'r'));
    programsAreChunks();
    chunkSnapshot_ = std::make_unique<ProgramRecord[]>(kNumPrograms);

    // Programs no bank file fills keep the plain default sound.
    if (!loadSoundpacks()) {
        ProgramRecord* programs = instrument_.bank().records;
        // Names count from 1, so program 0 ends in "1".
        for (int p = 0; p < kNumPrograms; ++p) {
            std::snprintf(programs[p].name, sizeof programs[p].name, "%s %d", kProductName, p + 1);
            for (int i = 0; i < 3; ++i) instrument_.bank().setValue(p, i, 0.f);
        }
    }
    editorOpen = false;
    // Must follow the filling of the bank, since selecting a program copies its values out of the
    // bank into the current ones.
    setProgram(0);

    if (editorChoice == kWithEditor && editorAvailable()) {
        EditorLink* e = createIvorelEditor(this, static_cast<void*>(this));
        // A null editor counts as failure only when one was wanted and available; createInstance
        // then deletes the object and gives the host null.
        if (e) setEditor(e);
        else editorFailed_ = true;
    }
}

IvorelSynth::~IvorelSynth() {
    // Has to happen here, while instrument_ still exists; it is already destroyed when the base
    // destructor runs.
    instrument_.writeControllerMap();
    // The editor (base-class field) is destroyed by the base destructor.
}

std::string IvorelSynth::installFolder() const { return platform::installPath(); }

// ---------------------------------------------------------------------------
// Parameters and programs

void IvorelSynth::setParameter(int32 index, float value) { instrument_.setValue(index, value); }

// Every value change, the host's or the instrument's own (program changes,
// learned controllers): the editor redraws and follows it.
void IvorelSynth::valueSet(int index, float value, bool stored) {
    EditorLink* e = editorLink();
    if (!e) return;
    // An index outside the stored values requests no redraw, yet the editor is still told the
    // value.
    if (stored) e->postUpdate();
    e->setParameter(index, value);
}

void IvorelSynth::programSelected(int p) {
    if (editorOpen && editorLink()) editorLink()->programChanged(p);
}

float IvorelSynth::getParameter(int32 index) { return currentValue(index); }

void IvorelSynth::getParameterName(int32 index, char* text) {
    // For an index without a name the caller's buffer is left untouched.
    if (const char* name = parameterName(index)) std::strcpy(text, name);
}

void IvorelSynth::getParameterLabel(int32 index, char* text) {
    if (const char* label = parameterLabel(index)) std::strcpy(text, label);
}

void IvorelSynth::getParameterDisplay(int32 index, char* text) {
    if (index >= 0 && index < kNumStored) float2string(currentValue(index), text);
}

void IvorelSynth::setProgram(int32 p) { instrument_.selectProgram(p); }

void IvorelSynth::setProgramName(char* name) {
    ProgramRecord& r = instrument_.bank().records[currentProgram()];
    // Copies at most 23 characters, and a null name becomes an empty one. strncpy adds no
    // terminator when the source is too long, hence the explicit zero in byte 23.
    std::strncpy(r.name, name ? name : "", 23);
    r.name[23] = 0;
}

void IvorelSynth::getProgramName(char* name) {
    const ProgramRecord& r = instrument_.bank().records[currentProgram()];
    std::memcpy(name, r.name, 23);
    name[23] = 0;
}

bool IvorelSynth::getProgramNameIndexed(int32 category, int32 index, char* text) {
    if (index < 0 || index >= kNumPrograms) return false;
    std::memcpy(text, instrument_.bank().records[index].name, 23);
    text[23] = 0;
    return true;
}

// ---------------------------------------------------------------------------
// Audio

void IvorelSynth::processReplacing(float** inputs, float** outputs, int32 frames) {
    instrument_.render(outputs, frames, true);
}

void IvorelSynth::process(float** inputs, float** outputs, int32 frames) { instrument_.render(outputs, frames, false); }

int32 IvorelSynth::processEvents(vst::Events* events) {
    if (!events) return 1;
    // The list is declared with two slots and allocated longer by the host:
    // index through a pointer to the first slot, not through the array.
    struct Source {
        vst::Event* const* slots;
    } source{events->events};
    // The lambda captures nothing, so it converts to the plain function pointer receiveMidi
    // expects; the slots reach it through the untyped source pointer instead. It returns false for
    // null entries and for events that aren't MIDI.
    const auto read = [](const void* from, int n, MidiMessage& out) {
        const vst::Event* ev = static_cast<const Source*>(from)->slots[n];
        if (!ev || ev->type != vst::kMidiType) return false;
        const auto* midi = reinterpret_cast<const vst::MidiEvent*>(ev);
        // Going through uint8_t keeps the byte positive: where char is signed, status 0x90 would
        // otherwise arrive as -112 instead of 144.
        out.status = static_cast<uint8_t>(midi->midiData[0]);
        out.data1 = static_cast<uint8_t>(midi->midiData[1]);
        out.data2 = static_cast<uint8_t>(midi->midiData[2]);
        out.offset = midi->deltaFrames;
        return true;
    };
    instrument_.receiveMidi(&source, events->numEvents, read);
    return 1;
}

}  // namespace ivorel
