// ivorel-play: the instrument as a standalone JACK client. It loads the
// plug-in through its binary interface (the host shared with the offline
// renderer), plays MIDI from its midi_in port into out_1/out_2 at the server's
// rate and period, shows the editor in a window of its own and keeps the bank
// between runs.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits.h>
#include <memory>
#include <string>
#include <vector>

#include "core/base/FileRead.h"
#include "tools/host/CommandLine.h"
#include "tools/host/VstHost.h"
#ifdef IVOREL_PLAY_EDITOR
#include "tools/host/HostWindow.h"
#endif

using ivorel::host::executableFolder;
using ivorel::host::parseInt;

namespace {

constexpr size_t kMaxEventsPerPeriod = 1024;  // more MIDI events in one period are dropped
constexpr size_t kBankChunkBytes = 208896;
constexpr int kEditorIdleMs = 30;  // editor redraw and input rate, about 33 Hz
constexpr int kTimingBinUs = 5;    // callback-time histogram: 5 us bins
constexpr int kTimingBins = 4000;  // up to 20 ms

// The handler does nothing but set this flag, because few library calls are allowed inside a
// signal handler. The main loop in run() tests it once per turn, so a stop waits for about one
// kEditorIdleMs at most before the orderly shutdown begins.
volatile sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

struct Options {
    std::string plugin, install, bank, state, name = "ivorel-play";
    // -1 means that no program was asked for, and run() then leaves the selection alone. In the
    // strings, empty means not given; run() fills in plugin and state after parsing.
    int program = -1;
    bool noEditor = false, connect = false, timing = false;
    double seconds = 0.0;  // 0: until stopped
};

void usage(FILE* to) {
    std::fputs(
        "usage: ivorel-play [options]\n"
        "Plays the instrument as a JACK client: MIDI in at midi_in, audio out at out_1 and out_2.\n"
        "options:\n"
        "  --plugin PATH      VST 2 library (default: Ivorel.so beside this program)\n"
        "  --install FOLDER   installation folder of the instrument (sets IVOREL_INSTALL_PATH)\n"
        "  --bank FILE        bank file loaded at start (replaces the saved state's bank)\n"
        "  --program N        select program N (0-based) at start (default: the program\n"
        "                     the last run was left on)\n"
        "  --connect          connect the outputs to the system playback ports and every\n"
        "                     MIDI hardware port to midi_in\n"
        "  --no-editor        run without the editor window\n"
        "  --name NAME        JACK client name (default ivorel-play)\n"
        "  --state FILE       state file (default ~/.config/Kalvo/ivorel-play.state); the\n"
        "                     current program is kept beside it in FILE.program\n"
        "  --seconds S        stop after S seconds\n"
        "  --timing           on exit, print the audio callback's times per period from the\n"
        "                     first MIDI event on\n"
        "Stop with Ctrl-C (or close the editor window); the bank and the current\n"
        "program are saved as the state.\n",
        to);
}

int fail(const std::string& message, int code = 1) {
    std::fprintf(stderr, "ivorel-play: %s\n", message.c_str());
    return code;
}

std::string defaultStatePath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"))
        base = std::string(home) + "/.config";
    else
        return "";
    return base + "/Kalvo/ivorel-play.state";
}

// Returns 0 to go on, 2 on a usage error, -1 after --help.
int parseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        auto need = [&]() {
            if (!hasValue) fail("option " + a + " needs a value", 2);
            return hasValue;
        };
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return -1;
        } else if (a == "--no-editor") {
            o.noEditor = true;
        } else if (a == "--connect") {
            o.connect = true;
        } else if (a == "--timing") {
            o.timing = true;
        } else if (a == "--plugin" || a == "--install" || a == "--bank" || a == "--state" || a == "--name") {
            if (!need()) return 2;
            std::string& target = a == "--plugin"    ? o.plugin
                                  : a == "--install" ? o.install
                                  : a == "--bank"    ? o.bank
                                  : a == "--state"   ? o.state
                                                     : o.name;
            target = argv[++i];
        } else if (a == "--program") {
            if (!need()) return 2;
            if (!parseInt(argv[++i], 0, 1 << 20, o.program)) return fail("--program needs a program number", 2);
        } else if (a == "--seconds") {
            if (!need()) return 2;
            char* end = nullptr;
            o.seconds = std::strtod(argv[++i], &end);
            if (!end || *end || !(o.seconds > 0.0) || o.seconds > 1e7)
                return fail("--seconds needs a positive number", 2);
        } else {
            return fail("unknown argument " + a + " (see --help)", 2);
        }
    }
    return 0;
}

