#pragma once
// Fixtures for the engine tests: a temporary sample-set folder written by the
// test itself, a descriptor builder, a slice context and a fake modulation.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/SliceContext.h"
#include "engine/SampleSetFormat.h"
#include "engine/SoundEngine.h"
#include "core/base/VoiceModulation.h"
#include "tests/support/TempFolder.h"

namespace enginetest {

// A sample-set folder; samples are written as "<name>.raw", as descriptors name them.
class TempFolder : public testing_support::TempFolder {
public:
    TempFolder() : testing_support::TempFolder("engine") {}
    void writeRaw(const std::string& name, const std::vector<int16_t>& samples) const {
        testing_support::TempFolder::writeRaw(name + ".raw", samples);
    }
};

// One zone record of a descriptor.
struct Record {
    int layers = 1;
    std::string file1 = "a";
    int loop1 = 0;
    std::string file2 = "b";
    int loop2 = 0;
    int keyLow = 0, keyHigh = 127, velLow = 0, velHigh = 127;
    std::string gainLeft = "1", gainRight = "1", pitchOffset = "0", tune = "0";
    int spare1 = 7;
};

inline ivorel::DescriptorRecord descriptorRecord(const Record& r) {
    ivorel::DescriptorRecord d;
    d.layers = std::to_string(r.layers);
    d.file1 = {r.file1, std::to_string(r.loop1), std::to_string(r.spare1), "1000"};
    d.file2 = {r.file2, std::to_string(r.loop2), "0", "1000"};
    d.keyLow = std::to_string(r.keyLow);
    d.keyHigh = std::to_string(r.keyHigh);
    d.velocityLow = std::to_string(r.velLow);
    d.velocityHigh = std::to_string(r.velHigh);
    d.gainLeft = r.gainLeft;
    d.gainRight = r.gainRight;
    d.pitchOffset = r.pitchOffset;
    d.tune = r.tune;
    d.ignored = "9";  // the reader skips these tokens whatever they hold
    return d;
}

inline std::string recordText(const Record& r) { return ivorel::descriptorRecordText(descriptorRecord(r)); }

// The title, the master tuning and the records, with no end mark: tests
// append what follows.
inline std::string descriptorText(const std::vector<Record>& records, const std::string& masterTuning = "0") {
    ivorel::DescriptorText d;
    d.title = "Title";
    d.masterTuning = masterTuning;
    for (const Record& r : records) d.records.push_back(descriptorRecord(r));
    d.endMark = false;
    return ivorel::writeDescriptor(d);
}

// Writes sf.txt naming the given sets and their descriptors.
inline void writeSets(const TempFolder& f, const std::vector<std::pair<std::string, std::string>>& sets) {
    std::string list;
    for (const auto& s : sets) {
        list += "<" + s.first + ">\n";
        f.writeText(s.first + ".SF.txt", s.second);
    }
    f.writeText("sf.txt", list);
}

// Parameter values for plain playback: no detune, no velocity response,
// instant attack, full sustain, shortest release, filter fully open.
inline ivorel::SliceContext makeContext(float sampleRate = 44100.f, ivorel::DenormalOffset* d = nullptr) {
    ivorel::SliceContext c{};
    for (float& v : c.v) v = 0.f;
    c.v[ivorel::kCoarse] = 0.5f;
    c.v[ivorel::kFine] = 0.5f;
    c.v[ivorel::kSustain] = 1.f;
    c.v[ivorel::kCutoff] = 1.f;
    c.v[ivorel::kFSustain] = 1.f;
    c.sampleRate = sampleRate;
    c.renderedFrames = 0;
    c.denormal = d;
    return c;
}

// Runs slices of `len` frames through mixVoices, advancing the clock.
struct SliceRunner {
    ivorel::SoundEngine& engine;
    ivorel::SliceContext& ctx;
    ivorel::PitchState pitch{};
    ivorel::VoiceModulation mod;
    std::vector<float> left, right;

    SliceRunner(ivorel::SoundEngine& e, ivorel::SliceContext& c) : engine(e), ctx(c) {}
    // Renders one slice into fresh zeroed buffers.
    void slice(int len) {
        left.assign(len, 0.f);
        right.assign(len, 0.f);
        engine.mixVoices(left.data(), right.data(), 0, len, ctx, pitch, mod);
        ctx.renderedFrames += static_cast<uint32_t>(len);
    }
    float peak() const {
        float p = 0.f;
        for (float x : left) p = std::max(p, std::abs(x));
        for (float x : right) p = std::max(p, std::abs(x));
        return p;
    }
};

inline std::vector<int16_t> constantSamples(std::size_t n, int16_t value) { return std::vector<int16_t>(n, value); }

}  // namespace enginetest
