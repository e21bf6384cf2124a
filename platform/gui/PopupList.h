#pragma once
#include "platform/gui/Gui.h"

namespace gui {

class COptionMenu;

// The pop-up list of an open option menu, drawn over the panel. Entries are
// laid out in columns, top to bottom and then left to right; when they do not
// fit, the list scrolls (wheel, arrow keys, the arrow strips at its ends).
class PopupList {
public:
    PopupList(COptionMenu* menu, const CRect& panel, CDrawContext& measure);
    COptionMenu* menu() const { return menu_; }
    const CRect& rect() const { return rect_; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    int first() const { return first_; }
    int highlighted() const { return highlight_; }
    bool scrolls() const { return scrolls_; }

    void draw(CDrawContext* context);
    // Entry under a panel point, -1 for none; -2 / -3 for the up / down strips.
    int hit(CPoint p) const;
    CRect entryRect(int index) const;  // empty when the entry is scrolled out
    void scrollBy(int entries);
    void setHighlight(int index);  // scrolls it into view
    void moveHighlight(int delta);

    static constexpr int kRowHeight = 13;
    static constexpr int kStrip = 9;  // height of a scroll strip

private:
    int visibleCount() const { return columns_ * rows_; }
    COptionMenu* menu_;
    CRect rect_;
    CRect body_;
    int columns_ = 1, rows_ = 1, columnWidth_ = 0;
    int first_ = 0;
    int highlight_ = -1;
    bool scrolls_ = false;
};

}  // namespace gui
