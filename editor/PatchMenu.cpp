/*
 * Fills the menu with one group's program names, first for the current program's group and later
 * for the group passed to refillNames.
 */
#include "editor/PatchMenu.h"

#include <cstring>

#include "editor/EditorHost.h"
#include "editor/IvorelEditor.h"

namespace ivorel {

PatchMenu::PatchMenu(int x, int y, int w, int h, IvorelEditor* e, EditorHost* p, gui::CFrame* f, gui::CBitmap* pressed,
                     gui::CBitmap* image, int tag)
    : gui::COptionMenu(gui::CRect(x, y, x + w, y + h), e, tag, image, pressed, 0), plugin(p), editor(e), frame(f) {
    const int current = plugin->currentProgram();
    // A negative program falls back to group 0; program 130 gives 130 / 64, group 2.
    appendNames((current >= 0 ? current : 0) / kProgramsPerGroup);
    setValue(plugin->getParameter(tag));
}

PatchMenu::~PatchMenu() = default;

void PatchMenu::appendNames(int g) {
    if (g < 0 || g >= kNumGroups) return;
    for (int k = 0; k < kProgramsPerGroup; ++k) {
        // A name field may lack its terminator (loaded files): never read past its 24 bytes.
        const char* field = plugin->programNameField(kProgramsPerGroup * g + k);
        // One byte more than the field, so a name filling all 24 still gets its terminator.
        char name[sizeof ProgramRecord::name + 1];
        const std::size_t n = strnlen(field, sizeof ProgramRecord::name);
        std::memcpy(name, field, n);
        name[n] = 0;
        addEntry(name);
    }
}

void PatchMenu::refillNames(int g) {
    // Read before the entries go and set again last, so the menu ends on the same position.
    const int c = getCurrent();
    removeAllEntry();
    appendNames(g);
    setCurrent(0);
    setCurrent(1);
    setCurrent(c);
}

}  // namespace ivorel
