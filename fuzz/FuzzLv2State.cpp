// libFuzzer target: arbitrary LV2 state handed to the plug-in's restore the
// way a host restores a session (any of the four keys, any type, any size),
// then one block run through the descriptor.
//
// Input: one byte per key (bit 0: present, bits 1..2: the type offered,
// bits 3..7 unused), then the four values, each a 24-bit little-endian
// length and that many bytes (cut short where the input ends).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/log/log.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include "core/lv2/Lv2Plugin.h"
#include "core/lv2/Lv2Ports.h"

namespace {

// Ids outlive a single input because the plug-in instance does too; clearing them between inputs
// would give known URIs new numbers.
std::map<std::string, LV2_URID> ids;
std::vector<std::string> uris;

// The string is stored before the count is taken, so ids start at 1 and 0 never stands for a URI.
// A repeated URI gets its first id back.
LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri) {
    auto it = ids.find(uri);
    if (it != ids.end()) return it->second;
    uris.push_back(uri);
    return ids[uri] = static_cast<LV2_URID>(uris.size());
}
int vprintfLog(LV2_Log_Handle, LV2_URID, const char*, va_list) { return 0; }
int printfLog(LV2_Log_Handle, LV2_URID, const char*, ...) { return 0; }
// Reports success but drops the job, so no work callback follows from here.
LV2_Worker_Status schedule(LV2_Worker_Schedule_Handle, uint32_t, const void*) { return LV2_WORKER_SUCCESS; }

struct Value {
    bool present = false;
    LV2_URID type = 0;
    std::vector<uint8_t> bytes;
};
std::map<LV2_URID, Value> state;

// Hands out a pointer into the state map, so the map must stay unchanged while restore runs. An
// absent key returns null and leaves the three outputs unwritten.
const void* retrieve(LV2_State_Handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) {
    auto it = state.find(key);
    if (it == state.end() || !it->second.present) return nullptr;
    *size = it->second.bytes.size();
    *type = it->second.type;
    *flags = LV2_STATE_IS_POD;
    return it->second.bytes.data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static LV2_URID_Map map{nullptr, mapUri};
    static LV2_Log_Log log{nullptr, printfLog, vprintfLog};
    static LV2_Worker_Schedule worker{nullptr, schedule};
    static const LV2_Feature mapFeature{LV2_URID__map, &map}, logFeature{LV2_LOG__log, &log},
        workerFeature{LV2_WORKER__schedule, &worker};
    static const LV2_Feature* features[] = {&mapFeature, &logFeature, &workerFeature, nullptr};
    static const LV2_Descriptor* d = ivorel::lv2::pluginDescriptor();
    // One instance serves every input, so what an earlier input restored can still be in effect.
    // The environment variable is set first so that it is in place when instantiate runs.
    static LV2_Handle h = [] {
        setenv("IVOREL_INSTALL_PATH", "/nonexistent-ivorel-fuzz", 1);
        return d->instantiate(d, 44100, "", features);
    }();
    static const auto* stateInterface =
        static_cast<const LV2_State_Interface*>(d->extension_data(LV2_STATE__interface));
    static std::vector<float> l(256), r(256);
    static uint8_t control[64], notify[4096];

    const char* keys[] = {ivorel::lv2::kStateBank, ivorel::lv2::kStateProgram, ivorel::lv2::kStateLearnMap,
                          ivorel::lv2::kStateSampleSet};
    const char* types[] = {LV2_ATOM__Chunk, LV2_ATOM__Int, LV2_ATOM__Long, LV2_ATOM__String};
    if (size < 4) return 0;
    state.clear();
    std::size_t at = 4;
    for (int k = 0; k < 4; ++k) {
        Value& v = state[mapUri(nullptr, keys[k])];
        v.present = data[k] & 1;
        // A byte of 5 (binary 101) means present, with type index 2, the Long.
        v.type = mapUri(nullptr, types[(data[k] >> 1) & 3]);
        std::size_t n = 0;
        // Bytes 10 01 00 (hex) give 16 + 256 = 272. With fewer than three bytes left the length
        // stays 0.
        if (at + 3 <= size) n = data[at] | (data[at + 1] << 8) | (data[at + 2] << 16);
        at = std::min(size, at + 3);
        // The line above keeps the position within size, so this subtraction cannot wrap.
        n = std::min(n, size - at);
        v.bytes.assign(data + at, data + at + n);
        at += n;
    }
    stateInterface->restore(h, retrieve, nullptr, 0, nullptr);

    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(control);
    seq->atom.type = mapUri(nullptr, LV2_ATOM__Sequence);
    // An atom's size leaves out its own header, so the body alone means a sequence without events.
    seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
    seq->body = {};
    auto* out = reinterpret_cast<LV2_Atom_Sequence*>(notify);
    out->atom.type = 0;
    // For an output port the size going in tells the plug-in its room: 4096 - 8 = 4088 bytes.
    out->atom.size = sizeof notify - sizeof(LV2_Atom);
    d->connect_port(h, ivorel::lv2::kControlIn, control);
    d->connect_port(h, ivorel::lv2::kNotifyOut, notify);
    d->connect_port(h, ivorel::lv2::kAudioLeft, l.data());
    d->connect_port(h, ivorel::lv2::kAudioRight, r.data());
    // The block length must not exceed the 256 floats in each audio buffer.
    d->run(h, 256);
    return 0;
}
