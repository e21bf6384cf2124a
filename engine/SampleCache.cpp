#include "engine/SampleCache.h"

#include <cstring>
#include <limits>
#include <mutex>
#include <new>

namespace ivorel {

namespace {

constexpr std::size_t kBuckets = 4096;

struct Table {
    std::mutex lock;
    PreparedArray::Block* bucket[kBuckets] = {};
    std::size_t held = 0;
};
// Built in static storage on first use and never destroyed: arrays that
// outlive the program's static objects still find their table at exit.
Table& table() {
    alignas(Table) static unsigned char storage[sizeof(Table)];
    static Table* const t = new (storage) Table;
    return *t;
}

uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

std::size_t bucketOf(const PreparedKey& k) {
    uint64_t h = 0;
    h = mix(h, k.file.device);
    h = mix(h, k.file.file);
    h = mix(h, k.file.size);
    h = mix(h, static_cast<uint64_t>(k.file.modified));
    h = mix(h, static_cast<uint64_t>(k.file.changed));
    h = mix(h, k.preparation.kind);
    h = mix(h, (static_cast<uint64_t>(k.preparation.loopStart) << 32) | k.preparation.loopEnd);
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 32;
    return static_cast<std::size_t>(h % kBuckets);
}

}  // namespace

// The header of one array's block: its key and its links in a bucket chain.
// The samples follow it in the same allocation. Its destructor runs when the
// last user lets go and unlinks it, so a lookup never finds a dying array
// (and one that is dying meanwhile fails to lock and reads as absent).
struct PreparedArray::Block : std::enable_shared_from_this<Block> {
    PreparedKey key;
    uint32_t frames = 0;
    int16_t* data = nullptr;
    Block* next = nullptr;
    Block** link = nullptr;  // the pointer that points at this block; null while unlisted

    Block() = default;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() {
        if (!link) return;  // never published: no one else knows it
        const std::lock_guard<std::mutex> guard(table().lock);
        *link = next;
        if (next) next->link = link;
        --table().held;
    }
};

namespace {

// Allocates a block's header and its samples in one piece: the shared count,
// the header, then the samples at the next 16-byte boundary.
struct BlockRequest {
    std::size_t sampleBytes = 0;
    int16_t* samples = nullptr;
};

template <class T>
struct BlockAllocator {
    using value_type = T;
    BlockRequest* request;
    explicit BlockAllocator(BlockRequest* r) : request(r) {}
    template <class U>
    BlockAllocator(const BlockAllocator<U>& o) : request(o.request) {}
    T* allocate(std::size_t n) {
        const std::size_t head = (n * sizeof(T) + 15) & ~std::size_t{15};
        char* p = static_cast<char*>(::operator new(head + request->sampleBytes));
        request->samples = reinterpret_cast<int16_t*>(p + head);
        return reinterpret_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) { ::operator delete(static_cast<void*>(p)); }
    template <class U>
    bool operator==(const BlockAllocator<U>&) const {
        return true;
    }
};

SharedSamples sharedOf(const std::shared_ptr<PreparedArray::Block>& b) {
    return {std::shared_ptr<const int16_t[]>(b, b->data), b->frames};
}

}  // namespace

PreparedArray PreparedArray::allocate(std::size_t frames) {
    PreparedArray a;
    if (frames == 0 || frames > (std::numeric_limits<std::size_t>::max() - 4096) / sizeof(int16_t)) return a;
    BlockRequest request{frames * sizeof(int16_t)};
    try {
        a.block_ = std::allocate_shared<Block>(BlockAllocator<Block>(&request));
    } catch (const std::bad_alloc&) {
        return a;
    }
    a.data_ = request.samples;
    a.block_->data = a.data_;
    return a;
}

SharedSamples PreparedArray::keep(uint32_t frames) && {
    if (!block_) return {};
    block_->frames = frames;
    SharedSamples s = sharedOf(block_);
    block_.reset();
    data_ = nullptr;
    return s;
}

SharedSamples findPrepared(const PreparedKey& key) {
    if (!key.file.known) return {};
    const std::size_t b = bucketOf(key);
    const std::lock_guard<std::mutex> guard(table().lock);
    for (PreparedArray::Block* e = table().bucket[b]; e; e = e->next) {
        if (!(e->key == key)) continue;
        if (std::shared_ptr<PreparedArray::Block> live = e->weak_from_this().lock()) return sharedOf(live);
    }
    return {};
}

SharedSamples publishPrepared(PreparedArray&& array, const PreparedKey& key, uint32_t frames) {
    if (!array.block_) return {};
    if (!key.file.known) return std::move(array).keep(frames);
    std::shared_ptr<PreparedArray::Block> mine = std::move(array.block_);
    array.data_ = nullptr;
    mine->key = key;
    mine->frames = frames;
    std::shared_ptr<PreparedArray::Block> theirs;
    const std::size_t b = bucketOf(key);
    {
        const std::lock_guard<std::mutex> guard(table().lock);
        for (PreparedArray::Block* e = table().bucket[b]; e && !theirs; e = e->next)
            if (e->key == key) theirs = e->weak_from_this().lock();
        if (!theirs) {
            PreparedArray::Block*& head = table().bucket[b];
            mine->next = head;
            if (head) head->link = &mine->next;
            mine->link = &head;
            head = mine.get();
            ++table().held;
        }
    }
    // A copy published meanwhile wins; ours is freed here, outside the lock.
    return sharedOf(theirs ? theirs : mine);
}

// A text lies in the samples of its block; its frame count holds its bytes.
namespace {
SharedText textOf(SharedSamples s) {
    const char* bytes = reinterpret_cast<const char*>(s.samples.get());
    return {std::shared_ptr<const char[]>(std::move(s.samples), bytes), s.frames};
}
}  // namespace

SharedText findPreparedText(const PreparedKey& key) { return textOf(findPrepared(key)); }

SharedText publishPreparedText(std::string_view text, const PreparedKey& key, bool shared) {
    if (text.empty() || text.size() > UINT32_MAX) return {};
    PreparedArray a = PreparedArray::allocate((text.size() + 1) / 2);
    if (a.empty()) return {};
    std::memcpy(a.data(), text.data(), text.size());
    const auto size = static_cast<uint32_t>(text.size());
    return textOf(shared ? publishPrepared(std::move(a), key, size) : std::move(a).keep(size));
}

std::size_t preparedArraysHeld() {
    const std::lock_guard<std::mutex> guard(table().lock);
    return table().held;
}

}  // namespace ivorel
