#pragma once
// The controls of the toolkit: image knob, vertical slider, kick and on/off
// buttons, text display, text field and pop-up menu.
#include <string>
#include <vector>

#include "platform/gui/Gui.h"

namespace gui {

// A knob drawn from a vertical strip of sub-images; the value 0..1 picks the
// image. Dragged vertically: up raises the value, 200 pixels for the range,
// ten times finer while Shift is held. A double-click or a Ctrl-click sets
// the default value; the wheel steps a hundredth of the range.
class CAnimKnob : public CControl {
public:
    CAnimKnob(const CRect& size, CControlListener* listener, int tag, int subPixmaps, int heightOfOneImage,
              CBitmap* background, CPoint offset = {});
    ~CAnimKnob() override;
    void draw(CDrawContext* context) override;
    bool onMouseDown(CPoint where, int buttons) override;
    void onMouseMoved(CPoint where, int buttons) override;
    void onMouseUp(CPoint where, int buttons) override;
    bool onWheel(CPoint where, int steps) override;
    int frameIndex() const;  // sub-image shown for the current value

    static constexpr float kDragRange = 200.f;  // pixels for the whole range

private:
    int subPixmaps_;
    int heightOfOneImage_;
    CBitmap* bitmap_;
    CPoint offset_;
    int startY_ = 0;
    float startValue_ = 0.f;
    bool fine_ = false;  // Shift held at the anchor
    bool dragging_ = false;
    int lastY_ = 0;
};

// Fraction of the normal drag speed while Shift is held.
constexpr float kFineDragFactor = 0.1f;
// A press that asks for a control's default value (double-click, Ctrl-click).
inline bool isResetPress(int buttons) { return (buttons & kLButton) && (buttons & (kDoubleClick | kControl)); }

enum SliderStyle { kBottom = 1 << 0, kTop = 1 << 1 };

// A vertical slider: a handle image travelling over a background image
// between two y positions; with kBottom the minimum is at the bottom. A click
// puts the handle's centre at the pointer, dragging follows it. With Shift
// held the handle stays where it is and moves at a tenth of the pointer's
// speed (and the rest of that drag moves relative to the pointer). A
// double-click or a Ctrl-click sets the default value; the wheel steps a
// hundredth of the range.
class CVerticalSlider : public CControl {
public:
    CVerticalSlider(const CRect& size, CControlListener* listener, int tag, int minPos, int maxPos, CBitmap* handle,
                    CBitmap* background, CPoint offset = {}, int style = kBottom);
    ~CVerticalSlider() override;
    void draw(CDrawContext* context) override;
    bool onMouseDown(CPoint where, int buttons) override;
    void onMouseMoved(CPoint where, int buttons) override;
    void onMouseUp(CPoint where, int buttons) override;
    bool onWheel(CPoint where, int steps) override;
    int handleTop() const;  // y of the handle's top edge for the current value

private:
    float valueAt(int y) const;
    int minPos_, maxPos_;  // handle's top edge at the top and at the bottom of its travel
    CBitmap* handle_;
    CBitmap* background_;
    CPoint offset_;
    int style_;
    bool relative_ = false;  // this drag moves by pointer distance, not to the pointer
    bool fine_ = false;
    bool dragging_ = false;
    int anchorY_ = 0;
    int lastY_ = 0;
    float anchorValue_ = 0.f;
};

// A button that is 1 while held and 0 after release; the listener hears both.
// Two sub-images: released above, pressed below. A repeating button, held,
// sends 1 again after kRepeatDelay seconds and then every kRepeatInterval.
class CKickButton : public CControl {
public:
    CKickButton(const CRect& size, CControlListener* listener, int tag, int heightOfOneImage, CBitmap* bitmap,
                CPoint offset = {});
    ~CKickButton() override;
    void draw(CDrawContext* context) override;
    bool onMouseDown(CPoint where, int buttons) override;
    void onMouseMoved(CPoint where, int buttons) override;
    void onMouseUp(CPoint where, int buttons) override;
    void onHeldIdle() override;
    void setRepeating(bool on) { repeating_ = on; }
    bool isRepeating() const { return repeating_; }

