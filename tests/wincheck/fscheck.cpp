// fscheck: checks the file-selector library under wine without a dialog. It
// loads the test build (headless/fs.dll), which records each dialog's
// arguments and answers from IVOREL_FS_ANSWER, calls the four entries and
// reads LatestPath back from the registry; it also checks that the real
// fs.dll exports the four entries. PASS/FAIL lines; exit status 1 on failure.
//
//   fscheck.exe HEADLESS_DLL REAL_DLL LOG_FILE
#include <windows.h>

#include <commdlg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/fileselector/FileSelector.h"
#include "CheckReport.h"

using namespace wincheck;

namespace {

// Returns "" both for a missing value and for a stored empty string; present tells them apart. A
// value of another type or too long for the buffer counts as missing.
std::string latestPath(bool* present = nullptr) {
    HKEY key;
    char value[2048] = "";
    // One byte less than the zeroed buffer, so the text stays terminated even if the registry data
    // has no closing zero.
    DWORD size = sizeof value - 1, type = 0;
    bool ok = false;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kalvo\\Ivorel", 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        ok = RegQueryValueExA(key, "LatestPath", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
                 ERROR_SUCCESS && type == REG_SZ;
        RegCloseKey(key);
    }
    if (present) *present = ok;
    return ok ? value : "";
}

// Plants a known value, creating the key if needed, so that a later read shows whether an entry
// replaced it.
void setLatestPath(const std::string& v) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Kalvo\\Ivorel", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, "LatestPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                   static_cast<DWORD>(v.size() + 1));
    RegCloseKey(key);
}

// Reads the whole log anew on each call and returns the text after the last line break, ignoring
// one at the very end: "a\nb\n" gives "b". A log that cannot be opened gives "".
std::string lastLogLine(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return "";
    std::string all;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) all.append(buffer, n);
    std::fclose(f);
    if (!all.empty() && all.back() == '\n') all.pop_back();
    const std::size_t nl = all.find_last_of('\n');
    return nl == std::string::npos ? all : all.substr(nl + 1);
}

