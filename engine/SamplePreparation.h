#pragma once
// Sample preparation: raw files read into memory, normalised, then faded
// (one-shot) or made a seamless loop, or kept with a loop inside them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/SampleZone.h"

namespace ivorel {

constexpr uint32_t kFadeFrames = 4410;  // one-shot fade-out, 0.1 s at 44.1 kHz

// Sample preparation, in place on n samples.
void normaliseSample(int16_t* s, uint32_t n);  // peak to 32767 (ignoring -32768)
void fadeOutSample(int16_t* s, uint32_t n);    // linear fade over the last 4410 (n >= 4410)
// Seamless loop of length n from two half-shifted triangular windows, in place.
void makeSeamlessLoop(int16_t* s, uint32_t n);

// A prepared raw sample: read, normalised, then faded (one-shot) or looped.
struct LoadedSample {
    std::shared_ptr<const int16_t[]> samples;  // null when nothing was read
    uint32_t frames = 0;
};
// Only regular files are read: a FIFO, a directory or a device at the path
// reads as missing, at once. Both loaders share their arrays with every load
// of the same file prepared the same way that still holds one
// (engine/SampleCache.h): such a load reads nothing from the file.
LoadedSample loadRawSample(const std::string& path, bool looped);
// A sample with a loop inside it: normalised, neither faded nor windowed,
// ending at loopEnd (at most the file's length) with the first three samples
// of the loop after it, so that the renderer's wrap from loopEnd to loopStart
// reads on seamlessly. frames = loopEnd + 3. Nothing is read when the loop
// does not lie inside the file (loopStart >= min(loopEnd, file length)).
LoadedSample loadLoopedSample(const std::string& path, uint32_t loopStart, uint32_t loopEnd);

// The 128 gains of a velocity curve by MIDI velocity: the points (sorted by
// velocity, as parseDescriptor leaves them) joined by straight lines, held
// flat before the first and after the last.
void velocityCurveGains(const std::vector<CurvePoint>& points, float* gains);

}  // namespace ivorel
