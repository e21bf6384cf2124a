#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/plugin/EditorLink.h"
#include "core/base/Parameters.h"
#include "core/base/SliceContext.h"
#include "engine/SoundEngine.h"
#include "effects/Effects.h"
#include "platform/vst/AudioEffect.h"

namespace ivorel {

using vst::int32;

// The plug-in object: one per instance. It owns the program bank, the current
// values, the controller map, the sound engine and the effects, and drives
// them from the host's audio blocks in slices of at most 10 ms.
class IvorelSynth : public vst::AudioEffectX {
public:
    explicit IvorelSynth(vst::HostCallback host);
    ~IvorelSynth() override;

    // --- parameters and programs -------------------------------------------
    void setParameter(int32 index, float value) override;
    float getParameter(int32 index) override;
    void getParameterName(int32 index, char* text) override;
    void getParameterLabel(int32 index, char* text) override;
    void getParameterDisplay(int32 index, char* text) override;
    void setProgram(int32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(int32 category, int32 index, char* text) override;
    // Makes p current and applies its values 9..44; no voice reset, no clearing.
    void applyProgram(int p);

    // --- audio ----------------------------------------------------------------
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

    // --- chunks, files, soundpacks, learn, maintenance (programs/) ---------------
    int32 getChunk(void** data, bool isPreset) override;
    int32 setChunk(void* data, int32 byteSize, bool isPreset) override;
    bool openBank();
    bool saveBank();
    bool openPatch();
    bool savePatch();
    // False when no program could be started to show the manual.
    bool openManual();
    // Why the last open or save of a file failed, in a few words for the
    // panel; empty after a success, a cancelled dialog or a maintenance command.
    const std::string& lastFileError() const { return lastFileError_; }
    // The editor's own (non-blocking) dialog already chose this path: the next
    // file operation of that kind (0 open patch, 1 save patch, 2 open bank,
    // 3 save bank) takes it instead of asking the file selector.
    void setChosenPath(int kind, const std::string& path) {
        chosenKind_ = kind;
        chosenPath_ = path;
    }
    bool takeChosenPath(int kind, std::string& path);
    std::string fileSelectorLibraryPath() const;
    bool soundpackInstalled(int n);
    bool loadSoundpackBank(int n, int first);
    bool loadSoundpacks();
    void readControllerMap();
    void writeControllerMap();
    void handleController(int controller, float value);
    void learnTouch(int index);
    void generateProgramName(int p);
    void checkWaveforms();
    void countWaveforms(int n);
    void swapPrograms(int a, int b);

    // --- shared operations ----------------------------------------------------------
    // Silences every effect memory and the voice filters. Called from any
    // thread; off the audio thread it runs before the next rendered block.
    void clearEffects();
    // Stops every voice at once, without release (same threading as clearEffects).
    void stopAllVoices();
    // Loads a sample set from the editor's thread (the driver is held silent by
    // loadedSampleSet == -1 meanwhile).
    void loadSampleSetFromEditor(int n);

    std::string installFolder() const;  // read afresh each time a path is formed
    std::string installFile(const std::string& name) const;

    // --- state ------------------------------------------------------------------------
    int currentProgram() const { return curProgram; }
    float currentValue(int index) const {
        return (index >= 0 && index < kNumStored) ? currentValues[index].load(std::memory_order_relaxed) : 0.f;
    }
    // Stores into currentValues only (the editor's plain-store actions).
    void storeCurrentValue(int index, float value);
    // A sound value of the current program as it was when last selected or
    // loaded, before any change since (what the editor's controls reset to).
    float loadedValue(int index) const {
        return (index >= 0 && index < kNumStored) ? loadedValues_[index].load(std::memory_order_relaxed) : 0.f;
    }

    ProgramRecord programs[kNumPrograms];
    std::atomic<float> currentValues[kNumStored];

    // Controller map and learn captures.
    int32_t controllerMap[kNumStored];
    std::atomic<int32_t> learnController{-1};
    std::atomic<int32_t> learnParameter{-1};

    // MIDI state (audio thread).
    PitchState pitch;
    int32_t pedalUp = 1;
    int32_t midiGroup = 0;
    int32_t midiProgram = 0;

    // Driver state.
    float engineSampleRate = 44100.f;
    uint32_t engineClock() const { return renderedFrames; }  // frames rendered, modulo 2^32
    uint32_t sliceCounter() const { return SliceCounter; }
    std::atomic<int32_t> loadedSampleSet{-2};
    std::atomic<int32_t> switchCountdown{2};
    std::atomic<bool> editorOpen{false};

    SoundEngine engine;
    std::unique_ptr<Effects> effects;
    DenormalOffset denormal;

    EditorLink* editorLink() const { return static_cast<EditorLink*>(editor); }

protected:
    void readVoiceLimit();

private:
    template <bool Replacing>
    void render(float** outputs, int32 frames);
    void servicePendingRequests();
    // Note-ons that arrive before the first sample set is loaded (the host
    // plays from time 0 right after creating the instrument) wait here and
    // start at the beginning of the first block that sounds. Audio thread.
    void holdEarlyNote(int note, int velocity);
    void releaseEarlyNote(int note);
    void startEarlyNotes(const SliceContext& ctx);
    struct EarlyNote {
        uint8_t note, velocity;
        bool released;
    };
    static constexpr int kMaxEarlyNotes = 64;
    EarlyNote earlyNotes_[kMaxEarlyNotes] = {};
    int earlyNoteCount_ = 0;
    bool firstSetLoaded_ = false;
    void fillContext(SliceContext& ctx);
    void runStage(int stage, float* left, float* right, int start, int len, SliceContext& ctx);

    std::atomic<bool> pendingClear_{false};
    // What getChunk hands the host: a copy of the bank taken at the call,
    // since the audio thread writes into the bank while the host reads.
    std::unique_ptr<ProgramRecord[]> chunkSnapshot_;
    uint32_t renderedFrames = 0;  // the engine clock: frames rendered by the slice loop
    uint32_t SliceCounter = 0;

    // Tests move the clock (to just before its wrap) through this hook.
    friend struct EngineClockTestHook;
    std::atomic<float> loadedValues_[kNumStored] = {};
    std::string lastFileError_;
    int chosenKind_ = -1;
    std::string chosenPath_;
};

// Master gain for the Vol value: linear up to 8 at 0.5, then exponential up
// to about 96 at 1.0 (the curve's last entry). Values beyond 0..1 give the
// gain of the nearer end, NaN gives 0.
float masterGain(float vol);

// Gives every program the values of the plain default sound (used before the
// bank files are read, so programs no file fills are defined).
void fillDefaultPrograms(ProgramRecord* programs);

// The plug-in with its editor, as the entry point creates it.
class IvorelSynthEdit : public IvorelSynth {
public:
    explicit IvorelSynthEdit(vst::HostCallback host);
    ~IvorelSynthEdit() override;
    void setParameter(int32 index, float value) override;
    bool editorFailed() const { return editorFailed_; }

private:
    bool editorFailed_ = false;
};

#ifdef _WIN32
// The DLL's instance handle as DllMain received it (null before that, and in
// programs that link the plug-in objects directly).
void* moduleHandle();
void setModuleHandle(void* instance);
#endif

}  // namespace ivorel
