#include "core/plugin/IvorelSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/plugin/AudioThread.h"
#include "core/base/FileRead.h"
#include "core/base/Paths.h"
#include "platform/settings/Settings.h"

namespace ivorel {

namespace {

float loadRecordValue(const ProgramRecord& r, int i) {
    return std::atomic_ref<const float>(r.values[i]).load(std::memory_order_relaxed);
}
void storeRecordValue(ProgramRecord& r, int i, float v) {
    std::atomic_ref<float>(r.values[i]).store(v, std::memory_order_relaxed);
}

}  // namespace

float masterGain(float v) {
    v = appliedValue(kVol, v);  // 0..1; NaN volume: silence, not NaN audio
    if (v <= 0.5f) return 16.f * v;
    return 16.f * (5.5f * SignedCurve(2.f * (v - 0.5f)) + 0.5f);
}

IvorelSynth::IvorelSynth(vst::HostCallback host) : vst::AudioEffectX(host, kNumPrograms, kNumParams) {
    // Controller map first: entries the file does not supply stay unassigned.
    std::fill(std::begin(controllerMap), std::end(controllerMap), -1);
    learnController = -1;
    learnParameter = -1;
    readControllerMap();

    curProgram = 0;
    setNumInputs(0);
    setNumOutputs(2);
    canProcessReplacing();
    canMono();
    isSynth();
    setUniqueID(vst::fourCC('k', 'v', 'I', 'r'));

    engineSampleRate = getSampleRate();
    pitch = PitchState{};
    pedalUp = 1;
    programsAreChunks();
    renderedFrames = 0;
    SliceCounter = 0;

    for (auto& v : currentValues) v.store(0.f, std::memory_order_relaxed);
    chunkSnapshot_ = std::make_unique<ProgramRecord[]>(kNumPrograms);
    // All effect state, the LFO tables and the delay rings, allocated once.
    effects = std::make_unique<Effects>(engineSampleRate);

    engine.loadSampleSetList(installFolder());

    // Programs no bank file fills get a plain, playable default sound.
    fillDefaultPrograms(programs);
    if (!loadSoundpacks()) {
        for (int p = 0; p < kNumPrograms; ++p) {
            std::snprintf(programs[p].name, sizeof programs[p].name, "%s %d", kProductName, p + 1);
            storeRecordValue(programs[p], 0, 0.f);
            storeRecordValue(programs[p], 1, 0.f);
            storeRecordValue(programs[p], 2, 0.f);
        }
    }

    loadedSampleSet = -2;
    switchCountdown = 2;
    readVoiceLimit();
    editorOpen = false;
    midiGroup = 0;
    midiProgram = 0;
    setProgram(curProgram);
}

IvorelSynth::~IvorelSynth() {
    writeControllerMap();
    // The editor (base-class field) is destroyed by the base destructor.
}

std::string IvorelSynth::installFolder() const { return platform::installPath(); }

std::string IvorelSynth::installFile(const std::string& name) const {
    return joinPath(installFolder(), name);
}

void IvorelSynth::readVoiceLimit() {
    uint32_t limit = 12;
    std::string text;
    if (readRegularFile(installFile("MaxVoices.txt"), 128, text)) {
        if (text.size() > 127) text.resize(127);
        long value = std::strtol(text.c_str(), nullptr, 10);
        if (value >= 1) limit = static_cast<uint32_t>(std::min<long>(value, 1024));
    }
    engine.setMaxVoices(limit);
}

// ---------------------------------------------------------------------------
// Parameters and programs

void IvorelSynth::setParameter(int32 index, float value) {
    if (index < 0 || index >= kNumStored) return;
    const int p = curProgram;
    storeRecordValue(programs[p], index, value);
    currentValues[index].store(value, std::memory_order_relaxed);
    if (EditorLink* e = editorLink()) e->postUpdate();
}

void IvorelSynth::storeCurrentValue(int index, float value) {
    if (index < 0 || index >= kNumStored) return;
    storeRecordValue(programs[static_cast<int>(curProgram)], index, value);
    currentValues[index].store(value, std::memory_order_relaxed);
}

float IvorelSynth::getParameter(int32 index) { return currentValue(index); }

void IvorelSynth::getParameterName(int32 index, char* text) {
    if (const char* name = parameterName(index)) std::strcpy(text, name);
}

void IvorelSynth::getParameterLabel(int32 index, char* text) {
    if (const char* label = parameterLabel(index)) std::strcpy(text, label);
}

void IvorelSynth::getParameterDisplay(int32 index, char* text) {
    if (index >= 0 && index < kNumStored) float2string(currentValue(index), text);
}

void IvorelSynth::setProgram(int32 p) {
    if (p < 0 || p >= kNumPrograms) return;
    switchCountdown = 2;
    curProgram = p;
    if (editorOpen && editorLink()) editorLink()->programChanged(p);
    stopAllVoices();
    clearEffects();
    loadedSampleSet = -2;
    for (int i = 9; i < kNumStored; ++i) {
        loadedValues_[i].store(loadRecordValue(programs[p], i), std::memory_order_relaxed);
        setParameter(i, loadRecordValue(programs[p], i));
    }
}

void IvorelSynth::applyProgram(int p) {
    if (p < 0 || p >= kNumPrograms) return;
    curProgram = p;
    for (int i = 9; i < kNumStored; ++i) {
        loadedValues_[i].store(loadRecordValue(programs[p], i), std::memory_order_relaxed);
        setParameter(i, loadRecordValue(programs[p], i));
    }
}

void IvorelSynth::setProgramName(char* name) {
    ProgramRecord& r = programs[static_cast<int>(curProgram)];
    std::strncpy(r.name, name ? name : "", 23);
    r.name[23] = 0;
}

void IvorelSynth::getProgramName(char* name) {
    const ProgramRecord& r = programs[static_cast<int>(curProgram)];
    std::memcpy(name, r.name, 23);
    name[23] = 0;
}

bool IvorelSynth::getProgramNameIndexed(int32 category, int32 index, char* text) {
    if (index < 0 || index >= kNumPrograms) return false;
    std::memcpy(text, programs[index].name, 23);
    text[23] = 0;
    return true;
}

// ---------------------------------------------------------------------------
// Requests from other threads

void IvorelSynth::clearEffects() {
    if (onAudioThread()) {
        effects->clear();
        engine.clearVoiceFilters();
    } else {
        pendingClear_.store(true, std::memory_order_relaxed);
    }
}

void IvorelSynth::stopAllVoices() {
    if (onAudioThread()) engine.stopAllVoices();
    else engine.requestStopAllVoices();  // carried out by the engine's next audio-thread call
}

void IvorelSynth::servicePendingRequests() {
    if (pendingClear_.exchange(false, std::memory_order_relaxed)) {
        effects->clear();
        engine.clearVoiceFilters();
    }
}

void IvorelSynth::loadSampleSetFromEditor(int n) { engine.loadSampleSet(n); }

// ---------------------------------------------------------------------------
// Audio driver

void IvorelSynth::fillContext(SliceContext& ctx) {
    for (int i = 0; i < kNumStored; ++i) ctx.v[i] = appliedValue(i, currentValues[i].load(std::memory_order_relaxed));
    ctx.sliceCounter = SliceCounter;
    ctx.renderedFrames = renderedFrames;
    ctx.sampleRate = engineSampleRate;
    ctx.denormal = &denormal;
}

void IvorelSynth::processReplacing(float** inputs, float** outputs, int32 frames) {
    render<true>(outputs, frames);
}

void IvorelSynth::process(float** inputs, float** outputs, int32 frames) { render<false>(outputs, frames); }

// One stage of a slice. Our code raises no exceptions; a stage that throws
// anyway (a library failure) is abandoned and the effect memories cleared.
// Faults that are not exceptions (bad memory access) cannot be contained
// here; they are prevented by bounds on every index instead.
void IvorelSynth::runStage(int stage, float* left, float* right, int start, int len, SliceContext& ctx) {
    try {
        switch (stage) {
            case 0: engine.mixVoices(left, right, start, len, ctx, pitch, *effects); break;
            case 1: effects->ensemble(left, right, start, len, ctx); break;
            case 2: effects->chain(left, right, start, len, ctx); break;
            case 3: effects->dcBlocker(left, right, start, len, ctx); break;
            case 4: effects->delay(left, right, start, len, ctx); break;
        }
    } IVOREL_PASS_CANCELLATION catch (...) {
        effects->clear();
        engine.clearVoiceFilters();
    }
}

template <bool Replacing>
void IvorelSynth::render(float** outputs, int32 frames) {
    if (!outputs || !outputs[0] || !outputs[1] || frames <= 0) return;
    AudioThreadScope scope;
    servicePendingRequests();
    float* left = outputs[0];
    float* right = outputs[1];

    if (renderedFrames == 0) engineSampleRate = getSampleRate();
    if (Replacing) {
        std::fill(left, left + frames, 0.f);
        std::fill(right, right + frames, 0.f);
    }

    const float ms = currentValues[kMultisample].load(std::memory_order_relaxed);
    // A negative position would collide with the -1/-2 markers: it selects no set.
    int32_t target = std::isfinite(ms) ? menuPosition(std::clamp(ms, -2.f, 1e6f)) : 0;
    if (target < 0) target = kNumSampleSets;
    const int32_t loaded = loadedSampleSet.load(std::memory_order_relaxed);
    if (loaded != target) {
        if (!Replacing) {
            std::fill(left, left + frames, 0.f);
            std::fill(right, right + frames, 0.f);
            if (loaded == -2) {
                effects->clear();
                engine.clearVoiceFilters();
                loadedSampleSet = target;
                engine.loadSampleSet(target);
                firstSetLoaded_ = true;
            }
            return;
        }
        // Sample-set switch: two silent blocks, then the load, itself silent.
        if (loaded == -1) return;
        if (switchCountdown.fetch_sub(1, std::memory_order_relaxed) - 1 > 0) return;
        if (loaded != -2) return;
        effects->clear();
        engine.clearVoiceFilters();
        loadedSampleSet = target;
        engine.loadSampleSet(target);
        firstSetLoaded_ = true;
        return;
    }

    if (earlyNoteCount_ > 0) {
        // The first block with a set in place: notes that came before it was loaded start now.
        SliceContext early;
        fillContext(early);
        startEarlyNotes(early);
    }
    firstSetLoaded_ = true;  // also when the editor loaded it

    // Slices of trunc(rate * 0.01f) frames: 440 at 44.1 kHz.
    int32 len = static_cast<int32>(static_cast<double>(engineSampleRate) * static_cast<double>(0.01f));
    if (len < 1) len = 1;
    if (len >= frames) len = frames;
    int32 start = 0;
    SliceCounter = renderedFrames / static_cast<uint32_t>(len);
    SliceContext ctx;
    while (len > 0) {
        fillContext(ctx);
        for (int stage = 0; stage < 5; ++stage) runStage(stage, left, right, start, len, ctx);
        const float gain = masterGain(ctx.v[kVol]);
        for (int32 i = start; i < start + len; ++i) {
            left[i] *= gain;
            right[i] *= gain;
        }
        renderedFrames += static_cast<uint32_t>(len);
        start += len;
        SliceCounter = renderedFrames / static_cast<uint32_t>(len);
        if (start + len >= frames) len = frames - start;
    }
}

template void IvorelSynth::render<true>(float**, int32);
template void IvorelSynth::render<false>(float**, int32);

}  // namespace ivorel
