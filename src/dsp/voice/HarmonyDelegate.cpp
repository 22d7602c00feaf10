#include "dsp/voice/HarmonyDelegate.h"

#include "dsp/blocks/MusicalScale.h"
#include "dsp/voice/HarmonyLanes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#if defined(__SSE__) && defined(__x86_64__)
#include <immintrin.h>
#define TESSALY_HARMONY_AVX 1
#endif

namespace DSP::AutoHarmonize {
namespace {

using namespace HarmonyLanes;

constexpr float kTwoPi = 6.2831855f;
constexpr float kOctavesPerCent = 0.01f * 0.083333336f;
constexpr float kImmediateAmount = 1e-6f;
constexpr int kSemitones = 12;

// The per-sample state of all voices sits in lanes of four (HarmonyLanes.h), so that one pass of vector
// arithmetic advances every voice; the padding lanes compute values that nobody reads.
// The first voice, the lead wherever the delegate serves, has a group to itself: while it is heard
// alone every other group can rest, and its own, with no oscillator turning, can stand still.
constexpr unsigned kLeadPadding = kLaneWidth - 1;
constexpr unsigned laneOf(unsigned voice) noexcept { return voice == 0 ? 0 : voice + kLeadPadding; }
constexpr unsigned groupOf(unsigned voice) noexcept { return laneOf(voice) / kLaneWidth; }
// Rounded up to whole eight-lane registers, so that the wider step leaves no group of four behind.
constexpr unsigned kLaneGroups
    = (HarmonyDelegate::kMaxVoices + kLeadPadding + 2 * kLaneWidth - 1) / (2 * kLaneWidth) * 2;

/// How far back a voice can read its ratios.
struct Voice {
    size_t maxDelay = 1;
    /// The voice's own line length: a delay outside it wraps as in a ring of this many samples.
    size_t length = 2;
};

constexpr size_t kRowFloats = kLaneGroups * kLaneWidth;

/// The voices' oscillators, smoothing and depths, lane by lane. Each rotor steps as
/// s += step * c, then c -= step * s.
struct VoiceLanes {
    Lanes smoothed[kLaneGroups] = {};
    Lanes speed[kLaneGroups] = {};
    Lanes detune[kLaneGroups] = {};
    Lanes pitchLfoStep[kLaneGroups] = {};
    Lanes pitchLfoS[kLaneGroups] = {};
    Lanes pitchLfoC[kLaneGroups] = {};
    Lanes phaseNegSin[kLaneGroups] = {};
    Lanes phaseCos[kLaneGroups] = {};
    Lanes pitchLfoDepth[kLaneGroups] = {};
    Lanes timeLfoStep[kLaneGroups] = {};
    Lanes timeLfoS[kLaneGroups] = {};
    Lanes timeLfoC[kLaneGroups] = {};
    Lanes timeLfoDepth[kLaneGroups] = {};
    /// What a read takes besides the ratio, beside the rest, so that it follows no pointer.
    Lanes followDelay[kLaneGroups] = {};
    Lanes formantRatio[kLaneGroups] = {};

    VoiceLanes()
    {
        for (unsigned g = 0; g < kLaneGroups; ++g) {
            speed[g] = splat(1.0f);
            detune[g] = splat(1.0f);
            phaseCos[g] = splat(1.0f);
            formantRatio[g] = splat(1.0f);
        }
        resetOscillators();
    }

    void resetOscillators() noexcept
    {
        for (unsigned g = 0; g < kLaneGroups; ++g) {
            pitchLfoS[g] = splat(0.0f);
            pitchLfoC[g] = splat(1.0f);
            timeLfoS[g] = splat(0.0f);
            timeLfoC[g] = splat(1.0f);
        }
    }

    static float& at(Lanes* lanes, unsigned lane) noexcept { return reinterpret_cast<float*>(lanes)[lane]; }
    static float at(const Lanes* lanes, unsigned lane) noexcept { return reinterpret_cast<const float*>(lanes)[lane]; }
};

/// What one group of four lanes carries from sample to sample.
struct GroupState {
    Lanes smoothed;
    Lanes pitchS;
    Lanes pitchC;
    Lanes timeS;
    Lanes timeC;
};

/// What a group's step reads besides its state: its targets and the settings that shape its ratios.
struct GroupInputs {
    Lanes target;
    Lanes speed;
    Lanes detune;
    Lanes pitchStep;
    Lanes pitchDepth;
    Lanes phaseCos;
    Lanes phaseNegSin;
    Lanes timeStep;
};

bool sameBits(const GroupInputs& a, const GroupInputs& b) noexcept { return std::memcmp(&a, &b, sizeof a) == 0; }

/// One sample of a group, in the arithmetic of every other step; returns the ratios it writes.
inline Lanes stepGroup(GroupState& s, const GroupInputs& in, bool first) noexcept
{
    s.pitchS = s.pitchS + in.pitchStep * s.pitchC;
    s.pitchC = s.pitchC - in.pitchStep * s.pitchS;
    const Lanes lfo = in.pitchDepth * (s.pitchC * in.phaseCos + s.pitchS * in.phaseNegSin);
    s.smoothed = first ? in.target : s.smoothed + (in.target - s.smoothed) * in.speed;
    const Lanes values = fastExpLanes(s.smoothed + lfo) * in.detune;
    s.timeS = s.timeS + in.timeStep * s.timeC;
    s.timeC = s.timeC - in.timeStep * s.timeS;
    return values;
}

/// A resting group's state after sample `start`, and the inputs of the samples after.
struct Checkpoint {
    uint64_t start = 0;
    GroupState state{};
    GroupInputs inputs{};
};

/// Every lane's targets from the sample after `start`, noted while any group rests.
struct TargetRow {
    uint64_t start = 0;
    alignas(16) float targets[kRowFloats] = {};
};

/// A ring of records, oldest first.
template <class Record, unsigned Capacity> struct RecordRing {
    Record records[Capacity];
    unsigned oldest = 0;
    unsigned count = 0;

    Record& operator[](unsigned i) noexcept { return records[(oldest + i) % Capacity]; }
    /// The record after the newest, for the caller to fill.
    Record& append() noexcept { return records[(oldest + count++) % Capacity]; }
    Record& newest() noexcept { return (*this)[count - 1]; }
    bool full() const noexcept { return count == Capacity; }
    void clear() noexcept { oldest = count = 0; }
    void push(const Record& r) noexcept { records[(oldest + count++) % Capacity] = r; }
    void dropOldest() noexcept
    {
        oldest = (oldest + 1) % Capacity;
        --count;
    }
};

#ifdef TESSALY_HARMONY_AVX
// Asked once, when the library loads: processors with AVX advance eight voices per step.
const bool kHasAvx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();

constexpr unsigned kAvxWidth = 8;

static_assert(kLaneGroups * kLaneWidth % kAvxWidth == 0, "the eight-lane step leaves no lane behind");

/// Which history rows an eight-lane step writes: every group's, none, or those of the groups in a mask.
enum class RowWrites { All, None, Masked };

/// One eight-lane step of `advanceAvx`, lanes i to i + 7: two groups, each with a ring of its own, the
/// upper one's row written only with `kUpperRow`, and with `RowWrites::Masked` each only where `mask`
/// has its bit (the lower group's the lowest).
template <RowWrites kRows, bool kUpperRow>
__attribute__((target("avx"), always_inline)) inline void advancePairAvx(VoiceLanes& l, const float* targets,
    bool first, float* values, float* rows, size_t groupStride, unsigned i, uint32_t mask) noexcept
{
    auto at = [](Lanes* lanes, unsigned i) { return reinterpret_cast<float*>(lanes) + i; };
    const __m256 zero = _mm256_setzero_ps();
    const __m256 infinity = _mm256_set1_ps(kInfinityBits);
    const __m256 scale = _mm256_set1_ps(kLogScale);
    const __m256 offset = _mm256_set1_ps(kLogOffset);
    const __m256 pitchStep = _mm256_loadu_ps(at(l.pitchLfoStep, i));
    __m256 pitchS = _mm256_loadu_ps(at(l.pitchLfoS, i));
    __m256 pitchC = _mm256_loadu_ps(at(l.pitchLfoC, i));
    pitchS = _mm256_add_ps(pitchS, _mm256_mul_ps(pitchStep, pitchC));
    pitchC = _mm256_sub_ps(pitchC, _mm256_mul_ps(pitchStep, pitchS));
    _mm256_storeu_ps(at(l.pitchLfoS, i), pitchS);
    _mm256_storeu_ps(at(l.pitchLfoC, i), pitchC);
    const __m256 lfo = _mm256_mul_ps(_mm256_loadu_ps(at(l.pitchLfoDepth, i)),
        _mm256_add_ps(_mm256_mul_ps(pitchC, _mm256_loadu_ps(at(l.phaseCos, i))),
            _mm256_mul_ps(pitchS, _mm256_loadu_ps(at(l.phaseNegSin, i)))));
    const __m256 target = _mm256_loadu_ps(targets + i);
    __m256 smoothed = _mm256_loadu_ps(at(l.smoothed, i));
    smoothed = first
        ? target
        : _mm256_add_ps(smoothed, _mm256_mul_ps(_mm256_sub_ps(target, smoothed), _mm256_loadu_ps(at(l.speed, i))));
    _mm256_storeu_ps(at(l.smoothed, i), smoothed);
    __m256 bits = _mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(smoothed, lfo), scale), offset);
    // max and min give their second operand for NaN and for ties, so these are the two clamps of
    // the four-lane step exactly (NaN and -0 become +0).
    bits = _mm256_min_ps(_mm256_max_ps(bits, zero), infinity);
    const __m256 ratio = _mm256_castsi256_ps(_mm256_cvttps_epi32(bits));
    const __m256 value = _mm256_mul_ps(ratio, _mm256_loadu_ps(at(l.detune, i)));
    _mm256_storeu_ps(values + i, value);
    if (kRows == RowWrites::All || (kRows == RowWrites::Masked && (mask & 1u) != 0))
        _mm_storeu_ps(rows, _mm256_castps256_ps128(value));
    if constexpr (kUpperRow)
        if (kRows == RowWrites::All || (kRows == RowWrites::Masked && (mask & 2u) != 0))
            _mm_storeu_ps(rows + groupStride, _mm256_extractf128_ps(value, 1));
    const __m256 timeStep = _mm256_loadu_ps(at(l.timeLfoStep, i));
    __m256 timeS = _mm256_loadu_ps(at(l.timeLfoS, i));
    __m256 timeC = _mm256_loadu_ps(at(l.timeLfoC, i));
    timeS = _mm256_add_ps(timeS, _mm256_mul_ps(timeStep, timeC));
    timeC = _mm256_sub_ps(timeC, _mm256_mul_ps(timeStep, timeS));
    _mm256_storeu_ps(at(l.timeLfoS, i), timeS);
    _mm256_storeu_ps(at(l.timeLfoC, i), timeC);
}

