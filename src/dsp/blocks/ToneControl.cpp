/*
 * Shapes a signal with a low shelf at 200 Hz followed by a high shelf at 4000 Hz, both set by one
 * tone value that tilts the balance between lows and highs. Each shelf is a state-variable filter
 * whose two integrator states persist between calls. The processing methods first bring the cached
 * coefficients up to date if the tone has changed, then run every sample through both shelves in
 * order. The paired method does the same arithmetic for two channels at once in SSE2 lanes, and
 * falls back to the scalar path when the channels' coefficients differ.
 */
#include "dsp/blocks/ToneControl.h"

#include "dsp/blocks/BiquadDesign.h"
#include "dsp/blocks/DoublePair.h"

#include <cmath>
#include <numbers>

namespace DSP::Filter {

namespace {

constexpr double kLowShelfHz = 200.0;
constexpr double kHighShelfHz = 4000.0;
constexpr float kNepersPerDecibel = 0.115129255f; // ln 10 / 20
// About 200 dB under full scale; a shelf output smaller than this becomes zero.
constexpr float kFlushLevel = 1e-10f;

/// A rational stand-in for tan, cheap enough to evaluate on every sample.
double tanApprox(double w) noexcept
{
    // For small w the ratio tends to w, as tan does, and the denominator nears zero at pi/2, so w
    // must stay below that. At 4000 Hz and a 48000 Hz rate, w is 0.2618 and the result about
    // 0.26795.
    const double w2 = w * w;
    const double w3 = w2 * w;
    return (0.06984410699721913 * w3 + 0.26028726871465285 * w2 - 1.570761257796212 * w)
        / (0.5874359341671258 * w2 + 0.26140984646484844 * w - 1.5707963267948966 - 0.07463401635898298 * w3);
}

/// Square root of a shelf's linear gain.
float shelfRoot(float gainDb) noexcept
{
    const float halfGain = 0.5f * gainDb;
    // This is 10^(gainDb / 40): 0 dB gives 1 and 3 dB gives about 1.1885.
    return halfGain < -400.0f ? 0.0f : std::exp(halfGain * kNepersPerDecibel);
}

/// The shelf's damping. The slope-1 Q goes through a single-precision reciprocal and back, which
/// leaves 0.7071 rather than the 1/Q of the textbook form.
float shelfDamping(float gainDb) noexcept
{
    const auto q = static_cast<float>(BiquadDesign::ShelfSlopeToQ(1.0, gainDb));
    const float inverse = 1.0f / q;
    return 1.0f / inverse;
}

struct SvfOutputs {
    double hp;
    double bp;
    double lp;
};

// One step of a trapezoidal state-variable filter. The loop hp = x - k * bp - lp is solved for hp
// in closed form, so it has no added delay. Each output must be read from its integrator before
// that integrator advances.
SvfOutputs svfStep(double x, double g, double k, double& ic1, double& ic2) noexcept
{
    const double hp = (x - (g + k) * ic1 - ic2) / (1.0 + g * (g + k));
    const double bp = g * hp + ic1;
    ic1 = 2.0 * g * hp + ic1;
    const double lp = g * bp + ic2;
    ic2 = 2.0 * g * bp + ic2;
    return {hp, bp, lp};
}

} // namespace

ToneControl::ToneControl(float sampleRate)
    : sampleRate_(sampleRate)
    , lowShelf_(std::make_unique<Stage>())
    , highShelf_(std::make_unique<Stage>())
{
    for (Stage* stage : {lowShelf_.get(), highShelf_.get()}) {
        stage->piOverRate = std::numbers::pi / sampleRate_;
        // One channel per object: first[0] holds the ic1 of svfStep and second[0] its ic2.
        stage->state.Resize(1);
    }
}

ToneControl::~ToneControl() = default;

// Coefficients and the tone they belong to stay, so the next call with the same tone works nothing
// out again.
void ToneControl::Reset() noexcept
{
    lowShelf_->state.Zero();
    highShelf_->state.Zero();
}

void ToneControl::updateCoefficients(float tone) noexcept
{
    const float t = tone / 100.0f;
    // Tone 0 gives +3 and -10 dB, 50 gives 0 and 0, 100 gives -3 and +10. The tone is not clamped
    // here.
    const float lowGainDb = 3.0f - 6.0f * t;
    const float highGainDb = 20.0f * t - 10.0f;

    const float lowRoot = shelfRoot(lowGainDb);
    coefficients_.lowK = shelfDamping(lowGainDb);
    // Dividing by the root holds the shelf's midpoint at 200 Hz as the gain changes; the high
    // shelf multiplies for the same reason.
    coefficients_.lowG = tanApprox(kLowShelfHz * lowShelf_->piOverRate) / lowRoot;
    // The gain at the midpoint, about 1.41 for tone 0. toneStep squares it again for the lp term,
    // so the lowest frequencies get about 2, or +6 dB.
    coefficients_.lowA = static_cast<double>(lowRoot) * lowRoot;

    const float highRoot = shelfRoot(highGainDb);
    coefficients_.highK = shelfDamping(highGainDb);
    coefficients_.highG = tanApprox(kHighShelfHz * highShelf_->piOverRate) * highRoot;
    coefficients_.highA = static_cast<double>(highRoot) * highRoot;
    coefficientsTone_ = tone;
}

namespace {

/// Both shelves for one sample; the four integrator states are passed in and out.
inline float toneStep(
    float x, const double (&k)[6], double& lowIc1, double& lowIc2, double& highIc1, double& highIc2) noexcept
{
    // The order is a contract with the arrays built in Process and ProcessBlock.
    const double lowK = k[0], lowG = k[1], lowA = k[2], highK = k[3], highG = k[4], highA = k[5];
    const auto low = svfStep(x, lowG, lowK, lowIc1, lowIc2);
    // Rounded to float between the shelves; ProcessPair rounds at the same point.
    float y = static_cast<float>(low.hp + lowK * lowA * low.bp + lowA * lowA * low.lp);
    if (std::abs(y) < kFlushLevel)
        y = 0.0f;

    const auto high = svfStep(y, highG, highK, highIc1, highIc2);
    double z = highA * highA * high.hp + highA * highK * high.bp + high.lp;
    if (std::abs(z) < kFlushLevel)
        z = 0.0;
    return static_cast<float>(z);
}

} // namespace

float ToneControl::Process(float x, float tone) noexcept
{
    // Written as a negated equality so that a NaN on either side also leads to a recalculation.
    if (!(tone == coefficientsTone_))
        updateCoefficients(tone);
    const Coefficients& c = coefficients_;
    const double k[6] = {c.lowK, c.lowG, c.lowA, c.highK, c.highG, c.highA};
    return toneStep(x, k, lowShelf_->state.first[0], lowShelf_->state.second[0], highShelf_->state.first[0],
        highShelf_->state.second[0]);
}

// Works in place with one tone for the whole block. The states live in locals during the loop and
// must be stored back afterwards for the next call to continue from them.
void ToneControl::ProcessBlock(uint32_t count, float* samples, float tone) noexcept
{
    if (!(tone == coefficientsTone_))
        updateCoefficients(tone);
    const Coefficients& c = coefficients_;
    const double k[6] = {c.lowK, c.lowG, c.lowA, c.highK, c.highG, c.highA};
    double lowIc1 = lowShelf_->state.first[0];
    double lowIc2 = lowShelf_->state.second[0];
    double highIc1 = highShelf_->state.first[0];
    double highIc2 = highShelf_->state.second[0];
    for (uint32_t i = 0; i < count; ++i)
        samples[i] = toneStep(samples[i], k, lowIc1, lowIc2, highIc1, highIc2);
    lowShelf_->state.first[0] = lowIc1;
    lowShelf_->state.second[0] = lowIc2;
    highShelf_->state.first[0] = highIc1;
    highShelf_->state.second[0] = highIc2;
}

namespace {

using Lanes = DoublePair;

/// svfStep in both lanes, term for term.
inline void svfStepLanes(Lanes x, double g, double k, Lanes& ic1, Lanes& ic2, Lanes& hp, Lanes& bp, Lanes& lp) noexcept
{
    hp = (x - (g + k) * ic1 - ic2) / (1.0 + g * (g + k));
    bp = g * hp + ic1;
    ic1 = 2.0 * g * hp + ic1;
    lp = g * bp + ic2;
    ic2 = 2.0 * g * bp + ic2;
}

} // namespace

void ToneControl::ProcessPair(
    ToneControl& left, ToneControl& right, uint32_t count, float* leftSamples, float* rightSamples, float tone) noexcept
{
    if (!(tone == left.coefficientsTone_))
        left.updateCoefficients(tone);
    if (!(tone == right.coefficientsTone_))
        right.updateCoefficients(tone);
    const Coefficients& c = left.coefficients_;
    const Coefficients& d = right.coefficients_;
    // The lanes share one g and k, so both channels need equal coefficients. With the same tone
    // they differ when the sample rates do; NaN compares unequal and also goes the scalar way.
    if (c.lowK != d.lowK || c.lowG != d.lowG || c.lowA != d.lowA || c.highK != d.highK || c.highG != d.highG
        || c.highA != d.highA) {
        left.ProcessBlock(count, leftSamples, tone);
        right.ProcessBlock(count, rightSamples, tone);
        return;
    }
    const auto lanesOf = [](const FilterStatePair& l, const FilterStatePair& r, bool second) {
        // _mm_set_pd takes the high lane first: right goes high, left low.
        return Lanes{_mm_set_pd(second ? r.second[0] : r.first[0], second ? l.second[0] : l.first[0])};
    };
    Lanes lowIc1 = lanesOf(left.lowShelf_->state, right.lowShelf_->state, false);
    Lanes lowIc2 = lanesOf(left.lowShelf_->state, right.lowShelf_->state, true);
    Lanes highIc1 = lanesOf(left.highShelf_->state, right.highShelf_->state, false);
    Lanes highIc2 = lanesOf(left.highShelf_->state, right.highShelf_->state, true);
    // The products of coefficients are formed as the scalar expressions form them, left to right.
    const double lowBp = c.lowK * c.lowA, lowLp = c.lowA * c.lowA;
    const double highHp = c.highA * c.highA, highBp = c.highA * c.highK;
    const __m128 flushFloat = _mm_set1_ps(kFlushLevel);
    // Widened from the float constant so the threshold equals the one toneStep compares with.
    const __m128d flushDouble = _mm_set1_pd(static_cast<double>(kFlushLevel));
    const __m128 signFloat = _mm_set1_ps(-0.0f);
    const __m128d signDouble = _mm_set1_pd(-0.0);
    for (uint32_t i = 0; i < count; ++i) {
        const Lanes x{_mm_cvtps_pd(_mm_set_ps(0.0f, 0.0f, rightSamples[i], leftSamples[i]))};
        Lanes hp, bp, lp;
        svfStepLanes(x, c.lowG, c.lowK, lowIc1, lowIc2, hp, bp, lp);
        __m128 y = _mm_cvtpd_ps((hp + lowBp * bp + lowLp * lp).v);
        // Clearing the sign bit gives the magnitude, and lanes under the threshold are masked to
        // zero. NaN fails the comparison and passes through, as in toneStep.
        y = _mm_andnot_ps(_mm_cmplt_ps(_mm_andnot_ps(signFloat, y), flushFloat), y);
        svfStepLanes(Lanes{_mm_cvtps_pd(y)}, c.highG, c.highK, highIc1, highIc2, hp, bp, lp);
        __m128d z = (highHp * hp + highBp * bp + lp).v;
        z = _mm_andnot_pd(_mm_cmplt_pd(_mm_andnot_pd(signDouble, z), flushDouble), z);
        const __m128 out = _mm_cvtpd_ps(z);
        leftSamples[i] = _mm_cvtss_f32(out);
        rightSamples[i] = _mm_cvtss_f32(_mm_shuffle_ps(out, out, 1));
    }
    // Low lanes return to left and high lanes to right, mirroring lanesOf.
    _mm_storel_pd(&left.lowShelf_->state.first[0], lowIc1.v);
    _mm_storeh_pd(&right.lowShelf_->state.first[0], lowIc1.v);
    _mm_storel_pd(&left.lowShelf_->state.second[0], lowIc2.v);
    _mm_storeh_pd(&right.lowShelf_->state.second[0], lowIc2.v);
    _mm_storel_pd(&left.highShelf_->state.first[0], highIc1.v);
    _mm_storeh_pd(&right.highShelf_->state.first[0], highIc1.v);
    _mm_storel_pd(&left.highShelf_->state.second[0], highIc2.v);
    _mm_storeh_pd(&right.highShelf_->state.second[0], highIc2.v);
}

} // namespace DSP::Filter
