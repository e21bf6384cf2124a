/*
 * Parses a SoundFont 2 image held in memory and turns one chosen preset into zones with float
 * audio and ready playing values. Parsing comes first: it fills the sample, instrument and preset
 * lists and keeps a pointer into the caller's buffer, which must stay valid for as long as zones
 * are fetched. Links between the lists are range-checked there, so the later steps index without
 * checks. Resolving then crosses a preset's zones with those of the instruments they link to and
 * adds up their generators; both the preset listing and the zone export build on that. The export
 * finally checks frame bounds, copies or shares the audio and converts units.
 */
#include "tools/import/Sf2Reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <utility>

namespace import {
namespace {

// Generator numbers used here.
enum Gen : int {
    // The values index the generator arrays directly, so they have to equal the operator numbers
    // in the file.
    kStartOffset = 0,
    kEndOffset = 1,
    kLoopStartOffset = 2,
    kLoopEndOffset = 3,
    kStartCoarse = 4,
    kEndCoarse = 12,
    kPan = 17,
    kAttackVol = 34,
    kHoldVol = 35,
    kDecayVol = 36,
    kSustainVol = 37,
    kKeyToHold = 39,
    kKeyToDecay = 40,
    kInstrument = 41,
    kKeyRange = 43,
    kVelRange = 44,
    kLoopStartCoarse = 45,
    kAttenuation = 48,
    kLoopEndCoarse = 50,
    kCoarseTune = 51,
    kFineTune = 52,
    kSampleId = 53,
    kSampleModes = 54,
    kExclusiveClass = 57,
    kScaleTuning = 56,
    kRootKey = 58,
    // Length of the generator arrays; readZones drops operators from this number up, which keeps
    // the indexing in range.
    kNumGens = 64
};

// Assembled byte by byte, so neither the host's byte order nor the alignment of the pointer
// matters.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The bytes are widened to unsigned before shifting, as a top byte of 0x80 or more would otherwise
// be shifted into the sign bit of an int.
uint32_t u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
// Names sit in fixed 20-byte fields that need not end in a zero, hence the length limit. Bytes
// outside printable ASCII become '_', and padding spaces at the end are cut, so the result may be
// empty.
std::string name20(const uint8_t* p) {
    std::size_t n = 0;
    while (n < 20 && p[n] != 0) ++n;
    std::string s(reinterpret_cast<const char*>(p), n);
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '_';
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// A view into the parsed buffer; it owns nothing.
struct Chunk {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

// Walks the sub-chunks of [p, p + size); false when one runs past the end.
template <typename F>
bool forEachChunk(const uint8_t* p, std::size_t size, F&& f) {
    std::size_t pos = 0;
    // Fewer than 8 bytes left over cannot hold a chunk header and are ignored rather than
    // reported.
    while (pos + 8 <= size) {
        const uint32_t len = u32(p + pos + 4);
        // Compared by subtraction, because pos + 8 + len could wrap where size_t has 32 bits; the
        // loop condition guarantees that size - pos - 8 is not negative.
        if (len > size - pos - 8) return false;
        f(std::string(reinterpret_cast<const char*>(p + pos), 4), Chunk{p + pos + 8, len});
        // Chunks are padded to even length: a chunk of 5 bytes advances by 8 + 5 + 1 = 14. If the
        // pad byte of the last chunk is absent, pos ends one past size and the loop simply stops.
        pos += 8 + static_cast<std::size_t>(len) + (len & 1u);
    }
    return true;
}

// Counted in resolve before stereo pairs are merged.
constexpr std::size_t kMaxResolvedZones = 4096;
constexpr uint64_t kMaxCopiedFrames = uint64_t(1) << 28;  // 1 GiB of source audio as floats

// Generators the import does not carry over, by what they do.
const std::pair<int, const char*> kIgnoredGenerators[] = {
    {5, "modulation LFO"},
    {6, "vibrato LFO"},
    {7, "modulation envelope"},
    {8, "filter"},
    {9, "filter"},
    {10, "modulation LFO"},
    {11, "modulation envelope"},
    {13, "modulation LFO"},
    {15, "chorus send"},
    {16, "reverb send"},
    {21, "modulation LFO"},
    {22, "modulation LFO"},
    {23, "vibrato LFO"},
    {24, "vibrato LFO"},
    {25, "modulation envelope"},
    {26, "modulation envelope"},
    {27, "modulation envelope"},
    {28, "modulation envelope"},
    {29, "modulation envelope"},
    {30, "modulation envelope"},
    {38, "volume envelope release (the program's Release applies)"},
    {46, "fixed key"},
    {47, "fixed velocity"},
};

// Converts to seconds, 1200 units per doubling: 0 gives 1 s, 1200 gives 2 s and -12000 gives
// 2^-10, about 1 ms. Clamping comes first because the sums passed in may lie far outside the
// format's range.
double timecents(int tc, int low, int high) { return std::pow(2.0, std::clamp(tc, low, high) / 1200.0); }

}  // namespace

// One instrument zone as played through one preset zone: the intersected key and velocity ranges
// and the generators added up. The set flags tell a generator given in the file from a default;
// presetZones uses them to report what it ignores.
struct Sf2File::Resolved {
    int sample = -1;
    int keyLow = 0, keyHigh = 127, velLow = 0, velHigh = 127;
    int32_t sum[kNumGens] = {};  // instrument value plus preset value
    bool set[kNumGens] = {};
    bool merged = false;  // the right half of a stereo pair, mixed into its left half
    int channel = 0;      // 1 or 2: the left or right half of a stereo pair kept apart
    int partner = -1;     // sample of the right half, -1 for a mono zone
    int32_t partnerSum[kNumGens] = {};
};

// Replaces whatever an earlier call loaded. After a failure the lists may be partly filled, so the
// object should not be used until a later parse succeeds. No sample frames are read here, just
// their position and number.
bool Sf2File::parse(const uint8_t* data, std::size_t size, std::string& error) {
    presets_.clear();
    instruments_.clear();
    samples_.clear();
    smpl_ = nullptr;
    smplOffset_ = 0;
    smplFrames_ = 0;
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "sfbk", 4) != 0) {
        error = "not a SoundFont 2 file (no RIFF sfbk header)";
        return false;
    }
    // The RIFF size leaves out the 8-byte header but counts the "sfbk" word, hence the 8 and the 4
    // subtracted below. Bytes after the RIFF chunk are tolerated.
    const uint32_t riffSize = u32(data + 4);
    // The lower limit keeps riffSize - 4 from wrapping round to a huge length.
    if (riffSize < 4 || riffSize > size - 8) {
        error = "truncated SoundFont file (the RIFF size says " + std::to_string(riffSize + 8ull) +
                " bytes, the file has " + std::to_string(size) + ")";
        return false;
    }
    std::map<std::string, Chunk> pdta;
    bool haveSdta = false, havePdta = false;
    bool nestedOk = true;  // the lists' own sub-chunks fit inside them
    const bool outerOk = forEachChunk(data + 12, riffSize - 4, [&](const std::string& id, Chunk c) {
        if (id != "LIST" || c.size < 4) return;
        const std::string type(reinterpret_cast<const char*>(c.data), 4);
        if (type == "sdta") {
            haveSdta = true;
            // The walk stands left of the && so that it runs even after an earlier list failed,
            // while that failure still sticks.
            nestedOk = forEachChunk(c.data + 4, c.size - 4,
                                    [&](const std::string& sub, Chunk s) {
                                        if (sub == "smpl") {
                                            smpl_ = s.data;
                                            // Position from the start of the file, which is what
                                            // readRange_ is given later.
                                            smplOffset_ = static_cast<uint64_t>(s.data - data);
                                            // Frames have 16 bits; an odd byte at the end is
                                            // dropped.
                                            smplFrames_ = s.size / 2;
                                        }
                                    }) &&
                       nestedOk;
        } else if (type == "pdta") {
            havePdta = true;
            // A table that occurs twice replaces the earlier one.
            nestedOk = forEachChunk(c.data + 4, c.size - 4, [&](const std::string& sub, Chunk s) { pdta[sub] = s; }) &&
                       nestedOk;
        }
    });
    if (!outerOk || !nestedOk) {
        error = "truncated or malformed SoundFont file (a chunk runs past its end)";
        return false;
    }
    if (!haveSdta || !havePdta || !smpl_) {
        error = "malformed SoundFont file (no sample data or no preset data)";
        return false;
    }
    // Record tables: each holds at least its terminal record.
    const struct {
        const char* id;
        uint32_t recordSize;
    } tables[] = {{"phdr", 38}, {"pbag", 4}, {"pgen", 4}, {"inst", 22}, {"ibag", 4}, {"igen", 4}, {"shdr", 46}};
    for (const auto& t : tables) {
        auto it = pdta.find(t.id);
        // Whole records are required because the counts below come from plain division, and at
        // least one record because the loops treat the last one as the terminator.
        if (it == pdta.end() || it->second.size % t.recordSize != 0 || it->second.size / t.recordSize < 1) {
            error = std::string("malformed SoundFont file (table ") + t.id + " missing or of the wrong size)";
            return false;
        }
    }
    const Chunk phdr = pdta["phdr"], pbag = pdta["pbag"], pgen = pdta["pgen"], inst = pdta["inst"], ibag = pdta["ibag"],
                igen = pdta["igen"], shdr = pdta["shdr"];
    // These counts include the terminal record.
    const uint32_t nPhdr = phdr.size / 38, nPbag = pbag.size / 4, nPgen = pgen.size / 4, nInst = inst.size / 22,
                   nIbag = ibag.size / 4, nIgen = igen.size / 4, nShdr = shdr.size / 46;

