// wincheck: a tiny Windows host that loads Ivorel.dll the way a VST 2 host
// does and drives it only through the binary interface. It prints one PASS or
// FAIL line per check and exits with 1 when any check failed (2 when the
// library cannot be loaded at all, 3 when the plug-in crashed).
//
//   wincheck.exe [--dll PATH] [--data FOLDER | --no-data] [--set-install FOLDER] [--dump FILE]
//
// --dll          the plug-in (default: Ivorel.dll beside wincheck.exe)
// --data FOLDER  the installation folder the plug-in is expected to use: its
//                bank file IvorelSoundpack0.bnk gives the expected program
//                names, and the controller map cm.inf must be written there
// --no-data      expect no installation data: fallback names, silent notes
// --set-install  write FOLDER as the InstallPath value under
//                HKEY_CURRENT_USER\Software\Kalvo\Ivorel before loading
// --sweep FILE   play note 60 on each of the 256 base programs and write one
//                line "program peak rms" per program (for comparison with
//                another build)
// --dump FILE    write the note's render (interleaved 32-bit floats, 44.1 kHz
//                stereo) for comparison with another build
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/vst/VstAbi.h"
#include "tests/wincheck/CheckReport.h"

using namespace wincheck;

namespace {

// The host reports this block size, each render call passes it as the frame count, and output
// buffers are allocated to it. At 44.1 kHz one block lasts 512 / 44100 s, about 11.6 ms.
constexpr int kBlock = 512;
constexpr float kRate = 44100.f;
// The base bank file holds the first 256 of these programs: 256 * 204 = 52224 bytes, the size
// checked when it is read.
constexpr int kBankBytes = 208896;  // 1024 programs of 204 bytes
constexpr int kPatchBytes = 204;    // 24-byte name, 45 float values
constexpr int kNameBytes = 24;

// What the plug-in asked of the host, by opcode.
int hostCalls[64];
// Like hostCalls, this runs on over all instances in the process and is not reset between checks.
int automateCalls = 0;

// The callback handed to the instances under test. An opcode without a case gets 0, and
// audioMasterGetTime is one of them, so the plug-in has to render without time information from
// the host.
vst::intptr VST_CALL host(vst::Effect*, vst::int32 opcode, vst::int32, vst::intptr, void* ptr, float) {
    // The opcode comes from the plug-in, so it is range-checked before it indexes the 64 counters.
    if (opcode >= 0 && opcode < 64) ++hostCalls[opcode];
    switch (opcode) {
        case vst::audioMasterVersion: return vst::kVstVersion;
        case vst::audioMasterAutomate: ++automateCalls; return 0;
        case vst::audioMasterWantMidi: return 1;
        case vst::audioMasterGetSampleRate: return static_cast<vst::intptr>(kRate);
        case vst::audioMasterGetBlockSize: return kBlock;
        case vst::audioMasterGetVendorString:
            if (ptr) std::strcpy(static_cast<char*>(ptr), "wincheck");
            return 1;
        case vst::audioMasterGetProductString:
            if (ptr) std::strcpy(static_cast<char*>(ptr), "wincheck host");
            return 1;
        default: return 0;
    }
}

vst::intptr VST_CALL oldHost(vst::Effect*, vst::int32, vst::int32, vst::intptr, void*, float) { return 0; }

#if !defined(_WIN64)
// Calls a process function with the stack pointer 4 bytes off the 16-byte
// alignment that GCC keeps, as hosts built with other compilers may (32-bit
// Windows promises only 4-byte alignment): fn(effect, inputs, outputs, frames).
extern "C" void wincheckMisalignedProcess(vst::Effect* e, float** in, float** out, vst::int32 frames,
                                          vst::ProcessProc fn);
asm(".text\n"
    ".globl _wincheckMisalignedProcess\n"
    "_wincheckMisalignedProcess:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  andl $-16, %esp\n"
    "  subl $4, %esp\n"
    "  pushl 20(%ebp)\n"
    "  pushl 16(%ebp)\n"
    "  pushl 12(%ebp)\n"
    "  pushl 8(%ebp)\n"
    "  call *24(%ebp)\n"
    "  movl %ebp, %esp\n"
    "  popl %ebp\n"
    "  ret\n");
#endif

#if defined(_WIN64)
// Zeroed memory from the top of the address space: in a 64-bit process far
// above 4 GB, where a pointer cut to 32 bits (or sign-extended from them)
// points nowhere. Released with VirtualFree.
void* highMemory(std::size_t bytes) {
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN, PAGE_READWRITE);
}
#endif

// The defaults stand for the arguments an opcode does not use. The effect must not be null, and it
// must not be passed again after effClose.
vst::intptr call(vst::Effect* e, vst::int32 op, vst::int32 index = 0, vst::intptr value = 0, void* ptr = nullptr,
                 float opt = 0.f) {
    return e->dispatcher(e, op, index, value, ptr, opt);
}

// One MIDI message in an event list with room for two pointers.
struct OneEvent {
    // The list points at the midi member of the same object, so an OneEvent must not be copied or
    // moved, and it has to stay alive until effProcessEvents has returned.
    OneEvent(int offset, int status, int d1, int d2) {
        // Clears the fields that are not set below, so that the plug-in never reads stack garbage
        // from the event.
        std::memset(&midi, 0, sizeof midi);
        midi.type = vst::kMidiType;
        midi.byteSize = sizeof midi;
        // The offset counts frames from the start of the next block rendered, so events are sent
        // before the render call they belong to.
        midi.deltaFrames = offset;
        // A status such as 0x90 does not fit a signed char as a positive number; the cast keeps
        // the bit pattern, which is what the plug-in reads.
        midi.midiData[0] = static_cast<char>(status);
        midi.midiData[1] = static_cast<char>(d1);
        midi.midiData[2] = static_cast<char>(d2);
        list.numEvents = 1;
        list.reserved = 0;
        list.events[0] = reinterpret_cast<vst::Event*>(&midi);
        list.events[1] = nullptr;
    }
    vst::MidiEvent midi;
    vst::Events list;
};

