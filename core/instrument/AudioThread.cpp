#include "core/instrument/AudioThread.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace ivorel {

uintptr_t currentThreadTag() {
#ifdef _WIN32
    // The thread id: pthread_self would allocate a record for a host thread
    // that winpthreads did not create.
    return static_cast<uintptr_t>(GetCurrentThreadId());
#else
    return static_cast<uintptr_t>(pthread_self());  // glibc: the thread's control block address
#endif
}

AudioThreadScope::AudioThreadScope(AudioThreadMark& mark)
    : mark_(mark), previous_(mark.thread_.load(std::memory_order_relaxed)) {
    mark_.thread_.store(currentThreadTag(), std::memory_order_relaxed);
}

AudioThreadScope::~AudioThreadScope() { mark_.thread_.store(previous_, std::memory_order_relaxed); }

}  // namespace ivorel
