// The widget toolkit on its own: menus, text field, buttons, knobs, sliders,
// dirty marking and the pop-up list, in an off-screen frame.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/gui/Controls.h"
#include "platform/gui/Frame.h"

using namespace gui;

namespace {

// Logs each report as the tag and value the control had at that moment, so later changes don't
// alter earlier entries. Tests read the log in order and clear it where a new phase needs its own
// count.
struct Recorder : CControlListener {
    struct Change {
        int tag;
        float value;
    };
    std::vector<Change> changes;
    void valueChanged(CDrawContext* context, CControl* c) override {
        changes.push_back({c->getTag(), c->getValue()});
        // Passes the change on to the control with the same context, after logging it.
        c->update(context);
    }
};

// Fixture for the toolkit tests: one off-screen frame and one recorder, built fresh for each test.
// Controls handed to addView are not deleted by the tests, except the menu taken back with
// removeView.
class ToolkitTest : public ::testing::Test {
protected:
    // 532 by 544 is the size of the editor panel, so rectangles and mouse positions can be given
    // in panel coordinates.
    ToolkitTest() : frame(CRect(0, 0, 532, 544), nullptr, nullptr, CFrame::Backend::offscreen) {}
    // Sets only the text and leaves the key code at its default; key() below does the reverse.
    // Typed characters and editing keys thus arrive as separate events.
    KeyEvent text(const std::string& t) {
        KeyEvent k;
        k.text = t;
        return k;
    }
    KeyEvent key(VirtualKey v) {
        KeyEvent k;
        k.key = v;
        return k;
    }
    // Press and release at the same point with no move between, so a slider or knob gets no drag
    // from it.
    void click(int x, int y) {
        frame.mouseDown({x, y}, kLButton);
        frame.mouseUp({x, y}, kLButton);
    }
    // Declared before the frame because members are destroyed in reverse order: the recorder that
    // the controls point to outlives the frame.
    Recorder listener;
    CFrame frame;
};

// A knob (18 x 18, 105 frames) and a slider (a 66-pixel slot, travel 100..160)
// on the panel, and the drags the tests make on them.
class DragTest : public ToolkitTest {
protected:
    DragTest()
        : knob(new CAnimKnob(CRect(100, 100, 118, 118), &listener, 10, 105, 18, nullptr)),
          slider(new CVerticalSlider(CRect(200, 100, 207, 166), &listener, 15, 100, 160, nullptr, nullptr)) {
        frame.addView(knob);
        frame.addView(slider);
    }
    // One step of a drag: the mouse at (x, y) with these buttons, then the value.
    struct Step {
        enum Kind { Down, Move, Up } kind;
        int x, y, buttons;
        float expect;
    };
    void drag(CControl* control, std::initializer_list<Step> steps) {
        for (const Step& st : steps) {
            const CPoint at{st.x, st.y};
            if (st.kind == Step::Down)
                frame.mouseDown(at, st.buttons);
            else if (st.kind == Step::Move)
                frame.mouseMoved(at, st.buttons);
            else
                frame.mouseUp(at, st.buttons);
            EXPECT_NEAR(control->getValue(), st.expect, 1e-5) << st.x << "," << st.y << " buttons " << st.buttons;
        }
    }
    CAnimKnob* knob;
    CVerticalSlider* slider;
};

// Copies the labels in index order, so a whole menu can be compared with one expected list.
std::vector<std::string> entries(const COptionMenu& m) {
    std::vector<std::string> out;
    for (int i = 0; i < m.getNbEntries(); ++i) out.push_back(m.getEntry(i));
    return out;
}

}  // namespace