    // Zones of a header record: bags [bagFirst, bagNext), generators per bag.
    auto readZones = [&](uint32_t bagFirst, uint32_t bagNext, Chunk bags, uint32_t nBags, Chunk gens, uint32_t nGens,
                         int linkGen, uint32_t linkCount, std::vector<Zone>& zones) -> bool {
        // Bag bagNext is read too, as the end of the last zone, so it must exist itself. Equal
        // indices are fine and give a record without zones.
        if (bagFirst > bagNext || bagNext >= nBags) return false;
        for (uint32_t b = bagFirst; b < bagNext; ++b) {
            // A bag stores just its first generator; the next bag's first one is the exclusive
            // end. That end may equal nGens, since it is not itself read.
            const uint32_t g0 = u16(bags.data + 4 * b), g1 = u16(bags.data + 4 * (b + 1));
            if (g0 > g1 || g1 > nGens) return false;
            Zone z;
            for (uint32_t g = g0; g < g1; ++g) {
                const uint16_t oper = u16(gens.data + 4 * g);
                const uint16_t amount = u16(gens.data + 4 * g + 2);
                if (oper >= kNumGens) continue;
                // Stored as signed, which suits most amounts; resolve casts key and velocity
                // ranges back to unsigned. If a generator is repeated in a zone, the last value
                // wins.
                z.gens.value[oper] = static_cast<int16_t>(amount);
                z.gens.set[oper] = true;
                if (static_cast<int>(oper) == linkGen) {
                    // This check lets resolve use the link as an index without testing it again.
                    if (amount >= linkCount) return false;
                    z.link = amount;
                }
            }
            // Only the first zone may be global; a later zone without a link is ignored.
            if (z.link < 0 && b != bagFirst) continue;
            // A first zone kept without a link is the global one; resolve recognises it by its
            // negative link at the front of the list.
            zones.push_back(z);
        }
        return true;
    };

