/*
 * Turns mouse, wheel and key input on the panel's widgets into values and draws those values back,
 * from picture strips, a moving handle or text. A press stores the state of the gesture (anchor,
 * speed, held flag), the moves work from it, and the release ends it. Input handlers store the new
 * value first and then call notifyChanged, while setters such as setText and setCurrent only mark
 * the control dirty. Text fields and menus work with the frame for focus and popup, and let go of
 * it in their destructors.
 */
#include "platform/gui/Controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/gui/Frame.h"

namespace gui {

namespace {
// Takes a share in a bitmap for the life of a control; a null bitmap is allowed. Each keep in a
// constructor needs its release in the matching destructor, or the count goes out of balance.
void keep(CBitmap* b) {
    if (b) b->remember();
}
void release(CBitmap* b) {
    if (b) b->forget();
}
}  // namespace

// ---------------------------------------------------------------------------

CAnimKnob::CAnimKnob(const CRect& size, CControlListener* listener, int tag, int subPixmaps, int heightOfOneImage,
                     CBitmap* background, CPoint offset)
    : CControl(size, listener, tag),
      subPixmaps_(std::max(1, subPixmaps)),
      heightOfOneImage_(heightOfOneImage),
      bitmap_(background),
      offset_(offset) {
    keep(bitmap_);
}

CAnimKnob::~CAnimKnob() { release(bitmap_); }

// Maps the value to a picture number, rounding to the nearest by adding 0.5 before the cast. With
// 64 pictures and a range of 0 to 1, the value 0.5 gives 31.5 + 0.5 = 32. An empty range divides
// by 1 instead of 0, and the clamp keeps the result inside the strip.
int CAnimKnob::frameIndex() const {
    const float v = (value_ - min_) / (max_ - min_ > 0.f ? max_ - min_ : 1.f);
    const int i = static_cast<int>(v * static_cast<float>(subPixmaps_ - 1) + 0.5f);
    return std::clamp(i, 0, subPixmaps_ - 1);
}

void CAnimKnob::draw(CDrawContext* context) {
    // The pictures are stacked downwards, so a picture's number times its height is the row it
    // starts on.
    context->drawBitmap(bitmap_, size_, offset_.x, offset_.y + frameIndex() * heightOfOneImage_);
}

bool CAnimKnob::onMouseDown(CPoint where, int buttons) {
    if (!(buttons & kLButton)) return false;
    // A reset is finished with the press itself: no drag is started, so moves that follow leave
    // the default in place.
    if (isResetPress(buttons)) {
        const float old = value_;
        setValue(default_);
        if (value_ != old) notifyChanged();
        return false;
    }
    // Moves are measured from this anchor, not added up step by step, so rounding does not build
    // up over a long drag.
    startY_ = lastY_ = where.y;
    startValue_ = value_;
    fine_ = (buttons & kShift) != 0;
    dragging_ = true;
    return true;
}

void CAnimKnob::onMouseMoved(CPoint where, int buttons) {
    if (!dragging_) return;
    // Shift pressed or let go mid-drag: the move since the last position
    // already goes at the new speed, from the value reached there.
    const bool fine = (buttons & kShift) != 0;
    if (fine != fine_) {
        startY_ = lastY_;
        startValue_ = value_;
        fine_ = fine;
    }
    lastY_ = where.y;
    const float speed = fine_ ? kFineDragFactor : 1.f;
    // Screen y grows downwards, so moving up raises the value. Without Shift, kDragRange pixels
    // cover the whole range; half of that distance adds half of the range to startValue_.
    const float v = startValue_ + static_cast<float>(startY_ - where.y) * (max_ - min_) / kDragRange * speed;
    const float old = value_;
    setValue(v);
    // The comparison uses what setValue really stored, so a move that leaves the value as it was
    // does not reach the listener.
    if (value_ != old) notifyChanged();
}

void CAnimKnob::onMouseUp(CPoint where, int buttons) {
    // The release position still counts as a move, which has to come before dragging_ is cleared
    // because onMouseMoved ignores moves outside a drag.
    onMouseMoved(where, buttons);
    dragging_ = false;
}

bool CAnimKnob::onWheel(CPoint where, int steps) {
    const float old = value_;
    setValue(value_ + static_cast<float>(steps) * (max_ - min_) / 100.f);
    if (value_ != old) notifyChanged();
    return true;
}

// ---------------------------------------------------------------------------

CVerticalSlider::CVerticalSlider(const CRect& size, CControlListener* listener, int tag, int minPos, int maxPos,
                                 CBitmap* handle, CBitmap* background, CPoint offset, int style)
    : CControl(size, listener, tag),
      minPos_(minPos),
      maxPos_(std::max(minPos, maxPos)),
      handle_(handle),
      background_(background),
      offset_(offset),
      style_(style) {
    keep(handle_);
    keep(background_);
}

CVerticalSlider::~CVerticalSlider() {
    release(handle_);
    release(background_);
}

// Gives the y of the handle's top edge, from minPos_ to maxPos_. With kBottom the minimum lies at
// the lower end: for positions 10 to 110 and a value of 0.25 in 0 to 1, the top is at 35 without
// kBottom and at 85 with it.
int CVerticalSlider::handleTop() const {
    float v = (value_ - min_) / (max_ - min_ > 0.f ? max_ - min_ : 1.f);
    if (style_ & kBottom) v = 1.f - v;
    return minPos_ + static_cast<int>(std::lround(v * static_cast<float>(maxPos_ - minPos_)));
}

void CVerticalSlider::draw(CDrawContext* context) {
    if (background_) context->drawBitmap(background_, size_, offset_.x, offset_.y);
    if (handle_) {
        const int top = handleTop();
        CRect h(size_.left, top, size_.left + handle_->getWidth(), top + handle_->getHeight());
        // Clipping to the control's own rectangle keeps a handle near the end of its travel from
        // painting over its neighbours.
        context->drawBitmap(handle_, h.intersect(size_), 0, 0);
    }
}

// The inverse of handleTop, with the handle centred on the pointer. For positions 10 to 110 and a
// handle 20 high, y = 45 gives (45 - 10 - 10) / 100 = 0.25, or 0.75 with kBottom. Pointers beyond
// the ends are clamped, and a slider without travel does not divide by zero.
float CVerticalSlider::valueAt(int y) const {
    const int handleH = handle_ ? handle_->getHeight() : 0;
    const int travel = maxPos_ - minPos_;
    float v = travel > 0 ? static_cast<float>(y - handleH / 2 - minPos_) / static_cast<float>(travel) : 0.f;
    v = std::clamp(v, 0.f, 1.f);
    if (style_ & kBottom) v = 1.f - v;
    return min_ + v * (max_ - min_);
}

bool CVerticalSlider::onMouseDown(CPoint where, int buttons) {
    if (!(buttons & kLButton)) return false;
    if (isResetPress(buttons)) {
        const float old = value_;
        setValue(default_);
        if (value_ != old) notifyChanged();
        return false;
    }
    dragging_ = true;
    // A plain press makes the handle jump to the pointer; a press with Shift leaves it where it is
    // and moves it relative to this point.
    relative_ = (buttons & kShift) != 0;
    fine_ = relative_;
    anchorY_ = lastY_ = where.y;
    anchorValue_ = value_;
    // Applies the press position at once. It needs dragging_ and the anchor set above; in relative
    // mode the distance is zero and the value stays.
    onMouseMoved(where, buttons);
    return true;
}

void CVerticalSlider::onMouseMoved(CPoint where, int buttons) {
    if (!dragging_) return;
    const bool fine = (buttons & kShift) != 0;
    // A change of Shift during the drag sets a new anchor at the last position, so the value does
    // not leap when the speed changes. relative_ then stays on until the next press, even after
    // Shift is let go, since going back to valueAt would make the handle jump to the pointer.
    if (fine != fine_ || (fine && !relative_)) {
        anchorY_ = lastY_;
        anchorValue_ = value_;
        fine_ = fine;
        relative_ = true;
    }
    lastY_ = where.y;
    float v;
    if (relative_) {
        const int travel = std::max(1, maxPos_ - minPos_);
        // Moving up raises the value only when the minimum is at the bottom. With a travel of 100,
        // a range of 0 to 1 and kBottom, 10 pixels up adds 0.1 at normal speed.
        const float up = (style_ & kBottom) ? 1.f : -1.f;
        v = anchorValue_ + up * static_cast<float>(anchorY_ - where.y) / static_cast<float>(travel) * (max_ - min_) *
                               (fine_ ? kFineDragFactor : 1.f);
    } else {
        v = valueAt(where.y);
    }
    const float old = value_;
    setValue(v);
    if (value_ != old) notifyChanged();
}

void CVerticalSlider::onMouseUp(CPoint where, int buttons) {
    onMouseMoved(where, buttons);
    dragging_ = false;
}

bool CVerticalSlider::onWheel(CPoint where, int steps) {
    const float old = value_;
    setValue(value_ + static_cast<float>(steps) * (max_ - min_) / 100.f);
    if (value_ != old) notifyChanged();
    return true;
}

// ---------------------------------------------------------------------------

CKickButton::CKickButton(const CRect& size, CControlListener* listener, int tag, int heightOfOneImage, CBitmap* bitmap,
                         CPoint offset)
    : CControl(size, listener, tag), heightOfOneImage_(heightOfOneImage), bitmap_(bitmap), offset_(offset) {
    keep(bitmap_);
}

CKickButton::~CKickButton() { release(bitmap_); }

void CKickButton::draw(CDrawContext* context) {
    const int sub = value_ > 0.5f ? heightOfOneImage_ : 0;
    context->drawBitmap(bitmap_, size_, offset_.x, offset_.y + sub);
}

// The press itself fires, without waiting for the release, and sets the time of the first repeat,
// which comes after the longer of the waits only if kRepeatDelay exceeds kRepeatInterval.
bool CKickButton::onMouseDown(CPoint where, int buttons) {
    if (!(buttons & kLButton)) return false;
    held_ = true;
    nextRepeat_ = clockSeconds() + kRepeatDelay;
    setValue(1.f);
    notifyChanged();
    return true;
}

void CKickButton::onMouseMoved(CPoint where, int buttons) {}

// Goes back to 0 wherever the pointer is let go, so the button cannot stay down after a release
// outside its rectangle.
void CKickButton::onMouseUp(CPoint where, int buttons) {
    held_ = false;
    setValue(0.f);
    notifyChanged();
}

// Sends the value 1 again while the button is held, with no 0 in between, so a listener has to
// count notifications rather than changes of value.
void CKickButton::onHeldIdle() {
    if (!repeating_ || !held_) return;
    const double now = clockSeconds();
    // At most one repeat per idle: a host that idles slowly gets fewer, not a burst.
    if (now < nextRepeat_) return;
    nextRepeat_ += kRepeatInterval;
    // Repeats that were missed are dropped. With an interval of 0.1 s, a repeat due at 1.0 and an
    // idle at 1.35, the next time would be 1.1, already past, so it becomes 1.45.
    if (nextRepeat_ <= now) nextRepeat_ = now + kRepeatInterval;
    setValue(1.f);
    notifyChanged();
}

// ---------------------------------------------------------------------------

COnOffButton::COnOffButton(const CRect& size, CControlListener* listener, int tag, CBitmap* bitmap)
    : CControl(size, listener, tag), bitmap_(bitmap) {
    keep(bitmap_);
}

COnOffButton::~COnOffButton() { release(bitmap_); }

void COnOffButton::draw(CDrawContext* context) {
    // The picture for "on" lies one control height below the one for "off", so the bitmap has to
    // match the size of the control.
    const int sub = value_ > 0.5f ? size_.height() : 0;
    context->drawBitmap(bitmap_, size_, 0, sub);
}

bool COnOffButton::onMouseDown(CPoint where, int buttons) {
    if (!(buttons & kLButton)) return false;
    // Toggles on the press and keeps no held state, so the release has nothing to do.
    setValue(value_ > 0.5f ? 0.f : 1.f);
    notifyChanged();
    return false;
}

// ---------------------------------------------------------------------------

CParamDisplay::CParamDisplay(const CRect& size, CBitmap* background, int style)
    : CParamDisplay(size, nullptr, -1, background, style) {}

CParamDisplay::CParamDisplay(const CRect& size, CControlListener* listener, int tag, CBitmap* background, int style)
    : CControl(size, listener, tag), background_(background), style_(style) {
    keep(background_);
}

CParamDisplay::~CParamDisplay() { release(background_); }

void CParamDisplay::drawBack(CDrawContext* context) {
    if (background_) {
        context->drawBitmap(background_, size_, 0, 0);
    } else {
        context->fillRect(size_, backColor_);
        context->frameRect(size_, frameColor_);
    }
}

void CParamDisplay::drawString(CDrawContext* context, const std::string& text, double scrollX) {
    // One pixel is left free on each side so that the text stays off the frame line.
    CRect inner(size_.left + 1, size_.top + 1, size_.right - 1, size_.bottom - 1);
    context->drawText(text, inner, font_, fontColor_, align_, scrollX);
}

void CParamDisplay::draw(CDrawContext* context) {
    drawBack(context);
    char text[32];
    // snprintf cuts a very long number to fit the buffer instead of writing past it.
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value_));
    drawString(context, text);
}

