// libFuzzer target: arbitrary chunks handed to a plug-in object the way a
// host restores a project, followed by one rendered block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/plugin/IvorelSynth.h"
#include "tests/support/TestHost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<ivorel::IvorelSynth> synth = [] {
        setenv("IVOREL_INSTALL_PATH", "/nonexistent-ivorel-fuzz", 1);
        return std::make_unique<ivorel::IvorelSynth>(&testing_support::testHost, ivorel::IvorelSynth::kNoEditor);
    }();
    if (size == 0) return 0;
    std::vector<uint8_t> chunk(data + 1, data + size);
    const bool preset = data[0] & 1;
    synth->setChunk(chunk.empty() ? nullptr : chunk.data(), static_cast<vst::int32>(chunk.size()), preset);
    if (data[0] & 2) synth->setProgram(data[0] % 1024);
    static std::vector<float> l(256), r(256);
    float* out[2] = {l.data(), r.data()};
    synth->processReplacing(nullptr, out, 256);
    return 0;
}
