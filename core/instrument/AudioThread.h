#pragma once
// Marks the host's audio callbacks of one instrument, so that operations
// called from other threads (program changes, editor actions) can hand their
// voice and effect resets to the audio thread instead of racing it. The mark
// is the calling thread's identity in an atomic word: no thread-local storage,
// which a loaded module would allocate on a thread's first call.
#include <atomic>
#include <cstdint>

namespace ivorel {

// Identity of the calling thread, never 0; taking it allocates nothing.
uintptr_t currentThreadTag();

class AudioThreadMark {
public:
    // True while the calling thread is inside an audio callback of this mark.
    bool here() const { return thread_.load(std::memory_order_relaxed) == currentThreadTag(); }

private:
    friend class AudioThreadScope;
    std::atomic<uintptr_t> thread_{0};
};

class AudioThreadScope {
public:
    explicit AudioThreadScope(AudioThreadMark& mark);
    ~AudioThreadScope();
    AudioThreadScope(const AudioThreadScope&) = delete;
    AudioThreadScope& operator=(const AudioThreadScope&) = delete;

private:
    AudioThreadMark& mark_;
    uintptr_t previous_;
};

}  // namespace ivorel
