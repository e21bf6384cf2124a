// The editor without a window: registry, panel layout, initial state,
// handlers, synchronisation, threading rules and bad input.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <limits>
#include <thread>
#include <typeinfo>

#include <signal.h>
#include <sys/stat.h>

#include "tests/editor/EditorFixture.h"
#include "editor/StepWrap.h"
#include "effects/EffectTypes.h"
#include "resources/PanelLayout.h"
#include "tests/support/InstrumentProbe.h"
#include "tests/support/ProgramBankProbe.h"

using namespace ivorel;
using editor_test::EditorTest;

namespace {

// Tells whether a control has the class its layout entry asks for. A patch menu is also an option
// menu, so the OptionMenu case has to exclude it; otherwise a patch menu in the wrong slot would
// pass. A kind without a case falls through to false.
bool isKind(gui::CControl* c, PanelKind k) {
    switch (k) {
        case PanelKind::TextEdit: return dynamic_cast<gui::CTextEdit*>(c) != nullptr;
        case PanelKind::KickButton: return dynamic_cast<gui::CKickButton*>(c) != nullptr;
        case PanelKind::PatchMenu: return dynamic_cast<PatchMenu*>(c) != nullptr;
        case PanelKind::OptionMenu:
            return dynamic_cast<gui::COptionMenu*>(c) != nullptr && !dynamic_cast<PatchMenu*>(c);
        case PanelKind::OnOffButton: return dynamic_cast<gui::COnOffButton*>(c) != nullptr;
        case PanelKind::AnimKnob: return dynamic_cast<gui::CAnimKnob*>(c) != nullptr;
        case PanelKind::Slider: return dynamic_cast<gui::CVerticalSlider*>(c) != nullptr;
    }
    return false;
}

std::string entry(gui::COptionMenu* m, int i) {
    const char* e = m ? m->getEntry(i) : nullptr;
    return e ? e : "<none>";
}

// The set number of the sample-set menu's current entry ("5. Choir" is set 4).
int sampleSetNumberShown(gui::COptionMenu* m) { return std::atoi(entry(m, m->getCurrent()).c_str()) - 1; }

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

TEST_F(EditorTest, RectangleIsKnownBeforeTheFirstOpening) {
    make();
    EXPECT_EQ(editor->width(), 532);
    EXPECT_EQ(editor->height(), 544);
    // The VST 2 editor rectangle, as the host reads it.
    vst::Rect16* r = nullptr;
    // The host passes the address of a pointer and the editor points it at its own rectangle, so
    // the test neither allocates nor frees one.
    ASSERT_EQ(synth->getAeffect()->dispatcher(synth->getAeffect(), vst::effEditGetRect, 0, 0, &r, 0.f), 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->top, 0);
    EXPECT_EQ(r->left, 0);
    EXPECT_EQ(r->bottom, 544);
    EXPECT_EQ(r->right, 532);
    EXPECT_FALSE(editor->isOpen());
    // Asking for the size must not build the panel.
    EXPECT_EQ(editor->registry().getCount(), 0);
}

TEST_F(EditorTest, PanelIsBuiltFromTheLayoutTableInItsOrder) {
    makeOpen();
    EditorControls& reg = editor->registry();
    // This has to stop the test on a wrong count, because the loop below uses the same 53 as its
    // index limit for both the registry and the table.
    ASSERT_EQ(reg.getCount(), 53);
    EXPECT_TRUE(editor->isOpen());
    for (int i = 0; i < 53; ++i) {
        const PanelControl& p = kPanelLayout[i];
        gui::CControl* c = reg.at(i);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->getTag(), p.tag) << "slot " << i;
        EXPECT_TRUE(isKind(c, p.kind)) << "tag " << p.tag;
        // Bitmap controls take their size from their image: it is the table's.
        EXPECT_EQ(c->getViewSize(), gui::CRect(p.x, p.y, p.x + p.w, p.y + p.h)) << "tag " << p.tag;
        // The cast turns the editor into its listener base class, so two pointers of the same type
        // are compared.
        EXPECT_EQ(c->getListener(), static_cast<gui::CControlListener*>(editor));
        EXPECT_TRUE(frame()->isChild(c));
        // Looking up the tag has to give the very control in this slot, which also shows that no
        // two slots share a tag.
        EXPECT_EQ(reg.findControl(p.tag), c);
    }
    // Tags run from 0 to 52, so 53 is the first one without a control.
    EXPECT_EQ(reg.findControl(53), nullptr);
    // Slider handles travel 60 pixels: top edge from y to y + 60.
    auto* s = static_cast<gui::CVerticalSlider*>(control(kVol));
    s->setValue(1.f);
    // The handle moves against the value: 1 puts its top edge at 403, and 0 puts it 60 pixels
    // lower, at 463.
    EXPECT_EQ(s->handleTop(), 403);
    s->setValue(0.f);
    EXPECT_EQ(s->handleTop(), 463);
    // Every slot of the block is loaded except the numbers it lacks (290, 291).
    for (int slot = 0; slot < kArtworkSlots; ++slot)
        EXPECT_EQ(reg.bitmap[slot] != nullptr, slot != 19 && slot != 20) << kFirstArtwork + slot;
}

TEST_F(EditorTest, ControlsOpenWithTheCurrentValuesAndMenusFilled) {
    auto& s = make();
    // The values are set before the panel exists, so the controls can only have taken them while
    // opening.
    s.setParameter(kAttack, 0.25f);
    s.setParameter(kCutoff, 0.75f);
    s.setParameter(kLearn, 1.f);
    s.setParameter(kEffType, 76.f);
    s.setParameter(kEffShape, 9.f);
    s.setParameter(kMultisample, 2.f);
    ASSERT_TRUE(editor->open(nullptr));

    EXPECT_EQ(control(kAttack)->getValue(), 0.25f);
    EXPECT_EQ(control(kCutoff)->getValue(), 0.75f);
    EXPECT_EQ(control(kAttack)->getDefaultValue(), 0.5f);
    EXPECT_EQ(control(kLearn)->getValue(), 0.f);  // Learn opens off whatever is stored
    auto* name = static_cast<gui::CTextEdit*>(control(kPatchName));
    EXPECT_EQ(name->text(), "");
    EXPECT_EQ(name->getFontColor(), (gui::CColor{134, 134, 134}));
    EXPECT_EQ(name->getBackColor(), gui::kBlackCColor);
    EXPECT_EQ(name->getFont(), gui::kNormalFontSmaller);

    ASSERT_NE(editor->effectMenu, nullptr);
    EXPECT_EQ(editor->effectMenu->getNbEntries(), 133);
    EXPECT_EQ(entry(editor->effectMenu, 0), "1. Resonator");
    // The last of the 133 types has index 132. Its entry is compared with the type's own name,
    // which already carries the number.
    EXPECT_EQ(entry(editor->effectMenu, 132), effectTypeName(132));
    EXPECT_EQ(editor->effectMenu->getCurrent(), 76);
    EXPECT_EQ(editor->shapeMenu->getNbEntries(), 14);
    // Numbers below ten are padded with a space in front, and from ten on the space after the dot
    // is dropped, so the names line up.
    EXPECT_EQ(entry(editor->shapeMenu, 0), " 1. Sine");
    EXPECT_EQ(entry(editor->shapeMenu, 8), " 9. RandRF");
    EXPECT_EQ(entry(editor->shapeMenu, 9), "10.SqreRF");
    EXPECT_EQ(editor->shapeMenu->getCurrent(), 9);
    EXPECT_EQ(editor->sampleSetMenu->getNbEntries(), 3);  // the sets that exist
    EXPECT_EQ(entry(editor->sampleSetMenu, 0), "1. Strings");
    EXPECT_EQ(entry(editor->sampleSetMenu, 1), "2. Grand Piano");
    // All three sets on offer are numbered without gaps here, so menu position 2 and set number 2
    // are the same. Other tests below cover lists with gaps.
    EXPECT_EQ(editor->sampleSetMenu->getCurrent(), 2);
    EXPECT_EQ(editor->patchMenu->getNbEntries(), 64);
    EXPECT_EQ(editor->patchMenu->getFont(), gui::kNormalFontVerySmall);
    EXPECT_EQ(editor->groupMenu->getFont(), gui::kNormalFontVerySmall);
    EXPECT_EQ(editor->effectMenu->getFont(), gui::kNormalFontSmaller);
    EXPECT_EQ(editor->effectMenu->getFontColor(), (gui::CColor{134, 134, 134}));
}

