// X11 window of a frame: a child of the host's window on a display connection
// of its own. Every Xlib call runs on the thread that services the frame
// (open, idle, close), under a scoped error trap so that a bad or vanished
// parent window is reported instead of ending the host process.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "platform/gui/BackBuffer.h"
#include "platform/gui/Frame.h"
#include "platform/gui/NativeWindow.h"

namespace gui {

namespace {

// Xlib has one error handler for the whole process, so traps on different threads have to take
// turns. The mutex is not recursive: a second trap on the same thread while one is alive would
// deadlock.
std::mutex gTrapMutex;
bool gTrapFailed = false;

// Returning from the handler lets the program go on; Xlib's default handler prints the error and
// exits the process.
int trapHandler(Display*, XErrorEvent*) {
    gTrapFailed = true;
    return 0;
}

// Catches the X errors of the calls made during its lifetime; XSync in the
// destructor makes sure errors of those calls have arrived.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* d) : lock_(gTrapMutex), d_(d) {
        gTrapFailed = false;
        previous_ = XSetErrorHandler(trapHandler);
    }
    // The handler is put back only after the sync, or a late error would reach the previous
    // handler. The lock is a member, so it is released after this body, when the old handler is
    // already in place.
    ~ErrorTrap() {
        XSync(d_, False);
        XSetErrorHandler(previous_);
    }
    // Requests are buffered and errors come back asynchronously, so the flag means something only
    // after a round trip to the server. Once set, it stays set until the next trap starts.
    bool failed() {
        XSync(d_, False);
        return gTrapFailed;
    }

private:
    std::lock_guard<std::mutex> lock_;
    Display* d_;
    int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

// Keypad keys share the codes of their plain counterparts. kKeyNone tells processEvents to use the
// typed text instead, which is how letters and digits get through.
VirtualKey mapKey(KeySym k) {
    switch (k) {
        case XK_BackSpace: return kKeyBackspace;
        case XK_Delete:
        case XK_KP_Delete: return kKeyDelete;
        case XK_Left:
        case XK_KP_Left: return kKeyLeft;
        case XK_Right:
        case XK_KP_Right: return kKeyRight;
        case XK_Up:
        case XK_KP_Up: return kKeyUp;
        case XK_Down:
        case XK_KP_Down: return kKeyDown;
        case XK_Home:
        case XK_KP_Home: return kKeyHome;
        case XK_End:
        case XK_KP_End: return kKeyEnd;
        case XK_Page_Up:
        case XK_KP_Page_Up: return kKeyPageUp;
        case XK_Page_Down:
        case XK_KP_Page_Down: return kKeyPageDown;
        case XK_Return:
        case XK_KP_Enter: return kKeyReturn;
        case XK_Escape: return kKeyEscape;
        case XK_Tab: return kKeyTab;
        default: return kKeyNone;
    }
}

class X11Window final : public NativeWindow {
public:
    // Takes over the display connection and the window; the destructor releases both.
    X11Window(Display* d, Window w, Visual* visual, int width, int height)
        : d_(d), w_(w), width_(width), height_(height) {
        surface_ = cairo_xlib_surface_create(d_, w_, visual, width, height);
    }

    ~X11Window() override {
        // cairo keeps per-display state; release it before the display closes.
        cairo_device_t* device = cairo_device_reference(cairo_surface_get_device(surface_));
        // The reference taken above keeps the device valid after the surface, which may hold the
        // last other one, is gone.
        cairo_surface_destroy(surface_);
        if (device) {
            cairo_device_finish(device);
            cairo_device_destroy(device);
        }
        {
            // The trap has its own block because its destructor still syncs on d_, which must
            // happen before XCloseDisplay.
            ErrorTrap trap(d_);
            if (alive_) XDestroyWindow(d_, w_);
        }
        XCloseDisplay(d_);
    }

    unsigned long id() const override { return w_; }

