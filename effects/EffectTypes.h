#pragma once
#include <cstdint>

#include "core/base/Parameters.h"
#include "core/base/VoiceModulation.h"

namespace ivorel {

// The 133 effect types and the 14 LFO shapes: menu texts and, for each
// effect type, the stages the chain runs. Shared by the chain, the editor's
// menus and the program-name generator. Which types also distort the voices
// follows from the index alone (typeDistortsVoices in core/base/VoiceModulation.h).

enum class StageKind : uint8_t {
    None,
    Resonator,
    Flanger,
    FilterBank,  // variant in ChainStage::variant
    Reverb,
    SubCombined,    // sub oscillator, half dry and half octave-down
    SubStandalone,  // sub oscillator with its own mix and depth
    AmplitudeMod,
    PitchShift,
};

// Fixed values one stage runs with instead of the program's; the stages after
// it and the stored parameter values keep the program's own.
enum class StageOverride : uint8_t {
    None,
    Feed075,    // EffFeed taken as 0.75
    Feed05,     // EffFeed taken as 0.5
    FullSweep,  // EffBase 0, EffDepth 1, EffMix 1
};

struct ChainStage {
    StageKind kind = StageKind::None;
    uint8_t variant = 0;
    StageOverride override = StageOverride::None;
};

struct EffectTypeRow {
    const char* name = "";
    ChainStage serial[3]{};  // run in order on the slice buffers
    ChainStage pathB{};      // crossfade types: path B, then path A, then the mixer
    ChainStage pathA{};
    bool alwaysOn = false;  // runs even when EffMix is below 0.01

    bool crossfade() const { return pathA.kind != StageKind::None; }
};

// The menu sizes, as the parameter table defines them.
constexpr int kEffectTypeCount = kNumEffectTypes;
constexpr int kEffectShapeCount = kNumShapes;

// Row of effect type index 0..132 (menu entry index + 1); nullptr otherwise.
const EffectTypeRow* effectTypeRow(int index);
// Menu texts; "" for an index outside the menu.
const char* effectTypeName(int index);
const char* effectShapeName(int index);

}  // namespace ivorel
