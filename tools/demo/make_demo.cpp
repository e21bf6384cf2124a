// Writes the demo piece "Evening Lanterns" as a format 1 Standard MIDI File
// for a DAW-style render (ivorel-render --tracks): a tempo track and seven
// parts, each on its own track and channel with its own factory program
// (bank select and program change at the start of the track), in four
// sections that hand over to each other without a gap: an intro of pad and
// bells, a groove of keys, bass and drums, a lead over a filter-bank
// texture, and an outro on a long last chord.
// Usage: ivorel-make-demo OUTPUT.mid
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
        events.push_back(
            {on, 1, {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)}});
        events.push_back(
            {off, 0, {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), 0}});  // note-on with velocity 0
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
    t.raw(tick, 0,
          {0xFF, 0x51, 0x03, static_cast<uint8_t>(us >> 16), static_cast<uint8_t>(us >> 8), static_cast<uint8_t>(us)});
}

// The sound of each part: one factory program per track. This table is the
// only place where the demo names programs.
struct PartSound {
    const char* part;
    const char* program;
};
constexpr PartSound kPartSounds[] = {
    {"Pad", "Strings Hall"},                              // string pad in the reverb
    {"Bells", "Bell Tower"},                              // bells with a long tail
    {"Keys", "Tine Phaser"},                              // tine piano through the phaser
    {"Bass", "Round Bass"},      {"Drums", "Drum Room"},  // kit in a room
    {"Lead", "Saw Lead Echo"},                            // saw lead into the delays
    {"Texture", "Moving Bands"},                          // pad through the moving filter banks
};
enum PartIndex { kPad, kBells, kKeys, kBass, kDrums, kLead, kTexture, kPartCount };

int programNumber(const char* name) {
    const auto& list = content::factoryPrograms();
    for (size_t i = 0; i < list.size(); ++i)
        if (std::string(list[i].record.name) == name) return static_cast<int>(i);
    std::fprintf(stderr, "ivorel-make-demo: no factory program named %s\n", name);
    std::exit(1);
}

// Track name, then bank select (group) and program change at the start.
void startPart(Track& t, int channel, const PartSound& sound) {
    meta(t, 0, 0x03, sound.part);
    const int p = programNumber(sound.program);
    t.raw(0, 0, {static_cast<uint8_t>(0xB0 | channel), 0x00, static_cast<uint8_t>(p / 64)});
    t.raw(0, 0, {static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(p % 64)});
}

// The harmony: one chord per bar (root, third, fifth, colour), a minor.
const int kChords[20][4] = {
    {57, 60, 64, 67}, {53, 57, 60, 64}, {48, 52, 55, 59}, {55, 59, 62, 65},  // intro: Am7 Fmaj7 Cmaj7 G7
    {57, 60, 64, 67}, {53, 57, 60, 64}, {48, 52, 55, 59}, {55, 59, 62, 65},  // groove
    {50, 53, 57, 60}, {52, 56, 59, 62},                                      // Dm7 E7
    {57, 60, 64, 67}, {53, 57, 60, 64}, {50, 53, 57, 60}, {52, 56, 59, 62},  // lead
    {57, 60, 64, 67}, {53, 57, 60, 64}, {48, 52, 55, 59}, {55, 59, 62, 65},  // outro
    {53, 57, 60, 64}, {57, 60, 64, 69},                                      // Fmaj7 to A minor
};