/// The step of `advance` for the voices that fill whole eight-float registers; each lane does what the
/// four-lane step does, in the same order, so the width changes no result. The last register's upper
/// group holds no voice, and nothing reads its ring: it writes no row, which would stream through that
/// ring for nothing. Nor do the groups whose rows go unwritten (`writeMask` clear for them). Returns how
/// many lanes it did.
template <RowWrites kRows>
__attribute__((target("avx"))) unsigned advanceAvx(VoiceLanes& l, const float* targets, bool first, float* values,
    float* rows, size_t groupStride, uint32_t writeMask) noexcept
{
    static_assert(groupOf(HarmonyDelegate::kMaxVoices - 1) + 1 < kLaneGroups, "the last group of four holds no voice");
    static_assert(kLaneGroups == 8, "four registers, written out");
    advancePairAvx<kRows, true>(l, targets, first, values, rows, groupStride, 0, writeMask);
    advancePairAvx<kRows, true>(l, targets, first, values, rows + 2 * groupStride, groupStride, 8, writeMask >> 2);
    advancePairAvx<kRows, true>(l, targets, first, values, rows + 4 * groupStride, groupStride, 16, writeMask >> 4);
    advancePairAvx<kRows, false>(l, targets, first, values, rows + 6 * groupStride, groupStride, 24, writeMask >> 6);
    _mm256_zeroupper();
    return kLaneGroups * kLaneWidth;
}
#endif

#ifdef TESSALY_HARMONY_AVX
/// The four-lane step of one group in explicit instructions, which the generic vectors do not get to
/// while only a few groups are awake; the same arithmetic in the same order, and the clamps as in
/// `advanceAvx`. Watching, it says whether the step left the group's state as it found it, bit for bit.
template <bool kWatch>
__attribute__((noinline)) bool advanceGroupSse(
    VoiceLanes& l, const float* targets, bool first, float* values, float* row, unsigned g) noexcept
{
    auto at = [g](Lanes* lanes) { return reinterpret_cast<float*>(lanes + g); };
    const __m128 pitchStep = _mm_load_ps(at(l.pitchLfoStep));
    __m128 pitchS = _mm_load_ps(at(l.pitchLfoS));
    __m128 pitchC = _mm_load_ps(at(l.pitchLfoC));
    const __m128 pitchSBefore = pitchS, pitchCBefore = pitchC;
    pitchS = _mm_add_ps(pitchS, _mm_mul_ps(pitchStep, pitchC));
    pitchC = _mm_sub_ps(pitchC, _mm_mul_ps(pitchStep, pitchS));
    _mm_store_ps(at(l.pitchLfoS), pitchS);
    _mm_store_ps(at(l.pitchLfoC), pitchC);
    const __m128 lfo = _mm_mul_ps(_mm_load_ps(at(l.pitchLfoDepth)),
        _mm_add_ps(
            _mm_mul_ps(pitchC, _mm_load_ps(at(l.phaseCos))), _mm_mul_ps(pitchS, _mm_load_ps(at(l.phaseNegSin)))));
    const __m128 target = _mm_load_ps(targets + g * kLaneWidth);
    __m128 smoothed = _mm_load_ps(at(l.smoothed));
    const __m128 smoothedBefore = smoothed;
    smoothed
        = first ? target : _mm_add_ps(smoothed, _mm_mul_ps(_mm_sub_ps(target, smoothed), _mm_load_ps(at(l.speed))));
    _mm_store_ps(at(l.smoothed), smoothed);
    __m128 bits = _mm_add_ps(_mm_mul_ps(_mm_add_ps(smoothed, lfo), _mm_set1_ps(kLogScale)), _mm_set1_ps(kLogOffset));
    bits = _mm_min_ps(_mm_max_ps(bits, _mm_setzero_ps()), _mm_set1_ps(kInfinityBits));
    const __m128 ratio = _mm_castsi128_ps(_mm_cvttps_epi32(bits));
    const __m128 value = _mm_mul_ps(ratio, _mm_load_ps(at(l.detune)));
    _mm_storeu_ps(values + g * kLaneWidth, value);
    _mm_storeu_ps(row, value);
    const __m128 timeStep = _mm_load_ps(at(l.timeLfoStep));
    __m128 timeS = _mm_load_ps(at(l.timeLfoS));
    __m128 timeC = _mm_load_ps(at(l.timeLfoC));
    const __m128 timeSBefore = timeS, timeCBefore = timeC;
    timeS = _mm_add_ps(timeS, _mm_mul_ps(timeStep, timeC));
    timeC = _mm_sub_ps(timeC, _mm_mul_ps(timeStep, timeS));
    _mm_store_ps(at(l.timeLfoS), timeS);
    _mm_store_ps(at(l.timeLfoC), timeC);
    if constexpr (!kWatch)
        return false;
    // Compared as integers, so that -0 differs from +0 and a NaN equals itself.
    auto same = [](__m128 a, __m128 b) { return _mm_cmpeq_epi32(_mm_castps_si128(a), _mm_castps_si128(b)); };
    const __m128i all = _mm_and_si128(_mm_and_si128(same(pitchS, pitchSBefore), same(pitchC, pitchCBefore)),
        _mm_and_si128(
            _mm_and_si128(same(timeS, timeSBefore), same(timeC, timeCBefore)), same(smoothed, smoothedBefore)));
    return _mm_movemask_epi8(all) == 0xFFFF;
}
#endif

// The settling kernels run eight pooled lanes at a time, in the arithmetic of the step.
constexpr unsigned kPoolWidth = 8;
using PoolLanes = float __attribute__((vector_size(32)));

/// Smoothers a = a + (t - a) * k, n times; a smoother that one step leaves as it is stays so.
__attribute__((always_inline)) inline void settleSmoothersOn(
    float* a, const float* t, const float* k, uint64_t n) noexcept
{
    PoolLanes x, target, speed;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&target, t, sizeof target);
    std::memcpy(&speed, k, sizeof speed);
    // Looked at after runs that double up to this length: a quick smoother stands within a few steps,
    // a slow one pays for few looks.
    constexpr uint64_t kRun = 32;
    for (uint64_t run = 1; n > 0; run = std::min(2 * run, kRun)) {
        const PoolLanes before = x;
        x = x + (target - x) * speed;
        --n;
        if (std::memcmp(&before, &x, sizeof x) == 0)
            break;
        const uint64_t steps = std::min(n, run);
        for (uint64_t i = 0; i < steps; ++i)
            x = x + (target - x) * speed;
        n -= steps;
    }
    std::memcpy(a, &x, sizeof x);
}

/// Rotors s += k * c, then c -= k * s, n times; one that a step leaves as it is stays so.
__attribute__((always_inline)) inline void settleRotorsOn(float* s, float* c, const float* k, uint64_t n) noexcept
{
    PoolLanes sine, cosine, step;
    std::memcpy(&sine, s, sizeof sine);
    std::memcpy(&cosine, c, sizeof cosine);
    std::memcpy(&step, k, sizeof step);
    const PoolLanes before = sine, beforeC = cosine;
    if (n > 0) {
        sine = sine + step * cosine;
        cosine = cosine - step * sine;
        --n;
        if (std::memcmp(&before, &sine, sizeof sine) == 0 && std::memcmp(&beforeC, &cosine, sizeof cosine) == 0)
            n = 0;
    }
    for (; n > 0; --n) {
        sine = sine + step * cosine;
        cosine = cosine - step * sine;
    }
    std::memcpy(s, &sine, sizeof sine);
    std::memcpy(c, &cosine, sizeof cosine);
}

#ifdef TESSALY_HARMONY_AVX
__attribute__((target("avx"))) void settleSmoothersAvx(float* a, const float* t, const float* k, uint64_t n) noexcept
{
    settleSmoothersOn(a, t, k, n);
}

__attribute__((target("avx"))) void settleRotorsAvx(float* s, float* c, const float* k, uint64_t n) noexcept
{
    settleRotorsOn(s, c, k, n);
}
#endif

