#pragma once
// The registry of the editor's controls and bitmaps: creates each control
// with the editor as listener, adds it to the frame and keeps it in creation
// order; holds one bitmap slot per resource number of the artwork block.
#include "platform/gui/Controls.h"
#include "platform/gui/Frame.h"
#include "resources/ArtworkIds.h"

namespace ivorel {

class EditorHost;
class IvorelEditor;
class PatchMenu;

class EditorControls {
public:
    static constexpr int kMaxControls = 1024;
    static constexpr int kBitmapSlots = kArtworkSlots;
    static constexpr int kFirstBitmap = kFirstArtwork;

    EditorControls(EditorHost* plugin, IvorelEditor* editor);
    ~EditorControls();
    EditorControls(const EditorControls&) = delete;
    EditorControls& operator=(const EditorControls&) = delete;

    // Bitmap of an artwork id if its slot holds one.
    gui::CBitmap* bitmapFor(int id) const;
    // Loads every empty slot; a resource that does not exist leaves its slot empty.
    void loadBitmaps();
    void loadBitmap(int slot);
    void releaseBitmaps();
    void releaseBitmap(int slot);
    gui::CBitmap* bitmap[kBitmapSlots] = {};

    void setFrame(gui::CFrame* f) { frame = f; }
    gui::CFrame* getFrame() const { return frame; }

    gui::CAnimKnob* addAnimKnob(int x, int y, gui::CBitmap* bitmap, int tag, int frames);
    gui::CVerticalSlider* addSlider(int x, int y, gui::CBitmap* handle, gui::CBitmap* background, int tag);
    gui::CKickButton* addKickButton(int x, int y, gui::CBitmap* bitmap, int tag);
    gui::COnOffButton* addOnOffButton(int x, int y, gui::CBitmap* bitmap, int tag);
    gui::CTextEdit* addTextEdit(int x, int y, int w, int h, int tag, gui::CColor fontColor, gui::CColor backColor,
                                gui::CColor frameColor, const char* text);
    gui::COptionMenu* addOptionMenu(int x, int y, int w, int h, int tag);
    PatchMenu* addPatchMenu(int x, int y, int w, int h, int tag);

    // First registered control with the tag, or nullptr.
    gui::CControl* findControl(int tag) const;
    // Removes every control from the frame and destroys it.
    void removeAll();

    int getCount() const { return count; }
    gui::CControl* at(int i) const { return (i >= 0 && i < count) ? control[i] : nullptr; }

private:
    // Registers a created control: adds it to the frame and to the next slot.
    // A full registry destroys the control and answers nullptr.
    template <class T>
    T* adopt(T* c);

    EditorHost* plugin;
    IvorelEditor* editor;
    gui::CFrame* frame = nullptr;
    gui::CControl* control[kMaxControls] = {};
    int count = 0;
};

}  // namespace ivorel