// An entry is the set index plus one, followed by the file name without its folders and without
// everything from ".SF" on. Both slash and backslash end a folder, and an empty name leaves just
// the number.
TEST_F(EditorTest, SampleSetEntriesUseTheDescriptorFileName) {
    EXPECT_EQ(IvorelEditor::sampleSetEntry(0, "/opt/ivorel/Strings.SF.txt"), "1. Strings");
    EXPECT_EQ(IvorelEditor::sampleSetEntry(4, "C:\\Ivorel\\Pads\\Warm.SF.txt"), "5. Warm");
    EXPECT_EQ(IvorelEditor::sampleSetEntry(120, ""), "121. ");
    EXPECT_EQ(IvorelEditor::sampleSetEntry(9, "/x/.SF"), "10. ");
}

// A soundpack covers 256 programs, which is four groups of 64, so pack 2 adds G9 to G12. The menu
// leaves out blocks without a file, so a menu position is not always the group number: with pack 2
// alone, G9 stands at position 4.
TEST_F(EditorTest, GroupMenuListsTheInstalledSoundpackBlocks) {
    const struct {
        std::initializer_list<int> packs;
        std::vector<std::string> groups;
    } cases[] = {
        {{}, {"G1", "G2", "G3", "G4"}},
        {{2}, {"G1", "G2", "G3", "G4", "G9", "G10", "G11", "G12"}},
        {{1, 3}, {"G1", "G2", "G3", "G4", "G5", "G6", "G7", "G8", "G13", "G14", "G15", "G16"}},
    };
    for (const auto& c : cases) {
        // Each case gets its own installation, as the soundpack files of an earlier case would
        // otherwise add their groups.
        testing_support::TempInstall fresh;
        fresh.writeText("sf.txt", "<A>");
        // One byte is enough here, because the menu goes by the file being present and not by its
        // programs.
        for (int n : c.packs) fresh.writeText("IvorelSoundpack" + std::to_string(n) + ".bnk", "x");
        synth = std::make_unique<IvorelSynth>(&testing_support::testHost);
        editor = static_cast<IvorelEditor*>(synth->editorLink());
        editor->setOffscreen(true);
        ASSERT_TRUE(editor->open(nullptr));
        std::vector<std::string> got;
        for (int i = 0; i < editor->groupMenu->getNbEntries(); ++i) got.push_back(entry(editor->groupMenu, i));
        EXPECT_EQ(got, c.groups);
        // The instance closes while its installation still exists, since that goes away at the end
        // of the pass.
        synth.reset();
    }
}

TEST_F(EditorTest, PatchMenuListsTheCurrentGroupAndShowsTheCurrentProgram) {
    auto& s = make();
    s.setProgram(130);
    ASSERT_TRUE(editor->open(nullptr));
    // Program 130 is position 2 of the group that starts at 128.
    EXPECT_EQ(editor->patchMenu->getCurrent(), 2);
    for (int k = 0; k < 64; ++k) EXPECT_EQ(entry(editor->patchMenu, k), s.instrument().bank().record(128 + k).name);
    // refillNames keeps the position and shows the other group's names.
    editor->patchMenu->setCurrent(37);
    editor->patchMenu->refillNames(5);
    EXPECT_EQ(editor->patchMenu->getCurrent(), 37);
    EXPECT_EQ(entry(editor->patchMenu, 37), s.instrument().bank().record(5 * 64 + 37).name);
}

// One change by the user has three effects: the parameter takes the value, the current program
// stores it, and the host is told exactly once, in the order of the changes.
TEST_F(EditorTest, KnobAndSliderChangesReachTheHostAndTheEngine) {
    auto& s = makeOpen();
    userSets(kAttack, 0.8f);
    userSets(kVol, 0.3f);
    EXPECT_EQ(s.getParameter(kAttack), 0.8f);
    EXPECT_EQ(s.getParameter(kVol), 0.3f);
    EXPECT_EQ(s.instrument().value(s.currentProgram(), kVol), 0.3f);
    const auto& log = testing_support::hostLog().automated;
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], (std::pair<int, float>{kAttack, 0.8f}));
    EXPECT_EQ(log[1], (std::pair<int, float>{kVol, 0.3f}));
    // Plain sound values must not cost a wait; that belongs to program and sample-set selections.
    EXPECT_EQ(waited, 0);
}

TEST_F(EditorTest, PickingAGroupKeepsThePositionAndPickingAProgramKeepsTheGroup) {
    auto& s = makeOpen();
    userPicks(editor->patchMenu, 5);
    EXPECT_EQ(s.currentProgram(), 5);
    EXPECT_EQ(waited, 200);  // the program selection, then the sample-set selection it applies
    userPicks(editor->groupMenu, 1);
    // Group 1 starts at program 64 and the position stays 5, which gives 69.
    EXPECT_EQ(s.currentProgram(), 69);
    EXPECT_EQ(entry(editor->patchMenu, 5), s.instrument().bank().record(69).name);
    EXPECT_EQ(editor->patchMenu->getCurrent(), 5);
    const auto& log = testing_support::hostLog().automated;
    ASSERT_FALSE(log.empty());
    // The last thing the host hears is the user's own choice of group.
    EXPECT_EQ(log.back(), (std::pair<int, float>{kGroupSlct, 1.f}));
    // The program's sound values were applied.
    for (int i = 10; i < 43; ++i) EXPECT_EQ(s.getParameter(i), s.instrument().value(69, i)) << i;
}

// A position outside the range is brought back in by either step. With 133 positions, both -1 and
// 133 go to 0 when stepping up and to 132 when stepping down, so the result can be used as an
// index without another check.
TEST(WrapStep, StepsOneAndWrapsAtBothEnds) {
    const struct {
        int position, count;
        bool up;
        int expected;
    } cases[] = {
        {0, 1024, true, 1},     {1022, 1024, true, 1023},  {1023, 1024, true, 0},  // last wraps to first
        {0, 1024, false, 1023}, {1023, 1024, false, 1022}, {64, 1024, false, 63}, {13, 14, true, 0},
        {5, 14, false, 4},      {0, 1, true, 0},           {0, 1, false, 0},  // a single position stays
        {-1, 133, true, 0},     {-1, 133, false, 132},                        // one below the range
        {133, 133, true, 0},    {133, 133, false, 132},                       // one above it
    };
    for (const auto& c : cases)
        EXPECT_EQ(wrapStep(c.position, c.count, c.up), c.expected)
            << c.position << " of " << c.count << (c.up ? " up" : " down");
}