// ---------------------------------------------------------------------------

CTextEdit::CTextEdit(const CRect& size, CControlListener* listener, int tag, const char* text, CBitmap* background,
                     int style)
    : CParamDisplay(size, listener, tag, background, style) {
    setText(text);
}

CTextEdit::~CTextEdit() {
    // The frame must not keep a focus pointer to a control that is going away.
    if (frame_ && frame_->getFocusView() == this) frame_->setFocusView(nullptr);
}

// Cuts the text at kMaxTextLength bytes and pulls the caret back inside it. The listener is not
// told, and before_ is left alone, so Escape during an edit still returns to the text from when
// the edit began.
void CTextEdit::setText(const char* text) {
    text_ = text ? std::string(text, strnlen(text, kMaxTextLength)) : std::string();
    caret_ = std::min(caret_, text_.size());
    setDirty();
}

// The caller's buffer needs room for the text and its closing zero, up to kMaxTextLength + 1
// bytes.
void CTextEdit::getText(char* text) const {
    std::memcpy(text, text_.data(), text_.size());
    text[text_.size()] = 0;
}

void CTextEdit::draw(CDrawContext* context) {
    drawBack(context);
    CRect inner(size_.left + 1, size_.top + 1, size_.right - 1, size_.bottom - 1);
    if (!editing_) {
        scrollX_ = 0.0;
        drawString(context, text_);
        return;
    }
    // While editing the text is left-aligned and scrolled to keep the caret in view.
    const double caretX = context->textWidth(text_.substr(0, caret_), font_);
    // Three pixels are held back for the margins and the caret line. With a room of 40, a caret at
    // 55 scrolls the text to 15; moving the caret back to 10 then scrolls it to 10.
    const double room = inner.width() - 3.0;
    if (caretX - scrollX_ > room) scrollX_ = caretX - room;
    if (caretX - scrollX_ < 0.0) scrollX_ = caretX;
    context->drawText(text_, inner, font_, fontColor_, kLeftText, scrollX_);
    const int x = inner.left + 1 + static_cast<int>(std::lround(caretX - scrollX_));
    context->fillRect(CRect(x, inner.top + 1, x + 1, inner.bottom - 1).intersect(inner), fontColor_);
}

