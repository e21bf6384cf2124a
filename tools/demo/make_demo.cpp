// Writes the demo piece "Evening Lanterns" as a format 1 Standard MIDI File:
// a tempo track and three parts (chords, melody, bass) in three sections,
// each section selecting its factory program by bank select and program
// change. Usage: ivorel-make-demo OUTPUT.mid
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/content/FactoryPrograms.h"

namespace {

constexpr int kTicks = 480;  // per quarter note
constexpr int kBar = 4 * kTicks;

struct Ev {
    int tick;
    int order;  // note-offs before note-ons at the same tick
    std::vector<uint8_t> bytes;
};

struct Track {
    std::vector<Ev> events;
    void note(int channel, int bar, double beat, double beats, int key, int velocity) {
        const int on = bar * kBar + static_cast<int>(beat * kTicks);
        const int off = on + static_cast<int>(beats * kTicks) - 10;  // a hair of air between notes
        events.push_back({on, 1, {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)}});
        events.push_back({off, 0, {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), 0}});  // note-on with velocity 0
    }
    void chord(int channel, int bar, double beat, double beats, std::initializer_list<int> keys, int velocity) {
        int v = velocity;
        for (int k : keys) note(channel, bar, beat, beats, k, v--);
    }
    void raw(int tick, int order, std::vector<uint8_t> bytes) { events.push_back({tick, order, std::move(bytes)}); }
};

void vlq(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t buf[5];
    int n = 0;
    buf[n++] = v & 0x7F;
    while (v >>= 7) buf[n++] = 0x80 | (v & 0x7F);
    while (n) out.push_back(buf[--n]);
}

std::vector<uint8_t> trackChunk(Track t) {
    std::stable_sort(t.events.begin(), t.events.end(),
                     [](const Ev& a, const Ev& b) { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });
    std::vector<uint8_t> body;
    int last = 0;
    uint8_t running = 0;
    for (const Ev& e : t.events) {
        vlq(body, static_cast<uint32_t>(e.tick - last));
        last = e.tick;
        size_t first = 0;
        if (e.bytes[0] < 0xF0 && e.bytes[0] == running) first = 1;  // running status
        running = e.bytes[0] < 0xF0 ? e.bytes[0] : 0;
        body.insert(body.end(), e.bytes.begin() + first, e.bytes.end());
    }
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> chunk = {'M', 'T', 'r', 'k'};
    for (int s = 24; s >= 0; s -= 8) chunk.push_back(static_cast<uint8_t>(body.size() >> s));
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
}

void meta(Track& t, int tick, uint8_t type, const std::string& text) {
    std::vector<uint8_t> b = {0xFF, type};
    vlq(b, static_cast<uint32_t>(text.size()));
    b.insert(b.end(), text.begin(), text.end());
    t.raw(tick, 0, b);
}

void tempo(Track& t, int tick, double bpm) {
    const uint32_t us = static_cast<uint32_t>(60000000.0 / bpm);
    t.raw(tick, 0, {0xFF, 0x51, 0x03, static_cast<uint8_t>(us >> 16), static_cast<uint8_t>(us >> 8), static_cast<uint8_t>(us)});
}

int programNumber(const char* name) {
    const auto& list = content::factoryPrograms();
    for (size_t i = 0; i < list.size(); ++i)
        if (std::string(list[i].record.name) == name) return static_cast<int>(i);
    std::fprintf(stderr, "ivorel-make-demo: no factory program named %s\n", name);
    std::exit(1);
}

