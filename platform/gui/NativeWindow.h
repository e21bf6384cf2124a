#pragma once
// The native window that shows a frame's back buffer and feeds its input to
// the frame. X11 on Linux: a child of the host's window on a display
// connection of its own, serviced only from the frame's idle. Win32 on
// Windows: a child window of the host's HWND whose messages arrive through
// the host's message loop on the same thread.
#include <memory>

#include "platform/gui/Gui.h"

namespace gui {

class CFrame;
class BackBuffer;

class NativeWindow {
public:
    virtual ~NativeWindow() = default;
    virtual unsigned long id() const = 0;
    // Copies the area of the back buffer to the window.
    virtual void present(BackBuffer& buffer, const CRect& area) = 0;
    // Reads pending events and hands them to the frame.
    virtual void processEvents(CFrame& frame) = 0;
    virtual void grabFocus() = 0;

    // Creates the window as a child of parent (an X11 window id, or 0 for a
    // top-level window; an HWND on Windows, where a null parent is refused);
    // nullptr when there is no display or the parent is not a window.
    static std::unique_ptr<NativeWindow> create(void* parent, int width, int height, CFrame& frame);
};

}  // namespace gui
