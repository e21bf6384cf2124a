#pragma once
// One instrument with no plug-in format around it, driven as the plug-in
// drives it: blocks of audio and lists of MIDI messages. The rig is the
// instrument's owner: it names the installation folder and the host's sample
// rate.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/instrument/Instrument.h"

namespace testing_support {

class InstrumentRig : private ivorel::Instrument::Owner {
public:
    // The instrument on the installation in `folder` (read afresh whenever a
    // path is formed), with program 0 selected as the plug-in selects it.
    explicit InstrumentRig(std::string folder, float hostRate = 44100.f)
        : folder_(std::move(folder)), hostRate_(hostRate), instrument(*this, hostRate) {
        instrument.selectProgram(0);
    }
    InstrumentRig(const InstrumentRig&) = delete;
    InstrumentRig& operator=(const InstrumentRig&) = delete;

    // The rate the host reports; the instrument takes it at its first block.
    void setHostSampleRate(float rate) { hostRate_ = rate; }

    // One MIDI message: frame offset, status, two data bytes.
    struct Msg {
        int offset, status, d1, d2;
    };
    void midi(std::initializer_list<Msg> msgs) {
        std::vector<ivorel::MidiMessage> list;
        for (const Msg& m : msgs) list.push_back({m.status, m.d1, m.d2, m.offset});
        instrument.receiveMidi(list);
    }

    // Renders one block of `frames` (replacing, or added to `fill`); keeps the
    // left channel in `last` and returns the block's peak.
    float block(int frames = 256, bool replacing = true, float fill = 0.f) {
        std::vector<float> l(frames, fill), r(frames, fill);
        float* out[2] = {l.data(), r.data()};
        instrument.render(out, frames, replacing);
        float peak = 0.f;
        for (int i = 0; i < frames; ++i) peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
        last = std::move(l);
        return peak;
    }

private:
    std::string installFolder() const override { return folder_; }
    float hostSampleRate() const override { return hostRate_; }
    void valueSet(int, float, bool) override {}
    void programSelected(int) override {}

    std::string folder_;
    float hostRate_;

public:
    ivorel::Instrument instrument;
    std::vector<float> last;
};

}  // namespace testing_support
