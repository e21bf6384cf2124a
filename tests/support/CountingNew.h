#pragma once
// A counting replacement of the global operator new and delete for the
// programs that link ivorel_counting_new (the real-time test and the memory
// and set-load benchmarks): every allocation of the process is counted, with
// the bytes asked for, and served by malloc.
#include <cstddef>

namespace testing_support {

// operator new calls (all forms) since the program started. Any thread.
long allocationCount();
// Bytes those calls asked for. Any thread.
std::size_t allocatedBytes();

}  // namespace testing_support
