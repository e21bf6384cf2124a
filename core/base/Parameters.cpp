#include "core/base/Parameters.h"

namespace ivorel {

namespace {
struct ParamText {
    const char* name;
    const char* label;
};
// Label texts keep their trailing blanks; hosts show them as given.
constexpr ParamText kTable[kNumParams] = {
    {"PatchSlct", "PatchSelct"}, {"GroupSlct", "GroupSelct"},
    {"ChangeName", "PatchEdit "}, {"PatchName", "PatchName "},
    {"Open Ptch", "OpenPatch "}, {"Save Ptch", "SavePatch "},
    {"Open Bnk", "OpenBank  "}, {"Save Bnk", "SaveBank  "},
    {"Manual", "value"}, {"Multisample", "value"}, {"Attack", "value"},
    {"Decay", "value"}, {"Sustain", "value"}, {"Release", "value"},
    {"Velo", "value"}, {"Cutoff", "value"}, {"Reso", "value"},
    {"fAttack", "value"}, {"fDecay", "value"}, {"fSustain", "value"},
    {"fRelease", "value"}, {"fAmount", "value"}, {"fVelo", "value"},
    {"Coarse", "value"}, {"Fine", "value"}, {"EnsAmount", "value"},
    {"EnsMix", "value"}, {"EffType", "value"}, {"EffBase", "value"},
    {"EffRate", "value"}, {"EffDepth", "value"}, {"EffFeed", "value"},
    {"EffShape", "value"}, {"EffMix", "value"}, {"LfoRate", "value"},
    {"LfoDepth", "value"}, {"DelTime1", "value"}, {"DelFeed1", "value"},
    {"DelMix1", "value"}, {"DelTime2", "value"}, {"DelFeed2", "value"},
    {"DelMix2", "value"}, {"Vol", "value"}, {"Learn", "value"},
    {"Update", "value"}, {"IncPatchBtn", "value"}, {"DecPatchBtn", "value"},
    {"IncSampBtn", "value"}, {"DecSampBtn", "value"}, {"IncEffBtn", "value"},
    {"DecEffBtn", "value"}, {"IncShapeBtn", "value"}, {"DecSHapeBtn", "value"},
};
}  // namespace

float appliedValue(int index, float value) {
    const bool unitRange = (index >= kAttack && index <= kEnsMix) || (index >= kEffBase && index <= kEffFeed) ||
                           (index >= kEffMix && index <= kVol);
    if (!unitRange) return value;
    if (!(value >= 0.f)) return 0.f;  // NaN and negative values
    return value > 1.f ? 1.f : value;
}

const char* parameterName(int index) {
    return (index >= 0 && index < kNumParams) ? kTable[index].name : nullptr;
}

const char* parameterLabel(int index) {
    if (index < 0) return nullptr;
    if (index >= 8) return "value";
    return kTable[index].label;
}

}  // namespace ivorel