TEST_F(ToolkitTest, OptionMenuInsertsRemovesAndKeepsTheCurrentEntry) {
    COptionMenu m(CRect(0, 0, 50, 13), &listener, 7);
    EXPECT_EQ(m.getCurrent(), -1);
    EXPECT_TRUE(m.addEntry("a"));
    EXPECT_EQ(m.getCurrent(), 0);  // the first entry becomes current
    m.addEntry("b");
    m.addEntry("c");
    ASSERT_TRUE(m.setCurrent(1));
    // Inserting at or before the current entry moves it along; after it does not.
    m.addEntry("x", 1);
    // "x" went in at 1, the index of the current "b", so "b" moved to 2 and the selection moved
    // with it.
    EXPECT_EQ(entries(m), (std::vector<std::string>{"a", "x", "b", "c"}));
    EXPECT_EQ(m.getCurrent(), 2);
    m.addEntry("y", 3);
    // "y" at 3 lies behind the current entry, giving a, x, b, y, c with the selection still on
    // "b".
    EXPECT_EQ(m.getCurrent(), 2);
    // With five entries, 9 is past the end and -2 is negative. Both are refused and the count
    // stays five, which makes 5 the first bad index in the loop below.
    EXPECT_FALSE(m.addEntry("z", 9));
    EXPECT_FALSE(m.addEntry("z", -2));
    // Out-of-range selections are ignored.
    for (int bad : {-1, 5, 1000, std::numeric_limits<int>::min()}) {
        EXPECT_FALSE(m.setCurrent(bad));
        EXPECT_EQ(m.getCurrent(), 2);
    }
    EXPECT_TRUE(m.removeEntry(0));
    // Removing "a" ahead of the selection lowers the index from 2 to 1, so it still names "b".
    EXPECT_EQ(m.getCurrent(), 1);
    EXPECT_STREQ(m.getEntry(m.getCurrent()), "b");
    // Four entries remain, so 4 is one past the last: nothing is removed and the lookup gives
    // null.
    EXPECT_FALSE(m.removeEntry(4));
    EXPECT_EQ(m.getEntry(4), nullptr);
    m.removeAllEntry();
    EXPECT_EQ(m.getNbEntries(), 0);
    EXPECT_EQ(m.getCurrent(), -1);
}

TEST_F(ToolkitTest, OptionMenuHoldsAtMost1024EntriesOf255Characters) {
    COptionMenu m(CRect(0, 0, 50, 13), &listener, 7);
    for (int i = 0; i < 1024; ++i) ASSERT_TRUE(m.addEntry("e"));
    EXPECT_FALSE(m.addEntry("one too many"));
    // A full menu refuses an insertion at the front as well as an append, so no entry is pushed
    // out to make room.
    EXPECT_FALSE(m.addEntry("one too many", 0));
    EXPECT_EQ(m.getNbEntries(), 1024);
    m.removeAllEntry();
    const std::string longText(400, 'q');
    m.addEntry(longText.c_str());
    // An overlong label is cut to the limit, not refused: 400 characters go in and kMaxEntryLength
    // remain.
    EXPECT_EQ(std::string(m.getEntry(0)).size(), COptionMenu::kMaxEntryLength);
}

TEST_F(ToolkitTest, ValuesStayInRangeAndNanReadsAsMinimum) {
    CKickButton b(CRect(0, 0, 10, 10), &listener, 1, 10, nullptr);
    // NaN compares false with everything, so a clamp built on comparisons alone could let it
    // through; it has to come out as the minimum.
    b.setValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(b.getValue(), 0.f);
    b.setValue(7.f);
    EXPECT_EQ(b.getValue(), 1.f);
    b.setValue(-std::numeric_limits<float>::infinity());
    EXPECT_EQ(b.getValue(), 0.f);
    // -1 is the answer for what an int can't hold: NaN, or 3e9, which exceeds 2147483647. Ordinary
    // values are cut toward zero, so -0.7 gives 0 and can't be mistaken for that answer.
    EXPECT_EQ(truncToInt(std::numeric_limits<float>::quiet_NaN()), -1);
    EXPECT_EQ(truncToInt(3e9f), -1);
    EXPECT_EQ(truncToInt(-0.7f), 0);
    EXPECT_EQ(truncToInt(132.9f), 132);
}

