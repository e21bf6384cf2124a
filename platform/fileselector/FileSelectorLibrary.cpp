// The file-selector library: four entries that let the user pick a patch or
// bank file and leave the chosen path in the "LatestPath" setting.
//
// Linux: the dialog is the desktop's own, through zenity or kdialog
// (whichever is installed, zenity first), started without a shell. The
// environment variable IVOREL_FILE_CHOOSER, or else the setting
// "FileChooser", names another chooser program instead; it is called as
//   CHOOSER open|save patch|bank START-FOLDER
// and prints the chosen path on its standard output (exit status 0), or
// prints nothing or exits non-zero to cancel.
// Windows: the common open and save dialogs.
#include <cctype>
#include <string>
#include <vector>

#include "platform/fileselector/FileSelector.h"
#include "platform/settings/Settings.h"

#ifdef _WIN32
#include <windows.h>
#include <commdlg.h>

#include <cstdio>
#include <cstring>
#define FS_EXPORT extern "C" __declspec(dllexport)
#else
#include <cstdlib>
#include <sys/stat.h>

#include "platform/shell/Shell.h"
#define FS_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

using platform::FileSelectorKind;

bool isSave(FileSelectorKind k) { return k == FileSelectorKind::SavePatch || k == FileSelectorKind::SaveBank; }
bool isBank(FileSelectorKind k) { return k == FileSelectorKind::OpenBank || k == FileSelectorKind::SaveBank; }

// The files each dialog lists first (then all files): the open dialogs also
// list the standard preset files that hosts exchange, which the instrument
// reads as well; the save dialogs list what they write.
struct FileType {
    const char* label;
    std::vector<const char*> extensions;
};

FileType fileTypeOf(FileSelectorKind k) {
    switch (k) {
        case FileSelectorKind::OpenPatch: return {"Ivorel patches and standard program files (*.fxp)", {"fxp"}};
        case FileSelectorKind::SavePatch: return {"Ivorel patches (*.fxp)", {"fxp"}};
        case FileSelectorKind::OpenBank: return {"Ivorel banks and standard bank files (*.bnk, *.fxb)", {"bnk", "fxb"}};
        case FileSelectorKind::SaveBank: return {"Ivorel banks (*.bnk)", {"bnk"}};
    }
    return {"", {}};
}

// The patterns of a file type joined by separator ("*.bnk;*.fxb"); with
// upperToo each also in upper case, for choosers that tell case apart
// ("*.bnk *.BNK *.fxb *.FXB").
std::string patternsOf(const FileType& type, const char* separator, bool upperToo) {
    std::string out;
    auto add = [&](const std::string& pattern) { out += (out.empty() ? "" : separator) + pattern; };
    for (const char* e : type.extensions) {
        std::string pattern = std::string("*.") + e;
        add(pattern);
        if (!upperToo) continue;
        for (char& c : pattern) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        add(pattern);
    }
    return out;
}

const char* titleOf(FileSelectorKind k) {
    switch (k) {
        case FileSelectorKind::OpenPatch: return "Ivorel: open patch";
        case FileSelectorKind::SavePatch: return "Ivorel: save patch";
        case FileSelectorKind::OpenBank: return "Ivorel: open bank";
        case FileSelectorKind::SaveBank: return "Ivorel: save bank";
    }
    return "Ivorel";
}

// Stores the result. A path the settings cannot hold whole (a line break in
// it, or longer than a setting can be read back) is stored as "": a cut
// path would name another file, and an older path must never be taken for
// this choice.
int storeChoice(const std::string& path) {
    if (!path.empty() && path.size() <= platform::kMaxSettingLength &&
        platform::writeSetting(platform::kLatestPathSetting, path))
        return 1;
    platform::writeSetting(platform::kLatestPathSetting, std::string());
    return 0;
}

#ifdef _WIN32

