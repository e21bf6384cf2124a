// Renders the panel off-screen, keeps it as a PNG artefact and checks every
// control's pixels against its images and initial state; everything outside
// the controls must be the background bitmap.
#include <cairo.h>

#include <filesystem>

#include "tests/editor/EditorFixture.h"
#include "resources/PanelLayout.h"

using namespace ivorel;
using editor_test::EditorTest;

namespace {

uint32_t bitmapPixel(gui::CBitmap* b, int x, int y) {
    cairo_surface_t* s = b->surface();
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    return *reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x) & 0xffffffu;
}

// Counts the pixels of rect r in the frame that differ from bitmap b read from (sx, sy).
int differences(gui::CFrame* f, const gui::CRect& r, gui::CBitmap* b, int sx, int sy) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (f->pixel(x, y) != bitmapPixel(b, sx + x - r.left, sy + y - r.top)) ++n;
    return n;
}

std::string artefact(const std::string& name) {
    std::filesystem::create_directories(IVOREL_EDITOR_ARTEFACTS);
    return std::string(IVOREL_EDITOR_ARTEFACTS) + "/" + name;
}

}  // namespace

TEST_F(EditorTest, SnapshotShowsEveryControlInItsInitialState) {
    auto& s = make();
    s.setProgram(70);
    const float values[][2] = {{kAttack, 0.f},   {kDecay, 0.25f},    {kSustain, 0.5f}, {kRelease, 0.75f},
                               {kVelo, 1.f},     {kFAttack, 0.1f},   {kCutoff, 1.f},   {kReso, 0.f},
                               {kVol, 0.5f},     {kLfoRate, 0.2f},   {kLearn, 1.f},    {kEffType, 132.f},
                               {kEffShape, 9.f}, {kMultisample, 1.f}};
    for (const auto& v : values) s.setParameter(static_cast<int>(v[0]), v[1]);
    ASSERT_TRUE(editor->open(nullptr));
    editor->idle();
    gui::CFrame* f = frame();
    ASSERT_TRUE(f->writePng(artefact("panel.png")));
    EXPECT_TRUE(std::filesystem::file_size(artefact("panel.png")) > 10000);

    EditorControls& reg = editor->registry();
    gui::CBitmap* back = reg.bitmapFor(kArtBackground);
    ASSERT_NE(back, nullptr);
    // Outside the controls the panel is exactly the background bitmap.
    int outside = 0;
    for (int y = 0; y < 544; ++y)
        for (int x = 0; x < 532; ++x) {
            bool covered = false;
            for (int i = 0; i < reg.getCount() && !covered; ++i) covered = reg.at(i)->getViewSize().contains(x, y);
            if (!covered && f->pixel(x, y) != bitmapPixel(back, x, y)) ++outside;
        }
    EXPECT_EQ(outside, 0);

    ASSERT_EQ(reg.getCount(), kPanelControls);  // one control per row of the layout, in its order
    for (int i = 0; i < reg.getCount(); ++i) {
        gui::CControl* c = reg.at(i);
        const gui::CRect r = c->getViewSize();
        const int tag = c->getTag();
        if (auto* k = dynamic_cast<gui::CAnimKnob*>(c)) {
            const int frameIndex = static_cast<int>(s.getParameter(tag) * 104.f + 0.5f);
            EXPECT_EQ(k->frameIndex(), frameIndex) << tag;
            EXPECT_EQ(differences(f, r, reg.bitmapFor(kArtKnobStrip), 0, 18 * frameIndex), 0) << tag;
        } else if (auto* sl = dynamic_cast<gui::CVerticalSlider*>(c)) {
            const int top = r.top + static_cast<int>(std::lround((1.f - s.getParameter(tag)) * 60.f));
            EXPECT_EQ(sl->handleTop(), top) << tag;
            EXPECT_EQ(
                differences(f, gui::CRect(r.left, top, r.left + 6, top + 6), reg.bitmapFor(kArtSliderHandle), 0, 0), 0)
                << tag;
            EXPECT_EQ(differences(f, gui::CRect(r.left, r.top, r.right, top), reg.bitmapFor(kArtSliderSlot), 0, 0), 0)
                << tag;
        } else if (dynamic_cast<gui::CKickButton*>(c) || dynamic_cast<gui::COnOffButton*>(c)) {
            // Its own image, released (or off: Learn opens off): the upper sub-image.
            gui::CBitmap* image = reg.bitmapFor(kPanelLayout[i].artwork);
            ASSERT_NE(image, nullptr) << tag;
            EXPECT_EQ(differences(f, r, image, 0, 0), 0) << tag;
        } else {
            // Menus and the name field: black box, grey text only where there is text.
            int lit = 0;
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) {
                    const uint32_t p = f->pixel(x, y);
                    const int red = p >> 16, green = (p >> 8) & 0xff, blue = p & 0xff;
                    EXPECT_TRUE(red == green && green == blue && red <= 134) << tag << " at " << x << "," << y;
                    if (red > 60) ++lit;
                }
            if (tag == kPatchName)
                EXPECT_EQ(lit, 0);
            else
                EXPECT_GT(lit, 10) << tag;
            EXPECT_EQ(f->pixel(r.left, r.top), 0u);
            EXPECT_EQ(f->pixel(r.right - 1, r.bottom - 1), 0u);
        }
    }

    // A pop-up list drawn over the panel, kept for a look.
    f->openPopup(editor->effectMenu);
    f->redrawDirty();
    ASSERT_TRUE(f->writePng(artefact("panel-effect-menu.png")));
    f->closePopup();
    f->redrawDirty();
    EXPECT_EQ(differences(f, gui::CRect(110, 230, 420, 300), back, 110, 230), 0);

    // The sample-set list while the program asks for a set the installation lacks.
    s.setParameter(kMultisample, 3.f);
    editor->idle();
    f->redrawDirty();
    f->openPopup(editor->sampleSetMenu);
    f->redrawDirty();
    ASSERT_TRUE(f->writePng(artefact("panel-sample-set-menu.png")));
    f->closePopup();
}