bool has(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::printf("usage: fscheck HEADLESS_DLL REAL_DLL LOG_FILE\n");
        // Status 2 sets wrong usage apart from failed checks, which end with 1.
        return 2;
    }
    const char* logFile = argv[3];
    SetEnvironmentVariableA("IVOREL_FS_LOG", logFile);

    HMODULE real = LoadLibraryA(argv[2]);
    check(real != nullptr, "fs.dll loads", argv[2]);
    for (auto kind : {platform::FileSelectorKind::OpenPatch, platform::FileSelectorKind::SavePatch,
                      platform::FileSelectorKind::OpenBank, platform::FileSelectorKind::SaveBank})
        check(real && GetProcAddress(real, platform::fileSelectorEntry(kind)), std::string("fs.dll exports ") +
              platform::fileSelectorEntry(kind));
    // Let go before the test build is loaded: given a bare name, LoadLibrary hands back a module
    // already loaded under that name.
    if (real) FreeLibrary(real);

    HMODULE lib = LoadLibraryA(argv[1]);
    check(lib != nullptr, "headless fs.dll loads", argv[1]);
    if (!lib) return 1;
    // Looks an entry up by name and gives null if it is not exported. The pointers are good only
    // until FreeLibrary(lib). The step through void* avoids a compiler warning about casting
    // between unrelated function types.
    auto entry = [&](platform::FileSelectorKind k) {
        return reinterpret_cast<platform::FileSelectorEntry>(
            reinterpret_cast<void*>(GetProcAddress(lib, platform::fileSelectorEntry(k))));
    };

    // Each entry: its dialog, its filter and a chosen path with spaces and a
    // non-ASCII (Windows-1252) name stored whole.
    struct Case {
        platform::FileSelectorKind kind;
        // The word the log line must begin with; it also decides below which flag is expected.
        const char* dialog;
        const char* filter;
        const char* defext;
        const char* answer;
    };
    const Case cases[] = {
        {platform::FileSelectorKind::OpenPatch, "open", "*.fxp", "defext=fxp", "C:\\My Patches\\Str\xe4nge 1.fxp"},
        {platform::FileSelectorKind::SavePatch, "save", "*.fxp", "defext=fxp", "C:\\My Patches\\new.fxp"},
        {platform::FileSelectorKind::OpenBank, "open", "*.bnk", "defext=bnk", "D:\\B\xe4nke\\IvorelSoundpack0.bnk"},
        {platform::FileSelectorKind::SaveBank, "save", "*.bnk", "defext=bnk", "C:\\Users\\me\\bank copy.bnk"},
    };
    for (const Case& c : cases) {
        const std::string name = platform::fileSelectorEntry(c.kind);
        platform::FileSelectorEntry fn = entry(c.kind);
        check(fn != nullptr, name + " found");
        if (!fn) continue;
        SetEnvironmentVariableA("IVOREL_FS_ANSWER", c.answer);
        const int rc = fn();
        const std::string line = lastLogLine(logFile);
        // An entry must both return 1 and store the path. The comparison is byte for byte, so a
        // converted or cut name fails.
        check(rc == 1 && latestPath() == c.answer, name + " stores the chosen path", latestPath());
        check(line.rfind(c.dialog, 0) == 0 && has(line, c.filter) && has(line, "*.*") && has(line, c.defext),
              name + " dialog, filters and default extension", line);
        // A save dialog asks before overwriting; an open dialog wants an existing file.
        const bool save = std::strcmp(c.dialog, "save") == 0;
        const std::size_t at = line.find("flags=0x");
        // Skips the eight characters of "flags=0x" and reads the hex digits after them. A line
        // without flags gives 0, which fails the check for either kind of dialog.
        const unsigned long flags = at == std::string::npos ? 0 : std::strtoul(line.c_str() + at + 8, nullptr, 16);
        check(save ? (flags & OFN_OVERWRITEPROMPT) != 0 : (flags & OFN_FILEMUSTEXIST) != 0,
              name + (save ? " asks before overwriting" : " wants an existing file"));

        // Removing the variable stands for cancelling the dialog. The old choice is planted first,
        // so an empty result can only come from the call.
        SetEnvironmentVariableA("IVOREL_FS_ANSWER", nullptr);
        setLatestPath("C:\\old\\choice.fxp");
        bool present = false;
        const int cancelled = fn();
        const std::string after = latestPath(&present);
        // present is required as well: the value must still exist and be empty, not be deleted.
        check(cancelled == 0 && present && after.empty(), name + " cancelled stores an empty LatestPath",
              "\"" + after + "\"");
    }

    // The dialog starts in the folder of the last choice when it exists.
    char temp[MAX_PATH] = "";
    GetTempPathA(sizeof temp, temp);
    // GetTempPathA ends its result with a backslash, so the name can follow directly. The space in
    // it shows that the folder is passed on whole.
    std::string folder = std::string(temp) + "fscheck start";
    CreateDirectoryA(folder.c_str(), nullptr);
    // last.bnk is never created; only its folder has to exist.
    setLatestPath(folder + "\\last.bnk");
    SetEnvironmentVariableA("IVOREL_FS_ANSWER", "C:\\x.bnk");
    entry(platform::FileSelectorKind::OpenBank)();
    const std::string line = lastLogLine(logFile);
    // The space after the folder closes the match, so a longer path that merely begins with it
    // fails.
    check(has(line, "dir=" + folder + " "), "dialog starts in the last folder", line);
    RemoveDirectoryA(folder.c_str());

    // A path longer than the dialog's buffer is no choice: LatestPath "" and 0.
    const std::string longPath = "C:\\" + std::string(1100, 'a') + ".fxp";
    SetEnvironmentVariableA("IVOREL_FS_ANSWER", longPath.c_str());
    setLatestPath("C:\\old\\choice.fxp");
    const int rcLong = entry(platform::FileSelectorKind::OpenPatch)();
    check(rcLong == 0 && latestPath().empty(), "too long a path stores an empty LatestPath");

    FreeLibrary(lib);
    return finish();
}