TEST_F(ToolkitTest, KickButtonIsOneWhileHeldAndOnOffButtonToggles) {
    auto* kick = new CKickButton(CRect(10, 10, 46, 24), &listener, 6, 14, nullptr);
    auto* onoff = new COnOffButton(CRect(60, 10, 96, 24), &listener, 43, nullptr);
    frame.addView(kick);
    frame.addView(onoff);
    frame.mouseDown({20, 15}, kLButton);
    EXPECT_EQ(kick->getValue(), 1.f);
    frame.mouseMoved({200, 200}, kLButton);
    // The release lands far outside the button and must still reach it, or the button would stay
    // at 1.
    frame.mouseUp({200, 200}, kLButton);
    EXPECT_EQ(kick->getValue(), 0.f);
    click(70, 15);
    click(70, 15);
    // Two reports per control: the kick button's press and release, then the on/off button's two
    // clicks. The move while holding adds none.
    ASSERT_EQ(listener.changes.size(), 4u);
    EXPECT_EQ(listener.changes[0].tag, 6);
    EXPECT_EQ(listener.changes[0].value, 1.f);
    EXPECT_EQ(listener.changes[1].value, 0.f);
    EXPECT_EQ(listener.changes[2].tag, 43);
    EXPECT_EQ(listener.changes[2].value, 1.f);
    EXPECT_EQ(listener.changes[3].value, 0.f);
}

TEST_F(DragTest, KnobAndSliderFollowVerticalDrags) {
    using S = Step;
    knob->setValue(0.5f);
    // 50 pixels up are a quarter of the range, far outside the knob too: still captured.
    drag(knob, {{S::Down, 109, 109, kLButton, 0.5f},
                {S::Move, 300, 59, kLButton, 0.75f},
                {S::Move, 109, 0, kLButton, 1.f},
                {S::Up, 109, 0, kLButton, 1.f}});
    EXPECT_EQ(knob->frameIndex(), 104);
    knob->setValue(0.f);
    EXPECT_EQ(knob->frameIndex(), 0);
    knob->setValue(0.5f);
    EXPECT_EQ(knob->frameIndex(), 52);

    // Without a handle image the travel is the slot's: bottom is 0, top is 1.
    const struct {
        int y;
        float value;
        int handleTop;
    } clicks[] = {{165, 0.f, 160}, {100, 1.f, 100}, {130, 0.5f, 130}};
    for (const auto& c : clicks) {
        click(203, c.y);
        EXPECT_NEAR(slider->getValue(), c.value, 1e-6) << c.y;
        EXPECT_EQ(slider->handleTop(), c.handleTop) << c.y;
    }
}

TEST_F(ToolkitTest, TextFieldEditsWithTheKeyboardAndReportsWhenEditingEnds) {
    auto* edit = new CTextEdit(CRect(41, 79, 186, 92), &listener, 3, "");
    frame.addView(edit);
    click(100, 85);
    ASSERT_TRUE(edit->isEditing());
    EXPECT_EQ(frame.getFocusView(), edit);
    // The text goes "Helo", "Hello" after the insertion before the "o", "Hello world", "Hello
    // worl" after Backspace, and "ello worl" once Home and Delete have taken the "H".
    frame.key(text("Helo"));
    frame.key(key(kKeyLeft));
    frame.key(text("l"));
    frame.key(key(kKeyEnd));
    frame.key(text(" world"));
    frame.key(key(kKeyBackspace));
    frame.key(key(kKeyHome));
    frame.key(key(kKeyDelete));
    // Typing alone reports nothing; the listener hears of the new text only when editing ends.
    EXPECT_TRUE(listener.changes.empty());
    frame.key(key(kKeyReturn));
    EXPECT_FALSE(edit->isEditing());
    // One byte more than the longest text, for the terminating zero.
    char out[CTextEdit::kMaxTextLength + 1];
    edit->getText(out);
    EXPECT_STREQ(out, "ello worl");
    ASSERT_EQ(listener.changes.size(), 1u);
    EXPECT_EQ(listener.changes[0].tag, 3);

    // Escape restores the text from before; a click elsewhere ends the editing.
    click(100, 85);
    frame.key(text("xyz"));
    frame.key(key(kKeyEscape));
    edit->getText(out);
    EXPECT_STREQ(out, "ello worl");
    click(100, 85);
    frame.key(text("!"));
    click(300, 300);
    EXPECT_FALSE(edit->isEditing());
    edit->getText(out);
    EXPECT_STREQ(out, "ello worl!");
    // Three edits have ended, by Return, Escape and a click elsewhere. Escape counts too, although
    // it put the old text back.
    EXPECT_EQ(listener.changes.size(), 3u);
}

