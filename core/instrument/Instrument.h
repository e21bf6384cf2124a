#pragma once
// The instrument without a plug-in format or a window system: the program
// bank and the current values, the controller map and learn, the sound
// engine and the effects, MIDI intake, the slice driver and the sample-set
// switch. A session (core/session/) holds one for each plug-in format's
// instance and forwards the host's calls; tests, benchmarks and tools may
// drive one directly.
//
// Threads: the host's audio thread calls receiveMidi and render; any thread
// may read values and request program changes, effect clearing and voice
// stops (those reach the audio thread before its next block). Methods say
// which thread may call them.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/base/Curve.h"
#include "core/base/Parameters.h"
#include "core/base/SliceContext.h"
#include "core/instrument/AudioThread.h"
#include "core/instrument/SetSwitch.h"
#include "effects/Effects.h"
#include "engine/SoundEngine.h"
#include "programs/ProgramBank.h"

namespace ivorel {

// One MIDI message of a block, with its frame offset in the block.
struct MidiMessage {
    int status = 0;  // status byte with the channel (0x90 note-on, ...)
    int data1 = 0;   // 0..127
    int data2 = 0;   // 0..127
    int offset = 0;  // frames into the block, 0 or more
};

// The stages of one slice, in the order they run.
enum class SliceStage { Voices, Ensemble, EffectChain, DcBlocker, Delays };

class Instrument {
public:
    // What the instrument asks of the object that holds it.
    class Owner {
    public:
        virtual ~Owner() = default;
        // The installation folder, read afresh each time a path is formed. Any thread.
        virtual std::string installFolder() const = 0;
        // The host's sample rate; read at the first block the driver renders.
        virtual float hostSampleRate() const = 0;
        // After setValue (stored: the index was one of the stored values). Thread of the caller.
        virtual void valueSet(int index, float value, bool stored) = 0;
        // Inside selectProgram (also a MIDI program change or bank select),
        // after p became current and before its values are applied. Thread of
        // the caller.
        virtual void programSelected(int p) = 0;
        // Around a sample-set step: the plug-in format's suspend and resume.
        // Thread of the caller.
        virtual void suspend() {}
        virtual void resume() {}
        // The blocking wait of a sample-set switch (milliseconds); tests count
        // instead of sleeping. Thread of the caller, never the audio thread.
        virtual void wait(int milliseconds);
        // Another load holds the zone table: a moment's wait before looking
        // again (1 ms by default). Thread of a load outside the audio thread
        // (the panel's switch, the worker).
        virtual void waitForLoad();
        // The driver is about to load a set: an owner with a worker thread
        // takes the load (then calls loadSampleSetOffAudioThread there and
        // sampleSetLoaded back on the audio thread, each with `load`) and
        // answers true; by default the driver loads it itself. Audio thread.
        virtual bool scheduleSampleSetLoad(const SetLoad& load) { return false; }
    };

    // Reads the controller map and the voice limit of the installation,
    // allocates every effect memory and reads the sample-set list; every
    // program gets the plain default sound. Thread that creates the plug-in.
    explicit Instrument(Owner& owner, float sampleRate);
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    // --- values and programs ---------------------------------------------------------
    // The program selected last. Any thread.
    int currentProgram() const { return current_.load(std::memory_order_relaxed); }
    // A stored value of the current program as the driver applies it next (0
    // for indices without one). Any thread.
    float currentValue(int index) const {
        return (index >= 0 && index < kNumStored) ? currentValues_[index].load(std::memory_order_relaxed) : 0.f;
    }
    // A sound value of the current program as it was when last selected or
    // loaded, before any change since (what the editor's controls reset to). Any thread.
    float loadedValue(int index) const {
        return (index >= 0 && index < kNumStored) ? loadedValues_[index].load(std::memory_order_relaxed) : 0.f;
    }
    // Value i of program p as stored in the bank (0 <= p < 1024, 0 <= i < 45). Any thread.
    float value(int p, int i) const { return bank_.value(p, i); }
    // The program records with their files by path. Host or editor thread:
    // the audio thread meanwhile stores values of the current program
    // (relaxed atomics, whole floats).
    ProgramBank& bank() { return bank_; }
    const ProgramBank& bank() const { return bank_; }
    // Stores into the current program and the current values, then tells the
    // owner. Host, editor or audio thread.
    void setValue(int index, float value);
    // Stores into the current program and the current values only (the
    // editor's plain-store actions). Editor thread.
    void storeCurrentValue(int index, float value);
    // Makes p current, stops the voices, clears the effects, marks the sample
    // set for reloading and applies p's values from kFirstProgramValue
    // (Multisample) on. Host, editor or audio thread.
    void selectProgram(int p);
    // Makes p current and applies its values from Multisample on; no voice reset, no
    // clearing. Host or editor thread.
    void applyProgram(int p);

