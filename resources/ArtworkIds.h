#pragma once
// The editor's bitmaps: one block of 25 resource numbers, 271..295, with the
// size of each image in pixels. The artwork generator draws them, the editor
// loads them by these numbers (the Windows DLL's bitmap resources carry the
// same numbers). The block has no images 290 and 291.

namespace ivorel {

enum ArtworkId : int {
    kArtNone = 0,              // a control without an image
    kArtBackground = 271,      // the panel with all its lettering, 532 x 544
    kArtKnobStrip = 272,       // 105 frames of 18 x 18, pointer at -135 to +135 degrees
    kArtMeterStrip = 273,      // 71 frames of 35 x 27; no control shows it
    kArtOpenBankButton = 274,  // buttons: two states of 36 x 14, released above pressed
    kArtSaveBankButton = 275,
    kArtOpenPatchButton = 276,
    kArtSavePatchButton = 277,
    kArtNameArrow = 278,  // the rename button beside the name field, 12 x 14
    kArtManualButton = 279,
    kArtLearnButton = 280,  // on/off: off above, on below, with a lamp
    kArtUpdateButton = 281,
    kArtPatchRightArrow = 282,  // step arrows: two states of 11 x 15 (program) or 11 x 16
    kArtPatchLeftArrow = 283,
    kArtSampleSetRightArrow = 284,
    kArtSampleSetLeftArrow = 285,
    kArtEffectRightArrow = 286,
    kArtEffectLeftArrow = 287,
    kArtShapeRightArrow = 288,
    kArtShapeLeftArrow = 289,
    kArtMarker = 292,        // 9 x 12 triangle; no control shows it
    kArtSliderSlot = 293,    // slider background, 7 x 66
    kArtSliderHandle = 294,  // 6 x 6, travels 60 pixels over the slot
    kArtWideSlot = 295,      // 10 x 78; no control shows it
};

constexpr int kFirstArtwork = kArtBackground;
constexpr int kArtworkSlots = 25;  // resource numbers 271..295, one slot each

struct ArtworkSize {
    ArtworkId id;
    int width, height;  // pixels, all sub-images stacked
};

// Every image of the block, in resource-number order.
inline constexpr ArtworkSize kArtworkSizes[] = {
    {kArtBackground, 532, 544},       {kArtKnobStrip, 18, 1890},
    {kArtMeterStrip, 35, 1917},       {kArtOpenBankButton, 36, 28},
    {kArtSaveBankButton, 36, 28},     {kArtOpenPatchButton, 36, 28},
    {kArtSavePatchButton, 36, 28},    {kArtNameArrow, 12, 28},
    {kArtManualButton, 36, 28},       {kArtLearnButton, 36, 28},
    {kArtUpdateButton, 36, 28},       {kArtPatchRightArrow, 11, 30},
    {kArtPatchLeftArrow, 11, 30},     {kArtSampleSetRightArrow, 11, 32},
    {kArtSampleSetLeftArrow, 11, 32}, {kArtEffectRightArrow, 11, 32},
    {kArtEffectLeftArrow, 11, 32},    {kArtShapeRightArrow, 11, 32},
    {kArtShapeLeftArrow, 11, 32},     {kArtMarker, 9, 12},
    {kArtSliderSlot, 7, 66},          {kArtSliderHandle, 6, 6},
    {kArtWideSlot, 10, 78},
};

// The size entry of an image, nullptr for a number the block has no image for.
constexpr const ArtworkSize* artworkSize(int id) {
    for (const ArtworkSize& a : kArtworkSizes)
        if (a.id == id) return &a;
    return nullptr;
}

constexpr int kArtworkCount = static_cast<int>(sizeof kArtworkSizes / sizeof kArtworkSizes[0]);
// The row of an image in kArtworkSizes, -1 for none (for the checks made
// while compiling, which compare no pointers: sanitizer builds cannot).
constexpr int artworkRow(int id) {
    for (int i = 0; i < kArtworkCount; ++i)
        if (kArtworkSizes[i].id == id) return i;
    return -1;
}

// Each image once, inside the block of resource numbers; the background is the panel's size.
constexpr bool artworkBlockIsWellFormed() {
    for (int i = 0; i < kArtworkCount; ++i) {
        const int id = kArtworkSizes[i].id;
        if (id < kFirstArtwork || id >= kFirstArtwork + kArtworkSlots) return false;
        for (int j = i + 1; j < kArtworkCount; ++j)
            if (kArtworkSizes[j].id == id) return false;
    }
    const int back = artworkRow(kArtBackground);
    return back >= 0 && kArtworkSizes[back].width == 532 && kArtworkSizes[back].height == 544;
}
static_assert(artworkBlockIsWellFormed(), "an image twice, outside 271..295, or a background of another size");

}  // namespace ivorel
