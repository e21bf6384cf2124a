#pragma once
// The instrument's editor: a 532 x 544 panel of 53 controls, one per
// parameter index, whose tags are the indices, built from the panel layout
// table (resources/PanelLayout.h).
//
// Threads. Only the thread that runs open, close and idle (the host's
// user-interface thread) touches controls, Xlib or cairo. A change of one of
// the panel's own controls (valueChanged) runs the full action of its index
// there and then reports the change to the host. Changes from anywhere else
// (setParameter, programChanged: host automation, program changes, learned
// controllers, on any thread) only record which controls and menus must
// follow and which actions are due; idle carries them out on the
// user-interface thread: host presses of the file buttons (4..7) and the
// step buttons (45..52), and the sample-set switch of a Multisample the
// host or a controller set. No dialog opens and nothing waits on the
// caller's thread.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/EditorLink.h"
#include "core/base/Parameters.h"
#include "editor/EditorControls.h"
#include "platform/fileselector/FileDialog.h"
#include "platform/gui/GuiEditor.h"
#include "resources/PanelLayout.h"

namespace ivorel {

class EditorHost;
class PanelReadout;
class PatchMenu;

class IvorelEditor final : public EditorLink, public gui::AEffGUIEditor, public gui::CControlListener {
public:
    static constexpr int kWidth = kPanelWidth;
    static constexpr int kHeight = kPanelHeight;

    explicit IvorelEditor(EditorHost* synth);
    ~IvorelEditor() override;

    // Host side (the format adapter's editor calls).
    int width() const override { return rect_.right - rect_.left; }
    int height() const override { return rect_.bottom - rect_.top; }
    bool open(void* parentWindow) override;
    unsigned long nativeWindow() const override { return frame_ ? frame_->nativeWindow() : 0; }
    void close() override;
    // Window events, updates and redraws; then the file dialog, if one is open.
    void idle() override;

    // Plug-in side.
    void setParameter(int index, float value) override;
    void programChanged(int p) override;
    void postUpdate() override { AEffGUIEditor::postUpdate(); }

    // Toolkit side: applies, on the user-interface thread, what other threads
    // changed since the last idle.
    void update() override;
    void valueChanged(gui::CDrawContext* context, gui::CControl* control) override;

    bool isOpen() const override { return frameOpen_.load(std::memory_order_relaxed); }
    EditorControls& registry() { return *controls; }
    EditorHost* synth() const { return synth_; }

    PatchMenu* patchMenu = nullptr;
    gui::COptionMenu* groupMenu = nullptr;
    gui::COptionMenu* sampleSetMenu = nullptr;
    gui::COptionMenu* effectMenu = nullptr;
    gui::COptionMenu* shapeMenu = nullptr;

    // The update button's action; by default it opens the manual.
    void setUpdateAction(std::function<void()> action) { updateAction_ = std::move(action); }

    // A short message over the panel for kMessageSeconds: what went wrong
    // with a file, the manual or the file selector.
    void showMessage(const std::string& text);
    std::string message() const;  // the message on the panel now, "" for none
    static constexpr double kMessageSeconds = 4.0;
    // True while a file dialog started from the panel is open.
    bool dialogOpen() const { return dialog_.isOpen(); }

    // Sample-set menu text of set n (0..120): "%d. %s" with the set's file name.
    static std::string sampleSetEntry(int n, const std::string& descriptorPath);

private:
    void createControls();
    // Fills a menu of the panel right after its creation and keeps its shortcut.
    void fillMenu(int tag, gui::COptionMenu* menu);
    void teardown();

    // The full action of an index with the common tail (menus in line with
    // the program, the learn hook, a redraw); `store` first writes the value
    // into the current program as the host's setParameter would.
    // User-interface thread.
    void act(int index, float value, bool store);
    void runAction(int index, float value, gui::CControl* control);
    // What other threads changed: programs, control values, menus.
    void applyPending();
    // The queued actions of host and controller changes (from update);
    // true when one ran.
    bool runQueuedActions();
    void selectProgramFromMenus();
    void rename(gui::CControl* button);
    void fileOperation(int index);
    void runFileOperation(int index);
    void finishDialog();
    void openManual();
    void hideMessage();
    void selectSampleSet(float value);
    void stepProgram(bool up);
    void stepSampleSet(bool up);
    void stepEffect(bool up);
    void stepShape(bool up);
    void synchroniseMenus();
    void showProgram(int p);
    // Sample-set menu: the set number at an entry position (-1 for none), and
    // showing a set number as the current entry.
    int sampleSetAt(int position) const;
    void showSampleSet(float value);
    // Control part of an index for changes from other threads.
    void followValue(int index);
    void wait(int milliseconds);

    EditorHost* synth_;
    std::unique_ptr<EditorControls> controls;
    std::function<void()> updateAction_;

    std::atomic<bool> frameOpen_{false};
    std::atomic<bool> pending_[kNumParams] = {};
    std::atomic<int> pendingProgram_{-1};
    std::atomic<bool> pendingSync_{false};
    // Presses of the file and step buttons sent by the host, and a
    // Multisample set from outside, waiting for idle.
    std::atomic<bool> pendingPress_[kNumParams] = {};
    std::atomic<bool> pendingSetSwitch_{false};
    std::vector<int> offeredSets_;  // set numbers of the sample-set menu's entries
    int missingSet_ = -1;           // set named by the extra "(missing)" entry, -1 for none

    // File dialog of a file button, polled from idle; its button's index.
    platform::FileDialog dialog_;
    int dialogIndex_ = -1;
    class MessageView;
    std::unique_ptr<MessageView> messageView_;
    std::unique_ptr<PanelReadout> readout_;  // the value readout's texts
    std::chrono::steady_clock::time_point messageEnd_{};
};

}  // namespace ivorel
