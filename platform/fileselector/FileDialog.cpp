/*
 * Runs one dialog through entries looked up in a library loaded at start. The handle marks it
 * open; poll() closes it once the library reports the end, and a failed start unloads the library
 * again.
 */
#include "platform/fileselector/FileDialog.h"

namespace platform {

FileDialog::Start FileDialog::start(const std::string& libraryPath, FileSelectorKind kind) {
    if (handle_) return Start::Open;
    if (!library_.open(libraryPath)) return Start::NoLibrary;
    auto start = reinterpret_cast<StartSelectorEntry>(library_.symbol(kStartSelectorEntry));
    poll_ = reinterpret_cast<PollSelectorEntry>(library_.symbol(kPollSelectorEntry));
    end_ = reinterpret_cast<EndSelectorEntry>(library_.symbol(kEndSelectorEntry));
    if (!start || !poll_ || !end_) {
        library_.close();
        return Start::Blocking;
    }
    handle_ = start(static_cast<int>(kind));
    if (!handle_) {
        library_.close();
        return Start::NoChooser;
    }
    kind_ = kind;
    return Start::Open;
}

bool FileDialog::poll() {
    if (!handle_ || poll_(handle_) == 0) return false;
    close();
    return true;
}

void FileDialog::close() {
    // end_ points into the library, so it must run before the unload.
    if (handle_) end_(handle_);
    handle_ = nullptr;
    library_.close();
}

}  // namespace platform
