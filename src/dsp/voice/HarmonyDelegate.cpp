#include "dsp/voice/HarmonyDelegate.h"

#include "dsp/blocks/MusicalScale.h"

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

// 2^23 / ln 2 and the exponent bias, slightly lowered so that the two approximations invert each other.
constexpr float kLogScale = 12102203.0f;
constexpr float kLogOffset = 1065292800.0f;
// The bit pattern of +infinity.
constexpr float kInfinityBits = 2139095040.0f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kOctavesPerCent = 0.01f * 0.083333336f;
constexpr float kImmediateAmount = 1e-6f;
constexpr int kSemitones = 12;

// The per-sample state of all voices sits in lanes of four, so that one pass of vector arithmetic
// advances every voice; the padding lanes compute values that nobody reads.
using Lanes = float __attribute__((vector_size(16)));
using IntLanes = int32_t __attribute__((vector_size(16)));
constexpr unsigned kLaneWidth = 4;
// Rounded up to whole eight-lane registers, so that the wider step leaves no group of four behind.
constexpr unsigned kLaneGroups = (HarmonyDelegate::kMaxVoices + 2 * kLaneWidth - 1) / (2 * kLaneWidth) * 2;

Lanes splat(float x) noexcept { return Lanes{x, x, x, x}; }

/// int64_t(std::nearbyint(x)): the conversion instruction rounds in the current mode as nearbyint does,
/// without a library call per voice and sample.
inline int64_t roundToSample(float x) noexcept
{
#if defined(__SSE__) && defined(__x86_64__)
    return _mm_cvtss_si64(_mm_set_ss(x));
#else
    return int64_t(std::nearbyint(x));
#endif
}

/// `fastExp` on four lanes, with the same results: the clamps replace its two early returns.
Lanes fastExpLanes(Lanes y) noexcept
{
    const Lanes zero = splat(0.0f);
    const Lanes infinity = splat(kInfinityBits);
    Lanes bits = y * splat(kLogScale) + splat(kLogOffset);
    bits = bits > zero ? bits : zero;
    bits = bits >= infinity ? infinity : bits;
    return reinterpret_cast<Lanes>(__builtin_convertvector(bits, IntLanes));
}

/// How far back a voice reads its ratios, and what it reads between samples.
struct Voice {
    float followDelay = 0;
    size_t maxDelay = 1;
    /// The voice's own line length: a delay outside it wraps as in a ring of this many samples.
    size_t length = 2;
    float formantRatio = 1;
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

    VoiceLanes()
    {
        for (unsigned g = 0; g < kLaneGroups; ++g) {
            speed[g] = splat(1.0f);
            detune[g] = splat(1.0f);
            phaseCos[g] = splat(1.0f);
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

    static float& at(Lanes* lanes, unsigned voice) noexcept
    {
        return reinterpret_cast<float*>(lanes)[voice];
    }
    static float at(const Lanes* lanes, unsigned voice) noexcept
    {
        return reinterpret_cast<const float*>(lanes)[voice];
    }
};

#ifdef TESSALY_HARMONY_AVX
// Asked once, when the library loads: processors with AVX advance eight voices per step.
const bool kHasAvx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();

constexpr unsigned kAvxWidth = 8;

/// The step of `advance` for the voices that fill whole eight-float registers; each lane does what the
/// four-lane step does, in the same order, so the width changes no result. Returns how many it did.
__attribute__((target("avx"))) unsigned advanceAvx(VoiceLanes& l, const float* targets, bool first,
                                                   float* values) noexcept
{
    auto at = [](Lanes* lanes, unsigned i) { return reinterpret_cast<float*>(lanes) + i; };
    const __m256 zero = _mm256_setzero_ps();
    const __m256 infinity = _mm256_set1_ps(kInfinityBits);
    const __m256 scale = _mm256_set1_ps(kLogScale);
    const __m256 offset = _mm256_set1_ps(kLogOffset);
    unsigned i = 0;
    for (; i + kAvxWidth <= kLaneGroups * kLaneWidth; i += kAvxWidth) {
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
        smoothed = first ? target
                         : _mm256_add_ps(smoothed, _mm256_mul_ps(_mm256_sub_ps(target, smoothed),
                                                                 _mm256_loadu_ps(at(l.speed, i))));
        _mm256_storeu_ps(at(l.smoothed, i), smoothed);
        __m256 bits = _mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(smoothed, lfo), scale), offset);
        // max and min give their second operand for NaN and for ties, so these are the two clamps of
        // the four-lane step exactly (NaN and -0 become +0).
        bits = _mm256_min_ps(_mm256_max_ps(bits, zero), infinity);
        const __m256 ratio = _mm256_castsi256_ps(_mm256_cvttps_epi32(bits));
        _mm256_storeu_ps(values + i, _mm256_mul_ps(ratio, _mm256_loadu_ps(at(l.detune, i))));
        const __m256 timeStep = _mm256_loadu_ps(at(l.timeLfoStep, i));
        __m256 timeS = _mm256_loadu_ps(at(l.timeLfoS, i));
        __m256 timeC = _mm256_loadu_ps(at(l.timeLfoC, i));
        timeS = _mm256_add_ps(timeS, _mm256_mul_ps(timeStep, timeC));
        timeC = _mm256_sub_ps(timeC, _mm256_mul_ps(timeStep, timeS));
        _mm256_storeu_ps(at(l.timeLfoS, i), timeS);
        _mm256_storeu_ps(at(l.timeLfoC, i), timeC);
    }
    _mm256_zeroupper();
    return i;
}
#endif

} // namespace

