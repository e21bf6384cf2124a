/*
 * Keeps one system library handle per object, null when nothing is loaded. Opening or
 * move-assigning first releases the old handle, so addresses obtained from symbol() must not be
 * used afterwards.
 */
#include "platform/dynlib/DynamicLibrary.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace platform {

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        // Without the self test, this would unload the very library being assigned.
        close();
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

#ifdef _WIN32

bool DynamicLibrary::open(const std::string& path) {
    close();
    if (path.empty()) return false;
    handle_ = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
    return handle_ != nullptr;
}

void DynamicLibrary::close() {
    if (handle_) FreeLibrary(reinterpret_cast<HMODULE>(handle_));
    handle_ = nullptr;
}

void* DynamicLibrary::symbol(const char* name) const {
    if (!handle_ || !name) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
}

#else

bool DynamicLibrary::open(const std::string& path) {
    close();
    // A bare name would make dlopen search the system's library folders.
    if (path.empty() || path.find('/') == std::string::npos) return false;
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle_ != nullptr;
}

void DynamicLibrary::close() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

void* DynamicLibrary::symbol(const char* name) const {
    // glibc treats a null handle as RTLD_DEFAULT and would search the whole process.
    if (!handle_ || !name) return nullptr;
    return dlsym(handle_, name);
}

#endif

}  // namespace platform
