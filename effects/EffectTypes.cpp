/*
 * Holds the constant menu table that decides which stages the effect chain runs, and the
 * bounds-checked lookups into it. A row's serial stages run first; when path A is set, two copies
 * of their result then go through path B and path A and are mixed. Effects::runChain fetches the
 * row by index, and runStage turns each stage's kind into a call on the matching processor.
 * Compile-time checks tie the menu texts to the index constants of the distorting types. Nothing
 * here changes at run time, so the lookups can be called in any order.
 */
#include "effects/EffectTypes.h"

#include <string_view>

namespace ivorel {

namespace {

// Fields left out keep their defaults, so this stage runs with the program's own values. The name
// alone does not tell which path a stage is on: entry 32 has Res on path B, entry 62 has it on
// path A, where the mixer's weight falls.
constexpr ChainStage Res{StageKind::Resonator};
// Effects owns one processor object per kind, and no row lists a kind twice. A row that did would
// send the slice through the same object twice, with both passes sharing its state.
constexpr ChainStage Flg{StageKind::Flanger};
// Used where a filter bank follows the resonator, entries 12 to 19. With a program feed of 0.2 the
// resonator runs at 0.75 and the filter bank after it still gets 0.2.
constexpr ChainStage ResFeed{StageKind::Resonator, 0, StageOverride::Feed075};
// The flanger's counterpart for entries 20 to 27, with feed held at 0.5. Entry 28 and the SubOsc
// and Dist rows use the plain stages and follow the program's feed.
constexpr ChainStage FlgFeed{StageKind::Flanger, 0, StageOverride::Feed05};
// Only entry 29 uses this. Rate, shape and feed stay the program's, and the reverb after it gets
// the program's base, depth and mix again.
constexpr ChainStage ResSweep{StageKind::Resonator, 0, StageOverride::FullSweep};
constexpr ChainStage Rev{StageKind::Reverb};
// Comes first in each row that has it, so later stages work on its output, and in a crossfade both
// paths start from a copy that already contains it. Sub, Res, Flg is the longest row and fills all
// three serial slots.
constexpr ChainStage Sub{StageKind::SubCombined};
// Only entry 48 uses this. It goes to the same processor object as Sub, told apart by the bool
// that runStage passes.
constexpr ChainStage SubAlone{StageKind::SubStandalone};
// Its gain is s * depth * (1 - mix) + mix, so mix = 0 gives the full modulation and mix = 1 a gain
// of 1. Skipping the stage at a low mix would drop it just where it is strongest, hence kAlwaysOn
// in its row.
constexpr ChainStage AmpMod{StageKind::AmplitudeMod};
// Its row is not marked always on, so below a mix of 0.01 the slice passes unchanged.
constexpr ChainStage Shift{StageKind::PitchShift};
// The second field is the variant handed to the one FilterBank object. For the stand-alone entries
// 3 to 10 it equals the row index minus 2: entry 3 has index 2 and variant 0.
constexpr ChainStage A1{StageKind::FilterBank, 0};
constexpr ChainStage A2{StageKind::FilterBank, 1};
constexpr ChainStage A3{StageKind::FilterBank, 2};
constexpr ChainStage A4{StageKind::FilterBank, 3};
// The bandpasses sit between the A and B banks, as in the menu: entry 7 has index 6 and so variant
// 4.
constexpr ChainStage BP1{StageKind::FilterBank, 4};
constexpr ChainStage BP2{StageKind::FilterBank, 5};
// Variants 6 and 7 end the range in use, so the rows pass FilterBank::process values from 0 to 7.
constexpr ChainStage B1{StageKind::FilterBank, 6};
constexpr ChainStage B2{StageKind::FilterBank, 7};
// Names the bare flag at the end of a row. The fields are positional, so a row that sets it must
// write {} for both paths first; those keep kind None, and crossfade() stays false.
constexpr bool kAlwaysOn = true;

// Menu text, stages on the slice in order, then for crossfades path B and
// path A (the weight falls on A). From "78. Distortion" (kFirstDistortingType)
// on, the voices also run the distortion.
// clang-format off
constexpr EffectTypeRow kRows[kEffectTypeCount] = {
    {"1. Resonator",                                      {Res}},
    {"2. Flanger",                                        {Flg}},
    {"3. Filter Bank A1",                                 {A1}},
    {"4. Filter Bank A2",                                 {A2}},
    {"5. Filter Bank A3",                                 {A3}},
    {"6. Filter Bank A4",                                 {A4}},
    {"7. Bandpass 1",                                     {BP1}},
    {"8. Bandpass 2",                                     {BP2}},
    {"9. Filter Bank B1",                                 {B1}},
    {"10. Filter Bank B2",                                {B2}},
    {"11. Reverb",                                        {Rev}},
    {"12. Resonator + Filter Bank A1",                    {ResFeed, A1}},
    {"13. Resonator + Filter Bank A2",                    {ResFeed, A2}},
    {"14. Resonator + Filter Bank A3",                    {ResFeed, A3}},
    {"15. Resonator + Filter Bank A4",                    {ResFeed, A4}},
    {"16. Resonator + Bandpass 1",                        {ResFeed, BP1}},
    {"17. Resonator + Bandpass 2",                        {ResFeed, BP2}},
    {"18. Resonator + Filter Bank B1",                    {ResFeed, B1}},
    {"19. Resonator + Filter Bank B2",                    {ResFeed, B2}},
    {"20. Flanger + Filter Bank A1",                      {FlgFeed, A1}},
    {"21. Flanger + Filter Bank A2",                      {FlgFeed, A2}},
    {"22. Flanger + Filter Bank A3",                      {FlgFeed, A3}},
    {"23. Flanger + Filter Bank A4",                      {FlgFeed, A4}},
    {"24. Flanger + Bandpass 1",                          {FlgFeed, BP1}},
    {"25. Flanger + Bandpass 2",                          {FlgFeed, BP2}},
    {"26. Flanger + Filter Bank B1",                      {FlgFeed, B1}},
    {"27. Flanger + Filter Bank B2",                      {FlgFeed, B2}},
    {"28. Resonator + Flanger",                           {Res, Flg}},
    {"29. Resonator + Reverb",                            {ResSweep, Rev}},
    {"30. Crossfade Res + Flng",                          {}, Res, Flg},
    {"31. Crossfade Fln + Reso",                          {}, Flg, Res},
    {"32. Crossfade Res + Filter Bank A1",                {}, Res, A1},
    {"33. Crossfade Res + Filter Bank A2",                {}, Res, A2},
    {"34. Crossfade Res + Filter Bank A3",                {}, Res, A3},
    {"35. Crossfade Res + Filter Bank A4",                {}, Res, A4},
    {"36. Crossfade Res + Bandpass 1",                    {}, Res, BP1},
    {"37. Crossfade Res + Bandpass 2",                    {}, Res, BP2},
    {"38. Crossfade Res + Filter Bank B1",                {}, Res, B1},
    {"39. Crossfade Res + Filter Bank B2",                {}, Res, B2},
    {"40. Crossfade Fln + Filter Bank A1",                {}, A1, Flg},
    {"41. Crossfade Fln + Filter Bank A2",                {}, A2, Flg},
    {"42. Crossfade Fln + Filter Bank A3",                {}, A3, Flg},
    {"43. Crossfade Fln + Filter Bank A4",                {}, A4, Flg},
    {"44. Crossfade Fln + Bandpass 1",                    {}, BP1, Flg},
    {"45. Crossfade Fln + Bandpass 2",                    {}, BP2, Flg},
    {"46. Crossfade Fln + Filter Bank B1",                {}, B1, Flg},
    {"47. Crossfade Fln + Filter Bank B2",                {}, B2, Flg},
    {"48. Sub Oscillator",                                {SubAlone}, {}, {}, kAlwaysOn},
    {"49. Amplitude Mod",                                 {AmpMod}, {}, {}, kAlwaysOn},
    {"50. Pitch Shifter",                                 {Shift}},
    {"51. SubOsc + Resonator",                            {Sub, Res}},
    {"52. SubOsc + Flanger",                              {Sub, Flg}},
    {"53. SubOsc + Res  +  Flng",                         {Sub, Res, Flg}},
    {"54. SubOsc + Filter Bank A1",                       {Sub, A1}},
    {"55. SubOsc + Filter Bank A2",                       {Sub, A2}},
    {"56. SubOsc + Filter Bank A3",                       {Sub, A3}},
    {"57. SubOsc + Filter Bank A4",                       {Sub, A4}},
    {"58. SubOsc + Bandpass 1",                           {Sub, BP1}},
    {"59. SubOsc + Bandpass 2",                           {Sub, BP2}},
    {"60. SubOsc + Filter Bank B1",                       {Sub, B1}},
    {"61. SubOsc + Filter Bank B2",                       {Sub, B2}},
    {"62. Sub + Crossfade Res + Filter Bank A1",          {Sub}, A1, Res},
    {"63. Sub + Crossfade Res + Filter Bank A2",          {Sub}, A2, Res},
    {"64. Sub + Crossfade Res + Filter Bank A3",          {Sub}, A3, Res},
    {"65. Sub + Crossfade Res + Filter Bank A4",          {Sub}, A4, Res},
    {"66. Sub + Crossfade Res + Bandpass 1",              {Sub}, BP1, Res},
    {"67. Sub + Crossfade Res + Bandpass 2",              {Sub}, BP2, Res},
    {"68. Sub + Crossfade Res + Filter Bank B1",          {Sub}, B1, Res},
    {"69. Sub + Crossfade Res + Filter Bank B2",          {Sub}, B2, Res},
    {"70. Sub + Crossfade Fln + Filter Bank A1",          {Sub}, A1, Flg},
    {"71. Sub + Crossfade Fln + Filter Bank A2",          {Sub}, A2, Flg},
    {"72. Sub + Crossfade Fln + Filter Bank A3",          {Sub}, A3, Flg},
    {"73. Sub + Crossfade Fln + Filter Bank A4",          {Sub}, A4, Flg},
    {"74. Sub + Crossfade Fln + Bandpass 1",              {Sub}, BP1, Flg},
    {"75. Sub + Crossfade Fln + Bandpass 2",              {Sub}, BP2, Flg},
    {"76. Sub + Crossfade Fln + Filter Bank B1",          {Sub}, B1, Flg},
    {"77. Sub + Crossfade Fln + Filter Bank B2",          {Sub}, B2, Flg},
    {"78. Distortion",                                    {}},
    {"79. SubOsc + Distortion",                           {Sub}},
    {"80. Dist + Resonator",                              {Res}},
    {"81. Dist + Flanger",                                {Flg}},
    {"82. Dist + Res  +  Flng",                           {Res, Flg}},
    {"83. Dist + Filter Bank A1",                         {A1}},
    {"84. Dist + Filter Bank A2",                         {A2}},
    {"85. Dist + Filter Bank A3",                         {A3}},
    {"86. Dist + Filter Bank A4",                         {A4}},
    {"87. Dist + Bandpass 1",                             {BP1}},
    {"88. Dist + Bandpass 2",                             {BP2}},
    {"89. Dist + Filter Bank B1",                         {B1}},
    {"90. Dist + Filter Bank B2",                         {B2}},
    {"91. Dist + Crossfade Res + Filter Bank A1",         {}, A1, Res},
    {"92. Dist + Crossfade Res + Filter Bank A2",         {}, A2, Res},
    {"93. Dist + Crossfade Res + Filter Bank A3",         {}, A3, Res},
    {"94. Dist + Crossfade Res + Filter Bank A4",         {}, A4, Res},
    {"95. Dist + Crossfade Res + Bandpass 1",             {}, BP1, Res},
    {"96. Dist + Crossfade Res + Bandpass 2",             {}, BP2, Res},
    {"97. Dist + Crossfade Res + Filter Bank B1",         {}, B1, Res},
    {"98. Dist + Crossfade Res + Filter Bank B2",         {}, B2, Res},
    {"99. Dist + Crossfade Fln + Filter Bank A1",         {}, A1, Flg},
    {"100. Dist + Crossfade Fln + Filter Bank A2",        {}, A2, Flg},
    {"101. Dist + Crossfade Fln + Filter Bank A3",        {}, A3, Flg},
    {"102. Dist + Crossfade Fln + Filter Bank A4",        {}, A4, Flg},
    {"103. Dist + Crossfade Fln + Bandpass 1",            {}, BP1, Flg},
    {"104. Dist + Crossfade Fln + Bandpass 2",            {}, BP2, Flg},
    {"105. Dist + Crossfade Fln + Filter Bank B1",        {}, B1, Flg},
    {"106. Dist + Crossfade Fln + Filter Bank B2",        {}, B2, Flg},
    {"107. Dist + Sub + Resonator",                       {Sub, Res}},
    {"108. Dist + Sub + Flanger",                         {Sub, Flg}},
    {"109. Dist + Sub + Res  +  Flng",                    {Sub, Res, Flg}},
    {"110. Dist + Sub + Filter Bank A1",                  {Sub, A1}},
    {"111. Dist + Sub + Filter Bank A2",                  {Sub, A2}},
    {"112. Dist + Sub + Filter Bank A3",                  {Sub, A3}},
    {"113. Dist + Sub + Filter Bank A4",                  {Sub, A4}},
    {"114. Dist + Sub + Bandpass 1",                      {Sub, BP1}},
    {"115. Dist + Sub + Bandpass 2",                      {Sub, BP2}},
    {"116. Dist + Sub + Filter Bank B1",                  {Sub, B1}},
    {"117. Dist + Sub + Filter Bank B2",                  {Sub, B2}},
    {"118. Dist + Sub + Crossfade Res + Filter Bank A1",  {Sub}, A1, Res},
    {"119. Dist + Sub + Crossfade Res + Filter Bank A2",  {Sub}, A2, Res},
    {"120. Dist + Sub + Crossfade Res + Filter Bank A3",  {Sub}, A3, Res},
    {"121. Dist + Sub + Crossfade Res + Filter Bank A4",  {Sub}, A4, Res},
    {"122. Dist + Sub + Crossfade Res + Bandpass 1",      {Sub}, BP1, Res},
    {"123. Dist + Sub + Crossfade Res + Bandpass 2",      {Sub}, BP2, Res},
    {"124. Dist + Sub + Crossfade Res + Filter Bank B1",  {Sub}, B1, Res},
    {"125. Dist + Sub + Crossfade Res + Filter Bank B2",  {Sub}, B2, Res},
    {"126. Dist + Sub + Crossfade Fln + Filter Bank A1",  {Sub}, A1, Flg},
    {"127. Dist + Sub + Crossfade Fln + Filter Bank A2",  {Sub}, A2, Flg},
    {"128. Dist + Sub + Crossfade Fln + Filter Bank A3",  {Sub}, A3, Flg},
    {"129. Dist + Sub + Crossfade Fln + Filter Bank A4",  {Sub}, A4, Flg},
    {"130. Dist + Sub + Crossfade Fln + Bandpass 1",      {Sub}, BP1, Flg},
    {"131. Dist + Sub + Crossfade Fln + Bandpass 2",      {Sub}, BP2, Flg},
    {"132. Dist + Sub + Crossfade Fln + Filter Bank B1",  {Sub}, B1, Flg},
    {"133. Dist + Sub + Crossfade Fln + Filter Bank B2",  {Sub}, B2, Flg},
};
// clang-format on

// The LFO-modulated distortion types are the ones their names say, and the
// first distorting type is the first menu entry with "Dist" in its name.
constexpr bool firstDistortingTypeIsTheFirstNamedSo() {
    // Compares in both directions: a "Dist" name outside the distorting range fails, and so does a
    // distorting index without one. A table that is a row short fails too, because its last entry
    // then has the default name "", while the last index counts as distorting. The search is
    // case-sensitive.
    for (int i = 0; i < kEffectTypeCount; ++i)
        if ((std::string_view(kRows[i].name).find("Dist") != std::string_view::npos) != typeDistortsVoices(i))
            return false;
    // Reached only when each row agrees, which makes the distorting types one unbroken run from
    // index 77 to 132.
    return true;
}
// Stops the build when rows move but the constant does not. With a new type inserted before entry
// 78 and the count raised to 134, index 77 would hold a name without "Dist" while still counting
// as distorting.
static_assert(firstDistortingTypeIsTheFirstNamedSo(), "kFirstDistortingType and the menu names disagree");
// The string_view compares characters; comparing the two pointers would not. This row has no
// stages at all, so what is heard of the type comes from the voices alone.
static_assert(std::string_view(kRows[kDistortionType].name) == "78. Distortion");
// Pins index 78 in the same way. Its only chain stage is Sub, which runs on voices that are
// already distorted.
static_assert(std::string_view(kRows[kSubOscDistortionType].name) == "79. SubOsc + Distortion");

// Indexed by menu position, so the order matters: runChain treats positions above 6, the entries
// from " 8. SineRF" on, as the rf shapes. A text missing at the end would leave a null pointer
// that effectShapeName hands out, since the array size is fixed by the count and not by the list.
const char* const kShapeNames[kEffectShapeCount] = {
    " 1. Sine",   " 2. Rand",   " 3. Sqre",  " 4. Up",  " 5. Down",  " 6. UpDn",  " 7. Step",
    " 8. SineRF", " 9. RandRF", "10.SqreRF", "11.UpRF", "12.DownRF", "13.UpDnRF", "14.StepRF",
};

}  // namespace

// The row lives as long as the program, so callers may keep the pointer and must not free it.
// Callers have to test for null: a NaN type parameter arrives here as -1, and runChain then leaves
// the slice as it is.
const EffectTypeRow* effectTypeRow(int index) {
    // Both bounds are tested before the address is formed. Index 0 is entry 1 and index 132 is
    // entry 133; 133 and -1 give nullptr.
    return index >= 0 && index < kEffectTypeCount ? &kRows[index] : nullptr;
}

// Returns an empty text and not null, so a menu can show the result without a test. The text
// includes the entry number: index 10 gives "11. Reverb".
const char* effectTypeName(int index) { return index >= 0 && index < kEffectTypeCount ? kRows[index].name : ""; }

// Same contract for the shapes, valid from 0 to 13. The single-digit texts begin with a space,
// which a caller matching or trimming names has to allow for.
const char* effectShapeName(int index) { return index >= 0 && index < kEffectShapeCount ? kShapeNames[index] : ""; }

}  // namespace ivorel