bool CTextEdit::onMouseDown(CPoint where, int buttons) {
    if (!(buttons & kLButton)) return false;
    if (frame_)
        frame_->setFocusView(this);
    else
        takeFocus();
    return false;
}

void CTextEdit::takeFocus() {
    // A second click during an edit must not replace before_, or Escape would restore half-typed
    // text.
    if (editing_) return;
    editing_ = true;
    before_ = text_;
    caret_ = text_.size();
    setDirty();
}

void CTextEdit::looseFocus() { endEditing(true); }

// Ends an edit once; a repeated call returns early and sends no second notification. The listener
// is told even when the old text was put back, and only after text and caret are final.
void CTextEdit::endEditing(bool keep) {
    if (!editing_) return;
    editing_ = false;
    if (!keep) text_ = before_;
    caret_ = text_.size();
    setDirty();
    notifyChanged();
}

bool CTextEdit::onKey(const KeyEvent& key) {
    if (!editing_) return false;
    switch (key.key) {
        case kKeyReturn:
        case kKeyTab:
            if (frame_)
                frame_->setFocusView(nullptr);
            else
                endEditing(true);
            return true;
        case kKeyEscape:
            // The old text goes back before the focus is given up, because looseFocus ends the
            // edit with whatever text_ holds then.
            text_ = before_;
            if (frame_)
                frame_->setFocusView(nullptr);
            else
                endEditing(true);
            return true;
        case kKeyBackspace:
            if (caret_ > 0) {
                text_.erase(caret_ - 1, 1);
                --caret_;
            }
            break;
        case kKeyDelete:
            if (caret_ < text_.size()) text_.erase(caret_, 1);
            break;
        case kKeyLeft:
            if (caret_ > 0) --caret_;
            break;
        case kKeyRight:
            if (caret_ < text_.size()) ++caret_;
            break;
        case kKeyHome: caret_ = 0; break;
        case kKeyEnd: caret_ = text_.size(); break;
        default:
            for (char c : key.text) {
                // Control characters are skipped. The cast keeps bytes from 128 up from looking
                // negative, and so being dropped, where char is signed.
                if (static_cast<unsigned char>(c) < 32 || c == 127) continue;
                if (text_.size() >= kMaxTextLength) break;
                text_.insert(caret_, 1, c);
                ++caret_;
            }
            break;
    }
    setDirty();
    // While editing, keys are reported as used even if they changed nothing.
    return true;
}