struct N {
    int bar;
    double beat, len;
    int key, vel;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ivorel-make-demo OUTPUT.mid\n");
        return 2;
    }
    Track conductor;
    Track parts[kPartCount];
    meta(conductor, 0, 0x03, "Evening Lanterns");
    meta(conductor, 0, 0x01, "Ivorel factory demo, one instance per track");
    conductor.raw(0, 0, {0xFF, 0x58, 0x04, 4, 2, 24, 8});  // 4/4
    tempo(conductor, 0, 96);
    tempo(conductor, 18 * kBar, 88);  // a ritardando into the last chord
    tempo(conductor, 19 * kBar, 76);
    for (int i = 0; i < kPartCount; ++i) startPart(parts[i], i, kPartSounds[i]);
    parts[kPad].raw(0, 0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7});  // a "general MIDI on" message hosts skip

    // Pad: the whole piece, one chord a bar, overlapping into the next so
    // the sound never stops; softer while the groove plays.
    for (int b = 0; b < 19; ++b) {
        const int* c = kChords[b];
        const int v = b < 4 ? 70 : b >= 16 ? 66 : 54;
        parts[kPad].chord(kPad, b, 0, 4.2, {c[0], c[1], c[2]}, v);
    }
    parts[kPad].chord(kPad, 19, 0, 6, {kChords[19][0], kChords[19][1], kChords[19][2]}, 64);

    // Bells: an arpeggio in the intro, single bells in the lead section, the last chord.
    for (int b = 0; b < 4; ++b)
        for (int i = 0; i < 4; ++i) parts[kBells].note(kBells, b, i, 1.0, kChords[b][3 - i % 4] + 12, 64 - 6 * i);
    for (int b = 10; b < 14; ++b) parts[kBells].note(kBells, b, 0, 2, kChords[b][1] + 24, 52);
    for (int b = 16; b < 19; ++b) parts[kBells].note(kBells, b, 2, 2, kChords[b][2] + 12, 56);
    parts[kBells].note(kBells, 19, 0.5, 5, 81, 60);

    // Keys: pushed chords through groove and lead, from bar 4 to the outro.
    for (int b = 4; b < 18; ++b) {
        const int* c = kChords[b];
        parts[kKeys].chord(kKeys, b, 0, 1.4, {c[1], c[2], c[3]}, 76);
        parts[kKeys].chord(kKeys, b, 1.5, 1.0, {c[1], c[2], c[3]}, 62);
        parts[kKeys].chord(kKeys, b, 2.5, 1.4, {c[0] + 12, c[1] + 12, c[3]}, 70);
    }
    parts[kKeys].chord(kKeys, 18, 0, 4, {65, 69, 72}, 66);
    parts[kKeys].chord(kKeys, 19, 0, 5, {64, 69, 72}, 62);

    // Bass: roots and fifths from bar 4, a long low A at the end.
    for (int b = 4; b < 19; ++b) {
        const int root = kChords[b][0] - 24 + (kChords[b][0] < 52 ? 12 : 0);
        parts[kBass].note(kBass, b, 0, 1.5, root, 92);
        parts[kBass].note(kBass, b, 1.5, 0.5, root, 70);
        parts[kBass].note(kBass, b, 2, 1.0, root + 7, 80);
        parts[kBass].note(kBass, b, 3, 0.5, root + 12, 72);
        parts[kBass].note(kBass, b, 3.5, 0.5, root + 7, 66);
    }
    parts[kBass].note(kBass, 19, 0, 5, 33, 84);

    // Drums: bars 4 to 17, kick, snare and hats, a fill into the lead and the outro.
    for (int b = 4; b < 18; ++b) {
        parts[kDrums].note(kDrums, b, 0, 0.5, 36, 100);
        parts[kDrums].note(kDrums, b, 2, 0.5, 36, 90);
        if (b % 2) parts[kDrums].note(kDrums, b, 2.5, 0.5, 36, 70);
        parts[kDrums].note(kDrums, b, 1, 0.5, 38, 88);
        parts[kDrums].note(kDrums, b, 3, 0.5, 38, 92);
        for (int i = 0; i < 8; ++i)
            parts[kDrums].note(kDrums, b, i * 0.5, 0.4, i == 7 && b % 4 == 3 ? 46 : 42, i % 2 ? 48 : 64);
    }
    for (double beat : {2.0, 2.5, 3.0, 3.25, 3.5, 3.75})
        parts[kDrums].note(kDrums, 9, beat, 0.25, beat < 3 ? 45 : 41, 84);
    parts[kDrums].note(kDrums, 10, 0, 2, 52, 80);  // crash into the lead
    parts[kDrums].note(kDrums, 16, 0, 2, 52, 76);

    // Lead: bars 10 to 15 over the keys, then an answer in the outro.
    const N lead[] = {
        {10, 0, 1.5, 76, 96},   {10, 1.5, 0.5, 74, 84}, {10, 2, 1, 72, 88},     {10, 3, 1, 69, 84},
        {11, 0, 2, 72, 92},     {11, 2, 1, 74, 86},     {11, 3, 1, 76, 88},     {12, 0, 1.5, 77, 96},
        {12, 1.5, 0.5, 76, 84}, {12, 2, 2, 74, 90},     {13, 0, 1, 71, 88},     {13, 1, 1, 74, 86},
        {13, 2, 2, 80, 94},     {14, 0, 1.5, 81, 98},   {14, 1.5, 0.5, 79, 86}, {14, 2, 1, 76, 90},
        {14, 3, 1, 72, 86},     {15, 0, 3, 77, 92},     {15, 3, 1, 76, 84},     {16, 0, 2, 76, 84},
        {16, 2, 2, 72, 80},     {17, 0, 3, 74, 82},
    };
    for (const N& n : lead) parts[kLead].note(kLead, n.bar, n.beat, n.len, n.key, n.vel);

    // Texture: long chords through the filter banks under the lead, into the outro.
    for (int b = 10; b < 18; b += 2) {
        const int* c = kChords[b];
        parts[kTexture].chord(kTexture, b, 0, 8.2, {c[0] - 12, c[2], c[3] + 12}, 58);
    }
    parts[kTexture].chord(kTexture, 18, 0, 9, {45, 64, 76}, 54);

    std::vector<uint8_t> file = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, static_cast<uint8_t>(kPartCount + 1), kTicks >> 8, kTicks & 0xFF};
    std::vector<Track*> all = {&conductor};
    for (Track& t : parts) all.push_back(&t);
    for (Track* t : all) {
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
