/*
 * Holds the program records in one array and moves them between that array and files. A load reads
 * the file into a local buffer, has bank and patch layouts checked, and then stores the bytes
 * through storeRecordBytes, so a failure returns before a record is touched. A save passes a
 * pointer into the same array to replaceFileContents.
 */
#include "programs/ProgramBank.h"

#include <algorithm>
#include <vector>

#include "programs/BankIO.h"
#include "programs/PresetFiles.h"
#include "programs/ProgramNames.h"

namespace ivorel {

namespace {

// The last name of a path, for messages.
std::string fileName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ProgramBank::ProgramBank() { fillDefaultPrograms(records_); }

bool ProgramBank::openBank(const std::string& path, std::string& error) {
    // The whole file is read and checked first: a refused file changes nothing.
    // A standard bank file carrying our chunk is unwrapped to the same image.
    std::vector<uint8_t> file, bytes;
    // The limit leaves room for a full bank plus the standard header, so a wrapped bank is not cut
    // short.
    if (!readFilePrefix(path, kBankBytes + presets::kBankHeaderBytes, file)) {
        error = "cannot read " + fileName(path);
        return false;
    }
    if (!presets::bankImage(file, bytes, error) || bankFileKind(bytes.size()) == BankFileKind::Refused) {
        error = fileName(path) + ": " + error;
        return false;
    }
    // The image goes in at byte 0, so a file of one block replaces programs 0 to 255 and leaves
    // the later ones as they were.
    storeRecordBytes(records_, kNumPrograms, 0, bytes.data(), bytes.size());
    return true;
}

bool ProgramBank::saveBank(const std::string& path, std::string& error) const {
    const int block = soundpackSaveBlock(path);
    // Block 2, for example, starts at record 512. A negative number means the file name selects no
    // block.
    const bool ok = block >= 0 ? replaceFileContents(path, &records_[block * kProgramsPerBlock], kBlockBytes)
                               : replaceFileContents(path, records_, kBankBytes);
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
    // Offsets count bytes: at 204 bytes a record, program 3 starts at byte 612. The caller keeps p
    // in range.
    storeRecordBytes(records_, kNumPrograms, p * kPatchBytes, bytes.data(), kPatchBytes);
    return true;
}

bool ProgramBank::savePatch(const std::string& path, int p, std::string& error) const {
    const bool ok = replaceFileContents(path, &records_[p], kPatchBytes);
    if (!ok) error = "cannot write " + fileName(path);
    return ok;
}

bool ProgramBank::openSoundpack(const std::string& path, int first) {
    std::vector<uint8_t> bytes;
    if (first < 0 || first >= kNumPrograms || !readFilePrefix(path, kBlockBytes, bytes)) return false;
    // The store stops at the bank's end: with first at 1000, 24 records fit and the rest of the
    // file is dropped.
    storeRecordBytes(records_, kNumPrograms, first * kPatchBytes, bytes.data(),
                     std::min<std::size_t>(bytes.size(), kBlockBytes));
    return true;
}

void ProgramBank::setName(int p, const std::string& text) { storeName(records_[p], text); }

std::size_t ProgramBank::storeBytes(std::size_t offset, const void* data, std::size_t length) {
    return storeRecordBytes(records_, kNumPrograms, offset, data, length);
}

void ProgramBank::copyRecords(int first, int count, ProgramRecord* to) const {
    // The qualifier is needed: inside the class the bare name finds this method and hides the free
    // function.
    ivorel::copyRecords(&records_[first], static_cast<std::size_t>(count), to);
}

void ProgramBank::swapPrograms(int a, int b) {
    if (a < 0 || a >= kNumPrograms || b < 0 || b >= kNumPrograms) return;
    swapRecords(records_[a], records_[b]);
}

CheckWaveformsResult ProgramBank::moveProgramsIntoSoundpackBlocks(MaintenanceRandom& random) {
    return checkWaveformsInBank(records_, random);
}

}  // namespace ivorel
