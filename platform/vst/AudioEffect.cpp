#include "platform/vst/AudioEffect.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace vst {

namespace {

// Host buffers for names, labels and display texts are nominally 8 bytes;
// every host we know gives at least 64. Our texts are at most 11 characters.
constexpr std::size_t kTextBuffer = 32;

// The cast is exact because the constructor stores an AudioEffect pointer in object, even when the
// real object is of a derived class.
AudioEffect* self(Effect* e) { return e ? static_cast<AudioEffect*>(e->object) : nullptr; }

// Exceptions must never cross into the host: each trampoline contains them.
void VST_CALL processEntry(Effect* e, float** in, float** out, int32 frames) {
    if (AudioEffect* p = self(e); p && out && frames > 0) {
        try {
            p->process(in, out, frames);
        }
        IVOREL_PASS_CANCELLATION catch (...) {}
    }
}
void VST_CALL processReplacingEntry(Effect* e, float** in, float** out, int32 frames) {
    if (AudioEffect* p = self(e); p && out && frames > 0) {
        try {
            p->processReplacing(in, out, frames);
        }
        IVOREL_PASS_CANCELLATION catch (...) {}
    }
}
void VST_CALL setParameterEntry(Effect* e, int32 index, float value) {
    if (AudioEffect* p = self(e)) {
        try {
            p->setParameter(index, value);
        }
        IVOREL_PASS_CANCELLATION catch (...) {}
    }
}
float VST_CALL getParameterEntry(Effect* e, int32 index) {
    if (AudioEffect* p = self(e)) {
        try {
            return p->getParameter(index);
        }
        IVOREL_PASS_CANCELLATION catch (...) {}
    }
    return 0.f;
}

// size counts the terminating zero and must be at least 1: size 9 copies at most 8 characters and
// cuts longer text.
void copyOut(char* dst, const char* src, std::size_t size) {
    std::size_t n = std::strlen(src);
    if (n >= size) n = size - 1;
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

}  // namespace

AudioEffect::AudioEffect(HostCallback host, int32 programs, int32 params)
    : numPrograms(programs), numParams(params), host_(host) {
    // Clearing first gives the setFlag calls of derived constructors a flags value of 0 to build
    // on, and leaves processDoubleReplacing null.
    std::memset(&effect_, 0, sizeof effect_);
    effect_.magic = kEffectMagic;
    effect_.dispatcher = &AudioEffect::dispatchEntry;
    effect_.process = &processEntry;
    effect_.setParameter = &setParameterEntry;
    effect_.getParameter = &getParameterEntry;
    effect_.numPrograms = programs;
    effect_.numParams = params;
    effect_.numInputs = 1;
    effect_.numOutputs = 2;
    effect_.ioRatio = 1.f;
    effect_.object = this;
    effect_.version = 1;
    effect_.processReplacing = &processReplacingEntry;
}

// Runs after the derived destructors, so an editor's destructor must no longer use the derived
// plug-in.
AudioEffect::~AudioEffect() { delete editor; }

void AudioEffect::setEditor(EditorBase* e) {
    editor = e;
    hasEditor(e != nullptr);
}

// Without a host callback the result is 0, which callers cannot tell from a host that answered 0.
intptr AudioEffect::callHost(int32 opcode, int32 index, intptr value, void* ptr, float opt) {
    return host_ ? host_(&effect_, opcode, index, value, ptr, opt) : 0;
}

// The value is set before the host is told, so a host that reads the parameter back inside the
// callback gets the new one. Changes from the host enter through setParameterEntry, which bypasses
// this method.
void AudioEffect::setParameterAutomated(int32 index, float value) {
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

void AudioEffect::float2string(float value, char* text) {
    double v = value;
    // NaN has to leave first: it fails the comparisons below and would reach the cast to int.
    if (std::isnan(v)) {
        copyOut(text, "NaN", 9);
        return;
    }
    char out[16];
    int pos = 0;
    if (v < 0) {
        out[pos++] = '-';
        v = -v;
    }
    double whole = std::floor(v);
    // Eight characters must hold the sign, the whole digits and the point, so seven digits fit, or
    // six after a minus. 9999999 gives "9999999." with no fraction; infinity also ends here.
    if (whole >= 1e7 || (pos == 1 && whole >= 1e6)) {
        copyOut(text, "Huge!", 9);
        return;
    }
    char digits[16];
    std::snprintf(digits, sizeof digits, "%.0f", whole);
    int k = static_cast<int>(std::strlen(digits));
    std::memcpy(out + pos, digits, k);
    pos += k;
    out[pos++] = '.';
    double frac = v - whole;
    // Each round brings one decimal digit in front of the point and cuts it off without rounding:
    // 0.7f is stored slightly below 0.7 and gives "0.699999". For -3.25 pos is 3 here, which
    // leaves five digits: "-3.25000".
    while (pos < 8) {
        frac *= 10.0;
        int d = static_cast<int>(frac);
        if (d > 9) d = 9;
        out[pos++] = static_cast<char>('0' + d);
        frac -= d;
    }
    out[pos] = 0;
    copyOut(text, out, 9);
}

intptr VST_CALL AudioEffect::dispatchEntry(Effect* e, int32 opcode, int32 index, intptr value, void* ptr, float opt) {
    AudioEffect* p = self(e);
    if (!p) return 0;
    if (opcode == effClose) {
        try {
            p->close();
        }
        IVOREL_PASS_CANCELLATION catch (...) {}
        delete p;
        return 1;
    }
    try {
        return p->dispatcher(opcode, index, value, ptr, opt);
    }
    IVOREL_PASS_CANCELLATION catch (...) { return 0; }
}

intptr AudioEffect::dispatcher(int32 opcode, int32 index, intptr value, void* ptr, float opt) {
    char text[kTextBuffer];
    switch (opcode) {
        case effOpen: open(); return 0;
        case effSetProgram:
            if (value >= 0 && value < numPrograms) setProgram(static_cast<int32>(value));
            return 0;
        case effGetProgram: return getProgram();
        case effSetProgramName:
            if (ptr) {
                copyOut(text, static_cast<const char*>(ptr), 25);
                setProgramName(text);
            }
            return 0;
        case effGetProgramName:
            if (ptr) {
                text[0] = 0;
                getProgramName(text);
                copyOut(static_cast<char*>(ptr), text, 24);
            }
            return 0;
        case effGetParamLabel:
        case effGetParamDisplay:
        case effGetParamName:
            if (ptr) {
                text[0] = 0;
                if (opcode == effGetParamLabel)
                    getParameterLabel(index, text);
                else if (opcode == effGetParamDisplay)
                    getParameterDisplay(index, text);
                else
                    getParameterName(index, text);
                text[kTextBuffer - 1] = 0;
                copyOut(static_cast<char*>(ptr), text, kTextBuffer);
            }
            return 0;
        case effGetVu: return static_cast<intptr>(getVu() * 32767.f);
        case effSetSampleRate:
            if (opt > 0.f && std::isfinite(opt)) setSampleRate(opt);
            return 0;
        case effSetBlockSize:
            if (value > 0) setBlockSize(static_cast<int32>(value));
            return 0;
        case effMainsChanged:
            if (value)
                resume();
            else
                suspend();
            return 0;
        case effEditGetRect:
            if (editor && ptr) return editor->getRect(static_cast<Rect16**>(ptr)) ? 1 : 0;
            return 0;
        case effEditOpen: return editor && editor->open(ptr) ? 1 : 0;
        case effEditClose:
            if (editor) editor->close();
            return 0;
        case effEditIdle:
            if (editor) editor->idle();
            return 0;
        case effGetChunk:
            if (!ptr) return 0;
            *static_cast<void**>(ptr) = nullptr;
            return getChunk(static_cast<void**>(ptr), index != 0);
        case effSetChunk:
            if (!ptr || value <= 0) return 0;
            return setChunk(ptr, static_cast<int32>(value > 0x7fffffff ? 0x7fffffff : value), index != 0);
        default: return 0;
    }
}

int32 AudioEffectX::getPlugCategory() { return (getAeffect()->flags & kFlagIsSynth) ? kPlugCategorySynth : 0; }

bool AudioEffectX::wantEvents(int32 filter) { return callHost(audioMasterWantMidi, 0, filter) != 0; }

int32 AudioEffectX::getHostVersion() { return static_cast<int32>(callHost(audioMasterVersion)); }

intptr AudioEffectX::dispatcher(int32 opcode, int32 index, intptr value, void* ptr, float opt) {
    switch (opcode) {
        case effProcessEvents: return ptr ? processEvents(static_cast<Events*>(ptr)) : 0;
        case effCanBeAutomated: return canParameterBeAutomated(index) ? 1 : 0;
        case effGetProgramNameIndexed:
            if (!ptr) return 0;
            return getProgramNameIndexed(static_cast<int32>(value), index, static_cast<char*>(ptr)) ? 1 : 0;
        case effGetInputProperties: return ptr && getInputProperties(index, static_cast<PinProperties*>(ptr)) ? 1 : 0;
        case effGetOutputProperties: return ptr && getOutputProperties(index, static_cast<PinProperties*>(ptr)) ? 1 : 0;
        case effGetPlugCategory: return getPlugCategory();
        case effGetEffectName: return ptr && getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
        case effGetVendorString: return ptr && getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
        case effGetProductString: return ptr && getProductString(static_cast<char*>(ptr)) ? 1 : 0;
        case effGetVendorVersion: return getVendorVersion();
        case effCanDo: return ptr ? canDo(static_cast<char*>(ptr)) : 0;
        case effGetTailSize: return getGetTailSize();
        case effGetParameterProperties: return 0;
        case effGetVstVersion: return kVstVersion;
        case effStartProcess: return startProcess();
        case effStopProcess: return stopProcess();
        default: return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

}  // namespace vst
