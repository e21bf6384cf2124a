// Builds without a window system have no editor: the plug-in works without one.
#include "editor/EditorLink.h"

namespace ivorel {
EditorLink* createIvorelEditor(EditorHost*) { return nullptr; }
bool editorAvailable() { return false; }
}  // namespace ivorel
