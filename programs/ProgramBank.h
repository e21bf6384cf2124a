#pragma once
// The 1024 program records of an instance, and their files by path: bank
// files (a whole bank or one soundpack block), patch files and soundpacks.
// Choosing a path is the caller's business; so is selecting a program after
// a load (the instrument does that).
//
// The audio thread reads and writes values of the current record while
// other threads load or save: every value goes through relaxed atomic loads
// and stores, whole floats at a time.
#include <atomic>
#include <cstddef>
#include <string>

#include "core/base/Parameters.h"
#include "programs/Maintenance.h"

namespace ivorel {

class ProgramBank {
public:
    // Every program gets the plain default sound.
    ProgramBank();
    ProgramBank(const ProgramBank&) = delete;
    ProgramBank& operator=(const ProgramBank&) = delete;

    // Value i of program p (no range checks: 0 <= p < 1024, 0 <= i < 45). Any thread.
    float value(int p, int i) const {
        return std::atomic_ref<const float>(records_[p].values[i]).load(std::memory_order_relaxed);
    }
    void setValue(int p, int i, float v) {
        std::atomic_ref<float>(records_[p].values[i]).store(v, std::memory_order_relaxed);
    }

    // Files. Each returns false, and says why in `error` (a few words for the
    // panel), when the file cannot be read or written or is refused; a
    // refused file changes nothing. Host or editor thread.
    //
    // A bank file (ours, or a standard bank file carrying our chunk) fills
    // the whole bank, or one block of 256 programs.
    bool openBank(const std::string& path, std::string& error);
    // A file named like a soundpack (IvorelSoundpackN.bnk) gets that block,
    // any other name the whole bank.
    bool saveBank(const std::string& path, std::string& error) const;
    // One record (ours, or a standard patch file carrying it) into program p.
    bool openPatch(const std::string& path, int p, std::string& error);
    bool savePatch(const std::string& path, int p, std::string& error) const;
    // A soundpack file into the records from `first` on; a shorter file fills
    // only the records it holds.
    bool openSoundpack(const std::string& path, int first);

    // Reading: program p's record (0 <= p < 1024), or the whole bank in
    // program order for functions that read a bank array. Names directly;
    // values only through relaxed atomic loads (value() above, or the
    // functions of programs/BankIO.h), as the audio thread may store them.
    const ProgramRecord& record(int p) const { return records_[p]; }
    const ProgramRecord* records() const { return records_; }

    // Program p's name becomes at most 23 characters of text and a
    // terminator; the bytes after the terminator stay as they were.
    void setName(int p, const std::string& text);
    // Stores `length` bytes of a bank image (program 0 from byte 0, 204
    // bytes a program) from byte `offset` on, clamped to the bank's end; a
    // touched name without a terminator gets one. Returns the bytes taken.
    std::size_t storeBytes(std::size_t offset, const void* data, std::size_t length);
    // Copies `count` records from program `first` on into `to`.
    void copyRecords(int first, int count, ProgramRecord* to) const;
    // Exchanges two programs, names and values; out-of-range numbers change nothing.
    void swapPrograms(int a, int b);
    // Moves every program whose sample set belongs to a soundpack into that
    // soundpack's block (see checkWaveformsInBank).
    CheckWaveformsResult moveProgramsIntoSoundpackBlocks(MaintenanceRandom& random);

private:
    friend struct ProgramBankProbe;
    ProgramRecord records_[kNumPrograms];
};

}  // namespace ivorel
