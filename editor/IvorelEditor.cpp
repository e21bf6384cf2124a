#include "editor/IvorelEditor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/base/Curve.h"
#include "editor/EditorHost.h"
#include "editor/PanelReadout.h"
#include "editor/PatchMenu.h"
#include "editor/StepWrap.h"
#include "effects/EffectTypes.h"
#include "platform/settings/Settings.h"
#include "resources/EditorArtwork.h"
#include "resources/PanelLayout.h"

namespace ivorel {

namespace {

constexpr int kOperationWaitMs = 100;
// The message strip, over the top of the keyboard picture (no controls there).
const gui::CRect kMessageRect(146, 296, 386, 314);
constexpr gui::CColor kFieldText{134, 134, 134};

#ifdef _WIN32
// The bitmaps are resources of the DLL, found through the instance handle DllMain kept.
void registerArtwork() { gui::setResourceModule(moduleHandle()); }
#else
void registerArtwork() {
    static const std::vector<gui::BitmapResource> table = [] {
        std::vector<gui::BitmapResource> t;
        for (std::size_t i = 0; i < kEditorArtworkCount; ++i)
            t.push_back({kEditorArtwork[i].id, kEditorArtwork[i].data, kEditorArtwork[i].size});
        return t;
    }();
    gui::setBitmapResources(table.data(), table.size());
}
#endif

// Menu position of a parameter value (truncated toward zero); -1 for NaN or
// values beyond the int range, which every menu ignores.
int editorMenuPosition(float v) { return gui::truncToInt(v, -1); }

// Indices whose action is a plain store: the name field and the sound parameters.
bool isPlainStore(int index) { return index == kPatchName || isSoundParameter(index); }

}  // namespace

// A short text in a dark strip with a thin frame, in the panel's colours.
class IvorelEditor::MessageView final : public gui::CView {
public:
    MessageView() : gui::CView(kMessageRect) {}
    void setText(const std::string& text) {
        text_ = text;
        setDirty();
    }
    const std::string& text() const { return text_; }
    void draw(gui::CDrawContext* c) override {
        c->fillRect(size_, gui::CColor{22, 22, 24});
        c->frameRect(size_, gui::CColor{134, 134, 134});
        const gui::CRect inner(size_.left + 4, size_.top, size_.right - 4, size_.bottom);
        c->drawText(text_, inner, gui::kNormalFontSmaller, gui::CColor{236, 222, 186}, gui::kCenterText);
    }

private:
    std::string text_;
};

EditorLink* createIvorelEditor(EditorHost* host) { return host ? new IvorelEditor(host) : nullptr; }
bool editorAvailable() { return true; }

IvorelEditor::IvorelEditor(EditorHost* synth)
    : gui::AEffGUIEditor(synth),
      synth_(synth),
      controls(std::make_unique<EditorControls>(synth, this)),
      readout_(std::make_unique<PanelReadout>(*synth)) {
    registerArtwork();
    constexpr int kBackgroundSlot = kArtBackground - kFirstArtwork;
    controls->loadBitmap(kBackgroundSlot);
    gui::CBitmap* back = controls->bitmapFor(kArtBackground);
    rect_.top = 0;
    rect_.left = 0;
    rect_.bottom = static_cast<int16_t>(back ? back->getHeight() : kHeight);
    rect_.right = static_cast<int16_t>(back ? back->getWidth() : kWidth);
    // Only its size is needed until a window opens (1.2 MB of pixels per
    // instance otherwise); open() loads every bitmap again.
    controls->releaseBitmap(kBackgroundSlot);
    updateAction_ = [this] { openManual(); };
    messageView_ = std::make_unique<MessageView>();
}

IvorelEditor::~IvorelEditor() {
    teardown();
    dialog_.close();
    controls.reset();
}

int IvorelEditor::sampleSetAt(int position) const {
    if (position >= 0 && position < static_cast<int>(offeredSets_.size())) return offeredSets_[position];
    if (position == static_cast<int>(offeredSets_.size())) return missingSet_;
    return -1;
}

void IvorelEditor::showSampleSet(float value) {
    if (!sampleSetMenu) return;
    const int n = editorMenuPosition(value);
    if (n < 0 || n >= kNumSampleSets) return;  // no set number: the menu stays where it is
    const auto it = std::find(offeredSets_.begin(), offeredSets_.end(), n);
    const int offered = static_cast<int>(offeredSets_.size());
    if (it != offeredSets_.end()) {
        if (missingSet_ >= 0) sampleSetMenu->removeEntry(offered);
        missingSet_ = -1;
        sampleSetMenu->setCurrent(static_cast<int>(it - offeredSets_.begin()));
        return;
    }
    // A set the installation lacks: one entry after the others names it as
    // missing while the program keeps asking for it.
    if (missingSet_ != n) {
        if (missingSet_ >= 0) sampleSetMenu->removeEntry(offered);
        std::string text = sampleSetEntry(n, synth_->sampleSetPath(n));
        text += text.back() == ' ' ? "(missing)" : " (missing)";
        sampleSetMenu->addEntry(text.c_str());
        missingSet_ = n;
    }
    sampleSetMenu->setCurrent(offered);
}

std::string IvorelEditor::sampleSetEntry(int n, const std::string& path) {
    // The file-name part of the descriptor path without its ".SF.txt" suffix.
    const std::size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    name = name.size() >= 7 ? name.substr(0, name.size() - 7) : std::string();
    char text[gui::COptionMenu::kMaxEntryLength + 1];
    std::snprintf(text, sizeof text, "%d. %s", n + 1, name.c_str());
    return text;
}

bool IvorelEditor::open(void* parentWindow) {
    if (frame_) close();
    AEffGUIEditor::open(parentWindow);
    controls->loadBitmaps();
    gui::CBitmap* back = controls->bitmapFor(kArtBackground);
    const gui::CRect size(0, 0, back ? back->getWidth() : kWidth, back ? back->getHeight() : kHeight);
    auto* frame = new gui::CFrame(size, parentWindow, this, frameBackend());
    if (!frame->isValid()) {
        // No display or no usable parent window: no editor, the plug-in goes on.
        delete frame;
        controls->releaseBitmaps();
        return false;
    }
    frame->setBackground(back);
    frame->setReadoutSource(readout_.get());
    frame_ = frame;
    controls->setFrame(frame);
    for (auto& p : pending_) p.store(false, std::memory_order_relaxed);
    for (auto& p : pendingPress_) p.store(false, std::memory_order_relaxed);
    pendingSetSwitch_.store(false, std::memory_order_relaxed);
    pendingProgram_.store(-1, std::memory_order_relaxed);
    pendingSync_.store(false, std::memory_order_relaxed);
    createControls();
    frame->redrawAll();
    frameOpen_.store(true, std::memory_order_relaxed);
    return true;
}

void IvorelEditor::createControls() {
    EditorControls& c = *controls;
    auto bmp = [&](ArtworkId id) { return c.bitmapFor(id); };
    // In table order; each menu is filled before the next control is created.
    for (const PanelControl& row : kPanelLayout) {
        switch (row.kind) {
            case PanelKind::TextEdit:
                c.addTextEdit(row.x, row.y, row.w, row.h, row.tag, kFieldText, gui::kBlackCColor, gui::kBlackCColor,
                              "");
                break;
            case PanelKind::KickButton: c.addKickButton(row.x, row.y, bmp(row.artwork), row.tag); break;
            case PanelKind::OnOffButton: c.addOnOffButton(row.x, row.y, bmp(row.artwork), row.tag); break;
            case PanelKind::AnimKnob: c.addAnimKnob(row.x, row.y, bmp(row.artwork), row.tag, kKnobFrames); break;
            case PanelKind::Slider: c.addSlider(row.x, row.y, bmp(kArtSliderHandle), bmp(row.artwork), row.tag); break;
            case PanelKind::PatchMenu:
                patchMenu = c.addPatchMenu(row.x, row.y, row.w, row.h, row.tag);
                if (patchMenu) patchMenu->setFont(gui::kNormalFontVerySmall);
                break;
            case PanelKind::OptionMenu: fillMenu(row.tag, c.addOptionMenu(row.x, row.y, row.w, row.h, row.tag)); break;
        }
    }
    // The step buttons repeat while held.
    for (int tag = kIncPatchBtn; tag <= kDecShapeBtn; ++tag)
        if (auto* button = dynamic_cast<gui::CKickButton*>(c.findControl(tag))) button->setRepeating(true);
}

void IvorelEditor::fillMenu(int tag, gui::COptionMenu* menu) {
    EditorHost& s = *synth_;
    switch (tag) {
        case kGroupSlct: {
            groupMenu = menu;
            if (!menu) break;
            char name[8];
            for (int g = 0; g < kNumGroups; ++g) {
                // Groups 5..16 come in blocks of four, one block per installed soundpack.
                if (g >= 4 && !s.soundpackInstalled(g / 4)) continue;
                std::snprintf(name, sizeof name, "G%d", g + 1);
                menu->addEntry(name);
            }
            menu->setCurrent(editorMenuPosition(s.getParameter(kGroupSlct)));
            menu->setFont(gui::kNormalFontVerySmall);
            break;
        }
        case kMultisample:
            sampleSetMenu = menu;
            if (!menu) break;
            // Only the sets that can sound: named in the list, with their
            // descriptor and samples; a program asking for another gets the
            // "(missing)" entry.
            offeredSets_.clear();
            missingSet_ = -1;
            for (int n = 0; n < kNumSampleSets; ++n) {
                const std::string& path = s.sampleSetPath(n);
                if (path.empty() || !s.sampleSetPlayable(n)) continue;
                offeredSets_.push_back(n);
                menu->addEntry(sampleSetEntry(n, path).c_str());
            }
            showSampleSet(s.getParameter(kMultisample));
            menu->setValue(s.getParameter(kMultisample));
            break;
        case kEffShape:
            shapeMenu = menu;
            if (!menu) break;
            for (int i = 0; i < kEffectShapeCount; ++i) menu->addEntry(effectShapeName(i));
            menu->setCurrent(editorMenuPosition(s.getParameter(kEffShape)));
            menu->setValue(s.getParameter(kEffShape));
            break;
        case kEffType:
            effectMenu = menu;
            if (!menu) break;
            for (int i = 0; i < kEffectTypeCount; ++i) menu->addEntry(effectTypeName(i));
            menu->setCurrent(editorMenuPosition(s.getParameter(kEffType)));
            menu->setValue(s.getParameter(kEffType));
            break;
        default: break;
    }
}

void IvorelEditor::close() { teardown(); }

void IvorelEditor::teardown() {
    // A dialog still open ends with the window; its choice is not taken.
    dialog_.close();
    dialogIndex_ = -1;
    if (!frame_) return;
    hideMessage();
    frameOpen_.store(false, std::memory_order_relaxed);
    controls->removeAll();
    patchMenu = nullptr;
    groupMenu = sampleSetMenu = effectMenu = shapeMenu = nullptr;
    delete frame_;
    frame_ = nullptr;
    controls->setFrame(nullptr);
    controls->releaseBitmaps();
}

// ---------------------------------------------------------------------------
// Parameter changes

void IvorelEditor::valueChanged(gui::CDrawContext* context, gui::CControl* control) {
    if (!control || !frame_) return;
    const int tag = control->getTag();
    if (tag < 0 || tag >= kNumParams) return;
    float value = control->getValue();
    if (tag == kMultisample && control == sampleSetMenu) {
        // The menu lists only the sets that exist: its entry position names a set number.
        const int n = sampleSetAt(editorMenuPosition(value));
        if (n >= 0) value = static_cast<float>(n);
    }
    // The panel runs its own action, then tells the host what changed.
    act(tag, value, true);
    // What the action changed through the instrument shows at once.
    applyPending();
    synth_->reportToHost(tag, value);
    control->update(context);
}

void IvorelEditor::act(int index, float value, bool store) {
    if (!frame_) return;
    if (store) synth_->storeCurrentValue(index, value);
    runAction(index, value, controls->findControl(index));
    synchroniseMenus();
    synth_->learnTouch(index);
    postUpdate();
}

void IvorelEditor::setParameter(int index, float value) {
    if (!frameOpen_.load(std::memory_order_relaxed)) return;
    if (index < 0 || index >= kNumParams) return;
    if (index == kLearn && value > 0.5f) synth_->cancelLearn();
    // The controls follow at the next idle, on the user-interface thread,
    // and so do the actions that need it.
    pending_[index].store(true, std::memory_order_relaxed);
    pendingSync_.store(true, std::memory_order_relaxed);
    const bool filePress = index >= kOpenPatch && index <= kSaveBank && value == 1.0f;
    const bool stepPress = index >= kIncPatchBtn && index <= kDecShapeBtn && value > 0.5f;
    if (filePress || stepPress) pendingPress_[index].store(true, std::memory_order_relaxed);
    if (index == kMultisample) pendingSetSwitch_.store(true, std::memory_order_relaxed);
    synth_->learnTouch(index);
    postUpdate();
}

void IvorelEditor::programChanged(int p) {
    if (!frameOpen_.load(std::memory_order_relaxed) || p < 0 || p >= kNumPrograms) return;
    pendingProgram_.store(p, std::memory_order_relaxed);
    postUpdate();
}

void IvorelEditor::update() {
    applyPending();
    if (runQueuedActions()) applyPending();
}

void IvorelEditor::applyPending() {
    if (!frame_ || !frameOpen_.load(std::memory_order_relaxed)) return;
    const int p = pendingProgram_.exchange(-1, std::memory_order_relaxed);
    if (p >= 0) showProgram(p);
    for (int i = 0; i < kNumParams; ++i)
        if (pending_[i].exchange(false, std::memory_order_relaxed)) followValue(i);
    if (pendingSync_.exchange(false, std::memory_order_relaxed)) synchroniseMenus();
}

bool IvorelEditor::runQueuedActions() {
    if (!frame_ || !frameOpen_.load(std::memory_order_relaxed)) return false;
    bool ran = false;
    if (pendingSetSwitch_.exchange(false, std::memory_order_relaxed)) {
        // A Multisample from the host or a learned controller: load the set
        // it names unless it is in place already, or a program change's own
        // load is under way in the driver (no set in place then).
        const float v = synth_->currentValue(kMultisample);
        const int loaded = synth_->loadedSampleSet();
        if (loaded >= 0 && loaded != menuIndex(v)) {
            ran = true;
            synth_->switchSampleSet(v, false);
            showSampleSet(v);
            if (sampleSetMenu) sampleSetMenu->setValue(synth_->getParameter(kMultisample));
        }
    }
    // Host presses act as the panel's own presses would, without storing or
    // reporting anything (the host sent them).
    for (int i = kOpenPatch; i < kNumParams; ++i)
        if (pendingPress_[i].exchange(false, std::memory_order_relaxed) && frame_) {
            ran = true;
            act(i, 1.f, false);
        }
    return ran;
}

void IvorelEditor::followValue(int index) {
    gui::CControl* c = controls->findControl(index);
    if (!c) return;
    const float v = synth_->getParameter(index);
    switch (index) {
        case kMultisample:
            showSampleSet(v);
            c->setValue(v);
            break;
        case kEffType:
        case kEffShape:
            static_cast<gui::COptionMenu*>(c)->setCurrent(editorMenuPosition(v));
            c->setValue(v);
            break;
        case kLearn: c->setValue(v); break;
        default:
            if (isPlainStore(index)) c->setValue(v);
            break;
    }
}

void IvorelEditor::runAction(int index, float value, gui::CControl* control) {
    EditorHost& s = *synth_;
    switch (index) {
        case kPatchSlct:
        case kGroupSlct: selectProgramFromMenus(); break;
        case kChangeName:
            if (control && control->getValue() > 0.5f) rename(control);
            break;
        case kOpenPatch:
        case kSavePatch:
        case kOpenBank:
        case kSaveBank:
            if (value == 1.0f) fileOperation(index);
            break;
        case kManual:
            if (control && control->getValue() > 0.5f) openManual();
            break;
        case kMultisample: selectSampleSet(value); break;
        case kEffType:
        case kEffShape: {
            s.storeCurrentValue(index, value);
            gui::COptionMenu* menu = index == kEffType ? effectMenu : shapeMenu;
            if (menu) {
                menu->setCurrent(editorMenuPosition(value));
                menu->setValue(s.getParameter(index));
            }
            break;
        }
        case kLearn:
            if (value > 0.5f) {
                s.cancelLearn();
            }
            if (control) control->setValue(s.getParameter(kLearn));
            break;
        case kUpdate:
            if (control && control->getValue() > 0.5f && updateAction_) updateAction_();
            break;
        case kIncPatchBtn:
        case kDecPatchBtn:
            if (value > 0.5f) stepProgram(index == kIncPatchBtn);
            break;
        case kIncSampBtn:
        case kDecSampBtn:
            if (value > 0.5f) stepSampleSet(index == kIncSampBtn);
            break;
        case kIncEffBtn:
        case kDecEffBtn:
            if (value > 0.5f) stepEffect(index == kIncEffBtn);
            break;
        case kIncShapeBtn:
        case kDecShapeBtn:
            // DecSHapeBtn is the right arrow: it steps up.
            if (value > 0.5f) stepShape(index == kDecShapeBtn);
            break;
        default:
            // Sound parameters and the name field: store, and show the stored value.
            s.storeCurrentValue(index, value);
            if (control) control->setValue(s.getParameter(index));
            break;
    }
}

void IvorelEditor::wait(int milliseconds) { synth_->wait(milliseconds); }

void IvorelEditor::selectProgramFromMenus() {
    if (!patchMenu || !groupMenu) return;
    const int g = std::max(0, groupMenu->getCurrent());
    const int p = std::max(0, patchMenu->getCurrent());
    EditorHost& s = *synth_;
    s.stopAllVoices();
    s.suspend();
    wait(kOperationWaitMs);
    patchMenu->refillNames(g);
    s.clearEffects();
    s.applyProgram(kProgramsPerGroup * g + p);
    s.resume();
}

void IvorelEditor::rename(gui::CControl* button) {
    auto* field = static_cast<gui::CTextEdit*>(controls->findControl(kPatchName));
    if (!field || !patchMenu) return;
    char text[gui::CTextEdit::kMaxTextLength + 1];
    field->getText(text);
    if (text[0] == 0) return;
    synth_->setProgramName(text);
    patchMenu->addEntry(text, patchMenu->getCurrent());
    patchMenu->removeEntry(patchMenu->getCurrent());
    patchMenu->setCurrent(0);
    patchMenu->setCurrent(1);
    patchMenu->setCurrent(synth_->currentProgram() % kProgramsPerGroup);
}

void IvorelEditor::fileOperation(int index) {
    // One dialog at a time: a press while it is open does nothing.
    if (dialog_.isOpen()) return;
    const auto kind = static_cast<platform::FileSelectorKind>(index - kOpenPatch);
    switch (dialog_.start(synth_->fileSelectorLibraryPath(), kind)) {
        case platform::FileDialog::Start::Open:
            // The operation runs from idle once the user has chosen.
            dialogIndex_ = index;
            return;
        case platform::FileDialog::Start::NoChooser: showMessage("No file dialog: install zenity or kdialog"); return;
        case platform::FileDialog::Start::NoLibrary:
        case platform::FileDialog::Start::Blocking:
            // The blocking path: it reports a missing library itself.
            runFileOperation(index);
            return;
    }
}

void IvorelEditor::idle() {
    // A double-click or Ctrl-click on a knob or slider goes back to the
    // program's value as last loaded.
    if (frame_)
        for (int i = 0; i < kNumStored; ++i)
            if (isPlainStore(i) && i != kPatchName)
                if (gui::CControl* c = controls->findControl(i)) c->setDefaultValue(synth_->loadedValue(i));
    AEffGUIEditor::idle();
    if (dialog_.isOpen() && dialog_.poll()) finishDialog();
    if (messageView_->getFrame() && std::chrono::steady_clock::now() >= messageEnd_) {
        hideMessage();
        if (frame_) frame_->redrawDirty();
    }
}

void IvorelEditor::finishDialog() {
    const int index = dialogIndex_;
    dialogIndex_ = -1;
    if (index < kOpenPatch || index > kSaveBank || !frame_) return;
    std::string path;
    platform::readSetting(platform::kLatestPathSetting, path);
    synth_->setChosenPath(index - kOpenPatch, path);
    runFileOperation(index);
    applyPending();
    // Leave no choice behind for a later operation (a cancelled one took nothing).
    std::string unused;
    synth_->takeChosenPath(index - kOpenPatch, unused);
    if (frame_) frame_->redrawDirty();
}

void IvorelEditor::runFileOperation(int index) {
    EditorHost& s = *synth_;
    s.suspend();
    wait(kOperationWaitMs);
    switch (index) {
        case kOpenPatch: s.openPatch(); break;
        case kSavePatch: s.savePatch(); break;
        case kOpenBank: s.openBank(); break;
        default: s.saveBank(); break;
    }
    s.resume();
    // A program the operation selected (a loaded bank or patch) shows in the menus first.
    if (const int selected = pendingProgram_.exchange(-1, std::memory_order_relaxed); selected >= 0)
        showProgram(selected);
    // Show the (possibly new) names and apply the current program again:
    // four program selections, neither stored nor reported to the host.
    const int p = s.currentProgram();
    act(kPatchSlct, 0.f, false);
    act(kGroupSlct, 0.f, false);
    act(kPatchSlct, static_cast<float>(p % kProgramsPerGroup), false);
    act(kGroupSlct, static_cast<float>(p / kProgramsPerGroup), false);
    if (!s.lastFileError().empty()) showMessage(s.lastFileError());
}

void IvorelEditor::openManual() {
    if (!synth_->openManual()) showMessage("Nothing to open the manual with (xdg-open)");
}

void IvorelEditor::showMessage(const std::string& text) {
    if (!frame_) return;
    messageView_->setText(text);
    if (!messageView_->getFrame()) frame_->addView(messageView_.get());
    messageEnd_ = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                         std::chrono::duration<double>(kMessageSeconds));
}

