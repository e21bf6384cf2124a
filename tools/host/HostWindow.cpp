/*
 * Opens its own Xlib connection and one fixed-size window on it, then hands back an object that
 * owns both. Hints, class and close protocol are set before the window is mapped, and a sync makes
 * it exist on the server before its id is handed out. From then on the caller waits on the
 * connection's descriptor and calls closeRequested, which empties the event queue and remembers a
 * close.
 */
#include "tools/host/HostWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

namespace render {
namespace {

class X11HostWindow final : public HostWindow {
public:
    X11HostWindow(Display* d, Window w, Atom close) : d_(d), w_(w), close_(close) {}
    // The window goes first: its id cannot be used once the connection is closed.
    ~X11HostWindow() override {
        XDestroyWindow(d_, w_);
        XCloseDisplay(d_);
    }
    void* parentHandle() const override { return reinterpret_cast<void*>(static_cast<uintptr_t>(w_)); }
    int connectionFd() const override { return ConnectionNumber(d_); }

    bool closeRequested() override {
        // XPending also counts events Xlib has already read into its queue, which poll() on the
        // descriptor would not show.
        while (XPending(d_) > 0) {
            XEvent e;
            XNextEvent(d_, &e);
            if (e.type == ClientMessage && static_cast<Atom>(e.xclient.data.l[0]) == close_) closed_ = true;
            if (e.type == DestroyNotify && e.xdestroywindow.window == w_) closed_ = true;
        }
        return closed_;
    }

private:
    Display* d_;
    Window w_;
    Atom close_;
    bool closed_ = false;
};

}  // namespace

std::unique_ptr<HostWindow> HostWindow::create(const std::string& title, int width, int height, std::string& error) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        error = "no X display (is DISPLAY set?)";
        return nullptr;
    }
    const int screen = DefaultScreen(d);
    Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, width, height, 0, BlackPixel(d, screen),
                                   BlackPixel(d, screen));
    XStoreName(d, w, title.c_str());
    // A fixed size: the editor's panel does not scale.
    XSizeHints* hints = XAllocSizeHints();
    if (hints) {
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
        XSetWMNormalHints(d, w, hints);
        XFree(hints);
    }
    XClassHint* cls = XAllocClassHint();
    if (cls) {
        cls->res_name = const_cast<char*>("ivorel-play");
        cls->res_class = const_cast<char*>("Ivorel");
        XSetClassHint(d, w, cls);
        XFree(cls);
    }
    Atom close = XInternAtom(d, "WM_DELETE_WINDOW", False);
    // Without this protocol a window manager would normally cut the whole connection on a close
    // click.
    XSetWMProtocols(d, w, &close, 1);
    XSelectInput(d, w, StructureNotifyMask);
    XMapWindow(d, w);
    XSync(d, False);
    return std::make_unique<X11HostWindow>(d, w, close);
}

}  // namespace render
