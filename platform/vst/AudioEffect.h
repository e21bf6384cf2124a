#pragma once
// Our plug-in side of the VST 2 interface: fills the effect structure,
// turns dispatcher opcodes into virtual calls and wraps the host callback.
// IvorelSynth derives from AudioEffectX and overrides what it needs.
#include <atomic>

#include "platform/vst/VstAbi.h"

// A host may cancel a thread while it is inside the plug-in (JACK does when
// its server goes away). With glibc the cancellation unwinds the stack as an
// exception that must travel on, or the process aborts; clauses that catch
// everything let it through first:  try { ... } IVOREL_PASS_CANCELLATION catch (...) { ... }
#ifndef IVOREL_PASS_CANCELLATION
#if defined(__GLIBCXX__) && !defined(_WIN32)
#include <cxxabi.h>
#define IVOREL_PASS_CANCELLATION    \
    catch (abi::__forced_unwind&) { \
        throw;                      \
    }
#else
#define IVOREL_PASS_CANCELLATION
#endif
#endif

namespace vst {

// The editor side as the dispatcher sees it (rect, open, close, idle).
class EditorBase {
public:
    virtual ~EditorBase() = default;
    virtual bool getRect(Rect16** rect) = 0;
    virtual bool open(void* parentWindow) = 0;
    virtual void close() = 0;
    virtual void idle() {}
};

class AudioEffect {
public:
    AudioEffect(HostCallback host, int32 numPrograms, int32 numParams);
    virtual ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    Effect* getAeffect() { return &effect_; }

    // Host-facing operations.
    virtual void open() {}
    virtual void close() {}
    virtual void setParameter(int32 index, float value) {}
    virtual float getParameter(int32 index) { return 0.f; }
    // Runs setParameter, then tells the host through the automate callback.
    virtual void setParameterAutomated(int32 index, float value);
    virtual void process(float** inputs, float** outputs, int32 frames) {}
    virtual void processReplacing(float** inputs, float** outputs, int32 frames) {}
    virtual void setProgram(int32 program) { curProgram = program; }
    virtual int32 getProgram() { return curProgram; }
    virtual void setProgramName(char* name) {}
    virtual void getProgramName(char* name) { name[0] = 0; }
    virtual void getParameterLabel(int32 index, char* text) {}
    virtual void getParameterDisplay(int32 index, char* text) {}
    virtual void getParameterName(int32 index, char* text) {}
    virtual float getVu() { return 0.f; }
    virtual int32 getChunk(void** data, bool isPreset) { return 0; }
    virtual int32 setChunk(void* data, int32 byteSize, bool isPreset) { return 0; }
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(int32 size) { blockSize = size; }
    virtual void suspend() {}
    virtual void resume() {}

    float getSampleRate() const { return sampleRate; }
    int32 getBlockSize() const { return blockSize; }
    int32 getNumPrograms() const { return numPrograms; }
    int32 getNumParams() const { return numParams; }

    // Set-up calls for the constructor.
    void setNumInputs(int32 n) { effect_.numInputs = n; }
    void setNumOutputs(int32 n) { effect_.numOutputs = n; }
    void canProcessReplacing(bool on = true) { setFlag(kFlagCanReplacing, on); }
    void canMono(bool on = true) { setFlag(kFlagCanMono, on); }
    void isSynth(bool on = true) { setFlag(kFlagIsSynth, on); }
    void programsAreChunks(bool on = true) { setFlag(kFlagProgramChunks, on); }
    void hasEditor(bool on = true) { setFlag(kFlagHasEditor, on); }
    void setUniqueID(int32 id) { effect_.uniqueID = id; }

    // The editor is owned by the plug-in and destroyed with it.
    void setEditor(EditorBase* e);
    EditorBase* getEditor() const { return editor; }

    intptr callHost(int32 opcode, int32 index = 0, intptr value = 0, void* ptr = nullptr, float opt = 0.f);
    HostCallback hostCallback() const { return host_; }

    // Number text of at most eight characters, integer digits first and the
    // fraction truncated: 0.5 -> "0.500000", 27 -> "27.00000", "Huge!" when
    // it does not fit. text needs 9 bytes.
    static void float2string(float value, char* text);

    // Entry trampolines that the effect structure points to.
    static intptr VST_CALL dispatchEntry(Effect* e, int32 opcode, int32 index, intptr value, void* ptr, float opt);

protected:
    virtual intptr dispatcher(int32 opcode, int32 index, intptr value, void* ptr, float opt);

    // Written by program changes on any thread, read by the audio thread.
    std::atomic<int32> curProgram{0};
    float sampleRate = 44100.f;
    int32 blockSize = 1024;
    int32 numPrograms;
    int32 numParams;
    EditorBase* editor = nullptr;

private:
    void setFlag(int32 bit, bool on) { effect_.flags = on ? (effect_.flags | bit) : (effect_.flags & ~bit); }
    Effect effect_;
    HostCallback host_;
};

class AudioEffectX : public AudioEffect {
public:
    using AudioEffect::AudioEffect;

    virtual int32 processEvents(Events* events) { return 0; }
    virtual bool canParameterBeAutomated(int32 index) { return index >= 0 && index < numParams; }
    virtual bool getProgramNameIndexed(int32 category, int32 index, char* text) { return false; }
    virtual bool getInputProperties(int32 index, PinProperties* p) { return false; }
    virtual bool getOutputProperties(int32 index, PinProperties* p) { return false; }
    virtual int32 getPlugCategory();
    virtual bool getEffectName(char* name) { return false; }
    virtual bool getVendorString(char* text) { return false; }
    virtual bool getProductString(char* text) { return false; }
    virtual int32 getVendorVersion() { return 0; }
    virtual int32 canDo(char* text) { return 0; }
    virtual int32 getGetTailSize() { return 0; }
    virtual int32 startProcess() { return 0; }
    virtual int32 stopProcess() { return 0; }

    // Asks the host for MIDI events (callback "want MIDI").
    bool wantEvents(int32 filter = 1);
    int32 getHostVersion();

protected:
    intptr dispatcher(int32 opcode, int32 index, intptr value, void* ptr, float opt) override;
};

}  // namespace vst
