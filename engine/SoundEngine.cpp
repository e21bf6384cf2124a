#include "engine/SoundEngine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

#include "engine/Envelope.h"
#include "engine/SamplePreparation.h"
#include "core/base/FileRead.h"
#include "core/base/Paths.h"
#include "engine/VoiceRender.h"

namespace ivorel {

namespace {
// The accessors below return references, so an index out of range needs an object that outlives
// the call.
const std::string kNoPath;
const SampleZone kNoZone;
const Voice kNoVoice;

// Equal curves to the bit: the gains of one are the other's.
bool sameCurve(const std::vector<CurvePoint>& a, const std::vector<CurvePoint>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const CurvePoint& x, const CurvePoint& y) {
        return x.velocity == y.velocity && std::bit_cast<uint32_t>(x.gain) == std::bit_cast<uint32_t>(y.gain);
    });
}

// Key number of a MIDI note: note + 12, at most 127 (notes outside 0..127 clamp).
int32_t keyOf(int note) {
    // Notes 115 to 127 all end up on key 127, while 0 to 115 map to 12 to 127 one to one.
    if (note < 0) note = 0;
    if (note > 127) note = 127;
    return note + 12 > 127 ? 127 : note + 12;
}
}  // namespace

SoundEngine::SoundEngine()
    : setPaths_(kNumSampleSets),
      setNames_(kNumSampleSets),
      zones_(kMaxExtendedZones),
      seqHits_(kMaxExtendedZones),
      voices_(kVoiceSlots),
      jobs_(2 * kVoiceSlots) {
    rawPath_.reserve(kMaxPathLength + 1 + kMaxNameLength + 4);  // folder, separator, name, ".raw"
}

void SoundEngine::loadSampleSetList(const std::string& installFolder) {
    std::string text;
    listPath_ = joinPath(installFolder, "sf.txt");
    const bool ok = readRegularFile(listPath_, kListFileLimit, text);
    listRead_ = ok;
    const std::vector<std::string> names = parseSampleSetNames(ok ? text : std::string(), kNumSampleSets);
    for (int n = 0; n < kNumSampleSets; ++n) {
        setNames_[n] = names[n];
        if (names[n].empty()) {
            setPaths_[n].clear();
            continue;
        }
        std::string path = joinPath(installFolder, names[n] + ".SF.txt");
        if (path.size() > kMaxPathLength) path.resize(kMaxPathLength);
        setPaths_[n] = std::move(path);
    }
}

const std::string& SoundEngine::sampleSetPath(int n) const {
    if (n < 0 || n >= kNumSampleSets) return kNoPath;
    return setPaths_[n];
}

std::string SoundEngine::sampleSetName(int n) const {
    if (n < 0 || n >= kNumSampleSets) return std::string();
    return setNames_[n];
}

const SampleZone& SoundEngine::zone(int i) const {
    if (i < 0 || static_cast<uint32_t>(i) >= zoneCount_) return kNoZone;
    return zones_[i];
}

void SoundEngine::loadSampleSet(int n) {
    // Empty the table first; an array shared by several zones goes with the last of them.
    for (uint32_t i = 0; i < zoneCount_; ++i) zones_[i] = SampleZone();
    zoneCount_ = 0;
    anyRules_ = false;
    anyReleaseTriggers_ = false;
    restartRules_.store(true, std::memory_order_relaxed);
    descriptorRead_ = false;
    descriptor_.reset();

    const std::string& path = sampleSetPath(n);
    if (path.empty()) return;
    std::size_t size = 0;
    if (!loadDescriptorText(path, descriptor_, size)) return;
    descriptorRead_ = true;
    const std::vector<ZoneEntry> entries = parseDescriptor(std::string_view(descriptor_.get(), size));
    const std::string folder = parentFolder(path);
    LastCurve curve;
    for (const ZoneEntry& entry : entries) addZone(entry, folder, curve);
}

