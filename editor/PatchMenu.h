#pragma once
// The program menu: always the names of the 64 programs of one group.
#include "platform/gui/Controls.h"

namespace ivorel {

class EditorHost;
class IvorelEditor;

class PatchMenu : public gui::COptionMenu {
public:
    PatchMenu(int x, int y, int w, int h, IvorelEditor* editor, EditorHost* plugin, gui::CFrame* frame,
              gui::CBitmap* pressed, gui::CBitmap* image, int tag);
    ~PatchMenu() override;

    // Replaces the entries by the names of group g (0..15) and keeps the
    // selected position.
    void refillNames(int g);

private:
    void appendNames(int g);
    EditorHost* plugin;
    IvorelEditor* editor;
    gui::CFrame* frame;
};

}  // namespace ivorel