void settleSmoothers(float* a, const float* t, const float* k, uint64_t n) noexcept
{
#ifdef TESSALY_HARMONY_AVX
    if (kHasAvx)
        return settleSmoothersAvx(a, t, k, n);
#endif
    settleSmoothersOn(a, t, k, n);
}

void settleRotors(float* s, float* c, const float* k, uint64_t n) noexcept
{
#ifdef TESSALY_HARMONY_AVX
    if (kHasAvx)
        return settleRotorsAvx(s, c, k, n);
#endif
    settleRotorsOn(s, c, k, n);
}

} // namespace

struct HarmonyDelegate::Impl {
    explicit Impl(unsigned count)
        : voiceCount(count)
        , intervals(count, kUnison)
        , amounts(count, 0.0f)
        , voices(count)
    {
        std::fill(std::begin(newestRow), std::end(newestRow), 1.0f);
        findSteadyGroups();
    }

    GroupState stateOf(unsigned g) const noexcept
    {
        return {lanes.smoothed[g], lanes.pitchLfoS[g], lanes.pitchLfoC[g], lanes.timeLfoS[g], lanes.timeLfoC[g]};
    }

    void storeState(unsigned g, const GroupState& s) noexcept
    {
        lanes.smoothed[g] = s.smoothed;
        lanes.pitchLfoS[g] = s.pitchS;
        lanes.pitchLfoC[g] = s.pitchC;
        lanes.timeLfoS[g] = s.timeS;
        lanes.timeLfoC[g] = s.timeC;
    }

    GroupInputs inputsOf(unsigned g) const noexcept
    {
        const VoiceLanes& l = lanes;
        return {reinterpret_cast<const Lanes*>(targets)[g], l.speed[g], l.detune[g], l.pitchLfoStep[g],
            l.pitchLfoDepth[g], l.phaseCos[g], l.phaseNegSin[g], l.timeLfoStep[g]};
    }

    /// Group g's row of the history at ring position `position`.
    float* groupRow(unsigned g, size_t position) noexcept
    {
        return history.data() + (g * historyLength + position) * kLaneWidth;
    }

    /// Before a sample whose targets or settings may have moved, or where resting groups may be due a
    /// checkpoint.
    __attribute__((noinline)) void prepareStep(bool targetsMoved) noexcept
    {
        if (targetsMoved || settingsMoved) {
            fillStill(stillMask);
            stillMask = 0;
            if (settingsMoved)
                findSteadyGroups();
        }
        if (restingCount != 0 || unwrittenMask != 0) {
            if (targetsMoved)
                noteTargets();
            const bool segment = settingsMoved || (clock & (kSegmentSpan - 1)) == 0;
            if (segment && restingCount != 0)
                settleResting();
            if (segment && unwrittenMask != 0)
                checkpointUnwritten();
        }
        settingsMoved = false;
    }

    /// One sample of every voice that is awake: oscillators, smoothing towards the targets, and the
    /// ratio written into the history. Groups that stand still are not stepped, and their rows, all
    /// their newest ratios, are written when they move or their history is read (see `fillStill`).
    /// The groups whose rows go unwritten write none (see `unwrittenMask`).
    __attribute__((always_inline)) void advance() noexcept
    {
        if (const uint32_t live = awakeMask & ~stillMask; live != 0) {
            if (restingCount != 0)
                stepGroups(live, historyWrite);
#ifdef TESSALY_HARMONY_AVX
            else if (kHasAvx)
                advanceAwake();
#endif
            else
                stepEveryGroup(historyWrite);
        }
        first = false;
        ++clock;
        if (++historyWrite == historyLength)
            historyWrite = 0;
        if (__builtin_expect((clock & (kRestCheckInterval - 1)) == 0, false) && restingAllowed)
            restIdleGroups();
    }

#ifdef TESSALY_HARMONY_AVX
    /// Every group at once, none resting: the eight-lane step, writing the rows of the groups that keep them.
    __attribute__((always_inline)) void advanceAwake() noexcept
    {
        if (unwrittenMask == usedMask) {
            advanceAvx<RowWrites::None>(lanes, targets, first, newestRow, nullptr, 0, 0);
            return;
        }
        float* const rows = groupRow(0, historyWrite);
        const size_t groupStride = historyLength * kLaneWidth;
        if (unwrittenMask == 0)
            advanceAvx<RowWrites::All>(lanes, targets, first, newestRow, rows, groupStride, 0);
        else
            advanceAvx<RowWrites::Masked>(lanes, targets, first, newestRow, rows, groupStride, ~unwrittenMask);
    }
#endif

    /// Every group, four lanes at a time, where the eight-lane step is not to be had.
    __attribute__((noinline)) void stepEveryGroup(size_t position) noexcept
    {
        for (unsigned g = 0; g < kLaneGroups; ++g)
            stepLive<false>(g, groupRow(g, position));
    }

    /// Steps the `live` groups, awake and not still, while others rest.
    __attribute__((noinline)) void stepGroups(uint32_t live, size_t position) noexcept
    {
        float* const rows = groupRow(0, position);
        const size_t groupStride = historyLength * kLaneWidth;
        for (uint32_t m = live; m != 0; m &= m - 1) {
            const unsigned g = unsigned(std::countr_zero(m));
            const uint32_t bit = m & (0u - m);
            float* const row = (unwrittenMask & bit) != 0 ? unwrittenRow : rows + g * groupStride;
            if ((steadyMask & bit) && !first) {
                if (stepLive<true>(g, row)) {
                    stillMask |= bit;
                    stillSince[g] = clock + 1;
                }
            } else
                stepLive<false>(g, row);
        }
    }

    /// The four-lane step of group g on the live lanes, its ratios into the newest row and `row`; watching,
    /// whether it left the state as it was.
    template <bool kWatch> __attribute__((always_inline)) bool stepLive(unsigned g, float* row) noexcept
    {
#ifdef TESSALY_HARMONY_AVX
        return advanceGroupSse<kWatch>(lanes, targets, first, newestRow, row, g);
#else
        const GroupState before = stateOf(g);
        GroupState s = before;
        const Lanes values = stepGroup(s, inputsOf(g), first);
        storeState(g, s);
        std::memcpy(newestRow + g * kLaneWidth, &values, sizeof(values));
        std::memcpy(row, &values, sizeof(values));
        return kWatch && std::memcmp(&before, &s, sizeof s) == 0;
#endif
    }

    /// A group's step stands still when it leaves the state as it was: the next one, with the same inputs,
    /// then writes the same ratios again. Only the groups whose oscillators stand can do that.
    void findSteadyGroups() noexcept
    {
        steadyMask = 0;
        const Lanes zero = splat(0.0f);
        for (unsigned g = 0; g < usedGroups; ++g) {
            const IntLanes standing = (lanes.pitchLfoStep[g] == zero) & (lanes.timeLfoStep[g] == zero);
            if (standing[0] && standing[1] && standing[2] && standing[3])
                steadyMask |= 1u << g;
        }
    }

    // A group nobody has read for two of these intervals rests: it is no longer stepped per sample, and
    // it is brought up to the present, history and all, when it is read again.
    static constexpr uint64_t kRestCheckInterval = 1024;
    // A resting group takes a checkpoint at least this often, so that waking it steps no more than the
    // rows its voices can read and one such stretch.
    static constexpr uint64_t kSegmentSpan = 256;
    // A group whose rows go unwritten takes checkpoints less often: it is stepped all the while, so only a
    // later growth of its voices' delays steps the stretch before the first row again.
    static constexpr uint64_t kUnwrittenSpan = 4 * kSegmentSpan;
    // The history holds about 200 ms, some 40 of these stretches, and the targets move at most at every
    // hop of the pitch tracker (about half a millisecond): the rings hold that with room to spare. A
    // group whose checkpoints fill wakes; so do all when the targets' ring fills with rows still needed.
    static constexpr unsigned kCheckpointCapacity = 128;
    static constexpr unsigned kTargetRowCapacity = 512;

    struct Group {
        bool resting = false;
        /// The sample after which the group was last stepped with the others.
        uint64_t restStart = 0;
        /// The samples of its last rest whose rows the wake did not replay (none while from > to).
        uint64_t unfilledFrom = 1;
        uint64_t unfilledTo = 0;
    };

    /// What a resting group keeps to bring back its history, besides the targets' rows: checkpoints of
    /// its state and inputs, and the inputs in force where its live state stands (`settledAt`).
    struct RestLog {
        RecordRing<Checkpoint, kCheckpointCapacity> checkpoints;
        GroupInputs inputs{};
    };

    /// The groups of `count` (at least one) consecutive voices from `firstVoice`, one bit each.
    static uint32_t groupsOf(unsigned firstVoice, unsigned count) noexcept
    {
        return (2u << groupOf(firstVoice + count - 1)) - (1u << groupOf(firstVoice));
    }

    /// Marks groups as read now; resting ones wake first.
    void touch(uint32_t mask) noexcept
    {
        if (__builtin_expect((restingMask & mask) != 0, false))
            wakeToRead(restingMask & mask);
        readMask |= mask;
    }

    /// `wake` out of the way of the reads, which nearly always find their groups awake.
    __attribute__((noinline, cold)) void wakeToRead(uint32_t mask) noexcept
    {
        for (unsigned g = 0; g < kLaneGroups; ++g)
            if (mask >> g & 1u)
                wake(g);
    }