    // --- requests from other threads ---------------------------------------------
    // Silences every effect memory and the voice filters. Any thread: on the
    // audio thread at once, from any other at the top of the next block.
    void clearEffects() { request(kClearEffects); }
    // Stops every voice at once, without release (same threading as clearEffects).
    void stopAllVoices() { request(kStopVoices); }
    // The sample-set switch run outside the audio thread (the panel's set
    // menu and steps, a host-set Multisample while the panel is open):
    // stop every voice, hold the driver silent, wait 100 ms, store `value`
    // as the current Multisample, clear the effects, load set
    // trunc(value + 0.1) on this thread and release the switch with the set
    // now in place. `suspendAround` brackets it with the owner's suspend and
    // resume (the steps). A request that comes after this one (a program
    // selection, another switch) wins: this switch then stores and loads
    // nothing more, and the later request's load ends the silence. Host or
    // editor thread, never the audio thread.
    void switchSampleSet(float value, bool suspendAround);
    // Asks the driver to load the set the current Multisample names, as after
    // a program change (two silent blocks, then the load, through the
    // owner's worker where it has one); values and voices stay. Any thread.
    void requestSampleSetLoad() { newRequest(SetState::LoadWanted); }
    // A load the owner took from the driver (Owner::scheduleSampleSetLoad):
    // the load itself on the worker thread (it waits while another load
    // holds the zone table, and loads nothing when a later request has come
    // meanwhile), then its completion on the audio thread, which ends the
    // silence unless a later request has come. Notes that arrive meanwhile
    // wait and start with the first block that sounds.
    void loadSampleSetOffAudioThread(const SetLoad& load);
    void sampleSetLoaded(const SetLoad& load);
    bool workerLoading() const { return workerLoads_ > 0; }  // audio thread
    // The switch's state, and the set in place (-1 unless Loaded with no
    // load rewriting the table). Any thread.
    SetState setState() const { return setSwitch_.read().state; }
    int loadedSet() const {
        const SetRecord r = setSwitch_.read();
        return r.state == SetState::Loaded && !r.writing ? r.set : -1;
    }
    // The set the zone table holds (or is being loaded with), whatever the
    // switch's state: -1 before the first load. Any thread.
    int heldSet() const { return setSwitch_.read().set; }
    // True when the set loaded last lacks files it needs (its list entry,
    // descriptor or samples): it sounds in part or not at all. Any thread.
    bool heldSetIncomplete() const { return heldSetIncomplete_.load(std::memory_order_relaxed); }

    // --- audio thread ---------------------------------------------------------------
    // The messages of one block, all handled before the block they precede;
    // only note-on uses the frame offset. A MIDI program change or bank
    // select selects its program here (selectProgram).
    void receiveMidi(std::span<const MidiMessage> messages);
    // Renders one block into outputs[0] and [1]: replacing overwrites them,
    // otherwise the block is added to what they hold.
    void render(float** outputs, int frames, bool replacing);

    // --- controller map and learn -----------------------------------------------------
    // A controller (0..31) arrived with value 0..1. Audio thread.
    void handleController(int controller, float value);
    // The editor touched control `index` while learn may be on. Editor thread.
    void learnTouch(int index);
    // Forgets a half-made learn pairing. Editor thread.
    void cancelLearn();
    // The parameter controller c drives (-1: none, or c beyond the map).
    // Audio thread, or any thread while no MIDI arrives (learning changes entries).
    int mappedParameter(int controller) const {
        return (controller >= 0 && controller < kNumStored) ? controllerMap_[controller] : -1;
    }
    // The halves of a learn pairing made so far (-1: not yet). Any thread.
    int learnController() const { return learnController_.load(std::memory_order_relaxed); }
    int learnParameter() const { return learnParameter_.load(std::memory_order_relaxed); }
    // Reads and writes cm.inf of the installation. Thread that creates or deletes the plug-in.
    void readControllerMap();
    void writeControllerMap();
    // The controller map as cm.inf holds it (180 bytes), and setting it from
    // such bytes (false, and nothing changed, for any other length). Host
    // thread while no MIDI arrives.
    std::vector<uint8_t> controllerMapBytes() const;
    bool setControllerMapBytes(const uint8_t* bytes, std::size_t length);

    // The installation folder and a file in it, formed afresh each time. Any thread.
    std::string installFolder() const { return owner_.installFolder(); }
    std::string installFile(const std::string& name) const;