void IvorelEditor::hideMessage() {
    if (messageView_->getFrame()) messageView_->getFrame()->removeView(messageView_.get());
}

std::string IvorelEditor::message() const { return messageView_->getFrame() ? messageView_->text() : std::string(); }

void IvorelEditor::selectSampleSet(float value) {
    EditorHost& s = *synth_;
    s.switchSampleSet(value, false);
    showSampleSet(value);
    if (sampleSetMenu) sampleSetMenu->setValue(s.getParameter(kMultisample));
}

void IvorelEditor::stepProgram(bool up) {
    if (!patchMenu || !groupMenu) return;
    const int c = kProgramsPerGroup * std::max(0, groupMenu->getCurrent()) + std::max(0, patchMenu->getCurrent());
    const int n = wrapStep(c, kNumPrograms, up);
    EditorHost& s = *synth_;
    s.stopAllVoices();
    s.suspend();
    wait(kOperationWaitMs);
    s.clearEffects();
    s.applyProgram(n);
    s.resume();
}

void IvorelEditor::stepSampleSet(bool up) {
    if (!sampleSetMenu || offeredSets_.empty()) return;  // no set to step to
    // The next (or previous) set that exists, wrapping at the ends; from a
    // missing set, the nearest existing one in that direction. The offered
    // sets ascend: a step up starts from the last one at or below the current
    // set, a step down from the first one at or above it.
    const int c = sampleSetAt(std::max(0, sampleSetMenu->getCurrent()));
    const auto begin = offeredSets_.begin(), end = offeredSets_.end();
    const int from = up ? static_cast<int>(std::upper_bound(begin, end, c) - begin) - 1
                        : static_cast<int>(std::lower_bound(begin, end, c) - begin);
    const int n = offeredSets_[wrapStep(from, static_cast<int>(offeredSets_.size()), up)];
    synth_->switchSampleSet(static_cast<float>(n), true);
    showSampleSet(static_cast<float>(n));
}

