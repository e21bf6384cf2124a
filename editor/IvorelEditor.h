#pragma once
// The instrument's editor: a 532 x 544 panel of 53 controls, one per
// parameter index, whose tags are the indices, built from the panel layout
// table (resources/PanelLayout.h).
//
// Threads. The host may call setParameter and programChanged from any thread
// (automation, audio, MIDI). Only the thread that runs open, close and idle
// (the host's user-interface thread) touches controls, Xlib or cairo. A call
// made while one of the editor's own controls is being handled (its
// valueChanged, on the user-interface thread) runs the full action of its
// index at once: program and group selection, renaming, file operations with
// their 100 ms waits, sample-set loading, steps. Any other call only records
// which controls and menus must follow the new values; idle brings them in
// line on the user-interface thread.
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

class IvorelEditor : public EditorLink, public gui::AEffGUIEditor, public gui::CControlListener {
public:
    static constexpr int kWidth = kPanelWidth;
    static constexpr int kHeight = kPanelHeight;

    IvorelEditor(EditorHost* synth, void* effect);
    ~IvorelEditor() override;

    // Host side (effEditGetRect, effEditOpen, effEditClose, effEditIdle).
    bool getRect(vst::Rect16** rect) override;
    bool getRect(gui::ERect** rect) override { return AEffGUIEditor::getRect(rect); }
    bool open(void* parentWindow) override;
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

    bool isOpen() const { return frameOpen_.load(std::memory_order_relaxed); }
    EditorControls& registry() { return *controls; }
    EditorHost* synth() const { return synth_; }

    PatchMenu* patchMenu = nullptr;
    gui::COptionMenu* groupMenu = nullptr;
    gui::COptionMenu* sampleSetMenu = nullptr;
    gui::COptionMenu* effectMenu = nullptr;
    gui::COptionMenu* shapeMenu = nullptr;

    // The blocking wait before program, file and sample-set operations
    // (100 ms); tests replace it to count waits instead of sleeping.
    void setWaitFunction(std::function<void(int milliseconds)> wait) { wait_ = std::move(wait); }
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
    void teardown(bool touchSynth);

    // Full actions of an index (user-interface thread, own control).
    void runAction(int index, float value, gui::CControl* control);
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
    vst::Rect16 hostRect_{};
    std::function<void(int)> wait_;
    std::function<void()> updateAction_;

    std::atomic<bool> frameOpen_{false};
    std::atomic<bool> pending_[kNumParams] = {};
    std::atomic<int> pendingProgram_{-1};
    std::atomic<bool> pendingSync_{false};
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
