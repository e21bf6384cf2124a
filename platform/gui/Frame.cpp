/*
 * Runs the panel: window input goes to the views, and what needs repainting is drawn into the back
 * buffer and shown. Input handlers change views; redrawDirty then unites the dirty views'
 * rectangles with damage_, draws that one area and presents it. While an option menu's list is
 * open, popup_ takes mouse and keyboard input ahead of the views. views_ is both the ownership
 * list and the stacking order. capture_, focus_ and hover_ point into it without owning, and are
 * cleared when their view leaves.
 */
#include "platform/gui/Frame.h"

#include <algorithm>

#include "platform/gui/BackBuffer.h"
#include "platform/gui/Controls.h"
#include "platform/gui/GuiEditor.h"
#include "platform/gui/NativeWindow.h"

namespace gui {

// ---------------------------------------------------------------------------

void AEffGUIEditor::idle() {
    // Called again from inside a view's own handler (a modal dialog's message
    // loop dispatching the host's idle timer): the next idle catches up.
    if (frame_ && frame_->inputActive()) return;
    if (frame_) frame_->processEvents();
    if (frame_) frame_->idleHeldView();
    // Acquire pairs with postUpdate's release: what a thread recorded before
    // asking for the update is visible to update().
    if (updateFlag_.exchange(false, std::memory_order_acq_rel)) update();
    if (frame_) frame_->redrawDirty();
}

// ---------------------------------------------------------------------------

CFrame::CFrame(const CRect& size, void* parent, AEffGUIEditor* editor, Backend backend) : size_(size), editor_(editor) {
    const int w = std::max(1, size.width()), h = std::max(1, size.height());
    // The back buffer holds the panel in panel coordinates.
    buffer_ = std::make_unique<BackBuffer>(w, h, size.left, size.top);
    context_ = &buffer_->context();
    if (backend == Backend::native) {
        window_ = NativeWindow::create(parent, w, h, *this);
        valid_ = window_ != nullptr;
    }
    damage_ = size_;
}

CFrame::~CFrame() {
    popup_.reset();
    focus_ = nullptr;
    capture_ = nullptr;
    hover_ = nullptr;
    readoutSource_ = nullptr;
    // Views still in the frame belong to it.
    std::vector<CView*> views;
    // The list is emptied before the deletes, so a view's destructor that calls back into the
    // frame finds no children, and removeView returns false.
    views.swap(views_);
    for (CView* v : views) delete v;
    if (background_) background_->forget();
    window_.reset();
    context_ = nullptr;
    buffer_.reset();
}

unsigned long CFrame::nativeWindow() const { return window_ ? window_->id() : 0; }

void CFrame::setBackground(CBitmap* bitmap) {
    // The new reference is taken first: setting the same bitmap again must not drop its last
    // reference in between.
    if (bitmap) bitmap->remember();
    if (background_) background_->forget();
    background_ = bitmap;
    invalidRect(size_);
}

bool CFrame::addView(CView* view) {
    // A view listed twice would be deleted twice by the destructor. On false the frame has not
    // taken ownership.
    if (!view || isChild(view)) return false;
    views_.push_back(view);
    view->setFrame(this);
    view->setDirty();
    return true;
}

bool CFrame::removeView(CView* view) {
    auto it = std::find(views_.begin(), views_.end(), view);
    if (it == views_.end()) return false;
    views_.erase(it);
    // Pointers to the leaving view are dropped here, without a looseFocus call, because the caller
    // may delete it next.
    if (capture_ == view) capture_ = nullptr;
    if (focus_ == view) focus_ = nullptr;
    if (hover_ == view) hover_ = nullptr;
    if (popup_ && popup_->menu() == view) closePopup();
    invalidRect(view->getViewSize());
    view->setFrame(nullptr);
    return true;
}

CView* CFrame::getView(int i) const { return (i >= 0 && i < getNbViews()) ? views_[i] : nullptr; }

bool CFrame::isChild(const CView* view) const { return std::find(views_.begin(), views_.end(), view) != views_.end(); }

void CFrame::idle() {
    processEvents();
    idleHeldView();
    redrawDirty();
}

void CFrame::idleHeldView() {
    if (capture_ && !popup_) capture_->onHeldIdle();
}

void CFrame::processEvents() {
    if (window_) window_->processEvents(*this);
}

// Damage is one bounding rectangle: (0,0,10,10) plus (90,90,100,100) becomes (0,0,100,100), so the
// space between is repainted too.
void CFrame::invalidRect(const CRect& r) { damage_ = damage_.unite(r.intersect(size_)); }

void CFrame::setReadoutSource(ReadoutSource* source) {
    readoutSource_ = source;
    refreshReadout();
}

CControl* CFrame::controlAt(CPoint where) const {
    // Views added later are drawn on top, so the search runs backwards. A topmost view that is not
    // a control gives null, even with a control beneath it.
    for (auto it = views_.rbegin(); it != views_.rend(); ++it)
        if ((*it)->getViewSize().contains(where.x, where.y)) return dynamic_cast<CControl*>(*it);
    return nullptr;
}

void CFrame::refreshReadout() {
    // The dragged control first, else the one under the pointer; none while
    // a menu's list is open over the panel.
    CControl* target = dynamic_cast<CControl*>(capture_);
    if (!target) target = hover_;
    std::string text;
    if (target && readoutSource_ && !popup_ && isChild(target)) text = readoutSource_->readoutText(*target);
    invalidRect(text.empty() ? readout_.hide() : readout_.show(text, target->getViewSize(), size_, *context_));
}

void CFrame::redrawDirty() {
    // The readout goes first because showing or hiding it adds to damage_, which is read next.
    refreshReadout();
    CRect area = damage_;
    for (CView* v : views_)
        if (v->isDirty()) area = area.unite(v->getViewSize().intersect(size_));
    if (area.isEmpty()) return;
    // Cleared before drawing, so that an invalidRect made from a view's draw is kept for the next
    // redraw.
    damage_ = CRect();
    drawArea(area);
    present(area);
}

void CFrame::redrawAll() {
    refreshReadout();
    damage_ = CRect();
    drawArea(size_);
    present(size_);
}

void CFrame::drawView(CView* view) {
    if (!view || !isChild(view)) return;
    const CRect area = view->getViewSize().intersect(size_);
    if (area.isEmpty()) return;
    drawArea(area);
    present(area);
}

void CFrame::drawArea(const CRect& want) {
    const CRect area = want.intersect(size_);
    if (area.isEmpty()) return;
    context_->pushClip(area);
    if (background_ && background_->isLoaded())
        context_->drawBitmap(background_, size_, 0, 0);
    else
        context_->fillRect(area, kBlackCColor);
    for (CView* v : views_) {
        const CRect r = v->getViewSize().intersect(area);
        if (r.isEmpty()) continue;
        context_->pushClip(r);
        v->draw(context_);
        context_->popClip();
        // A view counts as drawn only when its whole on-panel part was covered. If the area spans
        // x 0 to 20 of a dirty view reaching to 40, the view stays dirty for a later redraw.
        if (r == v->getViewSize().intersect(size_)) v->drawn();
    }
    if (readout_.visible() && readout_.rect().intersects(area)) readout_.draw(context_);
    if (popup_ && popup_->rect().intersects(area)) popup_->draw(context_);
    context_->popClip();
}

void CFrame::present(const CRect& area) {
    buffer_->flush();
    // The buffer starts at 0,0 while the panel may not: with size_.left 100, area.left 130 becomes
    // 30.
    if (window_)
        window_->present(*buffer_, CRect(area.left - size_.left, area.top - size_.top, area.right - size_.left,
                                         area.bottom - size_.top));
}

// ---------------------------------------------------------------------------

void CFrame::setFocusView(CView* view) {
    if (focus_ == view) return;
    CView* old = focus_;
    // focus_ changes before the callbacks, so looseFocus may itself move the focus; the second
    // test then skips takeFocus for a view that no longer has it.
    focus_ = view;
    if (old) old->looseFocus();
    if (view && focus_ == view) {
        view->takeFocus();
        if (window_) window_->grabFocus();
    }
}

void CFrame::openPopup(COptionMenu* menu) {
    if (!menu || !isChild(menu) || menu->getNbEntries() == 0) return;
    closePopup();
    popup_ = std::make_unique<PopupList>(menu, size_, *context_);
    // Treated as opened by a press still held, so that its release can pick an entry; see mouseUp.
    popupPressed_ = true;
    invalidRect(popup_->rect());
}

void CFrame::closePopup() {
    if (!popup_) return;
    invalidRect(popup_->rect());
    popup_.reset();
    popupPressed_ = false;
}

void CFrame::mouseDown(CPoint where, int buttons) {
    if (popup_) {
        const int h = popup_->hit(where);
        if (h >= 0) {
            // The menu is fetched first because closePopup destroys the list. Closing comes before
            // pick so that the handler runs with no list open.
            COptionMenu* menu = popup_->menu();
            closePopup();
            menu->pick(h);
        } else if (h == -2 || h == -3) {
            popup_->scrollBy(h == -2 ? -popup_->rows() / 2 : popup_->rows() / 2);
            invalidRect(popup_->rect());
        } else {
            closePopup();
        }
        return;
    }
    hover_ = controlAt(where);
    if (focus_ && !focus_->getViewSize().contains(where.x, where.y)) setFocusView(nullptr);
    for (auto it = views_.rbegin(); it != views_.rend(); ++it) {
        CView* v = *it;
        if (!v->getViewSize().contains(where.x, where.y)) continue;
        // The handler may remove its own view; isChild only compares pointers, so capture_ is not
        // left on a view that has gone. A refused press is not offered to the views beneath.
        if (v->onMouseDown(where, buttons) && isChild(v)) capture_ = v;
        return;
    }
}

void CFrame::mouseMoved(CPoint where, int buttons) {
    if (popup_) {
        const int h = popup_->hit(where);
        if (h >= 0 && h != popup_->highlighted()) {
            popup_->setHighlight(h);
            invalidRect(popup_->rect());
        }
        return;
    }
    hover_ = controlAt(where);
    if (capture_) capture_->onMouseMoved(where, buttons);
}

void CFrame::mouseLeft() { hover_ = nullptr; }

void CFrame::mouseUp(CPoint where, int buttons) {
    if (popup_) {
        // Press on the menu, drag into the list and release: that picks too.
        const bool pressed = popupPressed_;
        // Cleared by the first release after opening, so a plain click on the menu leaves the list
        // open for a second click.
        popupPressed_ = false;
        const int h = popup_->hit(where);
        if (pressed && h >= 0 && !popup_->menu()->getViewSize().contains(where.x, where.y)) {
            COptionMenu* menu = popup_->menu();
            closePopup();
            menu->pick(h);
        }
        return;
    }
    if (CView* c = capture_) {
        capture_ = nullptr;
        c->onMouseUp(where, buttons);
    }
}

void CFrame::wheel(CPoint where, int steps) {
    if (popup_) {
        popup_->scrollBy(-3 * steps);
        invalidRect(popup_->rect());
        return;
    }
    hover_ = controlAt(where);
    for (auto it = views_.rbegin(); it != views_.rend(); ++it) {
        if ((*it)->getViewSize().contains(where.x, where.y)) {
            (*it)->onWheel(where, steps);
            return;
        }
    }
}

void CFrame::key(const KeyEvent& k) {
    if (popup_) {
        switch (k.key) {
            case kKeyUp: popup_->moveHighlight(-1); break;
            case kKeyDown: popup_->moveHighlight(1); break;
            // Entries run down the columns, so a sideways step is one column's worth: with 20 rows
            // Left moves by -20, and a page of 3 columns is 60.
            case kKeyLeft: popup_->moveHighlight(-popup_->rows()); break;
            case kKeyRight: popup_->moveHighlight(popup_->rows()); break;
            case kKeyPageUp: popup_->moveHighlight(-popup_->rows() * popup_->columns()); break;
            case kKeyPageDown: popup_->moveHighlight(popup_->rows() * popup_->columns()); break;
            case kKeyHome: popup_->moveHighlight(-COptionMenu::kMaxEntries); break;
            case kKeyEnd: popup_->moveHighlight(COptionMenu::kMaxEntries); break;
            case kKeyEscape: closePopup(); return;
            case kKeyReturn: {
                COptionMenu* menu = popup_->menu();
                const int h = popup_->highlighted();
                closePopup();
                menu->pick(h);
                return;
            }
            default: return;
        }
        invalidRect(popup_->rect());
        return;
    }
    if (focus_) focus_->onKey(k);
}

void CFrame::focusLost() { setFocusView(nullptr); }

bool CFrame::writePng(const std::string& path) const { return buffer_->writePng(path); }

// Panel to buffer coordinates: with the panel's origin at (100,50), (103,52) reads buffer pixel
// (3,2).
uint32_t CFrame::pixel(int x, int y) const { return buffer_->pixel(x - size_.left, y - size_.top); }

}  // namespace gui