    void present(BackBuffer& back, const CRect& area) override {
        if (!alive_ || area.isEmpty()) return;
        cairo_surface_t* buffer = back.surface();
        ErrorTrap trap(d_);
        cairo_t* cr = cairo_create(surface_);
        // SOURCE replaces the window's pixels instead of blending the buffer over what was there
        // before.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, buffer, 0, 0);
        cairo_rectangle(cr, area.left, area.top, area.width(), area.height());
        cairo_fill(cr);
        cairo_destroy(cr);
        // Drawing that cairo still holds back must be sent before the trap is asked, or its errors
        // would show up outside the trap.
        cairo_surface_flush(surface_);
        XFlush(d_);
        // An error here marks the window as gone, and later calls to present and grabFocus return
        // at once.
        if (trap.failed()) alive_ = false;
    }

    void grabFocus() override {
        if (!alive_) return;
        // The server refuses focus for a window that is not viewable; the trap swallows that error
        // and the window stays usable.
        ErrorTrap trap(d_);
        XSetInputFocus(d_, w_, RevertToParent, CurrentTime);
    }

    void processEvents(CFrame& frame) override {
        // Expose rectangles are merged here and copied once after the loop, however many of them
        // arrive.
        CRect exposed;
        // Events are taken one at a time so that a handler that blocks (file
        // dialogs, waits) sees a consistent queue afterwards.
        for (int guard = 0; guard < 4096; ++guard) {
            XEvent e;
            {
                // The trap covers only the queue calls and ends before the event is dispatched: a
                // handler that reached present or grabFocus would otherwise lock gTrapMutex a
                // second time.
                ErrorTrap trap(d_);
                if (XPending(d_) == 0) break;
                XNextEvent(d_, &e);
            }
            if (e.xany.window != w_) continue;
            switch (e.type) {
                case Expose:
                    exposed = exposed.unite(
                        CRect(e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width, e.xexpose.y + e.xexpose.height));
                    break;
                case ButtonPress: {
                    const CPoint p = toPanel(frame, e.xbutton.x, e.xbutton.y);
                    // X reports a wheel notch as a press and release of button 4 (up) or 5 (down).
                    // The press does the scrolling, and ButtonRelease skips both buttons.
                    if (e.xbutton.button == Button4)
                        frame.wheel(p, 1);
                    else if (e.xbutton.button == Button5)
                        frame.wheel(p, -1);
                    else
                        frame.mouseDown(p, buttonBits(e.xbutton.button) | modifierBits(e.xbutton.state) |
                                               doubleClickBit(e.xbutton));
                    break;
                }
                case ButtonRelease:
                    if (e.xbutton.button != Button4 && e.xbutton.button != Button5)
                        frame.mouseUp(toPanel(frame, e.xbutton.x, e.xbutton.y),
                                      buttonBits(e.xbutton.button) | modifierBits(e.xbutton.state));
                    break;
                case MotionNotify: {
                    // Only the latest position of a burst of motion matters.
                    XEvent next;
                    while (XCheckTypedWindowEvent(d_, w_, MotionNotify, &next)) e = next;
                    int buttons = 0;
                    if (e.xmotion.state & Button1Mask) buttons |= kLButton;
                    if (e.xmotion.state & Button3Mask) buttons |= kRButton;
                    buttons |= modifierBits(e.xmotion.state);
                    // A press that became a drag is no first half of a double-click.
                    if (std::abs(e.xmotion.x - lastPressX_) > kDoubleClickPixels ||
                        std::abs(e.xmotion.y - lastPressY_) > kDoubleClickPixels)
                        hasLastPress_ = false;
                    frame.mouseMoved(toPanel(frame, e.xmotion.x, e.xmotion.y), buttons);
                    break;
                }
                case LeaveNotify:
                    // The pointer left the panel (also for a child window such as
                    // a menu's list): no control is under it any more.
                    if (e.xcrossing.detail != NotifyInferior) frame.mouseLeft();
                    break;
                case KeyPress: {
                    char text[32] = {};
                    KeySym sym = 0;
                    // The result is a byte count and the text is not null-terminated, which is why
                    // the assign below passes n.
                    const int n = XLookupString(&e.xkey, text, sizeof text - 1, &sym, nullptr);
                    KeyEvent k;
                    k.key = mapKey(sym);
                    // A mapped key wins over its text: Return, for example, also yields a carriage
                    // return character, which must not be typed. A modifier pressed alone gives
                    // neither key nor text and is dropped.
                    if (k.key == kKeyNone && n > 0) k.text.assign(text, n);
                    if (k.key != kKeyNone || !k.text.empty()) frame.key(k);
                    break;
                }
                case FocusOut:
                    // Focus changes caused by a keyboard grab, a move to a child window or the
                    // pointer's position do not count as losing focus.
                    if (e.xfocus.mode == NotifyNormal && e.xfocus.detail != NotifyInferior &&
                        e.xfocus.detail != NotifyPointer)
                        frame.focusLost();
                    break;
                // The server has already destroyed the window, so the destructor must not destroy
                // it again.
                case DestroyNotify: alive_ = false; break;
                default: break;
            }
        }
        if (!exposed.isEmpty()) present(frame.backBuffer(), exposed);
    }

private:
    static int buttonBits(unsigned b) { return b == Button1 ? kLButton : b == Button2 ? kMButton : kRButton; }
    static int modifierBits(unsigned state) {
        return ((state & ShiftMask) ? kShift : 0) | ((state & ControlMask) ? kControl : 0);
    }
    // A left press within kDoubleClickMs and kDoubleClickPixels of the one
    // before is the second press of a double-click (a third starts afresh).
    int doubleClickBit(const XButtonEvent& b) {
        // Other buttons leave the record of the last left press untouched.
        if (b.button != Button1) return 0;
        const bool second = hasLastPress_ && b.time - lastPressTime_ <= kDoubleClickMs &&
                            std::abs(b.x - lastPressX_) <= kDoubleClickPixels &&
                            std::abs(b.y - lastPressY_) <= kDoubleClickPixels;
        // Left presses at one spot at 1000, 1300 and 1500 ms: the second is 300 ms after the first
        // and counts as a double-click, which clears the flag, so the third is a first press
        // again.
        hasLastPress_ = !second;
        lastPressTime_ = b.time;
        lastPressX_ = b.x;
        lastPressY_ = b.y;
        return second ? kDoubleClick : 0;
    }
    static constexpr Time kDoubleClickMs = 400;
    static constexpr int kDoubleClickPixels = 4;
    bool hasLastPress_ = false;
    Time lastPressTime_ = 0;
    int lastPressX_ = 0, lastPressY_ = 0;
    // Window coordinates start at 0,0; with a view origin of 10,20 the window point 5,7 becomes
    // 15,27.
    static CPoint toPanel(CFrame& f, int x, int y) { return CPoint{x + f.getViewSize().left, y + f.getViewSize().top}; }

