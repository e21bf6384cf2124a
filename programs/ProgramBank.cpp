#include "programs/ProgramBank.h"

#include <algorithm>
#include <vector>

#include "programs/BankIO.h"
#include "programs/PresetFiles.h"

namespace ivorel {

namespace {

// The last name of a path, for messages.
std::string fileName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ProgramBank::ProgramBank() { fillDefaultPrograms(records); }

bool ProgramBank::openBank(const std::string& path, std::string& error) {
    // The whole file is read and checked first: a refused file changes nothing.
    // A standard bank file carrying our chunk is unwrapped to the same image.
    std::vector<uint8_t> file, bytes;
    if (!readFilePrefix(path, kBankBytes + presets::kBankHeaderBytes, file)) {
        error = "cannot read " + fileName(path);
        return false;
    }
    if (!presets::bankImage(file, bytes, error) || bankFileKind(bytes.size()) == BankFileKind::Refused) {
        error = fileName(path) + ": " + error;
        return false;
    }
    storeRecordBytes(records, kNumPrograms, 0, bytes.data(), bytes.size());
    return true;
}

bool ProgramBank::saveBank(const std::string& path, std::string& error) const {
    const int block = soundpackSaveBlock(path);
    const bool ok = block >= 0 ? replaceFileContents(path, &records[block * kProgramsPerBlock], kBlockBytes)
                               : replaceFileContents(path, records, kBankBytes);
    if (!ok) error = "cannot write " + fileName(path);
    return ok;
}

bool ProgramBank::openPatch(const std::string& path, int p, std::string& error) {
    std::vector<uint8_t> file, bytes;
    // Read as far as a bank goes, so that a bank chosen here is named as one.
    if (!readFilePrefix(path, kBankBytes + presets::kBankHeaderBytes, file)) {
        error = "cannot read " + fileName(path);
        return false;
    }
    if (!presets::patchImage(file, bytes, error) || bytes.size() != kPatchBytes) {
        error = fileName(path) + ": " + error;
        return false;
    }
    storeRecordBytes(records, kNumPrograms, p * kPatchBytes, bytes.data(), kPatchBytes);
    return true;
}

bool ProgramBank::savePatch(const std::string& path, int p, std::string& error) const {
    const bool ok = replaceFileContents(path, &records[p], kPatchBytes);
    if (!ok) error = "cannot write " + fileName(path);
    return ok;
}

bool ProgramBank::openSoundpack(const std::string& path, int first) {
    std::vector<uint8_t> bytes;
    if (first < 0 || first >= kNumPrograms || !readFilePrefix(path, kBlockBytes, bytes)) return false;
    storeRecordBytes(records, kNumPrograms, first * kPatchBytes, bytes.data(),
                     std::min<std::size_t>(bytes.size(), kBlockBytes));
    return true;
}

}  // namespace ivorel