void SoundEngine::addZone(const ZoneEntry& entry, const std::string& folder, LastCurve& curve) {
    if (zoneCount_ >= static_cast<uint32_t>(kMaxExtendedZones)) return;
    SampleZone& z = zones_[zoneCount_];
    z = SampleZone();
    static_cast<ZoneSettings&>(z) = entry;  // file name, ranges, gains, pitch, tune, play rules
    const SampleZone* same = nullptr;
    for (uint32_t i = 0; i < zoneCount_; ++i) {
        if (zones_[i].fileName == entry.fileName) {
            same = &zones_[i];
            break;
        }
    }
    if (same) {
        // One read per file: the sample and its loop choice come from the first zone.
        z.samples = same->samples;
        z.frameCount = same->frameCount;
        z.playLength = same->playLength;
        z.looped = same->looped;
        z.spare = same->spare;
        z.loopStart = same->loopStart;
        z.loopPoints = same->loopPoints;
    } else if (entry.loopEnd > entry.loopStart) {
        // A loop inside the sample: the attack plays once, then the loop repeats.
        z.looped = true;
        z.spare = entry.spare;
        rawPath_.assign(folder);
        rawPath_ += kPathSeparator;
        rawPath_ += entry.fileName;
        rawPath_ += ".raw";
        LoadedSample raw = loadLoopedSample(rawPath_, entry.loopStart, entry.loopEnd);
        z.samples = std::move(raw.samples);
        z.frameCount = raw.frames;
        z.playLength = playLengthFor(raw.frames);
        z.loopStart = entry.loopStart;
        z.loopPoints = z.samples != nullptr;
    } else {
        z.looped = entry.looped;
        z.spare = entry.spare;
        rawPath_.assign(folder);
        rawPath_ += kPathSeparator;
        rawPath_ += entry.fileName;
        rawPath_ += ".raw";
        LoadedSample raw = loadRawSample(rawPath_, entry.looped);
        z.samples = std::move(raw.samples);
        z.frameCount = raw.frames;
        z.playLength = playLengthFor(raw.frames);
    }
    z.exactVelocity = entry.extended;
    if (!entry.velocityCurve.empty() && curve.entry && curve.looped == z.looped &&
        sameCurve(curve.entry->velocityCurve, entry.velocityCurve)) {
        z.velocityGain = curve.gains;  // the layers of one sound share their curve
    } else if (!entry.velocityCurve.empty()) {
        std::shared_ptr<float[]> gains = std::make_shared_for_overwrite<float[]>(128);
        velocityCurveGains(entry.velocityCurve, gains.get());
        if (z.looped)
            for (int u = 0; u < 128; ++u) gains[u] = std::sqrt(gains[u]);
        z.velocityGain = std::move(gains);
        curve = {&entry, z.looped, z.velocityGain};
    }
    const ZoneRules plain;
    anyReleaseTriggers_ = anyReleaseTriggers_ || z.rules.releaseTrigger;
    anyRules_ = anyRules_ || z.rules.releaseTrigger || z.rules.seqLength != plain.seqLength ||
                z.rules.randLow != plain.randLow || z.rules.randHigh != plain.randHigh || z.rules.group != 0 ||
                z.rules.offBy != 0;
    ++zoneCount_;
}

std::string SoundEngine::loadProblem(int n) const {
    if (n < 0 || n >= kNumSampleSets) return std::string();
    const std::string number = "sample set " + std::to_string(n + 1);
    if (!listRead_) return number + ": missing " + listPath_;
    const std::string& path = setPaths_[n];
    if (path.empty()) return number + ": not listed in " + listPath_;
    const std::string set = number + " (" + setNames_[n] + ")";
    if (!descriptorRead_) return set + ": missing " + path;
    if (zoneCount_ == 0) return set + ": " + path + " names no zones";
    // Zones that share a file share its fate: count files, not zones.
    std::vector<const std::string*> files, missing;
    for (uint32_t i = 0; i < zoneCount_; ++i) {
        const SampleZone& z = zones_[i];
        const auto same = [&](const std::string* f) { return *f == z.fileName; };
        if (std::any_of(files.begin(), files.end(), same)) continue;
        files.push_back(&z.fileName);
        if (!z.hasSamples()) missing.push_back(&z.fileName);
    }
    if (missing.empty()) return std::string();
    std::string line = set + ": missing " + joinPath(parentFolder(path), *missing.front() + ".raw");
    if (missing.size() > 1 || files.size() > 1)
        line += " (" + std::to_string(missing.size()) + " of its " + std::to_string(files.size()) +
                " sample files missing)";
    return line;
}