TEST_F(EditorTest, StepButtonsWrapAndFollowTheirArrows) {
    auto& s = makeOpen({1, 2, 3});  // all 16 groups, so every program can be shown
    struct Step {
        int tag;
        int start;
        int expected;
    };
    // Program steps (through the menus, across group borders and both ends).
    for (const Step& st : {Step{kIncPatchBtn, 1023, 0}, Step{kDecPatchBtn, 0, 1023}, Step{kIncPatchBtn, 63, 64},
                           Step{kDecPatchBtn, 64, 63}}) {
        s.setProgram(st.start);
        // Idle brings the menus to the start program first; the step buttons work from what the
        // menus show.
        editor->idle();
        userClicks(st.tag);
        EXPECT_EQ(s.currentProgram(), st.expected) << st.tag << " from " << st.start;
        // Program 64 has to show as group 1, position 0, so a step from 63 must change both menus
        // and refill the names.
        EXPECT_EQ(editor->groupMenu->getCurrent(), st.expected / 64);
        EXPECT_EQ(editor->patchMenu->getCurrent(), st.expected % 64);
        EXPECT_EQ(entry(editor->patchMenu, 0), s.instrument().bank().record(st.expected / 64 * 64).name);
    }
    // Sample set, effect type and shape steps.
    const struct {
        // The two shape buttons run against their names: the Dec button goes from 13 to 0 and the
        // Inc button from 5 to 4.
        int tag;
        gui::COptionMenu* menu;
        int param;
        int start, expected;
    } menus[] = {
        {kDecSampBtn, editor->sampleSetMenu, kMultisample, 0, 2},
        {kIncSampBtn, editor->sampleSetMenu, kMultisample, 2, 0},
        {kIncEffBtn, editor->effectMenu, kEffType, 132, 0},
        {kDecEffBtn, editor->effectMenu, kEffType, 0, 132},
        {kIncEffBtn, editor->effectMenu, kEffType, 7, 8},
        {kDecShapeBtn, editor->shapeMenu, kEffShape, 13, 0},  // the right arrow
        {kIncShapeBtn, editor->shapeMenu, kEffShape, 0, 13},  // the left arrow
        {kIncShapeBtn, editor->shapeMenu, kEffShape, 5, 4},
    };
    for (const auto& m : menus) {
        userPicks(m.menu, m.start);
        // The effect type is noted so that a shape step can be shown to leave it alone.
        const float effType = s.getParameter(kEffType);
        userClicks(m.tag);
        EXPECT_EQ(m.menu->getCurrent(), m.expected) << m.tag;
        EXPECT_EQ(s.getParameter(m.param), static_cast<float>(m.expected)) << m.tag;
        // The step has to reach the stored program as well as the live parameter.
        EXPECT_EQ(s.instrument().value(s.currentProgram(), m.param), static_cast<float>(m.expected));
        if (m.param == kEffShape) {
            EXPECT_EQ(s.getParameter(kEffType), effType);
        }
    }
    // The last sample-set step went from 2 to 0, and the effect and shape steps after it must not
    // have loaded another set.
    EXPECT_EQ(s.loadedSampleSet(), 0);
}

TEST_F(EditorTest, SampleSetChoiceLoadsTheSetFromTheEditor) {
    auto& s = makeOpen();
    userPicks(editor->sampleSetMenu, 2);
    EXPECT_EQ(s.getParameter(kMultisample), 2.f);
    EXPECT_EQ(s.loadedSampleSet(), 2);
    EXPECT_EQ(s.instrument().heldSet(), 2);
    EXPECT_EQ(editor->sampleSetMenu->getCurrent(), 2);
    // Choosing a set costs a single wait of 100 ms, half of what a program selection takes,
    // because that one applies its set as well.
    EXPECT_EQ(waited, 100);
}

// A FIFO or a folder in place of a set's descriptor is not offered, and
// opening the editor does not wait on the FIFO for a writer.
TEST_F(EditorTest, SampleSetMenuSkipsDescriptorsThatAreNotFiles) {
    install.writeText("sf.txt", "<Strings><Pipe><Folder><Choir>");
    install.writeText("Choir.SF.txt", "<Choir><0><<<end>");
    // Opening this FIFO for reading would hang the test, as nothing ever writes to it.
    ASSERT_EQ(mkfifo(install.path("Pipe.SF.txt").c_str(), 0600), 0);
    ASSERT_TRUE(std::filesystem::create_directory(install.path("Folder.SF.txt")));
    makeOpen();
    gui::COptionMenu* menu = editor->sampleSetMenu;
    ASSERT_EQ(menu->getNbEntries(), 2);
    EXPECT_EQ(entry(menu, 0), "1. Strings");
    // Choir keeps number 4, its place in sf.txt, though it is only the second entry in the menu.
    EXPECT_EQ(entry(menu, 1), "4. Choir");
}

// A set whose descriptor names samples none of which is there cannot sound:
// the menu leaves it out and shows it as missing when a program asks for it;
// one sample of two is enough to offer it.
TEST_F(EditorTest, SampleSetWithoutItsSamplesIsMissing) {
    // Builds one zone line of a descriptor around the given sample name. The name has no
    // extension: "Half/b" is found as the file Half/b.raw.
    const auto zone = [](const std::string& file) {
        return "<1><" + file +
               "><0><0><0>  <0><0><0><0><0><0><0><0><0><0><0><0>  <0><127><0><127>  <1.0><1.0><0.0><0.0>  <0><0><0>\n";
    };
    install.writeText("sf.txt", "<Strings><Hollow><Half>");
    install.writeText("Hollow.SF.txt", "<Hollow>\n<0.0>\n" + zone("Hollow/a") + "<<<end>");
    // Half names two samples and only b is written below, while neither the sample of Hollow nor
    // its folder exists.
    install.writeText("Half.SF.txt", "<Half>\n<0.0>\n" + zone("Half/a") + zone("Half/b") + "<<<end>");
    std::filesystem::create_directory(install.path("Half"));
    install.writeRaw("Half/b.raw", std::vector<int16_t>(4410, 1000));
    auto& s = makeOpen();
    gui::COptionMenu* menu = editor->sampleSetMenu;
    ASSERT_EQ(menu->getNbEntries(), 2);
    EXPECT_EQ(entry(menu, 0), "1. Strings");
    EXPECT_EQ(entry(menu, 1), "3. Half");
    // The value goes straight into the stored program, so it is the program change that asks for
    // the missing set and not a choice in the menu.
    s.instrument().bank().setValue(5, kMultisample, 1.f);
    s.setProgram(5);
    editor->idle();
    ASSERT_EQ(menu->getNbEntries(), 3);
    // The missing set comes after the ones that exist, whatever its number, so their positions do
    // not move.
    EXPECT_EQ(entry(menu, 2), "2. Hollow (missing)");
    EXPECT_EQ(menu->getCurrent(), 2);
}

