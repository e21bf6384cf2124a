#pragma once
// SoundFont 2 reader: the RIFF "sfbk" file with its "sdta" sample data and
// "pdta" preset, instrument and sample tables. Works on an image of the file
// (mapped, or read with its sample data left out until it is asked for);
// only the samples of the chosen preset are copied out.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tools/import/ImportZone.h"

namespace import {

struct Sf2PresetInfo {
    std::string name;
    int bank = 0, program = 0;
    int zoneCount = 0;  // sample zones the preset resolves to
};

class Sf2File {
public:
    // Checks the structure; false with a one-line reason when the file is
    // truncated or malformed. The data must outlive this object.
    bool parse(const uint8_t* data, std::size_t size, std::string& error);

    std::vector<Sf2PresetInfo> presets() const;
    // The zones of one preset; false when there is no such preset or one of
    // its samples lies outside the sample data. A stereo pair becomes two
    // zones, one per channel (splitStereo), or one zone of both mixed to mono.
    bool presetZones(int bank, int program, ImportResult& out, std::string& error, bool splitStereo = true) const;

    // Fills [offset, offset + bytes) of the image (offsets from the start of
    // the file) before presetZones copies those bytes out; false with a
    // one-line reason when the file no longer holds them. Without one the
    // image is taken to hold the whole sample data already.
    using RangeReader = std::function<bool(uint64_t offset, uint64_t bytes, std::string& error)>;
    void setRangeReader(RangeReader read) { readRange_ = std::move(read); }

private:
    struct Generators {
        int16_t value[64] = {};
        bool set[64] = {};
    };
    struct Zone {
        Generators gens;
        int link = -1;  // instrument (preset zone) or sample (instrument zone), -1 for a global zone
    };
    struct Preset {
        std::string name;
        int bank = 0, program = 0;
        std::vector<Zone> zones;
    };
    struct Instrument {
        std::string name;
        std::vector<Zone> zones;
    };
    struct Sample {
        std::string name;
        uint32_t start = 0, end = 0, loopStart = 0, loopEnd = 0, rate = 0;
        int originalPitch = 60, correction = 0;
        int link = 0, type = 0;
    };
    struct Resolved;
    bool resolve(const Preset& p, std::vector<Resolved>& out, std::string& error, bool splitStereo) const;

    const uint8_t* smpl_ = nullptr;
    uint64_t smplOffset_ = 0;  // of smpl_ from the start of the image, in bytes
    RangeReader readRange_;
    std::size_t smplFrames_ = 0;
    std::vector<Preset> presets_;
    std::vector<Instrument> instruments_;
    std::vector<Sample> samples_;
};

}  // namespace import
