/*
 * Runs one VST 2 plug-in inside the program. load() opens the library and calls its entry point
 * with callback(), through which the plug-in's questions reach answer() and are settled from the
 * host's own fields. Opcodes for the plug-in go through dispatch(), while parameters and audio use
 * the function pointers in the effect structure. For each block the caller, after one resume(),
 * hands over MIDI with sendEvents(), calls process() and then reads the output buffers. unload()
 * closes the editor, stops processing and only then releases the library.
 */
#include "tools/host/VstHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace render {
namespace {
// The host whose plug-in is being created: the entry point may call back
// before the effect structure exists (and so before `user` can be set).
thread_local VstHost* loadingHost = nullptr;
}  // namespace

VstHost::~VstHost() { unload(); }

vst::intptr VST_CALL VstHost::callback(vst::Effect* effect, vst::int32 opcode, vst::int32 index, vst::intptr value,
                                       void* ptr, float opt) {
    VstHost* host = nullptr;
    if (effect && effect->user) host = static_cast<VstHost*>(effect->user);
    if (!host) host = loadingHost;
    // The version needs no host, so it is answered even when neither pointer gives one; other
    // opcodes then get 0.
    if (opcode == vst::audioMasterVersion) return vst::kVstVersion;
    if (!host) return 0;
    return host->answer(opcode, index, opt);
}

vst::intptr VstHost::answer(vst::int32 opcode, vst::int32 index, float opt) {
    switch (opcode) {
        case vst::audioMasterAutomate:
            if (recordAutomation_) automate_.push_back({index, opt});
            return 0;
        // The answer is an integer, so a fractional rate loses its fraction here; effSetSampleRate
        // in load() passes the rate as a float.
        case vst::audioMasterGetSampleRate: return static_cast<vst::intptr>(sampleRate_);
        case vst::audioMasterGetBlockSize: return blockSize_;
        default: return 0;
    }
}

bool VstHost::load(const std::string& path, double sampleRate, int blockSize, std::string& error) {
    unload();
    // Both values are stored before the entry point runs, because the plug-in may ask for them
    // through callback() while it is being created.
    sampleRate_ = sampleRate;
    blockSize_ = blockSize;
    // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a later call, and
    // RTLD_LOCAL keeps the plug-in's symbols out of the lookup for libraries loaded later.
    library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) {
        const char* why = dlerror();
        error = "cannot load plug-in library " + path + (why ? std::string(": ") + why : std::string());
        return false;
    }
    void* entry = dlsym(library_, "VSTPluginMain");
    if (!entry) entry = dlsym(library_, "main");
    if (!entry) {
        error = path + " is not a VST 2 plug-in (no VSTPluginMain or main entry point)";
        unload();
        return false;
    }
    loadingHost = this;
    vst::Effect* e = reinterpret_cast<vst::EntryProc>(entry)(&VstHost::callback);
    loadingHost = nullptr;
    if (!e || e->magic != vst::kEffectMagic) {
        error = path + (e ? " returned an effect without the VST magic number" : " refused to create an instance");
        // With effect_ null, unload() only closes the library and sends no opcode to the rejected
        // structure.
        effect_ = nullptr;
        unload();
        return false;
    }
    effect_ = e;
    // Set before effOpen, since loadingHost is already cleared and callbacks made from effOpen on
    // find this host only through user.
    effect_->user = this;
    dispatch(vst::effOpen);
    dispatch(vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate_));
    dispatch(vst::effSetBlockSize, 0, blockSize_);

    const int ins = std::max(0, effect_->numInputs), outs = std::max(0, effect_->numOutputs);
    inputs_.assign(ins, std::vector<float>(blockSize_, 0.0f));
    outputs_.assign(outs, std::vector<float>(blockSize_, 0.0f));
    inputPtrs_.clear();
    outputPtrs_.clear();
    // These pointers go straight into the inner vectors, so the buffers must keep their size until
    // the next load() rebuilds both lists.
    for (auto& b : inputs_) inputPtrs_.push_back(b.data());
    for (auto& b : outputs_) outputPtrs_.push_back(b.data());
    return true;
}

// The order matters: the editor, suspend and effClose calls all run code inside the library, so
// dlclose comes last. Clearing both pointers makes a second call harmless, which load() and the
// destructor rely on.
void VstHost::unload() {
    if (effect_) {
        closeEditor();
        if (running_) suspend();
        dispatch(vst::effClose);
        effect_ = nullptr;
    }
    if (library_) {
        dlclose(library_);
        library_ = nullptr;
    }
}

