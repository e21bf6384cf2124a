#pragma once
// MIDI controller map and the learn state machine. The map assigns each of
// the controllers 0..31 a parameter index (anything outside 0..42 means no
// assignment); learning pairs the next touched parameter with the next moved
// controller, in either order.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/base/Parameters.h"

namespace ivorel {

constexpr int kMapEntries = kNumStored;                 // 45 entries in the file
constexpr std::size_t kMapFileBytes = kMapEntries * 4;  // 180
constexpr int kLearnableControllers = 32;               // controllers 0..31
constexpr int kModulationController = 1;

// The learn captures and the map, as the instrument (core/instrument) holds
// them. Map entries are read and written as relaxed atomics: the audio
// thread reads them while the editor's thread completes a pair.
struct LearnState {
    int32_t* map;                      // kMapEntries entries
    std::atomic<int32_t>& controller;  // -1 when none
    std::atomic<int32_t>& parameter;   // -1 when none
};

int32_t mapEntry(const int32_t* map, int index);
void setMapEntry(int32_t* map, int index, int32_t value);

// Outcome of one controller message.
struct ControllerAction {
    bool learnCompleted = false;  // caller switches Learn (43) off
    bool modulation = false;      // caller stores the value as the modulation amount
    int parameter = -1;           // caller sets this parameter to the value (0..42), or -1
};

// A controller message c (0..31) arrived; learning is on while Learn > 0.5.
ControllerAction controllerEvent(const LearnState& s, int controller, bool learning);

// The editor showed a change of parameter `index`. Returns true when that
// completed a pair (caller switches Learn off).
bool touchEvent(const LearnState& s, int index, bool learning);

// Map file image: 45 little-endian int32. Entries the bytes do not hold
// completely are -1; bytes beyond the 45 entries are ignored.
void decodeControllerMap(const uint8_t* bytes, std::size_t length, int32_t* map);
std::vector<uint8_t> encodeControllerMap(const int32_t* map);

}  // namespace ivorel
