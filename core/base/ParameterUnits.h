#pragma once
// What the stored 0..1 values of the sound parameters mean in seconds,
// hertz, semitones and decibels: the mappings the engine applies, kept in
// one place so that the engine, the editor's value readout and the tools
// agree.
#include <string>

namespace ivorel {

// Gain of the master volume Vol (0..1, already held to its range): linear
// from 0 (silent) to 8 (+18 dB) at 0.5, then along the curve table up to
// about 95.8 (+39.6 dB) at 1.
double volumeGain(float vol);

// Attack and decay time in seconds for a parameter value x: quadratic below
// 0.5 (0 .. 0.6 s), linear above (0.6 .. 3 s).
float envelopeTime(float x);

// Release time in seconds: 33 * SignedCurve(x), at least 0.05 s (NaN reads as 0).
float releaseTime(float x);

// Where the voice filter (four poles, no resonance) is 3 dB down, in Hz at
// 44.1 kHz, for a filter-envelope value 0..1 (the Cutoff parameter alone
// gives 0.5 * Cutoff + 0.5): about 43 Hz at Cutoff 0, 370 Hz at 0.5,
// 1.5 kHz at 0.8, 2.9 kHz at 0.9, 9.7 kHz at 1.
double filterCornerHz(float envelope);

// Cycles per second of the effect LFO for EffRate (0..1) and the EffShape
// menu position (0..13): Sine at full speed, Sqre, Up, Down and UpDn ten
// times slower, Rand and Step a hundred times slower; twice as fast for the
// stages that run it doubled (flanger, filter banks, distortion).
double effectLfoHz(float rate, int shape, int multiplier);

// The value of sound parameter `index` (Attack .. Vol) as a musician reads
// it, with its unit: "0.60 s", "3.5 kHz", "+7 semitones", "-6.0 dB",
// "40 %". The effect parameters depend on the effect type (menu position
// 0..132) and the LFO shape (0..13). Empty for indices that are not sound
// parameters.
std::string parameterValueText(int index, float value, int effectType, int shape);

}  // namespace ivorel