const Voice& SoundEngine::voice(int i) const {
    // Checked against the slot count, not voiceCount_, so a slot past the voices in use can be
    // read and may still show a removed voice.
    if (i < 0 || i >= kVoiceSlots) return kNoVoice;
    return voices_[i];
}

float SoundEngine::ampEnvelope(int v, const SliceContext& ctx) const { return ivorel::ampEnvelope(voice(v), ctx); }

float SoundEngine::filterEnvelope(int v, const SliceContext& ctx) const {
    return ivorel::filterEnvelope(voice(v), ctx);
}

void SoundEngine::noteOn(int note, int velocity, int offset, const SliceContext& ctx) {
    const int32_t key = keyOf(note);
    if (velocity < 0) velocity = 0;
    if (velocity > 127) velocity = 127;
    startVoices(key, velocity, offset, false, ctx);
    noteVelocity_[key] = static_cast<uint8_t>(velocity);
}

void SoundEngine::restartPlayRules() {
    std::fill(seqHits_.begin(), seqHits_.end(), 0u);
    std::fill(std::begin(noteVelocity_), std::end(noteVelocity_), uint8_t{0});
    randomState_ = 0x9e3779b9u;
}

float SoundEngine::nextRandom() {
    // xorshift32: a fixed sequence from the seed, 24 bits of it per value.
    uint32_t x = randomState_;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    randomState_ = x;
    return static_cast<float>(x >> 8) * (1.f / 16777216.f);
}

bool SoundEngine::zoneChosen(uint32_t z, float randomValue) {
    const ZoneRules& r = zones_[z].rules;
    if (r.seqLength > 1) {
        // Every note the zone's ranges take counts, whether or not it plays.
        const uint32_t hit = seqHits_[z]++;
        if (hit % r.seqLength != r.seqPosition - 1) return false;
    }
    return randomValue >= r.randLow && randomValue < r.randHigh;
}

void SoundEngine::startVoices(int32_t key, int velocity, int offset, bool release, const SliceContext& ctx) {
    if (restartRules_.load(std::memory_order_relaxed)) {
        restartRules_.store(false, std::memory_order_relaxed);
        restartPlayRules();
        if (release) return;  // the note began before the restart
    }
    const float vel = static_cast<float>(velocity) * (1.f / 127.f);
    const uint32_t velIndex = velocityIndex(vel);
    const uint32_t ukey = static_cast<uint32_t>(key);
    // One random value per note, shared by all its zones.
    const float randomValue = anyRules_ ? nextRandom() : 0.f;
    const uint32_t first = voiceCount_;

    for (uint32_t z = 0; z < zoneCount_; ++z) {
        const SampleZone& zn = zones_[z];
        const uint32_t ranged = zn.exactVelocity ? static_cast<uint32_t>(velocity) : velIndex;
        if (ukey < zn.keyLow || ukey > zn.keyHigh || ranged < zn.velocityLow || ranged > zn.velocityHigh) continue;
        if (zn.rules.releaseTrigger != release) continue;
        if (anyRules_ && !zoneChosen(z, randomValue)) continue;
        if (voiceCount_ >= static_cast<uint32_t>(kVoiceSlots)) break;  // table full: drop the voice
        Voice& v = voices_[voiceCount_++];
        v = Voice();
        v.held = 1;
        v.velocity = vel;
        v.noteVelocity = static_cast<uint8_t>(velocity);
        v.ampVelocity = zn.velocityGain ? zn.velocityGain[velocity] : vel;
        v.key = key;
        v.startFrame = ctx.renderedFrames + static_cast<uint32_t>(offset);
        v.zone = z;
        v.s1 = v.s2 = v.s3 = v.s4 = 0.5f;
        if (release) {
            // A one-shot ends with its sample; a loop fades over the release time at once.
            v.endsWithSample = zn.looped ? 0 : 1;
            if (zn.looped) {
                releaseVoice(v, ctx);
                v.releaseLevel = 1.f;
            }
        }
    }

    // Choke groups: every zone started here whose group is set releases, with
    // the one-slice fade of a stolen voice, the voices sounding before this
    // note whose zones are turned off by that group, in voice order.
    if (anyRules_) {
        for (uint32_t j = first; j < voiceCount_; ++j) {
            const uint32_t group = zones_[voices_[j].zone].rules.group;
            if (group == 0) continue;
            for (uint32_t i = 0; i < first; ++i) {
                Voice& o = voices_[i];
                if (o.finished() || o.kill || o.zone >= zoneCount_ || zones_[o.zone].rules.offBy != group) continue;
                releaseVoice(o, ctx);
                o.kill = 1;
            }
        }
    }

    // Steal the oldest voices beyond the limit, whatever their state.
    if (voiceCount_ > maxVoices_) {
        const uint32_t excess = voiceCount_ - maxVoices_;
        for (uint32_t i = 0; i < excess; ++i) {
            releaseVoice(voices_[i], ctx);
            voices_[i].kill = 1;
        }
    }
}