struct HarmonyDelegate::Impl {
    explicit Impl(unsigned count)
        : voiceCount(count), intervals(count, kUnison), amounts(count, 0.0f), voices(count)
    {
    }

    /// One sample of every voice: oscillators, smoothing towards the targets, and the ratio written
    /// into each voice's delay line.
    void advance() noexcept
    {
        VoiceLanes& l = lanes;
        // The ratios go straight into the history's next row.
        float* row = history.data() + historyWrite * kRowFloats;
        const Lanes* target = reinterpret_cast<const Lanes*>(targets);
        unsigned g = 0;
#ifdef TESSALY_HARMONY_AVX
        if (kHasAvx)
            g = advanceAvx(l, targets, first, row) / kLaneWidth;
#endif
        for (; g < kLaneGroups; ++g) {
            l.pitchLfoS[g] = l.pitchLfoS[g] + l.pitchLfoStep[g] * l.pitchLfoC[g];
            l.pitchLfoC[g] = l.pitchLfoC[g] - l.pitchLfoStep[g] * l.pitchLfoS[g];
            const Lanes lfo = l.pitchLfoDepth[g] * (l.pitchLfoC[g] * l.phaseCos[g] + l.pitchLfoS[g] * l.phaseNegSin[g]);
            l.smoothed[g] = first ? target[g] : l.smoothed[g] + (target[g] - l.smoothed[g]) * l.speed[g];
            const Lanes values = fastExpLanes(l.smoothed[g] + lfo) * l.detune[g];
            std::memcpy(row + g * kLaneWidth, &values, sizeof(values));
            l.timeLfoS[g] = l.timeLfoS[g] + l.timeLfoStep[g] * l.timeLfoC[g];
            l.timeLfoC[g] = l.timeLfoC[g] - l.timeLfoStep[g] * l.timeLfoS[g];
        }
        first = false;
        if (++historyWrite == historyLength)
            historyWrite = 0;
    }

    /// The row written `samplesAgo` samples back (below the history length).
    size_t rowAgo(size_t samplesAgo) const noexcept
    {
        const size_t last = historyWrite == 0 ? historyLength - 1 : historyWrite - 1;
        return last >= samplesAgo ? last - samplesAgo : last + historyLength - samplesAgo;
    }

    float historyAt(unsigned voice, size_t samplesAgo) const noexcept
    {
        return history[rowAgo(samplesAgo) * kRowFloats + voice];
    }

    /// A voice's follow delay plus its time oscillator's swing, in samples.
    float delayOf(unsigned voice) const noexcept
    {
        return (VoiceLanes::at(lanes.timeLfoC, voice) * 0.5f + 0.5f) * VoiceLanes::at(lanes.timeLfoDepth, voice) +
               voices[voice].followDelay;
    }

