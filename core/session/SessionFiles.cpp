// The program bank of the session: chunks, patch and bank files chosen with
// the file selector, soundpacks and the manual.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/session/Session.h"
#include "core/base/FileRead.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/fileselector/FileSelector.h"
#include "platform/settings/Settings.h"
#include "platform/shell/Shell.h"
#include "programs/BankIO.h"
#include "programs/ProgramBank.h"

namespace ivorel {

namespace {

// Runs of folder separators in the library path become one (a leading
// pair, a Windows network path, is kept), and a trailing one is dropped.
std::string tidyLibraryPath(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        const bool sep = path[i] == '/' || path[i] == '\\';
        if (sep && i >= 2 && !out.empty() && (out.back() == '/' || out.back() == '\\')) continue;
        out += path[i];
    }
    while (out.size() > 1 && (out.back() == '/' || out.back() == '\\')) out.pop_back();
    return out;
}

bool fileOpens(const std::string& path) { return isRegularFile(path); }

int clampProgram(int p) { return std::clamp(p, 0, kNumPrograms - 1); }

// Holds the plug-in suspended for a file operation and resumes it on every
// way out, after the programs have been selected again.
class Suspended {
public:
    explicit Suspended(Session& session) : session_(session) { session_.suspend(); }
    ~Suspended() { session_.resume(); }
    Suspended(const Suspended&) = delete;
    Suspended& operator=(const Suspended&) = delete;

private:
    Session& session_;
};

}  // namespace

std::string Session::fileSelectorLibraryPath() const {
    return tidyLibraryPath(installFile(platform::kFileSelectorLibrary));
}

bool Session::takeChosenPath(int kind, std::string& path) {
    if (chosenKind_ != kind) return false;
    path = chosenPath_;
    chosenKind_ = -1;
    chosenPath_.clear();
    return true;
}

// Asks the file-selector library of the installation for a path (unless the
// editor's own dialog chose it already); false when the library or its entry
// is missing, or the user cancelled.
static bool chooseFile(Session& synth, platform::FileSelectorKind kind, std::string& path, std::string& error) {
    path.clear();
    error.clear();
    if (synth.takeChosenPath(static_cast<int>(kind), path)) return !path.empty();
    platform::DynamicLibrary library(synth.fileSelectorLibraryPath());
    if (!library.isOpen()) {
        error = std::string("file selector ") + platform::kFileSelectorLibrary + " is missing";
        return false;
    }
    auto entry = reinterpret_cast<platform::FileSelectorEntry>(library.symbol(platform::fileSelectorEntry(kind)));
    if (!entry) return false;
    entry();
    library.close();
    platform::readSetting(platform::kLatestPathSetting, path);
    return !path.empty();
}

// --- host chunks -------------------------------------------------------------

const void* Session::chunk(bool isPreset, int32_t& byteSize) {
    // The host reads (and may hand back) the chunk after this returns, while
    // a learned controller or a MIDI program change on the audio thread
    // writes into the bank: it gets a copy taken now, which only this fills.
    const int first = isPreset ? clampProgram(currentProgram()) : 0;
    const int count = isPreset ? 1 : kNumPrograms;
    instrument_.bank().copyRecords(first, count, chunkSnapshot_.get());
    byteSize = static_cast<int32_t>(count * kPatchBytes);
    return chunkSnapshot_.get();
}

int32_t Session::setChunk(const void* data, int32_t byteSize, bool isPreset) {
    if (!data || byteSize <= 0) return 0;
    const int previous = clampProgram(currentProgram());
    if (isPreset) {
        const auto n = std::min<std::size_t>(static_cast<std::size_t>(byteSize), kPatchBytes);
        instrument_.bank().storeBytes(previous * kPatchBytes, data, n);
        selectProgram(previous);
        return static_cast<int32_t>(n);
    }
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(byteSize), kBankBytes);
    instrument_.bank().storeBytes(0, data, n);
    selectProgram(0);
    selectProgram(1);
    selectProgram(previous);
    return static_cast<int32_t>(n);
}

// --- bank and patch files -------------------------------------------------------

bool Session::openBank() {
    const Suspended suspended(*this);
    std::string path;
    if (!chooseFile(*this, platform::FileSelectorKind::OpenBank, path, lastFileError_)) return false;
    const MaintenanceCommand command = findMaintenanceCommand(path);
    if (command.kind != MaintenanceCommand::None) {
        switch (command.kind) {
            case MaintenanceCommand::ChangeProgramNames:
                for (int p = 0; p < kNumPrograms; ++p) generateProgramName(p);
                break;
            case MaintenanceCommand::CheckWaveforms: checkWaveforms(); break;
            case MaintenanceCommand::CountWaveforms: countWaveforms(command.number); break;
            case MaintenanceCommand::None: break;
        }
        return false;
    }
    if (!instrument_.bank().openBank(path, lastFileError_)) return false;
    selectProgram(1);
    selectProgram(0);
    return true;
}

bool Session::saveBank() {
    const Suspended suspended(*this);
    std::string path;
    if (!chooseFile(*this, platform::FileSelectorKind::SaveBank, path, lastFileError_)) return false;
    return instrument_.bank().saveBank(path, lastFileError_);
}

bool Session::openPatch() {
    const Suspended suspended(*this);
    std::string path;
    if (!chooseFile(*this, platform::FileSelectorKind::OpenPatch, path, lastFileError_)) return false;
    const int p = clampProgram(currentProgram());
    if (!instrument_.bank().openPatch(path, p, lastFileError_)) return false;
    selectProgram(0);
    selectProgram(1);
    selectProgram(p);
    return true;
}

bool Session::savePatch() {
    const Suspended suspended(*this);
    std::string path;
    if (!chooseFile(*this, platform::FileSelectorKind::SavePatch, path, lastFileError_)) return false;
    return instrument_.bank().savePatch(path, clampProgram(currentProgram()), lastFileError_);
}

bool Session::openManual() {
    // The PDF manual; builds without a PDF formatter ship it as HTML or text.
    std::string path = installFile("manual.pdf");
    for (const char* other : {"manual.html", "manual.txt"}) {
        if (fileOpens(path)) break;
        path = installFile(other);
    }
    if (!fileOpens(path)) path = installFile("manual.pdf");
    return platform::openDocument(path);
}

// --- soundpacks ---------------------------------------------------------------------

static std::string soundpackFile(const Session& synth, int n) {
    char name[64];
    std::snprintf(name, sizeof name, "IvorelSoundpack%d.bnk", n);
    return synth.installFile(name);
}

bool Session::soundpackInstalled(int n) { return fileOpens(soundpackFile(*this, n)); }

bool Session::loadSoundpackBank(int n, int first) {
    const Suspended suspended(*this);
    if (!instrument_.bank().openSoundpack(soundpackFile(*this, n), first)) return false;
    selectProgram(1);
    selectProgram(0);
    return true;
}

bool Session::loadSoundpacks() {
    bool ok = loadSoundpackBank(0, 0);
    int next = ok ? kProgramsPerBlock : 0;
    for (int n = 1; n <= 3; ++n) {
        if (!soundpackInstalled(n)) continue;
        if (ok && loadSoundpackBank(n, next))
            next += kProgramsPerBlock;
        else
            ok = false;
    }
    return ok;
}

}  // namespace ivorel