// Measurements over both channels of one block. The two flags start true and can only be cleared,
// so one bad sample marks the whole block.
struct Block {
    float peak = 0.f;
    // Covers left and right together, which is why the RMS formulas divide by 2 * kBlock * blocks.
    // It is double so that sums over many blocks keep their precision.
    double sumSquares = 0.0;
    bool finite = true;
    bool everyFrameWritten = true;
};

// Renders one block through processReplacing and measures it. Both vectors must hold at least
// kBlock elements, since the plug-in writes that many frames through the raw pointers.
Block render(vst::Effect* e, std::vector<float>& l, std::vector<float>& r) {
    // Garbage in the buffers: processReplacing must overwrite every frame.
    std::fill(l.begin(), l.end(), 1234.f);
    std::fill(r.begin(), r.end(), 1234.f);
    float* out[2] = {l.data(), r.data()};
    // Silent inputs are supplied although the plug-in is expected to report no inputs; other
    // checks below pass a null input pointer instead.
    float in0[kBlock] = {}, in1[kBlock] = {};
    float* in[2] = {in0, in1};
    e->processReplacing(e, in, out, kBlock);
    Block b;
    for (int i = 0; i < kBlock; ++i) {
        for (float x : {l[i], r[i]}) {
            // A NaN would not show in the peak, because std::max keeps the old value when the
            // comparison with NaN is false. That makes this separate flag necessary.
            if (!std::isfinite(x)) b.finite = false;
            // 1234 is exact in a float and far above the accepted peak of 8, so an exact
            // comparison finds frames that still hold the fill value.
            if (x == 1234.f) b.everyFrameWritten = false;
            b.peak = std::max(b.peak, std::fabs(x));
            b.sumSquares += static_cast<double>(x) * x;
        }
    }
    return b;
}

// Converts a linear level to decibels: 1.0 gives 0, 0.01 gives -40, 8 gives about +18. Zero has no
// logarithm, so it maps to -999, low enough to stand for silence in the output.
double dbfs(double v) { return v > 0 ? 20.0 * std::log10(v) : -999.0; }

// Cuts the executable's path at the last separator of either kind, so "C:\t\wincheck.exe" gives
// "C:\t". A path without a separator gives the current folder.
std::string exeFolder() {
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path);
    const std::size_t slash = s.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : s.substr(0, slash);
}

// A true result says that the file could be opened, and the old contents of data are then
// replaced. Callers compare the size as well. When opening fails, data is left as it was.
bool readFile(const std::string& path, std::vector<char>& data) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    data.clear();
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.insert(data.end(), buffer, buffer + n);
    std::fclose(f);
    return true;
}

// A name may fill all 24 bytes of its record without a terminator; the extra zero byte in the
// local array ends the string in that case. The record must have 24 readable bytes.
std::string nameAt(const char* record) {
    char name[kNameBytes + 1] = {0};
    std::memcpy(name, record, kNameBytes);
    return name;
}

