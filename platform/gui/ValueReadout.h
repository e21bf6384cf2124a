#pragma once
// A small box with a control's value in words ("0.60 s", "-6.0 dB"), drawn
// by the frame over the panel while a control is dragged or the pointer
// rests on it, like a tooltip: it covers the panel for as long as it is shown
// and moves no view. The toolkit knows nothing of what a value means; the
// editor answers for each control (ReadoutSource).
#include <string>

#include "platform/gui/Gui.h"

namespace gui {

class ReadoutSource {
public:
    virtual ~ReadoutSource() = default;
    // The text for control c at its value now; empty for no readout.
    virtual std::string readoutText(const CControl& c) = 0;
};

class ValueReadout {
public:
    // The box for text over control rect `control`, inside `panel`: centred
    // above the control, below it where the panel ends above, shifted
    // sideways to stay inside. Empty for empty text.
    static CRect place(const std::string& text, const CRect& control, const CRect& panel, CDrawContext& measure);

    // Shows text for a control at `control` (empty text: hides). Returns the
    // panel area that must be redrawn: the old and the new box, or nothing
    // when neither text nor place changed.
    CRect show(const std::string& text, const CRect& control, const CRect& panel, CDrawContext& measure);
    CRect hide();

    void draw(CDrawContext* context) const;
    const CRect& rect() const { return rect_; }
    const std::string& text() const { return text_; }
    bool visible() const { return !text_.empty(); }

    static constexpr int kHeight = 15;
    static constexpr int kPadding = 4;  // left and right of the text
    static constexpr int kGap = 2;      // between the box and the control
    static constexpr int kFont = kNormalFontSmall;
    static constexpr CColor kBack{24, 24, 28};
    static constexpr CColor kFrame{190, 190, 200};
    static constexpr CColor kText{255, 255, 255};

private:
    std::string text_;
    CRect rect_;
};

}  // namespace gui
