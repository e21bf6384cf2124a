// jack_probe: a JACK test client. It connects to another client's midi_in,
// out_1 and out_2 ports, sends note-ons when recording starts, records both
// outputs for a given time, sends the note-offs and writes what it heard to
// a float WAV file. With --wait it only waits until a port exists (exit 0),
// or gives up after the given seconds (exit 1).
//   jack_probe [--program N] TARGET SECONDS OUT.wav|- NOTE...
// (--program sends a program change first and the notes half a second later,
// once the program's sample set is in place; the recording starts with the notes)
//   jack_probe --wait PORT SECONDS
//   jack_probe --connected PORT OTHER   (exit 0 when the two are connected)
#include <jack/jack.h>
#include <jack/midiport.h>
#include <sndfile.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Probe {
    jack_port_t* midiOut = nullptr;
    jack_port_t* in[2] = {nullptr, nullptr};
    std::vector<int> notes;
    std::vector<float> recorded;  // interleaved stereo, sized before activation
    size_t wanted = 0, have = 0;  // frames
    std::atomic<bool> armed{false}, done{false};
    bool notesSent = false, offsSent = false;
    int program = -1;              // program change to send first, -1 for none
    size_t delay = 0, waited = 0;  // frames between the program change and the notes
};

int process(jack_nframes_t frames, void* arg) {
    auto* p = static_cast<Probe*>(arg);
    void* midi = jack_port_get_buffer(p->midiOut, frames);
    jack_midi_clear_buffer(midi);
    if (!p->armed.load(std::memory_order_relaxed) || p->done.load(std::memory_order_relaxed)) return 0;
    if (p->program >= 0) {
        const jack_midi_data_t change[2] = {0xC0, static_cast<jack_midi_data_t>(p->program & 0x7F)};
        jack_midi_event_write(midi, 0, change, 2);
        p->program = -1;
        return 0;
    }
    if (p->waited < p->delay) {
        p->waited += frames;
        return 0;
    }
    if (!p->notesSent) {
        for (int n : p->notes) {
            const jack_midi_data_t on[3] = {0x90, static_cast<jack_midi_data_t>(n), 100};
            jack_midi_event_write(midi, 0, on, 3);
        }
        p->notesSent = true;
    }
    const auto* l = static_cast<const float*>(jack_port_get_buffer(p->in[0], frames));
    const auto* r = static_cast<const float*>(jack_port_get_buffer(p->in[1], frames));
    for (jack_nframes_t i = 0; i < frames && p->have < p->wanted; ++i, ++p->have) {
        p->recorded[2 * p->have] = l[i];
        p->recorded[2 * p->have + 1] = r[i];
    }
    if (p->have >= p->wanted && !p->offsSent) {
        for (int n : p->notes) {
            const jack_midi_data_t off[3] = {0x80, static_cast<jack_midi_data_t>(n), 0};
            jack_midi_event_write(midi, frames - 1, off, 3);
        }
        p->offsSent = true;
        p->done.store(true, std::memory_order_relaxed);
    }
    return 0;
}

int fail(const std::string& m) {
    std::fprintf(stderr, "jack_probe: %s\n", m.c_str());
    return 1;
}

}  // namespace

// One deadline covers both phases, so time spent waiting for the server is taken from the time
// left for the port.
int waitForPort(const std::string& port, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    jack_client_t* c = nullptr;
    while (!c && std::chrono::steady_clock::now() < end) {
        // Without JackNoStartServer a failed open could launch a server itself, and the wait would
        // no longer tell whether the expected one is up.
        c = jack_client_open("port_watch", JackNoStartServer, nullptr);
        if (!c) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!c) return 1;
    bool found = false;
    // The lookup comes before the clock test, so the port is checked at least once even when the
    // server appeared at the last moment.
    while (!(found = jack_port_by_name(c, port.c_str()) != nullptr) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    jack_client_close(c);
    return found ? 0 : 1;
}

void quiet(const char*) {}

// Returns 2 without a server, and 1 both for a port that does not exist and for one that is not
// connected to the other.
int connected(const std::string& a, const std::string& b) {
    jack_client_t* c = jack_client_open("port_check", JackNoStartServer, nullptr);
    if (!c) return 2;
    jack_port_t* port = jack_port_by_name(c, a.c_str());
    const int yes = port && jack_port_connected_to(port, b.c_str());
    jack_client_close(c);
    return yes ? 0 : 1;
}

int main(int argc, char** argv) {
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    if (argc == 4 && std::string(argv[1]) == "--wait") return waitForPort(argv[2], std::atof(argv[3]));
    if (argc == 4 && std::string(argv[1]) == "--connected") return connected(argv[2], argv[3]);
    Probe p;
    if (argc > 2 && std::string(argv[1]) == "--program") {
        p.program = std::atoi(argv[2]) & 0x7F;
        argv += 2;
        argc -= 2;
    }
    if (argc < 5) return fail("usage: jack_probe [--program N] TARGET SECONDS OUT.wav|- NOTE...");
    const std::string target = argv[1];
    const double seconds = std::atof(argv[2]);
    const std::string outPath = argv[3];
    for (int i = 4; i < argc; ++i) p.notes.push_back(std::atoi(argv[i]) & 0x7F);

    jack_status_t status{};
    jack_client_t* c = jack_client_open("jack_probe", JackNoStartServer, &status);
    if (!c) return fail("no JACK server");
    const double rate = jack_get_sample_rate(c);
    p.wanted = static_cast<size_t>(seconds * rate);
    if (p.program >= 0) p.delay = static_cast<size_t>(0.5 * rate);
    p.recorded.assign(p.wanted * 2, 0.0f);
    p.midiOut = jack_port_register(c, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    p.in[0] = jack_port_register(c, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    p.in[1] = jack_port_register(c, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(c, process, &p);
    if (jack_activate(c) != 0) return fail("cannot activate");
    const std::string me = jack_get_client_name(c);
    if (jack_connect(c, (me + ":midi_out").c_str(), (target + ":midi_in").c_str()) != 0 ||
        jack_connect(c, (target + ":out_1").c_str(), (me + ":in_1").c_str()) != 0 ||
        jack_connect(c, (target + ":out_2").c_str(), (me + ":in_2").c_str()) != 0) {
        jack_client_close(c);
        return fail("cannot connect to " + target);
    }
    p.armed = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds + 20.0);
    while (!p.done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Let the note-offs go out before leaving.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    jack_deactivate(c);
    jack_client_close(c);
    if (!p.done) return fail("timed out");
    if (outPath != "-") {
        SF_INFO info{};
        info.samplerate = static_cast<int>(rate);
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* f = sf_open(outPath.c_str(), SFM_WRITE, &info);
        if (!f) return fail("cannot write " + outPath);
        sf_writef_float(f, p.recorded.data(), static_cast<sf_count_t>(p.wanted));
        sf_close(f);
    }
    float peak = 0;
    for (float v : p.recorded) peak = std::max(peak, v < 0 ? -v : v);
    std::printf("recorded %zu frames at %.0f Hz, peak %.4f\n", p.wanted, rate, peak);
    return 0;
}