    void restIdleGroups() noexcept
    {
        // Every resting group stands at the same sample, so that they are settled together.
        settleAll();
        // A group rests once two whole intervals between these checks have passed without a read of it.
        const uint32_t unread = ((1u << usedGroups) - 1) & ~readMask & ~heldMask;
        const uint32_t idle = unread & unreadBefore & ~restingMask;
        unreadBefore = unread;
        readMask = 0;
        for (unsigned g = 0; g < usedGroups; ++g) {
            Group& group = groups[g];
            // A group keeps the records of its last rest, and stays awake, while rows it left unfilled
            // can still be read.
            if ((idle >> g & 1u) == 0 || unfilled(g))
                continue;
            RestLog& log = logs[g];
            if (unwrittenMask >> g & 1u) {
                // Its rows have gone unwritten since `restStart`, from records that the rest goes on with.
                dropOldCheckpoints(g);
                if (log.checkpoints.full()) {
                    writeRowsAgain(g);
                    continue;
                }
                unwrittenMask &= ~(1u << g);
            } else {
                group.restStart = clock;
                log.checkpoints.clear();
            }
            group.resting = true;
            restingMask |= 1u << g;
            fillStill(stillMask & (1u << g));
            stillMask &= ~(1u << g);
            log.inputs = inputsOf(g);
            log.checkpoints.push({clock, stateOf(g), log.inputs});
            ++restingCount;
            rotorPoolDirty = true;
        }
        listAwake();
        // An awake group whose voices all read their newest ratios leaves its rows unwritten from here on.
        for (unsigned g = 0; g < usedGroups; ++g) {
            const uint32_t bit = 1u << g;
            if ((awakeMask & bit) == 0 || (unwrittenMask & bit) != 0 || unfilled(g) || !readsNewest(g))
                continue;
            fillStill(stillMask & bit);
            unwrittenMask |= bit;
            groups[g].restStart = clock;
            RestLog& log = logs[g];
            log.checkpoints.clear();
            log.checkpoints.push({clock, stateOf(g), inputsOf(g)});
        }
    }

    /// Whether the voice reads its newest ratio for as long as its settings stand.
    bool voiceReadsNewest(unsigned voice) const noexcept
    {
        // The time LFO's cosine stays within [-1, 1], so with no depth the delay is the follow delay itself.
        return VoiceLanes::at(lanes.timeLfoDepth, laneOf(voice)) == 0.0f
            && roundToSample(VoiceLanes::at(lanes.followDelay, laneOf(voice))) == 0;
    }

    bool readsNewest(unsigned g) const noexcept
    {
        for (unsigned v = 0; v < voiceCount; ++v)
            if (groupOf(v) == g && !voiceReadsNewest(v))
                return false;
        return true;
    }

    /// Before a sample where settings may have moved or checkpoints fall due: each group whose rows go
    /// unwritten takes a checkpoint of its live state where its inputs other than the targets changed or
    /// a boundary of `kUnwrittenSpan` falls, as a resting group does; one whose checkpoints fill writes its
    /// rows again.
    void checkpointUnwritten() noexcept
    {
        // Due on the boundaries alone, so that the records are not looked at between them.
        const bool due = (clock & (kUnwrittenSpan - 1)) == 0;
        if (!due && !settingsMoved)
            return;
        for (uint32_t m = unwrittenMask; m != 0; m &= m - 1) {
            const unsigned g = unsigned(std::countr_zero(m));
            RestLog& log = logs[g];
            const GroupInputs live = inputsOf(g);
            if (!due) {
                const Checkpoint& newest = log.checkpoints.newest();
                GroupInputs otherwise = live;
                otherwise.target = newest.inputs.target;
                if (sameBits(otherwise, newest.inputs))
                    continue;
            }
            dropOldCheckpoints(g);
            if (log.checkpoints.full()) {
                writeRowsAgain(g);
                continue;
            }
            log.checkpoints.push({clock, stateOf(g), live});
        }
    }

    /// Group g writes its rows again: of those it left unwritten, the ones its voices can read now are
    /// replayed, and the rest are left to a later replay, as after a wake.
    void writeRowsAgain(unsigned g) noexcept
    {
        unwrittenMask &= ~(1u << g);
        replayReadable(g);
        stillSince[g] = clock;
    }

    void writeAllRowsAgain() noexcept
    {
        for (uint32_t m = unwrittenMask; m != 0; m &= m - 1)
            writeRowsAgain(unsigned(std::countr_zero(m)));
    }

    /// Replays the rows group g left unwritten since `restStart` that its voices can read with their delays
    /// as they stand, and marks the others unfilled.
    void replayReadable(unsigned g) noexcept
    {
        Group& group = groups[g];
        const uint64_t oldestKept = clock >= historyLength ? clock - historyLength + 1 : 1;
        const uint64_t from = std::max(group.restStart + 1, oldestKept);
        if (from <= clock) {
            const size_t reach = reachOf(g);
            const uint64_t readable = clock >= reach ? std::max(from, clock - reach + 1) : from;
            replay(g, readable, clock);
            group.unfilledFrom = from;
            group.unfilledTo = readable - 1;
        }
    }

    void listAwake() noexcept { awakeMask = ((1u << usedGroups) - 1) & ~restingMask; }

    /// Steps every resting group's live state from where it stands to the present, each with the inputs
    /// in force since its last checkpoint and the targets of the rows noted since. The smoothers and the
    /// oscillators step on their own; oscillators that hold the same state and step are stepped once for
    /// all of them, as resting voices mostly share theirs.
    void settleAll() noexcept
    {
        const uint64_t from = settledAt;
        settledAt = clock;
        if (restingCount == 0)
            return;
        // The rows from where the state stands on; one at that very sample may be known already.
        unsigned r = targetRows.count;
        while (r > 0 && targetRows[r - 1].start >= from)
            --r;
        const uint64_t n = clock - from;
        if (n == 0 && r == targetRows.count)
            return;
        if (rotorPoolDirty)
            poolRotors();
        for (unsigned j = 0; j < rotorCount; j += kPoolWidth)
            settleRotors(rotorS + j, rotorC + j, rotorK + j, n);
        VoiceLanes& l = lanes;
        alignas(32) float smoothA[kRowFloats], smoothT[kRowFloats], smoothK[kRowFloats];
        unsigned order[kLaneGroups];
        unsigned count = 0, resting = 0;
        for (unsigned i = 0; i < kLaneGroups; ++i) {
            if (!groups[i].resting)
                continue;
            const GroupInputs& in = logs[i].inputs;
            std::memcpy(smoothA + count, &l.smoothed[i], sizeof(Lanes));
            std::memcpy(smoothT + count, &in.target, sizeof(Lanes));
            std::memcpy(smoothK + count, &in.speed, sizeof(Lanes));
            order[resting++] = i;
            count += kLaneWidth;
        }
        // The unused half of the last run steps a copy of the group before it.
        const bool padded = count % kPoolWidth != 0;
        if (padded) {
            std::memcpy(smoothA + count, smoothA, sizeof(Lanes));
            std::memcpy(smoothT + count, smoothT, sizeof(Lanes));
            std::memcpy(smoothK + count, smoothK, sizeof(Lanes));
        }
        auto step = [&](uint64_t samples) {
            if (samples > 0)
                for (unsigned j = 0; j < count; j += kPoolWidth)
                    settleSmoothers(smoothA + j, smoothT + j, smoothK + j, samples);
        };
        uint64_t at = from;
        for (; r < targetRows.count; ++r) {
            const TargetRow& row = targetRows[r];
            step(row.start - at);
            at = row.start;
            for (unsigned k = 0; k < resting; ++k)
                std::memcpy(smoothT + k * kLaneWidth, row.targets + order[k] * kLaneWidth, sizeof(Lanes));
            if (padded)
                std::memcpy(smoothT + count, smoothT, sizeof(Lanes));
        }
        step(clock - at);
        for (unsigned k = 0; k < resting; ++k) {
            const unsigned i = order[k];
            std::memcpy(&l.smoothed[i], smoothA + k * kLaneWidth, sizeof(Lanes));
            std::memcpy(&logs[i].inputs.target, smoothT + k * kLaneWidth, sizeof(Lanes));
            if (n == 0)
                continue;
            for (unsigned j = 0; j < kLaneWidth; ++j) {
                const unsigned v = i * kLaneWidth + j;
                VoiceLanes::at(l.pitchLfoS, v) = rotorS[pitchSlot[v]];
                VoiceLanes::at(l.pitchLfoC, v) = rotorC[pitchSlot[v]];
                VoiceLanes::at(l.timeLfoS, v) = rotorS[timeSlot[v]];
                VoiceLanes::at(l.timeLfoC, v) = rotorC[timeSlot[v]];
            }
        }
    }

