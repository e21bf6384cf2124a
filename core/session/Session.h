#pragma once
// The instrument with everything a plug-in format does not decide: the
// bank as chunk bytes, bank and patch files with the file chooser,
// soundpacks, the maintenance commands, the manual, program names, the
// panel (its creation and the EditorHost it works on) and the notices that
// go to the host. A format's adapter (core/plugin/ for VST 2, core/lv2/ for
// LV2) holds one Session, translates its host's calls into the calls below
// and implements Session::Adapter for the way back.
//
// Threads: as Instrument; the file and bank operations run on the host's
// or the editor's thread, never on the audio thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/base/Parameters.h"
#include "core/instrument/Instrument.h"
#include "editor/EditorHost.h"
#include "editor/EditorLink.h"

namespace ivorel {

class Session final : public EditorHost, private Instrument::Owner {
public:
    // What the session asks of the format around it.
    class Adapter {
    public:
        // The host's sample rate; read at the first block the driver renders.
        virtual float hostSampleRate() const = 0;
        // The installation folder, read afresh each time a path is formed.
        // Any thread. By default the folder the settings or the plug-in's
        // own file name point to.
        virtual std::string installFolder() const;
        // The format's suspend and resume around program, file and
        // sample-set actions of the panel. Editor thread.
        virtual void suspend() {}
        virtual void resume() {}
        // The panel's own control changed `index` (its action has run): the
        // host records it. Editor thread.
        virtual void reportToHost(int index, float value) {}
        // Every value change, the host's or the instrument's own (program
        // changes, learned controllers, the panel). Thread of the change.
        virtual void valueChanged(int index, float value) {}
        // A program was selected (host, MIDI, file operation). Thread of the change.
        virtual void programChanged(int p) {}
        // A change of the state that no value change shows: a program
        // renamed. Host or editor thread.
        virtual void stateChanged() {}
        // The driver would load a sample set on the audio thread: a format
        // with a worker thread takes the load and answers true
        // (Instrument::Owner::scheduleSampleSetLoad). Audio thread.
        virtual bool scheduleSampleSetLoad(const SetLoad& load) { return false; }

    protected:
        ~Adapter() = default;
    };

    // Whether the constructor creates the editor (a session whose editor
    // could not be created reports editorFailed()).
    enum EditorChoice { kWithEditor, kNoEditor };
    Session(Adapter& adapter, float sampleRate, EditorChoice editor);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool editorFailed() const { return editorFailed_; }
    // The panel, or nullptr in builds without one. The session owns it.
    EditorLink* editor() const { return editor_.get(); }

    // --- the instrument --------------------------------------------------------------
    Instrument& instrument() { return instrument_; }
    const Instrument& instrument() const { return instrument_; }
    int currentProgram() const override { return instrument_.currentProgram(); }
    float currentValue(int index) const override { return instrument_.currentValue(index); }
    float getParameter(int index) override { return instrument_.currentValue(index); }
    // A value from the host: stored, then the panel follows. Any thread.
    void setValue(int index, float value) { instrument_.setValue(index, value); }
    // Selects program p (voices stopped, effects cleared, its set loaded by the driver). Host thread.
    void selectProgram(int p) { instrument_.selectProgram(p); }
    int loadedSampleSet() const override { return instrument_.loadedSet(); }

    // --- program names -------------------------------------------------------------
    // The name of program p (0..1023), at most 23 characters, into text[24].
    void programName(int p, char* text) const;
    void setProgramName(char* name) override;  // of the current program
    const char* programNameField(int p) const override { return instrument_.bank().record(p).name; }

    // --- chunks: the bank or the current program as record bytes --------------------
    // A copy taken now of the whole bank (1024 records) or the current
    // program; valid until the next call. Host thread.
    const void* chunk(bool isPreset, int32_t& byteSize);
    // Stores the bytes into the bank (from program 0) or the current program
    // and selects the programs as VST 2's setChunk does; the bytes taken.
    int32_t setChunk(const void* data, int32_t byteSize, bool isPreset);

    // --- files, soundpacks, maintenance, manual (host or editor thread) -----------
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
    void generateProgramName(int p);
    void checkWaveforms();
    void countWaveforms(int n);
    void swapPrograms(int a, int b);

    std::string installFolder() const override { return adapter_.installFolder(); }
    std::string installFile(const std::string& name) const { return instrument_.installFile(name); }

    // --- the rest of the EditorHost (editor thread) -------------------------------------
    void reportToHost(int index, float value) override { adapter_.reportToHost(index, value); }
    void storeCurrentValue(int index, float value) override { instrument_.storeCurrentValue(index, value); }
    float loadedValue(int index) const override { return instrument_.loadedValue(index); }
    void applyProgram(int p) override;
    void suspend() override { adapter_.suspend(); }
    void resume() override { adapter_.resume(); }
    void stopAllVoices() override { instrument_.stopAllVoices(); }
    void clearEffects() override { instrument_.clearEffects(); }
    const std::string& sampleSetPath(int n) const override { return instrument_.engine().sampleSetPath(n); }
    bool sampleSetPlayable(int n) const override { return ivorel::sampleSetPlayable(sampleSetPath(n)); }
    void switchSampleSet(float value, bool suspendAround) override {
        instrument_.switchSampleSet(value, suspendAround);
    }
    void learnTouch(int index) override { instrument_.learnTouch(index); }
    void cancelLearn() override { instrument_.cancelLearn(); }
    // The blocking wait of program, file and sample-set operations (100 ms);
    // tests replace it to count waits instead of sleeping.
    void wait(int milliseconds) override;
    void setWaitFunction(std::function<void(int milliseconds)> wait) { wait_ = std::move(wait); }

private:
    // Instrument::Owner
    float hostSampleRate() const override { return adapter_.hostSampleRate(); }
    void valueSet(int index, float value, bool stored) override;
    void programSelected(int p) override;
    bool scheduleSampleSetLoad(const SetLoad& load) override { return adapter_.scheduleSampleSetLoad(load); }

    Adapter& adapter_;
    Instrument instrument_;
    std::unique_ptr<EditorLink> editor_;
    // What chunk() hands out: a copy of the bank taken at the call, since the
    // audio thread writes into the bank while the host reads.
    std::unique_ptr<ProgramRecord[]> chunkSnapshot_;
    std::string lastFileError_;
    int chosenKind_ = -1;
    std::string chosenPath_;
    std::function<void(int)> wait_;
    bool editorFailed_ = false;
};

}  // namespace ivorel
