#pragma once
// The contract with the file-selector library ("fs.so" on Linux, "fs.dll"
// on Windows, in the installation folder): each entry takes no arguments,
// shows a dialog, and before it returns stores the chosen full path, or ""
// when the user cancelled, as the setting "LatestPath". Its return value
// (1 chosen, 0 cancelled) is informative only.

namespace platform {

enum class FileSelectorKind { OpenPatch, SavePatch, OpenBank, SaveBank };

#ifdef _WIN32
constexpr const char* kFileSelectorLibrary = "fs.dll";
#else
constexpr const char* kFileSelectorLibrary = "fs.so";
#endif

constexpr const char* kLatestPathSetting = "LatestPath";

inline const char* fileSelectorEntry(FileSelectorKind kind) {
    switch (kind) {
        case FileSelectorKind::OpenPatch: return "kalvoOpenPatchSelector";
        case FileSelectorKind::SavePatch: return "kalvoSavePatchSelector";
        case FileSelectorKind::OpenBank: return "kalvoOpenBankSelector";
        case FileSelectorKind::SaveBank: return "kalvoSaveBankSelector";
    }
    return "";
}

// Signature of the four entries (C linkage, default calling convention).
using FileSelectorEntry = int (*)();

// The library's entries for a dialog that does not block its caller (Linux
// only; see the library): start, poll until 1, end.
constexpr const char* kStartSelectorEntry = "kalvoStartSelector";
constexpr const char* kPollSelectorEntry = "kalvoPollSelector";
constexpr const char* kEndSelectorEntry = "kalvoEndSelector";
using StartSelectorEntry = void* (*)(int kind);
using PollSelectorEntry = int (*)(void* dialog);
using EndSelectorEntry = void (*)(void* dialog);

}  // namespace platform
