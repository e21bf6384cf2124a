// fscheck: checks the file-selector library under wine without a dialog. It
// loads the test build (headless/fs.dll), which records each dialog's
// arguments and answers from IVOREL_FS_ANSWER, calls the four entries and
// reads LatestPath back from the registry; it also checks that the real
// fs.dll exports the four entries. With --dialogs (and a display) it types
// names into the real fs.dll's dialogs as a user would. PASS/FAIL lines; exit
// status 1 on failure.
//
//   fscheck.exe HEADLESS_DLL REAL_DLL LOG_FILE [--dialogs]
#include <windows.h>

#include <commdlg.h>
#include <dlgs.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/fileselector/FileSelector.h"
#include "tests/wincheck/CheckReport.h"

using namespace wincheck;

namespace {

std::string latestPath(bool* present = nullptr) {
    HKEY key;
    char value[2048] = "";
    DWORD size = sizeof value - 1, type = 0;
    bool ok = false;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kalvo\\Ivorel", 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        ok = RegQueryValueExA(key, "LatestPath", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
                 ERROR_SUCCESS &&
             type == REG_SZ;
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

// A dialog run driven from another thread as a user would: wait for the
// dialog, type a name into its file name field and press Open. A dialog that
// refuses the name shows a message and stays open: the message is closed and
// the dialog cancelled.
struct Typed {
    bool appeared = false;  // the dialog was seen
    bool refused = false;   // it was still open after Open was pressed
    int rc = -1;
    std::string stored;  // LatestPath afterwards
};

HWND findDialog(const char* title, int ms) {
    for (int waited = 0; waited < ms; waited += 50) {
        if (HWND w = FindWindowA("#32770", title); w && IsWindowVisible(w)) return w;
        Sleep(50);
    }
    return nullptr;
}

BOOL CALLBACK closeMessage(HWND w, LPARAM dialog) {
    char cls[16] = "";
    GetClassNameA(w, cls, sizeof cls);
    if (w != reinterpret_cast<HWND>(dialog) && std::strcmp(cls, "#32770") == 0 && IsWindowVisible(w))
        PostMessageA(w, WM_COMMAND, IDOK, 0);
    return TRUE;
}

Typed typeName(platform::FileSelectorEntry fn, const char* title, const std::string& name) {
    Typed t;
    std::thread user([&] {
        HWND dialog = findDialog(title, 20000);
        if (!dialog) {
            // The entry would wait for ever: end the run here.
            check(false, std::string("dialog \"") + title + "\" appears");
            ExitProcess(static_cast<UINT>(finish()));
        }
        t.appeared = true;
        // The file name field: a combo box in the explorer-style dialog, an edit field in the older one.
        HWND field = GetDlgItem(dialog, cmb13);
        if (!field) field = GetDlgItem(dialog, edt1);
        SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        Sleep(1500);
        if (IsWindow(dialog) && IsWindowVisible(dialog)) {
            t.refused = true;
            EnumThreadWindows(GetWindowThreadProcessId(dialog, nullptr), closeMessage,
                              reinterpret_cast<LPARAM>(dialog));
            Sleep(500);
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        }
    });
    t.rc = fn();
    user.join();
    t.stored = latestPath();
    return t;
}

// The real dialogs in a folder of their own: Open Bank takes a maintenance
// command typed as a name, Open Patch refuses a name of no file and takes an
// existing one.
void checkTypedNames(HMODULE real) {
    auto entry = [&](platform::FileSelectorKind k) {
        return reinterpret_cast<platform::FileSelectorEntry>(
            reinterpret_cast<void*>(GetProcAddress(real, platform::fileSelectorEntry(k))));
    };
    char temp[MAX_PATH] = "";
    GetTempPathA(sizeof temp, temp);
    const std::string folder = std::string(temp) + "fscheck typed";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string existing = folder + "\\strings.fxp";
    if (std::FILE* f = std::fopen(existing.c_str(), "wb")) std::fclose(f);

    setLatestPath(folder + "\\last.bnk");
    const Typed command = typeName(entry(platform::FileSelectorKind::OpenBank), "Ivorel: open bank", "checkwaveforms");
    check(command.appeared && !command.refused && command.rc == 1 && command.stored.rfind(folder + "\\", 0) == 0 &&
              has(command.stored, "checkwaveforms"),
          "Open Bank takes a typed maintenance command", "\"" + command.stored + "\"");

    setLatestPath(folder + "\\last.bnk");
    const Typed missing =
        typeName(entry(platform::FileSelectorKind::OpenPatch), "Ivorel: open patch", "no such patch.fxp");
    check(missing.appeared && missing.refused && missing.rc == 0 && missing.stored.empty(),
          "Open Patch refuses a name of no file", "\"" + missing.stored + "\"");

    setLatestPath(folder + "\\last.bnk");
    const Typed chosen = typeName(entry(platform::FileSelectorKind::OpenPatch), "Ivorel: open patch", "strings.fxp");
    check(chosen.appeared && !chosen.refused && chosen.rc == 1 && chosen.stored == existing,
          "Open Patch takes a typed existing name", "\"" + chosen.stored + "\"");

    DeleteFileA(existing.c_str());
    RemoveDirectoryA(folder.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || (argc > 4 && std::strcmp(argv[4], "--dialogs") != 0)) {
        std::printf("usage: fscheck HEADLESS_DLL REAL_DLL LOG_FILE [--dialogs]\n");
        return 2;
    }
    const char* logFile = argv[3];
    SetEnvironmentVariableA("IVOREL_FS_LOG", logFile);

    HMODULE real = LoadLibraryA(argv[2]);
    check(real != nullptr, "fs.dll loads", argv[2]);
    for (auto kind : {platform::FileSelectorKind::OpenPatch, platform::FileSelectorKind::SavePatch,
                      platform::FileSelectorKind::OpenBank, platform::FileSelectorKind::SaveBank})
        check(real && GetProcAddress(real, platform::fileSelectorEntry(kind)),
              std::string("fs.dll exports ") + platform::fileSelectorEntry(kind));
    if (real && argc > 4) checkTypedNames(real);
    if (real) FreeLibrary(real);

    HMODULE lib = LoadLibraryA(argv[1]);
    check(lib != nullptr, "headless fs.dll loads", argv[1]);
    if (!lib) return 1;
    auto entry = [&](platform::FileSelectorKind k) {
        return reinterpret_cast<platform::FileSelectorEntry>(
            reinterpret_cast<void*>(GetProcAddress(lib, platform::fileSelectorEntry(k))));
    };

    // Each entry: its dialog, its filter and a chosen path with spaces and a
    // non-ASCII (Windows-1252) name stored whole.
    struct Case {
        platform::FileSelectorKind kind;
        const char* dialog;
        const char* filter;
        const char* defext;
        const char* answer;
    };
    // The open dialogs also list the standard preset files (.fxb beside .bnk).
    const Case cases[] = {
        {platform::FileSelectorKind::OpenPatch, "open", "|*.fxp|", "defext=fxp", "C:\\My Patches\\Str\xe4nge 1.fxp"},
        {platform::FileSelectorKind::SavePatch, "save", "|*.fxp|", "defext=fxp", "C:\\My Patches\\new.fxp"},
        {platform::FileSelectorKind::OpenBank, "open", "|*.bnk;*.fxb|", "defext=bnk",
         "D:\\B\xe4nke\\IvorelSoundpack0.bnk"},
        {platform::FileSelectorKind::SaveBank, "save", "|*.bnk|", "defext=bnk", "C:\\Users\\me\\bank copy.bnk"},
    };
    for (const Case& c : cases) {
        const std::string name = platform::fileSelectorEntry(c.kind);
        platform::FileSelectorEntry fn = entry(c.kind);
        check(fn != nullptr, name + " found");
        if (!fn) continue;
        SetEnvironmentVariableA("IVOREL_FS_ANSWER", c.answer);
        const int rc = fn();
        const std::string line = lastLogLine(logFile);
        check(rc == 1 && latestPath() == c.answer, name + " stores the chosen path", latestPath());
        check(line.rfind(c.dialog, 0) == 0 && has(line, c.filter) && has(line, "*.*") && has(line, c.defext),
              name + " dialog, filters and default extension", line);
        // A save dialog asks before overwriting; Open Patch wants an existing file; Open Bank
        // takes a typed name of no file (a maintenance command) in an existing folder.
        const std::size_t at = line.find("flags=0x");
        const unsigned long flags = at == std::string::npos ? 0 : std::strtoul(line.c_str() + at + 8, nullptr, 16);
        if (std::strcmp(c.dialog, "save") == 0)
            check((flags & OFN_OVERWRITEPROMPT) != 0, name + " asks before overwriting");
        else if (c.kind == platform::FileSelectorKind::OpenPatch)
            check((flags & OFN_FILEMUSTEXIST) != 0, name + " wants an existing file");
        else
            check((flags & (OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST)) == OFN_PATHMUSTEXIST,
                  name + " takes a name of no file in an existing folder");

        SetEnvironmentVariableA("IVOREL_FS_ANSWER", nullptr);
        setLatestPath("C:\\old\\choice.fxp");
        bool present = false;
        const int cancelled = fn();
        const std::string after = latestPath(&present);
        check(cancelled == 0 && present && after.empty(), name + " cancelled stores an empty LatestPath",
              "\"" + after + "\"");
    }

    // The dialog starts in the folder of the last choice when it exists.
    char temp[MAX_PATH] = "";
    GetTempPathA(sizeof temp, temp);
    std::string folder = std::string(temp) + "fscheck start";
    CreateDirectoryA(folder.c_str(), nullptr);
    setLatestPath(folder + "\\last.bnk");
    SetEnvironmentVariableA("IVOREL_FS_ANSWER", "C:\\x.bnk");
    entry(platform::FileSelectorKind::OpenBank)();
    const std::string line = lastLogLine(logFile);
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
