#include "platform/gui/Gui.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/gui/Frame.h"

namespace gui {

namespace {
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
double (*gClock)() = steadySeconds;
}  // namespace

double clockSeconds() { return gClock(); }
void setClock(double (*clock)()) { gClock = clock ? clock : steadySeconds; }

CRect CRect::intersect(const CRect& o) const {
    CRect r(std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom));
    if (r.isEmpty()) return CRect();
    return r;
}

CRect CRect::unite(const CRect& o) const {
    if (isEmpty()) return o;
    if (o.isEmpty()) return *this;
    return CRect(std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom));
}

double fontPixelSize(int fontNumber) {
    static const double sizes[] = {12, 18, 14, 12, 11, 10, 9, 12};
    if (fontNumber < 0 || fontNumber >= static_cast<int>(sizeof sizes / sizeof sizes[0])) return 12;
    return sizes[fontNumber];
}

void applyStableFontOptions(cairo_t* cr) {
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, o);
    cairo_font_options_destroy(o);
}

int truncToInt(float v, int fallback) {
    if (!std::isfinite(v) || v >= 2147483520.f || v <= -2147483520.f) return fallback;
    return static_cast<int>(v);
}

// ---------------------------------------------------------------------------

static void setColor(cairo_t* cr, CColor c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

void CDrawContext::fillRect(const CRect& r, CColor c) {
    setColor(cr_, c);
    cairo_rectangle(cr_, r.left, r.top, r.width(), r.height());
    cairo_fill(cr_);
}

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
    cairo_set_source_surface(cr_, bitmap->surface(), dest.left - srcX, dest.top - srcY);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
    cairo_paint(cr_);
    cairo_restore(cr_);
}

// cairo takes UTF-8 only, and an invalid string would put the drawing context
// into a permanent error state. Texts here are bytes (program names from
// files, Latin-1 keyboard input): valid UTF-8 is kept, anything else is read
// as Latin-1; control characters show as spaces.
static bool validUtf8(const std::string& t) {
    const std::size_t n = t.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned c = static_cast<unsigned char>(t[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        const std::size_t extra = (c >= 0xc2 && c <= 0xdf) ? 1 : (c >= 0xe0 && c <= 0xef) ? 2 : (c >= 0xf0 && c <= 0xf4) ? 3 : 0;
        if (extra == 0 || i + extra >= n) return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(t[i + k]) & 0xc0) != 0x80) return false;
        const unsigned c1 = static_cast<unsigned char>(t[i + 1]);
        if ((c == 0xe0 && c1 < 0xa0) || (c == 0xed && c1 > 0x9f) || (c == 0xf0 && c1 < 0x90) || (c == 0xf4 && c1 > 0x8f))
            return false;
        i += extra + 1;
    }
    return true;
}

std::string displayText(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    const bool utf8 = validUtf8(text);
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) out += ' ';
        else if (c < 0x80 || utf8) out += ch;
        else {
            out += static_cast<char>(0xc0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return out;
}

static void selectFont(cairo_t* cr, int fontNumber) {
    cairo_select_font_face(cr, kFontFace, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, fontPixelSize(fontNumber));
    applyStableFontOptions(cr);
}

double CDrawContext::textWidth(const std::string& text, int fontNumber) {
    selectFont(cr_, fontNumber);
    cairo_text_extents_t e;
    cairo_text_extents(cr_, displayText(text).c_str(), &e);
    return e.x_advance;
}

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
    if (align == kCenterText) x = r.left + (r.width() - e.x_advance) / 2.0;
    else if (align == kRightText) x = r.right - 1 - e.x_advance;
    x -= scrollX;
    // Baseline so that the font's ascent and descent sit centred in the box.
    const double y = r.top + (r.height() + fe.ascent - fe.descent) / 2.0;
    setColor(cr_, c);
    cairo_move_to(cr_, std::round(x), std::round(y));
    cairo_show_text(cr_, text.c_str());
    cairo_restore(cr_);
    return e.x_advance;
}

void CDrawContext::pushClip(const CRect& r) {
    cairo_save(cr_);
    cairo_rectangle(cr_, r.left, r.top, r.width(), r.height());
    cairo_clip(cr_);
}

void CDrawContext::popClip() { cairo_restore(cr_); }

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
    if (length > r->size - r->pos) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->data + r->pos, length);
    r->pos += length;
    return CAIRO_STATUS_SUCCESS;
}
}  // namespace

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
        if (table[i].id != resourceId || !table[i].data) continue;
        PngReader reader{table[i].data, table[i].size, 0};
        cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readPng, &reader);
        if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
            surface_ = s;
            width_ = cairo_image_surface_get_width(s);
            height_ = cairo_image_surface_get_height(s);
        } else {
            cairo_surface_destroy(s);
        }
        break;
    }
}

CBitmap::~CBitmap() {
    if (surface_) cairo_surface_destroy(surface_);
    --gLiveBitmaps;
}

void CBitmap::forget() {
    if (--refs_ <= 0) delete this;
}

int CBitmap::liveCount() { return gLiveBitmaps.load(); }

// ---------------------------------------------------------------------------

CControl::CControl(const CRect& size, CControlListener* listener, int tag)
    : CView(size), listener_(listener), tag_(tag) {}

void CControl::setValue(float v) {
    if (std::isnan(v)) v = min_;
    value_ = std::clamp(v, min_, max_);
}

bool CControl::isDirty() const { return dirty_ || value_ != lastDrawnValue_; }

void CControl::drawn() {
    dirty_ = false;
    lastDrawnValue_ = value_;
}

void CControl::update(CDrawContext* context) {
    if (isDirty() && frame_) frame_->drawView(this);
}

void CControl::notifyChanged() {
    if (listener_) listener_->valueChanged(frame_ ? frame_->drawContext() : nullptr, this);
}

}  // namespace gui
