/*
 * Pairs MIDI controllers with parameters and converts the resulting map to and from its file
 * image. controllerEvent and touchEvent each leave a capture in the shared LearnState; while
 * learning is on, whichever comes second finds the other's capture, writes the map entry and
 * resets both captures to -1.
 */
#include "programs/ControllerMap.h"

#include <cstring>

namespace ivorel {

// An index outside the map reads as unassigned, and setMapEntry ignores it.
int32_t mapEntry(const int32_t* map, int index) {
    if (index < 0 || index >= kMapEntries) return -1;
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(map[index])).load(std::memory_order_relaxed);
}

void setMapEntry(int32_t* map, int index, int32_t value) {
    if (index < 0 || index >= kMapEntries) return;
    std::atomic_ref<int32_t>(map[index]).store(value, std::memory_order_relaxed);
}

ControllerAction controllerEvent(const LearnState& s, int c, bool learning) {
    ControllerAction action;
    if (c < 0 || c >= kLearnableControllers) return action;
    if (learning) {
        s.controller.store(c, std::memory_order_relaxed);
        const int32_t held = s.parameter.load(std::memory_order_relaxed);
        if (held != -1) {
            // With parameter 7 held and controller 20 moved, entry 20 becomes 7. Both captures are
            // then cleared so the next pair starts fresh.
            setMapEntry(s.map, c, held);
            s.controller.store(-1, std::memory_order_relaxed);
            s.parameter.store(-1, std::memory_order_relaxed);
            action.learnCompleted = true;
        }
    }
    // Controller 1 always reports modulation, even when it has just completed a pair, so its own
    // map entry never sets a parameter here.
    if (c == kModulationController) {
        action.modulation = true;
        return action;
    }
    if (learning) return action;
    const int32_t p = mapEntry(s.map, c);
    if (p >= 0 && p <= kVol) action.parameter = p;
    return action;
}

bool touchEvent(const LearnState& s, int index, bool learning) {
    // The Learn switch must not be captured, or turning it on would pair Learn itself.
    if (index == kLearn) return false;
    // Stored even while learning is off, so a parameter touched beforehand pairs with the first
    // controller moved once Learn is on.
    s.parameter.store(index, std::memory_order_relaxed);
    if (!learning) return false;
    const int32_t c = s.controller.load(std::memory_order_relaxed);
    if (c == -1) return false;
    setMapEntry(s.map, c, index);
    s.controller.store(-1, std::memory_order_relaxed);
    s.parameter.store(-1, std::memory_order_relaxed);
    return true;
}

void decodeControllerMap(const uint8_t* bytes, std::size_t length, int32_t* map) {
    for (int i = 0; i < kMapEntries; ++i) {
        int32_t v = -1;
        // With 10 bytes, entries 0 and 1 are read and the rest become -1; null bytes make them all
        // -1.
        if (bytes && length >= static_cast<std::size_t>(4 * i + 4)) {
            const uint8_t* b = bytes + 4 * i;
            v = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                     (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
        }
        setMapEntry(map, i, v);
    }
}

std::vector<uint8_t> encodeControllerMap(const int32_t* map) {
    std::vector<uint8_t> out(kMapFileBytes);
    for (int i = 0; i < kMapEntries; ++i) {
        const uint32_t v = static_cast<uint32_t>(mapEntry(map, i));
        // Lowest byte first whatever the machine's own order; an unassigned -1 becomes four 0xFF
        // bytes.
        for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<uint8_t>(v >> (8 * b));
    }
    return out;
}

}  // namespace ivorel