TEST_F(ToolkitTest, TextFieldKeeps254CharactersAndDrawsInsideItsRectangle) {
    auto* edit = new CTextEdit(CRect(41, 79, 186, 92), &listener, 3, "");
    frame.addView(edit);
    frame.redrawAll();
    // Sampled four pixels right of the field's edge at 186 before typing, so wide text that spills
    // over the edge would change it.
    const uint32_t outside = frame.pixel(190, 85);
    click(100, 85);
    frame.key(text(std::string(300, 'W')));
    frame.redrawDirty();
    frame.key(key(kKeyReturn));
    frame.redrawDirty();
    EXPECT_EQ(edit->text().size(), CTextEdit::kMaxTextLength);
    EXPECT_EQ(frame.pixel(190, 85), outside);
    EXPECT_EQ(frame.pixel(40, 85), 0u);
    // Text set by code obeys the same limit as typed text.
    edit->setText(std::string(1000, 'a').c_str());
    EXPECT_EQ(edit->text().size(), CTextEdit::kMaxTextLength);
}

TEST_F(ToolkitTest, ControlsAreDirtyUntilDrawnAndRedrawOnlyWhatChanged) {
    auto* knob = new CAnimKnob(CRect(100, 100, 118, 118), &listener, 10, 105, 18, nullptr);
    auto* menu = new COptionMenu(CRect(200, 200, 250, 213), &listener, 27);
    menu->addEntry("one");
    menu->addEntry("two");
    frame.addView(knob);
    frame.addView(menu);
    EXPECT_TRUE(knob->isDirty());
    frame.redrawDirty();
    EXPECT_FALSE(knob->isDirty());
    EXPECT_FALSE(menu->isDirty());
    knob->setValue(0.3f);
    EXPECT_TRUE(knob->isDirty());
    knob->setValue(knob->getValue());
    frame.redrawDirty();
    // Setting the value it already has must not mark a clean knob dirty, or unchanged controls
    // would be redrawn.
    knob->setValue(knob->getValue());
    EXPECT_FALSE(knob->isDirty());
    menu->setCurrent(1);
    EXPECT_TRUE(menu->isDirty());
    // A refused selection leaves the current entry as it was.
    EXPECT_FALSE(menu->setCurrent(5));
    frame.redrawDirty();
    EXPECT_FALSE(menu->isDirty());
}

