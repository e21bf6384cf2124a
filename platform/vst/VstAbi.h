/*
 * Fixes the byte layouts and numeric codes that a plug-in and its host must share exactly, since
 * the two are compiled apart. A host passes its HostCallback to an EntryProc and gets an Effect
 * back; from then on it calls through the function pointers in that structure, handing the Effect
 * in as first argument. Opcode values come in through the dispatcher pointer, HostOpcode values go
 * out through the callback. The static assertions stop a build whose padding would move the
 * checked members.
 */
#pragma once
// The VST 2 binary plug-in interface as hosts speak it: the effect structure,
// opcodes, events and pin properties. Our own declarations; both the plug-in
// side (platform/vst/AudioEffect) and our host tools use them.
#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
// On 32-bit Windows the calling convention settles who clears the stack, so it is spelled out and
// not left to compiler switches; a mismatch would corrupt the stack.
#define VST_CALL __cdecl
#else
#define VST_CALL
#endif

namespace vst {

using int32 = int32_t;
using int16 = int16_t;
using intptr = intptr_t;

struct Effect;

using HostCallback = intptr(VST_CALL*)(Effect*, int32 opcode, int32 index, intptr value, void* ptr, float opt);
using DispatcherProc = intptr(VST_CALL*)(Effect*, int32 opcode, int32 index, intptr value, void* ptr, float opt);
using ProcessProc = void(VST_CALL*)(Effect*, float** inputs, float** outputs, int32 frames);
using ProcessDoubleProc = void(VST_CALL*)(Effect*, double** inputs, double** outputs, int32 frames);
using SetParameterProc = void(VST_CALL*)(Effect*, int32 index, float value);
using GetParameterProc = float(VST_CALL*)(Effect*, int32 index);
using EntryProc = Effect*(VST_CALL*)(HostCallback);

constexpr int32 fourCC(char a, char b, char c, char d) {
    // Each char goes through uint8_t first: where char is signed, a negative one would otherwise
    // spread its sign over the higher bytes. 'V', 's', 't', 'P' give 0x56737450, first character
    // on top.
    return static_cast<int32>((static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
                              static_cast<uint32_t>(static_cast<uint8_t>(d)));
}
constexpr int32 kEffectMagic = fourCC('V', 's', 't', 'P');

struct Effect {
    int32 magic;
    DispatcherProc dispatcher;
    ProcessProc process;
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    int32 numPrograms;
    int32 numParams;
    int32 numInputs;
    int32 numOutputs;
    int32 flags;
    // The five int32 before this end at byte 60 on 64-bit, so four bytes of padding follow; on
    // 32-bit they end at 40 and need none.
    intptr reserved1;
    intptr reserved2;
    int32 initialDelay;
    int32 realQualities;
    int32 offQualities;
    float ioRatio;
    void* object;
    void* user;
    int32 uniqueID;
    int32 version;
    ProcessProc processReplacing;
    ProcessDoubleProc processDoubleReplacing;
    char future[56];
};
static_assert(sizeof(void*) == 8 ? sizeof(Effect) == 192 : sizeof(Effect) == 144,
              "effect structure must be 144 bytes on 32-bit and 192 on 64-bit");
// Where hosts read the members, in bytes on 64-bit and 32-bit builds: the
// int32 after the four function pointers, the intptr fields (8-aligned on
// 64-bit), the object pointer, the id and processReplacing.
constexpr bool kWide = sizeof(void*) == 8;
// The size alone can stay the same when members change places, so these offsets are checked as
// well.
static_assert(offsetof(Effect, dispatcher) == sizeof(void*) && offsetof(Effect, numPrograms) == 5 * sizeof(void*) &&
                  offsetof(Effect, reserved1) == (kWide ? 64u : 40u) &&
                  offsetof(Effect, object) == (kWide ? 96u : 64u) &&
                  offsetof(Effect, uniqueID) == (kWide ? 112u : 72u) &&
                  offsetof(Effect, processReplacing) == (kWide ? 120u : 80u),
              "effect structure members where hosts read them");

// Single bits, joined with | in Effect::flags; AudioEffect::setFlag clears one through its
// complement and leaves the others as they are.
enum EffectFlags : int32 {
    kFlagHasEditor = 1 << 0,
    kFlagCanMono = 1 << 3,
    kFlagCanReplacing = 1 << 4,
    kFlagProgramChunks = 1 << 5,
    kFlagIsSynth = 1 << 8,
    kFlagNoSoundInStop = 1 << 9,
    kFlagCanDoubleReplacing = 1 << 12,
};

// Dispatcher opcodes, host to plug-in.
enum Opcode : int32 {
    // The numbers are part of the interface and have gaps, so a new entry needs its explicit
    // value; without one the compiler would count on from the entry above.
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effGetVu = 9,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effGetProgramNameIndexed = 29,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effCanDo = 51,
    effGetTailSize = 52,
    effGetParameterProperties = 56,
    effGetVstVersion = 58,
    effStartProcess = 71,
    effStopProcess = 72,
};

// Host callback opcodes, plug-in to host.
enum HostOpcode : int32 {
    // The direction decides what a number means: 0 is effOpen on the way in and automate on the
    // way out.
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterCanDo = 37,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

constexpr int32 kPlugCategorySynth = 2;
constexpr int32 kVstVersion = 2400;

enum EventType : int32 { kMidiType = 1, kSysExType = 6 };

// Common form of the list entries: a receiver looks at type first and, for kMidiType, reads the
// same 32 bytes as a MidiEvent, whose first four members match these.
struct Event {
    int32 type;
    int32 byteSize;
    int32 deltaFrames;
    int32 flags;
    char data[16];
};
static_assert(sizeof(Event) == 32, "event is 32 bytes");

struct MidiEvent {
    int32 type;
    int32 byteSize;
    int32 deltaFrames;
    int32 flags;
    int32 noteLength;
    int32 noteOffset;
    // Where char is signed, a status byte of 0x90 reads as -112, so mask with 0xff before
    // comparing.
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};
static_assert(sizeof(MidiEvent) == 32, "MIDI event is 32 bytes");

// Declared with two pointer slots; hosts allocate it larger.
struct Events {
    // Loops run up to this count, which may exceed the two declared slots; sizeof(Events)
    // therefore does not give the size of a list.
    int32 numEvents;
    intptr reserved;
    Event* events[2];
};
static_assert(offsetof(Events, reserved) == sizeof(intptr) && offsetof(Events, events) == 2 * sizeof(intptr),
              "event pointers follow the count and the pointer-sized reserved field");

enum PinFlags : int32 { kPinIsActive = 1, kPinIsStereo = 2, kPinUseSpeaker = 4 };

struct PinProperties {
    char label[64];
    int32 flags;
    int32 arrangementType;
    char shortLabel[8];
    char future[48];
};
static_assert(sizeof(PinProperties) == 128, "pin properties are 128 bytes");

// Editor rectangle: four int16 in the order top, left, bottom, right.
struct Rect16 {
    // Width is right - left, height is bottom - top.
    int16 top, left, bottom, right;
};

}  // namespace vst
