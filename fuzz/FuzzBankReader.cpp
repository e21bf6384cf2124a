// libFuzzer target: arbitrary bytes as a bank file, a patch file, a host
// chunk and a controller map file, through the same readers the plug-in uses.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "programs/BankIO.h"
#include "programs/ControllerMap.h"
#include "programs/ProgramNames.h"

using namespace ivorel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<ProgramRecord> bank(kNumPrograms);
    // The first byte picks where a chunk-like copy starts.
    const std::size_t offset = size ? (data[0] * 811u) % (kBankBytes + 300) : 0;
    storeRecordBytes(bank.data(), bank.size(), offset, data, size);
    if (bankFileKind(size) != BankFileKind::Refused || size == kPatchBytes)
        storeRecordBytes(bank.data(), bank.size(), 0, data, size);
    for (const ProgramRecord& r : bank)
        if (!std::memchr(r.name, 0, sizeof r.name)) __builtin_trap();  // every name must stay terminated
    int32_t map[kMapEntries];
    decodeControllerMap(data, size, map);
    // Names from arbitrary text.
    const std::string text(reinterpret_cast<const char*>(data), size < 64 ? size : 64);
    const std::string name =
        generateName(bank.data(), static_cast<int>(offset % kNumPrograms), sampleSetShortName(text));
    if (name.size() > 23) __builtin_trap();
    findMaintenanceCommand(text);
    soundpackSaveBlock(text);
    return 0;
}