vst::intptr VstHost::dispatch(vst::int32 opcode, vst::int32 index, vst::intptr value, void* ptr, float opt) {
    // Without an effect the answer is 0, so program() gives 0 and paramName() an empty string
    // before a successful load.
    if (!effect_ || !effect_->dispatcher) return 0;
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

std::string VstHost::paramName(int index) {
    char text[256] = {};
    dispatch(vst::effGetParamName, index, 0, text);
    // The plug-in is not told the buffer size, so the last byte is forced to zero to end the
    // string in any case.
    text[sizeof text - 1] = 0;
    return text;
}

// Names are compared exactly, and when two parameters share one the lower index wins.
int VstHost::findParam(const std::string& name) {
    for (int i = 0; i < numParams(); ++i)
        if (paramName(i) == name) return i;
    return -1;
}

void VstHost::setParam(int index, float value) {
    if (effect_ && effect_->setParameter) effect_->setParameter(effect_, index, value);
}

float VstHost::getParam(int index) {
    return effect_ && effect_->getParameter ? effect_->getParameter(effect_, index) : 0.0f;
}

vst::intptr VstHost::setChunk(const std::vector<uint8_t>& data, bool program) {
    // Hosts keep the block alive while the plug-in may still read it.
    chunk_ = data;
    return dispatch(vst::effSetChunk, program ? 1 : 0, static_cast<vst::intptr>(chunk_.size()), chunk_.data());
}

std::vector<uint8_t> VstHost::getChunk(bool program) {
    // The plug-in stores the address of its own block in data; the bytes are copied at once, so
    // the result does not depend on how long that block lives.
    void* data = nullptr;
    const vst::intptr size = dispatch(vst::effGetChunk, program ? 1 : 0, 0, &data);
    if (!data || size <= 0) return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

bool VstHost::editorSize(int& width, int& height) {
    if (!hasEditor()) return false;
    struct Rect {
        int16_t top, left, bottom, right;
    };
    // The plug-in fills in a pointer to its rectangle, hence the address of r. An empty or
    // inverted rectangle counts as no size and leaves width and height untouched; left 10 and
    // right 650 give width 640.
    Rect* r = nullptr;
    dispatch(vst::effEditGetRect, 0, 0, &r);
    if (!r || r->right <= r->left || r->bottom <= r->top) return false;
    width = r->right - r->left;
    height = r->bottom - r->top;
    return true;
}

bool VstHost::openEditor(void* window) {
    if (!hasEditor() || editorOpen_) return false;
    // A zero answer counts as not opened, so idleEditor() and closeEditor() then send nothing.
    editorOpen_ = dispatch(vst::effEditOpen, 0, 0, window) != 0;
    return editorOpen_;
}

void VstHost::idleEditor() {
    if (editorOpen_) dispatch(vst::effEditIdle);
}

void VstHost::closeEditor() {
    if (!editorOpen_) return;
    dispatch(vst::effEditClose);
    editorOpen_ = false;
}

void VstHost::setProgram(int program) { dispatch(vst::effSetProgram, 0, program); }
int VstHost::program() { return static_cast<int>(dispatch(vst::effGetProgram)); }

// Mains go on before processing starts, and suspend() mirrors the order; running_ keeps each pair
// from being sent twice.
void VstHost::resume() {
    if (running_ || !effect_) return;
    dispatch(vst::effMainsChanged, 0, 1);
    dispatch(vst::effStartProcess);
    running_ = true;
}

void VstHost::suspend() {
    if (!running_) return;
    dispatch(vst::effStopProcess);
    dispatch(vst::effMainsChanged, 0, 0);
    running_ = false;
}

void VstHost::reserveEvents(size_t count) {
    // The room only grows: after reserving 64, a request for 16 leaves it at 64.
    eventRoom_ = std::max(eventRoom_, count);
    midiEvents_.reserve(eventRoom_);
    // Events header plus the pointers (the declared struct has room for two).
    eventBuffer_.reserve(sizeof(vst::Events) + eventRoom_ * sizeof(vst::Event*));
}

void VstHost::sendEvents(const std::vector<TimedMidi>& events) {
    // Growing the room first means this overload drops nothing, but it may allocate.
    reserveEvents(events.size());
    sendEvents(events.data(), events.size());
}

void VstHost::sendEvents(const TimedMidi* events, size_t count) {
    // With room for 64, a count of 100 sends the first 64; before any reservation the room is 0
    // and nothing is sent.
    const size_t n = std::min(count, eventRoom_);
    if (n == 0) return;
    // Within the reserved capacity neither resize allocates.
    midiEvents_.resize(n);
    eventBuffer_.resize(sizeof(vst::Events) + n * sizeof(vst::Event*));
    auto* list = reinterpret_cast<vst::Events*>(eventBuffer_.data());
    list->numEvents = static_cast<vst::int32>(n);
    list->reserved = 0;
    for (size_t i = 0; i < n; ++i) {
        vst::MidiEvent& m = midiEvents_[i];
        // The elements are reused from block to block, so each is reset before its fields are
        // filled.
        m = vst::MidiEvent{};
        m.type = vst::kMidiType;
        m.byteSize = sizeof(vst::MidiEvent);
        m.deltaFrames = events[i].frame;
        std::memcpy(m.midiData, events[i].bytes, 3);
        // The pointer array runs past the two declared slots into the buffer.
        vst::Event* e = reinterpret_cast<vst::Event*>(&m);
        std::memcpy(eventBuffer_.data() + offsetof(vst::Events, events) + i * sizeof(vst::Event*), &e, sizeof e);
    }
    // The list and the events it points to are members, so they stay valid through the following
    // process() until the next sendEvents().
    dispatch(vst::effProcessEvents, 0, 0, list);
}

void VstHost::process(int frames) {
    if (!effect_) return;
    frames = std::clamp(frames, 0, blockSize_);
    // The older process call adds to the output instead of replacing it, so stale samples would
    // otherwise pile up from block to block.
    for (auto& b : outputs_) std::fill(b.begin(), b.end(), 0.0f);
    if ((effect_->flags & vst::kFlagCanReplacing) && effect_->processReplacing)
        effect_->processReplacing(effect_, inputPtrs_.data(), outputPtrs_.data(), frames);
    else if (effect_->process)
        effect_->process(effect_, inputPtrs_.data(), outputPtrs_.data(), frames);
}

}  // namespace render
