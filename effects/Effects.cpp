/*
 * Runs the effect stages in place on a stereo slice and owns the state they keep between slices.
 * The chain looks up the selected type's row, runs its serial stages, and for crossfades processes
 * two scratch copies and mixes them back. The stages share one alternating offset, so their order
 * affects the exact output. silentSlice is a shortcut that replaces the whole sequence when its
 * result can be written directly.
 */
#include "effects/Effects.h"

#include <algorithm>
#include <cstring>

namespace ivorel {

Effects::Effects(float constructionSampleRate) : delay_(constructionSampleRate) { clear(); }

void Effects::clear() {
    reverb_.mute();
    delay_.clear();
    ensemble_.clear();
    sub_.clear();
    pitchShifter_.clear();
    resonator_.clear();
    flanger_.clear();
    scratch_.clear();
    filterBank_.clear();
    mixer_.clear();
    ampMod_.clear();
    dcBlocker_.clear();
}

namespace {
// An empty range is refused as well, so stages see at least one sample.
inline bool validRange(const float* l, const float* r, int start, int count) {
    return l && r && start >= 0 && count > 0;
}
}  // namespace

void Effects::ensemble(float* left, float* right, int start, int count, const SliceContext& ctx) {
    if (!validRange(left, right, start, count)) return;
    ensemble_.process(left, right, start, count, ctx.v[kEnsAmount], ctx.v[kEnsMix], denormalOf(ctx));
}

void Effects::dcBlocker(float* left, float* right, int start, int count, const SliceContext& ctx) {
    if (!validRange(left, right, start, count)) return;
    // The raw rate is enough here: DcBlocker::pole bounds it itself.
    dcBlocker_.process(left, right, start, count, ctx.sampleRate, denormalOf(ctx));
}

void Effects::delay(float* left, float* right, int start, int count, const SliceContext& ctx) {
    if (!validRange(left, right, start, count)) return;
    SliceContext local = ctx;  // same values; a defined offset if none was given
    local.denormal = &denormalOf(ctx);
    delay_.process(left, right, start, count, local);
}

bool Effects::silentSlice(float* left, float* right, int start, int count, const SliceContext& ctx, double gain) {
    if (!validRange(left, right, start, count)) return false;
    if (Ensemble::active(ctx.v[kEnsMix])) return false;
    const EffectParams p = EffectParams::fromSlice(ctx);
    const EffectTypeRow* row = effectTypeRow(p.type);
    // Negates runChain's test exactly, so both agree on when the chain is off.
    if (row && (row->alwaysOn || !(static_cast<double>(p.mix) < 0.01))) return false;
    DenormalOffset& den = denormalOf(ctx);
    // Blocker and delays together flip the sign 2 * count times, an even number, so the saved
    // value is also the final one.
    const float d = den.value;
    float even[2], odd[2];
    if (!dcBlocker_.silentPattern(ctx.sampleRate, d, even, odd)) return false;
    const float in[2][2] = {{even[0], odd[0]}, {even[1], odd[1]}};
    float out[2][2];
    SliceContext local = ctx;
    local.denormal = &den;
    // The delays start from the offset the DC blocker's count flips leave.
    if (!delay_.dryAlternating(count, local, in, (count & 1) ? -d : d, out)) return false;
    // Comes after the last test that can fail, so a false return leaves the blocker's state alone.
    dcBlocker_.settleSilent(count, even, odd);
    float* bufs[2] = {left + start, right + start};
    for (int c = 0; c < 2; ++c) {
        const float g[2] = {static_cast<float>(out[c][0] * gain), static_cast<float>(out[c][1] * gain)};
        fillAlternating(bufs[c], count, g[0], g[1]);
    }
    // Each of the two stages flipped the offset once per sample.
    den.value = d;
    return true;
}

void Effects::chain(float* left, float* right, int start, int count, const SliceContext& ctx) {
    if (!validRange(left, right, start, count)) return;
    const EffectParams p = EffectParams::fromSlice(ctx);
    DenormalOffset& d = denormalOf(ctx);
    // Driver slices are far shorter than the scratch arrays; a longer call is
    // run as consecutive pieces rather than overrunning them.
    while (count > 0) {
        // A count of 40000 runs as 16384, 16384 and 7232 samples, all with the same p and slice
        // counter.
        const int n = std::min(count, CrossfadeScratch::kSize);
        runChain(left, right, start, n, p, d);
        start += n;
        count -= n;
    }
}

void Effects::runChain(float* left, float* right, int start, int count, const EffectParams& p, DenormalOffset& d) {
    const EffectTypeRow* row = effectTypeRow(p.type);
    if (!row) return;
    // Compared in double: 0.01f is slightly below 0.01, so it counts as off.
    if (!row->alwaysOn && static_cast<double>(p.mix) < 0.01) return;
    const bool rf = p.shape > 6;
    // Holds references, so each stage continues with the offset and feedback gain the previous one
    // left.
    EffectShared shared{modulation_.tables(), feedback_, d};
    for (const ChainStage& s : row->serial) runStage(s, left, right, start, count, rf, p, shared);
    if (!row->crossfade()) return;
    const size_t bytes = sizeof(float) * static_cast<size_t>(count);
    // Copied after the serial stages, so both paths contain their result.
    std::memcpy(scratch_.al.data(), left + start, bytes);
    std::memcpy(scratch_.bl.data(), left + start, bytes);
    std::memcpy(scratch_.ar.data(), right + start, bytes);
    std::memcpy(scratch_.br.data(), right + start, bytes);
    // Path B must stay first: both paths advance the shared offset, and swapping them would change
    // what each starts from. The scratch begins at 0, whatever start is.
    runStage(row->pathB, scratch_.bl.data(), scratch_.br.data(), 0, count, rf, p, shared);
    runStage(row->pathA, scratch_.al.data(), scratch_.ar.data(), 0, count, rf, p, shared);
    // Gets the program's own values, as overrides end with their stage.
    mixer_.process(left, right, start, count, scratch_, p, shared);
}

void Effects::runStage(const ChainStage& stage, float* left, float* right, int start, int count, bool rf,
                       const EffectParams& program, EffectShared& shared) {
    // Unused serial slots end here.
    if (stage.kind == StageKind::None) return;
    EffectParams p = program;  // the override lives in this copy only
    switch (stage.override) {
        case StageOverride::None: break;
        case StageOverride::Feed075: p.feed = 0.75f; break;
        case StageOverride::Feed05: p.feed = 0.5f; break;
        case StageOverride::FullSweep:
            p.base = 0.f;
            p.depth = 1.f;
            p.mix = 1.f;
            break;
    }
    switch (stage.kind) {
        case StageKind::None: break;
        case StageKind::Resonator: resonator_.process(left, right, start, count, rf, p, shared); break;
        case StageKind::Flanger: flanger_.process(left, right, start, count, rf, p, shared); break;
        // Only the resonator, flanger and filter bank take rf.
        case StageKind::FilterBank: filterBank_.process(stage.variant, left, right, start, count, rf, p, shared); break;
        case StageKind::Reverb: reverb_.process(left, right, start, count, p, shared); break;
        // True selects the combined form, false the stand-alone one.
        case StageKind::SubCombined: sub_.process(left, right, start, count, true, p, shared); break;
        case StageKind::SubStandalone: sub_.process(left, right, start, count, false, p, shared); break;
        case StageKind::AmplitudeMod: ampMod_.process(left, right, start, count, p, shared); break;
        case StageKind::PitchShift: pitchShifter_.process(left, right, start, count, p, shared); break;
    }
}

}  // namespace ivorel