// Creates the key when it is missing and opens it otherwise. It asks only for the right to set
// values, which needs no administrator under HKEY_CURRENT_USER.
bool setInstallPath(const std::string& folder) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Kalvo\\Ivorel", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    // The size includes the terminating zero, as REG_SZ data requires.
    const LONG rc = RegSetValueExA(key, "InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                                   static_cast<DWORD>(folder.size() + 1));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// What the command line asks for.
struct Options {
    std::string dllPath;     // the plug-in
    std::string dataFolder;  // the installation folder expected, or empty
    bool noData = false;     // no installation data expected
    std::string dumpPath, sweepPath;
};

// What the checks share: the options, the bank files the program names are
// expected from, the plug-in's entry point, and the instance that most
// checks drive (opened by the host sequence, closed at the end) with its
// output buffers.
struct Context {
    Options options;
    std::vector<char> baseBank;
    std::vector<char> soundpacks[4];  // 1..3: programs 256 * n .. 256 * n + 255 where installed
    vst::EntryProc entry = nullptr;
    vst::EntryProc mainEntry = nullptr;
    vst::Effect* e = nullptr;
    std::vector<float> l = std::vector<float>(kBlock), r = std::vector<float>(kBlock);
};

// Note 69 (A4) on the base bank's "Pure Sine" program, on a fresh instance
// at 48 kHz (so that a sample rate lost on its way in shows as a wrong
// pitch): its frequency from the upward zero crossings of the left channel
// between 0.5 s and 1 s after the note (each placed between its two frames)
// must be 440 Hz within 3 cents.
void checkConcertPitch(Context& c) {
    if (c.baseBank.empty()) return;
    const char* what = "note 69 of \"Pure Sine\" at 440 Hz (48 kHz)";
    const float rate = 48000.f;
    int program = -1;
    for (int p = 0; p < 256 && program < 0 && c.baseBank.size() >= 256u * kPatchBytes; ++p)
        if (nameAt(c.baseBank.data() + p * kPatchBytes) == "Pure Sine") program = p;
    vst::Effect* e = program >= 0 ? c.entry(&host) : nullptr;
    if (!e) {
        check(false, what, program < 0 ? "no program \"Pure Sine\" in the base bank" : "no instance");
        return;
    }
    call(e, vst::effOpen);
    call(e, vst::effSetSampleRate, 0, 0, nullptr, rate);
    call(e, vst::effSetBlockSize, 0, kBlock);
    call(e, vst::effMainsChanged, 0, 1);
    call(e, vst::effSetProgram, 0, program);
    std::vector<float> l(kBlock), r(kBlock), left;
    const int noteBlock = 2;  // the sample set loads during the first blocks
    const int blocks = noteBlock + static_cast<int>(1.1 * rate / kBlock);
    for (int b = 0; b < blocks; ++b) {
        if (b == noteBlock) {
            OneEvent on(0, 0x90, 69, 100);
            call(e, vst::effProcessEvents, 0, 0, &on.list);
        }
        render(e, l, r);
        left.insert(left.end(), l.begin(), l.end());
    }
    call(e, vst::effMainsChanged, 0, 0);
    call(e, vst::effClose);

    const std::size_t from = noteBlock * kBlock + static_cast<std::size_t>(0.5 * rate);
    const std::size_t to = from + static_cast<std::size_t>(0.5 * rate);
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (std::size_t i = from; i < to && i < left.size(); ++i) {
        const double a = left[i - 1], b = left[i];
        if (a < 0.0 && b >= 0.0) {
            last = static_cast<double>(i - 1) + a / (a - b);
            if (crossings++ == 0) first = last;
        }
    }
    const double hz = crossings > 1 ? (crossings - 1) * static_cast<double>(rate) / (last - first) : 0.0;
    const double cents = hz > 0.0 ? 1200.0 * std::log2(hz / 440.0) : 0.0;
    check(crossings > 100 && std::fabs(cents) < 3.0, what,
          fmt("%.3f Hz (%+.2f cents) over %d periods", hz, cents, crossings - 1));
}

// What the instance says about itself: counts, flags, id, version, names.
void checkDescriptor(Context& c) {
    vst::Effect* e = c.e;
    check(hostCalls[vst::audioMasterVersion] > 0, "plug-in asked the host version",
          fmt("%d times", hostCalls[vst::audioMasterVersion]));
    check(e->magic == vst::kEffectMagic, "magic", fmt("0x%08lx", static_cast<unsigned long>(e->magic)));
    check(e->numParams == 53, "numParams", fmt("%ld", static_cast<long>(e->numParams)));
    check(e->numPrograms == 1024, "numPrograms", fmt("%ld", static_cast<long>(e->numPrograms)));
    check(e->numInputs == 0, "numInputs", fmt("%ld", static_cast<long>(e->numInputs)));
    check(e->numOutputs == 2, "numOutputs", fmt("%ld", static_cast<long>(e->numOutputs)));
    check((e->flags & vst::kFlagIsSynth) != 0, "synth flag", fmt("flags 0x%lx", static_cast<unsigned long>(e->flags)));
    check((e->flags & vst::kFlagCanReplacing) != 0, "can-replacing flag");
    check((e->flags & vst::kFlagProgramChunks) != 0, "programs-are-chunks flag");
    check(e->uniqueID == vst::fourCC('k', 'v', 'I', 'r'), "unique id",
          fmt("0x%08lx", static_cast<unsigned long>(e->uniqueID)));
    check(e->processReplacing != nullptr && e->dispatcher != nullptr && e->setParameter != nullptr &&
              e->getParameter != nullptr,
          "function pointers set");
    const vst::intptr category = call(e, vst::effGetPlugCategory);
    check(category == vst::kPlugCategorySynth, "plug category", fmt("%ld", static_cast<long>(category)));
    const vst::intptr version = call(e, vst::effGetVstVersion);
    check(version == 2400, "VST version", fmt("%ld", static_cast<long>(version)));
    char receive[] = "receiveVstMidiEvent";
    check(call(e, vst::effCanDo, 0, 0, receive) == 1, "can do receiveVstMidiEvent");

    char text[256];
    std::memset(text, 0, sizeof text);
    call(e, vst::effGetEffectName, 0, 0, text);
    check(std::strcmp(text, "Ivorel") == 0, "effect name", text);
    std::memset(text, 0, sizeof text);
    call(e, vst::effGetVendorString, 0, 0, text);
    check(text[0] != 0, "vendor string", text);
    std::memset(text, 0, sizeof text);
    call(e, vst::effGetProductString, 0, 0, text);
    check(text[0] != 0, "product string", text);
}

// Parameter names and labels, as on every platform.
void checkParameterNames(Context& c) {
    vst::Effect* e = c.e;
    char text[256];
    struct NameCase {
        int index;
        vst::int32 opcode;
        const char* expected;
    };
    const NameCase names[] = {
        {0, vst::effGetParamName, "PatchSlct"},   {0, vst::effGetParamLabel, "PatchSelct"},
        {9, vst::effGetParamName, "Multisample"}, {10, vst::effGetParamName, "Attack"},
        {42, vst::effGetParamName, "Vol"},        {52, vst::effGetParamName, "DecSHapeBtn"},
        {15, vst::effGetParamLabel, "value"},
    };
    for (const NameCase& name : names) {
        std::memset(text, 0, sizeof text);
        call(e, name.opcode, name.index, 0, text);
        check(std::strcmp(text, name.expected) == 0,
              fmt("parameter %d %s", name.index, name.opcode == vst::effGetParamName ? "name" : "label").c_str(),
              fmt("\"%s\"", text));
    }
}

// Float arguments and float results cross the boundary intact.
void checkFloatsCrossTheBoundary(Context& c) {
    vst::Effect* e = c.e;
    char text[256];
    const float savedAttack = e->getParameter(e, 10);
    e->setParameter(e, 10, 0.25f);
    const float readBack = e->getParameter(e, 10);
    check(readBack == 0.25f, "setParameter/getParameter round trip", fmt("%g", readBack));
    std::memset(text, 0, sizeof text);
    call(e, vst::effGetParamDisplay, 10, 0, text);
    check(std::strcmp(text, "0.250000") == 0, "parameter display", fmt("\"%s\"", text));
    e->setParameter(e, 10, savedAttack);
}

// Program names: from the base bank file, or the fallback names without one.
void checkProgramNames(Context& c) {
    vst::Effect* e = c.e;
    char text[256];
    const int programsToRead[] = {0, 1, 2, 255, 256, 511, 512, 768, 1023};
    for (int p : programsToRead) {
        std::memset(text, 0, sizeof text);
        const vst::intptr ok = call(e, vst::effGetProgramNameIndexed, p, -1, text);
        std::string expected = fmt("Ivorel %d", p + 1);
        if (!c.baseBank.empty() && p < 256) expected = nameAt(c.baseBank.data() + p * kPatchBytes);
        const std::vector<char>& pack = c.soundpacks[p / 256];
        if (p >= 256 && pack.size() == 52224) expected = nameAt(pack.data() + (p % 256) * kPatchBytes);
        if (c.options.noData || !c.baseBank.empty() || p >= 256) {
            check(ok == 1 && expected == text, fmt("program %d name", p).c_str(),
                  fmt("\"%s\" (expected \"%s\")", text, expected.c_str()));
        } else {
            check(ok == 1, fmt("program %d name", p).c_str(), fmt("\"%s\"", text));
        }
    }
    std::memset(text, 0, sizeof text);
    call(e, vst::effGetProgramName, 0, 0, text);
    std::printf("     current program name: \"%s\"\n", text);
    check(call(e, vst::effGetProgramNameIndexed, 1024, -1, text) == 0, "program 1024 does not exist");
}

// The output pins' properties.
void checkOutputPins(Context& c) {
    vst::Effect* e = c.e;
    vst::PinProperties pin;
    std::memset(&pin, 0, sizeof pin);
    const vst::intptr pinAnswer = call(e, vst::effGetOutputProperties, 1, 0, &pin);
    check(pinAnswer == 1 && std::strcmp(pin.label, "Ivorel 2") == 0, "output pin 1 properties",
          fmt("\"%s\" / \"%.8s\" flags %ld", pin.label, pin.shortLabel, static_cast<long>(pin.flags)));
}

// The host sequence (the instance stays open for the checks after it), then a
// note: silent before it, audible (or silent without data), every frame written.
void playNoteThroughTheHostSequence(Context& c) {
    vst::Effect* e = c.e;
    std::vector<float>& l = c.l;
    std::vector<float>& r = c.r;
    call(e, vst::effOpen);
    call(e, vst::effSetSampleRate, 0, 0, nullptr, kRate);
    call(e, vst::effSetBlockSize, 0, kBlock);
    call(e, vst::effMainsChanged, 0, 1);
    call(e, vst::effStartProcess);

    float silentPeak = 0.f, peak = 0.f;
    double sumSquares = 0.0;
    bool finite = true, written = true;
    const int blocks = 60;  // about 0.7 s
    std::vector<float> rendered;
    for (int b = 0; b < blocks; ++b) {
        if (b == 2) {  // the sample set loads during the first two blocks
            OneEvent note(16, 0x90, 60, 100);
            check(call(e, vst::effProcessEvents, 0, 0, &note.list) == 1, "process events answers 1");
        }
        if (b == 40) {
            OneEvent off(0, 0x80, 60, 0);
            call(e, vst::effProcessEvents, 0, 0, &off.list);
        }
        const Block out = render(e, l, r);
        for (int i = 0; i < kBlock; ++i) {
            rendered.push_back(l[i]);
            rendered.push_back(r[i]);
        }
        finite = finite && out.finite;
        written = written && out.everyFrameWritten;
        if (b < 2) silentPeak = std::max(silentPeak, out.peak);
        if (b >= 2) {
            peak = std::max(peak, out.peak);
            sumSquares += out.sumSquares;
        }
    }
    const double rms = std::sqrt(sumSquares / (2.0 * kBlock * (blocks - 2)));
    check(finite, "output finite");
    check(written, "processReplacing writes every frame");
    check(silentPeak == 0.f, "silent before the note", fmt("peak %g", silentPeak));
    if (c.options.noData) {
        // The effect stages add a tiny offset (about 1e-19) that keeps their filters clear of denormals.
        check(peak < 1e-6f, "note is silent without sample data", fmt("peak %g", peak));
    } else {
        check(peak > 0.01f && peak < 8.f, "note is audible",
              fmt("peak %.6f (%.1f dBFS), rms %.6f (%.1f dBFS)", peak, dbfs(peak), rms, dbfs(rms)));
    }
    if (!c.options.dumpPath.empty()) {
        std::FILE* f = std::fopen(c.options.dumpPath.c_str(), "wb");
        const bool ok = f && std::fwrite(rendered.data(), sizeof(float), rendered.size(), f) == rendered.size();
        if (f) std::fclose(f);
        check(ok, "render written", c.options.dumpPath);
    }
}

// Speed, as a figure only: a held eight-note chord for 4 s of audio.
void measureSpeed(Context& c) {
    vst::Effect* e = c.e;
    std::vector<float>& l = c.l;
    std::vector<float>& r = c.r;
    const int chord[] = {48, 52, 55, 60, 64, 67, 72, 76};
    for (int n : chord) {
        OneEvent on(0, 0x90, n, 100);
        call(e, vst::effProcessEvents, 0, 0, &on.list);
    }
    const int speedBlocks = static_cast<int>(4 * kRate / kBlock);
    LARGE_INTEGER frequency, start, stop;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    bool chordFinite = true;
    for (int b = 0; b < speedBlocks; ++b) chordFinite = render(e, l, r).finite && chordFinite;
    QueryPerformanceCounter(&stop);
    const double seconds = static_cast<double>(stop.QuadPart - start.QuadPart) / frequency.QuadPart;
    const double audio = static_cast<double>(speedBlocks) * kBlock / kRate;
    check(chordFinite, "eight-note chord output finite");
    std::printf("     speed: %.2f s of audio (8 voices held) rendered in %.3f s, %.1f times real time\n", audio,
                seconds, audio / seconds);
    for (int n : chord) {
        OneEvent off(0, 0x80, n, 0);
        call(e, vst::effProcessEvents, 0, 0, &off.list);
    }
}

// What the plug-in asked of the host so far, as figures.
void printHostCallbacks(Context&) {
    std::printf("     host callbacks: version %d, wantMidi %d, getTime %d, automate %d\n",
                hostCalls[vst::audioMasterVersion], hostCalls[vst::audioMasterWantMidi],
                hostCalls[vst::audioMasterGetTime], automateCalls);
}

// Chunks: the whole bank and one program, out and back in.
void checkChunks(Context& c) {
    vst::Effect* e = c.e;
    char text[256];
    void* data = nullptr;
    const vst::intptr bankSize = call(e, vst::effGetChunk, 0, 0, &data);
    check(bankSize == kBankBytes && data != nullptr, "bank chunk size", fmt("%ld", static_cast<long>(bankSize)));
    if (bankSize == kBankBytes && data) {
        std::vector<char> original(static_cast<char*>(data), static_cast<char*>(data) + kBankBytes);
        if (!c.baseBank.empty()) {
            check(std::memcmp(original.data(), c.baseBank.data(), c.baseBank.size()) == 0,
                  "bank chunk starts with the base bank file");
        }
        std::vector<char> edited = original;
        const char newName[kNameBytes] = "wincheck 6";
        std::memcpy(edited.data() + 5 * kPatchBytes, newName, kNameBytes);
        const float attack = 0.75f;
        std::memcpy(edited.data() + 5 * kPatchBytes + kNameBytes + 10 * sizeof(float), &attack, sizeof attack);
        const vst::intptr taken = call(e, vst::effSetChunk, 0, kBankBytes, edited.data());
        check(taken == kBankBytes, "set bank chunk takes the bank", fmt("%ld", static_cast<long>(taken)));
        std::memset(text, 0, sizeof text);
        call(e, vst::effGetProgramNameIndexed, 5, -1, text);
        check(std::strcmp(text, "wincheck 6") == 0, "program name from the chunk", fmt("\"%s\"", text));
        call(e, vst::effSetProgram, 0, 5);
        check(call(e, vst::effGetProgram) == 5 && e->getParameter(e, 10) == 0.75f, "program values from the chunk",
              fmt("attack %g", e->getParameter(e, 10)));
        data = nullptr;
        const vst::intptr again = call(e, vst::effGetChunk, 0, 0, &data);
        check(again == kBankBytes && data && std::memcmp(data, edited.data(), kBankBytes) == 0,
              "bank chunk round trip");
        data = nullptr;
        const vst::intptr patch = call(e, vst::effGetChunk, 1, 0, &data);
        check(patch == kPatchBytes && data && std::memcmp(data, edited.data() + 5 * kPatchBytes, kPatchBytes) == 0,
              "program chunk of the current program", fmt("%ld bytes", static_cast<long>(patch)));
        check(call(e, vst::effSetChunk, 0, kBankBytes, original.data()) == kBankBytes, "original bank restored");
        check(call(e, vst::effSetChunk, 0, 0, original.data()) == 0, "empty chunk refused");
    }
}

// Every base program: output finite and bounded, and (with --sweep) the levels written down.
// A fresh instance, so that another build given the same sequence renders the same.
void sweepBasePrograms(Context& c) {
    std::vector<float>& l = c.l;
    std::vector<float>& r = c.r;
    if (c.options.sweepPath.empty()) return;
    vst::Effect* e = c.entry(&host);
    call(e, vst::effOpen);
    call(e, vst::effSetSampleRate, 0, 0, nullptr, kRate);
    call(e, vst::effSetBlockSize, 0, kBlock);
    call(e, vst::effMainsChanged, 0, 1);
    call(e, vst::effStartProcess);
    std::FILE* f = std::fopen(c.options.sweepPath.c_str(), "w");
    int audible = 0, bad = -1;
    float loudest = 0.f;
    LARGE_INTEGER frequency, start, stop;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (int p = 0; p < 256; ++p) {
        call(e, vst::effSetProgram, 0, p);
        float programPeak = 0.f;
        double programSquares = 0.0;
        bool ok = true;
        for (int b = 0; b < 52; ++b) {
            if (b == 2) {
                OneEvent on(0, 0x90, 60, 100);
                call(e, vst::effProcessEvents, 0, 0, &on.list);
            }
            if (b == 42) {
                OneEvent off(0, 0x80, 60, 0);
                call(e, vst::effProcessEvents, 0, 0, &off.list);
            }
            const Block out = render(e, l, r);
            ok = ok && out.finite && out.everyFrameWritten;
            programPeak = std::max(programPeak, out.peak);
            programSquares += out.sumSquares;
        }
        if ((!ok || !(programPeak < 8.f)) && bad < 0) bad = p;
        if (programPeak > 1e-3f) ++audible;
        loudest = std::max(loudest, programPeak);
        if (f) std::fprintf(f, "%d %.6f %.6f\n", p, programPeak, std::sqrt(programSquares / (2.0 * kBlock * 52)));
    }
    QueryPerformanceCounter(&stop);
    if (f) std::fclose(f);
    check(f != nullptr, "sweep written", c.options.sweepPath);
    check(bad < 0, "every base program finite and below +18 dBFS", bad < 0 ? "" : fmt("program %d", bad));
    std::printf("     sweep: %d of 256 programs audible (peak > -60 dBFS), loudest peak %.4f (%.1f dBFS), %.2f s\n",
                audible, loudest, dbfs(loudest),
                static_cast<double>(stop.QuadPart - start.QuadPart) / frequency.QuadPart);
    call(e, vst::effStopProcess);
    call(e, vst::effMainsChanged, 0, 0);
    call(e, vst::effClose);
}

// The accumulating process call: the block that loads the sample set is cleared, later
// blocks render into the host's buffers. Two fresh instances play the same note, one
// through processReplacing, one through process into zeroed buffers.
void checkAccumulatingProcess(Context& c) {
    float peakReplacing = 0.f, peakAccumulating = 0.f, loadBlock = -1.f;
    bool accumulatingFinite = true;
    vst::Effect* a = c.entry(&host);
    vst::Effect* b = c.entry(&host);
    if (a && b) {
        for (vst::Effect* x : {a, b}) {
            call(x, vst::effOpen);
            call(x, vst::effSetSampleRate, 0, 0, nullptr, kRate);
            call(x, vst::effSetBlockSize, 0, kBlock);
            call(x, vst::effMainsChanged, 0, 1);
        }
        std::vector<float> al(kBlock), ar(kBlock), bl(kBlock), br(kBlock);
        float* aout[2] = {al.data(), ar.data()};
        float* bout[2] = {bl.data(), br.data()};
        for (int blk = 0; blk < 30; ++blk) {
            if (blk == 2) {
                OneEvent on(0, 0x90, 64, 110);
                call(a, vst::effProcessEvents, 0, 0, &on.list);
                call(b, vst::effProcessEvents, 0, 0, &on.list);
            }
            const float fill = blk == 0 ? 0.25f : 0.f;
            std::fill(bl.begin(), bl.end(), fill);
            std::fill(br.begin(), br.end(), fill);
            a->processReplacing(a, nullptr, aout, kBlock);
            b->process(b, nullptr, bout, kBlock);
            float pa = 0.f, pb = 0.f;
            for (int i = 0; i < kBlock; ++i) {
                pa = std::max({pa, std::fabs(al[i]), std::fabs(ar[i])});
                pb = std::max({pb, std::fabs(bl[i]), std::fabs(br[i])});
                if (!std::isfinite(bl[i]) || !std::isfinite(br[i])) accumulatingFinite = false;
            }
            if (blk == 0) loadBlock = pb;
            peakReplacing = std::max(peakReplacing, pa);
            peakAccumulating = std::max(peakAccumulating, pb);
        }
    }
    check(a && b && loadBlock == 0.f, "process clears the block that loads the sample set", fmt("peak %g", loadBlock));
    const double difference = dbfs(peakAccumulating) - dbfs(peakReplacing);
    const bool levelsAgree = c.options.noData ? peakAccumulating < 1e-6f && peakReplacing < 1e-6f
                                              : peakAccumulating > 0.01f && std::fabs(difference) < 1.0;
    check(a && b && accumulatingFinite && levelsAgree, "process renders the note like processReplacing",
          fmt("peak %.6f against %.6f (%+.2f dB)", peakAccumulating, peakReplacing, difference));
    if (a) call(a, vst::effClose);
    if (b) call(b, vst::effClose);
}

// Two fresh instances play the same chord and must render the same: one called as usual,
// the other the way a valid but unusual host calls it. On 32-bit Windows its process call
// comes on a stack 4 bytes off 16-byte alignment (the calling convention promises only
// 4); on 64-bit Windows its output buffers, event list and event lie above 4 GB, and so
// do the variables that receive the bank chunk's address.
void checkUnusualHost(Context& c) {
    vst::Effect* a = c.entry(&host);
    vst::Effect* b = c.entry(&host);
    float worst = -1.f, peakSeen = 0.f;
#if defined(_WIN64)
    const char* what = "processReplacing with buffers and events above 4 GB";
    const std::size_t floats = 2 * kBlock;
    auto* high = static_cast<unsigned char*>(highMemory(floats * sizeof(float) + 4096));
    const bool highOk = high && reinterpret_cast<uintptr_t>(high) > 0xffffffffu;
    float* highOut = reinterpret_cast<float*>(high);
    auto* highEvent = high ? reinterpret_cast<OneEvent*>(high + floats * sizeof(float)) : nullptr;
    auto* highData = high ? reinterpret_cast<void**>(high + floats * sizeof(float) + 2048) : nullptr;
    if (!highOk) check(false, what, high ? fmt("memory only at %p", static_cast<void*>(high)) : "no memory");
#else
    const char* what = "processReplacing on a misaligned stack";
    const bool highOk = true;
#endif
    if (a && b && highOk) {
        worst = 0.f;
        for (vst::Effect* x : {a, b}) {
            call(x, vst::effOpen);
            call(x, vst::effSetSampleRate, 0, 0, nullptr, kRate);
            call(x, vst::effSetBlockSize, 0, kBlock);
            call(x, vst::effMainsChanged, 0, 1);
            call(x, vst::effSetProgram, 0, 3);
        }
        std::vector<float> al(kBlock), ar(kBlock), bl(kBlock), br(kBlock);
        float* aout[2] = {al.data(), ar.data()};
#if defined(_WIN64)
        float* bout[2] = {highOut, highOut + kBlock};
#else
        float* bout[2] = {bl.data(), br.data()};
#endif
        for (int blk = 0; blk < 20; ++blk) {
            if (blk == 2) {
                for (int n : {60, 64, 67}) {
                    OneEvent on(0, 0x90, n, 110);
                    call(a, vst::effProcessEvents, 0, 0, &on.list);
#if defined(_WIN64)
                    // The list points at its own event, so it is built in place up there.
                    new (highEvent) OneEvent(0, 0x90, n, 110);
                    call(b, vst::effProcessEvents, 0, 0, &highEvent->list);
#else
                    call(b, vst::effProcessEvents, 0, 0, &on.list);
#endif
                }
            }
            a->processReplacing(a, nullptr, aout, kBlock);
#if defined(_WIN64)
            b->processReplacing(b, nullptr, bout, kBlock);
            std::copy(bout[0], bout[0] + kBlock, bl.begin());
            std::copy(bout[1], bout[1] + kBlock, br.begin());
#else
            wincheckMisalignedProcess(b, nullptr, bout, kBlock, b->processReplacing);
#endif
            for (int i = 0; i < kBlock; ++i) {
                worst = std::max({worst, std::fabs(al[i] - bl[i]), std::fabs(ar[i] - br[i])});
                peakSeen = std::max(peakSeen, std::fabs(al[i]));
            }
        }
#if defined(_WIN64)
        // The chunk's address written into a variable above 4 GB, over a garbage
        // pattern: all eight bytes must be written.
        void* low = nullptr;
        const vst::intptr lowSize = call(a, vst::effGetChunk, 0, 0, &low);
        std::memset(highData, 0xa5, sizeof *highData);
        const vst::intptr highSize = call(b, vst::effGetChunk, 0, 0, highData);
        check(lowSize == kBankBytes && highSize == lowSize && low && *highData &&
                  std::memcmp(low, *highData, kBankBytes) == 0,
              "bank chunk address written to a variable above 4 GB", fmt("%p", *highData));
#endif
    }
    if (highOk)
        check(worst == 0.f && (c.options.noData || peakSeen > 0.01f), what,
              fmt("largest difference %g, peak %.6f", worst, peakSeen));
#if defined(_WIN64)
    if (high) VirtualFree(high, 0, MEM_RELEASE);
#endif
    if (a) call(a, vst::effClose);
    if (b) call(b, vst::effClose);
}

// Every opcode with wild indices, values and null pointers, on a fresh instance.
void checkWildCalls(Context& c) {
    vst::Effect* x = c.entry(&host);
    if (x) {
        for (int op = 0; op < 80; ++op) {
            if (op == vst::effClose) continue;
            call(x, op, -7, -1, nullptr, 0.f);
            call(x, op, 100000, 1 << 30, nullptr, 1e30f);
        }
        x->setParameter(x, 999, 1.f);
        x->setParameter(x, -1, 1.f);
        const float outside = x->getParameter(x, -1);
        std::vector<float> xl(kBlock), xr(kBlock);
        float* xout[2] = {xl.data(), xr.data()};
        x->processReplacing(x, nullptr, xout, kBlock);
        check(outside == 0.f && call(x, vst::effGetProgram) >= 0, "wild opcodes, indices and null pointers survived");
        call(x, vst::effClose);
    } else {
        check(false, "wild opcodes, indices and null pointers survived", "no instance");
    }
}

// A second thread changes programs and parameters while this one renders, as hosts do
// from their user-interface thread.
void checkRenderingWhileAnotherThreadChanges(Context& c) {
    vst::Effect* e = c.e;
    std::vector<float>& l = c.l;
    std::vector<float>& r = c.r;
    std::atomic<bool> done{false};
    std::atomic<int> changes{0};
    std::thread ui([&] {
        char name[64];
        for (int i = 0; !done.load(); ++i) {
            call(e, vst::effSetProgram, 0, (i * 37) % 256);
            call(e, vst::effGetProgramNameIndexed, (i * 11) % 1024, -1, name);
            e->setParameter(e, 15, static_cast<float>(i % 10) / 10.f);
            e->getParameter(e, 15);
            changes.fetch_add(1);
            Sleep(1);
        }
    });
    bool threadFinite = true;
    // At least 400 blocks, and on until the other thread has made a few
    // changes (without samples the blocks are so fast that 400 of them
    // can pass before that thread is first scheduled), at most 20000.
    int blocks = 0;
    for (int b = 0; b < 20000 && (b < 400 || changes.load() < 5); ++b, ++blocks) {
        if (b % 10 == 3) {
            OneEvent on(0, 0x90, 48 + b % 24, 100);
            call(e, vst::effProcessEvents, 0, 0, &on.list);
        }
        threadFinite = render(e, l, r).finite && threadFinite;
        if (b >= 400) Sleep(1);
    }
    done.store(true);
    ui.join();
    check(threadFinite && changes.load() > 0, "rendering while another thread changes programs",
          fmt("%d changes over %d blocks", changes.load(), blocks));
}

// The checks on the instance, in the order they run.
struct Step {
    const char* name;  // named in a crash report
    void (*run)(Context& c);
};

const Step kSteps[] = {
    {"descriptor", checkDescriptor},
    {"parameter names", checkParameterNames},
    {"float arguments", checkFloatsCrossTheBoundary},
    {"program names", checkProgramNames},
    {"output pins", checkOutputPins},
    {"host sequence and note", playNoteThroughTheHostSequence},
    {"speed", measureSpeed},
    {"host callbacks", printHostCallbacks},
    {"chunks", checkChunks},
    {"sweep", sweepBasePrograms},
    {"concert pitch", checkConcertPitch},
    {"accumulating process", checkAccumulatingProcess},
    {"unusual host", checkUnusualHost},
    {"wild calls", checkWildCalls},
    {"another thread", checkRenderingWhileAnotherThreadChanges},
};

// False (after the usage line) for an argument it does not know. The host
// writes InstallPath as soon as --set-install is read.
bool parseOptions(int argc, char** argv, Options& o) {
    o.dllPath = exeFolder() + "\\Ivorel.dll";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--dll" && i + 1 < argc) {
            o.dllPath = argv[++i];
        } else if (a == "--data" && i + 1 < argc) {
            o.dataFolder = argv[++i];
        } else if (a == "--sweep" && i + 1 < argc) {
            o.sweepPath = argv[++i];
        } else if (a == "--dump" && i + 1 < argc) {
            o.dumpPath = argv[++i];
        } else if (a == "--no-data") {
            o.noData = true;
        } else if (a == "--set-install" && i + 1 < argc) {
            const std::string folder = argv[++i];
            check(setInstallPath(folder), "host writes InstallPath", folder);
        } else {
            std::fprintf(stderr,
                         "usage: wincheck [--dll PATH] [--data FOLDER | --no-data] [--set-install FOLDER] [--sweep "
                         "FILE] [--dump FILE]\n");
            return false;
        }
    }
    return true;
}