TEST_F(EditorTest, ArtworkHasTheSizesAndSubImagesOfTheControlTable) {
    makeOpen();
    EditorControls& reg = editor->registry();
    for (const ArtworkSize& sz : kArtworkSizes) {
        gui::CBitmap* b = reg.bitmapFor(sz.id);
        ASSERT_NE(b, nullptr) << sz.id;
        EXPECT_EQ(b->getWidth(), sz.width) << sz.id;
        EXPECT_EQ(b->getHeight(), sz.height) << sz.id;
    }
    EXPECT_EQ(reg.bitmapFor(290), nullptr);
    EXPECT_EQ(reg.bitmapFor(291), nullptr);
    // Knob frames differ from one another; two-state images differ between states.
    gui::CBitmap* knob = reg.bitmapFor(kArtKnobStrip);
    auto frameDiff = [&](int a, int b) {
        int n = 0;
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 18; ++x) n += bitmapPixel(knob, x, 18 * a + y) != bitmapPixel(knob, x, 18 * b + y);
        return n;
    };
    EXPECT_GT(frameDiff(0, 104), 10);
    EXPECT_GT(frameDiff(0, 52), 10);
    for (const PanelControl& c : kPanelLayout) {
        if (c.kind != PanelKind::KickButton && c.kind != PanelKind::OnOffButton) continue;
        const int id = c.artwork;
        gui::CBitmap* b = reg.bitmapFor(id);
        const int half = b->getHeight() / 2;
        int n = 0;
        for (int y = 0; y < half; ++y)
            for (int x = 0; x < b->getWidth(); ++x) n += bitmapPixel(b, x, y) != bitmapPixel(b, x, y + half);
        EXPECT_GT(n, 5) << id;
    }
    // Arrows point the way their buttons step: the tip of a right arrow lies
    // further right of its tallest column (the base) than its left end does.
    auto rightHeavy = [&](int id) {
        gui::CBitmap* b = reg.bitmapFor(id);
        const int half = b->getHeight() / 2;
        int best = -1, bestCount = 0, first = -1, last = -1;
        for (int x = 0; x < b->getWidth(); ++x) {
            int count = 0;
            for (int y = 0; y < half; ++y) {
                const uint32_t p = bitmapPixel(b, x, y);
                count += (p >> 16) + ((p >> 8) & 0xff) + (p & 0xff) > 400;
            }
            if (count > 0 && first < 0) first = x;
            if (count > 0) last = x;
            if (count > bestCount) best = x, bestCount = count;
        }
        return last - best > best - first;
    };
    for (int id :
         {kArtNameArrow, kArtPatchRightArrow, kArtSampleSetRightArrow, kArtEffectRightArrow, kArtShapeRightArrow})
        EXPECT_TRUE(rightHeavy(id)) << id;
    for (int id : {kArtPatchLeftArrow, kArtSampleSetLeftArrow, kArtEffectLeftArrow, kArtShapeLeftArrow})
        EXPECT_FALSE(rightHeavy(id)) << id;
}

// The value readout over the panel while the pointer rests on a control,
// kept for a look: the parameter's name and its value in its unit; the
// panel's layout stays as it is, and menus and buttons show none.
TEST_F(EditorTest, ReadoutShowsTheHoveredControlsValueInItsUnit) {
    auto& s = make();
    s.setParameter(kEffType, 1.f);  // Flanger: EffBase is a delay in ms
    s.setParameter(kEffBase, 0.1f);
    s.setParameter(kAttack, 0.5f);
    s.setParameter(kVol, 0.5f);
    ASSERT_TRUE(editor->open(nullptr));
    editor->idle();
    gui::CFrame* f = frame();
    auto centre = [&](int tag) {
        const gui::CRect r = control(tag)->getViewSize();
        return gui::CPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    const struct {
        int tag;
        const char* text;
    } cases[] = {{kAttack, "Attack 600 ms"},
                 {kEffBase, "EffBase 0.7 ms"},
                 {kVol, "Vol +18.1 dB"},
                 {kEffType, ""},
                 {kOpenBank, ""}};
    for (const auto& c : cases) {
        f->mouseMoved(centre(c.tag), 0);
        editor->idle();
        EXPECT_EQ(f->readout().text(), c.text) << c.tag;
        if (c.tag == kAttack) {
            ASSERT_TRUE(f->writePng(artefact("panel-readout-attack.png")));
        }
    }
    // Dragging the volume slider down: the readout follows.
    const gui::CPoint v = centre(kVol);
    f->mouseDown(v, gui::kLButton);
    f->mouseMoved({v.x, v.y + 200}, gui::kLButton);
    editor->idle();
    EXPECT_EQ(f->readout().text(), "Vol -inf dB");
    EXPECT_EQ(s.getParameter(kVol), 0.f);
    ASSERT_TRUE(f->writePng(artefact("panel-readout-volume.png")));
    f->mouseUp({v.x, v.y + 200}, gui::kLButton);
    f->mouseLeft();
    editor->idle();
    EXPECT_FALSE(f->readout().visible());
}
