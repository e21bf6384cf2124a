// Informational host operations.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/plugin/IvorelSynth.h"

namespace ivorel {

bool IvorelSynth::getEffectName(char* name) {
    // The host's buffer must hold 32 bytes; a longer name is cut to 31 characters and its
    // terminator.
    std::snprintf(name, 32, "%s", kProductName);
    return true;
}

bool IvorelSynth::getVendorString(char* text) {
    std::snprintf(text, 64, "%s", kVendorName);
    return true;
}

bool IvorelSynth::getProductString(char* text) {
    std::snprintf(text, 64, "%s %s", kProductName, kProductVersion);
    return true;
}

int32 IvorelSynth::getVendorVersion() { return 10; }

// Answers 1 for yes and -1 for no, also for unknown questions. The sample-set question asks the
// instrument at each call, so its answer can change while the plug-in runs.
int32 IvorelSynth::canDo(char* text) {
    if (!text) return -1;
    if (std::strcmp(text, "receiveVstEvents") == 0 || std::strcmp(text, "receiveVstMidiEvent") == 0) return 1;
    if (std::strcmp(text, kCanDoSampleSetIncomplete) == 0) return instrument().heldSetIncomplete() ? 1 : -1;
    return -1;
}

bool IvorelSynth::getOutputProperties(int32 index, vst::PinProperties* properties) {
    // Indices 0 to 7 are answered, and the labels count from 1.
    if (!properties || index < 0 || index > 7) return false;
    std::snprintf(properties->label, sizeof properties->label, "%s %d", kProductName, index + 1);
    // The short label has 8 bytes with its terminator: "Ivorel 1" does not
    // fit, so the blank goes ("Ivorel1").
    std::snprintf(properties->shortLabel, sizeof properties->shortLabel, "%s%d", kProductName, index + 1);
    properties->flags = vst::kPinIsActive | vst::kPinIsStereo;
    return true;
}

// Leaves the instrument as it is: nothing is stopped or cleared here.
void IvorelSynth::suspend() {}

// Tells the host at every resume that the plug-in wants events.
void IvorelSynth::resume() { wantEvents(1); }

#ifdef _WIN32
namespace {
// Relaxed order is enough, as only the pointer itself passes between threads.
std::atomic<void*> gModuleHandle{nullptr};
}
void* moduleHandle() { return gModuleHandle.load(std::memory_order_relaxed); }
void setModuleHandle(void* instance) { gModuleHandle.store(instance, std::memory_order_relaxed); }
#endif

}  // namespace ivorel