TEST_F(EditorTest, SampleSetMenuOffersTheSetsThatExistAndShowsAMissingOneAsMissing) {
    // Sets 0..2 exist; 3 is named without a descriptor, 7 is not named at all.
    install.writeText("sf.txt", "<Strings><><Grand Piano><Gone><Choir>");
    // Sets are numbered by their place in sf.txt, empty names included. The ones with a descriptor
    // are 0, 2 and 4, so here position and set number differ.
    install.writeText("Choir.SF.txt", "<Choir><0><<<end>");
    auto& s = makeOpen();
    gui::COptionMenu* menu = editor->sampleSetMenu;
    ASSERT_EQ(menu->getNbEntries(), 3);
    EXPECT_EQ(entry(menu, 1), "3. Grand Piano");
    EXPECT_EQ(entry(menu, 2), "5. Choir");
    // Picking an entry selects its set number, not its position.
    userPicks(menu, 2);
    EXPECT_EQ(s.getParameter(kMultisample), 4.f);
    EXPECT_EQ(s.instrument().heldSet(), 4);

    // A step from a missing set goes to the nearest existing set in that direction: from 3 up to 4
    // or down to 2. From 7 there is nothing above, so up wraps to 0, and down gives 4.
    const struct {
        float stored;
        const char* shown;
        int stepTag;
        float afterStep;
    } cases[] = {
        {3.f, "4. Gone (missing)", kIncSampBtn, 4.f},
        {3.f, "4. Gone (missing)", kDecSampBtn, 2.f},
        {7.f, "8. (missing)", kIncSampBtn, 0.f},  // past the last set: wraps to the first
        {7.f, "8. (missing)", kDecSampBtn, 4.f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // The step at the end of each pass stores its result in program 5, so the missing set has
        // to be written again for the next case.
        s.instrument().bank().setValue(5, kMultisample, c.stored);
        s.setProgram(5);
        editor->idle();
        // The program keeps its value and the menu names it as missing.
        EXPECT_EQ(s.getParameter(kMultisample), c.stored);
        ASSERT_EQ(menu->getNbEntries(), 4);
        EXPECT_EQ(menu->getCurrent(), 3);
        EXPECT_EQ(entry(menu, 3), c.shown);
        userClicks(c.stepTag);
        EXPECT_EQ(s.getParameter(kMultisample), c.afterStep);
        EXPECT_EQ(menu->getNbEntries(), 3) << "the missing entry goes once a set that exists is chosen";
        // The entry's own number is compared, because the position alone would not name the set
        // when some are left out.
        EXPECT_EQ(sampleSetNumberShown(menu), static_cast<int>(c.afterStep));
    }
    // Steps run over the sets that exist only: 0 -> 2 -> 4 -> 0.
    userPicks(menu, 0);
    for (float expected : {2.f, 4.f, 0.f}) {
        userClicks(kIncSampBtn);
        EXPECT_EQ(s.getParameter(kMultisample), expected);
    }
}

TEST_F(EditorTest, RenameReplacesTheEntryAndCutsTheStoredName) {
    auto& s = makeOpen();
    // Program 70 is position 6 of group 1, which is where the new name has to appear.
    s.setProgram(70);
    editor->idle();
    auto* field = static_cast<gui::CTextEdit*>(control(kPatchName));
    const std::string before = s.instrument().bank().record(70).name;
    userClicks(kChangeName);  // empty field: nothing changes
    EXPECT_EQ(std::string(s.instrument().bank().record(70).name), before);

    field->setText("Warm Pad");
    userClicks(kChangeName);
    EXPECT_STREQ(s.instrument().bank().record(70).name, "Warm Pad");
    EXPECT_EQ(entry(editor->patchMenu, 6), "Warm Pad");
    EXPECT_EQ(editor->patchMenu->getCurrent(), 6);
    EXPECT_EQ(editor->patchMenu->getNbEntries(), 64);

    const std::string typed(254, 'n');
    field->setText(typed.c_str());
    userClicks(kChangeName);
    // The stored name has 24 bytes including the terminator, so 23 of the 254 typed characters
    // remain.
    EXPECT_EQ(std::string(s.instrument().bank().record(70).name), std::string(23, 'n'));
    EXPECT_EQ(entry(editor->patchMenu, 6), typed);  // until the menu is refilled
    editor->patchMenu->refillNames(1);
    EXPECT_EQ(entry(editor->patchMenu, 6), std::string(23, 'n'));
}

// Without a file-selector library the operation ends within the click, so the waits can be checked
// straight after it. Each button gets a fresh instance.
TEST_F(EditorTest, FileButtonsWaitResumeAndReapplyTheProgramFourTimes) {
    for (int tag : {kOpenPatch, kSavePatch, kOpenBank, kSaveBank}) {
        auto& s = makeOpen();
        s.setProgram(200);
        editor->idle();
        // The program change above has waited too, so the count starts again just before the
        // click.
        waited = 0;
        const int resumed = resumes();
        userClicks(tag);
        // 100 ms before the operation, then four program selections of 100 ms,
        // each applying the program's sample set after another 100 ms.
        EXPECT_EQ(waited, 900) << tag;
        EXPECT_GE(resumes() - resumed, 5) << tag;
        EXPECT_EQ(s.currentProgram(), 200);
        EXPECT_EQ(editor->groupMenu->getCurrent(), 3);
        // Program 200 is 3 * 64 + 8, so group 3 and position 8 must still be shown after the
        // program is applied again.
        EXPECT_EQ(editor->patchMenu->getCurrent(), 8);
        synth.reset();
    }
}

namespace {

// Renders `blocks` blocks of 256 frames through the plug-in, as the host's audio thread would.
void renderBlocks(IvorelSynth& s, int blocks) {
    std::vector<float> l(256), r(256);
    float* out[2] = {l.data(), r.data()};
    for (int b = 0; b < blocks; ++b) s.processReplacing(nullptr, out, 256);
}

}  // namespace

// Presses the host sends while the panel is open act as the panel's own
// would, but at the next idle on the user-interface thread: the host's
// thread never waits and never meets a dialog.
TEST_F(EditorTest, HostPressesOfFileAndStepButtonsActAtIdleOnTheInterfaceThread) {
    auto& s = makeOpen({1, 2, 3});
    const std::thread::id ui = std::this_thread::get_id();
    std::vector<std::thread::id> waitThreads;
    // This replaces the fixture's wait function with one that also notes the calling thread, so
    // the end of the test can show that every wait happened on the interface thread.
    s.session().setWaitFunction([&](int ms) {
        waited += ms;
        waitThreads.push_back(std::this_thread::get_id());
    });
    // Sends the values from a second thread and joins it, so the order of events is fixed and
    // nothing runs at the same time as the checks. The counter must be 0 on entry, because the
    // check after the join looks at the total.
    const auto hostSends = [&](std::initializer_list<std::pair<int, float>> values) {
        std::thread host([&] {
            for (const auto& [index, value] : values) s.setParameter(index, value);
        });
        host.join();
        EXPECT_EQ(waited, 0) << "the host's thread waited";
    };
    // The rename, manual and update buttons act on their own control's value only.
    hostSends({{kChangeName, 1.f}, {kManual, 1.f}, {kUpdate, 1.f}, {kOpenBank, 0.5f}, {kIncPatchBtn, 0.5f}});
    editor->idle();
    // A press counts from the full value: the two buttons sent as 0.5 do nothing, and neither do
    // the three that act on their own control.
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(waited, 0);
    EXPECT_EQ(s.currentProgram(), 0);

    struct Press {
        int tag;
        int program, effType;
        int waits;  // milliseconds waited at idle
    };
    const float effType = s.getParameter(kEffType);
    const int e0 = editor->effectMenu->getCurrent();
    // Each press starts where the one before it ended: 0 to 1, back to 0, down past the start to
    // 1023, and up past the end to 0.
    for (const Press& p : {Press{kIncPatchBtn, 1, e0, 200}, Press{kDecPatchBtn, 0, e0, 200},
                           Press{kDecPatchBtn, 1023, e0, 200}, Press{kIncPatchBtn, 0, e0, 200}}) {
        waited = 0;
        const int before = s.currentProgram();
        // The release arrives before the next idle, so the press has to be remembered; reading the
        // parameter at idle would find 0 again.
        hostSends({{p.tag, 1.f}, {p.tag, 0.f}});
        EXPECT_EQ(s.currentProgram(), before) << "acted on the host's thread";
        editor->idle();
        EXPECT_EQ(s.currentProgram(), p.program) << p.tag;
        EXPECT_EQ(editor->groupMenu->getCurrent(), p.program / 64);
        EXPECT_EQ(editor->patchMenu->getCurrent(), p.program % 64);
        EXPECT_EQ(waited, p.waits) << p.tag;
    }
    waited = 0;
    // No release is sent this time: the press alone is enough.
    hostSends({{kIncEffBtn, 1.f}});
    editor->idle();
    EXPECT_EQ(editor->effectMenu->getCurrent(), (e0 + 1) % kEffectTypeCount);
    EXPECT_EQ(s.getParameter(kEffType), static_cast<float>((e0 + 1) % kEffectTypeCount));
    EXPECT_NE(s.getParameter(kEffType), effType);
    hostSends({{kDecShapeBtn, 1.f}});
    // The shape is read after the host's press and before idle, so this also shows that nothing
    // moved on the host's thread.
    const int shape = editor->shapeMenu->getCurrent();
    editor->idle();
    // The Dec button moves the shape up by one, as it does when the user clicks it.
    EXPECT_EQ(editor->shapeMenu->getCurrent(), (shape + 1) % kEffectShapeCount);
    hostSends({{kIncSampBtn, 1.f}});
    const int set = sampleSetNumberShown(editor->sampleSetMenu);
    editor->idle();
    EXPECT_NE(sampleSetNumberShown(editor->sampleSetMenu), set);
    EXPECT_EQ(s.loadedSampleSet(), sampleSetNumberShown(editor->sampleSetMenu));
    // Of the three steps since the count was cleared only the sample set waits, and just once.
    EXPECT_EQ(waited, 100);

    // A file button: this installation has no file-selector library, so the
    // operation runs at idle and says so on the panel.
    waited = 0;
    s.setProgram(200);
    editor->idle();
    // The program change above and its idle have waited, so the count is cleared again for the
    // file button.
    waited = 0;
    hostSends({{kSaveBank, 1.f}, {kSaveBank, 0.f}});
    EXPECT_EQ(editor->message(), "");
    editor->idle();
    // 100 ms before the operation, then four program selections of 200 ms each, the same as for a
    // click on the panel.
    EXPECT_EQ(waited, 900);
    EXPECT_NE(editor->message(), "");
    EXPECT_EQ(s.currentProgram(), 200);
    for (std::thread::id id : waitThreads) EXPECT_EQ(id, ui);
    // Nothing the host sent was reported back to it as the panel's own change.
    for (const auto& [index, value] : testing_support::hostLog().automated) EXPECT_NE(index, kSaveBank);
}

// A Multisample the host sets, or a learned controller moves, while the
// panel is open loads its set (at the panel's next idle) instead of leaving
// the instrument silent until the next program change.
TEST_F(EditorTest, MultisampleFromTheHostOrAControllerLoadsItsSetWhileOpen) {
    auto& s = makeOpen();
    renderBlocks(s, 4);
    const int first = s.loadedSampleSet();
    ASSERT_GE(first, 0);
    const std::thread::id ui = std::this_thread::get_id();
    std::vector<std::thread::id> waitThreads;
    s.session().setWaitFunction([&](int ms) {
        waited += ms;
        waitThreads.push_back(std::this_thread::get_id());
    });
    // The target differs from the loaded set whichever that is, so a real switch has to take
    // place.
    const int target = first == 2 ? 1 : 2;
    std::thread host([&] { s.setParameter(kMultisample, static_cast<float>(target)); });
    host.join();
    EXPECT_EQ(waited, 0);
    EXPECT_EQ(s.loadedSampleSet(), first);  // not loaded on the host's thread
    editor->idle();
    EXPECT_EQ(s.loadedSampleSet(), target);
    EXPECT_EQ(s.instrument().heldSet(), target);
    EXPECT_EQ(sampleSetNumberShown(editor->sampleSetMenu), target);
    EXPECT_EQ(waited, 100);
    // Rendering on must keep the set that idle loaded and not fall back to the earlier one.
    renderBlocks(s, 2);
    EXPECT_EQ(s.loadedSampleSet(), target);

    // A controller learned to Multisample, arriving with the audio blocks.
    InstrumentProbe::mapController(s.instrument(), 5, kMultisample);
    // Controller value 0 maps to parameter value 0, which asks for set 0. The set loaded just
    // before is 1 or 2, so this is a switch again.
    testing_support::MidiList cc({{0, 0xB0, 5, 0}});
    s.processEvents(cc.list);
    renderBlocks(s, 1);
    // The audio block only stores the value; the set itself is loaded by the idle that follows.
    EXPECT_EQ(s.getParameter(kMultisample), 0.f);
    editor->idle();
    EXPECT_EQ(s.loadedSampleSet(), 0);
    EXPECT_EQ(s.instrument().heldSet(), 0);
    for (std::thread::id id : waitThreads) EXPECT_EQ(id, ui);

    // The same value again, or a program change's own load, switches nothing at idle.
    waited = 0;
    s.setParameter(kMultisample, 0.f);
    editor->idle();
    EXPECT_EQ(waited, 0);
}

TEST_F(EditorTest, IdleInsideAnInputHandlerLeavesTheFrameAlone) {
    // A control's handler that blocks in a dialog with its own message loop,
    // where the host's idle timer calls idle again: nothing changes under it.
    auto& s = makeOpen();
    std::thread host([&] { s.setParameter(kCutoff, 0.125f); });
    host.join();
    // The flag puts the frame in the state it has while a control's handler is still running.
    frame()->setInputActive(true);
    editor->idle();
    EXPECT_NE(control(kCutoff)->getValue(), 0.125f);
    // The change must stay pending and not be dropped, so that the first idle after the handler
    // applies it.
    EXPECT_TRUE(editor->updatePending());
    frame()->setInputActive(false);
    editor->idle();
    EXPECT_EQ(control(kCutoff)->getValue(), 0.125f);
}

TEST_F(EditorTest, HostProgramChangeBringsTheMenusInLineAtIdle) {
    auto& s = makeOpen();
    s.setProgram(5);
    editor->idle();
    // The change comes from another thread, so the menus may not follow until idle runs on this
    // one.
    std::thread host([&] { s.setProgram(200); });
    host.join();
    editor->idle();
    EXPECT_EQ(editor->groupMenu->getCurrent(), 3);
    EXPECT_EQ(entry(editor->groupMenu, 3), "G4");
    // Program 200 lies 8 places into group 3, which starts at 192.
    EXPECT_EQ(editor->patchMenu->getCurrent(), 8);
    for (int k = 0; k < 64; ++k) EXPECT_EQ(entry(editor->patchMenu, k), s.instrument().bank().record(192 + k).name);
}

TEST_F(EditorTest, ClosedWindowStoresValuesAndOpensWithThem) {
    auto& s = makeOpen();
    editor->close();
    EXPECT_FALSE(editor->isOpen());
    EXPECT_EQ(editor->registry().getCount(), 0);
    s.setParameter(kCutoff, 0.9f);
    // With the window closed a file button is just a stored value: no operation starts, which the
    // wait count of 0 below confirms.
    s.setParameter(kOpenBank, 1.f);
    s.setProgram(300);
    EXPECT_EQ(s.getParameter(kCutoff), s.instrument().value(300, kCutoff));
    // The program change replaced the cutoff with the program's own, so it is set once more to
    // have a value to find on opening.
    s.setParameter(kCutoff, 0.9f);
    EXPECT_EQ(waited, 0);
    ASSERT_TRUE(editor->open(nullptr));
    EXPECT_EQ(control(kCutoff)->getValue(), 0.9f);
    EXPECT_EQ(editor->groupMenu->getCurrent(), 0);  // the stored GroupSlct value, not the program
    // Program 300 is in group 4, which is not in the menu without soundpacks. The patch menu still
    // shows position 44 and the names from program 256 on.
    EXPECT_EQ(editor->patchMenu->getCurrent(), 300 % 64);
    EXPECT_EQ(entry(editor->patchMenu, 0), s.instrument().bank().record(256).name);
}

TEST_F(EditorTest, LearnCapturesTheTouchedControl) {
    auto& s = makeOpen();
    userSets(kLearn, 1.f);
    // Switching Learn on clears the remembered controller to -1, so a controller moved earlier
    // cannot be mapped by accident.
    EXPECT_EQ(s.instrument().learnController(), -1);
    InstrumentProbe::setLearnController(s.instrument(), 7);  // a controller moved meanwhile
    // Touching a control completes the pair: controller 7 now drives the cutoff. Learn then
    // switches itself off, both in the parameter and on the panel.
    userSets(kCutoff, 0.4f);
    EXPECT_EQ(s.instrument().mappedParameter(7), kCutoff);
    EXPECT_EQ(s.getParameter(kLearn), 0.f);
    EXPECT_EQ(control(kLearn)->getValue(), 0.f);
}

TEST_F(EditorTest, BadValuesNeverMoveMenusOutOfRange) {
    auto& s = makeOpen();
    // The menus start at positions other than 0, so falling back to the first entry would be
    // noticed.
    userPicks(editor->effectMenu, 4);
    userPicks(editor->shapeMenu, 3);
    userPicks(editor->sampleSetMenu, 1);
    // Controls hold menu values up to 1023; the host may send anything.
    for (float v : {133.f, 140.f, 1023.f}) {
        // 133 is one past the last effect type and beyond the end of the shape, set, patch and
        // group menus as well.
        for (int tag : {kEffType, kEffShape, kMultisample, kPatchSlct, kGroupSlct}) userSets(tag, v);
        EXPECT_EQ(s.getParameter(kEffType), v);  // stored all the same
    }
    for (float v : {133.f, 1e9f, -1.f, -1e30f, kNaN, std::numeric_limits<float>::infinity()}) {
        // Converting NaN, infinity or 1e30 to int is undefined in C++, so these values have to be
        // turned away before they become a menu position.
        for (int tag : {kEffType, kEffShape, kMultisample, kPatchSlct, kGroupSlct}) s.setParameter(tag, v);
        editor->idle();
    }
    EXPECT_EQ(editor->effectMenu->getCurrent(), 4);
    EXPECT_EQ(editor->shapeMenu->getCurrent(), 3);
    EXPECT_EQ(editor->sampleSetMenu->getCurrent(), 1);
    EXPECT_EQ(editor->patchMenu->getNbEntries(), 64);
    // NaN for every index, from the host and from the controls.
    for (int i = 0; i < 60; ++i) s.setParameter(i, kNaN);
    editor->idle();
    for (int i = 10; i <= 42; ++i) {
        if (auto* k = dynamic_cast<gui::CAnimKnob*>(control(i))) {
            // A picture number outside 0 to 104 would draw from beyond the knob's image.
            EXPECT_GE(k->frameIndex(), 0);
            EXPECT_LE(k->frameIndex(), 104);
        }
        if (auto* sl = dynamic_cast<gui::CVerticalSlider*>(control(i))) {
            EXPECT_GE(sl->handleTop(), sl->getViewSize().top);
            EXPECT_LE(sl->handleTop(), sl->getViewSize().bottom - 6);
        }
    }
    // The editor is called directly with numbers below, just past and far past its controls; it
    // has to ignore them instead of using them as an index.
    editor->setParameter(-5, 1.f);
    editor->setParameter(53, 1.f);
    editor->setParameter(100000, kNaN);
    editor->idle();
}

TEST_F(EditorTest, NamesWithoutTerminatorShowAtMost24Characters) {
    auto& s = make();
    // All 24 bytes are filled, so the name has no terminator and reading it as a C string would
    // run on into the values behind it. The probe is needed because a rename stores at most 23
    // characters.
    std::memset(ProgramBankProbe::record(s.instrument().bank(), 0).name, 'Z', sizeof(ProgramRecord::name));
    ASSERT_TRUE(editor->open(nullptr));
    EXPECT_EQ(entry(editor->patchMenu, 0), std::string(24, 'Z'));
}

TEST_F(EditorTest, OpeningAndClosingManyTimesHoldsNoBitmapsAndSurvivesStrayCalls) {
    // Live bitmaps are counted before the instance exists, so the comparison holds whatever else
    // is loaded.
    const int baseline = gui::CBitmap::liveCount();
    auto& s = make();
    editor->close();  // close without open
    // Each round opens, changes a value, closes twice and counts the bitmaps, so a single bitmap
    // kept per round shows up at once.
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(editor->open(nullptr));
        s.setParameter(kAttack, static_cast<float>(i) / 40.f);
        editor->idle();
        // The values i / 40 differ from round to round, so a control still holding the last
        // round's value would fail.
        EXPECT_EQ(control(kAttack)->getValue(), static_cast<float>(i) / 40.f);
        editor->close();
        editor->close();
        EXPECT_EQ(gui::CBitmap::liveCount(), baseline);
    }
    ASSERT_TRUE(editor->open(nullptr));
    ASSERT_TRUE(editor->open(nullptr));  // a second open rebuilds the panel
    EXPECT_EQ(editor->registry().getCount(), 53);
    editor->idle();
    synth.reset();  // destroyed while open
    EXPECT_EQ(gui::CBitmap::liveCount(), baseline);
}