    // Samples, then instruments, then presets: each later list checks its links against the size
    // of the one before. The terminal record is left out, so a link to it is rejected.
    for (uint32_t i = 0; i + 1 < nShdr; ++i) {
        const uint8_t* r = shdr.data + 46 * i;
        Sample s;
        s.name = name20(r);
        s.start = u32(r + 20);
        s.end = u32(r + 24);
        s.loopStart = u32(r + 28);
        s.loopEnd = u32(r + 32);
        s.rate = u32(r + 36);
        s.originalPitch = r[40];
        // Signed cents, added to the fine tuning in presetZones.
        s.correction = static_cast<int8_t>(r[41]);
        s.link = u16(r + 42);
        s.type = u16(r + 44);
        samples_.push_back(s);
    }
    for (uint32_t i = 0; i + 1 < nInst; ++i) {
        const uint8_t* r = inst.data + 22 * i;
        Instrument in;
        in.name = name20(r);
        // The end of the zones is the bag index in the following record, 22 bytes on; for the last
        // instrument the terminal record supplies it.
        if (!readZones(u16(r + 20), u16(r + 22 + 20), ibag, nIbag, igen, nIgen, kSampleId,
                       static_cast<uint32_t>(samples_.size()), in.zones)) {
            error = "malformed SoundFont file (instrument " + std::to_string(i) + " has bad zone indices)";
            return false;
        }
        instruments_.push_back(std::move(in));
    }
    for (uint32_t i = 0; i + 1 < nPhdr; ++i) {
        const uint8_t* r = phdr.data + 38 * i;
        Preset p;
        p.name = name20(r);
        p.program = u16(r + 20);
        p.bank = u16(r + 22);
        // As for instruments, the next 38-byte header gives the end of this preset's bags.
        if (!readZones(u16(r + 24), u16(r + 38 + 24), pbag, nPbag, pgen, nPgen, kInstrument,
                       static_cast<uint32_t>(instruments_.size()), p.zones)) {
            error = "malformed SoundFont file (preset " + std::to_string(i) + " has bad zone indices)";
            return false;
        }
        presets_.push_back(std::move(p));
    }
    return true;
}

// Fills out with the preset's playable zones, replacing its contents. With splitStereo the halves
// of a stereo pair stay separate zones marked by channel; otherwise the right one is folded into
// the left one's partner fields. On failure out holds the zones gathered so far.
bool Sf2File::resolve(const Preset& p, std::vector<Resolved>& out, std::string& error, bool splitStereo) const {
    out.clear();
    // Global zones supply values for the generators that a zone of the same preset or instrument
    // does not set itself.
    const Zone* presetGlobal = !p.zones.empty() && p.zones.front().link < 0 ? &p.zones.front() : nullptr;
    for (const Zone& pz : p.zones) {
        if (pz.link < 0) continue;
        const Instrument& in = instruments_[static_cast<std::size_t>(pz.link)];
        const Zone* instGlobal = !in.zones.empty() && in.zones.front().link < 0 ? &in.zones.front() : nullptr;
        for (const Zone& iz : in.zones) {
            if (iz.link < 0) continue;
            Resolved r;
            r.sample = iz.link;
            Generators inst, pre;
            for (int g = 0; g < kNumGens; ++g) {
                // A zone's own value replaces the global one; the two are not added. Adding
                // happens later, between the instrument and preset levels.
                if (iz.gens.set[g])
                    inst.value[g] = iz.gens.value[g], inst.set[g] = true;
                else if (instGlobal && instGlobal->gens.set[g])
                    inst.value[g] = instGlobal->gens.value[g], inst.set[g] = true;
                if (pz.gens.set[g])
                    pre.value[g] = pz.gens.value[g], pre.set[g] = true;
                else if (presetGlobal && presetGlobal->gens.set[g])
                    pre.value[g] = presetGlobal->gens.value[g], pre.set[g] = true;
            }
            auto range = [](const Generators& gs, int g, int& lo, int& hi) {
                if (!gs.set[g]) return;
                // The low byte is the lowest value and the high byte the highest, and the limits
                // can only narrow. An instrument range of 0x4830 gives keys 48 to 72; a preset
                // range of 0x7F3C, keys 60 to 127, then leaves 60 to 72.
                const uint16_t v = static_cast<uint16_t>(gs.value[g]);
                lo = std::max(lo, static_cast<int>(v & 0xFF));
                hi = std::min(hi, static_cast<int>(v >> 8));
            };
            range(inst, kKeyRange, r.keyLow, r.keyHigh);
            range(pre, kKeyRange, r.keyLow, r.keyHigh);
            range(inst, kVelRange, r.velLow, r.velHigh);
            range(pre, kVelRange, r.velLow, r.velHigh);
            r.keyHigh = std::min(r.keyHigh, 127);
            r.velHigh = std::min(r.velHigh, 127);
            // Ranges that do not overlap mean that no note reaches this combination, so it yields
            // no zone.
            if (r.keyLow > r.keyHigh || r.velLow > r.velHigh) continue;
            // Defaults that are not zero.
            for (int g : {int(kAttackVol), int(kHoldVol), int(kDecayVol), 33, 38}) r.sum[g] = -12000;
            // In cents per key: 100 is ordinary semitone tuning, and other values are reported by
            // presetZones.
            r.sum[kScaleTuning] = 100;
            // Marks that no root key was given; presetZones then falls back on the sample's own
            // pitch.
            r.sum[kRootKey] = -1;
            // Instrument values replace the defaults, so this has to come after them and before
            // the preset's offsets are added.
            for (int g = 0; g < kNumGens; ++g) {
                if (inst.set[g]) r.sum[g] = inst.value[g], r.set[g] = true;
            }
            // Preset values are offsets, except for the sample-only generators.
            const std::set<int> instrumentOnly = {kStartOffset,
                                                  kEndOffset,
                                                  kLoopStartOffset,
                                                  kLoopEndOffset,
                                                  kStartCoarse,
                                                  kEndCoarse,
                                                  kLoopStartCoarse,
                                                  kLoopEndCoarse,
                                                  kSampleModes,
                                                  kRootKey,
                                                  46,
                                                  47,
                                                  57,
                                                  kKeyRange,
                                                  kVelRange,
                                                  kSampleId,
                                                  kInstrument};
            // An offset also applies to a default the instrument left alone: a preset attack of
            // 1200 gives -12000 + 1200 = -10800. The sums have 32 bits, so two 16-bit amounts
            // cannot overflow them.
            for (int g = 0; g < kNumGens; ++g)
                if (pre.set[g] && !instrumentOnly.count(g)) r.sum[g] += pre.value[g], r.set[g] = true;
            const Sample& s = samples_[static_cast<std::size_t>(r.sample)];
            // A single such zone fails the whole preset, instead of leaving a gap in it.
            if (s.type & 0x8000) {
                error = "sample \"" + s.name + "\" is in ROM, which this file does not contain";
                return false;
            }
            out.push_back(r);
            // Far more than a set can hold even after merging; stops a file
            // whose presets multiply into millions of zones.
            if (out.size() > kMaxResolvedZones) {
                error = "preset \"" + p.name + "\" has more than " + std::to_string(kMaxResolvedZones) + " zones";
                return false;
            }
        }
    }
    // Stereo pairs become one zone mixed to mono: a left sample (by its type,
    // or a mono sample panned hard left) and the right one over the same
    // ranges, either linked to it or alike in rate and root (many files leave
    // the link at 0).
    auto isLeft = [&](const Resolved& r) { return (samples_[r.sample].type & 4) || r.sum[kPan] <= -400; };
    // Pan runs from -500 to 500, so 400 means at least 80 % to the side.
    auto isRight = [&](const Resolved& r) { return (samples_[r.sample].type & 2) || r.sum[kPan] >= 400; };
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Zones already paired are passed over, so none ends up in two pairs.
        if (out[i].merged || out[i].partner >= 0 || out[i].channel || !isLeft(out[i])) continue;
        const Sample& a = samples_[static_cast<std::size_t>(out[i].sample)];
        // Starts from 0 rather than i + 1 because a right half may stand before its left one. The
        // first match is taken.
        for (std::size_t j = 0; j < out.size(); ++j) {
            // A zone that counts as both left and right is treated as left, so it cannot also
            // serve as a right half.
            if (j == i || out[j].merged || out[j].partner >= 0 || out[j].channel || !isRight(out[j]) || isLeft(out[j]))
                continue;
            const Sample& b = samples_[static_cast<std::size_t>(out[j].sample)];
            // The link counts only when the sample types confirm the sides as well.
            const bool linked = a.link == out[j].sample && (a.type & 4) && (b.type & 2);
            const bool alike =
                b.rate == a.rate && out[i].sum[kRootKey] == out[j].sum[kRootKey] && b.originalPitch == a.originalPitch;
            if (!(linked || alike) || out[i].keyLow != out[j].keyLow || out[i].keyHigh != out[j].keyHigh ||
                out[i].velLow != out[j].velLow || out[i].velHigh != out[j].velHigh)
                continue;
            if (splitStereo) {  // each half a zone of its own, on its own side
                out[i].channel = 1;
                out[j].channel = 2;
                break;
            }
            out[i].partner = out[j].sample;
            // The right half's generators are kept because its address offsets and pan may differ
            // from the left half's.
            std::memcpy(out[i].partnerSum, out[j].sum, sizeof out[i].partnerSum);
            out[j].merged = true;
            break;
        }
    }
    // Merged halves are removed after the pairing is done, so that the indices i and j stay valid
    // during it.
    out.erase(std::remove_if(out.begin(), out.end(), [](const Resolved& r) { return r.merged; }), out.end());
    return true;
}

