// Win32 window of a frame: a child of the host's HWND. Its messages arrive
// through the host's message loop on the host's user-interface thread, the
// thread that opened the editor. The window shows the frame's back buffer
// (WM_PAINT and present copy from the DIB section) and hands mouse and
// keyboard input to the frame. A timer runs the editor's idle for hosts that
// do not send effEditIdle often enough.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <windowsx.h>

#include <cstdint>
#include <cstdio>
#include <mutex>

#include "platform/gui/BackBuffer.h"
#include "platform/gui/Frame.h"
#include "platform/gui/GuiEditor.h"
#include "platform/gui/NativeWindow.h"

namespace gui {

namespace {

constexpr UINT_PTR kIdleTimer = 1;
constexpr UINT kIdleIntervalMs = 30;

HMODULE thisModule() {
    HMODULE m = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &m);
    return m;
}

// The window class is registered while windows of it exist and unregistered
// with the last one: a class left behind would keep this module's window
// procedure after the host unloads the DLL.
std::mutex gClassMutex;
int gClassUsers = 0;
wchar_t gClassName[64] = L"";

bool acquireClass(HMODULE module, WNDPROC proc) {
    std::lock_guard<std::mutex> lock(gClassMutex);
    if (gClassUsers == 0) {
        // One name per loaded copy of the module, so that two copies never share a class.
        std::swprintf(gClassName, sizeof gClassName / sizeof gClassName[0], L"IvorelPanel%p",
                      static_cast<void*>(module));
        WNDCLASSEXW wc;
        ZeroMemory(&wc, sizeof wc);
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = proc;
        wc.hInstance = module;
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /*IDC_ARROW*/);
        wc.lpszClassName = gClassName;
        if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    }
    ++gClassUsers;
    return true;
}

void releaseClass(HMODULE module) {
    std::lock_guard<std::mutex> lock(gClassMutex);
    if (gClassUsers > 0 && --gClassUsers == 0) UnregisterClassW(gClassName, module);
}

VirtualKey mapKey(WPARAM vk) {
    switch (vk) {
        case VK_BACK: return kKeyBackspace;
        case VK_DELETE: return kKeyDelete;
        case VK_LEFT: return kKeyLeft;
        case VK_RIGHT: return kKeyRight;
        case VK_UP: return kKeyUp;
        case VK_DOWN: return kKeyDown;
        case VK_HOME: return kKeyHome;
        case VK_END: return kKeyEnd;
        case VK_PRIOR: return kKeyPageUp;
        case VK_NEXT: return kKeyPageDown;
        case VK_RETURN: return kKeyReturn;
        case VK_ESCAPE: return kKeyEscape;
        case VK_TAB: return kKeyTab;
        default: return kKeyNone;
    }
}

int modifierBits(WPARAM wParam) {
    int bits = 0;
    if (wParam & MK_SHIFT) bits |= kShift;
    if (wParam & MK_CONTROL) bits |= kControl;
    return bits;
}

int heldButtons(WPARAM wParam) {
    int bits = 0;
    if (wParam & MK_LBUTTON) bits |= kLButton;
    if (wParam & MK_MBUTTON) bits |= kMButton;
    if (wParam & MK_RBUTTON) bits |= kRButton;
    return bits;
}

// Typed text as the toolkit takes it: bytes in the ANSI code page, as
// program names are stored and as Windows hosts show them (the toolkit reads
// bytes that are not UTF-8 as Latin-1, which the ANSI page extends).
std::string ansiText(const wchar_t* units, int count) {
    char out[8] = {};
    BOOL lossy = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, 0, units, count, out, sizeof out, "?", &lossy);
    return n > 0 ? std::string(out, static_cast<std::size_t>(n)) : std::string();
}

class Win32Window final : public NativeWindow {
public:
    Win32Window(CFrame& frame, HMODULE module) : frame_(frame), module_(module) {}

