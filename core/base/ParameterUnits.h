#pragma once
// What the stored 0..1 values of the sound parameters mean in seconds,
// hertz, semitones and decibels: the mappings the engine applies, kept in
// one place so that the engine, the editor's value readout and the tools
// agree.
namespace ivorel {

// Gain of the master volume Vol (0..1, already held to its range): linear
// from 0 (silent) to 8 (+18 dB) at 0.5, then along the curve table up to
// about 95.8 (+39.6 dB) at 1.
double volumeGain(float vol);

}  // namespace ivorel
