#pragma once
// A minimal VST 2 host: loads a plug-in library as a DAW does, answers its
// callback and drives it block by block. Shared by the offline renderer, the
// JACK player and the tests that hold our binary interface against
// third-party plug-ins.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vst/VstAbi.h"

namespace render {

struct AutomateCall {
    int index;
    float value;
};

class VstHost {
public:
    VstHost() = default;
    ~VstHost();
    VstHost(const VstHost&) = delete;
    VstHost& operator=(const VstHost&) = delete;

    // dlopen, entry `VSTPluginMain` else `main`, magic check, effOpen,
    // sample rate and block size. False with a message on any failure.
    bool load(const std::string& path, double sampleRate, int blockSize, std::string& error);
    // Stop, suspend, close and unload (also done by the destructor).
    void unload();

    vst::Effect* effect() const { return effect_; }
    int numOutputs() const { return effect_ ? effect_->numOutputs : 0; }
    int numParams() const { return effect_ ? effect_->numParams : 0; }

    vst::intptr dispatch(vst::int32 opcode, vst::int32 index = 0, vst::intptr value = 0, void* ptr = nullptr,
                         float opt = 0.0f);

    std::string paramName(int index);
    int findParam(const std::string& name);  // -1 when no parameter has that name
    void setParam(int index, float value);
    float getParam(int index);

    // effSetChunk: index 0 for a bank, 1 for one program. Returns the answer.
    vst::intptr setChunk(const std::vector<uint8_t>& data, bool program);
    // effGetChunk, copied out of the plug-in's memory; empty when it has none.
    std::vector<uint8_t> getChunk(bool program);
    void setProgram(int program);
    int program();

    void resume();   // mains changed 1, start process
    void suspend();  // stop process, mains changed 0

    // Hands the MIDI messages (3 bytes each) to the plug-in for the coming block.
    struct TimedMidi {
        int frame;  // offset inside the block
        uint8_t bytes[3];
    };
    void sendEvents(const std::vector<TimedMidi>& events);
    // The same without allocating while count stays within the room reserved
    // by reserveEvents (for a real-time audio callback); more are dropped then.
    void sendEvents(const TimedMidi* events, size_t count);
    void reserveEvents(size_t count);
    // Renders frames (at most the block size) into the output buffers.
    void process(int frames);
    const float* output(int channel) const { return outputs_[channel].data(); }

    double sampleRate() const { return sampleRate_; }
    int blockSize() const { return blockSize_; }
    const std::vector<AutomateCall>& automateCalls() const { return automate_; }
    // Off: automation calls are answered but not kept (long live sessions).
    void setRecordAutomation(bool on) { recordAutomation_ = on; }

    // The plug-in's editor in a window of the caller's (an X11 window id).
    bool hasEditor() const { return effect_ && (effect_->flags & vst::kFlagHasEditor); }
    bool editorSize(int& width, int& height);
    bool openEditor(void* window);
    void idleEditor();
    void closeEditor();

    static vst::intptr VST_CALL callback(vst::Effect* effect, vst::int32 opcode, vst::int32 index, vst::intptr value,
                                         void* ptr, float opt);

private:
    vst::intptr answer(vst::int32 opcode, vst::int32 index, float opt);

    void* library_ = nullptr;
    vst::Effect* effect_ = nullptr;
    double sampleRate_ = 44100.0;
    int blockSize_ = 512;
    bool running_ = false;
    bool editorOpen_ = false;
    bool recordAutomation_ = true;
    size_t eventRoom_ = 0;
    std::vector<std::vector<float>> inputs_, outputs_;
    std::vector<float*> inputPtrs_, outputPtrs_;
    std::vector<uint8_t> eventBuffer_;
    std::vector<uint8_t> chunk_;
    std::vector<vst::MidiEvent> midiEvents_;
    std::vector<AutomateCall> automate_;
};

}  // namespace render