std::vector<Sf2PresetInfo> Sf2File::presets() const {
    std::vector<Sf2PresetInfo> list;
    for (const Preset& p : presets_) {
        std::vector<Resolved> zones;
        std::string error;
        // The result is ignored on purpose of listing: a preset that fails to resolve still
        // appears, with the zones gathered up to then. Stereo halves count as two zones here.
        resolve(p, zones, error, true);
        list.push_back({p.name, p.bank, p.program, static_cast<int>(zones.size())});
    }
    std::sort(list.begin(), list.end(), [](const Sf2PresetInfo& a, const Sf2PresetInfo& b) {
        return a.bank != b.bank ? a.bank < b.bank : a.program < b.program;
    });
    return list;
}

// Appends the zones of one preset to out without clearing it. A failure part way leaves the zones
// already appended, so the caller must check the result before using them. If several presets
// share bank and program, the first in file order is taken.
bool Sf2File::presetZones(int bank, int program, ImportResult& out, std::string& error, bool splitStereo) const {
    const Preset* preset = nullptr;
    for (const Preset& p : presets_)
        if (p.bank == bank && p.program == program) {
            preset = &p;
            break;
        }
    if (!preset) {
        error = "no preset " + std::to_string(bank) + ":" + std::to_string(program) + " in the file (see --list)";
        return false;
    }
    std::vector<Resolved> resolved;
    if (!resolve(*preset, resolved, error, splitStereo)) return false;
    out.suggestedName = preset->name;
    // A set, so that a remark arising in many zones is reported once.
    std::set<std::string> ignored;
    // Zones playing the same frames share one copy of the audio.
    std::map<std::string, std::shared_ptr<const SourceAudio>> cache;

    // Frame bounds of one sample under one zone's address offsets.
    struct Bounds {
        int64_t start, end, loopStart, loopEnd;
    };
    auto boundsOf = [&](const Resolved& r, const Sample& s) {
        const int32_t* g = r.sum;
        // Coarse offsets count in steps of 32768 frames: a fine offset of 100 with a coarse one of
        // 2 moves the start by 65636. The sums are 64-bit, as a 32-bit address plus offsets can go
        // below zero or past 32 bits.
        return Bounds{static_cast<int64_t>(s.start) + g[kStartOffset] + 32768ll * g[kStartCoarse],
                      static_cast<int64_t>(s.end) + g[kEndOffset] + 32768ll * g[kEndCoarse],
                      static_cast<int64_t>(s.loopStart) + g[kLoopStartOffset] + 32768ll * g[kLoopStartCoarse],
                      static_cast<int64_t>(s.loopEnd) + g[kLoopEndOffset] + 32768ll * g[kLoopEndCoarse]};
    };
    uint64_t copiedFrames = 0;
    for (const Resolved& r : resolved) {
        const Sample& s = samples_[static_cast<std::size_t>(r.sample)];
        const Bounds b = boundsOf(r, s);
        // Ends are exclusive, so an end equal to smplFrames_ is valid. The check must come before
        // the copy below, which reads the buffer unchecked.
        if (b.start < 0 || b.end <= b.start || b.end > static_cast<int64_t>(smplFrames_)) {
            error = "sample \"" + s.name + "\" runs past the sample data (frames " + std::to_string(b.start) + ".." +
                    std::to_string(b.end) + " of " + std::to_string(smplFrames_) + ")";
            return false;
        }
        if (s.rate < 400 || s.rate > 400000) {
            error = "sample \"" + s.name + "\" has an unusable sample rate of " + std::to_string(s.rate) + " Hz";
            return false;
        }
        const Sample* partner = nullptr;
        Bounds pb{};
        if (r.partner >= 0) {
            Resolved pr;
            // Only the sums are filled in, which is all that boundsOf reads.
            std::memcpy(pr.sum, r.partnerSum, sizeof pr.sum);
            partner = &samples_[static_cast<std::size_t>(r.partner)];
            pb = boundsOf(pr, *partner);
            // A right half of another length or loop cannot be mixed sample by
            // sample: the left half then plays alone, in the middle.
            if (pb.start < 0 || pb.end > static_cast<int64_t>(smplFrames_) || pb.end - pb.start != b.end - b.start ||
                pb.loopStart - pb.start != b.loopStart - b.start || pb.loopEnd - pb.start != b.loopEnd - b.start ||
                partner->rate != s.rate)
                partner = nullptr;
        }
        // Made of the frame ranges after offsets, with "-" for no right half. Loop points are left
        // out, so zones that loop the same frames differently still share the audio.
        const std::string key = std::to_string(b.start) + ":" + std::to_string(b.end) + ":" +
                                (partner ? std::to_string(pb.start) + ":" + std::to_string(pb.end) : std::string("-"));
        // A reference into the map: assigning it below fills the cache entry. A new key starts as
        // a null pointer, which marks audio not yet built.
        std::shared_ptr<const SourceAudio>& audio = cache[key];
        // The frames are added just when the audio is not cached, so a sample used by many zones
        // counts once. A mixed pair counts one half, as it becomes one mono buffer.
        if (!audio && (copiedFrames += static_cast<uint64_t>(b.end - b.start)) > kMaxCopiedFrames) {
            error = "the samples of preset \"" + preset->name + "\" add up to more than 2^28 frames";
            return false;
        }
        // The copy below still reads through smpl_, so the callback has to put the requested bytes
        // where smpl_ points.
        if (!audio && readRange_) {
            // Only the frames this zone plays (and its right half's) are read.
            const auto bytesOf = [&](const Bounds& f, std::string& why) {
                return readRange_(smplOffset_ + 2 * static_cast<uint64_t>(f.start),
                                  2 * static_cast<uint64_t>(f.end - f.start), why);
            };
            if (!bytesOf(b, error) || (partner && !bytesOf(pb, error))) return false;
        }
        if (!audio) {
            auto a = std::make_shared<SourceAudio>();
            a->rate = s.rate;
            const int64_t n = b.end - b.start;
            const int64_t pn = partner ? std::min(n, pb.end - pb.start) : 0;
            a->frames.resize(static_cast<std::size_t>(n));
            for (int64_t i = 0; i < n; ++i) {
                // Scales to -1 up to just below 1: a raw 16384 becomes 0.5.
                float v = static_cast<int16_t>(u16(smpl_ + 2 * (b.start + i))) / 32768.0f;
                // Halving the sum keeps the mix within that range: 0.5 on the left and 0 on the
                // right give 0.25.
                if (i < pn) v = 0.5f * (v + static_cast<int16_t>(u16(smpl_ + 2 * (pb.start + i))) / 32768.0f);
                a->frames[static_cast<std::size_t>(i)] = v;
            }
            audio = a;
        }
        SourceZone z;
        z.keyLow = r.keyLow;
        z.keyHigh = r.keyHigh;
        z.velLow = r.velLow;
        z.velHigh = r.velHigh;
        // The zone's root key comes first, then the sample's original pitch, then key 60 when
        // neither lies within 0 to 127.
        const int root = r.sum[kRootKey] >= 0 && r.sum[kRootKey] <= 127 ? r.sum[kRootKey]
                         : s.originalPitch <= 127                       ? s.originalPitch
                                                                        : 60;
        z.rootKey = root;
        // Preset and instrument values add up beyond the format's ranges
        // (+-120 semitones, +-99 cents): clamped to them.
        z.tune =
            std::clamp(r.sum[kCoarseTune], -120, 120) + (std::clamp(r.sum[kFineTune], -99, 99) + s.correction) / 100.0;
        if (r.sum[kScaleTuning] != 100) ignored.insert("scaleTuning");
        // Attenuation in centibels, scaled by 0.4 as the hardware the format
        // comes from applied it and as SoundFonts are voiced for.
        z.gain = std::pow(10.0, -0.4 * std::clamp(r.sum[kAttenuation], 0, 1440) / 200.0);
        double pan = std::clamp(r.sum[kPan], -500, 500) / 500.0;
        // The mono mix sits halfway between its two sides: pans of -1 and 1 give 0. This applies
        // as well when the right half was rejected above, which is what puts the left half in the
        // middle.
        if (r.partner >= 0) pan = 0.5 * (pan + std::clamp(r.partnerSum[kPan], -500, 500) / 500.0);
        z.pan = pan;
        const int mode = r.sum[kSampleModes] & 3;
        // A loop needs at least two frames and must lie inside the zone's own range; one that does
        // not is dropped and reported, and the zone plays once through.
        z.loop =
            (mode == 1 || mode == 3) && b.loopStart >= b.start && b.loopEnd > b.loopStart + 1 && b.loopEnd <= b.end;
        if ((mode == 1 || mode == 3) && !z.loop) ignored.insert("loop points outside the sample of \"" + s.name + "\"");
        if (z.loop) {
            // Made relative to the first copied frame: a loop at 1500 in a sample starting at 1000
            // becomes 500.
            z.loopStart = static_cast<uint64_t>(b.loopStart - b.start);
            z.loopEnd = static_cast<uint64_t>(b.loopEnd - b.start);
        }
        // Hold and decay can vary by key, but a zone carries a single envelope, so they are taken
        // at its root key. With root 48 and 100 units per key, decay gains 12 * 100 = 1200, which
        // doubles it.
        const int keyShift = 60 - root;
        z.envelope.attack = timecents(r.sum[kAttackVol], -12000, 8000);
        z.envelope.hold = timecents(r.sum[kHoldVol] + r.sum[kKeyToHold] * keyShift, -12000, 5000);
        z.envelope.decay = timecents(r.sum[kDecayVol] + r.sum[kKeyToDecay] * keyShift, -12000, 8000);
        // Centibels to decibels below full level, so the limit of 1440 is 144 dB.
        z.envelope.sustainDb = std::clamp(r.sum[kSustainVol], 0, 1440) / 10.0;
        if (mode == 3) ignored.insert("sampleModes 3 (the part after the loop, played at note-off, is not kept)");
        // An exclusive class chokes the sounding notes of its own class.
        if (r.sum[kExclusiveClass] > 0) z.group = z.offBy = static_cast<uint32_t>(r.sum[kExclusiveClass]);
        // Stays 0 unless resolve kept the halves of a pair apart.
        z.channel = r.channel;
        // Goes by the set flags, so a generator is reported even when its value is 0. Several
        // generators share one description, which the set reduces to one line.
        for (const auto& [g, what] : kIgnoredGenerators)
            if (r.set[g]) ignored.insert(what);
        z.audio = audio;
        z.audioKey = key;
        z.sourceVoices = r.partner >= 0 ? 2 : 1;
        out.zones.push_back(std::move(z));
    }
    for (const std::string& i : ignored) out.ignored.push_back(i);
    return true;
}

}  // namespace import
