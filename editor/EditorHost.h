#pragma once
// What the editor asks of the instrument it shows. The editor declares it
// and knows nothing else of the plug-in; the plug-in object implements it.
// Every call comes from the editor's (the host's user-interface) thread.
#include <string>

namespace ivorel {

class EditorHost {
public:
    // --- values and programs ------------------------------------------------------
    // The current value of any index (0 for indices without one).
    virtual float getParameter(int index) = 0;
    // Sets a value as the host would and tells the host about it.
    virtual void setParameterAutomated(int index, float value) = 0;
    virtual float currentValue(int index) const = 0;
    // The value of the current program when it was last selected or loaded.
    virtual float loadedValue(int index) const = 0;
    // Stores into the current program and the current values, nothing else.
    virtual void storeCurrentValue(int index, float value) = 0;
    virtual int currentProgram() const = 0;
    // Makes p current and applies its values; no voice reset, no clearing.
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
    // Replacing the sample set from the editor: hold the driver silent, load
    // set n on this thread, then let the driver go on with `loaded` as the
    // set in place.
    virtual void holdSampleSetSwitch() = 0;
    virtual void loadSampleSet(int n) = 0;
    virtual void releaseSampleSetSwitch(int loaded) = 0;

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

    // The editor's window opened or closed.
    virtual void setEditorOpen(bool open) = 0;

protected:
    ~EditorHost() = default;
};

}  // namespace ivorel
