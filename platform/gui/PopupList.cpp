/*
 * Lays out, scrolls, hit-tests and paints the list of a menu's entries inside the panel. The
 * constructor fixes the column and row grid and the rectangles once; afterwards only first_, the
 * entry in the top left cell, and highlight_ change. Entries run down each column before the next,
 * and entryRect and hit are inverse mappings over that grid, so both must change together. Entry
 * texts and the current entry are read from the menu at each draw.
 */
#include "platform/gui/PopupList.h"

#include <algorithm>

#include "platform/gui/Controls.h"

namespace gui {

namespace {
constexpr int kMargin = 2;
constexpr CColor kPopupBack{16, 16, 16};
constexpr CColor kPopupHighlight{72, 72, 72};
constexpr CColor kPopupBorder{134, 134, 134};
}  // namespace

PopupList::PopupList(COptionMenu* menu, const CRect& panel, CDrawContext& measure) : menu_(menu) {
    const int n = std::max(1, menu->getNbEntries());
    double widest = 0.0;
    for (int i = 0; i < menu->getNbEntries(); ++i)
        widest = std::max(widest, measure.textWidth(menu->getEntry(i), menu->getFont()));
    const int room = panel.width() - 2 * kMargin - 2;
    // The 12 pixels cover the text insets used in draw (6 left, 2 right) with a little to spare.
    // The lower bound is capped at room because clamp needs its bounds in order.
    columnWidth_ = std::clamp(static_cast<int>(widest) + 12, std::min(menu->getViewSize().width(), room), room);
    const int maxRows = std::max(1, (panel.height() - 2 * kMargin - 2) / kRowHeight);
    const int columnsFit = std::max(1, room / columnWidth_);
    if (n <= maxRows) {
        columns_ = 1;
        rows_ = n;
    } else if ((n + maxRows - 1) / maxRows <= columnsFit) {
        // Rounds up to the fewest columns, then evens out the rows: 25 entries with maxRows 10
        // give 3 columns of 9 rows, not 10, 10 and 5.
        columns_ = (n + maxRows - 1) / maxRows;
        rows_ = (n + columns_ - 1) / columns_;
    } else {
        scrolls_ = true;
        columns_ = columnsFit;
        // The two scroll strips take height from the rows, so the row count is worked out again.
        rows_ = std::max(1, (panel.height() - 2 * kMargin - 2 - 2 * kStrip) / kRowHeight);
    }
    const int w = columns_ * columnWidth_ + 2;
    const int h = rows_ * kRowHeight + 2 + (scrolls_ ? 2 * kStrip : 0);
    const CRect& m = menu->getViewSize();
    // Prefers the place below the menu, then above it, and failing both sits against the panel's
    // bottom margin, but not above its top margin.
    int top = m.bottom;
    if (top + h > panel.bottom - kMargin) top = m.top - h;
    if (top < panel.top + kMargin) top = std::max(panel.top + kMargin, panel.bottom - kMargin - h);
    int left = m.left;
    if (left + w > panel.right - kMargin) left = panel.right - kMargin - w;
    left = std::max(left, panel.left + kMargin);
    rect_ = CRect(left, top, left + w, top + h).intersect(panel);
    body_ = CRect(rect_.left + 1, rect_.top + 1 + (scrolls_ ? kStrip : 0), rect_.right - 1,
                  rect_.bottom - 1 - (scrolls_ ? kStrip : 0));
    // Comes last because it may scroll, which needs the finished grid.
    setHighlight(menu->getCurrent());
}

CRect PopupList::entryRect(int index) const {
    // With first_ 0 and 9 rows, entry 20 lands in column 2, row 2. Entries scrolled out of view
    // give an empty rectangle.
    const int j = index - first_;
    if (index < 0 || index >= menu_->getNbEntries() || j < 0 || j >= visibleCount()) return CRect();
    const int col = j / rows_, row = j % rows_;
    const int x = body_.left + col * columnWidth_, y = body_.top + row * kRowHeight;
    return CRect(x, y, x + columnWidth_, y + kRowHeight).intersect(body_);
}

int PopupList::hit(CPoint p) const {
    if (!rect_.contains(p.x, p.y)) return -1;
    // Returns -2 for the upper strip, -3 for the lower one and -1 where there is no entry.
    if (scrolls_ && p.y < body_.top) return -2;
    if (scrolls_ && p.y >= body_.bottom) return -3;
    if (!body_.contains(p.x, p.y)) return -1;
    const int col = (p.x - body_.left) / columnWidth_, row = (p.y - body_.top) / kRowHeight;
    if (col >= columns_ || row >= rows_) return -1;
    const int index = first_ + col * rows_ + row;
    // The last column can have blank cells: 25 entries in a 3 by 9 grid leave two.
    return index < menu_->getNbEntries() ? index : -1;
}

void PopupList::scrollBy(int entries) {
    if (!scrolls_) return;
    // Stops scrolling once the last entry is visible: 60 entries with 27 visible give 33.
    const int maxFirst = std::max(0, menu_->getNbEntries() - visibleCount());
    first_ = std::clamp(first_ + entries, 0, maxFirst);
}

void PopupList::setHighlight(int index) {
    if (index < 0 || index >= menu_->getNbEntries()) return;
    highlight_ = index;
    if (scrolls_ && (index < first_ || index >= first_ + visibleCount())) {
        // Starting from 0 makes the scroll absolute. Unless clamped, the entry lands halfway down
        // the first column: index 30 with 9 rows gives first_ 26, so row 4.
        first_ = 0;
        scrollBy(index - rows_ / 2);
    }
}

void PopupList::moveHighlight(int delta) {
    const int n = menu_->getNbEntries();
    if (n == 0) return;
    setHighlight(std::clamp((highlight_ < 0 ? 0 : highlight_) + delta, 0, n - 1));
}

void PopupList::draw(CDrawContext* context) {
    context->fillRect(rect_, kPopupBack);
    context->frameRect(rect_, kPopupBorder);
    const int font = menu_->getFont();
    for (int i = std::max(0, first_); i < menu_->getNbEntries(); ++i) {
        CRect r = entryRect(i);
        if (r.isEmpty()) {
            // The first empty rectangle from first_ on means the visible cells are used up.
            if (i >= first_) break;
            continue;
        }
        const bool hi = i == highlight_;
        if (hi) context->fillRect(r, kPopupHighlight);
        CColor c = (hi || i == menu_->getCurrent()) ? kWhiteCColor : menu_->getFontColor();
        CRect text(r.left + 6, r.top, r.right - 2, r.bottom);
        context->drawText(menu_->getEntry(i), text, font, c, kLeftText);
        if (i == menu_->getCurrent()) context->fillRect(CRect(r.left + 2, r.top + 5, r.left + 4, r.top + 8), c);
    }
    if (scrolls_) {
        // Triangles in the strips; grey when that end is reached.
        const int maxFirst = std::max(0, menu_->getNbEntries() - visibleCount());
        const double cx = (rect_.left + rect_.right) / 2.0;
        auto tri = [&](double y, double dir, bool on) {
            // y grows downwards, so dir 1 puts the tip above the base and the triangle points up;
            // -1 points it down.
            context->fillTriangle(cx - 4, y + dir * 2, cx + 4, y + dir * 2, cx, y - dir * 2,
                                  on ? kWhiteCColor : kPopupHighlight);
        };
        tri(rect_.top + 1 + kStrip / 2.0, 1.0, first_ > 0);
        tri(rect_.bottom - 1 - kStrip / 2.0, -1.0, first_ < maxFirst);
    }
}

}  // namespace gui
