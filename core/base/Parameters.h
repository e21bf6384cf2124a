#pragma once
#include <cstdint>

namespace ivorel {

// What kind of parameter an index is:
//   Action  a command or a name field of the panel (stored, no sound)
//   Menu    a menu position: program, group, sample set, effect type, shape
//   Sound   a sound value with its meaning from 0 to 1
//   Step    one of the panel's step buttons: a name, no stored value
enum class ParamKind : uint8_t { Action, Menu, Sound, Step };

// The parameter table, one row per index: id, name, label, kind, default
// value of a new program. 0..44 are stored in programs and in the current
// values; 45..52 are the step buttons. Label texts keep their trailing
// blanks; hosts show them as given.
// clang-format off
#define IVOREL_PARAMETERS(X)                                   \
    X(kPatchSlct, "PatchSlct", "PatchSelct", Menu, 0.f)        \
    X(kGroupSlct, "GroupSlct", "GroupSelct", Menu, 0.f)        \
    X(kChangeName, "ChangeName", "PatchEdit ", Action, 0.f)    \
    X(kPatchName, "PatchName", "PatchName ", Action, 0.f)      \
    X(kOpenPatch, "Open Ptch", "OpenPatch ", Action, 0.f)      \
    X(kSavePatch, "Save Ptch", "SavePatch ", Action, 0.f)      \
    X(kOpenBank, "Open Bnk", "OpenBank  ", Action, 0.f)        \
    X(kSaveBank, "Save Bnk", "SaveBank  ", Action, 0.f)        \
    X(kManual, "Manual", "value", Action, 0.f)                 \
    X(kMultisample, "Multisample", "value", Menu, 0.f)         \
    X(kAttack, "Attack", "value", Sound, 0.f)                  \
    X(kDecay, "Decay", "value", Sound, 0.f)                    \
    X(kSustain, "Sustain", "value", Sound, 1.f)                \
    X(kRelease, "Release", "value", Sound, 0.3f)               \
    X(kVelo, "Velo", "value", Sound, 0.5f)                     \
    X(kCutoff, "Cutoff", "value", Sound, 1.f)                  \
    X(kReso, "Reso", "value", Sound, 0.f)                      \
    X(kFAttack, "fAttack", "value", Sound, 0.f)                \
    X(kFDecay, "fDecay", "value", Sound, 0.f)                  \
    X(kFSustain, "fSustain", "value", Sound, 1.f)              \
    X(kFRelease, "fRelease", "value", Sound, 0.f)              \
    X(kFAmount, "fAmount", "value", Sound, 0.f)                \
    X(kFVelo, "fVelo", "value", Sound, 0.f)                    \
    X(kCoarse, "Coarse", "value", Sound, 0.5f)                 \
    X(kFine, "Fine", "value", Sound, 0.5f)                     \
    X(kEnsAmount, "EnsAmount", "value", Sound, 0.f)            \
    X(kEnsMix, "EnsMix", "value", Sound, 0.f)                  \
    X(kEffType, "EffType", "value", Menu, 0.f)                 \
    X(kEffBase, "EffBase", "value", Sound, 0.5f)               \
    X(kEffRate, "EffRate", "value", Sound, 0.3f)               \
    X(kEffDepth, "EffDepth", "value", Sound, 0.5f)             \
    X(kEffFeed, "EffFeed", "value", Sound, 0.f)                \
    X(kEffShape, "EffShape", "value", Menu, 0.f)               \
    X(kEffMix, "EffMix", "value", Sound, 0.f)                  \
    X(kLfoRate, "LfoRate", "value", Sound, 0.f)                \
    X(kLfoDepth, "LfoDepth", "value", Sound, 0.f)              \
    X(kDelTime1, "DelTime1", "value", Sound, 0.3f)             \
    X(kDelFeed1, "DelFeed1", "value", Sound, 0.f)              \
    X(kDelMix1, "DelMix1", "value", Sound, 0.f)                \
    X(kDelTime2, "DelTime2", "value", Sound, 0.3f)             \
    X(kDelFeed2, "DelFeed2", "value", Sound, 0.f)              \
    X(kDelMix2, "DelMix2", "value", Sound, 0.f)                \
    X(kVol, "Vol", "value", Sound, 0.5f)                       \
    X(kLearn, "Learn", "value", Action, 0.f)                   \
    X(kUpdate, "Update", "value", Action, 0.f)                 \
    X(kIncPatchBtn, "IncPatchBtn", "value", Step, 0.f)         \
    X(kDecPatchBtn, "DecPatchBtn", "value", Step, 0.f)         \
    X(kIncSampBtn, "IncSampBtn", "value", Step, 0.f)           \
    X(kDecSampBtn, "DecSampBtn", "value", Step, 0.f)           \
    X(kIncEffBtn, "IncEffBtn", "value", Step, 0.f)             \
    X(kDecEffBtn, "DecEffBtn", "value", Step, 0.f)             \
    X(kIncShapeBtn, "IncShapeBtn", "value", Step, 0.f)         \
    X(kDecShapeBtn, "DecSHapeBtn", "value", Step, 0.f)
// clang-format on

// Parameter indices, in the order of the table.
enum Param : int {
#define IVOREL_PARAM_ID(id, name, label, kind, initial) id,
    IVOREL_PARAMETERS(IVOREL_PARAM_ID)
#undef IVOREL_PARAM_ID
};

struct ParamInfo {
    Param id;
    const char* name;
    const char* label;
    ParamKind kind;
    float initial;  // the value of a new program (stored parameters)
};

inline constexpr ParamInfo kParameterTable[] = {
#define IVOREL_PARAM_ROW(id, name, label, kind, initial) {id, name, label, ParamKind::kind, initial},
    IVOREL_PARAMETERS(IVOREL_PARAM_ROW)
#undef IVOREL_PARAM_ROW
};

constexpr int kNumParams =
    static_cast<int>(sizeof kParameterTable / sizeof kParameterTable[0]);  // indices the host sees
constexpr int kNumStored = kIncPatchBtn;  // values per program: every row before the step buttons
static_assert(kNumParams == 53 && kNumStored == 45, "the host sees 53 parameters, programs store 45");
// The first value a program selection applies (Multisample): the sample set,
// the sound values, Learn and Update. The values before it are the panel's
// program and group menus, commands and name fields.
constexpr int kFirstProgramValue = kMultisample;

// The kind of a parameter index; Step for indices outside the table.
constexpr ParamKind parameterKind(int index) {
    return (index >= 0 && index < kNumParams) ? kParameterTable[index].kind : ParamKind::Step;
}
constexpr bool isSoundParameter(int index) { return parameterKind(index) == ParamKind::Sound; }

constexpr int kNumPrograms = 1024;
constexpr int kProgramsPerGroup = 64;
constexpr int kNumGroups = 16;
constexpr int kProgramsPerBlock = 256;
constexpr int kNumSampleSets = 121;
// A host question (effCanDo) our tools ask after rendering: the plug-in
// answers 1 when the sample set in place lacks files it needs, else -1.
constexpr const char* kCanDoSampleSetIncomplete = "ivorelSampleSetIncomplete";
constexpr int kNumEffectTypes = 133;
constexpr int kNumShapes = 14;

// Name and label texts of the parameter table (index 0..52).
const char* parameterName(int index);
const char* parameterLabel(int index);

// The value the engine applies for a stored value: every sound parameter
// has its meaning from 0 to 1 and is held there (NaN reads as 0), so a
// hostile bank, patch or chunk plays bounded audio. Menu positions
// (Multisample, EffType, EffShape) and the non-sound entries are returned
// unchanged; their readers have rules of their own. Stored values are never
// changed by this, so files keep their bytes.
float appliedValue(int index, float value);

// One program: a 24-byte zero-terminated name and 45 little-endian floats.
// This byte image is the unit of patch files, bank files and chunks.
struct ProgramRecord {
    char name[24];
    float values[kNumStored];
};
static_assert(sizeof(ProgramRecord) == 204, "program record is 204 bytes");

constexpr int kBankBytes = kNumPrograms * 204;        // 208896
constexpr int kBlockBytes = kProgramsPerBlock * 204;  // 52224

constexpr const char* kProductName = "Ivorel";
constexpr const char* kVendorName = "Kalvo";
constexpr const char* kProductVersion = "1.0";

}  // namespace ivorel
