// The LV2 UI binary: the instrument's panel as an X11 UI in the host's
// window. It hosts the panel the plug-in instance's session owns, reached
// through instance access; the panel's own changes and the values the
// instrument sets itself go back to the host as port writes, and the host's
// idle calls drive it.
#include <cstring>

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include "core/lv2/Lv2Ports.h"
#include "core/lv2/PanelAccess.h"

namespace {

using ivorel::EditorLink;
using ivorel::lv2::PanelAccess;

struct Ui {
    PanelAccess* access;
    EditorLink* panel;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
};

const void* feature(const LV2_Feature* const* features, const char* uri) {
    for (int i = 0; features && features[i]; ++i)
        if (std::strcmp(features[i]->URI, uri) == 0) return features[i]->data;
    return nullptr;
}

void writePort(void* context, uint32_t port, float value) {
    const Ui* ui = static_cast<const Ui*>(context);
    ui->write(ui->controller, port, sizeof value, 0, &value);
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
    if (!pluginUri || std::strcmp(pluginUri, ivorel::lv2::kPluginUri) != 0 || !write || !widget) return nullptr;
    void* parent = const_cast<void*>(feature(features, LV2_UI__parent));
    auto* access = static_cast<PanelAccess*>(const_cast<void*>(feature(features, LV2_INSTANCE_ACCESS_URI)));
    if (!parent || !access) return nullptr;
    EditorLink* panel = access->panel();
    // One panel per plug-in instance.
    if (!panel || panel->isOpen() || !panel->open(parent)) return nullptr;
    auto* ui = new Ui{access, panel, write, controller};
    access->setPortWriter(writePort, ui);
    *widget = reinterpret_cast<LV2UI_Widget>(static_cast<uintptr_t>(panel->nativeWindow()));
    if (const auto* resize = static_cast<const LV2UI_Resize*>(feature(features, LV2_UI__resize)))
        resize->ui_resize(resize->handle, panel->width(), panel->height());
    return ui;
}

void cleanup(LV2UI_Handle handle) {
    auto* ui = static_cast<Ui*>(handle);
    ui->access->setPortWriter(nullptr, nullptr);
    ui->panel->close();
    delete ui;
}

// The plug-in applies its ports itself and the panel follows the session:
// nothing to do for the host's port events.
void portEvent(LV2UI_Handle, uint32_t, uint32_t, uint32_t, const void*) {}

int idle(LV2UI_Handle handle) {
    auto* ui = static_cast<Ui*>(handle);
    // The values the instrument set itself (a MIDI program change, the
    // panel's program step) go to the host's ports and controls.
    ui->access->writeChangesToHost();
    ui->panel->idle();
    return 0;
}

const void* extensionData(const char* uri) {
    static const LV2UI_Idle_Interface idleInterface = {idle};
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &idleInterface;
    return nullptr;
}

const LV2UI_Descriptor kDescriptor = {ivorel::lv2::kUiUri, instantiate, cleanup, portEvent, extensionData};

}  // namespace

extern "C" __attribute__((visibility("default"))) const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