    /// Gathers the resting lanes' oscillators into the pool, each distinct (sine, cosine, step) once,
    /// in runs of eight; lanes that agree in all three agree at every later sample.
    void poolRotors() noexcept
    {
        rotorPoolDirty = false;
        rotorCount = 0;
        auto pool = [this](float sine, float cosine, float step) {
            for (unsigned j = 0; j < rotorCount; ++j)
                if (std::bit_cast<uint32_t>(rotorS[j]) == std::bit_cast<uint32_t>(sine)
                    && std::bit_cast<uint32_t>(rotorC[j]) == std::bit_cast<uint32_t>(cosine)
                    && std::bit_cast<uint32_t>(rotorK[j]) == std::bit_cast<uint32_t>(step))
                    return uint8_t(j);
            rotorS[rotorCount] = sine;
            rotorC[rotorCount] = cosine;
            rotorK[rotorCount] = step;
            return uint8_t(rotorCount++);
        };
        const VoiceLanes& l = lanes;
        for (unsigned i = 0; i < kLaneGroups; ++i) {
            if (!groups[i].resting)
                continue;
            const GroupInputs& in = logs[i].inputs;
            for (unsigned j = 0; j < kLaneWidth; ++j) {
                const unsigned v = i * kLaneWidth + j;
                pitchSlot[v] = pool(VoiceLanes::at(l.pitchLfoS, v), VoiceLanes::at(l.pitchLfoC, v), in.pitchStep[j]);
                timeSlot[v] = pool(VoiceLanes::at(l.timeLfoS, v), VoiceLanes::at(l.timeLfoC, v), in.timeStep[j]);
            }
        }
        // The unused lanes of the last run step copies of the first entry.
        for (unsigned j = rotorCount; j % kPoolWidth != 0; ++j) {
            rotorS[j] = rotorS[0];
            rotorC[j] = rotorC[0];
            rotorK[j] = rotorK[0];
        }
    }

    /// Before a sample where settings may have moved or checkpoints fall due: every resting group whose
    /// inputs other than its targets have changed, or whose newest checkpoint is old, is settled and takes
    /// another.
    void settleResting() noexcept
    {
        for (unsigned g = 0; g < usedGroups; ++g) {
            if (!groups[g].resting)
                continue;
            RestLog& log = logs[g];
            const bool due = clock - log.checkpoints.newest().start >= kSegmentSpan;
            if (!due && !settingsMoved)
                continue;
            const GroupInputs live = inputsOf(g);
            // The targets are followed through the rows.
            GroupInputs otherwise = live;
            otherwise.target = log.inputs.target;
            if (!due && sameBits(otherwise, log.inputs))
                continue;
            settleAll();
            dropOldCheckpoints(g);
            if (log.checkpoints.full()) {
                wake(g);
                continue;
            }
            if (std::memcmp(&log.inputs.pitchStep, &live.pitchStep, sizeof(Lanes)) != 0
                || std::memcmp(&log.inputs.timeStep, &live.timeStep, sizeof(Lanes)) != 0)
                rotorPoolDirty = true;
            log.checkpoints.push({clock, stateOf(g), live});
            log.inputs = live;
        }
    }

    /// Checkpoints that no row of the history can need any more.
    void dropOldCheckpoints(unsigned g) noexcept
    {
        auto& checkpoints = logs[g].checkpoints;
        while (checkpoints.count >= 2 && checkpoints[1].start + historyLength <= clock)
            checkpoints.dropOldest();
    }

    /// While any group rests, notes the targets that moved before this sample.
    void noteTargets() noexcept
    {
        if (targetRows.full())
            makeRoom();
        TargetRow& row = targetRows.append();
        row.start = clock;
        std::memcpy(row.targets, targets, sizeof row.targets);
    }

    /// Drops the rows that neither settling nor a replay can need; if none can go, the resting groups
    /// are brought back and every row left unfilled is replayed, after which none is needed.
    __attribute__((noinline)) void makeRoom() noexcept
    {
        dropUnneededRows();
        if (!targetRows.full())
            return;
        settleAll();
        dropUnneededRows();
        if (!targetRows.full())
            return;
        wakeAll();
        writeAllRowsAgain();
        fillAll();
        targetRows.clear();
    }

    void dropUnneededRows() noexcept
    {
        uint64_t needed = restingCount != 0 ? settledAt : std::numeric_limits<uint64_t>::max();
        for (unsigned g = 0; g < kLaneGroups; ++g)
            if (groups[g].resting || unfilled(g) || (unwrittenMask >> g & 1u) != 0) {
                dropOldCheckpoints(g);
                needed = std::min(needed, logs[g].checkpoints[0].start);
            }
        while (targetRows.count > 0 && targetRows[0].start < needed)
            targetRows.dropOldest();
    }

    /// Brings a resting group to the present. Its state stands there already; of the rows it would have
    /// written while it rested, only those its voices can read now are replayed. The rest are left as they
    /// are, with the records to replay them, until they fall out of the history or a voice's read reaches
    /// further back (see `reachGrew`).
    void wake(unsigned g) noexcept
    {
        Group& group = groups[g];
        settleAll();
        lastWakeSteps = lastWakeRows = 0;
        replayReadable(g);
        group.resting = false;
        restingMask &= ~(1u << g);
        stillMask &= ~(1u << g);
        readMask |= 1u << g;
        --restingCount;
        rotorPoolDirty = true;
        listAwake();
    }

    /// Whether group g has rows from its last rest that were not replayed and that the history still holds.
    bool unfilled(unsigned g) const noexcept
    {
        const Group& group = groups[g];
        return group.unfilledFrom <= group.unfilledTo && group.unfilledTo + historyLength > clock;
    }

    /// How many of the newest rows the voices of group g can read while their lines and delays stand: the
    /// follow delay, with room for the time oscillator's swing (its cosine can stray a little past one),
    /// and the whole line where a delay may wrap.
    size_t reachOf(unsigned g) const noexcept
    {
        size_t reach = 1;
        for (unsigned v = 0; v < voiceCount; ++v) {
            if (groupOf(v) != g)
                continue;
            const Voice& voice = voices[v];
            const float depth = VoiceLanes::at(lanes.timeLfoDepth, laneOf(v));
            const float follow = VoiceLanes::at(lanes.followDelay, laneOf(v));
            const float bound = follow + depth * 1.125f + 2.0f;
            const bool within = follow >= 0.0f && depth >= 0.0f && bound < float(voice.length);
            reach = std::max(reach, within ? size_t(bound) + 1 : voice.length);
        }
        return std::min(reach, historyLength);
    }

    /// After a voice's line or delay changed: the rows of its group that were left unfilled are replayed
    /// once the voice can reach them.
    void reachGrew(unsigned voice) noexcept
    {
        const unsigned g = groupOf(voice);
        if ((unwrittenMask >> g & 1u) != 0 && !readsNewest(g))
            writeRowsAgain(g);
        if (groups[g].resting || !unfilled(g))
            return;
        Group& group = groups[g];
        if (group.unfilledTo + reachOf(g) > clock) {
            replay(g, group.unfilledFrom, group.unfilledTo);
            group.unfilledTo = 0;
            group.unfilledFrom = 1;
        }
    }

    /// Writes group g's rows of samples `firstSample` to `lastSample` (those the history still holds), replayed from
    /// its records of the last rest in the arithmetic of the live step; the row of the present sample is
    /// the newest row as well.
    void replay(unsigned g, uint64_t firstSample, uint64_t lastSample) noexcept
    {
        RestLog& log = logs[g];
        const uint64_t from = std::max(firstSample, clock >= historyLength ? clock - historyLength + 1 : 1);
        if (from > lastSample)
            return;
        // From the newest checkpoint before the first row to bring back, through every later record.
        unsigned c = log.checkpoints.count - 1;
        while (c > 0 && log.checkpoints[c].start >= from)
            --c;
        GroupState state = log.checkpoints[c].state;
        GroupInputs in = log.checkpoints[c].inputs;
        uint64_t at = log.checkpoints[c].start;
        // A change of targets at the checkpoint's own sample came after it (the checkpoint of a rest
        // is taken at the end of a step, the changes before the next).
        auto targetOf = [this, g](unsigned row) {
            Lanes target;
            std::memcpy(&target, targetRows[row].targets + g * kLaneWidth, sizeof target);
            return target;
        };
        const unsigned rows = targetRows.count;
        unsigned t = 0;
        while (t < rows && targetRows[t].start < at)
            ++t;
        if (t < rows && targetRows[t].start == at)
            in.target = targetOf(t++);
        ++c;
        lastWakeSteps += lastSample - at;
        lastWakeRows += lastSample - from + 1;
        while (at < lastSample) {
            uint64_t next = lastSample;
            if (c < log.checkpoints.count)
                next = std::min(next, log.checkpoints[c].start);
            if (t < rows)
                next = std::min(next, targetRows[t].start);
            for (uint64_t n = at + 1; n <= next; ++n) {
                const Lanes values = stepGroup(state, in, false);
                if (n < from)
                    continue;
                const size_t position = (historyWrite + historyLength - 1 - size_t(clock - n)) % historyLength;
                std::memcpy(groupRow(g, position), &values, sizeof(values));
                if (n == clock)
                    std::memcpy(newestRow + g * kLaneWidth, &values, sizeof(values));
            }
            at = next;
            if (c < log.checkpoints.count && log.checkpoints[c].start == at)
                in = log.checkpoints[c++].inputs;
            if (t < rows && targetRows[t].start == at)
                in.target = targetOf(t++);
        }
    }

    /// Replays every row left unfilled, wherever it lies.
    void fillAll() noexcept
    {
        for (unsigned g = 0; g < kLaneGroups; ++g)
            if (!groups[g].resting && unfilled(g)) {
                replay(g, groups[g].unfilledFrom, groups[g].unfilledTo);
                groups[g].unfilledTo = 0;
                groups[g].unfilledFrom = 1;
            }
    }

    void wakeAll() noexcept
    {
        for (unsigned g = 0; g < kLaneGroups; ++g)
            if (groups[g].resting)
                wake(g);
    }

    /// The row written `samplesAgo` samples back (below the history length).
    size_t rowAgo(size_t samplesAgo) const noexcept
    {
        const size_t last = historyWrite == 0 ? historyLength - 1 : historyWrite - 1;
        return last >= samplesAgo ? last - samplesAgo : last + historyLength - samplesAgo;
    }

