// Builds without a window system have no editor: the plug-in works without one.
#include "core/plugin/EditorLink.h"

namespace ivorel {
EditorLink* createIvorelEditor(IvorelSynth*) { return nullptr; }
bool editorAvailable() { return false; }
}  // namespace ivorel
