/*
 * Moves program records between the bank array, byte buffers and disk, and reads meaning out of
 * chosen path names. The functions that work on a live bank follow one rule: values that the audio
 * thread may be using are loaded or stored as whole floats, while names are copied as plain bytes.
 * No lock is taken, so a reader can meet a record in which some values are new and others old. On
 * the disk side, replaceFileContents builds on writeWholeFile and adds the rename step.
 */
#include "programs/BankIO.h"

#include "core/base/FileRead.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>

namespace ivorel {

// Records are stored in memory exactly as in files: little-endian floats.
static_assert(std::endian::native == std::endian::little, "record images are little-endian");
// storeRecordBytes works out float positions from the size of the name, so padding between name
// and values would shift every value.
static_assert(offsetof(ProgramRecord, values) == 24, "values follow the 24-byte name");

// The images have no header, so the exact length is all there is to tell them apart.
BankFileKind bankFileKind(std::size_t bytes) {
    if (bytes == static_cast<std::size_t>(kBankBytes)) return BankFileKind::WholeBank;
    if (bytes == static_cast<std::size_t>(kBlockBytes)) return BankFileKind::Block;
    return BankFileKind::Refused;
}

void terminateName(ProgramRecord& record) {
    if (std::memchr(record.name, 0, sizeof record.name) == nullptr) record.name[sizeof record.name - 1] = 0;
}

// Walks the range record by record, name part first, then floats. pos counts from the start of the
// bank, so the source index is pos - offset. With offset 230 and length 10, r is 1 and its values
// start at 228: the first pass changes the last two bytes of values[0], the next two passes store
// values[1] and values[2].
std::size_t storeRecordBytes(ProgramRecord* bank, std::size_t recordCount, std::size_t offset, const void* data,
                             std::size_t length) {
    const std::size_t total = recordCount * kPatchBytes;
    // The offset test must come before total - offset, which is unsigned and would wrap to a huge
    // length.
    if (!bank || !data || offset >= total) return 0;
    length = std::min(length, total - offset);
    const auto* src = static_cast<const uint8_t*>(data);
    // A host may hand back bytes that lie in the bank itself (the pointer
    // that getChunk gave out): copy them aside first.
    std::vector<uint8_t> aside;
    const auto* bankBytes = reinterpret_cast<const uint8_t*>(bank);
    // std::less orders pointers into unrelated buffers too, where a plain < gives no dependable
    // answer.
    if (std::less<const uint8_t*>()(src, bankBytes + total) && std::less<const uint8_t*>()(bankBytes, src + length)) {
        aside.assign(src, src + length);
        src = aside.data();
    }
    std::size_t pos = offset;
    const std::size_t end = offset + length;
    while (pos < end) {
        const std::size_t r = pos / kPatchBytes;
        ProgramRecord& rec = bank[r];
        const std::size_t recStart = r * kPatchBytes;
        const std::size_t recEnd = std::min(end, recStart + kPatchBytes);
        // Name bytes: the audio thread never reads names.
        const std::size_t nameEnd = recStart + sizeof rec.name;
        if (pos < nameEnd) {
            const std::size_t n = std::min(recEnd, nameEnd) - pos;
            std::memcpy(rec.name + (pos - recStart), src + (pos - offset), n);
            pos += n;
        }
        // Values: one whole float at a time.
        while (pos < recEnd) {
            const std::size_t i = (pos - nameEnd) / 4;
            const std::size_t floatStart = nameEnd + 4 * i;
            const std::size_t from = pos - floatStart;
            const std::size_t n = std::min<std::size_t>(4 - from, recEnd - pos);
            std::atomic_ref<float> slot(rec.values[i]);
            float v = slot.load(std::memory_order_relaxed);
            uint8_t bytes[4];
            // The old bytes are loaded first and the new ones laid over them, so a partly covered
            // float keeps the rest and still goes out in one store.
            std::memcpy(bytes, &v, 4);
            std::memcpy(bytes + from, src + (pos - offset), n);
            std::memcpy(&v, bytes, 4);
            slot.store(v, std::memory_order_relaxed);
            pos += n;
        }
        terminateName(rec);
    }
    return length;
}

// The destination is written with plain stores, so it must be memory that no other thread is
// using.
void copyRecords(const ProgramRecord* from, std::size_t count, ProgramRecord* to) {
    for (std::size_t r = 0; r < count; ++r) {
        std::memcpy(to[r].name, from[r].name, sizeof to[r].name);
        for (int i = 0; i < kNumStored; ++i)
            to[r].values[i] = std::atomic_ref<const float>(from[r].values[i]).load(std::memory_order_relaxed);
    }
}

void swapRecords(ProgramRecord& a, ProgramRecord& b) {
    // Swapping a record with itself would hand memcpy overlapping ranges, which it does not allow.
    if (&a == &b) return;
    char name[sizeof a.name];
    std::memcpy(name, a.name, sizeof name);
    std::memcpy(a.name, b.name, sizeof name);
    std::memcpy(b.name, name, sizeof name);
    for (int i = 0; i < kNumStored; ++i) {
        std::atomic_ref<float> x(a.values[i]), y(b.values[i]);
        const float held = x.load(std::memory_order_relaxed);
        x.store(y.load(std::memory_order_relaxed), std::memory_order_relaxed);
        y.store(held, std::memory_order_relaxed);
    }
}

namespace {

// The plain sound every program starts from (the table's initial values:
// full sustain, open filter, no transposition, effects and delays dry,
// volume at its middle), named after its place.
void fillDefaultRecord(ProgramRecord& r, int p) {
    // Clearing the whole record keeps the bytes after the name's terminator at zero, so equal
    // programs give equal images.
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.name, sizeof r.name, "%s %d", kProductName, p + 1);
    for (int i = 0; i < kNumStored; ++i) r.values[i] = kParameterTable[i].initial;
}

}  // namespace

