/*
 * Holds toolkit code that does not depend on the drawing back end: the clock, rectangle
 * arithmetic, font sizes, text clean-up and the value handling of controls. A value goes in
 * through setValue and leaves the control dirty until the frame draws it and calls drawn, which
 * records the value shown.
 */
#include "platform/gui/Gui.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/gui/Frame.h"

namespace gui {

namespace {
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
double (*gClock)() = steadySeconds;
}  // namespace

double clockSeconds() { return gClock(); }
void setClock(double (*clock)()) { gClock = clock ? clock : steadySeconds; }

CRect CRect::intersect(const CRect& o) const {
    CRect r(std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom));
    // Disjoint inputs give an inverted rectangle, such as left 20 and right 10; returning the zero
    // one makes empty results compare equal.
    if (r.isEmpty()) return CRect();
    return r;
}

CRect CRect::unite(const CRect& o) const {
    // Without these tests an empty (0,0,0,0) would stretch the result to the origin.
    if (isEmpty()) return o;
    if (o.isEmpty()) return *this;
    return CRect(std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom));
}

double fontPixelSize(int fontNumber) {
    static const double sizes[] = {12, 18, 14, 12, 11, 10, 9, 12};
    if (fontNumber < 0 || fontNumber >= static_cast<int>(sizeof sizes / sizeof sizes[0])) return 12;
    return sizes[fontNumber];
}

int truncToInt(float v, int fallback) {
    // Casting a float outside the int range is undefined. 2147483520 is the largest float below
    // 2^31 and gets the fallback as well.
    if (!std::isfinite(v) || v >= 2147483520.f || v <= -2147483520.f) return fallback;
    return static_cast<int>(v);
}

// ---------------------------------------------------------------------------

// Both drawing back ends take UTF-8 only (an invalid string would put a cairo
// context into a permanent error state). Texts here are bytes (program names from
// files, Latin-1 keyboard input): valid UTF-8 is kept, anything else is read
// as Latin-1; control characters show as spaces.
static bool validUtf8(const std::string& t) {
    const std::size_t n = t.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned c = static_cast<unsigned char>(t[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // C0 and C1 could only start overlong forms and F5 upwards lies past U+10FFFF, so they get
        // 0, as does a stray continuation byte.
        const std::size_t extra = (c >= 0xc2 && c <= 0xdf)   ? 1
                                  : (c >= 0xe0 && c <= 0xef) ? 2
                                  : (c >= 0xf0 && c <= 0xf4) ? 3
                                                             : 0;
        if (extra == 0 || i + extra >= n) return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(t[i + k]) & 0xc0) != 0x80) return false;
        const unsigned c1 = static_cast<unsigned char>(t[i + 1]);
        // Second-byte limits shut out overlong forms (E0, F0), surrogates (ED) and code points
        // above U+10FFFF (F4).
        if ((c == 0xe0 && c1 < 0xa0) || (c == 0xed && c1 > 0x9f) || (c == 0xf0 && c1 < 0x90) ||
            (c == 0xf4 && c1 > 0x8f))
            return false;
        i += extra + 1;
    }
    return true;
}

std::string displayText(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    // Decided for the whole string: one bad sequence makes every byte from 0x80 up read as
    // Latin-1.
    const bool utf8 = validUtf8(text);
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f)
            out += ' ';
        else if (c < 0x80 || utf8)
            out += ch;
        else {
            // Latin-1 0xE9 becomes 0xC3 0xA9.
            out += static_cast<char>(0xc0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return out;
}

// ---------------------------------------------------------------------------

CControl::CControl(const CRect& size, CControlListener* listener, int tag)
    : CView(size), listener_(listener), tag_(tag) {}

void CControl::setValue(float v) {
    // NaN needs its own test, since clamp works by comparison and would let it through. clamp also
    // requires min_ <= max_.
    if (std::isnan(v)) v = min_;
    value_ = std::clamp(v, min_, max_);
}

bool CControl::isDirty() const { return dirty_ || value_ != lastDrawnValue_; }

void CControl::drawn() {
    dirty_ = false;
    lastDrawnValue_ = value_;
}

void CControl::update(CDrawContext* context) {
    if (isDirty() && frame_) frame_->drawView(this);
}

void CControl::notifyChanged() {
    // The context is null while the control is in no frame.
    if (listener_) listener_->valueChanged(frame_ ? frame_->drawContext() : nullptr, this);
}

}  // namespace gui