// Reads a regular file without waiting (a FIFO is refused), at most one
// byte more than a whole bank so that longer files show as such.
bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
    return ivorel::readRegularFile(path, kBankChunkBytes + 1, bytes);
}

// A state file holds the bank chunk the plug-in handed out when the last run
// ended: 1024 records of 204 bytes whose 24-byte names all end in a zero
// byte, as every name the plug-in gives out does. Anything else (another
// file named with --state, a damaged one) is not taken; `why` says why.
bool isSavedBank(const std::vector<uint8_t>& state, std::string& why) {
    constexpr size_t kRecordBytes = 204, kNameBytes = 24;
    if (state.size() != kBankChunkBytes) {
        why = (state.size() > kBankChunkBytes ? std::string("more than ") : std::string()) +
              std::to_string(state.size()) + " bytes; a saved bank has 208896";
        return false;
    }
    for (size_t r = 0; r < kBankChunkBytes / kRecordBytes; ++r) {
        const uint8_t* name = state.data() + r * kRecordBytes;
        if (std::find(name, name + kNameBytes, 0) == name + kNameBytes) {
            why = "the name of program " + std::to_string(r + 1) + " does not end within its 24 bytes";
            return false;
        }
    }
    return true;
}

// Written beside the target and renamed over it, so a crash mid-write never
// leaves half a state behind.
bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    const size_t slash = path.rfind('/');
    // The search starts at 1 to pass over the root slash: /a/b/c.state makes /a and then /a/b. The
    // mkdir results are ignored because a folder that exists already also reports an error; a
    // folder that is really missing shows up when fopen fails below.
    if (slash != std::string::npos) {
        // Create the folders on the way (~/.config/Kalvo on a fresh account).
        for (size_t p = path.find('/', 1); p != std::string::npos && p <= slash; p = path.find('/', p + 1))
            ::mkdir(path.substr(0, p).c_str(), 0755);
    }
    const std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        error = "cannot write " + tmp + ": " + std::strerror(errno);
        return false;
    }
    // "&& ok" comes after each call so that every step runs even when an earlier one failed, above
    // all fclose, which would otherwise leak the file. fflush has to precede fsync, which sees
    // only what has left the stdio buffer, and both precede the rename so that the final name
    // never refers to data still waiting to be written.
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = (std::fflush(f) == 0) && ok;
    ok = (fsync(fileno(f)) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    // The temporary file is in the target's own folder, so the rename stays within one file
    // system. If anything fails the old target is still intact. The message is built before
    // std::remove, which could change errno.
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

// The current program is kept beside the bank, as one decimal number in a
// file of its own: the bank state stays the plug-in's bank chunk as it is.
std::string programStatePath(const std::string& state) { return state + ".program"; }

// The saved program number, or -1 when there is none or it is not a number.
int readSavedProgram(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!readFile(path, bytes) || bytes.size() > 16) return -1;
    std::string text(bytes.begin(), bytes.end());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    int program = -1;
    return parseInt(text.c_str(), 0, 1 << 20, program) ? program : -1;
}

// The monotonic clock is unaffected when the wall clock is set. A difference of two readings is
// therefore never negative, which matters because the callback turns it into an index into
// timingBins.
int64_t nowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Everything the audio callback touches; allocated before activation.
struct Player {
    render::VstHost host;
    jack_client_t* client = nullptr;
    jack_port_t* midiIn = nullptr;
    jack_port_t* out[2] = {nullptr, nullptr};
    // 1 for a plug-in with a single output. The callback then copies output 0 to both ports, as
    // min(1, 1 - 1) is 0.
    int channels = 2;
    std::vector<render::VstHost::TimedMidi> events;  // capacity kMaxEventsPerPeriod

    std::atomic<bool> serverGone{false};
    // Once the server has gone the client cannot be closed safely (closing
    // may block), so the callback is fenced off instead: `closing` set by the
    // main thread, `inCallback` counted by the audio thread. Sequentially
    // consistent, unlike the counters below: this pair is a handshake.
    std::atomic<bool> closing{false};
    std::atomic<int> inCallback{0};
    bool playing = false;  // audio thread: timing counts from the first MIDI event on
    std::atomic<uint32_t> periodFrames{0};
    std::atomic<uint64_t> periods{0};
    std::atomic<int64_t> worstNs{0};
    std::atomic<uint32_t> xruns{0};
    std::atomic<uint32_t> droppedEvents{0};
    std::unique_ptr<std::atomic<uint32_t>[]> timingBins;
};