    /// The ratio the voice wrote `delaySamples` (rounded) before the newest row.
    float ratioAt(unsigned voice, float delaySamples) const noexcept
    {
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
        std::vector<float> grown(length * kRowFloats, 1.0f);
        for (size_t ago = 0; ago < historyLength; ++ago)
            std::memcpy(grown.data() + (length - 1 - ago) * kRowFloats, history.data() + rowAgo(ago) * kRowFloats,
                        kRowFloats * sizeof(float));
        history = std::move(grown);
        historyLength = length;
        historyWrite = 0;
    }

    void clearCache() noexcept
    {
        lastInput = 0;
        valid = false;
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
        valid = true;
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
        for (unsigned i = 0; i < voiceCount; ++i) {
            const float f = overrideEngaged[i] != 0 ? overrideHz[i] : intervalFrequencies[i];
            const float strength = std::fabs(amounts[i]) < kImmediateAmount ? 1.0f : fastExp(amounts[i] * fastLn(ratio));
            targets[i] = fastLn(f * strength / snapped);
        }
    }

    unsigned voiceCount;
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
    /// Every voice's ratio of each recent sample, one row of lanes per sample: a single write per sample
    /// serves all the delay lines.
    size_t historyLength = 2;
    std::vector<float> history = std::vector<float>(2 * kRowFloats, 1.0f);
    size_t historyWrite = 0;
    bool first = true;
    float lastInput = 0;
    bool valid = false;
    uint32_t semitone = 0;
    int octave = 0;
    float snapped = 0;
    float ratio = 0;
    /// Each voice's `intervalFrequencyFor` at `semitone` and `octave`, while `intervalsValid`.
    float intervalFrequencies[HarmonyDelegate::kMaxVoices] = {};
    bool intervalsValid = false;
    alignas(16) float targets[kLaneGroups * kLaneWidth] = {};
};

float HarmonyDelegate::fastLn(float x) noexcept
{
    return (float(std::bit_cast<int32_t>(x)) - kLogOffset) / kLogScale;
}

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
    if (!(d.valid && pitchHz == d.lastInput))
        d.computeTargets(pitchHz);
    d.advance();
}

float HarmonyDelegate::voiceDelay(unsigned voice) noexcept { return impl_->delayOf(voice); }

float HarmonyDelegate::voicePitchRatio(unsigned voice) noexcept { return ratioAtDelay(voice, voiceDelay(voice)); }

float HarmonyDelegate::ratioAtDelay(unsigned voice, float delaySamples) const noexcept
{
    return impl_->ratioAt(voice, delaySamples);
}

Synapse::CorrectionAmountDelegate::VoiceSettings HarmonyDelegate::voiceSettings(unsigned voice) noexcept
{
    const Impl& d = *impl_;
    const float delay = d.delayOf(voice);
    return {d.ratioAt(voice, delay), d.voices[voice].formantRatio, delay};
}

float HarmonyDelegate::voiceFormantRatio(unsigned voice) noexcept { return impl_->voices[voice].formantRatio; }

void HarmonyDelegate::reset() noexcept
{
    std::fill(impl_->history.begin(), impl_->history.end(), 1.0f);
    impl_->historyWrite = 0;
    impl_->first = true;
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
    impl_->valid = false;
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
        d.valid = false;
    d.engagedOverrides += unsigned(hz.IsValid()) - unsigned(was);
    d.overrideHz[voice] = hz.Value();
    d.overrideEngaged[voice] = hz.IsValid() ? -1 : 0;
}