    float historyAt(unsigned voice, size_t samplesAgo) const noexcept
    {
        const unsigned lane = laneOf(voice);
        // The newest row is the newest ratios, also for a group whose rows go unwritten.
        if (samplesAgo == 0)
            return newestRow[lane];
        return history[(lane / kLaneWidth * historyLength + rowAgo(samplesAgo)) * kLaneWidth + lane % kLaneWidth];
    }

    /// A voice's follow delay plus its time oscillator's swing, in samples.
    float delayOf(unsigned voice) const noexcept
    {
        const unsigned lane = laneOf(voice);
        return (VoiceLanes::at(lanes.timeLfoC, lane) * 0.5f + 0.5f) * VoiceLanes::at(lanes.timeLfoDepth, lane)
            + VoiceLanes::at(lanes.followDelay, lane);
    }

    /// Writes the rows that the still groups of `mask` have not written since they stood still: the
    /// history holds their newest ratios there.
    void fillStill(uint32_t mask) noexcept
    {
        for (uint32_t m = mask & stillMask; m != 0; m &= m - 1) {
            const unsigned g = unsigned(std::countr_zero(m));
            const uint64_t rows = std::min<uint64_t>(clock - stillSince[g], historyLength);
            stillSince[g] = clock;
            if ((unwrittenMask >> g & 1u) != 0)
                continue;
            Lanes values;
            std::memcpy(&values, newestRow + g * kLaneWidth, sizeof values);
            // The rows before the write position, then those at the ring's end.
            const size_t before = std::min<size_t>(size_t(rows), historyWrite);
            float* const ring = groupRow(g, 0);
            for (float *row = ring + (historyWrite - before) * kLaneWidth, *end = ring + historyWrite * kLaneWidth;
                 row != end; row += kLaneWidth)
                std::memcpy(row, &values, sizeof values);
            for (float *row = ring + (historyLength - (size_t(rows) - before)) * kLaneWidth,
                       *end = ring + historyLength * kLaneWidth;
                 row != end; row += kLaneWidth)
                std::memcpy(row, &values, sizeof values);
        }
    }

    /// The ratio the voice wrote `delaySamples` (rounded) before the newest row.
    float ratioAt(unsigned voice, float delaySamples) noexcept
    {
        fillStill(1u << groupOf(voice));
        const auto length = int64_t(voices[voice].length);
        const int64_t delay = roundToSample(delaySamples);
        // Delays within the voice's line need no division; others wrap into it as the modulo would.
        const int64_t samplesAgo = delay >= 0 && delay < length ? delay : (delay % length + length) % length;
        return historyAt(voice, size_t(samplesAgo));
    }

    /// Grows the shared history to `length` rows, keeping what it holds in time order; older rows read unity.
    void growHistory(size_t length)
    {
        if (length <= historyLength)
            return;
        wakeAll();
        writeAllRowsAgain();
        fillAll();
        fillStill(stillMask);
        std::vector<float> grown(length * kRowFloats, 1.0f);
        for (unsigned g = 0; g < kLaneGroups; ++g)
            for (size_t ago = 0; ago < historyLength; ++ago)
                std::memcpy(grown.data() + (g * length + length - 1 - ago) * kLaneWidth,
                    history.data() + (g * historyLength + rowAgo(ago)) * kLaneWidth, sizeof(Lanes));
        history = std::move(grown);
        historyLength = length;
        historyWrite = 0;
    }

    /// The targets are worked out afresh at the next sample, whatever its input.
    void invalidate() noexcept { lastInput = std::numeric_limits<float>::quiet_NaN(); }

    void clearCache() noexcept
    {
        invalidate();
        intervalsValid = false;
        semitone = 0;
        octave = 0;
        snapped = 0;
        ratio = 0;
        std::fill(std::begin(targets), std::end(targets), 0.0f);
    }

    /// Moves (n, o) by `steps` scale notes up or down; an empty scale leaves it.
    void stepScale(int& n, int& o, int steps, bool up) const noexcept
    {
        for (int s = 0; s < steps; ++s) {
            for (int j = 1; j < kSemitones; ++j) {
                const int candidate = up ? n + j : n - j;
                if (!scale->Contains(((candidate % kSemitones) + kSemitones) % kSemitones))
                    continue;
                n = candidate;
                if (n >= kSemitones) {
                    n -= kSemitones;
                    ++o;
                } else if (n < 0) {
                    n += kSemitones;
                    --o;
                }
                break;
            }
        }
    }

    /// The frequency of a voice's interval from the current note, overrides aside.
    float intervalFrequencyFor(unsigned voice) const noexcept
    {
        int n = int(semitone);
        int o = octave;
        const int code = intervals[voice];
        if (code == 0)
            --o;
        else if (code == 14)
            ++o;
        else if (code >= 1 && code <= 6)
            stepScale(n, o, 7 - code, false);
        else if (code >= 8 && code <= 13)
            stepScale(n, o, code - 7, true);
        else if (code >= 15 && code <= 19)
            stepScale(n, o, code - 8, false);
        else if (code >= 20 && code <= 24)
            stepScale(n, o, code - 13, true);
        if (o >= 0)
            return scale->FrequencyOfNote(n, o);
        return scale->FrequencyOfNote(n, 0) / std::exp2(float(-o));
    }

    void computeTargets(float x) noexcept
    {
        lastInput = x;
        if (!scale) {
            // Nothing to snap to: every voice stays where the singer is.
            std::fill(std::begin(targets), std::end(targets), fastLn(1.0f));
            return;
        }
        int32_t n = int32_t(semitone);
        int32_t o = octave;
        if (quantizeFirst) {
            snapped = scale->Quantize(x, nullptr);
            scale->NoteFromFrequency(snapped, n, o);
        } else {
            scale->NoteFromFrequency(x, n, o);
            snapped = scale->FrequencyOfNote(n, o);
        }
        // The intervals' frequencies change only with the note, which moves far less often than the pitch.
        if (!intervalsValid || semitone != uint32_t(n) || octave != o) {
            semitone = uint32_t(n);
            octave = o;
            for (unsigned i = 0; i < voiceCount; ++i)
                intervalFrequencies[i] = intervalFrequencyFor(i);
            intervalsValid = true;
        }
        ratio = snapped / x;
        const float lnRatio = fastLn(ratio);
        auto targetOf = [this, lnRatio](unsigned i) {
            const float f = overrideEngaged[i] != 0 ? overrideHz[i] : intervalFrequencies[i];
            const float strength = std::fabs(amounts[i]) < kImmediateAmount ? 1.0f : fastExp(amounts[i] * lnRatio);
            return fastLn(f * strength / snapped);
        };
        if (voiceCount == 0)
            return;
        targets[laneOf(0)] = targetOf(0);
        // The voices after the first, four side by side in their lanes, in the arithmetic of one at a time.
        unsigned i = 1;
        for (; i + kLaneWidth <= voiceCount; i += kLaneWidth) {
            Lanes hz, interval, amount;
            IntLanes engaged, amountBits;
            std::memcpy(&hz, overrideHz + i, sizeof hz);
            std::memcpy(&engaged, overrideEngaged + i, sizeof engaged);
            std::memcpy(&interval, intervalFrequencies + i, sizeof interval);
            std::memcpy(&amount, amounts.data() + i, sizeof amount);
            std::memcpy(&amountBits, amounts.data() + i, sizeof amountBits);
            const Lanes f = engaged != 0 ? hz : interval;
            const Lanes magnitude = reinterpret_cast<Lanes>(amountBits & 0x7fffffff);
            const Lanes strength
                = magnitude < splat(kImmediateAmount) ? splat(1.0f) : fastExpLanes(amount * splat(lnRatio));
            const Lanes target = fastLnLanes(f * strength / splat(snapped));
            std::memcpy(targets + laneOf(i), &target, sizeof target);
        }
        for (; i < voiceCount; ++i)
            targets[laneOf(i)] = targetOf(i);
    }

