#pragma once
// A small retained-mode widget toolkit for plug-in editors: views and
// controls drawn into one back buffer per frame, which is copied to a native
// window or kept off-screen (tests, snapshots). The drawing back end is
// chosen at build time: cairo on Linux (DrawCairo.cpp, X11 windows), GDI
// text and our own pixel compositing into a DIB section on Windows
// (DrawGdi.cpp, Win32 windows). All drawing and all control changes happen
// on the thread that owns the frame (the host's user-interface thread);
// nothing here takes a lock.
#include <cstddef>
#include <cstdint>
#include <string>

#ifndef _WIN32
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
#endif

namespace gui {

struct CPoint {
    int x = 0, y = 0;
};

// Pixel rectangle; right and bottom are exclusive.
struct CRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    CRect() = default;
    CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool intersects(const CRect& o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    CRect intersect(const CRect& o) const;
    CRect unite(const CRect& o) const;  // an empty side is ignored
    bool operator==(const CRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

struct CColor {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const CColor& o) const { return r == o.r && g == o.g && b == o.b; }
};
constexpr CColor kBlackCColor{0, 0, 0};
constexpr CColor kWhiteCColor{255, 255, 255};

// Font numbers as the editor uses them; every face is "Arial" (answered by
// fontconfig, Liberation Sans on Linux; the system's Arial on Windows).
// Sizes are in pixels (the em height).
enum FontNumber {
    kSystemFont = 0,
    kNormalFontVeryBig,
    kNormalFontBig,
    kNormalFont,
    kNormalFontSmall,
    kNormalFontSmaller,
    kNormalFontVerySmall,
    kSymbolFont
};
double fontPixelSize(int fontNumber);
constexpr const char* kFontFace = "Arial";

enum HoriAlign { kLeftText = 0, kCenterText, kRightText };

// The text as it is drawn: valid UTF-8 as it is, other bytes read as
// Latin-1; control characters become spaces. The result is valid UTF-8.
std::string displayText(const std::string& text);

#ifndef _WIN32
// Sets the font options that make text identical on screen and off-screen:
// grey antialiasing, no hinting, hint metrics off.
void applyStableFontOptions(cairo_t* cr);
#else
class GdiCanvas;
// The module whose bitmap resources CBitmap loads (the plug-in's DLL).
void setResourceModule(void* instance);
#endif

// Drawing context over the back buffer, in panel coordinates.
class CDrawContext {
public:
#ifndef _WIN32
    explicit CDrawContext(cairo_t* cr) : cr_(cr) {}
    cairo_t* cairo() const { return cr_; }
#else
    explicit CDrawContext(GdiCanvas* canvas) : canvas_(canvas) {}
#endif

    void fillRect(const CRect& r, CColor c);
    void frameRect(const CRect& r, CColor c);  // 1-pixel outline inside r
    // Draws the w x h part of the bitmap starting at (srcX, srcY) at dest's top left.
    void drawBitmap(class CBitmap* bitmap, const CRect& dest, int srcX, int srcY);
    // Text clipped to r, vertically centred; returns the text's advance width.
    double drawText(const std::string& text, const CRect& r, int fontNumber, CColor c, HoriAlign align,
                    double scrollX = 0.0);
    double textWidth(const std::string& text, int fontNumber);
    // A filled triangle with corners at the given (sub-pixel) points.
    void fillTriangle(double x0, double y0, double x1, double y1, double x2, double y2, CColor c);
    void pushClip(const CRect& r);
    void popClip();

private:
#ifndef _WIN32
    cairo_t* cr_;
#else
    GdiCanvas* canvas_;
#endif
};

// Resource table of encoded PNG images, keyed by resource number. The
// plug-in registers its embedded artwork once; CBitmap looks numbers up here.
// On Windows the images are the module's own 24-bit bitmap resources
// instead (setResourceModule) and this table is not used.
struct BitmapResource {
    int id;
    const unsigned char* data;
    std::size_t size;
};
void setBitmapResources(const BitmapResource* table, std::size_t count);

// A decoded image from the registered resources. Reference counted:
// forget() releases one reference and deletes the bitmap with the last one.
class CBitmap {
public:
    explicit CBitmap(int resourceId);
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

#ifndef _WIN32
    bool isLoaded() const { return surface_ != nullptr; }
    cairo_surface_t* surface() const { return surface_; }
#else
    bool isLoaded() const { return pixels_ != nullptr; }
    // Rows top to bottom, 0x00RRGGBB per pixel, width() pixels a row.
    const uint32_t* pixels() const { return pixels_; }
#endif
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    int getResourceId() const { return id_; }

    void remember() { ++refs_; }
    void forget();

    // Number of bitmaps alive in the process (leak checks in tests).
    static int liveCount();

private:
    ~CBitmap();
    int id_;
    int width_ = 0, height_ = 0;
    int refs_ = 1;
#ifndef _WIN32
    cairo_surface_t* surface_ = nullptr;
#else
    uint32_t* pixels_ = nullptr;
#endif
};

class CFrame;
class CControl;

class CControlListener {
public:
    virtual ~CControlListener() = default;
    virtual void valueChanged(CDrawContext* context, CControl* control) = 0;
};

// Mouse buttons as reported to views, with the modifier keys held and the
// second press of a double-click ORed in by the native window.
enum MouseButton { kLButton = 1, kMButton = 2, kRButton = 4, kShift = 8, kControl = 16, kDoubleClick = 32 };

// Seconds on a steady clock, for timed behaviour (repeating buttons); tests
// put a clock of their own in its place (nullptr restores the real one).
double clockSeconds();
void setClock(double (*clock)());

// Keys the toolkit handles itself; printable text arrives as UTF-8 / Latin-1 text.
enum VirtualKey {
    kKeyNone = 0,
    kKeyBackspace,
    kKeyDelete,
    kKeyLeft,
    kKeyRight,
    kKeyUp,
    kKeyDown,
    kKeyHome,
    kKeyEnd,
    kKeyPageUp,
    kKeyPageDown,
    kKeyReturn,
    kKeyEscape,
    kKeyTab
};

struct KeyEvent {
    VirtualKey key = kKeyNone;
    std::string text;  // printable characters, empty for control keys
};

// Anything placed in a frame.
class CView {
public:
    explicit CView(const CRect& size) : size_(size) {}
    virtual ~CView() = default;
    CView(const CView&) = delete;
    CView& operator=(const CView&) = delete;

    const CRect& getViewSize() const { return size_; }
    void setViewSize(const CRect& r) {
        size_ = r;
        setDirty();
    }
    CFrame* getFrame() const { return frame_; }
    void setFrame(CFrame* f) { frame_ = f; }

    virtual void draw(CDrawContext* context) = 0;
    virtual bool isDirty() const { return dirty_; }
    virtual void setDirty(bool d = true) { dirty_ = d; }

    // Mouse and keyboard. onMouseDown returns true to receive the following
    // moves and the release.
    virtual bool onMouseDown(CPoint where, int buttons) { return false; }
    virtual void onMouseMoved(CPoint where, int buttons) {}
    virtual void onMouseUp(CPoint where, int buttons) {}
    virtual bool onWheel(CPoint where, int steps) { return false; }  // steps > 0: up
    // While the view holds the mouse (between a press it took and the
    // release), called from every idle of the frame.
    virtual void onHeldIdle() {}
    virtual bool onKey(const KeyEvent& key) { return false; }
    virtual void looseFocus() {}
    virtual void takeFocus() {}

protected:
    // Called after drawing: the view is clean until it changes again.
    virtual void drawn() { dirty_ = false; }
    friend class CFrame;

    CRect size_;
    CFrame* frame_ = nullptr;
    bool dirty_ = true;
};

// A view with a value, a tag and a listener. Dirty while its value differs
// from the value it last drew, or after setDirty.
class CControl : public CView {
public:
    CControl(const CRect& size, CControlListener* listener, int tag);

    int getTag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    CControlListener* getListener() const { return listener_; }

    // Values are kept inside [min, max]; NaN becomes min.
    virtual void setValue(float v);
    float getValue() const { return value_; }
    void setMin(float v) { min_ = v; }
    void setMax(float v) { max_ = v; }
    float getMin() const { return min_; }
    float getMax() const { return max_; }
    void setDefaultValue(float v) { default_ = v; }
    float getDefaultValue() const { return default_; }

    bool isDirty() const override;
    // Redraws the control now if it is dirty (through its frame).
    void update(CDrawContext* context);

protected:
    void drawn() override;
    // Tells the listener, then redraws through update.
    void notifyChanged();

    CControlListener* listener_;
    int tag_;
    float value_ = 0.f;
    float lastDrawnValue_ = -1.f;
    float min_ = 0.f, max_ = 1.f;
    float default_ = 0.5f;
};

// Finite float to int by truncation toward zero, or fallback when the value
// is NaN or beyond the int range.
int truncToInt(float v, int fallback = -1);

}  // namespace gui
