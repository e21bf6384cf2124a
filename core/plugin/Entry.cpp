// The library's entry points: hosts call VSTPluginMain (or main) with their
// callback and receive the effect structure of a new instance.
#include <new>

#include "core/plugin/IvorelSynth.h"

namespace {

vst::Effect* createInstance(vst::HostCallback host) {
    if (!host) return nullptr;
    if (host(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.f) == 0) return nullptr;
    ivorel::IvorelSynth* synth = new (std::nothrow) ivorel::IvorelSynth(host);
    if (!synth) return nullptr;
    if (synth->editorFailed()) {
        delete synth;
        return nullptr;
    }
    return synth->getAeffect();
}

}  // namespace

#if defined(_WIN32)
#define IVOREL_EXPORT extern "C" __declspec(dllexport)
#else
#define IVOREL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

IVOREL_EXPORT vst::Effect* VSTPluginMain(vst::HostCallback host) { return createInstance(host); }

#if defined(_WIN32)
// Exported as "main" through the module-definition file.
extern "C" vst::Effect* ivorelMainEntry(vst::HostCallback host) { return createInstance(host); }

#include <windows.h>
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
    ivorel::setModuleHandle(instance);
    return TRUE;
}
#else
// Older hosts look for the symbol "main"; an assembler label exports it
// without defining a C++ main function.
IVOREL_EXPORT vst::Effect* ivorelMainEntry(vst::HostCallback host) __asm__("main");
vst::Effect* ivorelMainEntry(vst::HostCallback host) { return createInstance(host); }
#endif