// ---------------------------------------------------------------------------

COptionMenu::COptionMenu(const CRect& size, CControlListener* listener, int tag, CBitmap* background,
                         CBitmap* bgWhenClick, int style)
    : CParamDisplay(size, listener, tag, background, style), bgWhenClick_(bgWhenClick) {
    keep(bgWhenClick_);
    // The value of a menu is the index of its entry, so the range has to reach the highest index
    // possible.
    setMax(static_cast<float>(kMaxEntries - 1));
    entries_.reserve(16);
}

COptionMenu::~COptionMenu() {
    // An open popup refers to this menu, so it is closed before the entries are destroyed.
    if (frame_ && frame_->popup() && frame_->popup()->menu() == this) frame_->closePopup();
    release(bgWhenClick_);
}

// Adds at the end for position -1 or the current count, else inserts before position. Returns
// false when the menu is full or the position is out of range.
bool COptionMenu::addEntry(const char* text, int position) {
    if (getNbEntries() >= kMaxEntries) return false;
    std::string entry = text ? std::string(text, strnlen(text, kMaxEntryLength)) : std::string();
    if (position == -1 || position == getNbEntries()) {
        entries_.push_back(std::move(entry));
    } else {
        if (position < 0 || position > getNbEntries()) return false;
        entries_.insert(entries_.begin() + position, std::move(entry));
        // Keeps the same entry selected: inserting at 0 while entry 0 is current moves current_ to
        // 1.
        if (current_ >= position) ++current_;
    }
    if (current_ < 0) current_ = 0;
    setDirty();
    return true;
}

