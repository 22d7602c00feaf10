#include "dsp/voice/HarmonyDelegate.h"

#include "dsp/blocks/MusicalScale.h"
#include "dsp/voice/HarmonyLanes.h"
#include "dsp/voice/HarmonyRest.h"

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
#endif

namespace DSP::AutoHarmonize {
namespace {

using namespace HarmonyLanes;
using Voice = HarmonyVoiceState::Voice;

constexpr float kTwoPi = 6.2831855f;
constexpr float kOctavesPerCent = 0.01f * 0.083333336f;
constexpr float kImmediateAmount = 1e-6f;
constexpr int kSemitones = 12;

#ifdef TESSALY_HARMONY_AVX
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

} // namespace

/// The delegate's settings and targets over the voices' per-sample state, with the rest beside it.
struct HarmonyDelegate::Impl : HarmonyVoiceState {
    explicit Impl(unsigned count)
        : HarmonyVoiceState(count)
        , intervals(count, kUnison)
        , amounts(count, 0.0f)
    {
        std::fill(std::begin(newestRow), std::end(newestRow), 1.0f);
        findSteadyGroups();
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
        if (rest.anyResting() || unwrittenMask != 0) {
            if (targetsMoved)
                rest.noteTargets();
            const bool segment = settingsMoved || (clock & (HarmonyRest::kSegmentSpan - 1)) == 0;
            if (segment && rest.anyResting())
                rest.settleResting();
            if (segment && unwrittenMask != 0)
                rest.checkpointUnwritten();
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
            if (rest.anyResting())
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
        if (__builtin_expect((clock & (HarmonyRest::kRestCheckInterval - 1)) == 0, false) && rest.allowed())
            rest.restIdleGroups();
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
        rest.wakeAll();
        rest.writeAllRowsAgain();
        rest.fillAll();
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
    /// Where a group whose rows go unwritten puts the row its four-lane step writes.
    alignas(16) float unwrittenRow[kLaneWidth] = {};
    bool first = true;
    /// The groups among which still ones are looked for while any group rests: those with no oscillator
    /// turning (see `stillMask`).
    uint32_t steadyMask = 0;
    HarmonyRest rest{*this};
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
    } else if (__builtin_expect(d.settingsMoved || (d.clock & (HarmonyRest::kSegmentSpan - 1)) == 0, false)) {
        d.prepareStep(false);
    } else if (__builtin_expect(d.rest.rotorsDue(), false)) {
        d.rest.settleRotors();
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
    const uint64_t into = d.clock & (HarmonyRest::kSegmentSpan - 1);
    static_assert(HarmonyRest::kRestCheckInterval % HarmonyRest::kSegmentSpan == 0);
    if (into == 0)
        return 1;
    const unsigned passed = unsigned(std::min<uint64_t>(frames - 1, HarmonyRest::kSegmentSpan - into - 1));
    d.clock += passed;
    d.historyWrite = (d.historyWrite + passed) % d.historyLength;
    return 1 + passed;
}

float HarmonyDelegate::voiceDelay(unsigned voice) noexcept
{
    impl_->rest.touch(groupsOf(voice, 1));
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
    if (__builtin_expect((d.rest.restingGroups() & group) != 0, false))
        return wakingVoiceSettings(voice);
    d.rest.markRead(group);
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
    impl_->rest.wake(groupOf(voice));
    return voiceSettings(voice);
}

float HarmonyDelegate::voiceFormantRatio(unsigned voice) noexcept
{
    return VoiceLanes::at(impl_->lanes.formantRatio, laneOf(voice));
}

void HarmonyDelegate::reset() noexcept
{
    impl_->rest.reset();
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
        const uint32_t groups = groupsOf(firstVoice, count);
        d.rest.touch(groups);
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
    const uint32_t groups = groupsOf(firstVoice, count);
    d.rest.touch(groups);
    d.rest.hold(groups);
}

void HarmonyDelegate::releaseHeldVoices() noexcept { impl_->rest.releaseHeld(); }

bool HarmonyDelegate::resting(unsigned voice) const noexcept
{
    return (impl_->rest.restingGroups() >> groupOf(voice) & 1u) != 0;
}

bool HarmonyDelegate::standingStill(unsigned voice) const noexcept
{
    return (impl_->stillMask >> groupOf(voice) & 1u) != 0;
}

bool HarmonyDelegate::rowsUnwritten(unsigned voice) const noexcept
{
    return (impl_->unwrittenMask >> groupOf(voice) & 1u) != 0;
}

void HarmonyDelegate::setRestingAllowed(bool allowed) noexcept { impl_->rest.setAllowed(allowed); }

void HarmonyDelegate::setVoiceFollowDelay(unsigned voice, float samples) noexcept
{
    VoiceLanes::at(impl_->lanes.followDelay, laneOf(voice)) = samples;
    impl_->rest.reachGrew(voice);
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
    impl_->rest.reachGrew(voice);
}

void HarmonyDelegate::resizeVoiceDelayLine(unsigned voice, float maxFollowDelay, float maxTimeDepth)
{
    Voice& v = impl_->voices[voice];
    v.maxDelay = size_t(std::max(0L, std::lround(maxFollowDelay + maxTimeDepth))) + 1;
    v.length = v.maxDelay + 1;
    impl_->growHistory(v.length);
    impl_->rest.reachGrew(voice);
}

HarmonyDelegate::WakeCost HarmonyDelegate::lastWakeCost() const noexcept { return impl_->rest.lastWakeCost(); }

} // namespace DSP::AutoHarmonize