TEST_F(EditorTest, OpenBankButtonLoadsTheBankAndTheMenuShowsItsNames) {
    // The real file-selector library with a chooser that answers with our bank.
    std::filesystem::copy_file(IVOREL_FS_LIBRARY, install.path("fs.so"));
    const std::string script = install.path("chooser.sh");
    // The chooser is a shell script that prints the path of the bank, as if the user had picked
    // it.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' '" << install.path("new.bnk") << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    setenv("IVOREL_FILE_CHOOSER", script.c_str(), 1);
    std::vector<ProgramRecord> bank(kNumPrograms);
    for (int p = 0; p < kNumPrograms; ++p) {
        // Every name carries its program number, so a record that lands in the wrong place can be
        // seen in the menu.
        std::snprintf(bank[p].name, sizeof bank[p].name, "Loaded %d", p);
        for (float& v : bank[p].values) v = 0.25f;
        bank[p].values[kMultisample] = 1.f;
    }
    std::ofstream(install.path("new.bnk"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bank.data()), static_cast<std::streamsize>(bank.size() * sizeof bank[0]));

    auto& s = makeOpen();
    s.setProgram(200);
    editor->idle();
    EXPECT_EQ(entry(editor->patchMenu, 8), s.instrument().bank().record(200).name);
    userClicks(kOpenBank);
    // The dialog runs beside the editor; idle takes its answer.
    pumpUntilDialogEnds();
    unsetenv("IVOREL_FILE_CHOOSER");
    EXPECT_STREQ(s.instrument().bank().record(700).name, "Loaded 700");
    // Loading a bank goes back to program 0, although 200 was selected before.
    EXPECT_EQ(s.currentProgram(), 0);
    EXPECT_EQ(editor->groupMenu->getCurrent(), 0);
    EXPECT_EQ(editor->patchMenu->getCurrent(), 0);
    for (int k = 0; k < 64; ++k) EXPECT_EQ(entry(editor->patchMenu, k), "Loaded " + std::to_string(k));
    EXPECT_EQ(control(kAttack)->getValue(), 0.25f);
    EXPECT_EQ(editor->sampleSetMenu->getCurrent(), 1);
    // Each loaded program asks for set 1, so applying program 0 has to load that set too.
    EXPECT_EQ(s.loadedSampleSet(), 1);
}