// Expected program names: the bank files of the installation folder.
void readExpectedBanks(Context& c) {
    const std::string& dataFolder = c.options.dataFolder;
    if (dataFolder.empty()) return;
    const std::string bankPath = dataFolder + "\\IvorelSoundpack0.bnk";
    const bool read = readFile(bankPath, c.baseBank);
    check(read && c.baseBank.size() == 52224, "host reads the base bank file",
          fmt("%s, %u bytes", bankPath.c_str(), static_cast<unsigned>(c.baseBank.size())));
    // Programs 256 * n .. 256 * n + 255 come from soundpack n when the installation holds it.
    for (int n = 1; n <= 3; ++n) readFile(dataFolder + fmt("\\IvorelSoundpack%d.bnk", n), c.soundpacks[n]);
    // The controller map is written when the instance is destroyed: start without one.
    DeleteFileA((dataFolder + "\\cm.inf").c_str());
}

// The two entry points: a host that answers version 0 is refused; "main"
// gives a working instance too.
void checkEntryPoints(Context& c) {
    check(c.entry != nullptr, "export VSTPluginMain");
    check(c.mainEntry != nullptr, "export main");
    if (!c.entry || !c.mainEntry) return;
    check(c.mainEntry(&oldHost) == nullptr, "very old host (version 0) refused");
    vst::Effect* viaMain = c.mainEntry(&host);
    check(viaMain != nullptr && viaMain->magic == vst::kEffectMagic, "instance through main");
    if (viaMain) call(viaMain, vst::effClose);
}