#ifdef IVOREL_FS_HEADLESS
// Test build: no dialog is shown. The arguments are appended as one line to
// the file named by IVOREL_FS_LOG, and the answer is IVOREL_FS_ANSWER (unset
// or empty: the user cancelled; longer than the buffer: the dialog fails).
BOOL showDialog(bool save, OPENFILENAMEA* ofn) {
    char logPath[MAX_PATH] = "";
    if (GetEnvironmentVariableA("IVOREL_FS_LOG", logPath, sizeof logPath) > 0) {
        std::string filter;
        for (const char* f = ofn->lpstrFilter; f && *f; f += std::strlen(f) + 1) filter += std::string(f) + "|";
        if (FILE* log = std::fopen(logPath, "ab")) {
            std::fprintf(log, "%s title=%s filter=%s defext=%s flags=0x%lx dir=%s size=%lu\n", save ? "save" : "open",
                         ofn->lpstrTitle ? ofn->lpstrTitle : "", filter.c_str(),
                         ofn->lpstrDefExt ? ofn->lpstrDefExt : "", static_cast<unsigned long>(ofn->Flags),
                         ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "", static_cast<unsigned long>(ofn->nMaxFile));
            std::fclose(log);
        }
    }
    char answer[4096] = "";
    const DWORD n = GetEnvironmentVariableA("IVOREL_FS_ANSWER", answer, sizeof answer);
    if (n == 0 || n >= sizeof answer || n >= ofn->nMaxFile) return FALSE;
    std::memcpy(ofn->lpstrFile, answer, n + 1);
    return TRUE;
}
#else
BOOL showDialog(bool save, OPENFILENAMEA* ofn) { return save ? GetSaveFileNameA(ofn) : GetOpenFileNameA(ofn); }
#endif

// The folder of the last chosen file, if it still exists.
std::string startFolder() {
    std::string latest;
    platform::readSetting(platform::kLatestPathSetting, latest);
    const std::size_t slash = latest.find_last_of("\\/");
    if (slash == std::string::npos || slash == 0) return std::string();
    const std::string folder = latest.substr(0, slash);
    const DWORD a = GetFileAttributesA(folder.c_str());
    return (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) ? folder : std::string();
}

int runSelector(FileSelectorKind kind) {
    const std::string start = startFolder();
    char file[1024] = "";
    OPENFILENAMEA ofn;
    ZeroMemory(&ofn, sizeof ofn);
    ofn.lStructSize = sizeof ofn;
    // Pairs of label and patterns, each ended by a zero byte, then an empty label.
    const FileType type = fileTypeOf(kind);
    std::string filter = std::string(type.label) + '\0' + patternsOf(type, ";", false) + '\0';
    filter += std::string("All files (*.*)") + '\0' + "*.*" + '\0' + '\0';
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrTitle = titleOf(kind);
    ofn.lpstrInitialDir = start.empty() ? nullptr : start.c_str();
    ofn.lpstrDefExt = isBank(kind) ? "bnk" : "fxp";
    // Open Bank takes a name that names no file: that is how the maintenance
    // commands are typed ("checkwaveforms"); the plug-in refuses any other
    // name that cannot be read. Open Patch wants an existing file.
    DWORD mustExist = OFN_PATHMUSTEXIST;
    if (kind == FileSelectorKind::OpenPatch) mustExist |= OFN_FILEMUSTEXIST;
    ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | (isSave(kind) ? OFN_OVERWRITEPROMPT : mustExist);
    const BOOL chosen = showDialog(isSave(kind), &ofn);
    return storeChoice(chosen ? std::string(file) : std::string());
}

#else

bool isFolder(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder of the last chosen file, else the home folder.
std::string startFolder() {
    std::string latest;
    platform::readSetting(platform::kLatestPathSetting, latest);
    const std::size_t slash = latest.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && isFolder(latest.substr(0, slash))) return latest.substr(0, slash);
    return platform::userHomeFolder();
}

std::vector<std::string> zenityArguments(const std::string& program, FileSelectorKind kind, const std::string& start) {
    std::vector<std::string> a{program, "--file-selection", std::string("--title=") + titleOf(kind)};
    if (!start.empty()) a.push_back("--filename=" + start + "/");
    const FileType type = fileTypeOf(kind);
    a.push_back(std::string("--file-filter=") + type.label + " | " + patternsOf(type, " ", true));
    a.push_back("--file-filter=All files | *");
    if (isSave(kind)) {
        a.push_back("--save");
        a.push_back("--confirm-overwrite");
    }
    return a;
}

