// Controller map file and learn, as members of the plug-in object.
#include <vector>

#include "core/plugin/IvorelSynth.h"
#include "programs/BankIO.h"
#include "programs/ControllerMap.h"

namespace ivorel {

namespace {
constexpr const char* kControllerMapFile = "cm.inf";
}

void IvorelSynth::readControllerMap() {
    std::vector<uint8_t> bytes;
    // If the read fails, decoding is skipped and the map keeps the entries it had. The learn
    // pairing below is reset either way, so no half-made pair survives a reload.
    if (readFilePrefix(installFile(kControllerMapFile), kMapFileBytes, bytes))
        decodeControllerMap(bytes.data(), bytes.size(), controllerMap);
    learnController.store(-1, std::memory_order_relaxed);
    learnParameter.store(-1, std::memory_order_relaxed);
}

void IvorelSynth::writeControllerMap() {
    const std::vector<uint8_t> bytes = encodeControllerMap(controllerMap);
    replaceFileContents(installFile(kControllerMapFile), bytes.data(), bytes.size());
}

void IvorelSynth::handleController(int controller, float value) {
    const bool learning = currentValue(kLearn) > 0.5f;
    const ControllerAction action =
        controllerEvent(LearnState{controllerMap, learnController, learnParameter}, controller, learning);
    // Learn is turned off through setParameter rather than a plain store, so the owner callback
    // runs and the editor follows. This comes before the controller's own value is applied.
    if (action.learnCompleted) setParameter(kLearn, 0.f);
    // Modulation takes precedence: such a controller only changes the pitch state, and no
    // parameter is stored. A negative parameter means there is no target, so the value is dropped.
    if (action.modulation)
        pitch.modulationAmount = value;
    else if (action.parameter >= 0)
        setParameter(action.parameter, value);
}

void IvorelSynth::learnTouch(int index) {
    const bool learning = currentValue(kLearn) > 0.5f;
    if (touchEvent(LearnState{controllerMap, learnController, learnParameter}, index, learning))
        setParameter(kLearn, 0.f);
}

}  // namespace ivorel
