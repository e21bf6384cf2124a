// The plug-in's C interface: the descriptor with its callbacks, the state and
// worker interfaces.
#include <cstring>

#include <lv2/state/state.h>
#include <lv2/worker/worker.h>

#include "core/lv2/Lv2Plugin.h"

// ---------------------------------------------------------------------------
// The C interface the host sees.

namespace {

using ivorel::lv2::Lv2Plugin;
using ivorel::lv2::PanelAccess;

// The handle is the plug-in's PanelAccess part: the UI binary receives it
// through instance access and needs nothing else.
Lv2Plugin* self(LV2_Handle h) { return static_cast<Lv2Plugin*>(static_cast<PanelAccess*>(h)); }

// The cast to PanelAccess must come before the one to void*: self() undoes the two in reverse, and
// with several bases the PanelAccess part may lie at another address than the whole object. A null
// from create goes to the host as a failed instantiation.
LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features) {
    Lv2Plugin* p = Lv2Plugin::create(rate, bundle, features);
    return p ? static_cast<LV2_Handle>(static_cast<PanelAccess*>(p)) : nullptr;
}
void connectPort(LV2_Handle h, uint32_t port, void* data) { self(h)->connect(port, data); }
void activate(LV2_Handle h) { self(h)->activate(); }
void run(LV2_Handle h, uint32_t frames) { self(h)->run(frames); }
// Releases nothing: the instance lives on until cleanup, so the host may activate it again.
void deactivate(LV2_Handle) {}
void cleanup(LV2_Handle h) { delete self(h); }

LV2_State_Status saveState(LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
                           const LV2_Feature* const*) {
    return self(h)->save(store, handle);
}
LV2_State_Status restoreState(LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t,
                              const LV2_Feature* const*) {
    return self(h)->restore(retrieve, handle);
}
// The host runs this outside the audio thread; what it passes to respond comes back through
// workResponse in the audio thread's context.
LV2_Worker_Status work(LV2_Handle h, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                       uint32_t size, const void* data) {
    return self(h)->work(respond, handle, size, data);
}
LV2_Worker_Status workResponse(LV2_Handle h, uint32_t size, const void* data) {
    return self(h)->workResponse(size, data);
}

// Needs no instance. The tables are static because the host keeps the returned pointer; an unknown
// URI gives null, meaning unsupported.
const void* extensionData(const char* uri) {
    static const LV2_State_Interface state = {saveState, restoreState};
    // The null is the optional end_run callback.
    static const LV2_Worker_Interface worker = {work, workResponse, nullptr};
    if (std::strcmp(uri, LV2_STATE__interface) == 0) return &state;
    if (std::strcmp(uri, LV2_WORKER__interface) == 0) return &worker;
    return nullptr;
}

// Filled by position: activate, deactivate and cleanup share one signature, so swapping them would
// still compile.
const LV2_Descriptor kDescriptor = {
    ivorel::lv2::kPluginUri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData};

}  // namespace

namespace ivorel::lv2 {
const LV2_Descriptor* pluginDescriptor() { return &kDescriptor; }
}  // namespace ivorel::lv2
