#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/base/Parameters.h"
#include "core/base/SliceContext.h"
#include "engine/SampleSetFormat.h"
#include "engine/Voice.h"
#include "core/base/VoiceModulation.h"
#include "engine/VoiceRender.h"

namespace ivorel {

// The sound engine of one instrument: the sample-set list, the zone
// table of the loaded set, the voice table and the per-slice voice stage.
// Everything runs on the audio thread except where noted.
class SoundEngine {
public:
    SoundEngine();  // 1024 voice slots and 2048 zones, all allocated here

    // --- sample-set list and zone table ---
    // Reads <folder>/sf.txt and forms the 121 descriptor paths (once, at construction).
    void loadSampleSetList(const std::string& installFolder);
    const std::string& sampleSetPath(int n) const;  // "" for none or out of range
    std::string sampleSetName(int n) const;         // the name between < > in sf.txt
    // Replaces the zone table by set n's zones, read afresh; n out of range
    // (or a set that cannot be read) leaves the table empty. Which set the
    // table holds is the caller's record (the instrument's set switch).
    void loadSampleSet(int n);
    // What keeps set n, just loaded by loadSampleSet(n), from sounding in
    // full, as one line naming the missing file: the list, the set's entry
    // in it, its descriptor, or its samples (the first one that could not be
    // read, and how many of how many). Empty when every zone has its samples
    // or no set was asked for (a number out of range). Thread of the load.
    std::string loadProblem(int n) const;
    int zoneCount() const { return static_cast<int>(zoneCount_); }
    const SampleZone& zone(int i) const;  // an empty zone for i out of range

    // --- voices ---
    // ctx.renderedFrames is the engine clock; offset is the event's frame in the block.
    void noteOn(int note, int velocity, int offset, const SliceContext& ctx);
    void noteOff(int note, const SliceContext& ctx);
    // Pedal released: releases the voices held and released under the pedal,
    // then clears both pedal flags of every voice.
    void pedalUpRelease(const SliceContext& ctx);
    void markPedalNoteOn(int note);   // after noteOn while the pedal is down
    void markPedalNoteOff(int note);  // instead of noteOff while the pedal is down
    // Every voice ends at once, without release; the next mixVoices removes them.
    // Round robins and the random layer values start again from the beginning
    // with the next note (as after a set load), so a restored state plays as
    // a render from the start does.
    void stopAllVoices();
    void clearVoiceFilters();  // zero s1..s4 of every slot

    // Adds every sounding voice into samples start .. start+count-1 of both
    // channels, ends finished releases and removes finished voices.
    void mixVoices(float* left, float* right, int start, int count, const SliceContext& ctx, PitchState& pitch,
                   VoiceModulation& mod);

    float ampEnvelope(int v, const SliceContext& ctx) const;
    float filterEnvelope(int v, const SliceContext& ctx) const;

    void setMaxVoices(uint32_t n) { maxVoices_ = n; }
    uint32_t maxVoices() const { return maxVoices_; }
    uint32_t voiceCount() const { return voiceCount_; }
    const Voice& voice(int i) const;  // slot i (0..1023); an idle voice out of range

private:
    // The velocity curve computed last during a set load, for the zones after
    // it that repeat it.
    struct LastCurve {
        const ZoneEntry* entry = nullptr;
        bool looped = false;
        std::shared_ptr<const float[]> gains;
    };
    void addZone(const ZoneEntry& entry, const std::string& folder, LastCurve& curve);
    void releaseVoice(Voice& v, const SliceContext& ctx);
    void compactVoices();
    // Starts a voice for every zone that the note chooses (attack zones at
    // note-on, release-triggered zones at note-off), chokes the groups they
    // name and steals beyond maxVoices.
    void startVoices(int32_t key, int velocity, int offset, bool release, const SliceContext& ctx);
    bool zoneChosen(uint32_t z, float randomValue);
    void restartPlayRules();  // on the audio thread, when asked by restartRules_
    float nextRandom();       // 0 <= r < 1, from the instance's own generator

    std::vector<std::string> setPaths_;  // 121 descriptor paths
    std::string listPath_;               // the sf.txt they come from
    bool listRead_ = false;
    bool descriptorRead_ = false;  // of the set loaded last
    // The descriptor of the set loaded last as read, kept so that other engines loading
    // the set share it instead of reading it again (null: none, or empty).
    std::shared_ptr<const char[]> descriptor_;
    std::vector<std::string> setNames_;
    std::vector<SampleZone> zones_;  // kMaxExtendedZones slots
    std::vector<uint32_t> seqHits_;  // per zone: notes whose key and velocity it matched (round robin)
    std::string rawPath_;            // path of the raw file being read, reused
    uint32_t zoneCount_ = 0;
    // What the loaded set uses beyond ordinary zones.
    bool anyRules_ = false;  // round robin, random layers, choke groups or release triggers
    bool anyReleaseTriggers_ = false;
    uint8_t noteVelocity_[128] = {};  // the last note-on velocity per key, for release triggers
    uint32_t randomState_ = 0;
    std::atomic<bool> restartRules_{true};  // set by any thread; acted on by the next note

    std::vector<Voice> voices_;   // 1024 slots
    std::vector<VoiceJob> jobs_;  // voices to render in the current slice
    uint32_t voiceCount_ = 0;
    uint32_t maxVoices_ = 12;
};

}  // namespace ivorel
