#pragma once
// Reaches inside an instrument where a test or a benchmark must set up what a
// host cannot reach quickly: the engine clock near its wrap, half a learn
// pairing, controller map entries, the voice loop on its own, the set
// switch's record. Call it only while no block renders (the set switch's
// record: from any thread).
#include <atomic>
#include <cstdint>

#include "core/instrument/Instrument.h"

namespace ivorel {

struct InstrumentProbe {
    static void setEngineClock(Instrument& in, uint32_t frames) { in.renderedFrames_ = frames; }
    static void mapController(Instrument& in, int controller, int32_t parameter) {
        in.controllerMap_[controller] = parameter;
    }
    static void setLearnController(Instrument& in, int32_t c) {
        in.learnController_.store(c, std::memory_order_relaxed);
    }
    static void setLearnParameter(Instrument& in, int32_t i) { in.learnParameter_.store(i, std::memory_order_relaxed); }
    static SoundEngine& engine(Instrument& in) { return in.engine_; }
    static Effects& effects(Instrument& in) { return *in.effects_; }
    static PitchState& pitch(Instrument& in) { return in.pitch_; }
    static DenormalOffset& denormal(Instrument& in) { return in.denormal_; }
    // The sample-set switch's record (a test holds the zone table with it as a load would).
    static SetSwitch& setSwitch(Instrument& in) { return in.setSwitch_; }
};

}  // namespace ivorel
