// The Windows drawing back end: the back buffer is a 32-bit top-down DIB
// section selected into a memory DC. Rectangles, bitmaps and triangles are
// composited into its pixels by our own code. Text in "Arial" is laid out with
// unhinted advances and rasterised by GDI at 4 times the size into a scratch
// DIB, whose 4 x 4 blocks give each pixel's coverage: grey antialiasing with
// glyphs at quarter-pixel positions, as the Linux build draws text. Bitmaps are
// the module's own 24-bit bitmap resources (RT_BITMAP), decoded here.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/gui/BackBuffer.h"
#include "platform/gui/Gui.h"

namespace gui {

namespace {

std::atomic<HMODULE> gResourceModule{nullptr};
std::atomic<int> gLiveBitmaps{0};

constexpr int kFontCount = 8;
// Text is laid out with advances measured on a font this many times larger,
// so that the hinting of the small screen size does not round every advance
// up or down: the unhinted layout the Linux build draws with.
constexpr int kMeasureScale = 16;
// Text is rasterised at this many times the size, in black and white, and
// reduced to coverage per pixel.
constexpr int kTextScale = 4;

uint32_t packColor(CColor c) { return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b; }

// The module that holds this code (the plug-in's DLL), for builds where no
// module was registered.
HMODULE ownModule() {
    HMODULE m = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ownModule), &m);
    return m;
}

std::wstring toWide(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

}  // namespace

// The pixels of the back buffer, its memory DC, the clip stack (panel
// coordinates) and the fonts, created on first use.
class GdiCanvas {
public:
    GdiCanvas(int width, int height, int originX, int originY)
        : width_(width), height_(height), originX_(originX), originY_(originY) {
        dc_ = CreateCompatibleDC(nullptr);
        BITMAPINFO bi;
        std::memset(&bi, 0, sizeof bi);
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = width;
        bi.bmiHeader.biHeight = -height;  // top-down rows
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        if (dc_) dib_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (dib_ && bits) {
            oldBitmap_ = SelectObject(dc_, dib_);
            bits_ = static_cast<uint32_t*>(bits);
            std::memset(bits_, 0, std::size_t(width) * std::size_t(height) * 4);
        }
        clips_.push_back(CRect(originX, originY, originX + width, originY + height));
    }

    ~GdiCanvas() {
        if (dc_ && oldBitmap_) SelectObject(dc_, oldBitmap_);
        releaseScratch();
        for (HFONT& f : rasterFonts_)
            if (f) DeleteObject(f);
        for (HFONT& f : measureFonts_)
            if (f) DeleteObject(f);
        if (dib_) DeleteObject(dib_);
        if (dc_) DeleteDC(dc_);
    }

    GdiCanvas(const GdiCanvas&) = delete;
    GdiCanvas& operator=(const GdiCanvas&) = delete;

    bool ok() const { return bits_ != nullptr; }
    HDC dc() const { return dc_; }
    int width() const { return width_; }
    int height() const { return height_; }
    const CRect& clip() const { return clips_.back(); }
    void pushClip(const CRect& r) { clips_.push_back(clips_.back().intersect(r)); }
    void popClip() {
        if (clips_.size() > 1) clips_.pop_back();
    }