void HarmonyDelegate::setVoicePitchOverrides(unsigned firstVoice, unsigned count, const float* hz,
                                              float engagedAboveHz) noexcept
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
        d.valid = false;
    int32_t lanes[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), engagedChange);
    d.engagedOverrides += unsigned(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
#endif
    for (; i < count; ++i) {
        const bool was = engagedMask[i] != 0;
        const bool engaged = hz[i] > engagedAboveHz;
        const float value = engaged ? hz[i] : 0.0f;
        if (was != engaged || (was && !(stored[i] == value)))
            d.valid = false;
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
    const Impl& d = *impl_;
    const VoiceLanes& l = d.lanes;
    const size_t last = d.historyWrite == 0 ? d.historyLength - 1 : d.historyWrite - 1;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned voice = firstVoice + i;
        const Voice& v = d.voices[voice];
        const float delaySamples
            = (VoiceLanes::at(l.timeLfoC, voice) * 0.5f + 0.5f) * VoiceLanes::at(l.timeLfoDepth, voice) + v.followDelay;
        const auto length = int64_t(v.length);
        const int64_t delay = roundToSample(delaySamples);
        const auto ago = size_t(delay >= 0 && delay < length ? delay : (delay % length + length) % length);
        const size_t row = last >= ago ? last - ago : last + d.historyLength - ago;
        ratios[i] = d.history[row * kRowFloats + voice];
    }
}

bool HarmonyDelegate::readsNewestRatio(unsigned voice) const noexcept
{
    // The time LFO's cosine stays within [-1, 1], so with no depth the delay is the follow delay itself.
    const Impl& d = *impl_;
    return VoiceLanes::at(d.lanes.timeLfoDepth, voice) == 0.0f && roundToSample(d.voices[voice].followDelay) == 0;
}

const float* HarmonyDelegate::newestRatios() const noexcept
{
    const Impl& d = *impl_;
    const size_t last = d.historyWrite == 0 ? d.historyLength - 1 : d.historyWrite - 1;
    return d.history.data() + last * kRowFloats;
}

void HarmonyDelegate::setVoiceFollowDelay(unsigned voice, float samples) noexcept
{
    impl_->voices[voice].followDelay = samples;
}

void HarmonyDelegate::setVoiceCorrectionSpeed(unsigned voice, float coefficient) noexcept
{
    VoiceLanes::at(impl_->lanes.speed, voice) = coefficient;
}

void HarmonyDelegate::setVoiceFormantShift(unsigned voice, float ratio) noexcept
{
    impl_->voices[voice].formantRatio = ratio;
}

void HarmonyDelegate::setVoiceDetuneCents(unsigned voice, float cents) noexcept
{
    VoiceLanes::at(impl_->lanes.detune, voice) = std::exp2(cents * kOctavesPerCent);
}

void HarmonyDelegate::setVoicePitchLfoRate(unsigned voice, float cyclesPerSample) noexcept
{
    VoiceLanes::at(impl_->lanes.pitchLfoStep, voice) = cyclesPerSample * kTwoPi;
}

void HarmonyDelegate::setVoicePitchLfoAmount(unsigned voice, float cents) noexcept
{
    VoiceLanes::at(impl_->lanes.pitchLfoDepth, voice) =
        cents == 0.0f ? 0.0f : fastLn(std::exp2(cents * kOctavesPerCent));
}

void HarmonyDelegate::setVoiceLfoPhase(unsigned voice, float radians) noexcept
{
    VoiceLanes::at(impl_->lanes.phaseNegSin, voice) = -std::sin(radians);
    VoiceLanes::at(impl_->lanes.phaseCos, voice) = std::cos(radians);
}

void HarmonyDelegate::setVoiceTimeLfoRate(unsigned voice, float cyclesPerSample) noexcept
{
    VoiceLanes::at(impl_->lanes.timeLfoStep, voice) = cyclesPerSample * kTwoPi;
}

void HarmonyDelegate::setVoiceTimeLfoAmount(unsigned voice, float samples) noexcept
{
    VoiceLanes::at(impl_->lanes.timeLfoDepth, voice) = samples;
}

void HarmonyDelegate::resizeVoiceDelayLine(unsigned voice, float maxFollowDelay, float maxTimeDepth)
{
    Voice& v = impl_->voices[voice];
    v.maxDelay = size_t(std::max(0L, std::lround(maxFollowDelay + maxTimeDepth))) + 1;
    v.length = v.maxDelay + 1;
    impl_->growHistory(v.length);
}

} // namespace DSP::AutoHarmonize
