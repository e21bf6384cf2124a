#pragma once
// A file dialog of the file-selector library that leaves the caller's thread
// free: started from a button, polled from the editor's idle, ended when the
// editor closes. The library stays loaded while the dialog is open.
#include <string>

#include "platform/dynlib/DynamicLibrary.h"
#include "platform/fileselector/FileSelector.h"

namespace platform {

class FileDialog {
public:
    enum class Start {
        Open,       // the dialog is open; poll() tells when it ends
        NoLibrary,  // the library is missing or cannot be loaded
        Blocking,   // the library has only the blocking entries (Windows): call those
        NoChooser,  // the library found no dialog program ("" is stored as the choice)
    };

    FileDialog() = default;
    ~FileDialog() { close(); }
    FileDialog(const FileDialog&) = delete;
    FileDialog& operator=(const FileDialog&) = delete;

    // Nothing happens (Open is returned) while a dialog is already open.
    Start start(const std::string& libraryPath, FileSelectorKind kind);
    bool isOpen() const { return handle_ != nullptr; }
    FileSelectorKind kind() const { return kind_; }
    // True once the open dialog has ended: its choice is stored as
    // "LatestPath" ("" when cancelled) and the dialog is closed.
    bool poll();
    // Ends an open dialog (its process) without a choice.
    void close();

private:
    DynamicLibrary library_;
    void* handle_ = nullptr;
    FileSelectorKind kind_ = FileSelectorKind::OpenPatch;
    PollSelectorEntry poll_ = nullptr;
    EndSelectorEntry end_ = nullptr;
};

}  // namespace platform