TEST_F(EditorTest, HostThreadChangesWhileTheUserWorksTheControlsEndInLine) {
    auto& s = makeOpen({1, 2, 3});
    std::atomic<bool> done{false};
    std::thread host([&] {
        // A fixed seed gives the same sequence of values on every run; only the timing between the
        // two threads varies. The unsigned arithmetic wraps without undefined behaviour.
        uint32_t r = 12345;
        auto next = [&] { return r = r * 1664525u + 1013904223u; };
        for (int i = 0; i < 3000; ++i) {
            const int index = static_cast<int>(next() % 60);
            const uint32_t k = next();
            // Apart from the NaNs the values run from -0.5 to just under 1.5, so both ends of the
            // 0 to 1 range are overstepped.
            const float v = k % 17 == 0 ? kNaN : static_cast<float>(k % 1000) / 500.f - 0.5f;
            s.setParameter(index, v);
            if (i % 97 == 0) s.setProgram(static_cast<int>(next() % 1024));
        }
        done = true;
    });
    uint32_t r = 777;
    // The user's side goes on for at least 300 rounds and until the host thread has finished, so
    // the two overlap for the host's whole run.
    for (int n = 0; n < 300 || !done; ++n) {
        r = r * 1664525u + 1013904223u;
        editor->idle();
        userSets(kCutoff, static_cast<float>(r % 100) / 100.f);
        if (r % 5 == 0) userPicks(editor->effectMenu, static_cast<int>(r % 133));
        if (r % 11 == 0) userClicks(kIncShapeBtn);
        if (r % 13 == 0) userPicks(editor->patchMenu, static_cast<int>(r % 64));
    }
    host.join();
    // With the host joined, this last idle takes over whatever it left pending; before it the
    // panel may still be behind.
    editor->idle();
    const int p = s.currentProgram();
    // Group number and menu position agree here because all three soundpacks are installed.
    EXPECT_EQ(editor->groupMenu->getCurrent(), p / 64);
    EXPECT_EQ(editor->patchMenu->getCurrent(), p % 64);
    EXPECT_EQ(entry(editor->patchMenu, 0), s.instrument().bank().record(p / 64 * 64).name);
    for (int i = kAttack; i <= kVol; ++i) {
        gui::CControl* c = control(i);
        // Menus hold positions and not values from 0 to 1, so the comparison below does not apply
        // to them.
        if (dynamic_cast<gui::COptionMenu*>(c)) continue;
        const float v = s.getParameter(i);
        // The control holds the parameter limited to 0 to 1, with 0 for NaN. NaN is tested first,
        // because std::clamp would hand it back unchanged.
        EXPECT_EQ(c->getValue(), std::isnan(v) ? 0.f : std::clamp(v, 0.f, 1.f)) << i;
    }
}

