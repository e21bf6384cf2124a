// The cairo drawing back end (Linux): the drawing context, bitmaps decoded
// from the registered PNG resources, and the back buffer as an RGB24 image
// surface.
#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/gui/BackBuffer.h"
#include "platform/gui/Gui.h"

namespace gui {

// Text advances depend on these options: with hinting and metric rounding off, glyph widths stay
// fractional instead of snapping to whole pixels. cairo_set_font_options copies the options, so
// the object can be destroyed straight away.
void applyStableFontOptions(cairo_t* cr) {
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, o);
    cairo_font_options_destroy(o);
}

static void setColor(cairo_t* cr, CColor c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

void CDrawContext::fillRect(const CRect& r, CColor c) {
    setColor(cr_, c);
    cairo_rectangle(cr_, r.left, r.top, r.width(), r.height());
    cairo_fill(cr_);
}

// A one-unit line is centred on its path, so the half-pixel inset puts it exactly on the edge
// pixels, inside r. For left 10 and right 20 the vertical strokes run along x = 10.5 and 19.5,
// filling columns 10 and 19.
void CDrawContext::frameRect(const CRect& r, CColor c) {
    if (r.isEmpty()) return;
    setColor(cr_, c);
    cairo_set_line_width(cr_, 1.0);
    cairo_rectangle(cr_, r.left + 0.5, r.top + 0.5, r.width() - 1, r.height() - 1);
    cairo_stroke(cr_);
}

void CDrawContext::drawBitmap(CBitmap* bitmap, const CRect& dest, int srcX, int srcY) {
    if (!bitmap || !bitmap->isLoaded() || dest.isEmpty()) return;
    cairo_save(cr_);
    cairo_rectangle(cr_, dest.left, dest.top, dest.width(), dest.height());
    cairo_clip(cr_);
    // Places the bitmap's origin so that its pixel (srcX, srcY) lands on dest's top left. With
    // dest.top 50 and srcY 120 the origin is at y = -70, so row 120 appears at 50; the clip hides
    // the other sub-images of a strip.
    cairo_set_source_surface(cr_, bitmap->surface(), dest.left - srcX, dest.top - srcY);
    // The filter belongs to the pattern just made by setting the source, so it has to be set after
    // that call.
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
    cairo_paint(cr_);
    cairo_restore(cr_);
}

static void selectFont(cairo_t* cr, int fontNumber) {
    cairo_select_font_face(cr, kFontFace, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, fontPixelSize(fontNumber));
    applyStableFontOptions(cr);
}

// Returns the pen advance, not the inked width, so trailing spaces count. The font stays selected
// in the context afterwards.
double CDrawContext::textWidth(const std::string& text, int fontNumber) {
    selectFont(cr_, fontNumber);
    cairo_text_extents_t e;
    cairo_text_extents(cr_, displayText(text).c_str(), &e);
    return e.x_advance;
}

// Returns the text's full advance even when clipping or scrolling hides part of it; an empty box
// returns 0 without measuring.
double CDrawContext::drawText(const std::string& raw, const CRect& r, int fontNumber, CColor c, HoriAlign align,
                              double scrollX) {
    if (r.isEmpty()) return 0.0;
    const std::string text = displayText(raw);
    cairo_save(cr_);
    cairo_rectangle(cr_, r.left, r.top, r.width(), r.height());
    cairo_clip(cr_);
    selectFont(cr_, fontNumber);
    cairo_text_extents_t e;
    cairo_text_extents(cr_, text.c_str(), &e);
    cairo_font_extents_t fe;
    cairo_font_extents(cr_, &fe);
    double x = r.left + 1;
    // Text wider than its box shows its beginning rather than its middle.
    if (align == kCenterText && e.x_advance > r.width() - 2) align = kLeftText;
    // With left 10, width 100 and an advance of 40, centred text starts at 10 + 60 / 2 = 40.
    if (align == kCenterText)
        x = r.left + (r.width() - e.x_advance) / 2.0;
    else if (align == kRightText)
        x = r.right - 1 - e.x_advance;
    x -= scrollX;
    // Baseline so that the font's ascent and descent sit centred in the box.
    const double y = r.top + (r.height() + fe.ascent - fe.descent) / 2.0;
    setColor(cr_, c);
    // Rounding to whole pixels happens after alignment and scrolling, so only the start of the
    // text snaps, not each glyph.
    cairo_move_to(cr_, std::round(x), std::round(y));
    cairo_show_text(cr_, text.c_str());
    cairo_restore(cr_);
    return e.x_advance;
}

// Clips nest by intersection, and cairo can widen one again only by restoring a saved state. Each
// call therefore needs a matching popClip, which also brings back the colour and font in force
// before the push.
void CDrawContext::pushClip(const CRect& r) {
    cairo_save(cr_);
    cairo_rectangle(cr_, r.left, r.top, r.width(), r.height());
    cairo_clip(cr_);
}

void CDrawContext::popClip() { cairo_restore(cr_); }

void CDrawContext::fillTriangle(double x0, double y0, double x1, double y1, double x2, double y2, CColor c) {
    setColor(cr_, c);
    cairo_move_to(cr_, x0, y0);
    cairo_line_to(cr_, x1, y1);
    cairo_line_to(cr_, x2, y2);
    cairo_close_path(cr_);
    cairo_fill(cr_);
}

// ---------------------------------------------------------------------------

namespace {
std::atomic<const BitmapResource*> gResources{nullptr};
std::atomic<std::size_t> gResourceCount{0};
std::atomic<int> gLiveBitmaps{0};

struct PngReader {
    const unsigned char* data;
    std::size_t size;
    std::size_t pos;
};

cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length) {
    auto* r = static_cast<PngReader*>(closure);
    // pos never passes size, so the subtraction can't wrap. With size 10 and pos 8, a request for
    // 4 bytes fails because only 2 remain.
    if (length > r->size - r->pos) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->data + r->pos, length);
    r->pos += length;
    return CAIRO_STATUS_SUCCESS;
}
}  // namespace