TEST_F(ToolkitTest, PopUpListOf133EntriesStaysInsideThePanelAndReachesEveryEntry) {
    auto* menu = new COptionMenu(CRect(41, 522, 177, 535), &listener, 27);
    menu->setFont(kNormalFontSmaller);
    for (int i = 0; i < 133; ++i) {
        const std::string t = std::to_string(i + 1) + ". Dist + Sub + Crossfade Fln + Filter Bank B2";
        menu->addEntry(t.c_str());
    }
    frame.addView(menu);
    click(100, 528);
    PopupList* pop = frame.popup();
    ASSERT_NE(pop, nullptr);
    const CRect panel = frame.getViewSize();
    // A rectangle equal to its intersection with the panel lies wholly inside it. The menu sits at
    // 522 to 535 of 544, so a long list can't simply hang below it.
    EXPECT_EQ(pop->rect().intersect(panel), pop->rect());
    EXPECT_TRUE(pop->scrolls());
    // Every entry can be brought into view, and its cell lies inside the list.
    std::vector<bool> seen(133, false);
    for (int step = 0; step < 200; ++step) {
        for (int i = 0; i < 133; ++i) {
            const CRect r = pop->entryRect(i);
            // An empty rectangle means the entry is scrolled out of view at this step.
            if (r.isEmpty()) continue;
            EXPECT_EQ(r.intersect(pop->rect()), r);
            seen[i] = true;
        }
        pop->scrollBy(1);
    }
    for (int i = 0; i < 133; ++i) EXPECT_TRUE(seen[i]) << i;

    // Keyboard: End goes to the last entry, Return picks it.
    frame.key(key(kKeyEnd));
    frame.key(key(kKeyUp));
    frame.key(key(kKeyReturn));
    EXPECT_EQ(frame.popup(), nullptr);
    // End selects index 132 and Up steps back to 131. The control's value is that same index as a
    // float.
    EXPECT_EQ(menu->getCurrent(), 131);
    EXPECT_EQ(menu->getValue(), 131.f);
    ASSERT_EQ(listener.changes.size(), 1u);
    EXPECT_EQ(listener.changes[0].value, 131.f);

    // A click on a shown entry picks that entry; a click outside only closes.
    click(100, 528);
    ASSERT_NE(frame.popup(), nullptr);
    // Counted from the first shown entry, since the list need not open at entry 0.
    const int target = frame.popup()->first() + 3;
    const CRect r = frame.popup()->entryRect(target);
    click(r.left + 5, r.top + 5);
    EXPECT_EQ(menu->getCurrent(), target);
    click(100, 528);
    click(5, 5);
    EXPECT_EQ(frame.popup(), nullptr);
    EXPECT_EQ(menu->getCurrent(), target);
    // One report from the keyboard and one from the click on an entry; closing by an outside click
    // adds none.
    EXPECT_EQ(listener.changes.size(), 2u);
}

TEST_F(ToolkitTest, ShortMenusOpenInColumnsWithoutScrolling) {
    auto* menu = new COptionMenu(CRect(337, 522, 473, 535), &listener, 9);
    for (int i = 0; i < 121; ++i) menu->addEntry((std::to_string(i + 1) + ". Set").c_str());
    frame.addView(menu);
    click(400, 528);
    ASSERT_NE(frame.popup(), nullptr);
    EXPECT_FALSE(frame.popup()->scrolls());
    EXPECT_GT(frame.popup()->columns(), 1);
    EXPECT_EQ(frame.popup()->rect().intersect(frame.getViewSize()), frame.popup()->rect());
    for (int i = 0; i < 121; ++i) EXPECT_FALSE(frame.popup()->entryRect(i).isEmpty()) << i;
    // Press on the menu, drag into the list, release: picks the entry under the pointer.
    frame.closePopup();
    frame.mouseDown({400, 528}, kLButton);
    // The list is already open here, before any release: the press alone opens it, which lets one
    // gesture open and pick.
    const CRect r = frame.popup()->entryRect(40);
    frame.mouseMoved({r.left + 4, r.top + 4}, kLButton);
    frame.mouseUp({r.left + 4, r.top + 4}, kLButton);
    EXPECT_EQ(menu->getCurrent(), 40);
}

