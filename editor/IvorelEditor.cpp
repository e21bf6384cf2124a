#include "editor/IvorelEditor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "core/base/Curve.h"
#include "editor/EditorHost.h"
#include "editor/PatchMenu.h"
#include "effects/EffectTypes.h"
#include "platform/settings/Settings.h"
#include "resources/EditorArtwork.h"

namespace ivorel {

namespace {

// The editor whose own control is being handled on this thread. Calls of
// setParameter that find their editor here run the full action of the index.
thread_local const IvorelEditor* tActing = nullptr;

class ActingScope {
public:
    explicit ActingScope(const IvorelEditor* e) : previous_(tActing) { tActing = e; }
    ~ActingScope() { tActing = previous_; }
    ActingScope(const ActingScope&) = delete;
    ActingScope& operator=(const ActingScope&) = delete;

private:
    const IvorelEditor* previous_;
};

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

EditorLink* createIvorelEditor(EditorHost* host, void* effect) { return host ? new IvorelEditor(host, effect) : nullptr; }
bool editorAvailable() { return true; }

IvorelEditor::IvorelEditor(EditorHost* synth, void* effect)
    : gui::AEffGUIEditor(effect), synth_(synth), controls(std::make_unique<EditorControls>(synth, this)) {
    registerArtwork();
    controls->loadBitmap(0);
    gui::CBitmap* back = controls->bitmap[0];
    rect_.top = 0;
    rect_.left = 0;
    rect_.bottom = static_cast<int16_t>(back ? back->getHeight() : kHeight);
    rect_.right = static_cast<int16_t>(back ? back->getWidth() : kWidth);
    // Only its size is needed until a window opens (1.2 MB of pixels per
    // instance otherwise); open() loads every bitmap again.
    controls->releaseBitmap(0);
    wait_ = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    updateAction_ = [this] { openManual(); };
    messageView_ = std::make_unique<MessageView>();
}

IvorelEditor::~IvorelEditor() {
    // The plug-in object is being destroyed around us: leave it alone.
    teardown(false);
    dialog_.close();
    controls.reset();
}

bool IvorelEditor::getRect(vst::Rect16** rect) {
    if (!rect) return false;
    hostRect_ = vst::Rect16{rect_.top, rect_.left, rect_.bottom, rect_.right};
    *rect = &hostRect_;
    return true;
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
    gui::CBitmap* back = controls->bitmap[0];
    const gui::CRect size(0, 0, back ? back->getWidth() : kWidth, back ? back->getHeight() : kHeight);
    auto* frame = new gui::CFrame(size, parentWindow, this, frameBackend());
    if (!frame->isValid()) {
        // No display or no usable parent window: no editor, the plug-in goes on.
        delete frame;
        controls->releaseBitmaps();
        return false;
    }
    frame->setBackground(back);
    frame_ = frame;
    controls->setFrame(frame);
    for (auto& p : pending_) p.store(false, std::memory_order_relaxed);
    pendingProgram_.store(-1, std::memory_order_relaxed);
    pendingSync_.store(false, std::memory_order_relaxed);
    createControls();
    frame->redrawAll();
    frameOpen_.store(true, std::memory_order_relaxed);
    synth_->setEditorOpen(true);
    return true;
}

void IvorelEditor::createControls() {
    EditorControls& c = *controls;
    EditorHost& s = *synth_;
    auto bmp = [&](int id) { return c.bitmapFor(id); };

    c.addTextEdit(41, 79, 145, 13, kPatchName, kFieldText, gui::kBlackCColor, gui::kBlackCColor, "");
    c.addKickButton(188, 77, bmp(278), kChangeName);

    patchMenu = c.addPatchMenu(231, 79, 166, 13, kPatchSlct);
    if (patchMenu) patchMenu->setFont(gui::kNormalFontVerySmall);

    groupMenu = c.addOptionMenu(451, 79, 41, 13, kGroupSlct);
    if (groupMenu) {
        char name[8];
        for (int g = 0; g < kNumGroups; ++g) {
            // Groups 5..16 come in blocks of four, one block per installed soundpack.
            if (g >= 4 && !s.soundpackInstalled(g / 4)) continue;
            std::snprintf(name, sizeof name, "G%d", g + 1);
            groupMenu->addEntry(name);
        }
        groupMenu->setCurrent(editorMenuPosition(s.getParameter(kGroupSlct)));
        groupMenu->setFont(gui::kNormalFontVerySmall);
    }

    c.addKickButton(122, 10, bmp(274), kOpenBank);
    c.addKickButton(176, 10, bmp(275), kSaveBank);
    c.addKickButton(230, 10, bmp(276), kOpenPatch);
    c.addKickButton(284, 10, bmp(277), kSavePatch);
    c.addKickButton(338, 10, bmp(279), kManual);
    c.addOnOffButton(392, 10, bmp(280), kLearn);
    c.addKickButton(446, 10, bmp(281), kUpdate);

    sampleSetMenu = c.addOptionMenu(337, 522, 136, 13, kMultisample);
    if (sampleSetMenu) {
        // Only the sets that exist: named in the list, with a readable descriptor.
        offeredSets_.clear();
        missingSet_ = -1;
        for (int n = 0; n < kNumSampleSets; ++n) {
            const std::string& path = s.sampleSetPath(n);
            if (path.empty()) continue;
            std::FILE* f = std::fopen(path.c_str(), "rb");
            if (!f) continue;
            std::fclose(f);
            offeredSets_.push_back(n);
            sampleSetMenu->addEntry(sampleSetEntry(n, path).c_str());
        }
        showSampleSet(s.getParameter(kMultisample));
        sampleSetMenu->setValue(s.getParameter(kMultisample));
    }

    gui::CBitmap* knob = bmp(272);
    gui::CBitmap* handle = bmp(294);
    gui::CBitmap* slot = bmp(293);
    c.addAnimKnob(334, 397, knob, kAttack, 105);
    c.addAnimKnob(371, 397, knob, kDecay, 105);
    c.addAnimKnob(408, 397, knob, kSustain, 105);
    c.addAnimKnob(445, 397, knob, kRelease, 105);
    c.addAnimKnob(479, 397, knob, kVelo, 105);
    c.addSlider(450, 271, handle, slot, kCutoff);
    c.addSlider(487, 271, handle, slot, kReso);
    c.addAnimKnob(334, 466, knob, kFAttack, 105);
    c.addAnimKnob(363, 466, knob, kFDecay, 105);
    c.addAnimKnob(392, 466, knob, kFSustain, 105);
    c.addAnimKnob(421, 466, knob, kFRelease, 105);
    c.addAnimKnob(451, 466, knob, kFVelo, 105);
    c.addAnimKnob(479, 466, knob, kFAmount, 105);
    c.addSlider(41, 271, handle, slot, kCoarse);
    c.addSlider(77, 271, handle, slot, kFine);
    c.addSlider(450, 148, handle, slot, kEnsAmount);
    c.addSlider(487, 148, handle, slot, kEnsMix);
    c.addSlider(40, 403, handle, slot, kEffMix);
    c.addSlider(72, 403, handle, slot, kEffBase);
    c.addSlider(104, 403, handle, slot, kEffFeed);
    c.addSlider(136, 403, handle, slot, kEffRate);
    c.addSlider(167, 403, handle, slot, kEffDepth);

    shapeMenu = c.addOptionMenu(231, 522, 51, 13, kEffShape);
    if (shapeMenu) {
        for (int i = 0; i < kEffectShapeCount; ++i) shapeMenu->addEntry(effectShapeName(i));
        shapeMenu->setCurrent(editorMenuPosition(s.getParameter(kEffShape)));
        shapeMenu->setValue(s.getParameter(kEffShape));
    }
    effectMenu = c.addOptionMenu(41, 522, 136, 13, kEffType);
    if (effectMenu) {
        for (int i = 0; i < kEffectTypeCount; ++i) effectMenu->addEntry(effectTypeName(i));
        effectMenu->setCurrent(editorMenuPosition(s.getParameter(kEffType)));
        effectMenu->setValue(s.getParameter(kEffType));
    }

    c.addSlider(41, 148, handle, slot, kLfoRate);
    c.addSlider(77, 148, handle, slot, kLfoDepth);
    c.addSlider(168, 148, handle, slot, kDelTime1);
    c.addSlider(200, 148, handle, slot, kDelFeed1);
    c.addSlider(232, 148, handle, slot, kDelMix1);
    c.addSlider(293, 148, handle, slot, kDelTime2);
    c.addSlider(325, 148, handle, slot, kDelFeed2);
    c.addSlider(357, 148, handle, slot, kDelMix2);
    c.addSlider(262, 403, handle, slot, kVol);

    c.addKickButton(399, 78, bmp(283), kDecPatchBtn);
    c.addKickButton(410, 78, bmp(282), kIncPatchBtn);
    c.addKickButton(475, 520, bmp(285), kDecSampBtn);
    c.addKickButton(486, 520, bmp(284), kIncSampBtn);
    c.addKickButton(179, 520, bmp(287), kDecEffBtn);
    c.addKickButton(190, 520, bmp(286), kIncEffBtn);
    // The shape pair follows its arrows: IncShapeBtn is the left arrow.
    c.addKickButton(283, 520, bmp(289), kIncShapeBtn);
    c.addKickButton(294, 520, bmp(288), kDecShapeBtn);
    // The step buttons repeat while held.
    for (int tag = kIncPatchBtn; tag <= kDecShapeBtn; ++tag)
        if (auto* button = dynamic_cast<gui::CKickButton*>(c.findControl(tag))) button->setRepeating(true);
}

void IvorelEditor::close() { teardown(true); }

void IvorelEditor::teardown(bool touchSynth) {
    // A dialog still open ends with the window; its choice is not taken.
    dialog_.close();
    dialogIndex_ = -1;
    if (!frame_) return;
    hideMessage();
    if (touchSynth) synth_->setEditorOpen(false);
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
    if (!control) return;
    const int tag = control->getTag();
    if (tag < 0 || tag >= kNumParams) return;
    float value = control->getValue();
    if (tag == kMultisample && control == sampleSetMenu) {
        // The menu lists only the sets that exist: its entry position names a set number.
        const int n = sampleSetAt(editorMenuPosition(value));
        if (n >= 0) value = static_cast<float>(n);
    }
    {
        ActingScope scope(this);
        synth_->setParameterAutomated(tag, value);
    }
    control->update(context);
}

void IvorelEditor::setParameter(int index, float value) {
    if (!frameOpen_.load(std::memory_order_relaxed)) return;
    if (index < 0 || index >= kNumParams) return;
    if (tActing == this && frame_) {
        runAction(index, value, controls->findControl(index));
        synchroniseMenus();
    } else {
        // Another thread, or the host itself: the controls follow at the next idle.
        if (index == kLearn && value > 0.5f) {
            synth_->cancelLearn();
        }
        pending_[index].store(true, std::memory_order_relaxed);
        pendingSync_.store(true, std::memory_order_relaxed);
    }
    synth_->learnTouch(index);
    postUpdate();
}

void IvorelEditor::programChanged(int p) {
    if (!frameOpen_.load(std::memory_order_relaxed) || p < 0 || p >= kNumPrograms) return;
    if (tActing == this && frame_) {
        showProgram(p);
    } else {
        pendingProgram_.store(p, std::memory_order_relaxed);
        postUpdate();
    }
}

void IvorelEditor::update() {
    if (!frame_ || !frameOpen_.load(std::memory_order_relaxed)) return;
    const int p = pendingProgram_.exchange(-1, std::memory_order_relaxed);
    if (p >= 0) showProgram(p);
    for (int i = 0; i < kNumParams; ++i)
        if (pending_[i].exchange(false, std::memory_order_relaxed)) followValue(i);
    if (pendingSync_.exchange(false, std::memory_order_relaxed)) synchroniseMenus();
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
        case kLearn:
            c->setValue(v);
            break;
        default:
            if (isPlainStore(index)) c->setValue(v);
            break;
    }
}

void IvorelEditor::runAction(int index, float value, gui::CControl* control) {
    EditorHost& s = *synth_;
    switch (index) {
        case kPatchSlct:
        case kGroupSlct:
            selectProgramFromMenus();
            break;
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
        case kMultisample:
            selectSampleSet(value);
            break;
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

void IvorelEditor::wait(int milliseconds) {
    if (wait_) wait_(milliseconds);
}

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
        case platform::FileDialog::Start::NoChooser:
            showMessage("No file dialog: install zenity or kdialog");
            return;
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
    {
        ActingScope scope(this);
        runFileOperation(index);
    }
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
    // Show the (possibly new) names and apply the current program again.
    const int p = s.currentProgram();
    setParameter(kPatchSlct, 0.f);
    setParameter(kGroupSlct, 0.f);
    setParameter(kPatchSlct, static_cast<float>(p % kProgramsPerGroup));
    setParameter(kGroupSlct, static_cast<float>(p / kProgramsPerGroup));
    if (!s.lastFileError().empty()) showMessage(s.lastFileError());
}

void IvorelEditor::openManual() {
    if (!synth_->openManual()) showMessage("Nothing to open the manual with (xdg-open)");
}

void IvorelEditor::showMessage(const std::string& text) {
    if (!frame_) return;
    messageView_->setText(text);
    if (!messageView_->getFrame()) frame_->addView(messageView_.get());
    messageEnd_ = std::chrono::steady_clock::now() +
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(kMessageSeconds));
}

void IvorelEditor::hideMessage() {
    if (messageView_->getFrame()) messageView_->getFrame()->removeView(messageView_.get());
}

std::string IvorelEditor::message() const { return messageView_->getFrame() ? messageView_->text() : std::string(); }

void IvorelEditor::selectSampleSet(float value) {
    EditorHost& s = *synth_;
    s.stopAllVoices();
    s.holdSampleSetSwitch();  // the driver stays silent while the set is replaced
    wait(kOperationWaitMs);
    s.storeCurrentValue(kMultisample, value);
    showSampleSet(value);
    s.clearEffects();
    s.loadSampleSet(menuIndex(value));
    s.releaseSampleSetSwitch(menuIndex(s.currentValue(kMultisample)));
    if (sampleSetMenu) sampleSetMenu->setValue(s.getParameter(kMultisample));
}

void IvorelEditor::stepProgram(bool up) {
    if (!patchMenu || !groupMenu) return;
    const int c = kProgramsPerGroup * std::max(0, groupMenu->getCurrent()) + std::max(0, patchMenu->getCurrent());
    const int n = up ? (c >= kNumPrograms - 1 ? 0 : c + 1) : (c <= 0 ? kNumPrograms - 1 : c - 1);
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
    // missing set, the nearest existing one in that direction.
    const int c = sampleSetAt(std::max(0, sampleSetMenu->getCurrent()));
    int n = up ? offeredSets_.front() : offeredSets_.back();
    if (up) {
        for (int set : offeredSets_)
            if (set > c) {
                n = set;
                break;
            }
    } else {
        for (auto it = offeredSets_.rbegin(); it != offeredSets_.rend(); ++it)
            if (*it < c) {
                n = *it;
                break;
            }
    }
    EditorHost& s = *synth_;
    s.stopAllVoices();
    s.suspend();
    s.holdSampleSetSwitch();  // the driver stays silent while the set is replaced
    wait(kOperationWaitMs);
    showSampleSet(static_cast<float>(n));
    s.clearEffects();
    s.storeCurrentValue(kMultisample, static_cast<float>(n));
    s.loadSampleSet(n);
    s.releaseSampleSetSwitch(menuIndex(s.currentValue(kMultisample)));
    s.resume();
}

void IvorelEditor::stepEffect(bool up) {
    if (!effectMenu) return;
    const int last = kEffectTypeCount - 1;
    const int c = std::max(0, effectMenu->getCurrent());
    const int n = up ? (c >= last ? 0 : c + 1) : (c <= 0 ? last : c - 1);
    effectMenu->setCurrent(n);
    synth_->storeCurrentValue(kEffType, static_cast<float>(n));
    synth_->clearEffects();
}

void IvorelEditor::stepShape(bool up) {
    if (!shapeMenu) return;
    const int last = kEffectShapeCount - 1;
    const int c = std::max(0, shapeMenu->getCurrent());
    const int n = up ? (c >= last ? 0 : c + 1) : (c <= 0 ? last : c - 1);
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
