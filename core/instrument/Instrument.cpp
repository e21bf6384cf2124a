#include "core/instrument/Instrument.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "core/base/Cancellation.h"
#include "core/base/FileRead.h"
#include "core/base/ParameterUnits.h"
#include "core/base/Paths.h"
#include "programs/BankIO.h"
#include "programs/ControllerMap.h"

namespace ivorel {

namespace {

constexpr const char* kControllerMapFile = "cm.inf";

}  // namespace

double masterGain(float v) {
    return volumeGain(appliedValue(kVol, v));  // 0..1; NaN volume: silence, not NaN audio
}

Instrument::Instrument(Owner& owner, float sampleRate) : owner_(owner) {
    // Controller map first: entries the file does not supply stay unassigned.
    std::fill(std::begin(controllerMap_), std::end(controllerMap_), -1);
    learnController_ = -1;
    learnParameter_ = -1;
    readControllerMap();

    engineSampleRate_ = sampleRate;
    pitch_ = PitchState{};
    pedalUp_ = 1;
    renderedFrames_ = 0;
    sliceCounter_ = 0;

    for (auto& v : currentValues_) v.store(0.f, std::memory_order_relaxed);
    // All effect state, the LFO tables and the delay rings, allocated once.
    effects_ = std::make_unique<Effects>(engineSampleRate_);

    engine_.loadSampleSetList(installFolder());

    readVoiceLimit();
    midiGroup_ = 0;
    midiProgram_ = 0;
}

std::string Instrument::installFile(const std::string& name) const { return joinPath(installFolder(), name); }

void Instrument::readVoiceLimit() {
    uint32_t limit = 12;
    std::string text;
    if (readRegularFile(installFile("MaxVoices.txt"), 128, text)) {
        if (text.size() > 127) text.resize(127);
        long value = std::strtol(text.c_str(), nullptr, 10);
        if (value >= 1) limit = static_cast<uint32_t>(std::min<long>(value, 1024));
    }
    engine_.setMaxVoices(limit);
}

// ---------------------------------------------------------------------------
// Values and programs

void Instrument::setValue(int index, float value) {
    const bool stored = index >= 0 && index < kNumStored;
    if (stored) {
        bank_.setValue(currentProgram(), index, value);
        currentValues_[index].store(value, std::memory_order_relaxed);
    }
    owner_.valueSet(index, value, stored);
}

void Instrument::storeCurrentValue(int index, float value) {
    if (index < 0 || index >= kNumStored) return;
    bank_.setValue(currentProgram(), index, value);
    currentValues_[index].store(value, std::memory_order_relaxed);
}

void Instrument::selectProgram(int p) {
    if (p < 0 || p >= kNumPrograms) return;
    // The request first: a switch of the panel's that runs meanwhile sees
    // it before p becomes current, and leaves p's values alone.
    newRequest(SetState::LoadWanted);
    current_ = p;
    owner_.programSelected(p);
    stopAllVoices();
    clearEffects();
    for (int i = kFirstProgramValue; i < kNumStored; ++i) {
        loadedValues_[i].store(bank_.value(p, i), std::memory_order_relaxed);
        setValue(i, bank_.value(p, i));
    }
}

void Instrument::applyProgram(int p) {
    if (p < 0 || p >= kNumPrograms) return;
    current_ = p;
    for (int i = kFirstProgramValue; i < kNumStored; ++i) {
        loadedValues_[i].store(bank_.value(p, i), std::memory_order_relaxed);
        setValue(i, bank_.value(p, i));
    }
}

// ---------------------------------------------------------------------------
// Requests from other threads

void Instrument::request(uint32_t bits) {
    // On the audio thread (a MIDI program change inside the event intake) the
    // request acts at once, so notes later in the same event list still sound.
    if (audioThread_.here())
        carryOut(bits);
    else
        requests_.fetch_or(bits, std::memory_order_relaxed);
}

void Instrument::takeRequests() noexcept { carryOut(requests_.exchange(0, std::memory_order_relaxed)); }

void Instrument::carryOut(uint32_t bits) noexcept {
    if (bits & kStopVoices) engine_.stopAllVoices();
    if (bits & kClearEffects) silenceEffects();
}

void Instrument::silenceEffects() noexcept {
    effects_->clear();
    engine_.clearVoiceFilters();
}

void Instrument::Owner::wait(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void Instrument::Owner::waitForLoad() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

uint32_t Instrument::newRequest(SetState state) {
    uint32_t request = 0;
    setSwitch_.update([&](SetRecord& r) {
        r.state = state;
        r.silentBlocks = 2;
        r.request = request = (r.request + 1) & SetRecord::kRequestMask;
        return true;
    });
    return request;
}

// Claims the zone table for `request`; false when a later request has come
// (its own load follows) or, without `wait`, while another load holds it.
bool Instrument::claimTable(uint32_t request, bool wait) {
    for (;;) {
        SetRecord seen;
        const bool claimed = setSwitch_.update(
            [&](SetRecord& r) {
                if (r.request != request || r.writing) return false;
                r.writing = true;
                return true;
            },
            &seen);
        if (claimed) return true;
        if (seen.request != request || !wait) return false;
        owner_.waitForLoad();
    }
}

void Instrument::fillTable(int n) {
    // Only the load holding the claim changes `set`.
    if (setSwitch_.read().set != n) engine_.loadSampleSet(n);
    reportSetLoad(n);
}

void Instrument::releaseTable(int n, uint32_t request, bool finish) {
    setSwitch_.update([&](SetRecord& r) {
        r.set = n;
        r.writing = false;
        if (finish && r.request == request) r.state = SetState::Loaded;
        return true;
    });
}

void Instrument::switchSampleSet(float value, bool suspendAround) {
    constexpr int kSwitchWaitMs = 100;
    stopAllVoices();
    if (suspendAround) owner_.suspend();
    // The driver stays silent from here until the set is in place.
    const uint32_t request = newRequest(SetState::EditorLoading);
    // An audio callback that began before the request may still play from
    // the table; the wait normally outlasts it, and when it does not (a
    // block longer than the wait) the load waits for its end. The fences
    // order the request before the count here and the count before the
    // record's read on the audio thread, so one of the two sees the other.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const uint32_t callbacks = callbacks_.load(std::memory_order_relaxed);
    owner_.wait(kSwitchWaitMs);
    if (callbacks & 1u)
        while (callbacks_.load(std::memory_order_acquire) == callbacks) owner_.waitForLoad();
    // A request that came meanwhile wins: nothing is stored or loaded then.
    if (claimTable(request, true)) {
        storeCurrentValue(kMultisample, value);
        if (setSwitch_.read().request != request) {
            // A program selection came while the value was being stored: the
            // current program's own value stands, and its set loads.
            currentValues_[kMultisample].store(bank_.value(currentProgram(), kMultisample), std::memory_order_relaxed);
            releaseTable(setSwitch_.read().set, request, false);
            requestSampleSetLoad();
        } else {
            clearEffects();
            const int n = menuIndex(value);
            fillTable(n);
            releaseTable(n, request, true);
        }
    }
    if (suspendAround) owner_.resume();
}

Instrument::CallbackSpan::CallbackSpan(std::atomic<uint32_t>& count) : count_(count) {
    count_.fetch_add(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

// Release: the callback's reads of the zone table come before a load that sees it ended.
Instrument::CallbackSpan::~CallbackSpan() { count_.fetch_add(1, std::memory_order_release); }

void Instrument::loadSampleSetOffAudioThread(const SetLoad& load) {
    if (!claimTable(load.request, true)) return;  // a later request came: its load follows
    fillTable(load.set);
    releaseTable(load.set, load.request, false);  // Loaded once the audio thread has the answer
}

namespace {
// Sets already reported missing files in this process, so that a host with
// many instances (or the renderer with one per track) says it once per set.
std::atomic<bool> setReported[kNumSampleSets];
}  // namespace

// Part of the sample-set load: says on stderr what the set just loaded
// lacks, naming the file, and keeps whether it is complete.
void Instrument::reportSetLoad(int n) {
    const std::string problem = engine_.loadProblem(n);
    heldSetIncomplete_.store(!problem.empty(), std::memory_order_relaxed);
    if (problem.empty() || n < 0 || n >= kNumSampleSets) return;
    if (setReported[n].exchange(true, std::memory_order_relaxed)) return;
    std::fprintf(stderr, "Ivorel: %s\n", problem.c_str());
}

// ---------------------------------------------------------------------------
// Controller map and learn

void Instrument::readControllerMap() {
    std::vector<uint8_t> bytes;
    if (readFilePrefix(installFile(kControllerMapFile), kMapFileBytes, bytes))
        decodeControllerMap(bytes.data(), bytes.size(), controllerMap_);
    learnController_.store(-1, std::memory_order_relaxed);
    learnParameter_.store(-1, std::memory_order_relaxed);
}

void Instrument::writeControllerMap() {
    const std::vector<uint8_t> bytes = encodeControllerMap(controllerMap_);
    replaceFileContents(installFile(kControllerMapFile), bytes.data(), bytes.size());
}

std::vector<uint8_t> Instrument::controllerMapBytes() const { return encodeControllerMap(controllerMap_); }

bool Instrument::setControllerMapBytes(const uint8_t* bytes, std::size_t length) {
    if (!bytes || length != kMapFileBytes) return false;
    std::fill(std::begin(controllerMap_), std::end(controllerMap_), -1);
    decodeControllerMap(bytes, length, controllerMap_);
    cancelLearn();
    return true;
}

void Instrument::sampleSetLoaded(const SetLoad& load) {
    if (workerLoads_ == 0) return;
    // The silence ends with the answer to the latest request only: a load
    // that a later request overtook (a program change, the panel's switch)
    // ends nothing, and a later load still queued keeps the notes waiting.
    setSwitch_.update([&](SetRecord& r) {
        if (r.request != load.request || r.state != SetState::WorkerLoading) return false;
        r.state = SetState::Loaded;
        return true;
    });
    if (--workerLoads_ == 0) firstSetLoaded_ = true;
}

void Instrument::handleController(int controller, float value) {
    const bool learning = currentValue(kLearn) > 0.5f;
    const ControllerAction action =
        controllerEvent(LearnState{controllerMap_, learnController_, learnParameter_}, controller, learning);
    if (action.learnCompleted) setValue(kLearn, 0.f);
    if (action.modulation)
        pitch_.modulationAmount = value;
    else if (action.parameter >= 0)
        setValue(action.parameter, value);
}

void Instrument::cancelLearn() {
    learnController_.store(-1, std::memory_order_relaxed);
    learnParameter_.store(-1, std::memory_order_relaxed);
}

void Instrument::learnTouch(int index) {
    const bool learning = currentValue(kLearn) > 0.5f;
    if (touchEvent(LearnState{controllerMap_, learnController_, learnParameter_}, index, learning))
        setValue(kLearn, 0.f);
}

// ---------------------------------------------------------------------------
// MIDI intake: all messages of a call are handled at once, before the block
// they precede; only note-on uses the frame offset.

void Instrument::receiveMidi(std::span<const MidiMessage> messages) {
    AudioThreadScope scope(audioThread_);
    const CallbackSpan span(callbacks_);
    // Before the first note of the list: a stop asked for earlier must not end it.
    takeRequests();
    if (messages.empty()) return;  // a host's empty list each block: nothing more to do
    SliceContext ctx;
    fillContext(ctx);
    for (const MidiMessage& m : messages) {
        const int status = m.status & 0xF0;
        const int d1 = m.data1 & 0x7F;
        const int d2 = m.data2 & 0x7F;
        const int offset = m.offset > 0 ? m.offset : 0;

        // Before the first set is in place, and while the owner's worker
        // loads one, notes wait for the first block that sounds.
        const bool holdNotes = !firstSetLoaded_ || workerLoads_ > 0;
        if (status == 0x90 && d2 > 0 && holdNotes) {
            holdEarlyNote(d1, d2);
        } else if ((status == 0x80 || status == 0x90) && holdNotes) {
            releaseEarlyNote(d1);
        } else if (status == 0x90 && d2 > 0) {
            // While the editor switches the set, or any load rewrites the
            // zone table, no voice may look at the table.
            if (const SetRecord r = setSwitch_.read(); r.state == SetState::EditorLoading || r.writing) continue;
            engine_.noteOn(d1, d2, offset, ctx);
            if (!pedalUp_) engine_.markPedalNoteOn(d1);
        } else if (status == 0x80 || status == 0x90) {
            if (pedalUp_)
                engine_.noteOff(d1, ctx);
            else
                engine_.markPedalNoteOff(d1);
        } else if (status == 0xE0) {
            pitch_.pitchBend =
                static_cast<float>((d2 * 128 + d1 - 8191.5) * (1 / 8191.5));  // double, rounded when stored
        } else if (status == 0xB0) {
            const int c = d1;
            if (c == 64) {
                if (d2 != 0) {
                    pedalUp_ = 0;
                } else {
                    pedalUp_ = 1;
                    engine_.pedalUpRelease(ctx);
                }
            }
            if (c < 32) handleController(c, d2 * (1.f / 127.f));
            if (c == 123) engine_.stopAllVoices();
            if (c == 0) {
                midiGroup_ = d2 % kNumGroups;
                selectProgram(kProgramsPerGroup * midiGroup_ + midiProgram_);
            }
        } else if (status == 0xC0) {
            midiProgram_ = d1 % kProgramsPerGroup;
            selectProgram(kProgramsPerGroup * midiGroup_ + midiProgram_);
        }
        // A program change or a learned controller may have changed values.
        if (status == 0xB0 || status == 0xC0) fillContext(ctx);
    }
}

void Instrument::holdEarlyNote(int note, int velocity) {
    if (earlyNoteCount_ == kMaxEarlyNotes) return;  // beyond that many, dropped as before
    earlyNotes_[earlyNoteCount_++] = {static_cast<uint8_t>(note), static_cast<uint8_t>(velocity), false};
}

void Instrument::releaseEarlyNote(int note) {
    for (int i = 0; i < earlyNoteCount_; ++i)
        if (earlyNotes_[i].note == note) earlyNotes_[i].released = true;
}

void Instrument::startEarlyNotes(const SliceContext& ctx) {
    for (int i = 0; i < earlyNoteCount_; ++i) {
        const EarlyNote& n = earlyNotes_[i];
        engine_.noteOn(n.note, n.velocity, 0, ctx);
        if (!pedalUp_) engine_.markPedalNoteOn(n.note);
        // A key already let go sounds as a short note: on, then straight into its release.
        if (n.released) {
            if (pedalUp_)
                engine_.noteOff(n.note, ctx);
            else
                engine_.markPedalNoteOff(n.note);
        }
    }
    earlyNoteCount_ = 0;
}

// ---------------------------------------------------------------------------
// Audio driver

void Instrument::fillContext(SliceContext& ctx) {
    // The values rarely change between slices: appliedValue runs only when
    // one did (compared by bit pattern, so NaNs and -0 count as changes too).
    uint32_t now[kNumStored];
    uint32_t changed = 0;
    for (int i = 0; i < kNumStored; ++i) {
        const float v = currentValues_[i].load(std::memory_order_relaxed);
        std::memcpy(&now[i], &v, sizeof v);
        changed |= now[i] ^ seenValues_[i];
    }
    if (changed) {
        for (int i = 0; i < kNumStored; ++i) {
            float v;
            std::memcpy(&v, &now[i], sizeof v);
            seenValues_[i] = now[i];
            seenApplied_[i] = appliedValue(i, v);
        }
    }
    std::memcpy(ctx.v, seenApplied_, sizeof ctx.v);
    ctx.sliceCounter = sliceCounter_;
    ctx.renderedFrames = renderedFrames_;
    ctx.sampleRate = engineSampleRate_;
    ctx.denormal = &denormal_;
}

void Instrument::render(float** outputs, int frames, bool replacing) {
    if (replacing)
        renderBlock<true>(outputs, frames);
    else
        renderBlock<false>(outputs, frames);
}

// One stage of a slice. Our code raises no exceptions; a stage that throws
// anyway (a library failure) is abandoned and the effect memories cleared.
// The stages are not noexcept because a host's thread cancellation must
// unwind through them (see IVOREL_PASS_CANCELLATION); that is why this guard
// remains. Faults that are not exceptions (bad memory access) cannot be
// contained here; they are prevented by bounds on every index instead.
void Instrument::runStage(SliceStage stage, float* left, float* right, int start, int len, SliceContext& ctx) {
    try {
        switch (stage) {
            case SliceStage::Voices:
                engine_.mixVoices(left, right, start, len, ctx, pitch_, effects_->voiceModulation());
                break;
            case SliceStage::Ensemble: effects_->ensemble(left, right, start, len, ctx); break;
            case SliceStage::EffectChain: effects_->chain(left, right, start, len, ctx); break;
            case SliceStage::DcBlocker: effects_->dcBlocker(left, right, start, len, ctx); break;
            case SliceStage::Delays: effects_->delay(left, right, start, len, ctx); break;
        }
    }
    IVOREL_PASS_CANCELLATION catch (...) { silenceEffects(); }
}

void Instrument::loadWantedSet(int32_t target, uint32_t request) {
    silenceEffects();
    // Handed to the owner's worker: silent, and no voice looks at the zone
    // table, until sampleSetLoaded. The state is set before the hand-over:
    // a host may run the work, and even deliver its answer, inside it.
    const auto handOver = [&](SetRecord& r) {
        if (r.request != request || r.state != SetState::LoadWanted) return false;
        r.state = SetState::WorkerLoading;
        return true;
    };
    if (!setSwitch_.update(handOver)) return;  // a later request came: the next block sees it
    ++workerLoads_;
    if (owner_.scheduleSampleSetLoad(SetLoad{target, request})) return;
    --workerLoads_;
    const auto takeBack = [&](SetRecord& r) {
        if (r.request != request || r.state != SetState::WorkerLoading) return false;
        r.state = SetState::LoadWanted;
        r.silentBlocks = 0;
        return true;
    };
    if (!setSwitch_.update(takeBack)) return;
    // Loaded here, on the audio thread; while another load holds the table
    // the switch stays wanted and the next block tries again.
    if (!claimTable(request, false)) return;
    fillTable(target);
    releaseTable(target, request, true);
    firstSetLoaded_ = true;
}

template <bool Replacing>
void Instrument::renderBlock(float** outputs, int frames) {
    if (!outputs || !outputs[0] || !outputs[1] || frames <= 0) return;
    AudioThreadScope scope(audioThread_);
    const CallbackSpan span(callbacks_);
    takeRequests();
    float* left = outputs[0];
    float* right = outputs[1];

    if (renderedFrames_ == 0) engineSampleRate_ = owner_.hostSampleRate();

    const float ms = currentValues_[kMultisample].load(std::memory_order_relaxed);
    // A negative position selects no set (the menu's entry past the last);
    // infinities select set 0, huge values set 1000000 (none).
    int32_t target = std::isfinite(ms) ? menuIndex(std::clamp(ms, -2.f, 1e6f)) : 0;
    if (target < 0) target = kNumSampleSets;
    const SetRecord set = setSwitch_.read();
    if (set.state != SetState::Loaded || set.writing || set.set != target) {
        std::fill(left, left + frames, 0.f);
        std::fill(right, right + frames, 0.f);
        // Another set stays until a program is selected; loads elsewhere end the silence themselves.
        if (set.state != SetState::LoadWanted) return;
        if (!Replacing) {
            loadWantedSet(target, set.request);
            return;
        }
        // Sample-set switch: two silent blocks, then the load, itself silent.
        const auto countBlock = [&](SetRecord& r) {
            if (r.request != set.request || r.silentBlocks == 0) return false;
            --r.silentBlocks;
            return true;
        };
        SetRecord now;
        if (setSwitch_.update(countBlock, &now) ? now.silentBlocks > 1 : now.request != set.request) return;
        loadWantedSet(target, set.request);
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
    int len = static_cast<int>(static_cast<double>(engineSampleRate_) * static_cast<double>(0.01f));
    if (len < 1) len = 1;
    if (len >= frames) len = frames;
    int start = 0;
    sliceCounter_ = renderedFrames_ / static_cast<uint32_t>(len);
    SliceContext ctx;
    while (len > 0) {
        fillContext(ctx);
        const double gain = masterGain(ctx.v[kVol]);
        // Silence from the voices (zeroed buffers, no voice) takes the stages'
        // shortcut when it applies: the same bits for less work.
        if (!(Replacing && engine_.voiceCount() == 0 && effects_->silentSlice(left, right, start, len, ctx, gain))) {
            if (Replacing) {  // the voices add into zeroed slices
                std::fill(left + start, left + start + len, 0.f);
                std::fill(right + start, right + start + len, 0.f);
            }
            for (SliceStage stage : {SliceStage::Voices, SliceStage::Ensemble, SliceStage::EffectChain,
                                     SliceStage::DcBlocker, SliceStage::Delays})
                runStage(stage, left, right, start, len, ctx);
            for (int i = start; i < start + len; ++i) {
                left[i] = static_cast<float>(left[i] * gain);
                right[i] = static_cast<float>(right[i] * gain);
            }
        }
        renderedFrames_ += static_cast<uint32_t>(len);
        start += len;
        sliceCounter_ = renderedFrames_ / static_cast<uint32_t>(len);
        if (start + len >= frames) len = frames - start;
    }
}

template void Instrument::renderBlock<true>(float**, int);
template void Instrument::renderBlock<false>(float**, int);

}  // namespace ivorel