TEST_F(ToolkitTest, RemovingAMenuClosesItsPopUpAndViewsLeaveTheFrameIntact) {
    auto* menu = new COptionMenu(CRect(41, 522, 177, 535), &listener, 27);
    menu->addEntry("a");
    frame.addView(menu);
    click(100, 528);
    ASSERT_NE(frame.popup(), nullptr);
    // Removed while its list is open, the menu must take the list along, or the frame would keep a
    // pop-up for a menu about to be deleted.
    EXPECT_TRUE(frame.removeView(menu));
    EXPECT_EQ(frame.popup(), nullptr);
    EXPECT_FALSE(frame.isChild(menu));
    EXPECT_FALSE(frame.removeView(menu));
    // After removeView the menu belongs to the test. The redraw that follows would touch freed
    // memory if the frame still held a pointer to it.
    delete menu;
    frame.redrawDirty();
}

TEST_F(ToolkitTest, TextOfAnyBytesDrawsWithoutBreakingTheContext) {
    EXPECT_EQ(displayText("Piano"), "Piano");
    EXPECT_EQ(displayText("Caf\xc3\xa9"), "Caf\xc3\xa9");  // UTF-8 kept
    EXPECT_EQ(displayText("Caf\xe9"), "Caf\xc3\xa9");      // Latin-1 converted
    EXPECT_EQ(displayText("a\x01\x1f\x7f"
                          "b"),
              "a   b");
    EXPECT_EQ(displayText("\xc3"), "\xc3\x83");                          // cut sequence
    EXPECT_EQ(displayText("\xed\xa0\x80"), "\xc3\xad\xc2\xa0\xc2\x80");  // surrogate
    auto* menu = new COptionMenu(CRect(10, 10, 150, 23), &listener, 27);
    menu->addEntry("\xff\xfe\x80 garbage \xc0\xaf");
    auto* edit = new CTextEdit(CRect(10, 30, 150, 43), &listener, 3, "\xe9t\xe9");
    frame.addView(menu);
    frame.addView(edit);
    frame.redrawAll();
    click(50, 35);
    frame.key(text("\xe4\xf6"));
    frame.redrawDirty();
    click(50, 16);
    frame.redrawDirty();
    EXPECT_EQ(cairo_status(frame.drawContext()->cairo()), CAIRO_STATUS_SUCCESS);
    // Later drawing still reaches the buffer.
    auto* box = new CParamDisplay(CRect(200, 200, 220, 220));
    box->setBackColor(CColor{200, 10, 10});
    frame.addView(box);
    frame.closePopup();
    frame.redrawDirty();
    EXPECT_EQ(frame.pixel(210, 203), 0xc80a0au);
}

TEST_F(DragTest, ShiftDragsATenthAsFarAndResetPressesRestoreTheDefault) {
    using S = Step;
    // Knob: 50 pixels are a quarter of the range, a fortieth with Shift; a move
    // after Shift changed goes at the new speed from the value reached.
    knob->setValue(0.5f);
    drag(knob, {{S::Down, 109, 109, kLButton | kShift, 0.5f},
                {S::Move, 109, 59, kLButton | kShift, 0.525f},
                {S::Move, 109, 9, kLButton, 0.775f},
                {S::Move, 109, 19, kLButton | kShift, 0.77f},
                {S::Up, 109, 69, kLButton | kShift, 0.745f}});

    // Slider: a Shift press leaves the handle where it is; 60 pixels (the
    // whole travel) then move a tenth of the range; Shift let go, the rest of
    // the drag moves at full speed from there.
    click(203, 130);
    ASSERT_NEAR(slider->getValue(), 0.5f, 1e-6);
    drag(slider, {{S::Down, 203, 165, kLButton | kShift, 0.5f},
                  {S::Move, 203, 105, kLButton | kShift, 0.6f},
                  {S::Move, 203, 135, kLButton, 0.1f},
                  {S::Up, 203, 135, kLButton, 0.1f}});

    // A double-click or a Ctrl-click sets the default value and starts no drag.
    knob->setDefaultValue(0.3f);
    slider->setDefaultValue(0.7f);
    struct Press {
        int x, y, buttons;
        CControl* control;
        float expect;
    } presses[] = {
        {109, 109, kLButton | kDoubleClick, knob, 0.3f},
        {109, 109, kLButton | kControl, knob, 0.3f},
        {203, 160, kLButton | kDoubleClick, slider, 0.7f},
        {203, 160, kLButton | kControl | kShift, slider, 0.7f},
    };
    for (const Press& p : presses) {
        p.control->setValue(0.f);
        listener.changes.clear();
        frame.mouseDown({p.x, p.y}, p.buttons);
        frame.mouseMoved({p.x, p.y - 30}, kLButton);
        frame.mouseUp({p.x, p.y - 30}, kLButton);
        EXPECT_EQ(p.control->getValue(), p.expect) << p.buttons;
        ASSERT_EQ(listener.changes.size(), 1u) << p.buttons;
        EXPECT_EQ(listener.changes[0].value, p.expect);
    }
}