    ~Win32Window() override {
        // A window destroyed with its parent is gone already, and its handle
        // may name another window by now: only a live window is destroyed.
        if (hwnd_ && alive_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
        if (classHeld_) releaseClass(module_);
    }

    bool create(HWND parent, int width, int height) {
        if (!acquireClass(module_, &Win32Window::windowProc)) return false;
        classHeld_ = true;
        hwnd_ = CreateWindowExW(0, gClassName, L"Ivorel", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0,
                                0, width, height, parent, nullptr, module_, this);
        if (!hwnd_) return false;
        alive_ = true;
        SetTimer(hwnd_, kIdleTimer, kIdleIntervalMs, nullptr);
        return true;
    }

    unsigned long id() const override { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(hwnd_)); }

    void present(BackBuffer& buffer, const CRect& area) override {
        if (!alive_ || area.isEmpty()) return;
        HDC src = static_cast<HDC>(buffer.deviceContext());
        if (!src) return;
        GdiFlush();
        HDC dc = GetDC(hwnd_);
        if (!dc) return;
        BitBlt(dc, area.left, area.top, area.width(), area.height(), src, area.left, area.top, SRCCOPY);
        ReleaseDC(hwnd_, dc);
    }

    // Messages come through the host's message loop.
    void processEvents(CFrame&) override {}