    Display* d_;
    Window w_;
    int width_, height_;
    cairo_surface_t* surface_ = nullptr;
    // Goes from true to false once and is never set back.
    bool alive_ = true;
};

}  // namespace

std::unique_ptr<NativeWindow> NativeWindow::create(void* parent, int width, int height, CFrame&) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return nullptr;
    Window w = 0;
    Visual* visual = nullptr;
    bool ok = false;
    {
        // This trap must end before either XCloseDisplay below, since its destructor uses the
        // connection, and before the window object goes on to use the display.
        ErrorTrap trap(d);
        const Window p = parent ? static_cast<Window>(reinterpret_cast<uintptr_t>(parent)) : DefaultRootWindow(d);
        XWindowAttributes pa;
        if (XGetWindowAttributes(d, p, &pa) && !trap.failed()) {
            // Visual, depth and colormap all come from the parent, so they match each other; a
            // mismatched set makes the server reject the window.
            visual = pa.visual;
            XSetWindowAttributes a;
            a.background_pixel = BlackPixel(d, DefaultScreen(d));
            a.border_pixel = 0;
            a.colormap = pa.colormap;
            // StructureNotifyMask is what delivers DestroyNotify when the window is destroyed
            // along with the host's parent.
            a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask |
                           KeyPressMask | FocusChangeMask | StructureNotifyMask;
            w = XCreateWindow(d, p, 0, 0, width, height, 0, pa.depth, InputOutput, visual,
                              CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &a);
            // XCreateWindow returns an id before the server has seen the request, so a nonzero w
            // proves nothing until the trap has synced.
            if (w && !trap.failed()) {
                XMapWindow(d, w);
                ok = !trap.failed();
            }
        }
    }
    if (!ok) {
        // Closing the connection also destroys a window that was created on it but could not be
        // mapped.
        XCloseDisplay(d);
        return nullptr;
    }
    return std::make_unique<X11Window>(d, w, visual, width, height);
}

}  // namespace gui