void IvorelEditor::stepEffect(bool up) {
    if (!effectMenu) return;
    const int n = wrapStep(std::max(0, effectMenu->getCurrent()), kEffectTypeCount, up);
    effectMenu->setCurrent(n);
    synth_->storeCurrentValue(kEffType, static_cast<float>(n));
    synth_->clearEffects();
}

void IvorelEditor::stepShape(bool up) {
    if (!shapeMenu) return;
    const int n = wrapStep(std::max(0, shapeMenu->getCurrent()), kEffectShapeCount, up);
    synth_->storeCurrentValue(kEffShape, static_cast<float>(n));
    shapeMenu->setCurrent(n);
}

void IvorelEditor::synchroniseMenus() {
    if (!patchMenu || !groupMenu) return;
    const int p = synth_->currentProgram();
    if (p == kProgramsPerGroup * groupMenu->getCurrent() + patchMenu->getCurrent()) return;
    groupMenu->setCurrent(p / kProgramsPerGroup);
    patchMenu->setCurrent(p % kProgramsPerGroup);
    patchMenu->refillNames(p / kProgramsPerGroup);
}

void IvorelEditor::showProgram(int p) {
    if (!patchMenu || !groupMenu) return;
    groupMenu->setCurrent(p / kProgramsPerGroup);
    patchMenu->refillNames(p / kProgramsPerGroup);
    patchMenu->setCurrent(0);
    patchMenu->setCurrent(1);
    patchMenu->setCurrent(p % kProgramsPerGroup);
}

}  // namespace ivorel