// Captures the release start levels, then switches the voice to releasing.
void SoundEngine::releaseVoice(Voice& v, const SliceContext& ctx) {
    // Both levels are taken before the flags and releaseFrame change, while the voice still
    // describes the phase it is leaving.
    v.releaseLevel = ivorel::ampEnvelope(v, ctx);
    v.releaseCutoff = ivorel::filterEnvelope(v, ctx);
    v.held = 0;
    v.releasing = 1;
    v.pedalHeld = 0;
    v.releasedUnderPedal = 0;
    // The clock at the start of the slice; unlike startFrame it includes no event offset.
    v.releaseFrame = ctx.renderedFrames;
    v.kill = 0;
}

void SoundEngine::noteOff(int note, const SliceContext& ctx) {
    const int32_t key = keyOf(note);
    for (uint32_t i = 0; i < voiceCount_; ++i)
        if (voices_[i].key == key) releaseVoice(voices_[i], ctx);
    // Release-triggered zones start now, with the velocity of the note-on.
    if (anyReleaseTriggers_ && noteVelocity_[key] > 0) {
        const int velocity = noteVelocity_[key];
        noteVelocity_[key] = 0;
        startVoices(key, velocity, 0, true, ctx);
    }
}

void SoundEngine::pedalUpRelease(const SliceContext& ctx) {
    for (uint32_t i = 0; i < voiceCount_; ++i) {
        const Voice& v = voices_[i];
        // noteOff adds the 12 back, so key 127 becomes note 115 and returns to 127. It releases
        // every voice of the key and clears their pedal flags, so later voices of that key are
        // skipped here.
        if (v.pedalHeld && v.releasedUnderPedal) noteOff(v.key - 12, ctx);
    }
    for (uint32_t i = 0; i < voiceCount_; ++i) {
        voices_[i].pedalHeld = 0;
        voices_[i].releasedUnderPedal = 0;
    }
}

void SoundEngine::markPedalNoteOn(int note) {
    const int32_t key = keyOf(note);
    for (uint32_t i = 0; i < voiceCount_; ++i) {
        if (voices_[i].key == key) {
            voices_[i].pedalHeld = 1;
            // Striking the key again cancels an earlier note-off on this voice, so the mark no
            // longer makes pedalUpRelease release the key.
            voices_[i].releasedUnderPedal = 0;
            return;
        }
    }
}

void SoundEngine::markPedalNoteOff(int note) {
    const int32_t key = keyOf(note);
    for (uint32_t i = 0; i < voiceCount_; ++i) {
        // Only the oldest voice of the key is marked; pedalUpRelease works by key, so one mark
        // releases them all.
        if (voices_[i].key == key) {
            voices_[i].pedalHeld = 1;
            voices_[i].releasedUnderPedal = 1;
            return;
        }
    }
}

