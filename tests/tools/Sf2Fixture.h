/*
 * Builds a complete SoundFont in memory and returns it as a byte string; saving it is left to the
 * caller. The samples are laid out first, their frames and headers growing side by side, then each
 * preset adds its records to the preset and instrument tables in one pass. Records point to one
 * another by index or running count, so the order of the appends is what makes the references
 * right. Once the terminal records are in, the tables are wrapped in nested chunks, each size
 * being taken from a finished body.
 */
#pragma once
// Writes small SoundFont 2 files for the importer's tests: one preset per
// instrument, each instrument a list of zones over 16-bit samples.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace sf2fix {

struct Sample {
    std::string name;
    std::vector<int16_t> data;
    uint32_t rate = 44100;
    int root = 60;
    uint32_t loopStart = 0, loopEnd = 0;  // relative to the sample's start
    uint16_t type = 1;                    // 1 mono, 2 right, 4 left
    uint16_t link = 0;
};

struct Zone {
    int keyLow = 0, keyHigh = 127, velLow = 0, velHigh = 127;
    // Index into the samples given to build, which writes their headers in the same order.
    int sample = 0;
    int loopMode = 0;     // sampleModes: 1 loops
    int pan = 0;          // 0.1 % units
    int attenuation = 0;  // centibels
    int coarse = 0, fine = 0;
    int startOffset = 0, endOffset = 0;  // frames added to the sample's bounds
    int exclusiveClass = 0;
};

struct Preset {
    std::string name;
    int bank = 0, program = 0;
    std::vector<Zone> zones;
    // With 2, build writes two identical preset zones that share the one instrument.
    int layers = 1;  // preset zones that each name the instrument
};

// Low byte first, as RIFF wants. Higher bits are dropped, so a negative value keeps its two's
// complement form: -50 becomes CE FF.
inline void put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}
// Copies at most 19 bytes, so the fixed 20-byte field always ends in a zero.
inline void name20(std::string& s, const std::string& n) {
    char b[20] = {};
    std::memcpy(b, n.data(), std::min<std::size_t>(19, n.size()));
    s.append(b, 20);
}
// The stored size leaves out the pad byte: a 5-byte body is stored as 5 but takes 14 bytes with
// header and padding.
inline std::string chunk(const char* id, const std::string& body) {
    std::string s(id, 4);
    put32(s, static_cast<uint32_t>(body.size()));
    s += body;
    if (body.size() & 1) s += '\0';
    return s;
}
inline std::string list(const char* type, const std::string& body) {
    return chunk("LIST", std::string(type, 4) + body);
}

