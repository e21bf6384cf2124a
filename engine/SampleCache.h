#pragma once
// Prepared sample arrays shared by every sound engine of the process: two
// instances that load the same file the same way hold one array. An array is
// found by the identity of the file it was read from (device, file number,
// size, change times) and by how it was prepared, and it is freed with its
// last user; the table never keeps one alive.
//
// Threads: any thread may look up, publish and drop arrays, the audio thread
// included (a VST 2 set load runs there). The table has one lock, held only
// while a bucket chain is walked or relinked: never across a file read, a
// preparation or an allocation, so a load waits at most for another thread's
// few pointer steps, never for its disk. Nothing here allocates: the table is
// static, and an array's table links live in the array's own block (one
// allocation, as a plain array's). The samples of a published array are only
// read from then on.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/base/RegularFile.h"

namespace ivorel {

// How an array was prepared from its file; every input of the preparation
// besides the file's bytes is in here.
struct Preparation {
    enum Kind : uint32_t { OneShot, Looped, InnerLoop, Text } kind = OneShot;
    uint32_t loopStart = 0, loopEnd = 0;  // InnerLoop only
    bool operator==(const Preparation&) const = default;
};

struct PreparedKey {
    FileIdentity file;
    Preparation preparation;
    bool operator==(const PreparedKey&) const = default;
};

// A shared array and its length in frames (null and 0: not held).
struct SharedSamples {
    std::shared_ptr<const int16_t[]> samples;
    uint32_t frames = 0;
};

// An array being prepared, not yet visible to anyone else.
class PreparedArray {
public:
    // Room for `frames` samples; empty when the memory is not there.
    static PreparedArray allocate(std::size_t frames);
    bool empty() const { return block_ == nullptr; }
    int16_t* data() const { return data_; }
    // The array, private to its users: for a preparation that must not be
    // shared (the file changed while it was read).
    SharedSamples keep(uint32_t frames) &&;

    struct Block;

private:
    std::shared_ptr<Block> block_;
    int16_t* data_ = nullptr;
    friend SharedSamples publishPrepared(PreparedArray&&, const PreparedKey&, uint32_t);
};

// The array held under `key`, or nothing. Never reads a file.
SharedSamples findPrepared(const PreparedKey& key);
// Makes `array` (frames long) the one held under `key` and returns it; when
// another thread published one under the same key meanwhile, returns that one
// and drops `array`. A key whose file identity is unknown is never shared.
SharedSamples publishPrepared(PreparedArray&& array, const PreparedKey& key, uint32_t frames);
// Text held in the same table (a descriptor as read, kind Text): its bytes
// and their number; null text for none.
struct SharedText {
    std::shared_ptr<const char[]> text;
    std::size_t size = 0;
};
SharedText findPreparedText(const PreparedKey& key);
// Publishes a copy of `text` under `key` (shared = false: a private copy);
// null when the memory is not there.
SharedText publishPreparedText(std::string_view text, const PreparedKey& key, bool shared);

// Arrays and texts held in the table now (any thread).
std::size_t preparedArraysHeld();

}  // namespace ivorel
