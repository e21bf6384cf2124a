#pragma once
// The editor panel: 532 x 544 pixels with one control per parameter index,
// listed in creation order. The editor builds its controls from this table
// and the artwork generator letters the background from it (the caption of
// each control, the frame around buttons and fields, the scale beside each
// slider), so a control and its lettering move together.
#include <cstdint>

#include "core/base/Parameters.h"
#include "resources/ArtworkIds.h"

namespace ivorel {

constexpr int kPanelWidth = 532;
constexpr int kPanelHeight = 544;
constexpr int kKnobFrames = 105;  // sub-images of the knob strip, one 18 x 18 frame each

// The toolkit control each row becomes.
enum class PanelKind : uint8_t { TextEdit, KickButton, OnOffButton, PatchMenu, OptionMenu, AnimKnob, Slider };

// How the background letters a control; every caption is centred on the control.
enum class CaptionStyle : uint8_t {
    None,
    Button,     // 8 px text under the button and a frame around it
    Field,      // 9 px bold text over the menu or text field and a frame around it
    Slider,     // 8 px text over the slot and a scale of 11 ticks on either side
    Knob,       // 7.5 px text over the knob
    SmallKnob,  // 6.8 px text over the knob (the tighter filter-envelope row)
};

struct Caption {
    const char* text = nullptr;
    CaptionStyle style = CaptionStyle::None;
    int baseline = 0;  // panel y of the text's baseline, pixels
};

struct PanelControl {
    Param tag;
    PanelKind kind;
    int x, y, w, h;  // left, top, width, height in panel pixels
    // The control's image; for sliders the slot, under the one handle image
    // all sliders share (kArtSliderHandle).
    ArtworkId artwork;
    Caption caption;
};

// Bitmap controls take their size from their image; w and h here are that size.
inline constexpr PanelControl kPanelLayout[] = {
    {kPatchName, PanelKind::TextEdit, 41, 79, 145, 13, kArtNone, {"Edit Preset Name", CaptionStyle::Field, 72}},
    {kChangeName, PanelKind::KickButton, 188, 77, 12, 14, kArtNameArrow, {}},
    {kPatchSlct, PanelKind::PatchMenu, 231, 79, 166, 13, kArtNone, {"Preset", CaptionStyle::Field, 72}},
    {kGroupSlct, PanelKind::OptionMenu, 451, 79, 41, 13, kArtNone, {"Group", CaptionStyle::Field, 72}},
    {kOpenBank, PanelKind::KickButton, 122, 10, 36, 14, kArtOpenBankButton, {"Open Bank", CaptionStyle::Button, 36}},
    {kSaveBank, PanelKind::KickButton, 176, 10, 36, 14, kArtSaveBankButton, {"Save Bank", CaptionStyle::Button, 36}},
    {kOpenPatch, PanelKind::KickButton, 230, 10, 36, 14, kArtOpenPatchButton, {"Open Patch", CaptionStyle::Button, 36}},
    {kSavePatch, PanelKind::KickButton, 284, 10, 36, 14, kArtSavePatchButton, {"Save Patch", CaptionStyle::Button, 36}},
    {kManual, PanelKind::KickButton, 338, 10, 36, 14, kArtManualButton, {"Help", CaptionStyle::Button, 36}},
    {kLearn, PanelKind::OnOffButton, 392, 10, 36, 14, kArtLearnButton, {"Learn", CaptionStyle::Button, 36}},
    {kUpdate, PanelKind::KickButton, 446, 10, 36, 14, kArtUpdateButton, {"Updates", CaptionStyle::Button, 36}},
    {kMultisample, PanelKind::OptionMenu, 337, 522, 136, 13, kArtNone, {"Multisample", CaptionStyle::Field, 516}},
    {kAttack, PanelKind::AnimKnob, 334, 397, 18, 18, kArtKnobStrip, {"Attack", CaptionStyle::Knob, 394}},
    {kDecay, PanelKind::AnimKnob, 371, 397, 18, 18, kArtKnobStrip, {"Decay", CaptionStyle::Knob, 394}},
    {kSustain, PanelKind::AnimKnob, 408, 397, 18, 18, kArtKnobStrip, {"Sustain", CaptionStyle::Knob, 394}},
    {kRelease, PanelKind::AnimKnob, 445, 397, 18, 18, kArtKnobStrip, {"Release", CaptionStyle::Knob, 394}},
    {kVelo, PanelKind::AnimKnob, 479, 397, 18, 18, kArtKnobStrip, {"Velo", CaptionStyle::Knob, 394}},
    {kCutoff, PanelKind::Slider, 450, 271, 7, 66, kArtSliderSlot, {"Cutoff", CaptionStyle::Slider, 266}},
    {kReso, PanelKind::Slider, 487, 271, 7, 66, kArtSliderSlot, {"Reso", CaptionStyle::Slider, 266}},
    {kFAttack, PanelKind::AnimKnob, 334, 466, 18, 18, kArtKnobStrip, {"Attack", CaptionStyle::SmallKnob, 463}},
    {kFDecay, PanelKind::AnimKnob, 363, 466, 18, 18, kArtKnobStrip, {"Decay", CaptionStyle::SmallKnob, 463}},
    {kFSustain, PanelKind::AnimKnob, 392, 466, 18, 18, kArtKnobStrip, {"Sustain", CaptionStyle::SmallKnob, 463}},
    {kFRelease, PanelKind::AnimKnob, 421, 466, 18, 18, kArtKnobStrip, {"Release", CaptionStyle::SmallKnob, 463}},
    {kFVelo, PanelKind::AnimKnob, 451, 466, 18, 18, kArtKnobStrip, {"Velo", CaptionStyle::SmallKnob, 463}},
    {kFAmount, PanelKind::AnimKnob, 479, 466, 18, 18, kArtKnobStrip, {"Amount", CaptionStyle::SmallKnob, 463}},
    {kCoarse, PanelKind::Slider, 41, 271, 7, 66, kArtSliderSlot, {"Coarse", CaptionStyle::Slider, 266}},
    {kFine, PanelKind::Slider, 77, 271, 7, 66, kArtSliderSlot, {"Fine", CaptionStyle::Slider, 266}},
    {kEnsAmount, PanelKind::Slider, 450, 148, 7, 66, kArtSliderSlot, {"Amount", CaptionStyle::Slider, 143}},
    {kEnsMix, PanelKind::Slider, 487, 148, 7, 66, kArtSliderSlot, {"Mix", CaptionStyle::Slider, 143}},
    {kEffMix, PanelKind::Slider, 40, 403, 7, 66, kArtSliderSlot, {"Mix", CaptionStyle::Slider, 398}},
    {kEffBase, PanelKind::Slider, 72, 403, 7, 66, kArtSliderSlot, {"Base", CaptionStyle::Slider, 398}},
    {kEffFeed, PanelKind::Slider, 104, 403, 7, 66, kArtSliderSlot, {"Feed", CaptionStyle::Slider, 398}},
    {kEffRate, PanelKind::Slider, 136, 403, 7, 66, kArtSliderSlot, {"Rate", CaptionStyle::Slider, 398}},
    {kEffDepth, PanelKind::Slider, 167, 403, 7, 66, kArtSliderSlot, {"Depth", CaptionStyle::Slider, 398}},
    {kEffShape, PanelKind::OptionMenu, 231, 522, 51, 13, kArtNone, {"Lfo Shape", CaptionStyle::Field, 516}},
    {kEffType, PanelKind::OptionMenu, 41, 522, 136, 13, kArtNone, {"Effect Type", CaptionStyle::Field, 516}},
    {kLfoRate, PanelKind::Slider, 41, 148, 7, 66, kArtSliderSlot, {"Rate", CaptionStyle::Slider, 143}},
    {kLfoDepth, PanelKind::Slider, 77, 148, 7, 66, kArtSliderSlot, {"Depth", CaptionStyle::Slider, 143}},
    {kDelTime1, PanelKind::Slider, 168, 148, 7, 66, kArtSliderSlot, {"Time", CaptionStyle::Slider, 143}},
    {kDelFeed1, PanelKind::Slider, 200, 148, 7, 66, kArtSliderSlot, {"Feed", CaptionStyle::Slider, 143}},
    {kDelMix1, PanelKind::Slider, 232, 148, 7, 66, kArtSliderSlot, {"Mix", CaptionStyle::Slider, 143}},
    {kDelTime2, PanelKind::Slider, 293, 148, 7, 66, kArtSliderSlot, {"Time", CaptionStyle::Slider, 143}},
    {kDelFeed2, PanelKind::Slider, 325, 148, 7, 66, kArtSliderSlot, {"Feed", CaptionStyle::Slider, 143}},
    {kDelMix2, PanelKind::Slider, 357, 148, 7, 66, kArtSliderSlot, {"Mix", CaptionStyle::Slider, 143}},
    {kVol, PanelKind::Slider, 262, 403, 7, 66, kArtSliderSlot, {"Master", CaptionStyle::Slider, 398}},
    // Each step pair sits right of the field it steps, left arrow first. In
    // the shape pair IncShapeBtn is the left arrow: the actions follow the arrows.
    {kDecPatchBtn, PanelKind::KickButton, 399, 78, 11, 15, kArtPatchLeftArrow, {}},
    {kIncPatchBtn, PanelKind::KickButton, 410, 78, 11, 15, kArtPatchRightArrow, {}},
    {kDecSampBtn, PanelKind::KickButton, 475, 520, 11, 16, kArtSampleSetLeftArrow, {}},
    {kIncSampBtn, PanelKind::KickButton, 486, 520, 11, 16, kArtSampleSetRightArrow, {}},
    {kDecEffBtn, PanelKind::KickButton, 179, 520, 11, 16, kArtEffectLeftArrow, {}},
    {kIncEffBtn, PanelKind::KickButton, 190, 520, 11, 16, kArtEffectRightArrow, {}},
    {kIncShapeBtn, PanelKind::KickButton, 283, 520, 11, 16, kArtShapeLeftArrow, {}},
    {kDecShapeBtn, PanelKind::KickButton, 294, 520, 11, 16, kArtShapeRightArrow, {}},
};

constexpr int kPanelControls = static_cast<int>(sizeof kPanelLayout / sizeof kPanelLayout[0]);
static_assert(kPanelControls == kNumParams, "one control per parameter index");

// What the table must hold, checked where it is built: every control inside
// the panel and none on top of another, each tag once, each image one the
// artwork has in the size the control takes.
namespace panel_checks {
constexpr bool insideAndApart() {
    for (int i = 0; i < kPanelControls; ++i) {
        const PanelControl& a = kPanelLayout[i];
        if (a.tag < 0 || a.tag >= kNumParams || a.w <= 0 || a.h <= 0 || a.x < 0 || a.y < 0 || a.x + a.w > kPanelWidth ||
            a.y + a.h > kPanelHeight)
            return false;
        for (int j = i + 1; j < kPanelControls; ++j) {
            const PanelControl& b = kPanelLayout[j];
            if (a.tag == b.tag) return false;
            if (a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h) return false;
        }
    }
    return true;
}
// Sub-images stacked in a control's image: the knob's frames, a button's two states.
constexpr int subImages(PanelKind kind) {
    return kind == PanelKind::AnimKnob                                         ? kKnobFrames
           : (kind == PanelKind::KickButton || kind == PanelKind::OnOffButton) ? 2
                                                                               : 1;
}
constexpr bool imagesFit() {
    const int handle = artworkRow(kArtSliderHandle);
    for (const PanelControl& c : kPanelLayout) {
        const bool drawnByCode =
            c.kind == PanelKind::TextEdit || c.kind == PanelKind::PatchMenu || c.kind == PanelKind::OptionMenu;
        if (drawnByCode) {
            if (c.artwork != kArtNone) return false;
            continue;
        }
        const int image = artworkRow(c.artwork);
        if (image < 0 || kArtworkSizes[image].width != c.w || kArtworkSizes[image].height != c.h * subImages(c.kind))
            return false;
        // The handle travels 60 pixels over the slot.
        if (c.kind == PanelKind::Slider && (handle < 0 || c.h - kArtworkSizes[handle].height != 60)) return false;
    }
    return true;
}
}  // namespace panel_checks
static_assert(panel_checks::insideAndApart(), "a control outside the panel, on another, or a tag twice");
static_assert(panel_checks::imagesFit(), "a control's image is missing or not the control's size");

}  // namespace ivorel
