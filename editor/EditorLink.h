#pragma once
// What the plug-in object needs from its editor, and how it creates one. The
// editor (editor/) derives from EditorLink; builds without a window system
// use a null editor.
#include "platform/vst/AudioEffect.h"

namespace ivorel {

class EditorHost;

class EditorLink : public vst::EditorBase {
public:
    // The editor-side actions for a parameter change (any index, 0..52 and beyond).
    virtual void setParameter(int index, float value) = 0;
    // Called by setProgram while the window is open: bring the group and
    // program menus to program p before its values are applied.
    virtual void programChanged(int p) = 0;
    // Marks the editor for redraw at its next idle.
    virtual void postUpdate() = 0;
};

// Creates the instrument's editor, or nullptr if it cannot. `host` is what
// the editor works on; `effect` is the plug-in object as the toolkit's
// window code knows it. Defined by the editor library, or by the null
// editor where none is built.
EditorLink* createIvorelEditor(EditorHost* host, void* effect);
// False in builds that have no editor at all (then no editor is not a failure).
bool editorAvailable();

#ifdef _WIN32
// The DLL's instance handle as DllMain received it (null before that, and in
// programs that link the plug-in objects directly); the editor finds its
// bitmap resources through it. Defined by the plug-in.
void* moduleHandle();
void setModuleHandle(void* instance);
#endif

}  // namespace ivorel
