#pragma once
// A top-level X11 window that a host hands to a plug-in's editor as its
// parent, with the window manager's close button reported back.
#include <memory>
#include <string>

namespace render {

class HostWindow {
public:
    virtual ~HostWindow() = default;
    virtual void* parentHandle() const = 0;  // the X11 window id, as effEditOpen takes it
    // Reads the window's own events; true once the user asked to close it.
    virtual bool closeRequested() = 0;
    virtual int connectionFd() const = 0;  // to wait on with poll()

    // nullptr with a reason when there is no display.
    static std::unique_ptr<HostWindow> create(const std::string& title, int width, int height, std::string& error);
};

}  // namespace render