void SoundEngine::stopAllVoices() {
    const uint32_t count = voiceCount_;
    for (uint32_t i = 0; i < count; ++i) {
        Voice& v = voices_[i];
        v.held = 0;
        v.releasing = 0;
        v.pedalHeld = 0;
        v.releasedUnderPedal = 0;
        v.kill = 1;
        v.velocity = 0.f;
        v.noteVelocity = 0;
        v.key = 0;
        v.startFrame = 0;
        v.releaseFrame = 0;
    }
    restartRules_.store(true, std::memory_order_relaxed);
}

void SoundEngine::clearVoiceFilters() {
    for (Voice& v : voices_) v.s1 = v.s2 = v.s3 = v.s4 = 0.f;
}

namespace {
// Frames of a release lasting `seconds`, as an unsigned count (0 for nonsense rates).
uint32_t releaseFrames(float sampleRate, float seconds) {
    const double f = static_cast<double>(sampleRate) * seconds;
    if (!(f > 0.0)) return 0;
    if (f >= 4294967295.0) return 0xffffffffu;
    return static_cast<uint32_t>(f);
}

// A release-triggered one-shot whose sample has played to its end (or that
// has nothing to play).
bool sampleUsedUp(const Voice& v, const SampleZone* zones, uint32_t zoneCount) {
    if (v.zone >= zoneCount || !zones[v.zone].hasSamples()) return true;
    if (v.lastIncrement == 0.f) return false;  // not rendered yet
    const float x = static_cast<float>(v.frameCounter) * v.lastIncrement;
    return static_cast<uint64_t>(static_cast<uint32_t>(sampleIndex(x))) + 1u >= zones[v.zone].playLength;
}
}  // namespace

void SoundEngine::mixVoices(float* left, float* right, int start, int count, const SliceContext& ctx, PitchState& pitch,
                            VoiceModulation& mod) {
    if (count > 0 && left && right && start >= 0) {
        const uint32_t releaseLength = releaseFrames(ctx.sampleRate, releaseTime(ctx.v[kRelease]));
        const uint32_t sliceEnd = ctx.renderedFrames + static_cast<uint32_t>(count);
        const SampleZone* zones = zones_.data();
        // First the per-slice work of every voice in table order (envelopes,
        // release ends, increments), then the sample loops in batches.
        int jobCount = 0;
        for (uint32_t i = 0; i < voiceCount_; ++i) {
            Voice& v = voices_[i];
            // Saturate the age of a voice held for hours (see kMaxVoiceAge).
            const uint32_t age = ctx.renderedFrames - v.startFrame;
            if (age >= kMaxVoiceAge && age < 0x80000000u) v.startFrame = ctx.renderedFrames - kMaxVoiceAge;
            if (v.endsWithSample && v.held && sampleUsedUp(v, zones, zoneCount_)) v.held = 0;
            if (v.held &&
                prepareVoice(v, ivorel::ampEnvelope(v, ctx), zones, zoneCount_, ctx, pitch, mod, jobs_[jobCount]))
                ++jobCount;
            if (v.releasing) {
                const float g = ivorel::ampEnvelope(v, ctx);
                // On the last slice the smoothed gain falls towards 0, then the voice is finished.
                // Elapsed frames modulo 2^32, so a release across the clock's wrap keeps its length.
                const bool last = !(sliceEnd - v.releaseFrame < releaseLength && !v.kill);
                if (prepareVoice(v, last ? 0.f : g, zones, zoneCount_, ctx, pitch, mod, jobs_[jobCount])) ++jobCount;
                if (last) v.releasing = 0;
            }
        }
        renderVoiceJobs(jobs_.data(), jobCount, left, right, start, count, ctx);
    }
    compactVoices();
}

// Removes finished voices, keeping the others in creation order.
void SoundEngine::compactVoices() {
    uint32_t out = 0;
    for (uint32_t i = 0; i < voiceCount_; ++i) {
        if (voices_[i].finished()) continue;
        // If the second of four voices has finished, the third moves to slot 1 and the fourth to
        // slot 2. Stealing relies on this order to find the oldest.
        if (out != i) voices_[out] = voices_[i];
        ++out;
    }
    voiceCount_ = out;
}

}  // namespace ivorel