    void grabFocus() override {
        if (alive_) SetFocus(hwnd_);
    }

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == WM_NCCREATE) {
            auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        }
        auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
        return self->handle(hwnd, msg, wParam, lParam);
    }

    CPoint toPanel(int x, int y) const { return CPoint{x + frame_.getViewSize().left, y + frame_.getViewSize().top}; }

    // Runs one input or idle step unless one is running already: a control
    // that blocks (a file dialog with its own message loop) must not see the
    // frame change under it.
    template <class F>
    void guarded(F&& f) {
        if (frame_.inputActive()) return;
        frame_.setInputActive(true);
        f();
        frame_.setInputActive(false);
    }

    void press(HWND hwnd, int button, WPARAM wParam, LPARAM lParam, bool doubleClick) {
        guarded([&] {
            if (pressed_ == 0) SetCapture(hwnd);
            pressed_ |= button;
            frame_.mouseDown(toPanel(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)),
                             button | modifierBits(wParam) | (doubleClick ? kDoubleClick : 0));
        });
    }

    void release(int button, WPARAM wParam, LPARAM lParam) {
        const bool wasPressed = (pressed_ & button) != 0;
        pressed_ &= ~button;
        if (pressed_ == 0 && GetCapture() == hwnd_) ReleaseCapture();
        if (!wasPressed) return;
        guarded([&] {
            frame_.mouseUp(toPanel(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)), button | modifierBits(wParam));
        });
    }

    LRESULT handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        switch (msg) {
            case WM_ERASEBKGND: return 1;
            case WM_PAINT: {
                PAINTSTRUCT ps;
                HDC dc = BeginPaint(hwnd, &ps);
                HDC src = static_cast<HDC>(frame_.backBuffer().deviceContext());
                if (dc && src) {
                    GdiFlush();
                    BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                           ps.rcPaint.bottom - ps.rcPaint.top, src, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
                }
                EndPaint(hwnd, &ps);
                return 0;
            }
            case WM_LBUTTONDOWN: press(hwnd, kLButton, wParam, lParam, false); return 0;
            case WM_LBUTTONDBLCLK: press(hwnd, kLButton, wParam, lParam, true); return 0;
            case WM_RBUTTONDOWN: press(hwnd, kRButton, wParam, lParam, false); return 0;
            case WM_RBUTTONDBLCLK: press(hwnd, kRButton, wParam, lParam, true); return 0;
            case WM_MBUTTONDOWN: press(hwnd, kMButton, wParam, lParam, false); return 0;
            case WM_MBUTTONDBLCLK: press(hwnd, kMButton, wParam, lParam, true); return 0;
            case WM_LBUTTONUP: release(kLButton, wParam, lParam); return 0;
            case WM_RBUTTONUP: release(kRButton, wParam, lParam); return 0;
            case WM_MBUTTONUP: release(kMButton, wParam, lParam); return 0;
            case WM_MOUSEMOVE:
                if (!trackingLeave_) {
                    // Ask for WM_MOUSELEAVE once the pointer leaves the panel.
                    TRACKMOUSEEVENT t{};
                    t.cbSize = sizeof t;
                    t.dwFlags = TME_LEAVE;
                    t.hwndTrack = hwnd;
                    trackingLeave_ = TrackMouseEvent(&t) != 0;
                }
                guarded([&] {
                    frame_.mouseMoved(toPanel(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)),
                                      heldButtons(wParam) | modifierBits(wParam));
                });
                return 0;
            case WM_MOUSELEAVE:
                trackingLeave_ = false;
                guarded([&] { frame_.mouseLeft(); });
                return 0;
            case WM_CAPTURECHANGED:
                if (reinterpret_cast<HWND>(lParam) != hwnd) pressed_ = 0;
                return 0;
            case WM_MOUSEWHEEL: {
                // Wheel notches of 120; smaller deltas (precise wheels) add up.
                wheelRest_ += GET_WHEEL_DELTA_WPARAM(wParam);
                const int steps = wheelRest_ / WHEEL_DELTA;
                wheelRest_ -= steps * WHEEL_DELTA;
                if (steps == 0) return 0;
                POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
                ScreenToClient(hwnd, &p);
                guarded([&] { frame_.wheel(toPanel(p.x, p.y), steps); });
                return 0;
            }
            case WM_GETDLGCODE: return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS;
            case WM_KEYDOWN: {
                KeyEvent k;
                k.key = mapKey(wParam);
                if (k.key == kKeyNone) break;
                guarded([&] { frame_.key(k); });
                return 0;
            }
            case WM_CHAR: {
                const wchar_t unit = static_cast<wchar_t>(wParam & 0xffffu);
                if (unit >= 0xd800 && unit <= 0xdbff) {  // first half of a surrogate pair
                    highSurrogate_ = unit;
                    return 0;
                }
                wchar_t units[2] = {unit, 0};
                int count = 1;
                if (unit >= 0xdc00 && unit <= 0xdfff) {
                    if (!highSurrogate_) return 0;
                    units[0] = highSurrogate_;
                    units[1] = unit;
                    count = 2;
                }
                highSurrogate_ = 0;
                // Control characters arrive as keys (WM_KEYDOWN).
                if (count == 1 && (unit < 0x20 || unit == 0x7f)) return 0;
                KeyEvent k;
                k.text = ansiText(units, count);
                if (!k.text.empty()) guarded([&] { frame_.key(k); });
                return 0;
            }
            case WM_KILLFOCUS: guarded([&] { frame_.focusLost(); }); return 0;
            case WM_TIMER:
                if (wParam == kIdleTimer) {
                    if (!frame_.inputActive()) {
                        if (AEffGUIEditor* editor = frame_.getEditor())
                            editor->idle();
                        else
                            frame_.idle();
                    }
                    return 0;
                }
                break;
            case WM_DESTROY:
                KillTimer(hwnd, kIdleTimer);
                alive_ = false;
                return 0;
            case WM_NCDESTROY:
                SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
                alive_ = false;
                break;
            default: break;
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }

    CFrame& frame_;
    HMODULE module_;
    HWND hwnd_ = nullptr;
    bool alive_ = false;
    bool classHeld_ = false;
    int pressed_ = 0;
    bool trackingLeave_ = false;  // WM_MOUSELEAVE was asked for
    int wheelRest_ = 0;
    wchar_t highSurrogate_ = 0;
};

}  // namespace

std::unique_ptr<NativeWindow> NativeWindow::create(void* parent, int width, int height, CFrame& frame) {
    HWND p = static_cast<HWND>(parent);
    if (!p || !IsWindow(p)) return nullptr;
    HMODULE module = thisModule();
    if (!module) return nullptr;
    auto w = std::make_unique<Win32Window>(frame, module);
    if (!w->create(p, width, height)) return nullptr;
    return w;
}

}  // namespace gui