TEST_F(EditorTest, EveryChangeWhileOpenReachesLearnTouchAndNoneWhileClosed) {
    auto& s = make();
    // With Learn stored as off in the program, applying it cannot switch learning on and disturb
    // the result.
    s.instrument().bank().setValue(3, kLearn, 0.f);
    // -1 stands for no touched parameter, so any touch after this point shows.
    InstrumentProbe::setLearnParameter(s.instrument(), -1);
    s.setProgram(3);
    EXPECT_EQ(s.instrument().learnParameter(), -1);  // window closed: no touches
    ASSERT_TRUE(editor->open(nullptr));
    s.setProgram(3);  // values 9..44 each reach the editor; the last one touched is 44
    EXPECT_EQ(s.instrument().learnParameter(), 44);
    userSets(kReso, 0.5f);
    EXPECT_EQ(s.instrument().learnParameter(), kReso);
    userSets(kLearn, 0.f);  // the learn switch itself is never captured
    EXPECT_EQ(s.instrument().learnParameter(), kReso);
}

namespace {

// A chooser that records its process id, waits for a "go" file and then
// answers with the given path: a dialog the test keeps open as long as it likes.
std::string writeSlowChooser(const testing_support::TempInstall& install, const std::string& answer) {
    const std::string script = install.path("slow-chooser.sh");
    // The process id is appended, so the file has one line for each chooser started and a second
    // dialog can be counted.
    std::ofstream(script) << "#!/bin/sh\n"
                          << "echo $$ >> '" << install.path("started") << "'\n"
                          << "while [ ! -e '" << install.path("go") << "' ]; do sleep 0.02; done\n"
                          << "printf '%s\\n' '" << answer << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

// Before the first chooser has started there is no file, and the list comes back empty.
std::vector<int> startedChoosers(const testing_support::TempInstall& install) {
    std::vector<int> pids;
    std::ifstream in(install.path("started"));
    for (int pid; in >> pid;) pids.push_back(pid);
    return pids;
}

// Signal 0 sends nothing and only asks whether the process exists. Ids of 0 and below would
// address process groups, so they are ruled out first.
bool processAlive(int pid) { return pid > 0 && kill(pid, 0) == 0; }

// Waits until the chooser has written its process id.
std::vector<int> waitForChooser(const testing_support::TempInstall& install) {
    // Gives up after about five seconds and returns an empty list, so the caller's check on the
    // size fails instead of the test hanging.
    for (int i = 0; i < 500 && startedChoosers(install).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return startedChoosers(install);
}

}  // namespace

TEST_F(EditorTest, FileDialogLeavesTheEditorFreeAndASecondPressDoesNothing) {
    std::filesystem::copy_file(IVOREL_FS_LIBRARY, install.path("fs.so"));
    setenv("IVOREL_FILE_CHOOSER", writeSlowChooser(install, install.path("saved.fxp")).c_str(), 1);
    auto& s = makeOpen();
    s.setProgram(5);
    editor->idle();
    waited = 0;
    userClicks(kSavePatch);
    // The press returns at once with the dialog open; nothing is waited for or written yet.
    EXPECT_TRUE(editor->dialogOpen());
    EXPECT_EQ(waited, 0);
    ASSERT_EQ(waitForChooser(install).size(), 1u);
    // While one dialog is open, neither the same button nor another file button may start a second
    // one, not even at a later idle.
    userClicks(kSavePatch);
    userClicks(kOpenBank);
    for (int i = 0; i < 10; ++i) editor->idle();
    EXPECT_EQ(startedChoosers(install).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(install.path("saved.fxp")));

    // The file appearing ends the script's loop, and it then prints its answer.
    std::ofstream(install.path("go")) << "";
    pumpUntilDialogEnds();
    unsetenv("IVOREL_FILE_CHOOSER");
    // A patch file is one program record, 204 bytes.
    EXPECT_EQ(std::filesystem::file_size(install.path("saved.fxp")), 204u);
    EXPECT_EQ(waited, 900);  // the operation's own waits, after the choice
    EXPECT_EQ(s.currentProgram(), 5);
    EXPECT_EQ(editor->message(), "");
}

TEST_F(EditorTest, ClosingTheEditorOrThePluginEndsAnOpenDialog) {
    std::filesystem::copy_file(IVOREL_FS_LIBRARY, install.path("fs.so"));
    setenv("IVOREL_FILE_CHOOSER", writeSlowChooser(install, install.path("never.bnk")).c_str(), 1);
    for (bool destroyPlugin : {false, true}) {
        // The ids of the round before have to go, or waitForChooser would return at once with an
        // old one.
        std::filesystem::remove(install.path("started"));
        auto& s = makeOpen();
        const std::string before = s.instrument().bank().record(0).name;
        userClicks(kOpenBank);
        // The "go" file is never written in this test, so the chooser cannot end by itself; if it
        // is gone afterwards, closing ended it.
        const std::vector<int> pids = waitForChooser(install);
        ASSERT_EQ(pids.size(), 1u);
        EXPECT_TRUE(processAlive(pids[0]));
        if (destroyPlugin)
            synth.reset();
        else
            editor->close();
        // A process that has ended but was not collected by its parent still answers signal 0, so
        // this also requires that it was waited for.
        EXPECT_FALSE(processAlive(pids[0])) << "the dialog outlived " << (destroyPlugin ? "the plug-in" : "the editor");
        if (!destroyPlugin) {
            // Opened again, the editor has no dialog and took no choice.
            EXPECT_TRUE(editor->open(nullptr));
            EXPECT_FALSE(editor->dialogOpen());
            EXPECT_EQ(std::string(s.instrument().bank().record(0).name), before);
            synth.reset();
        }
    }
    unsetenv("IVOREL_FILE_CHOOSER");
}

TEST_F(EditorTest, FailuresShowOnThePanelForAFewSeconds) {
    struct Case {
        const char* what;
        int button;
        std::string file;  // chosen file, written with `bytes` bytes; "" for no library
        std::size_t bytes;
        const char* expect;
    };
    // The missing library first: once loaded, the system may keep it mapped.
    const Case cases[] = {
        {"no file selector", kOpenBank, "", 0, "fs.so is missing"},
        {"patch through Open Bank", kOpenBank, "p.fxp", 204, "a patch file, not a bank"},
        {"bank through Open Patch", kOpenPatch, "b.bnk", 208896, "a bank file, not a patch"},
        {"odd length", kOpenBank, "odd.bnk", 1000, "not a bank file (1000 bytes)"},
        {"unreadable", kOpenPatch, "missing.fxp", 0, "cannot read missing.fxp"},
    };
    for (const Case& c : cases) {
        // The library is taken away and copied in again only for cases with a file, so the first
        // case runs without it.
        std::filesystem::remove(install.path("fs.so"));
        if (!c.file.empty()) {
            std::filesystem::copy_file(IVOREL_FS_LIBRARY, install.path("fs.so"));
            const std::string script = install.path("chooser.sh");
            std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' '" << install.path(c.file) << "'\n";
            std::filesystem::permissions(script, std::filesystem::perms::owner_all);
            setenv("IVOREL_FILE_CHOOSER", script.c_str(), 1);
            // A size of 0 writes no file at all, which makes the last case a path that cannot be
            // read. As for the others, 204 bytes is one program and 208896 is 1024 of them, while
            // 1000 is neither.
            if (c.bytes) std::ofstream(install.path(c.file), std::ios::binary) << std::string(c.bytes, 'x');
        }
        auto& s = makeOpen();
        const std::string name0 = s.instrument().bank().record(0).name;
        userClicks(c.button);
        pumpUntilDialogEnds();
        EXPECT_NE(editor->message().find(c.expect), std::string::npos) << c.what << ": '" << editor->message() << "'";
        // A refused file must leave the programs as they were.
        EXPECT_EQ(std::string(s.instrument().bank().record(0).name), name0) << c.what;
        // Shown in the strip over the keyboard picture.
        EXPECT_EQ(frame()->getView(frame()->getNbViews() - 1)->getViewSize().top, 296) << c.what;
        unsetenv("IVOREL_FILE_CHOOSER");
        synth.reset();
    }
}

TEST_F(EditorTest, ManualWithoutAnOpenerSaysSo) {
    // The opener is set to a path that does not exist, so starting it fails without opening
    // anything on the desktop.
    setenv("IVOREL_DOCUMENT_OPENER", install.path("no-such-opener").c_str(), 1);
    makeOpen();
    userSets(kManual, 1.f);
    EXPECT_NE(editor->message().find("manual"), std::string::npos) << editor->message();
    unsetenv("IVOREL_DOCUMENT_OPENER");
}

TEST_F(EditorTest, AResetPressGoesBackToTheProgramAsLoadedAndTheHostHearsIt) {
    auto& s = makeOpen();
    // These values are in the program before it is selected, so they are what a reset has to bring
    // back.
    s.instrument().bank().setValue(300, kCutoff, 0.6f);
    s.instrument().bank().setValue(300, kAttack, 0.2f);
    s.setProgram(300);
    editor->idle();
    userSets(kCutoff, 0.9f);  // tweaks store into the program too
    userSets(kAttack, 0.7f);
    // The tweak has overwritten the stored value, so a reset that read the program again would
    // only find 0.9.
    ASSERT_EQ(s.instrument().value(300, kCutoff), 0.9f);
    editor->idle();
    // The log is emptied so that it holds just what the two resets report.
    testing_support::hostLog().automated.clear();
    for (int tag : {kCutoff, kAttack}) {
        const gui::CRect r = control(tag)->getViewSize();
        // The double-click flag on the press is what asks for the reset; a plain press would start
        // a drag.
        frame()->mouseDown({r.left + 2, r.top + 2}, gui::kLButton | gui::kDoubleClick);
        frame()->mouseUp({r.left + 2, r.top + 2}, gui::kLButton);
    }
    EXPECT_EQ(s.getParameter(kCutoff), 0.6f);
    EXPECT_EQ(s.getParameter(kAttack), 0.2f);
    EXPECT_EQ(s.instrument().value(300, kCutoff), 0.6f);
    const auto& log = testing_support::hostLog().automated;
    ASSERT_EQ(log.size(), 2u);
    // A reset is reported to the host once for each control, with the restored value, like any
    // other change by the user.
    EXPECT_EQ(log[0], (std::pair<int, float>{kCutoff, 0.6f}));
    EXPECT_EQ(log[1], (std::pair<int, float>{kAttack, 0.2f}));
}

TEST_F(EditorTest, AHeldStepButtonKeepsStepping) {
    // The lambda below captures nothing, and a static variable can be read without a capture. Time
    // moves only when the loop sets it, so the test does not depend on the speed of the machine.
    static double now = 0.0;
    gui::setClock([] { return now; });
    auto& s = makeOpen();
    s.setProgram(10);
    editor->idle();
    testing_support::hostLog().automated.clear();
    const gui::CRect r = control(kIncPatchBtn)->getViewSize();
    frame()->mouseDown({r.left + 2, r.top + 2}, gui::kLButton);
    for (int ms = 0; ms <= 600; ms += 20) {  // 0.4 s, then a repeat every 80 ms
        now = ms / 1000.0;
        editor->idle();
    }
    frame()->mouseUp({r.left + 2, r.top + 2}, gui::kLButton);
    editor->idle();
    // The clock is shared by the whole toolkit, so the test's own must not stay in place.
    gui::setClock(nullptr);
    // The press itself steps once, and repeats follow at 400, 480 and 560 ms; the next one, at
    // 640, is past the end. That takes program 10 to 14.
    EXPECT_EQ(s.currentProgram(), 10 + 1 + 3);
    int presses = 0;
    for (const auto& [index, value] : testing_support::hostLog().automated)
        presses += index == kIncPatchBtn && value == 1.f;
    // The host hears a press for each of the four steps, not just the one made with the mouse.
    EXPECT_EQ(presses, 4);
}
