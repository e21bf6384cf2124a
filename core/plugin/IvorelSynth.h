#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "core/base/Parameters.h"
#include "core/session/Session.h"
#include "platform/vst/AudioEffect.h"

namespace ivorel {

using vst::int32;

// The VST 2 plug-in object: one per instance. It translates the host's VST 2
// calls into its session's (core/session/Session.h) and the session's
// notices into host callbacks, and nothing else.
class IvorelSynth : public vst::AudioEffectX, private Session::Adapter {
public:
    // Whether the constructor creates the editor (a plug-in whose editor
    // could not be created reports editorFailed()).
    using EditorChoice = Session::EditorChoice;
    static constexpr EditorChoice kWithEditor = Session::kWithEditor;
    static constexpr EditorChoice kNoEditor = Session::kNoEditor;
    explicit IvorelSynth(vst::HostCallback host, EditorChoice editor = kWithEditor);
    ~IvorelSynth() override;
    bool editorFailed() const { return session_.editorFailed(); }

    // --- parameters and programs (host thread; MIDI on the audio thread) ------------
    void setParameter(int32 index, float value) override { session_.setValue(index, value); }
    float getParameter(int32 index) override { return session_.currentValue(index); }
    void getParameterName(int32 index, char* text) override;
    void getParameterLabel(int32 index, char* text) override;
    void getParameterDisplay(int32 index, char* text) override;
    void setProgram(int32 program) override { session_.selectProgram(program); }
    int32 getProgram() override { return session_.currentProgram(); }
    void setProgramName(char* name) override { session_.setProgramName(name); }
    void getProgramName(char* name) override { session_.programName(session_.currentProgram(), name); }
    bool getProgramNameIndexed(int32 category, int32 index, char* text) override;

    // --- audio (audio thread) ------------------------------------------------------
    void processReplacing(float** inputs, float** outputs, int32 frames) override;
    void process(float** inputs, float** outputs, int32 frames) override;
    int32 processEvents(vst::Events* events) override;

    // --- host glue --------------------------------------------------------------
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    int32 getVendorVersion() override;
    int32 canDo(char* text) override;
    bool getOutputProperties(int32 index, vst::PinProperties* properties) override;
    float getVu() override { return 0.f; }
    void suspend() override;
    void resume() override;

    // --- chunks (host thread) ---------------------------------------------------------
    int32 getChunk(void** data, bool isPreset) override;
    int32 setChunk(void* data, int32 byteSize, bool isPreset) override;

    // What the plug-in forwards to (its methods say their threads).
    Session& session() { return session_; }
    const Session& session() const { return session_; }
    Instrument& instrument() { return session_.instrument(); }
    const Instrument& instrument() const { return session_.instrument(); }
    int currentProgram() const { return session_.currentProgram(); }
    // The sample set in place, -1 while none is (Instrument::loadedSet).
    int loadedSampleSet() const { return session_.loadedSampleSet(); }
    EditorLink* editorLink() const { return session_.editor(); }

private:
    // Session::Adapter
    float hostSampleRate() const override { return getSampleRate(); }
    void reportToHost(int index, float value) override;

    // The MIDI messages of an event list pass to the instrument in runs of
    // this many (no allocation on the audio thread).
    static constexpr int kMidiRun = 256;
    MidiMessage midiRun_[kMidiRun];
    Session session_;
    std::unique_ptr<vst::EditorBase> vstEditor_;
};

}  // namespace ivorel