// Needs room for kNumPrograms records. The values are plain stores, so this has to run before the
// audio thread reads the bank.
void fillDefaultPrograms(ProgramRecord* programs) {
    if (!programs) return;
    for (int p = 0; p < kNumPrograms; ++p) fillDefaultRecord(programs[p], p);
}

bool readFilePrefix(const std::string& path, std::size_t limit, std::vector<uint8_t>& out) {
    return readRegularFile(path, limit + 1, out);
}

bool writeWholeFile(const std::string& path, const void* data, std::size_t length) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const std::size_t put = length ? std::fwrite(data, 1, length, f) : 0;
    // Buffered bytes may reach the disk only now, so a full disk can show up here; the file is
    // closed even after a short write.
    const bool closed = std::fclose(f) == 0;
    return put == length && closed;
}

bool replaceFileContents(const std::string& path, const void* data, std::size_t length) {
    // Only files are replaced: a folder or a device of that name is left alone.
    if (pathKind(path) == PathKind::Other) return false;
    // A name of its own for every writer: two instances (or two hosts)
    // closing at once must not write into the same temporary file.
    static std::atomic<unsigned> serial{0};
    // The clock part tells processes apart, the serial number tells writers within one process
    // apart.
    const auto stamp = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::string tmp = path + ".new" + std::to_string(stamp % 1000000007ull) + "-" +
                            std::to_string(serial.fetch_add(1, std::memory_order_relaxed));
    if (!writeWholeFile(tmp, data, length)) {
        std::remove(tmp.c_str());
        return false;
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        // Windows does not rename over an existing file.
        std::remove(path.c_str());
        if (std::rename(tmp.c_str(), path.c_str()) != 0) {
            std::remove(tmp.c_str());
            return false;
        }
    }
    return true;
}

// The length test keeps size() - 20 from wrapping. "IvorelSoundpack2.xyz" has 20 characters: the
// stem fills 0..14, the digit sits at 15 and the result is 2. Folders in front do not matter, nor
// does what the last four characters are.
int soundpackSaveBlock(const std::string& path) {
    static constexpr char kStem[] = "IvorelSoundpack";  // 15 characters
    if (path.size() < 20) return -1;
    if (path.compare(path.size() - 20, 15, kStem) != 0) return -1;
    const char c = path[path.size() - 5];
    return (c >= '0' && c <= '3') ? c - '0' : -1;
}

int leadingInteger(const char* text) {
    if (!text) return 0;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = (*text++ == '-');
    long long v = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        v = v * 10 + (*text - '0');
        // Holding v at 2147483648 keeps the next multiplication within long long however many
        // digits follow. It is one above INT_MAX so that "-2147483648" comes out exactly; the
        // final clamp brings a positive one down to 2147483647.
        if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) v = -v;
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// The whole path is searched, folder names included. If several words occur, the order of these
// tests decides, not their place in the path.
MaintenanceCommand findMaintenanceCommand(const std::string& path) {
    MaintenanceCommand cmd;
    if (path.find("changepatchnames") != std::string::npos) {
        cmd.kind = MaintenanceCommand::ChangeProgramNames;
    } else if (path.find("checkwaveforms") != std::string::npos) {
        cmd.kind = MaintenanceCommand::CheckWaveforms;
    } else if (const auto at = path.find("countwaveforms"); at != std::string::npos) {
        cmd.kind = MaintenanceCommand::CountWaveforms;
        // 14 is the length of "countwaveforms", so "countwaveforms12.xyz" gives 12; without digits
        // after the word the number is 0.
        cmd.number = leadingInteger(path.c_str() + at + 14);
    }
    return cmd;
}

}  // namespace ivorel