// Once the instance has been closed and the library freed: the controller
// map was written into the installation folder.
void checkControllerMapWritten(const Context& c) {
    if (c.options.dataFolder.empty()) return;
    const std::string mapPath = c.options.dataFolder + "\\cm.inf";
    std::vector<char> map;
    const bool read = readFile(mapPath, map);
    check(read && map.size() == 180, "controller map written to the installation folder",
          fmt("%s, %u bytes", mapPath.c_str(), static_cast<unsigned>(map.size())));
}

}  // namespace

int main(int argc, char** argv) {
    SetUnhandledExceptionFilter(crashFilter);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);

    Context c;
    if (!parseOptions(argc, argv, c.options)) return 2;
    std::printf("plug-in: %s\n", c.options.dllPath.c_str());
    readExpectedBanks(c);

    HMODULE lib = LoadLibraryA(c.options.dllPath.c_str());
    check(lib != nullptr, "LoadLibrary", lib ? std::string() : fmt("error %lu", GetLastError()));
    if (!lib) return 2;
    c.entry = reinterpret_cast<vst::EntryProc>(reinterpret_cast<void*>(GetProcAddress(lib, "VSTPluginMain")));
    c.mainEntry = reinterpret_cast<vst::EntryProc>(reinterpret_cast<void*>(GetProcAddress(lib, "main")));
    checkEntryPoints(c);
    if (!c.entry) return 2;

    c.e = c.entry(&host);
    check(c.e != nullptr, "VSTPluginMain returns an effect");
    if (!c.e) return 1;
    for (const Step& step : kSteps) {
        crashStep = step.name;
        step.run(c);
    }
    crashStep = nullptr;

    call(c.e, vst::effStopProcess);
    call(c.e, vst::effMainsChanged, 0, 0);
    call(c.e, vst::effClose);
    FreeLibrary(lib);
    checkControllerMapWritten(c);
    return finish();
}