TEST_F(ToolkitTest, WheelStepsMenusAndRepeatingButtonsRepeatWhileHeld) {
    auto* menu = new COptionMenu(CRect(10, 300, 100, 313), &listener, 27);
    for (const char* e : {"a", "b", "c"}) menu->addEntry(e);
    frame.addView(menu);
    frame.wheel({20, 305}, -1);
    frame.wheel({20, 305}, -1);
    frame.wheel({20, 305}, -1);  // already at the last entry: nothing
    EXPECT_EQ(menu->getCurrent(), 2);
    frame.wheel({20, 305}, 5);
    // Five steps back from index 2 stop at the first entry and make a single report.
    EXPECT_EQ(menu->getCurrent(), 0);
    ASSERT_EQ(listener.changes.size(), 3u);
    EXPECT_EQ(listener.changes[1].value, 2.f);
    EXPECT_EQ(listener.changes[2].value, 0.f);

    // Static because the lambda passed to setClock captures nothing and so can't read an ordinary
    // local variable.
    static double now = 100.0;
    setClock([] { return now; });
    auto* step = new CKickButton(CRect(10, 10, 21, 25), &listener, 45, 15, nullptr);
    auto* file = new CKickButton(CRect(40, 10, 76, 24), &listener, 6, 14, nullptr);
    step->setRepeating(true);
    frame.addView(step);
    frame.addView(file);
    for (CKickButton* b : {step, file}) {
        listener.changes.clear();
        frame.mouseDown({b->getViewSize().left + 2, 15}, kLButton);
        // Idles over one second: the first repeat after 0.4 s, then every 80 ms.
        for (int ms = 0; ms <= 1000; ms += 10) {
            now = 100.0 + ms / 1000.0;
            frame.idle();
        }
        frame.mouseUp({b->getViewSize().left + 2, 15}, kLButton);
        now += 1.0;
        frame.idle();  // released: no more
        std::size_t ones = 0;
        for (const auto& c : listener.changes) ones += c.value == 1.f;
        // The press gives one. Repeats at 0.40, 0.48 and so on up to 0.96 s add eight within the
        // second; the button not set to repeat stays at one.
        EXPECT_EQ(ones, b == step ? 1u + 8u : 1u) << b->getTag();
        EXPECT_EQ(listener.changes.back().value, 0.f);
        now = 200.0;
    }
    // The clock is set outside the fixture, so leaving it in place would run later tests on this
    // test's stopped time.
    setClock(nullptr);
}

namespace {
// Readout texts as an editor would give them: the tag and the value, none for tag 0.
struct TagReadout : ReadoutSource {
    std::string readoutText(const CControl& c) override {
        if (c.getTag() == 0) return "";
        return "tag " + std::to_string(c.getTag()) + " at " + std::to_string(static_cast<int>(c.getValue() * 100));
    }
};

// The frame's pixels as they are now.
std::vector<uint32_t> pixels(const CFrame& f) {
    std::vector<uint32_t> out;
    for (int y = 0; y < 544; ++y)
        for (int x = 0; x < 532; ++x) out.push_back(f.pixel(x, y));
    return out;
}
}  // namespace

