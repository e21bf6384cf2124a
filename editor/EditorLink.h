#pragma once
// What a plug-in format needs from the instrument's panel, and how it creates
// one. The panel needs a parent window to open in, an idle call on the
// user-interface thread and its EditorHost; any format's adapter (VST 2's
// editor calls, an LV2 UI) hosts the same class. Builds without a window
// system use a null editor.
namespace ivorel {

class EditorHost;

class EditorLink {
public:
    virtual ~EditorLink() = default;

    // --- the window (user-interface thread) ---------------------------------------
    // The panel's size in pixels, known before the first opening.
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Opens the panel as a child of the native parent window (an X11 Window
    // or an HWND, as a pointer-sized value); false when it cannot.
    virtual bool open(void* parentWindow) = 0;
    virtual void close() = 0;
    // The panel's own native window while open (an X11 Window id; 0 otherwise).
    virtual unsigned long nativeWindow() const = 0;
    // Window events, queued actions, control updates and redraws.
    virtual void idle() = 0;
    // The one "editor open" flag: true from the end of open to the start of close. Any thread.
    virtual bool isOpen() const = 0;

    // --- from the instrument (any thread) ------------------------------------------
    // A value changed elsewhere (host, program change, learned controller):
    // the controls follow at the next idle; the actions that need the
    // user-interface thread are queued to it.
    virtual void setParameter(int index, float value) = 0;
    // A program was selected: the group and program menus follow at the next idle.
    virtual void programChanged(int p) = 0;
    // Marks the editor for redraw at its next idle.
    virtual void postUpdate() = 0;
};

// Creates the instrument's editor, or nullptr if it cannot. Defined by the
// editor library, or by the null editor where none is built.
EditorLink* createIvorelEditor(EditorHost* host);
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
