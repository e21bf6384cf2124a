// The panel layout table the editor and the artwork generator share (its
// build checks placement, tags and image sizes): every image embedded, the
// lettering of the background on its control, and the places a user knows
// the panel by.
#include <gtest/gtest.h>

#include <algorithm>
#include <cairo.h>
#include <set>
#include <string>
#include <vector>

#include "platform/gui/Gui.h"
#include "resources/ArtworkIds.h"
#include "resources/EditorArtwork.h"
#include "resources/PanelLayout.h"

using namespace ivorel;

namespace {

const PanelControl& row(int tag) {
    for (const PanelControl& c : kPanelLayout)
        if (c.tag == tag) return c;
    ADD_FAILURE() << "no control with tag " << tag;
    return kPanelLayout[0];
}

}  // namespace

// Inside the panel, apart, one per tag, images in their control's size: the
// table's own static_asserts (resources/PanelLayout.h, ArtworkIds.h). Here what
// needs the built artwork: the block holds 23 images, each embedded.
TEST(PanelLayout, EveryImageOfTheBlockIsEmbedded) {
    std::set<int> ids;
    for (const ArtworkSize& a : kArtworkSizes) ids.insert(a.id);
    EXPECT_EQ(ids.size(), 23u);
    EXPECT_EQ(artworkSize(290), nullptr);
    EXPECT_EQ(artworkSize(291), nullptr);
    std::set<int> embedded;
    for (std::size_t i = 0; i < kEditorArtworkCount; ++i) embedded.insert(kEditorArtwork[i].id);
    EXPECT_EQ(embedded, ids);
}

TEST(PanelLayout, BackgroundLettersEachControlWhereItSits) {
    std::vector<gui::BitmapResource> table;
    for (std::size_t i = 0; i < kEditorArtworkCount; ++i)
        table.push_back({kEditorArtwork[i].id, kEditorArtwork[i].data, kEditorArtwork[i].size});
    gui::setBitmapResources(table.data(), table.size());
    gui::CBitmap* back = new gui::CBitmap(kArtBackground);
    ASSERT_TRUE(back->isLoaded());
    cairo_surface_t* s = back->surface();
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    auto pixel = [&](int x, int y) {
        return *reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x) & 0xffffffu;
    };
    // Lettering is light (grey or ivory) over a ground, sections and frames below 0x50 per channel.
    auto light = [&](int x, int y) {
        const uint32_t p = pixel(x, y);
        return std::min({p >> 16, (p >> 8) & 0xff, p & 0xff}) >= 0x68;
    };
    const uint32_t edge = pixel(0, kPanelHeight / 2);  // the panel's border has the frame colour

    int captions = 0;
    for (const PanelControl& c : kPanelLayout) {
        SCOPED_TRACE(c.tag);
        if (c.caption.style == CaptionStyle::None) continue;
        ++captions;
        ASSERT_NE(c.caption.text, nullptr);
        // Light pixels within 3 pixels of the caption's centre, just over its baseline.
        const int cx = c.x + c.w / 2;
        int lit = 0;
        for (int y = c.caption.baseline - 6; y < c.caption.baseline; ++y)
            for (int x = cx - 3; x <= cx + 3; ++x) lit += light(x, y);
        EXPECT_GT(lit, 0) << "no caption \"" << c.caption.text << "\" at (" << cx << ", " << c.caption.baseline << ")";
        if (c.caption.style == CaptionStyle::Button || c.caption.style == CaptionStyle::Field) {
            // The frame hugs the control: one pixel outside each edge.
            EXPECT_EQ(pixel(c.x - 1, c.y + c.h / 2), edge);
            EXPECT_EQ(pixel(c.x + c.w, c.y + c.h / 2), edge);
            EXPECT_EQ(pixel(c.x + c.w / 2, c.y - 1), edge);
            EXPECT_EQ(pixel(c.x + c.w / 2, c.y + c.h), edge);
        }
        if (c.caption.style == CaptionStyle::Slider) {
            // The long ticks of the scale at the handle's top and bottom stops, on both sides.
            for (int y : {c.y + 3, c.y + 63}) {
                EXPECT_TRUE(light(c.x - 4, y)) << y;
                EXPECT_TRUE(light(c.x + c.w + 3, y)) << y;
            }
        }
    }
    EXPECT_EQ(captions, 44);  // all but the rename button and the eight step arrows
    back->forget();
}

TEST(PanelLayout, PlacesAUserKnowsThePanelBy) {
    // The top row, left to right: the file buttons, help, learn, updates, 54 pixels apart.
    const int top[] = {kOpenBank, kSaveBank, kOpenPatch, kSavePatch, kManual, kLearn, kUpdate};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(row(top[i]).x, 122 + 54 * i) << top[i];
        EXPECT_EQ(row(top[i]).y, 10) << top[i];
    }
    EXPECT_EQ(row(kLearn).kind, PanelKind::OnOffButton);
    // Each step pair sits right of the field it steps, on its row, the left
    // arrow first; in the shape pair IncShapeBtn is the left arrow.
    const struct {
        int field, left, right;
        ArtworkId leftImage, rightImage;
    } pairs[] = {
        {kPatchSlct, kDecPatchBtn, kIncPatchBtn, kArtPatchLeftArrow, kArtPatchRightArrow},
        {kMultisample, kDecSampBtn, kIncSampBtn, kArtSampleSetLeftArrow, kArtSampleSetRightArrow},
        {kEffType, kDecEffBtn, kIncEffBtn, kArtEffectLeftArrow, kArtEffectRightArrow},
        {kEffShape, kIncShapeBtn, kDecShapeBtn, kArtShapeLeftArrow, kArtShapeRightArrow},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.field);
        const PanelControl &field = row(p.field), &left = row(p.left), &right = row(p.right);
        EXPECT_GE(left.x, field.x + field.w);
        EXPECT_LE(left.x, field.x + field.w + 2);
        EXPECT_EQ(right.x, left.x + left.w);
        for (const PanelControl* arrow : {&left, &right}) {
            EXPECT_LE(arrow->y, field.y);
            EXPECT_GE(arrow->y + arrow->h, field.y + field.h);
        }
        EXPECT_EQ(left.artwork, p.leftImage);
        EXPECT_EQ(right.artwork, p.rightImage);
    }
    // A few controls where the eye finds them.
    const struct {
        int tag, x, y, w, h;
    } spots[] = {
        {kPatchName, 41, 79, 145, 13}, {kChangeName, 188, 77, 12, 14}, {kAttack, 334, 397, 18, 18},
        {kCutoff, 450, 271, 7, 66},    {kVol, 262, 403, 7, 66},        {kEffType, 41, 522, 136, 13},
    };
    for (const auto& s : spots) {
        const PanelControl& c = row(s.tag);
        EXPECT_EQ((std::vector<int>{c.x, c.y, c.w, c.h}), (std::vector<int>{s.x, s.y, s.w, s.h})) << s.tag;
    }
}
