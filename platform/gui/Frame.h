#pragma once
// The frame: the panel that holds the views, its back buffer, the pop-up
// list of the option menus, mouse capture and keyboard focus. It draws into
// an off-screen image; a native window (X11 or Win32), when present, shows
// that image.
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Gui.h"
#include "platform/gui/PopupList.h"
#include "platform/gui/ValueReadout.h"

namespace gui {

class AEffGUIEditor;
class NativeWindow;
class BackBuffer;

class CFrame {
public:
    // native: a window of the platform's window system (X11 or Win32).
    enum class Backend { offscreen, native };

    // parent is the host's native window (an X11 window id or an HWND) for
    // Backend::native.
    CFrame(const CRect& size, void* parent, AEffGUIEditor* editor, Backend backend = Backend::native);
    ~CFrame();
    CFrame(const CFrame&) = delete;
    CFrame& operator=(const CFrame&) = delete;

    // False when the native window could not be created (no display, bad parent).
    bool isValid() const { return valid_; }
    const CRect& getViewSize() const { return size_; }
    AEffGUIEditor* getEditor() const { return editor_; }
    // The native window id (0 off-screen).
    unsigned long nativeWindow() const;

    void setBackground(CBitmap* bitmap);
    CBitmap* getBackground() const { return background_; }
    bool addView(CView* view);
    bool removeView(CView* view);  // does not destroy the view
    int getNbViews() const { return static_cast<int>(views_.size()); }
    CView* getView(int i) const;
    bool isChild(const CView* view) const;

    // Processes pending window events (mouse, keyboard, exposure), then redraws.
    void idle();
    void processEvents();
    // Lets the view that holds the mouse act on time (a held repeating button).
    void idleHeldView();
    // Draws every dirty view and damaged area into the back buffer and shows it.
    void redrawDirty();
    void redrawAll();
    void invalidRect(const CRect& r);
    void drawView(CView* view);  // redraws one view now
    CDrawContext* drawContext() { return context_; }

    // Input, in panel coordinates (called by the native window, or by tests).
    void mouseDown(CPoint where, int buttons);
    void mouseMoved(CPoint where, int buttons);
    void mouseUp(CPoint where, int buttons);
    void wheel(CPoint where, int steps);
    void key(const KeyEvent& key);
    void focusLost();  // the native window lost the keyboard focus

    // True while the native window hands an input event to the views. A view
    // may block in its handler (a file dialog that runs its own message
    // loop); idle calls that arrive meanwhile leave the frame alone.
    bool inputActive() const { return inputActive_; }
    void setInputActive(bool on) { inputActive_ = on; }

    void setFocusView(CView* view);
    CView* getFocusView() const { return focus_; }

    // Pop-up list of an option menu.
    void openPopup(COptionMenu* menu);
    void closePopup();
    PopupList* popup() const { return popup_.get(); }

    // The value readout: while a control is dragged, or the pointer rests on
    // one, the frame shows source's text for it in a box over the panel
    // (ValueReadout). Without a source there is none.
    void setReadoutSource(ReadoutSource* source);
    const ValueReadout& readout() const { return readout_; }
    // The pointer left the window: no control is under it.
    void mouseLeft();

    // Back buffer access (snapshots and tests).
    BackBuffer& backBuffer() const { return *buffer_; }
    bool writePng(const std::string& path) const;
    uint32_t pixel(int x, int y) const;  // 0xRRGGBB, 0 outside

private:
    void drawArea(const CRect& area);
    // Brings the readout in line with the control dragged or under the pointer.
    void refreshReadout();
    CControl* controlAt(CPoint where) const;
    void present(const CRect& area);

    CRect size_;
    AEffGUIEditor* editor_;
    bool valid_ = true;
    CBitmap* background_ = nullptr;
    std::vector<CView*> views_;
    std::unique_ptr<BackBuffer> buffer_;
    CDrawContext* context_ = nullptr;
    std::unique_ptr<NativeWindow> window_;
    std::unique_ptr<PopupList> popup_;
    CRect damage_;
    CView* capture_ = nullptr;
    CView* focus_ = nullptr;
    bool popupPressed_ = false;
    bool inputActive_ = false;
    ReadoutSource* readoutSource_ = nullptr;
    ValueReadout readout_;
    CControl* hover_ = nullptr;  // the control under the pointer, none while it is outside
};

}  // namespace gui