// The count drops to 0 before the pointer changes and is raised last; a null table leaves it at 0.
void setBitmapResources(const BitmapResource* table, std::size_t count) {
    gResourceCount.store(0);
    gResources.store(table);
    gResourceCount.store(table ? count : 0);
}

CBitmap::CBitmap(int resourceId) : id_(resourceId) {
    ++gLiveBitmaps;
    const BitmapResource* table = gResources.load();
    const std::size_t n = gResourceCount.load();
    for (std::size_t i = 0; table && i < n; ++i) {
        // An entry without data is skipped, so a later one with the same id can still match.
        if (table[i].id != resourceId || !table[i].data) continue;
        PngReader reader{table[i].data, table[i].size, 0};
        cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readPng, &reader);
        if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
            surface_ = s;
            width_ = cairo_image_surface_get_width(s);
            height_ = cairo_image_surface_get_height(s);
        } else {
            // On failure cairo returns an error surface rather than null; it is released here and
            // the bitmap stays unloaded.
            cairo_surface_destroy(s);
        }
        // The first matching entry with data decides, even if its decoding failed.
        break;
    }
}

CBitmap::~CBitmap() {
    if (surface_) cairo_surface_destroy(surface_);
    --gLiveBitmaps;
}

// Dropping the last reference deletes the object, so the caller must not use the pointer
// afterwards.
void CBitmap::forget() {
    if (--refs_ <= 0) delete this;
}

int CBitmap::liveCount() { return gLiveBitmaps.load(); }

// ---------------------------------------------------------------------------

BackBuffer::BackBuffer(int width, int height, int originX, int originY) : width_(width), height_(height) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cr_ = cairo_create(surface_);
    // Lets callers draw in panel coordinates: the point (originX, originY) lands on buffer pixel
    // (0, 0).
    cairo_translate(cr_, -originX, -originY);
    context_ = std::make_unique<CDrawContext>(cr_);
}

BackBuffer::~BackBuffer() {
    // The context draws through cr_, so it goes before cr_ and the surface are released.
    context_.reset();
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

void BackBuffer::flush() { cairo_surface_flush(surface_); }

// Takes buffer coordinates, not panel ones. Outside the buffer it returns 0, which looks the same
// as black.
uint32_t BackBuffer::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    // Stride is in bytes and may exceed 4 * width, so rows are stepped in bytes before the cast.
    const uint32_t v = *reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x);
    // The top byte of an RGB24 pixel is unused, so it is masked off.
    return v & 0xffffffu;
}

bool BackBuffer::writePng(const std::string& path) const {
    cairo_surface_flush(surface_);
    return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace gui
