#pragma once
// A shared library loaded at run time (dlopen on Linux, LoadLibraryA on
// Windows), released when the object goes away.
#include <string>

namespace platform {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    explicit DynamicLibrary(const std::string& path) { open(path); }
    ~DynamicLibrary() { close(); }
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

    bool open(const std::string& path);  // closes any library held before
    void close();
    bool isOpen() const { return handle_ != nullptr; }
    // Address of an exported entry, or nullptr.
    void* symbol(const char* name) const;

private:
    void* handle_ = nullptr;
};

}  // namespace platform