inline std::string build(const std::vector<Sample>& samples, const std::vector<Preset>& presets) {
    std::string smpl, shdr;
    for (const Sample& s : samples) {
        // Counted in frames, not bytes: after a first sample of 100 frames and its 46 zeros, the
        // second starts at 146.
        const uint32_t start = static_cast<uint32_t>(smpl.size() / 2);
        for (int16_t v : s.data) put16(smpl, static_cast<uint16_t>(v));
        for (int i = 0; i < 46; ++i) put16(smpl, 0);  // the 46 zero frames every sample is followed by
        name20(shdr, s.name);
        put32(shdr, start);
        put32(shdr, start + static_cast<uint32_t>(s.data.size()));
        put32(shdr, start + s.loopStart);
        put32(shdr, start + s.loopEnd);
        put32(shdr, s.rate);
        shdr += static_cast<char>(s.root);
        shdr += '\0';
        put16(shdr, s.link);
        put16(shdr, s.type);
    }
    name20(shdr, "EOS");
    // Brings the terminal record to 46 bytes, the length of every sample header.
    shdr.append(26, '\0');

    std::string phdr, pbag, pgen, inst, ibag, igen;
    auto gen = [](std::string& g, int oper, uint32_t amount) {
        put16(g, static_cast<uint32_t>(oper));
        put16(g, amount & 0xFFFF);
    };
    int pbagCount = 0, ibagCount = 0;
    for (std::size_t p = 0; p < presets.size(); ++p) {
        const Preset& pr = presets[p];
        name20(phdr, pr.name);
        put16(phdr, static_cast<uint32_t>(pr.program));
        put16(phdr, static_cast<uint32_t>(pr.bank));
        put16(phdr, static_cast<uint32_t>(pbagCount));
        put32(phdr, 0);
        put32(phdr, 0);
        put32(phdr, 0);
        // Preset zones naming instrument p.
        for (int l = 0; l < pr.layers; ++l) {
            // Index of the zone's first generator, at 4 bytes each, so it must be taken before the
            // zone's generators are appended.
            put16(pbag, static_cast<uint32_t>(pgen.size() / 4));
            put16(pbag, 0);
            gen(pgen, 41, static_cast<uint32_t>(p));
            ++pbagCount;
        }
        name20(inst, pr.name);
        put16(inst, static_cast<uint32_t>(ibagCount));
        for (const Zone& z : pr.zones) {
            put16(ibag, static_cast<uint32_t>(igen.size() / 4));
            put16(ibag, 0);
            // The range goes in one amount, low end in the low byte: keys 60 to 72 give 60 + 72 *
            // 256 = 18492. The format wants the key range first and the velocity range next.
            gen(igen, 43, static_cast<uint32_t>(z.keyLow | (z.keyHigh << 8)));
            gen(igen, 44, static_cast<uint32_t>(z.velLow | (z.velHigh << 8)));
            // Zero is the format's default for this and the optional generators below, so it is
            // left out.
            if (z.startOffset) gen(igen, 0, static_cast<uint32_t>(static_cast<int16_t>(z.startOffset)));
            if (z.endOffset) gen(igen, 1, static_cast<uint32_t>(static_cast<int16_t>(z.endOffset)));
            if (z.pan) gen(igen, 17, static_cast<uint32_t>(static_cast<int16_t>(z.pan)));
            if (z.attenuation) gen(igen, 48, static_cast<uint32_t>(z.attenuation));
            if (z.coarse) gen(igen, 51, static_cast<uint32_t>(static_cast<int16_t>(z.coarse)));
            if (z.fine) gen(igen, 52, static_cast<uint32_t>(static_cast<int16_t>(z.fine)));
            if (z.loopMode) gen(igen, 54, static_cast<uint32_t>(z.loopMode));
            if (z.exclusiveClass) gen(igen, 57, static_cast<uint32_t>(z.exclusiveClass));
            // The sample generator has to close the zone; readers ignore what follows it.
            gen(igen, 53, static_cast<uint32_t>(z.sample));
            ++ibagCount;
        }
    }
    // Terminal records carry the bag and generator counts.
    name20(phdr, "EOP");
    put16(phdr, 0);
    put16(phdr, 0);
    put16(phdr, static_cast<uint32_t>(pbagCount));
    put32(phdr, 0);
    put32(phdr, 0);
    put32(phdr, 0);
    // A zone ends where the next record's index begins, so the last real zone needs this one. The
    // count is taken before the terminal generator is added.
    put16(pbag, static_cast<uint32_t>(pgen.size() / 4));
    put16(pbag, 0);
    gen(pgen, 0, 0);
    name20(inst, "EOI");
    put16(inst, static_cast<uint32_t>(ibagCount));
    put16(ibag, static_cast<uint32_t>(igen.size() / 4));
    put16(ibag, 0);
    gen(igen, 0, 0);

    std::string info;
    {
        std::string ifil;
        put16(ifil, 2);
        put16(ifil, 1);
        // Length 8 keeps one zero after the seven letters.
        info = list("INFO", chunk("ifil", ifil) + chunk("INAM", std::string("Fixture\0\0", 8)));
    }
    // The format fixes the order of these sub-chunks. The two modulator tables hold just their
    // 10-byte terminal record, which matches the zero modulator index in every bag.
    const std::string body =
        std::string("sfbk") + info + list("sdta", chunk("smpl", smpl)) +
        list("pdta", chunk("phdr", phdr) + chunk("pbag", pbag) + chunk("pmod", std::string(10, '\0')) +
                         chunk("pgen", pgen) + chunk("inst", inst) + chunk("ibag", ibag) +
                         chunk("imod", std::string(10, '\0')) + chunk("igen", igen) + chunk("shdr", shdr));
    std::string riff("RIFF");
    put32(riff, static_cast<uint32_t>(body.size()));
    return riff + body;
}

// A sine of `hz` at `rate`, `frames` long, at `amplitude` of full scale.
inline std::vector<int16_t> sine(double hz, uint32_t rate, std::size_t frames, double amplitude = 0.5) {
    std::vector<int16_t> s(frames);
    // The phase starts at zero. An amplitude of up to 1 fits 16 bits; the default 0.5 peaks at
    // 16384.
    for (std::size_t i = 0; i < frames; ++i)
        s[i] = static_cast<int16_t>(std::lround(32767.0 * amplitude * std::sin(2.0 * M_PI * hz * i / rate)));
    return s;
}

}  // namespace sf2fix