int processCallback(jack_nframes_t frames, void* arg) {
    auto* p = static_cast<Player*>(arg);
    // The count goes up before `closing` is read, while run() sets `closing` before it reads the
    // count. In that order at least one side sees the other: either this call leaves at once, or
    // the main thread sees it inside and waits. Swapping the two steps on either side would let
    // both miss each other.
    p->inCallback.fetch_add(1);
    if (p->closing.load()) {
        p->inCallback.fetch_sub(1);
        return 0;
    }
    // Takes the count down again on whichever return is reached below. The early return above
    // happens before this guard exists, so it has to do so by hand.
    struct Leave {
        Player* p;
        ~Leave() { p->inCallback.fetch_sub(1); }
    } leave{p};
    const int64_t start = nowNs();
    // Port buffers are valid for the current cycle only, so the pointers are fetched in each call
    // and not kept in Player.
    void* midi = jack_port_get_buffer(p->midiIn, frames);
    float* out[2];
    for (int c = 0; c < 2; ++c) out[c] = static_cast<float*>(jack_port_get_buffer(p->out[c], frames));

    const uint32_t count = jack_midi_get_event_count(midi);
    uint32_t next = 0;
    const int block = p->host.blockSize();
    // A period longer than the plug-in's block size (the server's period grew
    // while running) is rendered in pieces of the block size.
    for (jack_nframes_t at = 0; at < frames;) {
        // With a block size of 128 and a period of 300 frames the pieces are 128, 128 and 44
        // frames long, starting at 0, 128 and 256.
        const int n = static_cast<int>(std::min<jack_nframes_t>(static_cast<jack_nframes_t>(block), frames - at));
        size_t used = 0;
        while (next < count) {
            jack_midi_event_t ev;
            if (jack_midi_event_get(&ev, midi, next) != 0) {
                ++next;
                continue;
            }
            // JACK delivers events in time order, so the first one at or beyond the end of this
            // piece ends the scan and stays for a later piece; `next` carries over between pieces.
            // With blocks of 128 frames, an event at 200 stops the first pass and gets frame 72 in
            // the second.
            if (ev.time >= at + static_cast<jack_nframes_t>(n)) break;
            ++next;
            // Channel messages only (notes, controllers, programs, bend).
            if (ev.size < 2 || ev.size > 3 || ev.buffer[0] < 0x80 || ev.buffer[0] >= 0xF0) continue;
            // A full list drops the event and counts it, since growing the vector would allocate
            // memory on the audio thread. The scan goes on, so that surplus events of this piece
            // are consumed here and don't spill into the next one.
            if (used == p->events.size()) {
                p->droppedEvents.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            auto& e = p->events[used++];
            // Offsets count from the start of the piece. An event with a time before `at` is
            // placed at 0, because the unsigned subtraction would wrap round to a huge number.
            e.frame = static_cast<int>(ev.time >= at ? ev.time - at : 0);
            e.bytes[0] = ev.buffer[0];
            e.bytes[1] = ev.buffer[1];
            e.bytes[2] = ev.size == 3 ? ev.buffer[2] : 0;
        }
        // The events go in before process(), as their frame offsets refer to the block that this
        // very call renders.
        p->host.sendEvents(p->events.data(), used);
        p->host.process(n);
        for (int c = 0; c < 2; ++c)
            std::memcpy(out[c] + at, p->host.output(std::min(c, p->channels - 1)), sizeof(float) * n);
        at += static_cast<jack_nframes_t>(n);
    }

    // Once set, this stays set: quiet periods before the first MIDI event are left out of the
    // statistics, while the period that brings that event and all later ones count.
    if (count > 0) p->playing = true;
    if (!p->playing) return 0;
    const int64_t took = nowNs() - start;
    // A separate load and store is enough here because the audio thread is the sole writer. The
    // main thread only reads the value for the report.
    if (took > p->worstNs.load(std::memory_order_relaxed)) p->worstNs.store(took, std::memory_order_relaxed);
    // A callback of 137 us gives 137000 / 5000 = 27, the bin for 135 to 140 us. The minimum keeps
    // long callbacks inside the array.
    const int64_t bin = std::min<int64_t>(took / (kTimingBinUs * 1000), kTimingBins - 1);
    p->timingBins[bin].fetch_add(1, std::memory_order_relaxed);
    p->periods.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// Only the figure for the timing report changes. The plug-in keeps the block size it was loaded
// with, and processCallback cuts a longer period into pieces of that size.
int bufferSizeCallback(jack_nframes_t frames, void* arg) {
    static_cast<Player*>(arg)->periodFrames.store(frames, std::memory_order_relaxed);
    return 0;
}

int xrunCallback(void* arg) {
    static_cast<Player*>(arg)->xruns.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// This runs on a thread of the JACK library, so it just raises the flag; the main loop picks it up
// on its next turn and does the winding down itself.
void shutdownCallback(jack_status_t, const char*, void* arg) {
    static_cast<Player*>(arg)->serverGone.store(true, std::memory_order_relaxed);
}

void quietJack(const char*) {}

void connectToSystem(Player& p) {
    const char* myOut[2] = {jack_port_name(p.out[0]), jack_port_name(p.out[1])};
    if (const char** ports =
            jack_get_ports(p.client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput)) {
        int connected = 0;
        for (int i = 0; ports[i] && i < 2; ++i) connected += jack_connect(p.client, myOut[i], ports[i]) == 0;
        if (ports[0] && !ports[1]) connected += jack_connect(p.client, myOut[1], ports[0]) == 0;
        std::fprintf(stderr, "ivorel-play: outputs connected to %d playback port(s)\n", connected);
        jack_free(ports);
    } else {
        std::fprintf(stderr, "ivorel-play: no system playback ports to connect to\n");
    }
    if (const char** ports =
            jack_get_ports(p.client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsPhysical | JackPortIsOutput)) {
        for (int i = 0; ports[i]; ++i)
            if (jack_connect(p.client, ports[i], jack_port_name(p.midiIn)) == 0)
                std::fprintf(stderr, "ivorel-play: MIDI from %s\n", ports[i]);
        jack_free(ports);
    }
}

// The player of a run whose server went away, still reachable for the
// client's threads (and for leak checkers) until the process ends.
Player* gLeftForClientThreads = nullptr;

void printTiming(const Player& p, double rate) {
    const uint64_t n = p.periods.load(std::memory_order_relaxed);
    if (n == 0) {
        std::printf("timing: no MIDI arrived, nothing measured\n");
        return;
    }
    auto percentile = [&](double q) {
        const uint64_t want = static_cast<uint64_t>(std::ceil(q * static_cast<double>(n)));
        uint64_t seen = 0;
        for (int b = 0; b < kTimingBins; ++b) {
            seen += p.timingBins[b].load(std::memory_order_relaxed);
            if (seen >= want) return (b + 0.5) * kTimingBinUs;
        }
        return kTimingBins * static_cast<double>(kTimingBinUs);
    };
    const uint32_t frames = p.periodFrames.load(std::memory_order_relaxed);
    std::printf(
        "timing (from the first MIDI event on): %llu periods of %u frames (%.0f us each): callback median %.0f us, "
        "99.9%% %.0f us, "
        "worst %.0f us; %u xruns\n",
        static_cast<unsigned long long>(n), frames, frames * 1e6 / rate, percentile(0.5), percentile(0.999),
        p.worstNs.load(std::memory_order_relaxed) / 1000.0, p.xruns.load(std::memory_order_relaxed));
}

// The options' defaults, the installation folder and the bank file named on
// the command line. 0, or the exit status.
int prepare(Options& o, std::vector<uint8_t>& bank) {
    if (o.plugin.empty()) o.plugin = executableFolder() + "/Ivorel.so";
    if (o.state.empty()) o.state = defaultStatePath();
    if (!o.install.empty()) {
        struct stat st;
        if (::stat(o.install.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return fail("installation folder " + o.install + " does not exist");
        setenv("IVOREL_INSTALL_PATH", o.install.c_str(), 1);
    }
    if (!o.bank.empty()) {
        if (!readFile(o.bank, bank)) return fail("cannot read bank file " + o.bank);
        if (bank.size() != kBankChunkBytes && bank.size() != kBankChunkBytes / 4)
            return fail(
                o.bank + " is not a bank file (" +
                (bank.size() > kBankChunkBytes ? std::string("more than 208896") : std::to_string(bank.size())) +
                " bytes; a bank has 208896 or 52224)");
    }
    return 0;
}

// The JACK client, then the plug-in at the server's rate and period, with
// everything the callback uses allocated. 0, or the exit status (the client
// closed again).
int openClientAndPlugin(Player& p, const Options& o, double& rate, jack_nframes_t& period) {
    jack_set_error_function(quietJack);
    jack_set_info_function(quietJack);
    jack_status_t status{};
    p.client = jack_client_open(o.name.c_str(), JackNoStartServer, &status);
    if (!p.client) return fail("no JACK server is running (start one with jackd or qjackctl)");
    rate = jack_get_sample_rate(p.client);
    period = jack_get_buffer_size(p.client);
    p.periodFrames = period;

    std::string error;
    if (!p.host.load(o.plugin, rate, static_cast<int>(std::max<jack_nframes_t>(period, 1)), error)) {
        jack_client_close(p.client);
        return fail(error);
    }
    p.host.setRecordAutomation(false);
    p.host.reserveEvents(kMaxEventsPerPeriod);
    p.events.resize(kMaxEventsPerPeriod);
    p.channels = std::clamp(p.host.numOutputs(), 1, 2);
    if (p.host.numOutputs() < 1) {
        jack_client_close(p.client);
        return fail(o.plugin + " has no audio outputs");
    }
    p.timingBins = std::make_unique<std::atomic<uint32_t>[]>(kTimingBins);
    for (int b = 0; b < kTimingBins; ++b) p.timingBins[b].store(0, std::memory_order_relaxed);
    return 0;
}

// State of the last run first; a bank or program named on the command line
// wins. A file there that is not a saved bank is neither taken nor written
// over (keepStateFile). 0, or the exit status (the client closed).
int restoreState(Player& p, const Options& o, const std::vector<uint8_t>& bank, bool& keepStateFile) {
    std::vector<uint8_t> state;
    keepStateFile = false;
    if (!o.state.empty() && ivorel::pathKind(o.state) != ivorel::PathKind::Missing) {
        std::string why = "not a regular file that reads";
        if (readFile(o.state, state) && isSavedBank(state, why)) {
            p.host.setChunk(state, false);
        } else {
            keepStateFile = true;
            std::fprintf(stderr,
                         "ivorel-play: ignoring %s, which is not a bank this player saved (%s); it is left as it is\n",
                         o.state.c_str(), why.c_str());
        }
    }
    if (!bank.empty()) p.host.setChunk(bank, false);
    // The program the last run was left on, unless one is named.
    if (o.program < 0 && !o.state.empty()) {
        const int saved = readSavedProgram(programStatePath(o.state));
        if (saved >= 0 && saved < p.host.effect()->numPrograms) p.host.setProgram(saved);
    }
    if (o.program >= 0) {
        if (o.program >= p.host.effect()->numPrograms) {
            jack_client_close(p.client);
            return fail("program " + std::to_string(o.program) + " does not exist (the plug-in has " +
                            std::to_string(p.host.effect()->numPrograms) + ")",
                        2);
        }
        p.host.setProgram(o.program);
    }
    return 0;
}

// Ports, callbacks and signal handlers; then the plug-in resumes and the
// client starts (connected to the system ports when asked). 0, or the exit
// status (the client closed).
int startClient(Player& p, const Options& o) {
    p.midiIn = jack_port_register(p.client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    p.out[0] = jack_port_register(p.client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    p.out[1] = jack_port_register(p.client, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (!p.midiIn || !p.out[0] || !p.out[1]) {
        jack_client_close(p.client);
        return fail("cannot register the JACK ports");
    }
    jack_set_process_callback(p.client, processCallback, &p);
    jack_set_buffer_size_callback(p.client, bufferSizeCallback, &p);
    jack_set_xrun_callback(p.client, xrunCallback, &p);
    jack_on_info_shutdown(p.client, shutdownCallback, &p);

    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    p.host.resume();
    if (jack_activate(p.client) != 0) {
        p.host.unload();
        jack_client_close(p.client);
        return fail("cannot activate the JACK client");
    }
    if (o.connect) connectToSystem(p);
    return 0;
}

#ifdef IVOREL_PLAY_EDITOR
// The editor in a window of its own, unless asked not to or it cannot open
// (then the player runs without it and says why).
std::unique_ptr<render::HostWindow> openEditorWindow(Player& p, const Options& o) {
    std::unique_ptr<render::HostWindow> window;
    if (o.noEditor || !p.host.hasEditor()) return window;
    int w = 0, h = 0;
    std::string why;
    if (!p.host.editorSize(w, h)) {
        std::fprintf(stderr, "ivorel-play: the plug-in gives no editor size; running without the editor\n");
    } else if (!(window = render::HostWindow::create("Ivorel", w, h, why))) {
        std::fprintf(stderr, "ivorel-play: %s; running without the editor\n", why.c_str());
    } else if (!p.host.openEditor(window->parentHandle())) {
        std::fprintf(stderr, "ivorel-play: the editor did not open; running without it\n");
        window.reset();
    }
    return window;
}
#endif

// Idles the editor (or sleeps) until a signal, the --seconds limit, the
// editor window's close or the server going away. True in the last case.
bool runUntilStopped(Player& p, const Options& o, [[maybe_unused]] void* editorWindow) {
    const auto started = std::chrono::steady_clock::now();
    while (!gStop) {
        if (p.serverGone.load(std::memory_order_relaxed)) return true;
        if (o.seconds > 0.0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() >= o.seconds)
            break;
#ifdef IVOREL_PLAY_EDITOR
        if (auto* window = static_cast<render::HostWindow*>(editorWindow)) {
            pollfd fd{window->connectionFd(), POLLIN, 0};
            poll(&fd, 1, kEditorIdleMs);
            if (window->closeRequested()) break;
            p.host.idleEditor();
            continue;
        }
#endif
        poll(nullptr, 0, kEditorIdleMs);
    }
    return false;
}

// The audio thread stops before anything it uses goes away: the client is
// closed, or, when the server went away (closing may then block), the
// callback is fenced off.
void stopAudio(Player& p, bool serverGone) {
    if (!serverGone) {
        jack_deactivate(p.client);
        jack_client_close(p.client);
        p.client = nullptr;
    } else {
        p.closing.store(true);
        for (int i = 0; i < 200 && p.inCallback.load() > 0; ++i) poll(nullptr, 0, 10);
    }
}

// The bank and the current program for the next run. The exit status:
// `code`, or 1 when a file cannot be written.
int saveState(Player& p, const Options& o, int code) {
    std::string error;
    const std::vector<uint8_t> chunk = p.host.getChunk(false);
    if (chunk.size() == kBankChunkBytes && !writeFileAtomically(o.state, chunk, error)) code = fail(error);
    const std::string number = std::to_string(p.host.program()) + "\n";
    if (!writeFileAtomically(programStatePath(o.state), std::vector<uint8_t>(number.begin(), number.end()), error))
        code = fail(error);
    return code;
}

int run(int argc, char** argv) {
    Options o;
    if (int r = parseArgs(argc, argv, o)) return r < 0 ? 0 : r;
    std::vector<uint8_t> bank;
    if (int r = prepare(o, bank)) return r;

    auto player = std::make_unique<Player>();
    Player& p = *player;
    double rate = 0.0;
    jack_nframes_t period = 0;
    if (int r = openClientAndPlugin(p, o, rate, period)) return r;
    bool keepStateFile = false;
    if (int r = restoreState(p, o, bank, keepStateFile)) return r;
    if (int r = startClient(p, o)) return r;

    void* editorWindow = nullptr;
#ifdef IVOREL_PLAY_EDITOR
    std::unique_ptr<render::HostWindow> window = openEditorWindow(p, o);
    editorWindow = window.get();
#endif
    char programName[64] = {};
    p.host.dispatch(vst::effGetProgramName, 0, 0, programName);
    programName[sizeof programName - 1] = 0;
    std::fprintf(stderr,
                 "ivorel-play: running as JACK client '%s' at %.0f Hz, %u frames per period, program %d \"%s\"\n",
                 jack_get_client_name(p.client), rate, period, p.host.program(), programName);

    const bool serverGone = runUntilStopped(p, o, editorWindow);
    stopAudio(p, serverGone);
#ifdef IVOREL_PLAY_EDITOR
    p.host.closeEditor();
    window.reset();
#endif
    p.host.suspend();
    int code = 0;
    if (serverGone) code = fail("the JACK server went away; stopping");
    if (!o.state.empty() && !keepStateFile) code = saveState(p, o, code);
    if (o.timing) printTiming(p, rate);
    if (const uint32_t dropped = p.droppedEvents.load(std::memory_order_relaxed))
        std::fprintf(stderr, "ivorel-play: %u MIDI events dropped (more than %zu in one period)\n", dropped,
                     kMaxEventsPerPeriod);
    if (serverGone) {
        // The client's threads may still exist: the plug-in and the player
        // stay as they are until the process ends, right after this.
        gLeftForClientThreads = player.release();
        return code;
    }
    p.host.unload();
    return code;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
