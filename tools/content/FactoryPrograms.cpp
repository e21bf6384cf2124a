/*
 * Turns tables of sound settings into fixed-size factory programs and writes them out as bank
 * files. Table rows and instrument-and-treatment pairs both end in makeProgram, which spreads one
 * Row over a record's value array; the recorded packs then correct the group number. Each list is
 * built once, on first request, and kept for the life of the process. The lists depend on each
 * other in one direction: soundpack 1 reads the base bank's names, and packs 2 and 3 read both, so
 * that no later program repeats an earlier name. bankImage flattens a list to bytes and writeBank
 * saves them.
 */
#include "tools/content/FactoryPrograms.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "core/base/VoiceModulation.h"
#include "tools/content/RecordedSets.h"
#include "tools/content/SampleSets.h"

namespace content {
namespace {

using namespace ivorel;

// Amplitude envelope, voice filter and filter envelope (values 10..22).
struct Voice {
    // The tables fill these structs by position, without field names, so the order of the fields
    // is part of the data. Swapping two floats still compiles and silently changes every voice
    // constant. Times, levels and amounts are all control positions from 0 to 1; the scale for the
    // times stands above the voice constants.
    float attack, decay, sustain, release, velo;
    // The f-prefixed fields are the filter's own envelope, its amount and its velocity response.
    // They follow the same order as the amplitude envelope above, with fAmount put in before the
    // velocity field.
    float cutoff, reso, fAttack, fDecay, fSustain, fRelease, fAmount, fVelo;
};
// Effect chain (values 27..33): type is the menu position, shape likewise.
struct Fx {
    // A menu position held as a float because it is copied straight into the float value array.
    // Code that tests it, as in treatForDrums, compares it with whole numbers, which a float holds
    // exactly at this size.
    float type, base, rate, depth, feed, shape, mix;
};
// Left and right feedback delays (values 36..41).
struct Delay {
    // Side 1 comes whole before side 2, so a constant reads as time, feedback, mix, then the same
    // three again. A side with mix 0 is silent whatever its time and feedback say.
    float time1, feed1, mix1, time2, feed2, mix2;
};
// Ensemble and pitch LFO (values 25, 26, 34, 35).
struct Mod {
    // Two independent modulations share this struct: the first pair is the ensemble and the second
    // the pitch LFO. Either can be off alone, as mVib (ensemble mix 0) and mChorus (LFO depth 0)
    // show.
    float ensAmount, ensMix, lfoRate, lfoDepth;
};

// Everything that sets one program apart from another, in the form makeProgram reads. It is used
// both for the fixed table and as a temporary that addTreatedProgram fills for a recorded
// instrument.
struct Row {
    // Not owned. Table rows point at literals, but addTreatedProgram points this at a local
    // string, so makeProgram has to copy the characters before it returns and must not keep the
    // pointer.
    const char* name;
    int set;
    Voice voice;
    Fx fx;
    Delay delay;
    Mod mod;
    // Program volume, set by hand per row to even out loudness; the table runs from 0.15 to 0.9.
    // Distorting rows sit low: Drawbar Organ has 0.37, while Overdrive Organ, on the same voice,
    // has 0.19.
    float vol;
    // Rows that leave out the last column get this value, which means no transposition. A semitone
    // is 1/24, so 1.0 is an octave up, 0.0 an octave down, and 0.4167 in Tuned Down Kit is (0.4167
    // - 0.5) * 24, or two semitones down.
    float coarse = 0.5f;
};

// ---- voices ----
// Times: attack/decay 0.1 = 24 ms, 0.25 = 0.15 s, 0.5 = 0.6 s, 0.75 = 1.8 s;
// release 0.45 = 0.35 s, 0.6 = 1.2 s, 0.7 = 2.7 s, 0.8 = 6 s.
// Cutoff 0.8 is about 3 kHz per filter stage, 0.9 about 6 kHz, 1 fully open.
constexpr Voice vPiano{0.0f, 0.8f, 0.35f, 0.47f, 0.7f, 0.86f, 0.05f, 0.0f, 0.6f, 0.25f, 0.5f, 0.35f, 0.3f};
constexpr Voice vPianoBright{0.0f, 0.8f, 0.4f, 0.5f, 0.6f, 1.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.2f, 0.2f};
// vPianoBright with the cutoff pulled down from 1.0 to 0.93 and resonance raised from 0 to 0.45.
// The other eleven values are the same, so a change to one of the pair probably belongs in the
// other too.
constexpr Voice vPianoStage{0.0f, 0.8f, 0.4f, 0.5f, 0.6f, 0.93f, 0.45f, 0.0f, 0.5f, 0.5f, 0.5f, 0.2f, 0.2f};
constexpr Voice vPianoSoft{0.02f, 0.85f, 0.3f, 0.55f, 0.8f, 0.8f, 0.0f, 0.0f, 0.7f, 0.3f, 0.55f, 0.25f, 0.35f};
constexpr Voice vPluck{0.0f, 0.7f, 0.2f, 0.42f, 0.6f, 0.9f, 0.1f, 0.0f, 0.45f, 0.1f, 0.45f, 0.3f, 0.3f};
constexpr Voice vPluckDark{0.0f, 0.7f, 0.2f, 0.45f, 0.7f, 0.78f, 0.2f, 0.0f, 0.35f, 0.05f, 0.4f, 0.5f, 0.4f};
constexpr Voice vPluckDarker{0.0f, 0.7f, 0.2f, 0.45f, 0.7f, 0.66f, 0.3f, 0.0f, 0.35f, 0.0f, 0.4f, 0.3f, 0.4f};
// Sustain 0 makes the note die away even while the key is held, in roughly a second by the decay
// scale above. Resonance is 0 as well, which lets a row on this voice without effects, such as
// Marimba, count as plain in makeProgram.
constexpr Voice vMallet{0.0f, 0.6f, 0.0f, 0.5f, 0.7f, 0.95f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.0f, 0.1f};
constexpr Voice vMalletSoft{0.0f, 0.7f, 0.0f, 0.55f, 0.8f, 0.84f, 0.0f, 0.0f, 0.4f, 0.3f, 0.5f, 0.3f, 0.4f};
constexpr Voice vBell{0.0f, 0.9f, 0.5f, 0.66f, 0.6f, 0.98f, 0.0f, 0.0f, 0.5f, 1.0f, 0.66f, 0.0f, 0.0f};
constexpr Voice vBellLong{0.0f, 1.0f, 0.6f, 0.74f, 0.5f, 0.92f, 0.0f, 0.0f, 0.8f, 0.4f, 0.74f, 0.2f, 0.1f};
// Velocity is 0 for both level and filter, so how hard a key is struck makes no difference, as on
// a real organ. With sustain at 1 there is nothing to decay to, and the decay value has no audible
// part.
constexpr Voice vOrgan{0.05f, 0.3f, 1.0f, 0.3f, 0.0f, 0.95f, 0.0f, 0.0f, 0.5f, 1.0f, 0.4f, 0.0f, 0.0f};
constexpr Voice vOrganPerc{0.03f, 0.55f, 0.7f, 0.35f, 0.3f, 0.88f, 0.1f, 0.0f, 0.3f, 0.2f, 0.35f, 0.5f, 0.2f};
constexpr Voice vOrganClick{0.0f, 0.42f, 0.4f, 0.33f, 0.4f, 0.82f, 0.15f, 0.0f, 0.25f, 0.1f, 0.33f, 0.6f, 0.3f};
constexpr Voice vPad{0.55f, 0.6f, 0.9f, 0.68f, 0.3f, 0.8f, 0.1f, 0.5f, 0.7f, 0.5f, 0.7f, 0.3f, 0.2f};
// The slowest attack of the voices: 0.72 lies just under the 0.75 mark, so the sound needs nearly
// 1.8 s to arrive. Short notes on this voice may barely be heard.
constexpr Voice vPadSlow{0.72f, 0.7f, 0.9f, 0.76f, 0.2f, 0.75f, 0.15f, 0.8f, 0.8f, 0.6f, 0.76f, 0.4f, 0.1f};
constexpr Voice vPadBright{0.45f, 0.6f, 0.85f, 0.65f, 0.3f, 0.92f, 0.05f, 0.3f, 0.6f, 0.8f, 0.65f, 0.1f, 0.1f};
constexpr Voice vStrings{0.35f, 0.5f, 0.9f, 0.6f, 0.5f, 0.85f, 0.05f, 0.4f, 0.6f, 0.6f, 0.6f, 0.25f, 0.3f};
constexpr Voice vChoir{0.45f, 0.5f, 0.9f, 0.65f, 0.2f, 0.85f, 0.0f, 0.4f, 0.6f, 0.7f, 0.65f, 0.15f, 0.1f};
constexpr Voice vBass{0.0f, 0.6f, 0.6f, 0.35f, 0.6f, 0.78f, 0.25f, 0.0f, 0.4f, 0.2f, 0.35f, 0.4f, 0.3f};
constexpr Voice vBassRound{0.0f, 0.7f, 0.7f, 0.38f, 0.5f, 0.7f, 0.1f, 0.0f, 0.5f, 0.3f, 0.4f, 0.2f, 0.2f};
// vBassRound with the same amplitude envelope but a lower cutoff, 0.52 instead of 0.7, and neither
// resonance nor filter envelope amount. The tone therefore stays dull from start to end instead of
// opening at the attack.
constexpr Voice vBassRounder{0.0f, 0.7f, 0.7f, 0.38f, 0.5f, 0.52f, 0.0f, 0.0f, 0.5f, 0.3f, 0.4f, 0.0f, 0.2f};
// Starts nearly closed at 0.35 and lets a strong filter envelope (amount 0.9) open it, with
// resonance at 0.9 to make the sweep audible. Cutoff and amount work as a pair here: raising the
// cutoff alone would leave little room for the sweep.
constexpr Voice vBassSweep{0.0f, 0.45f, 0.5f, 0.33f, 0.5f, 0.35f, 0.9f, 0.0f, 0.35f, 0.0f, 0.33f, 0.9f, 0.3f};
constexpr Voice vBassWah{0.0f, 0.6f, 0.6f, 0.35f, 0.5f, 0.45f, 0.75f, 0.1f, 0.45f, 0.1f, 0.35f, 0.7f, 0.5f};
constexpr Voice vBassSynth{0.0f, 0.45f, 0.5f, 0.33f, 0.5f, 0.62f, 0.55f, 0.0f, 0.35f, 0.1f, 0.33f, 0.6f, 0.3f};
constexpr Voice vLead{0.02f, 0.5f, 0.8f, 0.4f, 0.4f, 0.75f, 0.35f, 0.0f, 0.45f, 0.3f, 0.4f, 0.45f, 0.3f};
constexpr Voice vLeadBright{0.02f, 0.4f, 0.9f, 0.42f, 0.3f, 0.9f, 0.2f, 0.0f, 0.4f, 0.6f, 0.42f, 0.2f, 0.2f};
constexpr Voice vLeadSoft{0.2f, 0.5f, 0.9f, 0.5f, 0.4f, 0.7f, 0.2f, 0.2f, 0.6f, 0.5f, 0.5f, 0.3f, 0.2f};
constexpr Voice vSynthBrass{0.18f, 0.55f, 0.75f, 0.45f, 0.5f, 0.66f, 0.3f, 0.25f, 0.55f, 0.35f, 0.45f, 0.55f, 0.3f};
constexpr Voice vSine{0.05f, 0.5f, 1.0f, 0.45f, 0.5f, 1.0f, 0.0f, 0.0f, 0.5f, 1.0f, 0.45f, 0.0f, 0.0f};
constexpr Voice vSwell{0.62f, 0.6f, 1.0f, 0.7f, 0.2f, 0.95f, 0.0f, 0.5f, 0.6f, 1.0f, 0.7f, 0.0f, 0.0f};
// Sustain 1 holds the level, so the drum samples ring for their own length as long as the key is
// down. vDrumTight does the opposite, with sustain 0 and a decay of 0.35 that cuts the tails.
constexpr Voice vDrum{0.0f, 0.5f, 1.0f, 0.55f, 0.8f, 1.0f, 0.0f, 0.0f, 0.5f, 1.0f, 0.55f, 0.0f, 0.0f};
constexpr Voice vDrumTight{0.0f, 0.35f, 0.0f, 0.42f, 0.85f, 0.9f, 0.1f, 0.0f, 0.3f, 0.2f, 0.42f, 0.4f, 0.4f};
constexpr Voice vPerc{0.0f, 0.35f, 0.0f, 0.35f, 0.7f, 0.9f, 0.15f, 0.0f, 0.3f, 0.0f, 0.35f, 0.4f, 0.3f};

// ---- effects ----
// Sine shape, speed x1 (resonator, crossfades, sub, AM, pitch): rate 0.3 =
// 0.27 Hz, 0.4 = 0.66 Hz, 0.5 = 1.5 Hz, 0.6 = 3.6 Hz; speed x2 (flanger,
// filter banks, distortion) twice that. Rand and Step run a hundred times slower.
constexpr Fx fxNone{0, 0, 0, 0, 0, 0, 0};
// Takes the seven values in the field order of Fx and lets a table row spell out an effect in
// place. Being constexpr, it also serves to build the named constants below.
constexpr Fx fx(float type, float base, float rate, float depth, float feed, float shape, float mix) {
    return Fx{type, base, rate, depth, feed, shape, mix};
}
constexpr Fx fxPhaser = fx(0, 0.2f, 0.33f, 0.7f, 0.45f, 0, 0.5f);
constexpr Fx fxPhaserDeep = fx(0, 0.05f, 0.28f, 0.9f, 0.75f, 0, 0.6f);
constexpr Fx fxPhaserFast = fx(0, 0.3f, 0.5f, 0.6f, 0.35f, 0, 0.45f);
constexpr Fx fxFlanger = fx(1, 0.1f, 0.3f, 0.6f, 0.5f, 0, 0.6f);
constexpr Fx fxFlangerJet = fx(1, 0.02f, 0.26f, 0.9f, 0.8f, 0, 0.7f);
constexpr Fx fxChorusFlg = fx(1, 0.3f, 0.4f, 0.3f, 0.1f, 0, 0.5f);
constexpr Fx fxReverb = fx(10, 1.0f, 0, 0.85f, 0, 0, 0.3f);
constexpr Fx fxReverbBig = fx(10, 1.0f, 0, 0.97f, 0, 0, 0.45f);
constexpr Fx fxReverbSmall = fx(10, 0.8f, 0, 0.6f, 0, 0, 0.45f);
constexpr Fx fxResVerb = fx(28, 0.2f, 0.3f, 0.6f, 0.3f, 0, 0.3f);
constexpr Fx fxSub = fx(47, 0, 0, 0, 0, 0, 0.35f);
constexpr Fx fxTremolo = fx(48, 0, 0.63f, 1.0f, 0, 0, 0.15f);  // AM: a lower mix modulates deeper
// Same effect as fxTremolo, with the rate a shade lower and the mix doubled to 0.3. Since a lower
// mix modulates deeper in this type, the higher mix is what makes it the softer of the two.
constexpr Fx fxTremoloSoft = fx(48, 0, 0.6f, 1.0f, 0, 0, 0.3f);
// This and the next two constants share pitch type 49 and differ in base and mix. Rate and depth
// are 0, so the shift stands still; the row Pitch Dive uses the same type with depth 1 to make it
// move.
constexpr Fx fxFifthDown = fx(49, 0.3333f, 0, 0, 0, 0, 0.4f);
constexpr Fx fxOctDown = fx(49, 0.0f, 0, 0, 0, 0, 0.35f);
constexpr Fx fxDetune = fx(49, 0.97f, 0, 0, 0, 0, 0.4f);
// The filter banks occupy consecutive menu positions from 2 on, so variant 0 is type 2 and variant
// 7 is type 9. A variant of 8 would land on type 10, which the reverb constants use, so the range
// is 0 to 7.
constexpr Fx fxBank(int variant, float base, float rate, float depth, float feed, float shape, float mix) {
    return fx(static_cast<float>(2 + variant), base, rate, depth, feed, shape, mix);
}
// Plain distortion has the mix as its one setting; the modulation values stay 0. Rows that add it
// also need a lower volume, since the distorting types are louder.
constexpr Fx fxDist(float mix) { return fx(kDistortionType, 0, 0, 0, 0, 0, mix); }

// ---- delays: time 0.5 = 0.25 s, 0.6 = 0.36 s, above 0.71 = 0.5 s ----
constexpr Delay dNone{0.5f, 0, 0, 0.5f, 0, 0};
constexpr Delay dSlap{0.3f, 0.1f, 0.25f, 0.34f, 0.1f, 0.25f};
constexpr Delay dStage{0.3f, 0.2f, 0.45f, 0.34f, 0.2f, 0.45f};
constexpr Delay dEcho{0.6f, 0.45f, 0.3f, 0.66f, 0.45f, 0.3f};
constexpr Delay dWide{0.55f, 0.3f, 0.25f, 0.63f, 0.3f, 0.25f};
// Both times are above 0.71, so both sides come out at the 0.5 s limit although the numbers
// differ. The sides are told apart by feedback and mix alone.
constexpr Delay dLong{0.9f, 0.55f, 0.3f, 0.8f, 0.5f, 0.28f};
// Feedback of 0.8 on both sides makes the repeats fade slowly. The times, 0.7 and 0.75, give about
// 0.49 s and the 0.5 s limit, so the sides run nearly together.
constexpr Delay dDub{0.7f, 0.8f, 0.35f, 0.75f, 0.8f, 0.35f};

// ---- ensemble and vibrato: LfoRate 0.5 = 5 Hz, LfoDepth 0.1 = +-0.1 semitone ----
constexpr Mod mNone{0, 0, 0.5f, 0};
constexpr Mod mChorus{0.3f, 0.35f, 0.5f, 0};
// Combines both halves of Mod: a fairly strong ensemble plus a vibrato of about 0.06 semitone
// either way, slightly slower than 5 Hz. Any program using it fails the plain test twice over.
constexpr Mod mLush{0.5f, 0.45f, 0.45f, 0.06f};
constexpr Mod mVib{0, 0, 0.55f, 0.12f};
constexpr Mod mVibSlow{0, 0, 0.4f, 0.08f};
constexpr Mod mVibDeep{0, 0, 0.45f, 0.3f};
constexpr Mod mWide{0.7f, 0.5f, 0.5f, 0};

// Short names for the sample set numbers, used in the table's second column. makeProgram writes
// the number into the kMultisample value as well as into the program's set field, so both follow
// from this one entry.
constexpr int kTP = kTinePiano, kPS = kPluckString, kML = kMallet, kOR = kOrgan, kSP = kStringPad, kBS = kBass,
              kBL = kBell, kDK = kDrumKit, kCH = kChoir, kSL = kSawLead, kSS = kSoftSine;

// The position in the table is the program's address: 256 rows in four groups make 64 to a group,
// so the first row under G2 is group 1, patch 0. Inserting or moving a row shifts every program
// after it. Names here do not pass through uniqueProgramName, so they must be kept distinct by
// hand, and one longer than the record's field would be cut. Rows such as Step Gate carry a rate
// near 1 because the step and random shapes run a hundred times slower.
const Row kRows[] = {
    // ---- G1: keys, plucks, mallets and bells ----
    {"Tine Classic", kTP, vPiano, fxNone, dNone, mNone, 0.3f},
    {"Tine Chorus", kTP, vPiano, fxNone, dNone, mChorus, 0.37f},
    {"Tine Phaser", kTP, vPiano, fxPhaser, dNone, mNone, 0.39f},
    {"Tine Tremolo", kTP, vPiano, fxTremolo, dNone, mNone, 0.36f},
    {"Tine Bright Stage", kTP, vPianoStage, fxNone, dStage, mNone, 0.33f},
    {"Tine Soft Ballad", kTP, vPianoSoft, fxReverbSmall, dNone, mChorus, 0.85f},
    {"Tine Echo Room", kTP, vPiano, fxReverbSmall, dEcho, mNone, 0.36f},
    {"Tine Flanged", kTP, vPiano, fx(1, 0.15f, 0.4f, 0.6f, 0.6f, 0, 0.6f), dNone, mNone, 0.74f},
    {"Tine Warm Bank", kTP, vPiano, fxBank(1, 0.2f, 0.3f, 0.8f, 0.5f, 0, 0.9f), dNone, mNone, 0.39f},
    {"Tine Wah Bank", kTP, vPianoBright, fxBank(4, 0.3f, 0.5f, 0.9f, 0.6f, 0, 0.9f), dNone, mNone, 0.75f},
    {"Tine Hall", kTP, vPianoSoft, fxReverb, dWide, mChorus, 0.88f},
    {"Tine Octave Down", kTP, vPiano, fxSub, dNone, mNone, 0.39f},
    {"Tine Dirty Amp", kTP, vPianoBright, fxDist(0.2f), dSlap, mNone, 0.27f},
    {"Tine Fifths", kTP, vPiano, fxFifthDown, dNone, mChorus, 0.45f},
    {"Nylon Pluck", kPS, vPluck, fxNone, dNone, mNone, 0.75f},
    {"Nylon Room", kPS, vPluck, fxReverbSmall, dNone, mNone, 0.89f},
    {"Steel Shimmer", kPS, vPluck, fxChorusFlg, dWide, mChorus, 0.9f},
    {"Koto Echo", kPS, vPluckDark, fxNone, dEcho, mNone, 0.8f},
    {"Harp Phaser", kPS, vPluck, fxPhaserFast, dNone, mNone, 0.81f},
    {"Dark Pluck", kPS, vPluckDarker, fxNone, dNone, mNone, 0.8f},
    {"Pluck Resonance", kPS, vPluckDark, fxBank(2, 0.3f, 0.35f, 0.5f, 0.2f, 0, 0.5f), dNone, mNone, 0.85f},
    {"Pluck Octaver", kPS, vPluck, fxSub, dNone, mNone, 0.8f},
    {"Twelve String", kPS, vPluck, fxDetune, dNone, mChorus, 0.85f},
    {"Pluck Cascade", kPS, vPluck, fxNone, dLong, mNone, 0.8f},
    {"Sitar Buzz", kPS, vPluckDark, fxDist(0.15f), dNone, mVibSlow, 0.45f},
    {"Pluck Flange Sky", kPS, vPluck, fxFlanger, dEcho, mNone, 0.89f},
    {"Marimba", kML, vMallet, fxNone, dNone, mNone, 0.46f},
    {"Marimba Hall", kML, vMallet, fxReverb, dNone, mNone, 0.88f},
    {"Soft Mallets", kML, vMalletSoft, fxNone, dNone, mChorus, 0.78f},
    {"Vibes Tremolo", kML, vMallet, fxTremoloSoft, dNone, mNone, 0.72f},
    {"Mallet Echoes", kML, vMallet, fxNone, dEcho, mNone, 0.73f},
    {"Kalimba Phase", kML, vMalletSoft, fxPhaser, dSlap, mNone, 0.74f},
    {"Log Drum", kML, vMalletSoft, fxSub, dNone, mNone, 0.69f, 0.0f},
    {"Glass Mallet", kML, vMallet, fxBank(7, 0.5f, 0.3f, 0.7f, 0.6f, 0, 0.9f), dWide, mNone, 0.82f},
    {"Mallet Flanger", kML, vMallet, fxFlanger, dNone, mNone, 0.8f},
    {"Woodblock Room", kML, vPerc, fxReverbSmall, dNone, mNone, 0.88f},
    {"Steel Pan", kML, vMalletSoft, fxBank(5, 0.5f, 0.3f, 0.7f, 0.6f, 0, 0.9f), dNone, mChorus, 0.86f},
    {"Mallet Cathedral", kML, vMallet, fxReverbBig, dLong, mNone, 0.89f},
    {"Church Bell", kBL, vBell, fxNone, dNone, mNone, 0.47f},
    {"Bell Tower", kBL, vBellLong, fxReverb, dNone, mNone, 0.89f},
    {"Tubular Bells", kBL, vBell, fxNone, dWide, mNone, 0.7f, 1.0f},
    {"Glocken Air", kBL, vBell, fxNone, dEcho, mChorus, 0.83f, 1.0f},
    {"Bell Phaser", kBL, vBellLong, fxPhaserDeep, dNone, mNone, 0.69f},
    {"Music Box", kBL, vMallet, fxNone, dSlap, mNone, 0.77f, 1.0f},
    {"Bell Choir", kBL, vBellLong, fxNone, dNone, mLush, 0.8f},
    {"Temple Gong", kBL, vBellLong, fxSub, dLong, mNone, 0.82f, 0.0f},
    {"Bell Flange", kBL, vBell, fxFlangerJet, dNone, mNone, 0.82f},
    {"Crystal Bank", kBL, vBell, fxBank(0, 0.3f, 0.3f, 0.8f, 0.6f, 0, 0.9f), dNone, mNone, 0.81f},
    {"Bell Fifths", kBL, vBell, fxFifthDown, dEcho, mNone, 0.85f},
    {"Bell Tremble", kBL, vBellLong, fxTremolo, dNone, mNone, 0.76f},
    {"Pure Sine", kSS, vSine, fxNone, dNone, mNone, 0.39f},
    {"Sine Flute", kSS, vLeadSoft, fxNone, dNone, mVib, 0.46f},
    {"Sine Echo", kSS, vSine, fxNone, dEcho, mNone, 0.45f},
    {"Sine Organ", kSS, vOrgan, fxSub, dNone, mChorus, 0.44f},
    {"Whistle", kSS, vLeadSoft, fxNone, dSlap, mVib, 0.48f, 1.0f},
    {"Sine Swell", kSS, vSwell, fxReverb, dNone, mNone, 0.81f},
    {"Electric Grand", kPS, vPianoBright, fxNone, dNone, mChorus, 0.75f},
    {"Suitcase", kTP, vPianoSoft, fxTremoloSoft, dNone, mNone, 0.37f},
    {"Clav Pluck", kPS, vPerc, fxBank(4, 0.2f, 0.45f, 0.3f, 0.1f, 0, 0.5f), dNone, mNone, 0.86f, 0.5f},
    {"Celeste", kBL, vMalletSoft, fxNone, dNone, mChorus, 0.81f, 1.0f},
    {"Mallet Pluck Duo", kML, vPluck, fxDetune, dNone, mNone, 0.78f},
    {"Tine Mallet", kTP, vMallet, fxNone, dWide, mNone, 0.39f, 1.0f},
    {"Harpsi Phase", kPS, vPerc, fxPhaserFast, dNone, mNone, 0.84f, 1.0f},
    {"Lullaby Box", kBL, vMalletSoft, fxReverbSmall, dEcho, mNone, 0.9f, 1.0f},
    // ---- G2: organs, strings, choirs and pads ----
    {"Drawbar Organ", kOR, vOrgan, fxNone, dNone, mNone, 0.37f},
    {"Rotary Organ", kOR, vOrgan, fxTremoloSoft, dNone, mChorus, 0.48f},
    {"Organ Phaser", kOR, vOrgan, fxPhaser, dNone, mNone, 0.72f},
    {"Church Organ", kOR, vOrgan, fxReverb, dNone, mChorus, 0.87f},
    {"Percussive Organ", kOR, vOrganClick, fxNone, dNone, mNone, 0.6f},
    {"Organ Flanger", kOR, vOrgan, fxFlanger, dNone, mNone, 0.74f},
    {"Full Organ", kOR, vOrgan, fxSub, dNone, mChorus, 0.75f},
    {"Gospel Organ", kOR, vOrganPerc, fxChorusFlg, dSlap, mVibSlow, 0.87f},
    {"Organ Vibrato", kOR, vOrgan, fxNone, dNone, mVib, 0.37f},
    {"Reed Organ", kOR, vOrganPerc, fxBank(1, 0.4f, 0.3f, 0.2f, 0.1f, 0, 0.5f), dNone, mNone, 0.43f},
    {"Overdrive Organ", kOR, vOrgan, fxDist(0.25f), dNone, mChorus, 0.19f},
    {"Organ Wah Steps", kOR, vOrgan, fxBank(4, 0.2f, 0.9f, 0.7f, 0.0f, 6, 0.6f), dNone, mNone, 0.85f},
    {"Cathedral Pipes", kOR, vPadBright, fxReverbBig, dLong, mNone, 0.84f},
    {"Organ Fifth Down", kOR, vOrgan, fxFifthDown, dNone, mNone, 0.72f},
    {"String Section", kSP, vStrings, fxNone, dNone, mChorus, 0.8f},
    {"Slow Strings", kSP, vPadSlow, fxNone, dNone, mLush, 0.8f},
    {"Strings Hall", kSP, vStrings, fxReverb, dWide, mChorus, 0.9f},
    {"Phasing Strings", kSP, vPad, fxPhaserDeep, dNone, mNone, 0.69f},
    {"Jet Strings", kSP, vPad, fxFlangerJet, dNone, mNone, 0.75f},
    {"Warm Pad", kSP, vPad, fxBank(1, 0.2f, 0.3f, 0.3f, 0.1f, 0, 0.45f), dNone, mChorus, 0.85f},
    {"Bright Pad", kSP, vPadBright, fxNone, dWide, mWide, 0.84f},
    {"Sweep Pad", kSP, vPadSlow, fxBank(0, 0.1f, 0.3f, 0.8f, 0.2f, 0, 0.6f), dNone, mChorus, 0.86f},
    {"Moving Bands", kSP, vPad, fxBank(2, 0.2f, 0.35f, 0.7f, 0.4f, 7, 0.6f), dNone, mNone, 0.81f},
    {"Pad Octaves", kSP, vPad, fxSub, dNone, mLush, 0.83f},
    {"Tremolo Strings", kSP, vStrings, fxTremolo, dNone, mNone, 0.77f},
    {"Orchestra Swell", kSP, vPadSlow, fxReverb, dNone, mLush, 0.9f},
    {"Dark Strings", kSP, vPadSlow, fxNone, dNone, mChorus, 0.78f, 0.5f},
    {"Synth Brass", kSP, vSynthBrass, fxNone, dSlap, mChorus, 0.81f},
    {"Brass Phaser", kSP, vSynthBrass, fxPhaserFast, dNone, mNone, 0.82f},
    {"Resonant Pad", kSP, vPad, fxBank(6, 0.3f, 0.33f, 0.5f, 0.3f, 0, 0.55f), dNone, mNone, 0.85f},
    {"Ice Pad", kSP, vPadBright, fxBank(7, 0.4f, 0.3f, 0.5f, 0.5f, 0, 0.55f), dLong, mWide, 0.9f},
    {"Pad Res Flange", kSP, vPad, fx(27, 0.15f, 0.3f, 0.7f, 0.4f, 0, 0.5f), dNone, mNone, 0.88f},
    {"Choir Aah", kCH, vChoir, fxNone, dNone, mChorus, 0.8f},
    {"Choir Hall", kCH, vChoir, fxReverb, dWide, mChorus, 0.9f},
    {"Angel Voices", kCH, vPadSlow, fxReverbBig, dLong, mLush, 0.9f},
    {"Vocal Phaser", kCH, vChoir, fxPhaser, dNone, mNone, 0.79f},
    {"Choir Flange", kCH, vChoir, fxFlanger, dNone, mChorus, 0.82f},
    {"Whisper Choir", kCH, vPadSlow, fxBank(5, 0.4f, 0.3f, 0.4f, 0.2f, 0, 0.5f), dNone, mChorus, 0.87f},
    {"Choir Octaves", kCH, vChoir, fxSub, dNone, mChorus, 0.83f},
    {"Vowel Morph", kCH, vChoir, fxBank(3, 0.1f, 0.35f, 0.9f, 0.2f, 0, 0.6f), dNone, mNone, 0.77f},
    {"Solo Voice", kCH, vLeadSoft, fxNone, dSlap, mVib, 0.74f},
    {"Choir Tremolo", kCH, vChoir, fxTremoloSoft, dNone, mNone, 0.77f},
    {"Monks", kCH, vChoir, fxReverb, dNone, mNone, 0.88f, 0.0f},
    {"Choir Fifths", kCH, vChoir, fxFifthDown, dNone, mLush, 0.81f},
    {"Space Choir", kCH, vPadSlow, fx(28, 0.1f, 0.3f, 0.8f, 0.3f, 0, 0.4f), dLong, mWide, 0.9f},
    {"Vocal Steps", kCH, vChoir, fxBank(4, 0.2f, 0.9f, 0.7f, 0.0f, 13, 0.6f), dNone, mNone, 0.81f},
    {"Dark Choir", kCH, vPadSlow, fxNone, dNone, mChorus, 0.78f, 0.5f},
    {"Choir Resonator", kCH, vChoir, fxPhaserDeep, dWide, mNone, 0.81f},
    {"Glass Pad", kSS, vSwell, fxChorusFlg, dWide, mWide, 0.79f},
    {"Sine Pad", kSS, vPadSlow, fxReverb, dNone, mLush, 0.88f},
    {"Hollow Pad", kSS, vPad, fxBank(6, 0.3f, 0.3f, 0.4f, 0.3f, 0, 0.5f), dNone, mChorus, 0.83f},
    {"Ocarina", kSS, vLeadSoft, fxNone, dNone, mVibSlow, 0.45f},
    {"Sine Phase Pad", kSS, vSwell, fxPhaserDeep, dNone, mChorus, 0.36f},
    {"Soft Organ Pad", kOR, vPadSlow, fxNone, dNone, mLush, 0.7f},
    {"Organ Choir", kOR, vChoir, fxReverb, dNone, mLush, 0.89f},
    {"String Choir", kSP, vChoir, fxNone, dWide, mLush, 0.81f},
    {"Glass Harmonica", kSS, vSwell, fxTremoloSoft, dNone, mNone, 0.35f, 1.0f},
    {"Distant Strings", kSP, vPadSlow, fxReverbBig, dNone, mChorus, 0.87f},
    {"Pad Echo Field", kSP, vPad, fxNone, dDub, mChorus, 0.82f},
    {"Choir Echo Field", kCH, vChoir, fxNone, dDub, mChorus, 0.84f},
    {"Breathing Pad", kSP, vPad, fxTremoloSoft, dNone, mLush, 0.78f},
    {"Pipe Flute", kOR, vLeadSoft, fxNone, dNone, mVib, 0.5f, 1.0f},
    {"Warm Sine Organ", kSS, vOrgan, fxChorusFlg, dNone, mChorus, 0.74f},
    {"Voices Of Glass", kCH, vPadBright, fxBank(7, 0.5f, 0.3f, 0.3f, 0.4f, 0, 0.5f), dWide, mWide, 0.89f},
    // ---- G3: bass, leads and drums ----
    {"Finger Bass", kBS, vBass, fxNone, dNone, mNone, 0.23f},
    {"Round Bass", kBS, vBassRounder, fxNone, dNone, mNone, 0.3f},
    {"Synth Bass", kSL, vBassSweep, fxNone, dNone, mNone, 0.6f, 0.0f},
    {"Sub Bass", kBS, vBassRound, fxSub, dNone, mNone, 0.37f},
    {"Phaser Bass", kBS, vBass, fx(0, 0.2f, 0.5f, 0.8f, 0.7f, 0, 0.7f), dNone, mNone, 0.44f},
    {"Flanged Bass", kBS, vBass, fx(1, 0.1f, 0.3f, 0.8f, 0.75f, 0, 0.75f), dNone, mNone, 0.49f},
    {"Growl Bass", kBS, vBassSynth, fxDist(0.25f), dNone, mNone, 0.18f},
    {"Wah Bass", kBS, vBassWah, fxBank(4, 0.35f, 0.55f, 0.9f, 0.6f, 0, 0.9f), dNone, mNone, 0.7f},
    {"Octave Bass", kBS, vBass, fx(49, 0.0f, 0, 0, 0, 0, 0.5f), dNone, mNone, 0.36f, 1.0f},
    {"Dub Bass", kBS, vBassRounder, fxNone, dDub, mNone, 0.3f},
    {"Fretless", kBS, vBassRound, fxNone, dNone, mVibDeep, 0.24f},
    {"Bass Chorus", kBS, vBass, fxNone, dNone, mChorus, 0.29f},
    {"Acid Steps", kBS, vBassSweep, fxBank(4, 0.3f, 0.92f, 0.9f, 0.7f, 6, 0.9f), dNone, mNone, 0.81f},
    {"Fuzz Bass", kBS, vBass, fx(78, 0, 0, 0, 0, 0, 0.2f), dNone, mNone, 0.34f},
    {"Bass Tremolo", kBS, vBassRound, fxTremolo, dNone, mNone, 0.29f},
    {"Bass Bands", kBS, vBass, fxBank(1, 0.2f, 0.3f, 0.8f, 0.6f, 0, 0.9f), dNone, mNone, 0.4f},
    {"Pluck Bass", kPS, vBass, fxSub, dNone, mNone, 0.79f, 0.0f},
    {"Organ Bass", kOR, vOrganPerc, fxNone, dNone, mNone, 0.71f, 0.0f},
    {"Saw Lead", kSL, vLead, fxNone, dNone, mNone, 0.58f},
    {"Saw Lead Echo", kSL, vLead, fxNone, dEcho, mVibSlow, 0.77f},
    {"Bright Lead", kSL, vLeadBright, fxNone, dSlap, mVib, 0.73f},
    {"Soft Lead", kSL, vLeadSoft, fxNone, dNone, mVib, 0.49f},
    {"Phase Lead", kSL, vLead, fxPhaser, dNone, mNone, 0.74f},
    {"Jet Lead", kSL, vLead, fxFlangerJet, dNone, mNone, 0.82f},
    {"Fuzz Lead", kSL, vLead, fxDist(0.3f), dSlap, mVib, 0.25f},
    {"Octave Lead", kSL, vLead, fxSub, dNone, mVib, 0.7f},
    {"Fifth Lead", kSL, vLeadBright, fxFifthDown, dNone, mNone, 0.75f},
    {"Wah Lead", kSL, vLead, fxBank(4, 0.2f, 0.5f, 0.6f, 0.0f, 0, 0.6f), dNone, mVib, 0.87f},
    {"Supersaw", kSL, vLeadBright, fxDetune, dWide, mWide, 0.82f},
    {"Saw Strings", kSL, vStrings, fxNone, dNone, mLush, 0.76f},
    {"Saw Brass", kSL, vSynthBrass, fxNone, dNone, mChorus, 0.74f},
    {"Tremolo Lead", kSL, vLeadSoft, fxTremolo, dNone, mNone, 0.67f},
    {"Screamer", kSL, vLeadBright, fx(79, 0.3f, 0.33f, 0.6f, 0.4f, 0, 0.3f), dEcho, mVib, 0.32f},
    {"Step Lead", kSL, vLead, fxBank(0, 0.1f, 0.9f, 0.8f, 0.1f, 6, 0.6f), dNone, mNone, 0.82f},
    {"Lead Flange Dist", kSL, vLead, fx(80, 0.1f, 0.3f, 0.6f, 0.5f, 0, 0.25f), dNone, mNone, 0.57f},
    {"Square Fuzz", kSS, vLead, fxDist(0.5f), dNone, mVib, 0.15f},
    {"Drum Kit", kDK, vDrum, fxNone, dNone, mNone, 0.84f},
    {"Drum Room", kDK, vDrum, fxReverbSmall, dNone, mNone, 0.9f},
    {"Drum Hall", kDK, vDrum, fxReverb, dNone, mNone, 0.9f},
    {"Tight Kit", kDK, vDrumTight, fxNone, dNone, mNone, 0.86f},
    {"Phased Kit", kDK, vDrum, fxPhaserFast, dNone, mNone, 0.89f},
    {"Flanged Kit", kDK, vDrum, fxFlanger, dNone, mNone, 0.9f},
    {"Crushed Kit", kDK, vDrum, fxDist(0.2f), dNone, mNone, 0.75f},
    {"Dub Kit", kDK, vDrum, fxNone, dDub, mNone, 0.87f},
    {"Low Kit", kDK, vDrum, fxSub, dNone, mNone, 0.89f},
    {"Kit Bands", kDK, vDrum, fxBank(6, 0.3f, 0.35f, 0.8f, 0.6f, 0, 0.9f), dNone, mNone, 0.9f},
    {"Kit Echo", kDK, vDrum, fxNone, dEcho, mNone, 0.86f},
    {"Tuned Down Kit", kDK, vDrum, fxNone, dSlap, mNone, 0.85f, 0.4167f},
    {"Pluck Lead", kPS, vLeadBright, fxNone, dEcho, mNone, 0.83f, 1.0f},
    {"Mallet Lead", kML, vLead, fxNone, dSlap, mVib, 0.47f},
    {"Chime Lead", kBL, vLeadBright, fxNone, dEcho, mNone, 0.73f},
    {"Organ Lead", kOR, vLead, fxDist(0.2f), dNone, mVib, 0.29f},
    {"Choir Lead", kCH, vLead, fxNone, dSlap, mVib, 0.76f},
    {"Sine Bass", kSS, vBassRound, fxNone, dNone, mNone, 0.68f, 0.0f},
    {"Sine Sub Bass", kSS, vBassRound, fxSub, dNone, mNone, 0.74f, 0.0f},
    {"Saw Bass", kSL, vBassSynth, fxNone, dNone, mNone, 0.78f, 0.0f},
    {"Saw Bass Fuzz", kSL, vBassSynth, fxDist(0.2f), dNone, mNone, 0.26f, 0.0f},
    {"Bell Bass", kBL, vBass, fxNone, dNone, mNone, 0.44f, 0.0f},
    {"Tine Bass", kTP, vBass, fxNone, dNone, mNone, 0.29f, 0.0f},
    {"Res Bass", kBS, vBassSynth, fx(11, 0.2f, 0.35f, 0.8f, 0.7f, 0, 0.85f), dNone, mNone, 0.8f},
    {"Flange Bank Bass", kBS, vBass, fx(20, 0.6f, 0.3f, 0.8f, 0.6f, 0, 0.85f), dNone, mNone, 0.82f},
    {"Kit Sub Dist", kDK, vDrum, fx(106, 0.2f, 0.3f, 0.5f, 0.3f, 0, 0.15f), dNone, mNone, 0.87f},
    {"Dist Sub Flanger", kBS, vBassSynth, fx(107, 0.1f, 0.3f, 0.6f, 0.4f, 0, 0.2f), dNone, mNone, 0.79f},
    {"Dist Bank Lead", kSL, vLead, fx(84, 0.2f, 0.35f, 0.5f, 0.2f, 0, 0.25f), dSlap, mVib, 0.33f},
    // ---- G4: textures, crossfades and effects ----
    {"Crossfade Phase Jet", kSP, vPad, fx(29, 0.0f, 0.33f, 1.0f, 0.5f, 0, 0.6f), dNone, mChorus, 0.83f},
    {"Crossfade Jet Phase", kCH, vChoir, fx(30, 0.0f, 0.3f, 1.0f, 0.5f, 0, 0.6f), dNone, mNone, 0.83f},
    {"Morph Res Bank A1", kSP, vPad, fx(31, 0.0f, 0.33f, 1.0f, 0.4f, 0, 0.6f), dNone, mNone, 0.79f},
    {"Morph Res Bank A2", kOR, vOrgan, fx(32, 0.0f, 0.35f, 1.0f, 0.3f, 0, 0.6f), dNone, mNone, 0.72f},
    {"Morph Res Bank A3", kTP, vPiano, fx(33, 0.0f, 0.4f, 1.0f, 0.3f, 0, 0.6f), dNone, mNone, 0.48f},
    {"Morph Res Bank A4", kCH, vChoir, fx(34, 0.0f, 0.3f, 1.0f, 0.3f, 0, 0.6f), dNone, mNone, 0.78f},
    {"Morph Res Bandpass", kSL, vLeadSoft, fx(35, 0.0f, 0.35f, 1.0f, 0.2f, 0, 0.6f), dNone, mNone, 0.84f},
    {"Morph Res Bank B1", kBL, vBellLong, fx(37, 0.0f, 0.3f, 1.0f, 0.3f, 0, 0.6f), dNone, mNone, 0.82f},
    {"Morph Res Bank B2", kSS, vSwell, fx(38, 0.0f, 0.3f, 1.0f, 0.4f, 0, 0.6f), dNone, mChorus, 0.39f},
    {"Morph Jet Bank A1", kSP, vPadSlow, fx(39, 0.0f, 0.3f, 1.0f, 0.4f, 0, 0.6f), dNone, mNone, 0.75f},
    {"Morph Jet Bank A2", kCH, vChoir, fx(40, 0.0f, 0.33f, 1.0f, 0.4f, 0, 0.6f), dNone, mNone, 0.84f},
    {"Morph Jet Bank A3", kOR, vOrgan, fx(41, 0.0f, 0.35f, 1.0f, 0.3f, 0, 0.6f), dNone, mNone, 0.78f},
    {"Morph Jet Bank A4", kSL, vLeadSoft, fx(42, 0.0f, 0.3f, 1.0f, 0.4f, 0, 0.6f), dNone, mNone, 0.82f},
    {"Morph Jet Bandpass", kML, vMallet, fx(43, 0.0f, 0.4f, 1.0f, 0.3f, 0, 0.6f), dWide, mNone, 0.86f},
    {"Morph Jet Bank B1", kSP, vPad, fx(45, 0.0f, 0.3f, 1.0f, 0.4f, 0, 0.6f), dNone, mNone, 0.8f},
    {"Morph Jet Bank B2", kBL, vBellLong, fx(46, 0.0f, 0.3f, 1.0f, 0.4f, 0, 0.6f), dNone, mNone, 0.83f},
    {"Sub Phaser Pad", kSP, vPad, fx(50, 0.2f, 0.3f, 0.7f, 0.4f, 0, 0.5f), dNone, mNone, 0.81f},
    {"Sub Flanger Pad", kCH, vChoir, fx(51, 0.1f, 0.3f, 0.6f, 0.5f, 0, 0.5f), dNone, mNone, 0.85f},
    {"Sub Res Jet", kOR, vOrgan, fx(52, 0.1f, 0.3f, 0.6f, 0.4f, 0, 0.5f), dNone, mNone, 0.87f},
    {"Sub Bank A1", kSL, vLead, fx(53, 0.2f, 0.3f, 0.5f, 0.2f, 0, 0.5f), dNone, mNone, 0.86f},
    {"Sub Bank A2", kBS, vBass, fx(54, 0.2f, 0.3f, 0.4f, 0.2f, 0, 0.5f), dNone, mNone, 0.8f},
    {"Sub Bandpass Steps", kSL, vLead, fx(57, 0.1f, 0.9f, 0.8f, 0.0f, 6, 0.6f), dNone, mNone, 0.9f},
    {"Sub Bank B1 Drone", kSP, vPadSlow, fx(59, 0.3f, 0.3f, 0.5f, 0.3f, 0, 0.5f), dLong, mNone, 0.9f},
    {"Sub Morph Res A1", kCH, vChoir, fx(61, 0.0f, 0.3f, 1.0f, 0.3f, 0, 0.6f), dNone, mNone, 0.85f},
    {"Sub Morph Res B2", kSS, vSwell, fx(68, 0.0f, 0.3f, 1.0f, 0.3f, 0, 0.6f), dNone, mChorus, 0.66f},
    {"Sub Morph Jet A3", kSP, vPad, fx(71, 0.0f, 0.33f, 1.0f, 0.4f, 0, 0.6f), dNone, mNone, 0.87f},
    {"Octave Shifter", kSL, vLeadSoft, fxOctDown, dNone, mNone, 0.76f},
    {"Fourth Shifter", kSP, vPad, fx(49, 0.5f, 0, 0, 0, 0, 0.4f), dNone, mChorus, 0.83f},
    {"Pitch Dive", kSS, vSwell, fx(49, 0.0f, 0.45f, 1.0f, 0, 3, 0.5f), dNone, mNone, 0.43f},
    {"Gated Tremolo", kSP, vPad, fx(48, 0, 0.62f, 1.0f, 0, 2, 0.2f), dNone, mNone, 0.67f},
    {"Random Tremolo", kOR, vOrgan, fx(48, 0, 1.0f, 1.0f, 0, 1, 0.4f), dNone, mNone, 0.4f},
    {"Step Gate", kSL, vLeadSoft, fx(48, 0, 0.95f, 1.0f, 0, 6, 0.2f), dNone, mNone, 0.71f},
    {"RF Phaser Pad", kSP, vPad, fx(0, 0.1f, 0.33f, 0.8f, 0.2f, 7, 0.6f), dNone, mNone, 0.47f},
    {"RF Flanger Choir", kCH, vChoir, fx(1, 0.05f, 0.3f, 0.8f, 0.2f, 7, 0.6f), dNone, mNone, 0.77f},
    {"Random Bank A1", kSP, vPad, fxBank(0, 0.1f, 0.95f, 0.8f, 0.2f, 1, 0.6f), dNone, mNone, 0.81f},
    {"Ramp Bank A3", kOR, vOrgan, fxBank(2, 0.1f, 0.55f, 0.8f, 0.3f, 3, 0.6f), dNone, mNone, 0.74f},
    {"Falling Bank A4", kCH, vChoir, fxBank(3, 0.1f, 0.55f, 0.8f, 0.3f, 4, 0.6f), dNone, mNone, 0.8f},
    {"Seesaw Bandpass", kSL, vLeadSoft, fxBank(5, 0.1f, 0.55f, 0.8f, 0.1f, 5, 0.6f), dNone, mNone, 0.86f},
    {"Square Bank B2", kTP, vPiano, fxBank(7, 0.2f, 0.6f, 0.9f, 0.6f, 2, 0.9f), dNone, mNone, 0.76f},
    {"Res Flange Bells", kBL, vBellLong, fx(27, 0.1f, 0.3f, 0.7f, 0.4f, 0, 0.5f), dWide, mNone, 0.88f},
    {"Res Reverb Space", kSS, vSwell, fxResVerb, dLong, mWide, 0.86f},
    {"Res Bank Bells", kBL, vBell, fx(17, 0.3f, 0.3f, 0.5f, 0.4f, 0, 0.5f), dNone, mNone, 0.85f},
    {"Jet Bank Keys", kTP, vPiano, fx(25, 0.1f, 0.3f, 0.6f, 0.4f, 0, 0.5f), dNone, mNone, 0.85f},
    {"Res Bandpass Pluck", kPS, vPluck, fx(15, 0.2f, 0.4f, 0.5f, 0.3f, 0, 0.5f), dEcho, mNone, 0.87f},
    {"Distorted Keys", kTP, vPiano, fx(79, 0.2f, 0.35f, 0.6f, 0.4f, 0, 0.2f), dNone, mNone, 0.3f},
    {"Dist Jet Organ", kOR, vOrgan, fx(81, 0.1f, 0.3f, 0.6f, 0.4f, 0, 0.2f), dNone, mNone, 0.65f},
    {"Dist Bandpass Wah", kSL, vLead, fx(86, 0.1f, 0.5f, 0.7f, 0.0f, 0, 0.3f), dNone, mNone, 0.31f},
    {"Dist Morph Res A2", kSP, vSynthBrass, fx(91, 0.0f, 0.33f, 1.0f, 0.3f, 0, 0.2f), dNone, mNone, 0.37f},
    {"Dist Morph Jet B1", kCH, vChoir, fx(104, 0.0f, 0.3f, 1.0f, 0.4f, 0, 0.2f), dNone, mNone, 0.42f},
    {"Dist Sub Res Jet", kSL, vLead, fx(108, 0.1f, 0.3f, 0.6f, 0.4f, 0, 0.2f), dNone, mNone, 0.85f},
    {"Dist Sub Bank A3", kOR, vOrganPerc, fx(111, 0.2f, 0.35f, 0.5f, 0.2f, 0, 0.2f), dNone, mNone, 0.45f},
    {"Dist Sub Morph BP", kSP, vPad, fx(121, 0.0f, 0.3f, 1.0f, 0.3f, 0, 0.2f), dNone, mNone, 0.38f},
    {"Dist Sub Morph Jet", kSL, vLeadSoft, fx(132, 0.0f, 0.3f, 1.0f, 0.3f, 0, 0.2f), dNone, mNone, 0.44f},
    {"Sine Dist Pulse", kSS, vSine, fx(kDistortionType, 0, 0.6f, 0.3f, 0, 0, 0.6f), dNone, mNone, 0.18f},
    {"Dub Chord Stab", kTP, vPerc, fxPhaser, dDub, mChorus, 0.84f},
    {"Frozen Strings", kSP, vPadSlow, fxReverbBig, dDub, mWide, 0.9f},
    {"Deep Space Drone", kCH, vPadSlow, fx(59, 0.3f, 0.3f, 0.5f, 0.3f, 0, 0.5f), dDub, mWide, 0.9f},
    {"Underwater Keys", kTP, vPianoSoft, fxPhaserDeep, dEcho, mLush, 0.31f},
    {"Alien Choir", kCH, vChoir, fx(49, 0.2f, 0.3f, 0.6f, 0, 1, 0.5f), dLong, mNone, 0.83f},
    {"Metal Pluck", kPS, vPluck, fx(18, 0.4f, 0.35f, 0.4f, 0.6f, 0, 0.5f), dNone, mNone, 0.86f},
    {"Wind Tunnel", kSP, vPadSlow, fxBank(4, 0.0f, 0.95f, 1.0f, 0.3f, 8, 0.7f), dLong, mNone, 0.87f},
    {"Robot Voice", kCH, vLead, fx(82, 0.2f, 0.9f, 0.8f, 0.1f, 6, 0.3f), dNone, mNone, 0.3f},
    {"Broken Radio", kSS, vLead, fx(87, 0.1f, 0.95f, 0.8f, 0.2f, 8, 0.3f), dNone, mNone, 0.29f},
    {"Last Light", kBL, vBellLong, fxReverbBig, dLong, mLush, 0.9f},
};
// The array takes its size from the rows, while factoryPrograms loops up to kProgramsPerBlock
// without looking at it. This check stops the build if a row is added or lost, which would
// otherwise leave programs out or read past the end.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == kProgramsPerBlock, "the base bank holds 256 programs");

// Index is the position within the list being built, counted from 0. The group worked out here
// starts at group 0, which suits the base bank; addTreatedProgram overwrites it for the recorded
// packs.
FactoryProgram makeProgram(const Row& r, int index) {
    FactoryProgram p{};
    // Values not assigned below keep this 0, and so does the end of the name field. Since
    // bankImage writes the whole field and every value, the bytes in the bank are then the same on
    // each run.
    std::memset(&p.record, 0, sizeof p.record);
    // Copies at most one character less than the field holds; the last byte keeps its 0 from the
    // memset, so the name is terminated even when it is cut. From here on the record no longer
    // needs the row's pointer.
    std::strncpy(p.record.name, r.name, sizeof p.record.name - 1);
    float* v = p.record.values;
    // With 64 programs to a group, index 70 becomes patch 6 of group 1: the remainder gives the
    // patch and the whole division the group.
    v[kPatchSlct] = static_cast<float>(index % kProgramsPerGroup);
    v[kGroupSlct] = static_cast<float>(index / kProgramsPerGroup);
    // Buttons and the name field (2..8) stay 0.
    v[kMultisample] = r.set;
    // Row and Voice fields go to named positions in the value array, so the order of these
    // assignments does not matter. A field added to one of the structs has no effect until it gets
    // a line of its own here.
    const Voice& o = r.voice;
    v[kAttack] = o.attack;
    v[kDecay] = o.decay;
    v[kSustain] = o.sustain;
    v[kRelease] = o.release;
    v[kVelo] = o.velo;
    v[kCutoff] = o.cutoff;
    v[kReso] = o.reso;
    v[kFAttack] = o.fAttack;
    v[kFDecay] = o.fDecay;
    v[kFSustain] = o.fSustain;
    v[kFRelease] = o.fRelease;
    v[kFAmount] = o.fAmount;
    v[kFVelo] = o.fVelo;
    v[kCoarse] = r.coarse;  // 0.5: no transposition; one semitone is 1/24
    // Fine tuning has no column in Row, so every program gets the same setting. Detuned sounds use
    // the pitch effect instead, as fxDetune does.
    v[kFine] = 0.5f;
    v[kEnsAmount] = r.mod.ensAmount;
    v[kEnsMix] = r.mod.ensMix;
    v[kEffType] = r.fx.type;
    v[kEffBase] = r.fx.base;
    v[kEffRate] = r.fx.rate;
    v[kEffDepth] = r.fx.depth;
    v[kEffFeed] = r.fx.feed;
    v[kEffShape] = r.fx.shape;
    v[kEffMix] = r.fx.mix;
    v[kLfoRate] = r.mod.lfoRate;
    v[kLfoDepth] = r.mod.lfoDepth;
    v[kDelTime1] = r.delay.time1;
    v[kDelFeed1] = r.delay.feed1;
    v[kDelMix1] = r.delay.mix1;
    v[kDelTime2] = r.delay.time2;
    v[kDelFeed2] = r.delay.feed2;
    v[kDelMix2] = r.delay.mix2;
    v[kVol] = r.vol;
    v[kLearn] = 0.0f;
    v[kUpdate] = 0.0f;
    p.set = r.set;
    // A program is plain when it uses no effect, ensemble, vibrato, delay, transposition or
    // resonance. Marimba passes; Tine Classic does not, because vPiano has a resonance of 0.05.
    // Types from 47 up are refused even at mix 0. Cutoff and envelopes are not looked at.
    // Comparing floats exactly works because the tested values are copied from the constants
    // without any arithmetic.
    p.plain = r.fx.mix == 0.0f && r.fx.type < 47 && r.mod.ensMix == 0.0f && r.mod.lfoDepth == 0.0f &&
              r.delay.mix1 == 0.0f && r.delay.mix2 == 0.0f && r.coarse == 0.5f && r.voice.reso == 0.0f;
    return p;
}

// ---- soundpack 1: programs on the recorded sets ----
// The recorded samples carry their own attack and decay: the voices leave
// the filter open and hold the sample's level, and the release ends the note.
// Velo 1: the level follows the sets' velocity curves (and layers) as the
// SoundFont's player plays them.
constexpr Voice vRecKeys{0.0f, 0.9f, 1.0f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 0.5f, 1.0f, 0.5f, 0.0f, 0.0f};
// Differs from vRecKeys by a short attack of 0.04 and a slightly longer release. It serves
// instruments that sound for as long as the key is held, where an abrupt start would be noticed.
constexpr Voice vRecHeld{0.04f, 0.5f, 1.0f, 0.55f, 1.0f, 1.0f, 0.0f, 0.0f, 0.5f, 1.0f, 0.55f, 0.0f, 0.0f};
constexpr Voice vRecPluck{0.0f, 0.9f, 1.0f, 0.45f, 1.0f, 1.0f, 0.0f, 0.0f, 0.5f, 1.0f, 0.45f, 0.0f, 0.0f};
constexpr Voice vRecKit{0.0f, 0.5f, 1.0f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 0.5f, 1.0f, 0.5f, 0.0f, 0.0f};

// One treatment of a recorded instrument: a name word and what it changes.
struct Treatment {
    // Becomes the second half of the program name, after the instrument's shown name. The word
    // "Wah" is also compared literally in buildRecordedPrograms, so renaming that entry would drop
    // the bass's special filter setting.
    const char* word;
    // Copied and possibly altered for drums before use; the table entry itself stays as written.
    // The type is never altered, which is why the volume can be chosen from the original.
    Fx fx;
    Delay delay;
    Mod mod;
    // A factor and not a setting: it multiplies the voice's cutoff. As the recorded voices have a
    // cutoff of 1, a value of 0.72 here also ends up as 0.72.
    float cutoff;  // the voice's cutoff (1: as the voice has it)
    // Any value from 0 up replaces the voice's attack, so 0 is a real setting and only a negative
    // number keeps the original. The value can still be capped for sets that die away quickly.
    float attack;  // the voice's attack, -1 to keep it
    float reso;    // the voice's resonance, -1 to keep it
    // Used directly as the program's transposition, on the same scale as Row's coarse column.
    // "High" sets 1.0 and plays an octave up; the others stay at 0.5.
    float coarse;
};
// The order matters. kLaterTreatments picks entries by index, and buildRecordedPrograms gives the
// last entry to just the first six instruments. New treatments can't simply be appended either:
// the count of 26 is what makes soundpack 1 come to 256 programs.
const Treatment kTreatments[] = {
    {"Dry", fxNone, dNone, mNone, 1.0f, -1, -1, 0.5f},
    {"Room", fx(10, 0.8f, 0, 0.6f, 0, 0, 0.45f), dNone, mNone, 1.0f, -1, -1, 0.5f},
    {"Hall", fx(10, 1.0f, 0, 0.97f, 0, 0, 0.6f), dWide, mNone, 1.0f, -1, -1, 0.5f},
    {"Chorus", fxNone, dNone, mWide, 1.0f, -1, -1, 0.5f},
    {"Phaser", fx(0, 0.2f, 0.33f, 0.8f, 0.6f, 0, 0.7f), dNone, mNone, 1.0f, -1, -1, 0.5f},
    {"Flanger", fx(1, 0.1f, 0.3f, 0.7f, 0.6f, 0, 0.7f), dNone, mNone, 1.0f, -1, -1, 0.5f},
    {"Tremolo", fx(48, 0, 0.63f, 1.0f, 0, 0, 0.15f), dNone, mNone, 1.0f, -1, -1, 0.5f},
    {"Echo", fxNone, dEcho, mNone, 1.0f, -1, -1, 0.5f},
    {"Octaves", fxOctDown, dNone, mNone, 1.0f, -1, -1, 0.5f},
    {"Sub", fx(47, 0, 0, 0, 0, 0, 0.6f), dNone, mNone, 1.0f, -1, -1, 0.5f},
    {"Fifths", fx(49, 0.3333f, 0, 0, 0, 0, 0.5f), dNone, mNone, 1.0f, -1, -1, 0.5f},
    {"Wah", fxBank(4, 0.25f, 0.55f, 1.0f, 0.6f, 0, 0.9f), dNone, mNone, 1.0f, -1, -1, 0.5f},
    {"Dirty", fxDist(0.4f), dNone, mNone, 1.0f, -1, -1, 0.5f},
    {"Soft", fxNone, dNone, mNone, 0.72f, 0.3f, -1, 0.5f},
    {"Dark", fxNone, dNone, mNone, 0.62f, -1, 0.3f, 0.5f},
    {"Swell", fx(10, 1.0f, 0, 0.9f, 0, 0, 0.5f), dNone, mNone, 1.0f, 0.6f, -1, 0.5f},
    {"Jet", fx(1, 0.02f, 0.26f, 0.9f, 0.8f, 0, 0.8f), dNone, mNone, 1.0f, -1, -1, 0.5f},
    {"Bands", fxBank(1, 0.2f, 0.3f, 0.8f, 0.6f, 0, 0.95f), dNone, mNone, 1.0f, -1, -1, 0.5f},
    {"Wide Echo", fxNone, dLong, mChorus, 1.0f, -1, -1, 0.5f},
    {"Dub", fxNone, dDub, mNone, 0.8f, -1, -1, 0.5f},
    {"Deep Phase", fx(0, 0.05f, 0.28f, 0.9f, 0.75f, 0, 0.8f), dEcho, mNone, 1.0f, -1, -1, 0.5f},
    {"Vibrato", fxNone, dNone, mVibDeep, 1.0f, -1, -1, 0.5f},
    {"Res Flange", fx(27, 0.15f, 0.3f, 0.7f, 0.5f, 0, 0.7f), dNone, mNone, 1.0f, -1, -1, 0.5f},
    {"Space", fx(28, 0.2f, 0.3f, 0.7f, 0.4f, 0, 0.6f), dLong, mWide, 1.0f, -1, -1, 0.5f},
    {"High", fxNone, dSlap, mNone, 1.0f, -1, -1, 1.0f},
    {"Morph", fx(31, 0.0f, 0.33f, 1.0f, 0.4f, 0, 0.8f), dNone, mNone, 1.0f, -1, -1, 0.5f},
};
constexpr int kNumTreatments = static_cast<int>(sizeof(kTreatments) / sizeof(kTreatments[0]));

}  // namespace

// Tries the wanted name, then the same with "Real " in front, then numbers from 2 up. It does not
// record the result: the caller has to insert the name into taken, or the next call may return it
// again.
std::string uniqueProgramName(const std::string& wanted, const std::set<std::string>& taken) {
    // Strictly smaller, so that the terminating 0 still has a place in the field. A name that is
    // too long is treated like one already taken; adding "Real " can't help it, so it goes on to
    // the shortened, numbered form.
    auto fits = [&](const std::string& n) { return n.size() < sizeof(ProgramRecord{}.name) && !taken.count(n); };
    if (fits(wanted)) return wanted;
    // A recorded instrument shares its word with a synthesised one ("Bass",
    // "Choir"): its programs are the real thing.
    const std::string real = "Real " + wanted;
    if (fits(real)) return real;
    // Leaves four bytes free: one for the space, two for digits and one for the terminator.
    // Numbers up to 99 therefore fit behind even the longest base.
    const std::string base = wanted.substr(0, sizeof(ProgramRecord{}.name) - 4);
    // Numbering starts at 2 because the name without a number counts as the first. If "Real Choir
    // Tremolo" were taken as well, the next candidate would be "Choir Tremolo 2", built from the
    // wanted name and not from the "Real" one.
    for (int n = 2;; ++n) {
        const std::string numbered = base + " " + std::to_string(n);
        if (fits(numbered)) return numbered;
    }
}

namespace {

// Appends recorded set k with treatment tr: drums and decaying sets swell in
// quicker, the name is made unique, and the program goes into the groups
// from firstGroup on.
void addTreatedProgram(std::vector<FactoryProgram>& list, std::set<std::string>& taken, const RecordedSet& rs, int k,
                       const Treatment& tr, Voice v, const Fx& fxk, bool drums, bool decaying, int firstGroup) {
    // The treatments that set an attack are Soft (0.3) and Swell (0.6). On drums both are capped
    // at 0.1, about 24 ms; on other decaying sets at 0.25, about 0.15 s; on held sets they stay as
    // written. Drums are tested first because the callers mark them as decaying too.
    if (tr.attack >= 0)
        v.attack = drums ? std::min(tr.attack, 0.1f) : decaying ? std::min(tr.attack, 0.25f) : tr.attack;
    if (tr.reso >= 0) v.reso = tr.reso;
    // Taken before the push, so it is the new program's own position. Patch and group are both
    // worked out from it, which means programs must be appended in their final order.
    const int index = static_cast<int>(list.size());
    const std::string name = uniqueProgramName(std::string(rs.shown) + " " + tr.word, taken);
    // Has to happen before the next program is named. The set is the caller's, so the name also
    // stays reserved for whatever pack is built from it afterwards.
    taken.insert(name);
    const float vol = tr.fx.type >= kFirstDistortingType ? 0.35f : 0.7f;  // distorting types are louder
    // The sample set number is offset by firstRecordedSet, while recordedSet counts the same
    // instruments from 0. The row borrows the characters of the local name, which lives until
    // after makeProgram has copied them.
    const Row row{name.c_str(), firstRecordedSet() + k, v, fxk, tr.delay, tr.mod, vol, tr.coarse};
    FactoryProgram p = makeProgram(row, index);
    // Replaces the group set by makeProgram, which counted from 0. With firstGroup 4, index 70
    // goes to group 4 + 1 = 5, still at patch 6.
    p.record.values[kGroupSlct] = static_cast<float>(firstGroup + index / kProgramsPerGroup);
    list.push_back(p);
}

// Drums are short and low: the sweeping effects get more feedback and mix to
// be heard on a kick, the flanger a longer delay, the filter closes further.
void treatForDrums(Fx& fx, float& cutoff) {
    if (fx.type == 0 || fx.type == 1 || fx.type == 27) fx.mix = 1.0f, fx.feed = 0.85f;
    if (fx.type == 0) fx.base = 0.02f;
    // Separates the two flanger treatments: "Flanger" has base 0.1 and moves to 0.9, while "Jet"
    // has 0.02 and keeps its very short delay. Without the limit both would end up at the same
    // base.
    if (fx.type == 1 && fx.base > 0.05f) fx.base = 0.9f;
    // Raises the two pitch treatments, "Octaves" from 0.35 and "Fifths" from 0.5, to the same mix,
    // so that the shifted copy stands out against the direct hit.
    if (fx.type == 49) fx.mix = 0.8f;
    // Works on the treatment's factor, before the caller multiplies it into the voice: Soft goes
    // from 0.72 to about 0.5 and Dark from 0.62 to about 0.43. A factor of 1 means the treatment
    // leaves the filter alone, and it stays so.
    if (cutoff < 1.0f) cutoff *= 0.7f;
}

std::vector<FactoryProgram> buildRecordedPrograms() {
    std::vector<FactoryProgram> list;
    // Names are unique over every factory block: the base bank's are taken first.
    std::set<std::string> taken;
    for (const FactoryProgram& p : factoryPrograms()) taken.insert(p.record.name);
    // 25 treatments for every instrument, the last one for the first six: 256 programs.
    for (int k = 0; k < kPack1Sets && static_cast<int>(list.size()) < kProgramsPerBlock; ++k) {
        const RecordedSet& rs = recordedSet(k);
        const int count = k < 6 ? kNumTreatments : kNumTreatments - 1;
        for (int t = 0; t < count; ++t) {
            const Treatment& tr = kTreatments[t];
            // Voices are chosen here by the set's number, so the numbers depend on the order of
            // the recorded sets: 9 is the drum kit, 2 to 5 and 8 are held, 6 and 7 plucked, and
            // the rest keys. Reordering the sets would call for new numbers here and in the tests
            // below.
            Voice v = k == 9                                             ? vRecKit
                      : (k == 2 || k == 3 || k == 4 || k == 5 || k == 8) ? vRecHeld
                      : k == 6 || k == 7                                 ? vRecPluck
                                                                         : vRecKeys;
            Fx fxk = tr.fx;
            float cutoff = tr.cutoff;
            if (k == 9) treatForDrums(fxk, cutoff);
            // Must come after treatForDrums, which may lower the factor, and before the bass's wah
            // setting below, which replaces the cutoff outright.
            v.cutoff *= cutoff;
            if (k == 7 && std::strcmp(tr.word, "Wah") == 0) {
                // Under 100 Hz the filter-bank wah has little to work on: the
                // bass also gets a resonant filter that the envelope sweeps.
                v.cutoff = 0.45f, v.reso = 0.75f, v.fAmount = 0.7f, v.fDecay = 0.45f, v.fSustain = 0.1f;
            }
            // Sets that die away (piano, electric piano, guitar, bass, drums)
            // swell in quicker, before their sound has gone.
            const bool decaying = k == 0 || k == 1 || k == 6 || k == 7 || k == 9;
            // groups G5 to G8
            addTreatedProgram(list, taken, rs, k, tr, v, fxk, k == 9, decaying, 4);
        }
    }
    return list;
}

// Soundpacks 2 and 3: 16 recorded instruments each, every one dry and with
// 15 treatments of soundpack 1 (those that every instrument lets be heard:
// not the room, octaves or sub octave, which a bright or high one hides).
constexpr int kLaterTreatments[16] = {0, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 18, 21};

// Expects pack 2 or 3. Names are added to the caller's set, so packs built in turn with the same
// set can't repeat each other.
std::vector<FactoryProgram> buildLaterPack(int pack, std::set<std::string>& taken) {
    std::vector<FactoryProgram> list;
    // The packs' sets follow each other without gaps: with ten sets in soundpack 1 and sixteen in
    // each later one, pack 2 starts at set 10 and pack 3 at set 26.
    const int first = kPack1Sets + (pack - 2) * kSetsPerLaterPack;
    for (int k = first; k < first + kSetsPerLaterPack; ++k) {
        const RecordedSet& rs = recordedSet(k);
        for (int t : kLaterTreatments) {
            const Treatment& tr = kTreatments[t];
            // Here the set itself says which voice it needs, through its kind letter, instead of a
            // list of numbers as in soundpack 1. A letter other than d, h or p falls through to
            // the keys voice.
            Voice v = rs.kind == 'd' ? vRecKit : rs.kind == 'h' ? vRecHeld : rs.kind == 'p' ? vRecPluck : vRecKeys;
            Fx fxk = tr.fx;
            float cutoff = tr.cutoff;
            if (rs.kind == 'd') treatForDrums(fxk, cutoff);
            v.cutoff *= cutoff;
            // Everything that is not held dies away by itself, drums, plucks and keys alike, and
            // so gets the shorter attack limits in addTreatedProgram.
            const bool decaying = rs.kind != 'h';
            // Four groups to a pack: pack 2 starts at group 8 (G9) and pack 3 at group 12 (G13),
            // following soundpack 1, which starts at group 4.
            addTreatedProgram(list, taken, rs, k, tr, v, fxk, rs.kind == 'd', decaying, 4 * pack);
        }
    }
    return list;
}

}  // namespace

// The first call builds the list and pulls in the base bank on the way, for its names. Later calls
// return the same vector, so the reference stays valid and must not be used to change programs.
const std::vector<FactoryProgram>& recordedPrograms() {
    static const std::vector<FactoryProgram> programs = buildRecordedPrograms();
    return programs;
}

// The first call builds both packs whichever one is asked for, because the names in pack 3 depend
// on those given out in pack 2. Building them separately, or in the other order, could change
// which program gets a "Real" or numbered name.
const std::vector<FactoryProgram>& laterPackPrograms(int pack) {
    static const std::vector<std::vector<FactoryProgram>> packs = [] {
        std::set<std::string> taken;
        for (const FactoryProgram& p : factoryPrograms()) taken.insert(p.record.name);
        for (const FactoryProgram& p : recordedPrograms()) taken.insert(p.record.name);
        std::vector<std::vector<FactoryProgram>> both;
        both.push_back(buildLaterPack(2, taken));
        both.push_back(buildLaterPack(3, taken));
        return both;
    }();
    // 3 selects the second list; every other number, not just 2, returns the first.
    return packs[pack == 3 ? 1 : 0];
}

// The layout is the name field in full, then the values as four bytes each, one program after
// another with no header or separators. The record is written field by field, so padding in the
// struct could not leak into the file.
std::vector<unsigned char> bankImage(const std::vector<FactoryProgram>& programs) {
    std::vector<unsigned char> bytes;
    bytes.reserve(kBlockBytes);
    for (const FactoryProgram& p : programs) {
        bytes.insert(bytes.end(), p.record.name, p.record.name + sizeof p.record.name);
        for (float f : p.record.values) {
            uint32_t u;
            // Copies the bit pattern, which a cast would convert to a whole number instead. The
            // shifts below then put the lowest byte first on any machine: 0.5 has the bits
            // 3F000000 and is stored as 00 00 00 3F.
            std::memcpy(&u, &f, 4);
            for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<unsigned char>(u >> (8 * b)));
        }
    }
    return bytes;
}