    unsigned voiceCount;
    /// The groups that hold a voice; the lanes past the last voice are stepped only with the others.
    unsigned usedGroups = voiceCount == 0 ? 0 : groupOf(voiceCount - 1) + 1;
    uint32_t usedMask = (1u << usedGroups) - 1;
    const MIDI::MusicalScale* scale = nullptr;
    bool quantizeFirst = false;
    std::vector<int> intervals;
    std::vector<float> amounts;
    /// Each voice's override: its frequency, and all bits set while it is engaged. Side by side, so that
    /// a run of voices is compared and set four at a time.
    float overrideHz[HarmonyDelegate::kMaxVoices] = {};
    int32_t overrideEngaged[HarmonyDelegate::kMaxVoices] = {};
    /// How many overrides are engaged: with none, releasing a range has nothing to do.
    unsigned engagedOverrides = 0;
    std::vector<Voice> voices;
    VoiceLanes lanes;
    /// Every voice's ratio of each recent sample, a ring of rows for each group of four lanes, so that a
    /// group at rest leaves its memory alone and the groups that are awake stream through little.
    size_t historyLength = 2;
    std::vector<float> history = std::vector<float>(2 * kRowFloats, 1.0f);
    size_t historyWrite = 0;
    /// The newest ratio of every voice, side by side.
    alignas(32) float newestRow[kRowFloats];
    /// Where a group whose rows go unwritten puts the row its four-lane step writes.
    alignas(16) float unwrittenRow[kLaneWidth] = {};
    /// Awake groups whose voices all read their newest ratios: nothing reads their rows while that holds,
    /// so they are not written. The group keeps the records of a rest from `restStart` on, and the rows are
    /// replayed from them once a voice's delay reaches back (see `writeRowsAgain`).
    uint32_t unwrittenMask = 0;
    bool first = true;
    /// Samples stepped since construction.
    uint64_t clock = 0;
    /// What the last wake stepped and wrote to bring back the history, and what later replays added.
    uint64_t lastWakeSteps = 0;
    uint64_t lastWakeRows = 0;
    bool restingAllowed = true;
    /// Set where a setting of the step may have changed since the last sample.
    bool settingsMoved = false;
    unsigned restingCount = 0;
    /// One bit a group: those resting, those read since the last check, those unread at it.
    uint32_t restingMask = 0;
    uint32_t readMask = 0;
    uint32_t unreadBefore = 0;
    /// The groups held awake, read or not.
    uint32_t heldMask = 0;
    /// Awake groups whose last step left their state as it was, until their targets or settings move: they
    /// write their newest ratios again in place of a step. They are looked for among the steady groups,
    /// those with no oscillator turning, while any group rests.
    uint32_t stillMask = 0;
    uint32_t steadyMask = 0;
    /// The sample of the last row each still group wrote.
    uint64_t stillSince[kLaneGroups] = {};
    /// The groups that hold a voice and are awake.
    uint32_t awakeMask = (1u << usedGroups) - 1;
    /// The sample the live state of every resting group stands at.
    uint64_t settledAt = 0;
    /// The resting lanes' distinct oscillators, and which entry each lane's pitch and time oscillator is.
    alignas(32) float rotorS[2 * kRowFloats] = {};
    alignas(32) float rotorC[2 * kRowFloats] = {};
    alignas(32) float rotorK[2 * kRowFloats] = {};
    uint8_t pitchSlot[kRowFloats] = {};
    uint8_t timeSlot[kRowFloats] = {};
    unsigned rotorCount = 0;
    bool rotorPoolDirty = true;
    std::array<Group, kLaneGroups> groups{};
    std::vector<RestLog> logs = std::vector<RestLog>(kLaneGroups);
    /// The targets of every move while any group rests, for as long as a resting group or a replay of
    /// rows left unfilled can need them.
    RecordRing<TargetRow, kTargetRowCapacity> targetRows;
    /// The input the targets were worked out for; NaN, which equals nothing, while they must be worked
    /// out afresh.
    float lastInput = std::numeric_limits<float>::quiet_NaN();
    uint32_t semitone = 0;
    int octave = 0;
    float snapped = 0;
    float ratio = 0;
    /// Each voice's `intervalFrequencyFor` at `semitone` and `octave`, while `intervalsValid`.
    float intervalFrequencies[HarmonyDelegate::kMaxVoices] = {};
    bool intervalsValid = false;
    alignas(16) float targets[kLaneGroups * kLaneWidth] = {};
};

float HarmonyDelegate::fastLn(float x) noexcept { return (float(std::bit_cast<int32_t>(x)) - kLogOffset) / kLogScale; }

float HarmonyDelegate::fastExp(float y) noexcept
{
    // Beyond the float range the bit pattern would overflow an int; the ends stand for 0 and infinity.
    const float bits = y * kLogScale + kLogOffset;
    if (!(bits > 0.0f))
        return 0.0f;
    if (bits >= kInfinityBits)
        return std::numeric_limits<float>::infinity();
    return std::bit_cast<float>(int32_t(bits));
}

HarmonyDelegate::HarmonyDelegate(unsigned voices)
{
    if (voices > kMaxVoices)
        throw std::invalid_argument("a harmony delegate serves at most 25 voices");
    impl_ = std::make_unique<Impl>(voices);
}

HarmonyDelegate::~HarmonyDelegate() = default;

void HarmonyDelegate::computeCorrection(float pitchHz, float) noexcept
{
    Impl& d = *impl_;
    if (__builtin_expect(!(pitchHz == d.lastInput), false)) {
        d.computeTargets(pitchHz);
        d.prepareStep(true);
    } else if (__builtin_expect(d.settingsMoved || (d.clock & (Impl::kSegmentSpan - 1)) == 0, false)) {
        d.prepareStep(false);
    }
    d.advance();
}

unsigned HarmonyDelegate::correctSamples(float pitchHz, float clarity, unsigned frames, const unsigned* voices,
    unsigned count, VoiceSettings* settings) noexcept
{
    computeCorrection(pitchHz, clarity);
    bool newest = true;
    for (unsigned n = 0; n < count; ++n) {
        settings[n] = voiceSettings(voices[n]);
        newest = newest && roundToSample(settings[n].delay) == 0;
    }
    // A later sample of the same input is only counted while its targets stand, no setting moved, no
    // awake group moves and neither a checkpoint nor a rest check falls due: the lanes, and so the newest
    // ratios, delays and formant ratios, stay as they are, and the voices just read stay awake. A voice
    // read through a delay would find another row at each sample.
    Impl& d = *impl_;
    if (frames < 2 || !newest || !(pitchHz == d.lastInput) || d.settingsMoved || (d.awakeMask & ~d.stillMask) != 0)
        return 1;
    // The next sample's clock, and how many samples may start before one on a checkpoint's boundary; the
    // rest checks fall on such boundaries too, at the end of the sample before, which is left to step.
    const uint64_t into = d.clock & (Impl::kSegmentSpan - 1);
    static_assert(Impl::kRestCheckInterval % Impl::kSegmentSpan == 0);
    if (into == 0)
        return 1;
    const unsigned passed = unsigned(std::min<uint64_t>(frames - 1, Impl::kSegmentSpan - into - 1));
    d.clock += passed;
    d.historyWrite = (d.historyWrite + passed) % d.historyLength;
    return 1 + passed;
}

float HarmonyDelegate::voiceDelay(unsigned voice) noexcept
{
    impl_->touch(Impl::groupsOf(voice, 1));
    return impl_->delayOf(voice);
}

float HarmonyDelegate::voicePitchRatio(unsigned voice) noexcept
{
    const float delay = voiceDelay(voice);
    return ratioAtDelay(voice, delay);
}

float HarmonyDelegate::ratioAtDelay(unsigned voice, float delaySamples) noexcept
{
    return impl_->ratioAt(voice, delaySamples);
}

Synapse::CorrectionAmountDelegate::VoiceSettings HarmonyDelegate::voiceSettings(unsigned voice) noexcept
{
    Impl& d = *impl_;
    const unsigned lane = laneOf(voice);
    const uint32_t group = 1u << (lane / kLaneWidth);
    // Waking is left to a call of its own, so that the read of an awake voice needs no frame.
    if (__builtin_expect((d.restingMask & group) != 0, false))
        return wakingVoiceSettings(voice);
    d.readMask |= group;
    const float delay = d.delayOf(voice);
    // A delay that rounds to no sample reads the newest row, which the newest ratios repeat; the others
    // are found in a call of their own, so that this read needs no frame.
    if (roundToSample(delay) != 0)
        return delayedVoiceSettings(voice, delay);
    return {d.newestRow[lane], VoiceLanes::at(d.lanes.formantRatio, lane), delay};
}

__attribute__((noinline)) Synapse::CorrectionAmountDelegate::VoiceSettings HarmonyDelegate::delayedVoiceSettings(
    unsigned voice, float delay) noexcept
{
    return {impl_->ratioAt(voice, delay), VoiceLanes::at(impl_->lanes.formantRatio, laneOf(voice)), delay};
}

__attribute__((noinline)) Synapse::CorrectionAmountDelegate::VoiceSettings HarmonyDelegate::wakingVoiceSettings(
    unsigned voice) noexcept
{
    impl_->wake(groupOf(voice));
    return voiceSettings(voice);
}

float HarmonyDelegate::voiceFormantRatio(unsigned voice) noexcept
{
    return VoiceLanes::at(impl_->lanes.formantRatio, laneOf(voice));
}

void HarmonyDelegate::reset() noexcept
{
    for (auto& group : impl_->groups)
        group = {};
    impl_->restingMask = 0;
    impl_->listAwake();
    impl_->readMask = 0;
    impl_->unreadBefore = 0;
    impl_->settledAt = impl_->clock;
    impl_->rotorPoolDirty = true;
    impl_->restingCount = 0;
    impl_->targetRows.clear();
    std::fill(impl_->history.begin(), impl_->history.end(), 1.0f);
    std::fill(std::begin(impl_->newestRow), std::end(impl_->newestRow), 1.0f);
    impl_->historyWrite = 0;
    impl_->first = true;
    impl_->stillMask = 0;
    impl_->unwrittenMask = 0;
    impl_->lanes.resetOscillators();
    impl_->clearCache();
}

void HarmonyDelegate::setScale(const MIDI::MusicalScale* scale) noexcept
{
    impl_->scale = scale;
    impl_->clearCache();
}

void HarmonyDelegate::setQuantizeFirst(bool enabled) noexcept
{
    impl_->quantizeFirst = enabled;
    impl_->invalidate();
}

void HarmonyDelegate::setVoiceInterval(unsigned voice, int code) noexcept
{
    impl_->intervals[voice] = code;
    impl_->clearCache();
}

void HarmonyDelegate::setVoiceCorrectionAmount(unsigned voice, float amount) noexcept
{
    impl_->amounts[voice] = amount;
    impl_->clearCache();
}