bool COptionMenu::removeEntry(int index) {
    if (index < 0 || index >= getNbEntries()) return false;
    entries_.erase(entries_.begin() + index);
    // The selection stays on its entry where it can. Of three entries with 2 current, removing 0
    // makes it 1, the same text; removing 2 also gives 1, the new last entry. An empty menu has
    // -1.
    if (entries_.empty())
        current_ = -1;
    else if (current_ > index || current_ >= getNbEntries())
        --current_;
    setDirty();
    return true;
}

bool COptionMenu::removeAllEntry() {
    entries_.clear();
    current_ = -1;
    setDirty();
    return true;
}

// The pointer belongs to the entry and holds only until the list is changed.
const char* COptionMenu::getEntry(int index) const {
    if (index < 0 || index >= getNbEntries()) return nullptr;
    return entries_[index].c_str();
}

bool COptionMenu::setCurrent(int index) {
    if (index < 0 || index >= getNbEntries()) return false;
    current_ = index;
    setDirty();
    return true;
}

void COptionMenu::draw(CDrawContext* context) {
    drawBack(context);
    if (const char* e = getEntry(current_)) drawString(context, e);
}

bool COptionMenu::onMouseDown(CPoint where, int buttons) {
    if (!(buttons & kLButton) || entries_.empty()) return false;
    if (frame_) frame_->openPopup(this);
    return false;
}

bool COptionMenu::onWheel(CPoint where, int steps) {
    if (entries_.empty() || steps == 0) return true;
    // Positive steps go towards the first entry, and the clamp stops at both ends without wrapping
    // round.
    const int next = std::clamp(current_ - steps, 0, getNbEntries() - 1);
    if (next != current_) pick(next);
    return true;
}

// Brings current_, value_ and the listener into line; setCurrent alone changes only the selection
// shown. An index outside the list is ignored.
void COptionMenu::pick(int index) {
    if (index < 0 || index >= getNbEntries()) return;
    setCurrent(index);
    setValue(static_cast<float>(index));
    notifyChanged();
}

}  // namespace gui
