#pragma once
// Reaches inside a program bank where a test must set up bytes that no file,
// chunk or name the bank takes can produce: a name field without any
// terminator. Call it only while no block renders.
#include "programs/ProgramBank.h"

namespace ivorel {

struct ProgramBankProbe {
    static ProgramRecord& record(ProgramBank& bank, int p) { return bank.records_[p]; }
};

}  // namespace ivorel