    // The pixel at a panel point inside the buffer (callers clip first).
    uint32_t* at(int panelX, int panelY) {
        return bits_ + std::size_t(panelY - originY_) * std::size_t(width_) + std::size_t(panelX - originX_);
    }
    uint32_t pixel(int x, int y) const {
        if (!bits_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
        return bits_[std::size_t(y) * std::size_t(width_) + std::size_t(x)] & 0xffffffu;
    }

    // The pen position after each UTF-16 unit of text, in pixels from its
    // start, and the font's ascent and descent, unhinted, at the size of font
    // fontNumber; false when the font is missing.
    bool layout(int fontNumber, const std::wstring& text, std::vector<double>& ends, double* ascent = nullptr,
                double* descent = nullptr) {
        ends.assign(text.size(), 0.0);
        HFONT big = font(fontNumber, measureFonts_, kMeasureScale, ANTIALIASED_QUALITY);
        if (!big) return false;
        HGDIOBJ old = SelectObject(dc_, big);
        BOOL ok = TRUE;
        if (!text.empty()) {
            std::vector<INT> extents(text.size(), 0);
            SIZE size{0, 0};
            ok = GetTextExtentExPointW(dc_, text.data(), static_cast<int>(text.size()), 0, nullptr, extents.data(),
                                       &size);
            if (ok)
                for (std::size_t i = 0; i < text.size(); ++i) ends[i] = extents[i] / double(kMeasureScale);
        }
        TEXTMETRICW tm;
        if (ok && (ascent || descent)) {
            ok = GetTextMetricsW(dc_, &tm);
            if (ascent) *ascent = tm.tmAscent / double(kMeasureScale);
            if (descent) *descent = tm.tmDescent / double(kMeasureScale);
        }
        SelectObject(dc_, old);
        return ok != FALSE;
    }

    // Draws text with its pen starting at (x, baseline) in panel coordinates,
    // unit i ending at x + ends[i], in colour c, inside clip.
    void drawText(const std::wstring& text, const std::vector<double>& ends, double x, double baseline, int fontNumber,
                  CColor c, const CRect& clip) {
        const int w = clip.width() * kTextScale, h = clip.height() * kTextScale;
        HFONT f = font(fontNumber, rasterFonts_, kTextScale, NONANTIALIASED_QUALITY);
        if (!f || !ensureScratch(w, h)) return;
        for (int y = 0; y < h; ++y) {
            uint32_t* row = scratchBits_ + std::size_t(y) * std::size_t(scratchW_);
            std::fill(row, row + w, 0u);
        }
        HGDIOBJ old = SelectObject(scratchDc_, f);
        HRGN rgn = CreateRectRgn(0, 0, w, h);
        if (rgn) {
            SelectClipRgn(scratchDc_, rgn);
            DeleteObject(rgn);
        }
        // Quarter-pixel pen positions, relative to the clip's top left.
        const double ox = (x - clip.left) * kTextScale, oy = (baseline - clip.top) * kTextScale;
        std::vector<INT> dx(text.size());
        long pen = std::lround(ox);
        for (std::size_t i = 0; i < text.size(); ++i) {
            const long next = std::lround(ox + ends[i] * kTextScale);
            dx[i] = static_cast<INT>(next - pen);
            pen = next;
        }
        ExtTextOutW(scratchDc_, static_cast<int>(std::lround(ox)), static_cast<int>(std::lround(oy)), 0, nullptr,
                    text.data(), static_cast<UINT>(text.size()), dx.data());
        SelectObject(scratchDc_, old);
        SelectClipRgn(scratchDc_, nullptr);
        GdiFlush();
        // Coverage of each 4 x 4 block, blended over the back buffer.
        constexpr int kSamples = kTextScale * kTextScale;
        for (int py = 0; py < clip.height(); ++py) {
            uint32_t* out = at(clip.left, clip.top + py);
            for (int px = 0; px < clip.width(); ++px) {
                int covered = 0;
                for (int sy = 0; sy < kTextScale; ++sy) {
                    const uint32_t* s =
                        scratchBits_ + std::size_t(py * kTextScale + sy) * std::size_t(scratchW_) + px * kTextScale;
                    for (int sx = 0; sx < kTextScale; ++sx) covered += (s[sx] & 0xff) >= 0x80;
                }
                if (covered == 0) continue;
                const uint32_t was = out[px];
                auto mix = [&](int shift, uint8_t to) {
                    const int from = (was >> shift) & 0xff;
                    const int d = (to - from) * covered;
                    return uint32_t(from + (d >= 0 ? d + kSamples / 2 : d - kSamples / 2) / kSamples) << shift;
                };
                out[px] = mix(16, c.r) | mix(8, c.g) | mix(0, c.b);
            }
        }
    }

    int originX() const { return originX_; }
    int originY() const { return originY_; }

private:
    HFONT font(int fontNumber, HFONT* table, int scale, DWORD quality) {
        if (fontNumber < 0 || fontNumber >= kFontCount) fontNumber = kSystemFont;
        HFONT& f = table[fontNumber];
        if (!f) {
            const int px = static_cast<int>(std::lround(fontPixelSize(fontNumber))) * scale;
            // A negative height asks for that em height in pixels, as cairo's font size.
            f = CreateFontW(-px, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                            CLIP_DEFAULT_PRECIS, quality, DEFAULT_PITCH | FF_SWISS, L"Arial");
        }
        return f;
    }

    // A scratch image of at least w x h pixels for rasterising text in white.
    bool ensureScratch(int w, int h) {
        if (w <= 0 || h <= 0) return false;
        if (scratchBits_ && w <= scratchW_ && h <= scratchH_) return true;
        releaseScratch();
        const int sw = std::max(w, width_ * kTextScale), sh = std::max(h, 24 * kTextScale);
        scratchDc_ = CreateCompatibleDC(nullptr);
        if (!scratchDc_) return false;
        BITMAPINFO bi;
        std::memset(&bi, 0, sizeof bi);
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = sw;
        bi.bmiHeader.biHeight = -sh;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        scratchDib_ = CreateDIBSection(scratchDc_, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!scratchDib_ || !bits) {
            releaseScratch();
            return false;
        }
        scratchOld_ = SelectObject(scratchDc_, scratchDib_);
        scratchBits_ = static_cast<uint32_t*>(bits);
        scratchW_ = sw;
        scratchH_ = sh;
        SetBkMode(scratchDc_, TRANSPARENT);
        SetTextAlign(scratchDc_, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
        SetTextColor(scratchDc_, RGB(255, 255, 255));
        return true;
    }

    void releaseScratch() {
        if (scratchDc_ && scratchOld_) SelectObject(scratchDc_, scratchOld_);
        if (scratchDib_) DeleteObject(scratchDib_);
        if (scratchDc_) DeleteDC(scratchDc_);
        scratchDc_ = nullptr;
        scratchDib_ = nullptr;
        scratchOld_ = nullptr;
        scratchBits_ = nullptr;
        scratchW_ = scratchH_ = 0;
    }

private:
    int width_, height_, originX_, originY_;
    HDC dc_ = nullptr;
    HBITMAP dib_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    uint32_t* bits_ = nullptr;
    HFONT measureFonts_[kFontCount] = {};
    HFONT rasterFonts_[kFontCount] = {};
    HDC scratchDc_ = nullptr;
    HBITMAP scratchDib_ = nullptr;
    HGDIOBJ scratchOld_ = nullptr;
    uint32_t* scratchBits_ = nullptr;
    int scratchW_ = 0, scratchH_ = 0;
    std::vector<CRect> clips_;
};

// ---------------------------------------------------------------------------

void setResourceModule(void* instance) { gResourceModule.store(static_cast<HMODULE>(instance)); }

void CDrawContext::fillRect(const CRect& r, CColor c) {
    if (!canvas_->ok()) return;
    const CRect a = r.intersect(canvas_->clip());
    if (a.isEmpty()) return;
    GdiFlush();  // GDI may still be writing text into the same pixels
    const uint32_t v = packColor(c);
    for (int y = a.top; y < a.bottom; ++y) std::fill(canvas_->at(a.left, y), canvas_->at(a.left, y) + a.width(), v);
}

void CDrawContext::frameRect(const CRect& r, CColor c) {
    if (r.isEmpty()) return;
    fillRect(CRect(r.left, r.top, r.right, r.top + 1), c);
    fillRect(CRect(r.left, r.bottom - 1, r.right, r.bottom), c);
    fillRect(CRect(r.left, r.top + 1, r.left + 1, r.bottom - 1), c);
    fillRect(CRect(r.right - 1, r.top + 1, r.right, r.bottom - 1), c);
}

void CDrawContext::drawBitmap(CBitmap* bitmap, const CRect& dest, int srcX, int srcY) {
    if (!canvas_->ok() || !bitmap || !bitmap->isLoaded() || dest.isEmpty()) return;
    // The bitmap placed so that its pixel (srcX, srcY) lands on dest's top left.
    const CRect placed(dest.left - srcX, dest.top - srcY, dest.left - srcX + bitmap->getWidth(),
                       dest.top - srcY + bitmap->getHeight());
    const CRect a = dest.intersect(canvas_->clip()).intersect(placed);
    if (a.isEmpty()) return;
    GdiFlush();
    const uint32_t* src = bitmap->pixels();
    const int bw = bitmap->getWidth();
    for (int y = a.top; y < a.bottom; ++y) {
        const uint32_t* s = src + std::size_t(y - placed.top) * std::size_t(bw) + (a.left - placed.left);
        std::copy(s, s + a.width(), canvas_->at(a.left, y));
    }
}

void CDrawContext::fillTriangle(double x0, double y0, double x1, double y1, double x2, double y2, CColor c) {
    if (!canvas_->ok()) return;
    const int l = static_cast<int>(std::floor(std::min({x0, x1, x2})));
    const int t = static_cast<int>(std::floor(std::min({y0, y1, y2})));
    const int r = static_cast<int>(std::ceil(std::max({x0, x1, x2})));
    const int b = static_cast<int>(std::ceil(std::max({y0, y1, y2})));
    const CRect a = CRect(l, t, r, b).intersect(canvas_->clip());
    if (a.isEmpty()) return;
    GdiFlush();
    auto edge = [](double ax, double ay, double bx, double by, double px, double py) {
        return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    const double area = edge(x0, y0, x1, y1, x2, y2);
    if (area == 0.0) return;
    // Coverage from 4 x 4 samples per pixel, blended over what is there.
    constexpr int kSub = 4;
    for (int y = a.top; y < a.bottom; ++y) {
        uint32_t* row = canvas_->at(a.left, y);
        for (int x = a.left; x < a.right; ++x) {
            int inside = 0;
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx) {
                    const double px = x + (sx + 0.5) / kSub, py = y + (sy + 0.5) / kSub;
                    const double e0 = edge(x0, y0, x1, y1, px, py) * area;
                    const double e1 = edge(x1, y1, x2, y2, px, py) * area;
                    const double e2 = edge(x2, y2, x0, y0, px, py) * area;
                    if (e0 >= 0 && e1 >= 0 && e2 >= 0) ++inside;
                }
            if (inside == 0) continue;
            const uint32_t old = row[x - a.left];
            auto mix = [&](int shift, uint8_t to) {
                const int from = (old >> shift) & 0xff;
                return uint32_t(from + ((to - from) * inside + (kSub * kSub) / 2) / (kSub * kSub)) << shift;
            };
            row[x - a.left] = mix(16, c.r) | mix(8, c.g) | mix(0, c.b);
        }
    }
}

double CDrawContext::textWidth(const std::string& text, int fontNumber) {
    std::vector<double> ends;
    if (!canvas_->ok() || !canvas_->layout(fontNumber, toWide(displayText(text)), ends)) return 0.0;
    return ends.empty() ? 0.0 : ends.back();
}

double CDrawContext::drawText(const std::string& raw, const CRect& r, int fontNumber, CColor c, HoriAlign align,
                              double scrollX) {
    if (r.isEmpty() || !canvas_->ok()) return 0.0;
    const std::wstring text = toWide(displayText(raw));
    std::vector<double> ends;
    double ascent = 0.0, descent = 0.0;
    if (!canvas_->layout(fontNumber, text, ends, &ascent, &descent)) return 0.0;
    const double advance = ends.empty() ? 0.0 : ends.back();
    double x = r.left + 1;
    // Text wider than its box shows its beginning rather than its middle.
    if (align == kCenterText && advance > r.width() - 2) align = kLeftText;
    if (align == kCenterText)
        x = r.left + (r.width() - advance) / 2.0;
    else if (align == kRightText)
        x = r.right - 1 - advance;
    x -= scrollX;
    // Baseline so that the font's ascent and descent sit centred in the box.
    const double y = r.top + (r.height() + ascent - descent) / 2.0;
    const CRect clip = r.intersect(canvas_->clip());
    if (clip.isEmpty() || text.empty()) return advance;
    GdiFlush();  // earlier GDI work on the back buffer is finished
    canvas_->drawText(text, ends, std::round(x), std::round(y), fontNumber, c, clip);
    return advance;
}

void CDrawContext::pushClip(const CRect& r) { canvas_->pushClip(r); }

void CDrawContext::popClip() { canvas_->popClip(); }

// ---------------------------------------------------------------------------

void setBitmapResources(const BitmapResource*, std::size_t) {}

// Decodes a bitmap resource: a BITMAPINFOHEADER, a colour table when the
// header asks for one, and rows padded to 4 bytes, bottom-up unless the
// height is negative. 24- and 32-bit uncompressed images only; anything
// malformed or cut short leaves the bitmap empty.
CBitmap::CBitmap(int resourceId) : id_(resourceId) {
    ++gLiveBitmaps;
    HMODULE module = gResourceModule.load();
    if (!module) module = ownModule();
    HRSRC info =
        module ? FindResourceW(module, MAKEINTRESOURCEW(resourceId), MAKEINTRESOURCEW(2) /*RT_BITMAP*/) : nullptr;
    HGLOBAL handle = info ? LoadResource(module, info) : nullptr;
    const auto* data = handle ? static_cast<const unsigned char*>(LockResource(handle)) : nullptr;
    const std::size_t size = info ? SizeofResource(module, info) : 0;
    if (!data || size < sizeof(BITMAPINFOHEADER)) return;
    BITMAPINFOHEADER h;
    std::memcpy(&h, data, sizeof h);
    if (h.biSize < sizeof h || h.biSize > size || h.biPlanes != 1 || h.biCompression != BI_RGB ||
        (h.biBitCount != 24 && h.biBitCount != 32))
        return;
    const long w = h.biWidth, hh = h.biHeight < 0 ? -static_cast<long>(h.biHeight) : h.biHeight;
    if (w <= 0 || hh <= 0 || w > 16384 || hh > 16384) return;
    const std::size_t bytesPer = h.biBitCount / 8;
    const std::size_t stride = (std::size_t(w) * bytesPer + 3) & ~std::size_t(3);
    const std::size_t offset = h.biSize + std::size_t(h.biClrUsed > 256 ? 256 : h.biClrUsed) * 4;
    if (offset > size || (size - offset) / stride < std::size_t(hh)) return;
    pixels_ = new (std::nothrow) uint32_t[std::size_t(w) * std::size_t(hh)];
    if (!pixels_) return;
    width_ = static_cast<int>(w);
    height_ = static_cast<int>(hh);
    for (long y = 0; y < hh; ++y) {
        const long srcRow = h.biHeight < 0 ? y : hh - 1 - y;
        const unsigned char* s = data + offset + std::size_t(srcRow) * stride;
        uint32_t* d = pixels_ + std::size_t(y) * std::size_t(w);
        for (long x = 0; x < w; ++x, s += bytesPer) d[x] = (uint32_t(s[2]) << 16) | (uint32_t(s[1]) << 8) | s[0];
    }
}

CBitmap::~CBitmap() {
    delete[] pixels_;
    --gLiveBitmaps;
}

void CBitmap::forget() {
    if (--refs_ <= 0) delete this;
}

int CBitmap::liveCount() { return gLiveBitmaps.load(); }

// ---------------------------------------------------------------------------

BackBuffer::BackBuffer(int width, int height, int originX, int originY)
    : width_(width), height_(height), canvas_(std::make_unique<GdiCanvas>(width, height, originX, originY)) {
    context_ = std::make_unique<CDrawContext>(canvas_.get());
}

BackBuffer::~BackBuffer() {
    context_.reset();
    canvas_.reset();
}

void BackBuffer::flush() { GdiFlush(); }

uint32_t BackBuffer::pixel(int x, int y) const {
    GdiFlush();
    return canvas_->pixel(x, y);
}

// No PNG encoder on Windows: snapshots are taken on Linux.
bool BackBuffer::writePng(const std::string&) const { return false; }

void* BackBuffer::deviceContext() const { return canvas_->ok() ? canvas_->dc() : nullptr; }

}  // namespace gui