    static constexpr double kRepeatDelay = 0.4;
    static constexpr double kRepeatInterval = 0.08;

private:
    int heightOfOneImage_;
    CBitmap* bitmap_;
    CPoint offset_;
    bool repeating_ = false;
    bool held_ = false;
    double nextRepeat_ = 0.0;
};

// A button that toggles between 0 and 1 on each click. Off above, on below.
class COnOffButton : public CControl {
public:
    COnOffButton(const CRect& size, CControlListener* listener, int tag, CBitmap* bitmap);
    ~COnOffButton() override;
    void draw(CDrawContext* context) override;
    bool onMouseDown(CPoint where, int buttons) override;

private:
    CBitmap* bitmap_;
};

// Shows text in a rectangle with font, colours and alignment. Defaults: white
// text on black with a black frame, centred.
class CParamDisplay : public CControl {
public:
    CParamDisplay(const CRect& size, CBitmap* background = nullptr, int style = 0);
    CParamDisplay(const CRect& size, CControlListener* listener, int tag, CBitmap* background, int style);
    ~CParamDisplay() override;

    void setFont(int fontNumber) {
        font_ = fontNumber;
        setDirty();
    }
    int getFont() const { return font_; }
    void setFontColor(CColor c) {
        fontColor_ = c;
        setDirty();
    }
    CColor getFontColor() const { return fontColor_; }
    void setBackColor(CColor c) {
        backColor_ = c;
        setDirty();
    }
    CColor getBackColor() const { return backColor_; }
    void setFrameColor(CColor c) {
        frameColor_ = c;
        setDirty();
    }
    CColor getFrameColor() const { return frameColor_; }
    void setHoriAlign(HoriAlign a) {
        align_ = a;
        setDirty();
    }
    HoriAlign getHoriAlign() const { return align_; }

    void draw(CDrawContext* context) override;

protected:
    void drawBack(CDrawContext* context);
    void drawString(CDrawContext* context, const std::string& text, double scrollX = 0.0);

    CBitmap* background_;
    int style_;
    int font_ = kNormalFontSmall;
    CColor fontColor_ = kWhiteCColor;
    CColor backColor_ = kBlackCColor;
    CColor frameColor_ = kBlackCColor;
    HoriAlign align_ = kCenterText;
};

// A one-line text field edited in place: a click gives it the keyboard focus,
// Return, a click elsewhere or loss of focus end the editing, keep the text
// and tell the listener. Escape restores the text from before the editing.
class CTextEdit : public CParamDisplay {
public:
    static constexpr std::size_t kMaxTextLength = 254;

    CTextEdit(const CRect& size, CControlListener* listener, int tag, const char* text = nullptr,
              CBitmap* background = nullptr, int style = 0);
    ~CTextEdit() override;

    void setText(const char* text);  // cut to kMaxTextLength
    // Copies the text out; the buffer must hold kMaxTextLength + 1 bytes.
    void getText(char* text) const;
    const std::string& text() const { return text_; }
    bool isEditing() const { return editing_; }
    std::size_t caret() const { return caret_; }

    void draw(CDrawContext* context) override;
    bool onMouseDown(CPoint where, int buttons) override;
    bool onKey(const KeyEvent& key) override;
    void takeFocus() override;
    void looseFocus() override;

private:
    void endEditing(bool keep);
    std::string text_;
    std::string before_;
    bool editing_ = false;
    std::size_t caret_ = 0;
    double scrollX_ = 0.0;
};

// A pop-up list of up to 1024 text entries. The closed menu shows the current
// entry; a click opens the list over the frame; picking entry k makes it
// current, sets the value to k and tells the listener.
class COptionMenu : public CParamDisplay {
public:
    static constexpr int kMaxEntries = 1024;
    static constexpr std::size_t kMaxEntryLength = 255;

    COptionMenu(const CRect& size, CControlListener* listener, int tag, CBitmap* background = nullptr,
                CBitmap* bgWhenClick = nullptr, int style = 0);
    ~COptionMenu() override;

    // Appends at position -1, otherwise inserts before position (moving the
    // current entry along when it lies at or after it). The first entry added
    // becomes current. False when full or the position is out of range.
    bool addEntry(const char* text, int position = -1);
    bool removeEntry(int index);
    bool removeAllEntry();
    int getNbEntries() const { return static_cast<int>(entries_.size()); }
    const char* getEntry(int index) const;
    int getCurrent() const { return current_; }
    // Out-of-range positions are ignored; a valid one marks the menu dirty.
    bool setCurrent(int index);

    void draw(CDrawContext* context) override;
    bool onMouseDown(CPoint where, int buttons) override;
    // The wheel picks the entry above (up) or below, stopping at the ends.
    bool onWheel(CPoint where, int steps) override;
    // Called by the frame's pop-up list when the user picks an entry.
    void pick(int index);

private:
    std::vector<std::string> entries_;
    int current_ = -1;
    CBitmap* bgWhenClick_;
};

}  // namespace gui
