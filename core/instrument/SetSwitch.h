#pragma once
// The record of the sample-set switch: which set the zone table holds, where
// the switch stands and which request it serves, in one atomic word that the
// audio thread, the panel's thread and a format's worker thread share
// without a lock. The instrument owns the one record (Instrument::setSwitch_).
#include <atomic>
#include <cstdint>

namespace ivorel {

// Where the switch stands, as the driver reads it at the top of each block:
//   Loaded        the zone table holds `set` in full
//   LoadWanted    a program was selected (or its set asked for again): after
//                 `silentBlocks` silent blocks the driver loads the set the
//                 Multisample value names, itself or through the owner's worker
//   EditorLoading the panel's switch runs on its own thread: the driver stays
//                 silent and no note may start
//   WorkerLoading the owner's worker loads the set the driver handed it: the
//                 driver stays silent and notes wait for the worker's answer
enum class SetState : uint8_t { Loaded, LoadWanted, EditorLoading, WorkerLoading };

struct SetRecord {
    static constexpr uint32_t kRequestMask = (1u << 24) - 1;
    // The set the zone table holds: the one loaded into it last (-1 before
    // the first load; any number, out of range too, as it was asked for).
    int32_t set = -1;
    SetState state = SetState::LoadWanted;
    // A load is rewriting the zone table. One load at a time: a load claims
    // the table by setting this, and no voice looks at the table meanwhile.
    bool writing = false;
    // LoadWanted: silent blocks still to render before the load (0..3).
    uint8_t silentBlocks = 2;
    // The number of the latest request (a program selection, a host-set
    // Multisample, the panel's switch), modulo 2^24. A load serves the
    // request it was started for; when a later one has come meanwhile, the
    // load neither starts nor ends the silence: the later request's own load does.
    uint32_t request = 0;

    bool operator==(const SetRecord&) const = default;
};

// A load the driver hands to the owner's worker: the set, and the request it serves.
struct SetLoad {
    int32_t set = -1;
    uint32_t request = 0;
};

class SetSwitch {
public:
    // The record as it stands. Acquire: a load that released the table
    // (writing false, or Loaded) published the zone table it wrote, and the
    // reader is about to read that table (the driver, a following load).
    SetRecord read() const { return unpack(word_.load(std::memory_order_acquire)); }

    // Applies `change` (bool(SetRecord&)) to the record as one atomic step,
    // running it again when another thread changed the record meanwhile;
    // `change` answers false to leave the record as it is. Returns whether
    // the record was changed; `seen` receives the record `change` saw last.
    // Acquire and release: claiming the table takes over the previous
    // load's writes, releasing it publishes this load's.
    template <class Change>
    bool update(Change change, SetRecord* seen = nullptr) {
        uint64_t word = word_.load(std::memory_order_acquire);
        for (;;) {
            const SetRecord before = unpack(word);
            SetRecord after = before;
            if (seen) *seen = before;
            if (!change(after)) return false;
            if (word_.compare_exchange_weak(word, pack(after), std::memory_order_acq_rel, std::memory_order_acquire))
                return true;
        }
    }

    // Packing, public for the tests of its round trip.
    static constexpr uint64_t pack(const SetRecord& r) {
        return static_cast<uint64_t>(static_cast<uint32_t>(r.set)) | static_cast<uint64_t>(r.state) << 32 |
               static_cast<uint64_t>(r.writing) << 34 | static_cast<uint64_t>(r.silentBlocks & 3u) << 35 |
               static_cast<uint64_t>(r.request & SetRecord::kRequestMask) << 40;
    }
    static constexpr SetRecord unpack(uint64_t w) {
        SetRecord r;
        r.set = static_cast<int32_t>(static_cast<uint32_t>(w));
        r.state = static_cast<SetState>((w >> 32) & 3u);
        r.writing = ((w >> 34) & 1u) != 0;
        r.silentBlocks = static_cast<uint8_t>((w >> 35) & 3u);
        r.request = static_cast<uint32_t>(w >> 40) & SetRecord::kRequestMask;
        return r;
    }

private:
    // The audio thread reads and changes the record: it must never wait for a lock.
    static_assert(std::atomic<uint64_t>::is_always_lock_free);
    std::atomic<uint64_t> word_{pack(SetRecord{})};
};

}  // namespace ivorel