std::vector<std::string> kdialogArguments(const std::string& program, FileSelectorKind kind, const std::string& start) {
    const FileType type = fileTypeOf(kind);
    const std::string filter = patternsOf(type, " ", true) + "|" + type.label + "\n*|All files";
    return {program,
            "--title",
            titleOf(kind),
            isSave(kind) ? "--getsavefilename" : "--getopenfilename",
            start.empty() ? std::string(".") : start,
            filter};
}

std::string customChooser() {
    if (const char* env = std::getenv("IVOREL_FILE_CHOOSER"); env && *env) return env;
    std::string value;
    platform::readSetting("FileChooser", value);
    return value;
}

// The chooser's command line; empty when no chooser program is found.
std::vector<std::string> chooserArguments(FileSelectorKind kind) {
    const std::string start = startFolder();
    std::vector<std::string> argv;
    if (const std::string custom = customChooser(); !custom.empty()) {
        const std::string program = platform::findExecutable(custom);
        if (!program.empty()) argv = {program, isSave(kind) ? "save" : "open", isBank(kind) ? "bank" : "patch", start};
    } else if (const std::string zenity = platform::findExecutable("zenity"); !zenity.empty()) {
        argv = zenityArguments(zenity, kind, start);
    } else if (const std::string kdialog = platform::findExecutable("kdialog"); !kdialog.empty()) {
        argv = kdialogArguments(kdialog, kind, start);
    }
    return argv;
}

// Stores what the chooser printed: one path on one line.
int storeOutput(std::string output, int exitCode) {
    if (exitCode != 0) return storeChoice("");
    if (!output.empty() && output.back() == '\n') output.pop_back();
    if (!output.empty() && output.back() == '\r') output.pop_back();
    if (output.find_first_of("\r\n") != std::string::npos || output.find('\0') != std::string::npos) output.clear();
    return storeChoice(output);
}

int runSelector(FileSelectorKind kind) {
    const std::vector<std::string> argv = chooserArguments(kind);
    std::string output;
    int exitCode = -1;
    if (argv.empty() || !platform::runAndCapture(argv, output, exitCode)) return storeChoice("");
    return storeOutput(output, exitCode);
}

#endif

}  // namespace

FS_EXPORT int kalvoOpenPatchSelector() { return runSelector(FileSelectorKind::OpenPatch); }
FS_EXPORT int kalvoSavePatchSelector() { return runSelector(FileSelectorKind::SavePatch); }
FS_EXPORT int kalvoOpenBankSelector() { return runSelector(FileSelectorKind::OpenBank); }
FS_EXPORT int kalvoSaveBankSelector() { return runSelector(FileSelectorKind::SaveBank); }

#ifndef _WIN32
// The same dialogs without blocking the caller (Linux): start returns a
// handle, or nullptr (with "" stored) when no chooser could be started; poll
// returns 0 while the dialog is open and 1 once it has ended and its choice
// is stored; end closes a dialog still open (storing nothing) and frees the
// handle. Kind: 0 open patch, 1 save patch, 2 open bank, 3 save bank.
FS_EXPORT void* kalvoStartSelector(int kind) {
    if (kind < 0 || kind > 3) return nullptr;
    auto* child = new platform::ChildProcess;
    const std::vector<std::string> argv = chooserArguments(static_cast<FileSelectorKind>(kind));
    if (argv.empty() || !child->start(argv)) {
        delete child;
        storeChoice("");
        return nullptr;
    }
    return child;
}

FS_EXPORT int kalvoPollSelector(void* dialog) {
    auto* child = static_cast<platform::ChildProcess*>(dialog);
    if (!child) return 1;
    if (!child->poll()) return 0;
    storeOutput(child->output(), child->exitCode());
    return 1;
}

FS_EXPORT void kalvoEndSelector(void* dialog) { delete static_cast<platform::ChildProcess*>(dialog); }
#endif
