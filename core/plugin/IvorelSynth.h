#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/base/Parameters.h"
#include "core/instrument/Instrument.h"
#include "editor/EditorHost.h"
#include "editor/EditorLink.h"
#include "platform/vst/AudioEffect.h"

namespace ivorel {

using vst::int32;

// The plug-in object: one per instance. It holds the instrument and forwards
// the host's calls to it; it adds what belongs to the plug-in format and the
// desktop: host information, chunks, bank and patch files with the file
// chooser, soundpacks, maintenance, the manual, and the editor.
class IvorelSynth : public vst::AudioEffectX, public EditorHost, private Instrument::Owner {
public:
    // Whether the constructor creates the editor (a plug-in whose editor
    // could not be created reports editorFailed()).
    enum EditorChoice { kWithEditor, kNoEditor };
    explicit IvorelSynth(vst::HostCallback host, EditorChoice editor = kWithEditor);
    ~IvorelSynth() override;
    bool editorFailed() const { return editorFailed_; }

    // --- parameters and programs (host or editor thread; MIDI on the audio thread) --
    void setParameter(int32 index, float value) override;
    float getParameter(int32 index) override;
    void getParameterName(int32 index, char* text) override;
    void getParameterLabel(int32 index, char* text) override;
    void getParameterDisplay(int32 index, char* text) override;
    void setProgram(int32 program) override;
    int32 getProgram() override { return instrument_.currentProgram(); }
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(int32 category, int32 index, char* text) override;
    // Makes p current and applies its values 9..44; no voice reset, no clearing.
    void applyProgram(int p) override { instrument_.applyProgram(p); }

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

    // --- chunks, files, soundpacks, learn, maintenance (host or editor thread) ----
    int32 getChunk(void** data, bool isPreset) override;
    int32 setChunk(void* data, int32 byteSize, bool isPreset) override;
    bool openBank() override;
    bool saveBank() override;
    bool openPatch() override;
    bool savePatch() override;
    // False when no program could be started to show the manual.
    bool openManual() override;
    // Why the last open or save of a file failed, in a few words for the
    // panel; empty after a success, a cancelled dialog or a maintenance command.
    const std::string& lastFileError() const override { return lastFileError_; }
    // The editor's own (non-blocking) dialog already chose this path: the next
    // file operation of that kind (0 open patch, 1 save patch, 2 open bank,
    // 3 save bank) takes it instead of asking the file selector.
    void setChosenPath(int kind, const std::string& path) override {
        chosenKind_ = kind;
        chosenPath_ = path;
    }
    bool takeChosenPath(int kind, std::string& path) override;
    std::string fileSelectorLibraryPath() const override;
    bool soundpackInstalled(int n) override;
    bool loadSoundpackBank(int n, int first);
    bool loadSoundpacks();
    void learnTouch(int index) override { instrument_.learnTouch(index); }
    void generateProgramName(int p);
    void checkWaveforms();
    void countWaveforms(int n);
    void swapPrograms(int a, int b);

    // --- shared operations (any thread; see Instrument) ------------------------------
    void clearEffects() override { instrument_.clearEffects(); }
    void stopAllVoices() override { instrument_.stopAllVoices(); }

    std::string installFolder() const override;  // read afresh each time a path is formed
    std::string installFile(const std::string& name) const { return instrument_.installFile(name); }

    // --- state (any thread; the slice counter between blocks) -------------------------
    // The instrument this plug-in forwards to (its methods say their threads).
    Instrument& instrument() { return instrument_; }
    const Instrument& instrument() const { return instrument_; }
    int currentProgram() const override { return instrument_.currentProgram(); }
    float currentValue(int index) const override { return instrument_.currentValue(index); }
    // Stores into the current program and its current values only (the
    // editor's plain-store actions).
    void storeCurrentValue(int index, float value) override { instrument_.storeCurrentValue(index, value); }
    float loadedValue(int index) const override { return instrument_.loadedValue(index); }
    // The sample set in place, -1 while none is (Instrument::loadedSet).
    int loadedSampleSet() const { return instrument_.loadedSet(); }
    uint32_t sliceCounter() const { return instrument_.sliceCounter(); }
    std::atomic<bool> editorOpen{false};
    EditorLink* editorLink() const { return static_cast<EditorLink*>(editor); }

    // --- the rest of what the editor asks (EditorHost; editor thread) -----------------
    void setParameterAutomated(int32 index, float value) override { AudioEffectX::setParameterAutomated(index, value); }
    const char* programNameField(int p) const override { return instrument_.bank().records[p].name; }
    const std::string& sampleSetPath(int n) const override { return instrument_.engine().sampleSetPath(n); }
    bool sampleSetPlayable(int n) const override { return ivorel::sampleSetPlayable(sampleSetPath(n)); }
    void holdSampleSetSwitch() override { instrument_.holdSetSwitchForEditor(); }
    void loadSampleSet(int n) override { instrument_.loadSampleSetFromEditor(n); }
    void releaseSampleSetSwitch(int loaded) override { instrument_.releaseSetSwitch(loaded); }
    void cancelLearn() override { instrument_.cancelLearn(); }
    void setEditorOpen(bool open) override { editorOpen = open; }

private:
    Instrument instrument_;

    // Instrument::Owner
    float hostSampleRate() const override { return getSampleRate(); }
    void valueSet(int index, float value, bool stored) override;
    void programSelected(int p) override;
    void programRequested(int p) override { setProgram(p); }

    // What getChunk hands the host: a copy of the bank taken at the call,
    // since the audio thread writes into the bank while the host reads.
    std::unique_ptr<ProgramRecord[]> chunkSnapshot_;
    std::string lastFileError_;
    int chosenKind_ = -1;
    std::string chosenPath_;
    bool editorFailed_ = false;
};

}  // namespace ivorel