// Returns false and sets error on failure; on success error is left as it was. Opening the file
// empties it first, so after a failure the earlier contents are gone.
bool writeBank(const std::string& path, const std::vector<FactoryProgram>& programs, std::string& error) {
    const std::vector<unsigned char> bytes = bankImage(programs);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The length test rejects a list that does not fill exactly one block, since the image has no
    // count from which a reader could tell how many programs there are. It shares its message with
    // a failed write.
    if (!f || bytes.size() != static_cast<size_t>(kBlockBytes)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// The root of the other lists: it depends on nothing but the table, so the recorded packs can call
// it while they are being built. Row number and program index are the same here, which ties the
// table's order to patches and groups.
const std::vector<FactoryProgram>& factoryPrograms() {
    static const std::vector<FactoryProgram> programs = [] {
        std::vector<FactoryProgram> list;
        for (int i = 0; i < kProgramsPerBlock; ++i) list.push_back(makeProgram(kRows[i], i));
        return list;
    }();
    return programs;
}

// Shorthand for the base bank. The recorded packs have to be passed to the overload that takes a
// list.
std::vector<unsigned char> bankImage() { return bankImage(factoryPrograms()); }

bool writeBank(const std::string& path, std::string& error) { return writeBank(path, factoryPrograms(), error); }

}  // namespace content
