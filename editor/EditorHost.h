#pragma once
// What the editor asks of the instrument it shows. The editor declares it
// and knows nothing else of the plug-in; the format-neutral session
// (core/session/) implements it for every plug-in format. Every call comes
// from the editor's (the host's user-interface) thread.
#include <string>

namespace ivorel {

class EditorHost {
public:
    // --- values and programs ------------------------------------------------------
    // The current value of any index (0 for indices without one).
    virtual float getParameter(int index) = 0;
    // The panel's own control changed `index` and its action has run: the
    // host records the change (automation, the LV2 port).
    virtual void reportToHost(int index, float value) = 0;
    virtual float currentValue(int index) const = 0;
    // The value of the current program when it was last selected or loaded.
    virtual float loadedValue(int index) const = 0;
    // Stores into the current program and the current values, nothing else.
    virtual void storeCurrentValue(int index, float value) = 0;
    virtual int currentProgram() const = 0;
    // Makes p current and applies its values; no voice reset, no clearing;
    // then switches to p's sample set (Instrument::switchSampleSet).
    virtual void applyProgram(int p) = 0;
    virtual void setProgramName(char* name) = 0;
    // The 24-byte name field of program p (terminated within the field or not).
    virtual const char* programNameField(int p) const = 0;

    // --- sound --------------------------------------------------------------------------
    virtual void suspend() = 0;
    virtual void resume() = 0;
    virtual void stopAllVoices() = 0;
    virtual void clearEffects() = 0;
    // The descriptor path of sample set n ("" for none).
    virtual const std::string& sampleSetPath(int n) const = 0;
    // False when set n lacks the files to sound: not listed, no descriptor,
    // or none of the samples it names. Never waits on a FIFO.
    virtual bool sampleSetPlayable(int n) const = 0;
    // The instrument's sample-set switch to the set `value` names, with its
    // wait (and the plug-in's suspend and resume when `suspendAround`).
    virtual void switchSampleSet(float value, bool suspendAround) = 0;
    // The set in place, -1 while none is (a load is wanted or running).
    virtual int loadedSampleSet() const = 0;
    // The blocking wait before program and file operations (milliseconds).
    virtual void wait(int milliseconds) = 0;

    // --- learn ------------------------------------------------------------------------------
    // The panel touched control `index` while learn may be on.
    virtual void learnTouch(int index) = 0;
    // Forgets a half-made learn pairing.
    virtual void cancelLearn() = 0;

    // --- files ------------------------------------------------------------------------------
    // Each asks the file selector for a path unless setChosenPath gave one.
    virtual bool openBank() = 0;
    virtual bool saveBank() = 0;
    virtual bool openPatch() = 0;
    virtual bool savePatch() = 0;
    virtual bool openManual() = 0;
    virtual bool soundpackInstalled(int n) = 0;
    virtual const std::string& lastFileError() const = 0;
    virtual void setChosenPath(int kind, const std::string& path) = 0;
    virtual bool takeChosenPath(int kind, std::string& path) = 0;
    virtual std::string fileSelectorLibraryPath() const = 0;

protected:
    ~EditorHost() = default;
};

}  // namespace ivorel
