#pragma once
// What the LV2 UI binary reaches through the plug-in instance it is given
// (instance access): the panel the plug-in's session owns, and the way the
// panel's own changes go back to the host as port writes. The UI binary
// makes virtual calls only; the code lives in the plug-in binary.
#include <cstdint>

#include "editor/EditorLink.h"

namespace ivorel::lv2 {

class PanelAccess {
public:
    // Writes a control port's value to the host (the UI's write function). UI thread.
    using PortWriter = void (*)(void* context, uint32_t port, float value);

    // The panel, or nullptr in builds without one.
    virtual EditorLink* panel() = 0;
    // Set while a UI shows the panel, cleared (nullptr) when it goes.
    virtual void setPortWriter(PortWriter writer, void* context) = 0;
    // Writes to the host, through the port writer, every parameter the
    // instrument changed itself since the last call (a program change, a
    // learned controller, a panel action), so the host's controls and
    // ports follow. The UI's idle, UI thread.
    virtual void writeChangesToHost() = 0;

protected:
    ~PanelAccess() = default;
};

}  // namespace ivorel::lv2
