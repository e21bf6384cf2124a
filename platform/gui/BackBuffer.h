#pragma once
// A frame's back buffer: a 32-bit image (0x00RRGGBB per pixel, rows top to
// bottom) that holds the panel in panel coordinates, with the drawing context
// over it. cairo image surface on Linux, DIB section on Windows.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gui/Gui.h"

namespace gui {

class BackBuffer {
public:
    // A w x h image whose top left pixel is the panel point (originX, originY).
    BackBuffer(int width, int height, int originX, int originY);
    ~BackBuffer();
    BackBuffer(const BackBuffer&) = delete;
    BackBuffer& operator=(const BackBuffer&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    CDrawContext& context() { return *context_; }
    // Finishes pending drawing so that the pixels can be read or shown.
    void flush();
    uint32_t pixel(int x, int y) const;  // image coordinates, 0 outside
    bool writePng(const std::string& path) const;

#ifndef _WIN32
    cairo_surface_t* surface() const { return surface_; }
#else
    void* deviceContext() const;  // memory DC with the DIB section selected
#endif

private:
    int width_, height_;
#ifndef _WIN32
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
#else
    std::unique_ptr<GdiCanvas> canvas_;
#endif
    std::unique_ptr<CDrawContext> context_;
};

}  // namespace gui