// Bank select (group) and program change (position) on channel 1, a little
// before the section starts so the instrument has its sample set ready.
void selectProgram(Track& t, int bar, const char* name) {
    const int p = programNumber(name);
    const int tick = std::max(0, bar * kBar - kTicks / 4);
    t.raw(tick, 0, {0xB0, 0x00, static_cast<uint8_t>(p / 64)});
    t.raw(tick, 0, {0xC0, static_cast<uint8_t>(p % 64)});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ivorel-make-demo OUTPUT.mid\n");
        return 2;
    }
    Track conductor, chords, melody, bass;
    meta(conductor, 0, 0x03, "Evening Lanterns");
    meta(conductor, 0, 0x01, "Ivorel factory demo");
    conductor.raw(0, 0, {0xFF, 0x58, 0x04, 4, 2, 24, 8});  // 4/4
    tempo(conductor, 0, 88);
    tempo(conductor, 15 * kBar, 80);  // a ritardando into the last chord
    tempo(conductor, 15 * kBar + 2 * kTicks, 70);
    chords.raw(0, 0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7});  // a "general MIDI on" message hosts skip

    // Section A, bars 0-5: tine piano with chorus.
    selectProgram(chords, 0, "Tine Chorus");
    const std::vector<std::vector<int>> aChords = {
        {57, 60, 64, 67}, {53, 57, 60, 64}, {55, 59, 60, 64}, {55, 59, 62, 67}, {53, 57, 60, 62}, {52, 56, 59, 62}};
    const int aBass[] = {45, 41, 48, 43, 38, 40};
    for (int b = 0; b < 6; ++b) {
        const auto& c = aChords[b];
        chords.chord(0, b, 0, 2.5, {c[0], c[1], c[2], c[3]}, 72);
        if (b < 5) chords.chord(0, b, 3.5, 0.5, {c[1], c[2], c[3]}, 58);
        bass.note(2, b, 0, 1.5, aBass[b], 86);
        bass.note(2, b, 2, 1.0, aBass[b] + 7, 70);
        if (b < 5) bass.note(2, b, 3, 0.5, aBass[b] + 12, 64);
    }
    struct N {
        int bar;
        double beat, len;
        int key, vel;
    };
    const N aMelody[] = {
        {0, 0, 1, 76, 92}, {0, 1, 0.5, 74, 80}, {0, 1.5, 0.5, 72, 82}, {0, 2, 2, 69, 88},
        {1, 0, 1.5, 72, 90}, {1, 1.5, 0.5, 69, 78}, {1, 2, 1, 67, 80}, {1, 3, 1, 69, 84},
        {2, 0, 2, 76, 96}, {2, 2, 1, 79, 90}, {2, 3, 1, 76, 84},
        {3, 0, 3, 74, 92},
        {4, 0, 1, 77, 94}, {4, 1, 0.5, 76, 84}, {4, 1.5, 0.5, 74, 82}, {4, 2, 1, 72, 86}, {4, 3, 1, 69, 80},
        {5, 0, 2, 71, 90}, {5, 2, 1.0, 68, 84},
    };
    for (const N& n : aMelody) melody.note(1, n.bar, n.beat, n.len, n.key, n.vel);

    // Section B, bars 6-11: string section, sustained chords and a long line.
    selectProgram(chords, 6, "String Section");
    const std::vector<std::vector<int>> bChords = {{57, 60, 64}, {57, 60, 65}, {55, 60, 64}, {55, 59, 62}, {57, 62, 65}, {56, 59, 64}};
    const int bBass[] = {45, 41, 48, 43, 38, 40};
    for (int b = 0; b < 6; ++b) {
        const auto& c = bChords[b];
        // The last bar ends early: a program change cuts whatever still sounds.
        const double len = b == 5 ? 2.0 : 3.9;
        chords.chord(0, 6 + b, 0, len, {c[0], c[1], c[2]}, 70);
        bass.note(2, 6 + b, 0, len, bBass[b], 78);
    }
    const N bMelody[] = {
        {6, 0, 3, 81, 84}, {6, 3, 1, 79, 76},
        {7, 0, 2, 81, 86}, {7, 2, 2, 84, 90},
        {8, 0, 4, 79, 88},
        {9, 0, 2, 74, 82}, {9, 2, 1, 76, 80}, {9, 3, 1, 79, 82},
        {10, 0, 3, 77, 86}, {10, 3, 1, 76, 78},
        {11, 0, 2.0, 76, 84},
    };
    for (const N& n : bMelody) melody.note(1, n.bar, n.beat, n.len, n.key, n.vel);

    // Section C, bars 12-15: marimba arpeggios, the theme once more, a last chord.
    selectProgram(chords, 12, "Marimba Hall");
    const std::vector<std::vector<int>> cArps = {{57, 64, 69, 72}, {53, 60, 65, 69}, {55, 62, 67, 71}};
    for (int b = 0; b < 3; ++b) {
        for (int i = 0; i < 8; ++i) {
            const auto& a = cArps[b];
            const int k = a[i < 4 ? i : 7 - i];
            chords.note(0, 12 + b, i * 0.5, 0.5, k, i % 2 ? 64 : 76);
        }
        bass.note(2, 12 + b, 0, 2, (b == 0 ? 45 : b == 1 ? 41 : 43), 84);
        bass.note(2, 12 + b, 2, 2, (b == 0 ? 40 : b == 1 ? 48 : 50), 74);
    }
    const N cMelody[] = {
        {12, 0, 1, 76, 96}, {12, 1, 0.5, 74, 84}, {12, 1.5, 0.5, 72, 86}, {12, 2, 2, 69, 92},
        {13, 0, 1.5, 72, 94}, {13, 1.5, 0.5, 69, 82}, {13, 2, 1, 67, 84}, {13, 3, 1, 69, 88},
        {14, 0, 2, 74, 96}, {14, 2, 2, 71, 88},
    };
    for (const N& n : cMelody) melody.note(1, n.bar, n.beat, n.len, n.key, n.vel);
    chords.chord(0, 15, 0, 4, {55, 60, 64}, 66);
    melody.note(1, 15, 0.5, 3.5, 72, 74);
    bass.note(2, 15, 0, 4, 48, 72);

    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 4, kTicks >> 8, kTicks & 0xFF};
    for (Track* t : {&conductor, &chords, &melody, &bass}) {
        std::vector<uint8_t> c = trackChunk(*t);
        file.insert(file.end(), c.begin(), c.end());
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!out) {
        std::fprintf(stderr, "ivorel-make-demo: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("wrote %s (%zu bytes)\n", argv[1], file.size());
    return 0;
}
