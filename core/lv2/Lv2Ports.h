#pragma once
// The LV2 plug-in's ports and URIs, shared by the plug-in, its UI and the
// program that writes the bundle's Turtle at build time.
#include "core/base/Parameters.h"

namespace ivorel::lv2 {

inline constexpr const char* kPluginUri = "urn:kalvo:ivorel";
inline constexpr const char* kUiUri = "urn:kalvo:ivorel#ui";
// Keys of the saved state.
inline constexpr const char* kStateBank = "urn:kalvo:ivorel#bank";            // atom:Chunk, the VST 2 bank chunk
inline constexpr const char* kStateProgram = "urn:kalvo:ivorel#program";      // atom:Int, 0..1023
inline constexpr const char* kStateLearnMap = "urn:kalvo:ivorel#learnMap";    // atom:Chunk, cm.inf bytes
inline constexpr const char* kStateSampleSet = "urn:kalvo:ivorel#sampleSet";  // atom:String, the set's name
inline constexpr const char* kParameterPrefix = "urn:kalvo:ivorel#";          // + parameter name

// Port indices: the MIDI (and patch) input, the notification output, the two
// audio outputs, then one control input per parameter index 9..42 (the
// Multisample, EffType and EffShape menus and every sound parameter).
enum Port : int { kControlIn = 0, kNotifyOut = 1, kAudioLeft = 2, kAudioRight = 3, kFirstParameterPort = 4 };
inline constexpr int kFirstPortParameter = kMultisample;
inline constexpr int kLastPortParameter = kVol;
inline constexpr int kParameterPorts = kLastPortParameter - kFirstPortParameter + 1;
inline constexpr int kNumPorts = kFirstParameterPort + kParameterPorts;

constexpr bool hasPort(int index) { return index >= kFirstPortParameter && index <= kLastPortParameter; }
constexpr int portOf(int index) { return hasPort(index) ? kFirstParameterPort + index - kFirstPortParameter : -1; }
constexpr int indexOfPort(int port) {
    return (port >= kFirstParameterPort && port < kNumPorts) ? port - kFirstParameterPort + kFirstPortParameter : -1;
}
// The largest value of a port (menu positions count entries from 0; the rest are 0..1).
constexpr float portMaximum(int index) {
    return index == kMultisample ? kNumSampleSets - 1.f
           : index == kEffType   ? kNumEffectTypes - 1.f
           : index == kEffShape  ? kNumShapes - 1.f
                                 : 1.f;
}
static_assert(kParameterPorts == 34, "ports for the parameters 9..42");

}  // namespace ivorel::lv2
