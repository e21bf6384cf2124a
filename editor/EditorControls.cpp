/*
 * Builds the panel's controls from positions, tags and bitmaps, and owns them until they are torn
 * down. Each add method takes the control's size from its picture or from the caller, then passes
 * the new object to adopt, and sets values and colours only if adopt kept it. Bitmaps have to be
 * loaded and the frame set before the first add, and the frame must still be set when removeAll
 * runs.
 */
#include "editor/EditorControls.h"

#include "editor/EditorHost.h"
#include "editor/IvorelEditor.h"
#include "editor/PatchMenu.h"

namespace ivorel {

namespace {
// Font of the menus and the name field: "Arial" at 10 pixels.
constexpr int kFieldFont = gui::kNormalFontSmaller;
constexpr gui::CColor kFieldText{134, 134, 134};
}  // namespace

EditorControls::EditorControls(EditorHost* p, IvorelEditor* e) : plugin(p), editor(e) {}

EditorControls::~EditorControls() {
    // Controls go first because they were built with pointers to these bitmaps.
    removeAll();
    releaseBitmaps();
}

gui::CBitmap* EditorControls::bitmapFor(int id) const {
    const int slot = id - kFirstBitmap;
    return (slot >= 0 && slot < kBitmapSlots) ? bitmap[slot] : nullptr;
}

void EditorControls::loadBitmap(int slot) {
    // A filled slot is left alone, so repeated calls neither leak nor replace a bitmap that
    // controls may be using.
    if (slot < 0 || slot >= kBitmapSlots || bitmap[slot]) return;
    auto* b = new gui::CBitmap(kFirstBitmap + slot);
    if (b->isLoaded())
        bitmap[slot] = b;
    else
        b->forget();
}

void EditorControls::loadBitmaps() {
    for (int i = 0; i < kBitmapSlots; ++i) loadBitmap(i);
}

void EditorControls::releaseBitmap(int slot) {
    if (slot < 0 || slot >= kBitmapSlots || !bitmap[slot]) return;
    // Drops the registry's reference; the cleared slot makes a second release harmless and lets
    // loadBitmap fill it again.
    bitmap[slot]->forget();
    bitmap[slot] = nullptr;
}

void EditorControls::releaseBitmaps() {
    for (int i = 0; i < kBitmapSlots; ++i) releaseBitmap(i);
}

template <class T>
T* EditorControls::adopt(T* c) {
    // Checked before the frame sees the control, so a refused one can be deleted at once. Callers
    // must test for nullptr.
    if (count >= kMaxControls) {
        delete c;
        return nullptr;
    }
    // Without a frame the control is still registered, but setFrame does not add it later.
    if (frame) frame->addView(c);
    control[count++] = c;
    return c;
}

gui::CAnimKnob* EditorControls::addAnimKnob(int x, int y, gui::CBitmap* b, int tag, int frames) {
    const int w = b ? b->getWidth() : 0;
    // The frames are stacked vertically: a picture 640 high with 32 frames gives a knob 20 high. A
    // missing bitmap gives an empty rectangle, yet the control can still be found by tag.
    const int h = (b && frames > 0) ? b->getHeight() / frames : 0;
    auto* k = adopt(new gui::CAnimKnob(gui::CRect(x, y, x + w, y + h), editor, tag, frames, h, b));
    if (!k) return nullptr;
    // Provisional: the editor's idle replaces it with the program's loaded value for sound
    // parameters.
    k->setDefaultValue(0.5f);
    k->setValue(plugin->getParameter(tag));
    return k;
}

gui::CVerticalSlider* EditorControls::addSlider(int x, int y, gui::CBitmap* handle, gui::CBitmap* background, int tag) {
    const int w = background ? background->getWidth() : 0;
    const int h = background ? background->getHeight() : 0;
    const int handleH = handle ? handle->getHeight() : 0;
    // The handle's travel stops its own height short of the bottom: y 50, background 100 and
    // handle 10 give 50 to 140.
    auto* s = adopt(new gui::CVerticalSlider(gui::CRect(x, y, x + w, y + h), editor, tag, y, y + h - handleH, handle,
                                             background, gui::CPoint{0, 0}, gui::kBottom));
    if (!s) return nullptr;
    s->setDefaultValue(0.5f);
    s->setValue(plugin->getParameter(tag));
    return s;
}

gui::CKickButton* EditorControls::addKickButton(int x, int y, gui::CBitmap* b, int tag) {
    const int w = b ? b->getWidth() : 0;
    const int h = b ? b->getHeight() / 2 : 0;
    auto* k = adopt(new gui::CKickButton(gui::CRect(x, y, x + w, y + h), editor, tag, h, b));
    if (k) k->setValue(0.f);
    return k;
}

gui::COnOffButton* EditorControls::addOnOffButton(int x, int y, gui::CBitmap* b, int tag) {
    const int w = b ? b->getWidth() : 0;
    const int h = b ? b->getHeight() / 2 : 0;
    auto* o = adopt(new gui::COnOffButton(gui::CRect(x, y, x + w, y + h), editor, tag, b));
    if (!o) return nullptr;
    o->setDefaultValue(0.f);
    o->setValue(0.f);
    return o;
}

gui::CTextEdit* EditorControls::addTextEdit(int x, int y, int w, int h, int tag, gui::CColor fontColor,
                                            gui::CColor backColor, gui::CColor frameColor, const char* text) {
    auto* t = adopt(new gui::CTextEdit(gui::CRect(x, y, x + w, y + h), editor, tag, text));
    if (!t) return nullptr;
    t->setFontColor(fontColor);
    t->setBackColor(backColor);
    t->setFrameColor(frameColor);
    t->setFont(kFieldFont);
    t->setHoriAlign(gui::kCenterText);
    return t;
}

gui::COptionMenu* EditorControls::addOptionMenu(int x, int y, int w, int h, int tag) {
    auto* m = adopt(new gui::COptionMenu(gui::CRect(x, y, x + w, y + h), editor, tag, nullptr, nullptr, 0));
    if (!m) return nullptr;
    m->setFont(kFieldFont);
    m->setFontColor(kFieldText);
    return m;
}

PatchMenu* EditorControls::addPatchMenu(int x, int y, int w, int h, int tag) {
    auto* m = adopt(new PatchMenu(x, y, w, h, editor, plugin, frame, nullptr, nullptr, tag));
    if (!m) return nullptr;
    m->setFont(kFieldFont);
    m->setFontColor(kFieldText);
    // The menu holds one group, so only the remainder counts.
    m->setCurrent(plugin->currentProgram() % kProgramsPerGroup);
    return m;
}

gui::CControl* EditorControls::findControl(int tag) const {
    // Slots fill without gaps, so the first null ends the search.
    for (int i = 0; i < kMaxControls && control[i]; ++i)
        if (control[i]->getTag() == tag) return control[i];
    return nullptr;
}

void EditorControls::removeAll() {
    for (int i = 0; i < count; ++i) {
        if (!control[i]) continue;
        // Must precede the delete, or the frame would keep a dangling pointer.
        if (frame) frame->removeView(control[i]);
        delete control[i];
        control[i] = nullptr;
    }
    count = 0;
}

}  // namespace ivorel
