/*
 * Keeps the text and box of one readout: show() gets the new box from place() and stores it with
 * the text, and draw() paints what was stored last. Empty text is the hidden state. show() and
 * hide() paint nothing themselves; they return the area the caller has to redraw.
 */
#include "platform/gui/ValueReadout.h"

#include <algorithm>
#include <cmath>

namespace gui {

CRect ValueReadout::place(const std::string& text, const CRect& control, const CRect& panel, CDrawContext& measure) {
    if (text.empty()) return CRect();
    const int width =
        std::min(panel.width(), static_cast<int>(std::ceil(measure.textWidth(text, kFont))) + 2 * kPadding);
    int left = (control.left + control.right) / 2 - width / 2;
    left = std::max(panel.left, std::min(left, panel.right - width));
    int top = control.top - kGap - kHeight;
    // A control with top 10 in a panel starting at 0 gives 10 - 2 - 15 = -7, so the box goes below
    // the control, or higher if it would pass the panel's bottom edge.
    if (top < panel.top) top = std::min(control.bottom + kGap, panel.bottom - kHeight);
    return CRect(left, top, left + width, top + kHeight);
}

CRect ValueReadout::show(const std::string& text, const CRect& control, const CRect& panel, CDrawContext& measure) {
    if (text.empty()) return hide();
    const CRect box = place(text, control, panel, measure);
    if (text == text_ && box == rect_) return CRect();
    const CRect damage = rect_.unite(box);
    text_ = text;
    rect_ = box;
    return damage;
}

CRect ValueReadout::hide() {
    const CRect damage = rect_;
    text_.clear();
    rect_ = CRect();
    return damage;
}

void ValueReadout::draw(CDrawContext* context) const {
    if (!visible() || !context) return;
    context->fillRect(rect_, kBack);
    context->frameRect(rect_, kFrame);
    const CRect inner(rect_.left + kPadding, rect_.top, rect_.right - kPadding, rect_.bottom);
    context->drawText(text_, inner, kFont, kText, kCenterText);
}

}  // namespace gui