    // --- read-only views of the sound (audio thread, or any thread while no
    // block renders: tests and tools between blocks) ---------------------------------
    const SoundEngine& engine() const { return engine_; }
    const PitchState& pitch() const { return pitch_; }
    bool sustainPedalDown() const { return pedalUp_ == 0; }
    // The rate the driver renders at, fixed at the first rendered block.
    float engineSampleRate() const { return engineSampleRate_; }
    uint32_t engineClock() const { return renderedFrames_; }  // frames rendered, modulo 2^32
    uint32_t sliceCounter() const { return sliceCounter_; }

private:
    template <bool Replacing>
    void renderBlock(float** outputs, int frames);
    // The driver's load of the set a program change wants (or its hand-over
    // to the owner's worker), for request `request`.
    void loadWantedSet(int32_t target, uint32_t request);

    // What other threads ask of the audio thread, one bit each. They set bits
    // with a relaxed fetch_or; the audio thread takes the whole word with one
    // exchange at the top of each block (event intake or render, whichever
    // the host calls first) and carries the bits out in the order below.
    enum Request : uint32_t {
        kStopVoices = 1u << 0,
        kClearEffects = 1u << 1,
    };
    void request(uint32_t bits);
    void takeRequests() noexcept;
    void reportSetLoad(int n);
    void carryOut(uint32_t bits) noexcept;
    void silenceEffects() noexcept;  // effect memories and voice filters
    void readVoiceLimit();
    void fillContext(SliceContext& ctx);
    void runStage(SliceStage stage, float* left, float* right, int start, int len, SliceContext& ctx);

    // The sample-set switch. A request (program selection, host-set
    // Multisample, the panel's switch) takes the next request number; a load
    // claims the zone table for the request it serves, fills it and
    // releases it (one load at a time; the audio thread only tries once and
    // looks again with the next block, other threads wait).
    uint32_t newRequest(SetState state);
    bool claimTable(uint32_t request, bool wait);
    void fillTable(int n);  // with the table claimed: set n's zones, not read again when it holds them
    // Releases the claim with set n in the table; `finish` ends the silence
    // (Loaded) unless a later request has come.
    void releaseTable(int n, uint32_t request, bool finish);
    SetSwitch setSwitch_;
    // Audio callbacks (receiveMidi, render) begun and ended: odd while one
    // runs. The panel's switch waits for the end of one that began before it.
    std::atomic<uint32_t> callbacks_{0};
    struct CallbackSpan {
        explicit CallbackSpan(std::atomic<uint32_t>& count);
        ~CallbackSpan();
        CallbackSpan(const CallbackSpan&) = delete;
        CallbackSpan& operator=(const CallbackSpan&) = delete;
        std::atomic<uint32_t>& count_;
    };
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

    // Tests and benchmarks that set up what a host cannot reach quickly (the
    // clock near its wrap, a learn half made, voices mixed alone).
    friend struct InstrumentProbe;

    Owner& owner_;
    ProgramBank bank_;
    std::atomic<float> currentValues_[kNumStored];
    // Audio thread: the bit patterns of the current values fillContext last
    // saw and their appliedValue (all zero bits apply as 0).
    uint32_t seenValues_[kNumStored] = {};
    float seenApplied_[kNumStored] = {};
    int32_t controllerMap_[kNumStored];  // controller -> parameter, -1 none
    std::atomic<int32_t> learnController_{-1};
    std::atomic<int32_t> learnParameter_{-1};
    PitchState pitch_;         // audio thread
    int32_t pedalUp_ = 1;      // audio thread
    int32_t midiGroup_ = 0;    // audio thread
    int32_t midiProgram_ = 0;  // audio thread
    float engineSampleRate_ = 44100.f;
    SoundEngine engine_;
    std::unique_ptr<Effects> effects_;
    DenormalOffset denormal_;
    std::atomic<int32_t> current_{0};
    EarlyNote earlyNotes_[kMaxEarlyNotes] = {};
    int earlyNoteCount_ = 0;
    bool firstSetLoaded_ = false;
    std::atomic<bool> heldSetIncomplete_{false};
    int workerLoads_ = 0;  // audio thread: loads handed to the owner's worker and not yet done
    std::atomic<uint32_t> requests_{0};
    AudioThreadMark audioThread_;  // set while receiveMidi or render runs
    uint32_t renderedFrames_ = 0;  // the engine clock: frames rendered by the slice loop
    uint32_t sliceCounter_ = 0;
    std::atomic<float> loadedValues_[kNumStored] = {};
};

// Master gain for the Vol value: linear up to 8 at 0.5, then exponential up
// to about 96 at 1.0 (the curve's last entry). Values beyond 0..1 give the
// gain of the nearer end, NaN gives 0.
double masterGain(float vol);

}  // namespace ivorel
