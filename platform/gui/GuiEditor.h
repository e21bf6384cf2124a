#pragma once
// Base of a plug-in editor built on the toolkit: the editor rectangle, the
// host's parent window, the update flag and the frame.
#include <atomic>
#include <cstdint>

#include "platform/gui/Frame.h"

namespace gui {

// Editor rectangle as hosts read it: four 16-bit values, top, left, bottom, right.
struct ERect {
    int16_t top = 0, left = 0, bottom = 0, right = 0;
};

class AEffGUIEditor {
public:
    explicit AEffGUIEditor(void* effect) : effect_(effect) {}
    virtual ~AEffGUIEditor() = default;
    AEffGUIEditor(const AEffGUIEditor&) = delete;
    AEffGUIEditor& operator=(const AEffGUIEditor&) = delete;

    virtual bool getRect(ERect** rect) {
        *rect = &rect_;
        return true;
    }
    // Records the parent window and asks for an update.
    virtual bool open(void* parentWindow) {
        systemWindow_ = parentWindow;
        updateFlag_.store(true, std::memory_order_relaxed);
        return true;
    }
    virtual void close() {}
    // On the user-interface thread: window events first, then update() when
    // the update flag was set, then the redraw of every dirty view.
    virtual void idle();
    virtual void update() {}
    // Any thread: the next idle runs update() and redraws.
    virtual void postUpdate() { updateFlag_.store(true, std::memory_order_release); }
    virtual void draw() {
        if (frame_) frame_->redrawAll();
    }

    CFrame* getFrame() const { return frame_; }
    void* getEffect() const { return effect_; }
    void* systemWindow() const { return systemWindow_; }
    bool updatePending() const { return updateFlag_.load(std::memory_order_relaxed); }

    // Frames created by this editor live off-screen (tests, snapshots).
    void setOffscreen(bool on) { offscreen_ = on; }
    bool isOffscreen() const { return offscreen_; }
    CFrame::Backend frameBackend() const { return offscreen_ ? CFrame::Backend::offscreen : CFrame::Backend::native; }

protected:
    void* effect_;
    void* systemWindow_ = nullptr;
    std::atomic<bool> updateFlag_{false};
    ERect rect_;
    CFrame* frame_ = nullptr;
    bool offscreen_ = false;
};

}  // namespace gui
