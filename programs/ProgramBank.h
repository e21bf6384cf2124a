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
#include <string>

#include "core/base/Parameters.h"

namespace ivorel {

class ProgramBank {
public:
    // Every program gets the plain default sound.
    ProgramBank();
    ProgramBank(const ProgramBank&) = delete;
    ProgramBank& operator=(const ProgramBank&) = delete;

    // Value i of program p (no range checks: 0 <= p < 1024, 0 <= i < 45). Any thread.
    float value(int p, int i) const {
        return std::atomic_ref<const float>(records[p].values[i]).load(std::memory_order_relaxed);
    }
    void setValue(int p, int i, float v) {
        std::atomic_ref<float>(records[p].values[i]).store(v, std::memory_order_relaxed);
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

    // The records themselves: their values only through relaxed atomic
    // access (value/setValue above, or the functions of programs/BankIO.h).
    ProgramRecord records[kNumPrograms];
};

}  // namespace ivorel