TEST_F(ToolkitTest, ReadoutFollowsTheDraggedOrHoveredControlAndLeavesThePanelAsItWas) {
    TagReadout source;
    auto* knob = new CAnimKnob(CRect(100, 100, 118, 118), &listener, 10, 105, 18, nullptr);
    auto* slider = new CVerticalSlider(CRect(200, 4, 207, 70), &listener, 15, 4, 64, nullptr, nullptr);
    auto* silent = new CAnimKnob(CRect(300, 300, 318, 318), &listener, 0, 105, 18, nullptr);
    auto* edge = new CAnimKnob(CRect(514, 200, 532, 218), &listener, 11, 105, 18, nullptr);
    for (CView* v : std::initializer_list<CView*>{knob, slider, silent, edge}) frame.addView(v);
    frame.redrawAll();
    const std::vector<uint32_t> before = pixels(frame);
    frame.setReadoutSource(&source);

    // Hovering: the box sits centred above the control, over the panel.
    knob->setValue(0.5f);
    frame.mouseMoved({109, 109}, 0);
    frame.redrawDirty();
    EXPECT_EQ(frame.readout().text(), "tag 10 at 50");
    const CRect box = frame.readout().rect();
    EXPECT_EQ(box.bottom, 100 - ValueReadout::kGap);
    EXPECT_EQ(box.height(), ValueReadout::kHeight);
    EXPECT_NEAR((box.left + box.right) / 2.0, 109, 1.0);
    EXPECT_EQ(frame.pixel(box.left, box.top), 0xbebec8u);          // its frame
    EXPECT_EQ(frame.pixel(box.left + 1, box.top + 1), 0x18181cu);  // its background
    int lit = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left + 2; x < box.right - 2; ++x) lit += (frame.pixel(x, y) & 0xff) > 128;
    EXPECT_GT(lit, 20) << "no text in the box";

    // Dragging: the text follows the value, also with the pointer far away.
    frame.mouseDown({109, 109}, kLButton);
    frame.mouseMoved({400, 59}, kLButton);
    frame.redrawDirty();
    EXPECT_EQ(frame.readout().text(), "tag 10 at 75");
    frame.mouseUp({400, 59}, kLButton);
    frame.redrawDirty();
    EXPECT_EQ(frame.readout().text(), "") << "released outside every control";

    // No room above: below the control; at the panel's edge: shifted inside.
    frame.mouseMoved({203, 30}, 0);
    frame.redrawDirty();
    EXPECT_EQ(frame.readout().rect().top, 70 + ValueReadout::kGap);
    frame.mouseMoved({520, 210}, 0);
    frame.redrawDirty();
    EXPECT_EQ(frame.readout().rect().right, 532);

    // A control the source has no text for, and an open menu's list: none.
    frame.mouseMoved({309, 309}, 0);
    frame.redrawDirty();
    EXPECT_FALSE(frame.readout().visible());
    auto* menu = new COptionMenu(CRect(10, 10, 60, 23), &listener, 20);
    menu->addEntry("one");
    frame.addView(menu);
    frame.mouseMoved({109, 109}, 0);
    frame.openPopup(menu);
    frame.redrawDirty();
    EXPECT_FALSE(frame.readout().visible());
    frame.closePopup();

    // The pointer leaves the window: the panel is pixel for pixel as before.
    frame.removeView(menu);
    delete menu;
    knob->setValue(0.5f);
    frame.mouseLeft();
    frame.redrawDirty();
    EXPECT_FALSE(frame.readout().visible());
    EXPECT_EQ(pixels(frame), before);

    // A view removed while hovered leaves no readout behind.
    frame.mouseMoved({109, 109}, 0);
    frame.redrawDirty();
    EXPECT_TRUE(frame.readout().visible());
    frame.removeView(knob);
    delete knob;
    frame.redrawDirty();
    EXPECT_FALSE(frame.readout().visible());
}
