#pragma once
// Byte images of program banks for tests: reading and writing whole files,
// the bytes of a run of records, and deterministic pattern banks.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/base/Parameters.h"
#include "programs/PresetFiles.h"
#include "programs/ProgramBank.h"

namespace testing_support::bank_images {

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const void* data, std::size_t n) {
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
}

inline std::vector<uint8_t> bankBytes(const ivorel::ProgramRecord* programs, int first = 0, int count = 1024) {
    const auto* b = reinterpret_cast<const uint8_t*>(programs + first);
    return std::vector<uint8_t>(b, b + count * sizeof(ivorel::ProgramRecord));
}
inline std::vector<uint8_t> bankBytes(const ivorel::ProgramBank& bank, int first = 0, int count = 1024) {
    return bankBytes(bank.records(), first, count);
}

// Deterministic bank image: names with garbage after their terminator and
// values of every kind, NaN and huge numbers included.
inline std::vector<uint8_t> patternBank(uint32_t seed, int records = 1024) {
    std::vector<uint8_t> out(records * sizeof(ivorel::ProgramRecord));
    uint32_t s = seed;
    for (auto& b : out) {
        s = s * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(s >> 24);
    }
    for (int r = 0; r < records; ++r) {
        auto* rec = reinterpret_cast<ivorel::ProgramRecord*>(out.data() + r * sizeof(ivorel::ProgramRecord));
        // The name fills 12 of the 24 bytes (records stay below 10000).
        std::snprintf(rec->name, 12, "S%u-%u", seed % 1000u, static_cast<unsigned>(r) % 10000u);
        rec->values[ivorel::kMultisample] = static_cast<float>(r % 3);
        if (r % 7 == 0) rec->values[ivorel::kCutoff] = std::numeric_limits<float>::quiet_NaN();
        if (r % 11 == 0) rec->values[ivorel::kVol] = 1e30f;
    }
    return out;
}

// Random bytes, and lengths around the edges of the record and bank sizes.
inline std::vector<uint8_t> randomBytes(std::mt19937& rng, std::size_t n) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}
inline std::size_t randomLength(std::mt19937& rng) {
    const std::size_t edges[] = {0, 1, 23, 24, 25, 203, 204, 205, 52223, 52224, 52225, 208895, 208896, 208897, 300000};
    return rng() % 2 ? edges[rng() % std::size(edges)] : rng() % 230000;
}

// One record with every value 0.5 but the attack; a long name is cut to fit.
inline std::vector<uint8_t> patchRecord(const std::string& name, float attack) {
    ivorel::ProgramRecord r{};
    name.copy(r.name, sizeof r.name - 1);
    for (float& v : r.values) v = 0.5f;
    r.values[ivorel::kAttack] = attack;
    const auto* b = reinterpret_cast<const uint8_t*>(&r);
    return std::vector<uint8_t>(b, b + sizeof r);
}

// Standard preset files around a chunk: one program, or a bank.
inline std::vector<uint8_t> fxp(const std::vector<uint8_t>& chunk, int32_t id = ivorel::presets::kIvorelId) {
    return ivorel::presets::wrap(ivorel::presets::Kind::Program, chunk.data(), chunk.size(), id, 1, ivorel::kNumParams,
                                 "Wrapped");
}
inline std::vector<uint8_t> fxb(const std::vector<uint8_t>& chunk, int32_t id = ivorel::presets::kIvorelId) {
    return ivorel::presets::wrap(ivorel::presets::Kind::Bank, chunk.data(), chunk.size(), id, 1, ivorel::kNumPrograms);
}

}  // namespace testing_support::bank_images