void HarmonyDelegate::setVoicePitchOverride(unsigned voice, checked_value<float> hz) noexcept
{
    Impl& d = *impl_;
    const bool was = d.overrideEngaged[voice] != 0;
    // NaN compares unequal, so a NaN override always counts as a change.
    if (was != hz.IsValid() || (was && !(d.overrideHz[voice] == hz.Value())))
        d.invalidate();
    d.engagedOverrides += unsigned(hz.IsValid()) - unsigned(was);
    d.overrideHz[voice] = hz.Value();
    d.overrideEngaged[voice] = hz.IsValid() ? -1 : 0;
}

void HarmonyDelegate::setVoicePitchOverrides(
    unsigned firstVoice, unsigned count, const float* hz, float engagedAboveHz) noexcept
{
    // The same test as one voice at a time, without a call per voice and sample: a voice changes when it
    // is engaged or released, or when it stays engaged at another frequency (NaN counting as another).
    Impl& d = *impl_;
    float* stored = d.overrideHz + firstVoice;
    int32_t* engagedMask = d.overrideEngaged + firstVoice;
    unsigned i = 0;
#if defined(__SSE__) && defined(__x86_64__)
    const __m128 threshold = _mm_set1_ps(engagedAboveHz);
    __m128 changed = _mm_setzero_ps();
    // Lane by lane, the masks (all bits for engaged) before less after: one for each voice engaged anew.
    __m128i engagedChange = _mm_setzero_si128();
    for (; i + 4 <= count; i += 4) {
        const __m128 in = _mm_loadu_ps(hz + i);
        const __m128 engaged = _mm_cmpgt_ps(in, threshold);
        // A released voice keeps +0, as one set alone would.
        const __m128 value = _mm_and_ps(in, engaged);
        const __m128 was = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(engagedMask + i)));
        const __m128 moved = _mm_and_ps(was, _mm_cmpneq_ps(_mm_loadu_ps(stored + i), value));
        changed = _mm_or_ps(changed, _mm_or_ps(_mm_xor_ps(engaged, was), moved));
        engagedChange = _mm_add_epi32(engagedChange, _mm_sub_epi32(_mm_castps_si128(was), _mm_castps_si128(engaged)));
        _mm_storeu_ps(stored + i, value);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(engagedMask + i), _mm_castps_si128(engaged));
    }
    if (_mm_movemask_ps(changed) != 0)
        d.invalidate();
    int32_t lanes[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), engagedChange);
    d.engagedOverrides += unsigned(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
#endif
    for (; i < count; ++i) {
        const bool was = engagedMask[i] != 0;
        const bool engaged = hz[i] > engagedAboveHz;
        const float value = engaged ? hz[i] : 0.0f;
        if (was != engaged || (was && !(stored[i] == value)))
            d.invalidate();
        d.engagedOverrides += unsigned(engaged) - unsigned(was);
        stored[i] = value;
        engagedMask[i] = engaged ? -1 : 0;
    }
}

void HarmonyDelegate::releaseVoicePitchOverrides(unsigned firstVoice, unsigned count) noexcept
{
    // A released override's frequency is never read, so with none engaged every voice is as released.
    if (impl_->engagedOverrides == 0)
        return;
    const std::array<float, kMaxVoices> none{};
    setVoicePitchOverrides(firstVoice, count, none.data(), 0.0f);
}

void HarmonyDelegate::voicePitchRatios(unsigned firstVoice, unsigned count, float* ratios) noexcept
{
    // voicePitchRatio of each voice, in its arithmetic, with the history's newest row found once.
    Impl& d = *impl_;
    if (count != 0) {
        const uint32_t groups = Impl::groupsOf(firstVoice, count);
        d.touch(groups);
        d.fillStill(groups);
    }
    const VoiceLanes& l = d.lanes;
    const size_t last = d.historyWrite == 0 ? d.historyLength - 1 : d.historyWrite - 1;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned voice = firstVoice + i;
        const unsigned lane = laneOf(voice);
        const Voice& v = d.voices[voice];
        const float delaySamples
            = (VoiceLanes::at(l.timeLfoC, lane) * 0.5f + 0.5f) * VoiceLanes::at(l.timeLfoDepth, lane)
            + VoiceLanes::at(l.followDelay, lane);
        const auto length = int64_t(v.length);
        const int64_t delay = roundToSample(delaySamples);
        const auto ago = size_t(delay >= 0 && delay < length ? delay : (delay % length + length) % length);
        const size_t row = last >= ago ? last - ago : last + d.historyLength - ago;
        // The newest row is the newest ratios, also for a group whose rows go unwritten.
        ratios[i] = ago == 0 ? d.newestRow[lane]
                             : d.history[(lane / kLaneWidth * d.historyLength + row) * kLaneWidth + lane % kLaneWidth];
    }
}

bool HarmonyDelegate::readsNewestRatio(unsigned voice) const noexcept { return impl_->voiceReadsNewest(voice); }

const float* HarmonyDelegate::newestRatios(unsigned firstVoice) const noexcept
{
    return impl_->newestRow + laneOf(firstVoice);
}

void HarmonyDelegate::holdVoices(unsigned firstVoice, unsigned count) noexcept
{
    if (count == 0)
        return;
    Impl& d = *impl_;
    const uint32_t groups = Impl::groupsOf(firstVoice, count);
    d.touch(groups);
    d.heldMask |= groups;
}

void HarmonyDelegate::releaseHeldVoices() noexcept { impl_->heldMask = 0; }

bool HarmonyDelegate::resting(unsigned voice) const noexcept
{
    return (impl_->restingMask >> groupOf(voice) & 1u) != 0;
}

bool HarmonyDelegate::standingStill(unsigned voice) const noexcept
{
    return (impl_->stillMask >> groupOf(voice) & 1u) != 0;
}

bool HarmonyDelegate::rowsUnwritten(unsigned voice) const noexcept
{
    return (impl_->unwrittenMask >> groupOf(voice) & 1u) != 0;
}

void HarmonyDelegate::setRestingAllowed(bool allowed) noexcept
{
    impl_->restingAllowed = allowed;
    if (!allowed) {
        impl_->wakeAll();
        impl_->writeAllRowsAgain();
        impl_->fillStill(impl_->stillMask);
        impl_->stillMask = 0;
    }
}

void HarmonyDelegate::setVoiceFollowDelay(unsigned voice, float samples) noexcept
{
    VoiceLanes::at(impl_->lanes.followDelay, laneOf(voice)) = samples;
    impl_->reachGrew(voice);
}

void HarmonyDelegate::setVoiceCorrectionSpeed(unsigned voice, float coefficient) noexcept
{
    impl_->settingsMoved = true;
    VoiceLanes::at(impl_->lanes.speed, laneOf(voice)) = coefficient;
}

void HarmonyDelegate::setVoiceFormantShift(unsigned voice, float ratio) noexcept
{
    VoiceLanes::at(impl_->lanes.formantRatio, laneOf(voice)) = ratio;
}

void HarmonyDelegate::setVoiceDetuneCents(unsigned voice, float cents) noexcept
{
    impl_->settingsMoved = true;
    VoiceLanes::at(impl_->lanes.detune, laneOf(voice)) = std::exp2(cents * kOctavesPerCent);
}

void HarmonyDelegate::setVoicePitchLfoRate(unsigned voice, float cyclesPerSample) noexcept
{
    impl_->settingsMoved = true;
    VoiceLanes::at(impl_->lanes.pitchLfoStep, laneOf(voice)) = cyclesPerSample * kTwoPi;
}

void HarmonyDelegate::setVoicePitchLfoAmount(unsigned voice, float cents) noexcept
{
    impl_->settingsMoved = true;
    VoiceLanes::at(impl_->lanes.pitchLfoDepth, laneOf(voice))
        = cents == 0.0f ? 0.0f : fastLn(std::exp2(cents * kOctavesPerCent));
}

void HarmonyDelegate::setVoiceLfoPhase(unsigned voice, float radians) noexcept
{
    impl_->settingsMoved = true;
    VoiceLanes::at(impl_->lanes.phaseNegSin, laneOf(voice)) = -std::sin(radians);
    VoiceLanes::at(impl_->lanes.phaseCos, laneOf(voice)) = std::cos(radians);
}

void HarmonyDelegate::setVoiceTimeLfoRate(unsigned voice, float cyclesPerSample) noexcept
{
    impl_->settingsMoved = true;
    VoiceLanes::at(impl_->lanes.timeLfoStep, laneOf(voice)) = cyclesPerSample * kTwoPi;
}

void HarmonyDelegate::setVoiceTimeLfoAmount(unsigned voice, float samples) noexcept
{
    VoiceLanes::at(impl_->lanes.timeLfoDepth, laneOf(voice)) = samples;
    impl_->reachGrew(voice);
}

void HarmonyDelegate::resizeVoiceDelayLine(unsigned voice, float maxFollowDelay, float maxTimeDepth)
{
    Voice& v = impl_->voices[voice];
    v.maxDelay = size_t(std::max(0L, std::lround(maxFollowDelay + maxTimeDepth))) + 1;
    v.length = v.maxDelay + 1;
    impl_->growHistory(v.length);
    impl_->reachGrew(voice);
}

HarmonyDelegate::WakeCost HarmonyDelegate::lastWakeCost() const noexcept
{
    return {impl_->lastWakeSteps, impl_->lastWakeRows};
}

} // namespace DSP::AutoHarmonize
