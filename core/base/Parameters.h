#pragma once
#include <cstdint>

namespace ivorel {

// Parameter indices. 0..44 are stored in programs and in the current values;
// 45..52 are the editor's step buttons, which have names but no stored value.
enum Param : int {
    kPatchSlct = 0, kGroupSlct, kChangeName, kPatchName, kOpenPatch, kSavePatch,
    kOpenBank, kSaveBank, kManual, kMultisample, kAttack, kDecay, kSustain,
    kRelease, kVelo, kCutoff, kReso, kFAttack, kFDecay, kFSustain, kFRelease,
    kFAmount, kFVelo, kCoarse, kFine, kEnsAmount, kEnsMix, kEffType, kEffBase,
    kEffRate, kEffDepth, kEffFeed, kEffShape, kEffMix, kLfoRate, kLfoDepth,
    kDelTime1, kDelFeed1, kDelMix1, kDelTime2, kDelFeed2, kDelMix2, kVol,
    kLearn, kUpdate,
    kIncPatchBtn, kDecPatchBtn, kIncSampBtn, kDecSampBtn, kIncEffBtn,
    kDecEffBtn, kIncShapeBtn, kDecShapeBtn,
};

constexpr int kNumStored = 45;    // values per program
constexpr int kNumParams = 53;    // parameter indices the host sees
constexpr int kNumPrograms = 1024;
constexpr int kProgramsPerGroup = 64;
constexpr int kNumGroups = 16;
constexpr int kProgramsPerBlock = 256;
constexpr int kNumSampleSets = 121;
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
