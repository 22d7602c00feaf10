#include "dsp/voice/PitchTracker.h"

#include "dsp/blocks/Vector.h"
#include "dsp/voice/LagKernels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace DSP::Synapse {
namespace {

constexpr uint32_t kInitialDepth = 64;
constexpr uint32_t kInitialSmootherHalfWidth = 64;
constexpr float kFollowerRiseSeconds = 0.001f;
constexpr float kFollowerFallSeconds = 0.015f;
constexpr float kClaritySeconds = 0.02f;
constexpr float kClarityStart = 0.5f;
constexpr float kContinuitySeconds = 0.06f;
constexpr float kSilentZeroLag = 1e-6f;
// The element's denormal guard, a square wave of 1e-10, reads about 1.4e-9 per frame sample at lag 0 and is
// perfectly periodic; a frame below this much per sample is silence however long the frame is.
constexpr float kSilentZeroLagPerSample = 1e-7f;
constexpr float kNoiseFloorShare = 0.01f;
constexpr float kHoldBelowClarity = 0.15f;
constexpr float kTakeAboveClarity = 0.3f;
// Lags closer than a whole tone to the held one are blended while the clarity is in between.
constexpr float kBlendWithinRatio = 1.12246205f;
constexpr float kFlushBelow = 1e-30f;
constexpr float kLatticeKnee = 9.6f;
constexpr float kLatticeSlope = 0.25f;
constexpr float kHalfOctaveDown = 0.70710678f;
constexpr float kHalfOctaveUp = 1.41421356f;

// The current period is looked for within this share of the long frame's lag, over a stretch of this many of
// its periods (and at least this many milliseconds, so that short periods are read over several), and taken
// where the two stretches correlate at least this well.
// The reach is wide enough for a glide of speech: the long frame's lag trails the voice by most of its frame,
// and where the voice falls or rises a few semitones in a tenth of a second the period of now lies a tenth
// or more from it. Beyond the reach the reading gives up and hands on that stale lag, and the grains' period
// jumps between the two from one reading to the next. The climb may take a sample a step across the whole
// reach of the longest lag.
constexpr float kCurrentLagReach = 0.12f;
constexpr float kCurrentLagPeriods = 1.0f;
constexpr float kCurrentLagShortestSeconds = 0.006f;
constexpr float kCurrentLagTrusted = 0.8f;
constexpr uint32_t kCurrentLagEvery = 2;
constexpr int kMostCurrentLagSteps = 32;
// The onset's period: each lag compares at least this many milliseconds and this share of the lag, so that a
// voice is read from about one and a half of its periods, and counts where the stretches correlate this
// well; the shortest lag within this share of the best match is the period, not a multiple of it.
constexpr float kOnsetLagShortestSeconds = 0.003f;
constexpr float kOnsetLagShare = 0.6f;
constexpr float kOnsetLagTrusted = 0.9f;
constexpr float kOnsetLagNearBest = 0.9f;
// The first comparison sums the stretch in groups of this many samples, and only a match at least this
// good there is read again at the full resolution.
constexpr int kOnsetGroup = 4;
constexpr float kOnsetGroupedTrusted = 0.8f;

/// The samples the onset's period search compares at lag tau, at `rate`.
int onsetCompared(float rate, int tau) noexcept
{
    const int shortest = int(std::ceil(kOnsetLagShortestSeconds * rate));
    return std::max(shortest, int(std::ceil(kOnsetLagShare * float(tau))));
}

/// How well the newest n of the `count` values of x match the n that lie tau earlier, normalised by the two
/// stretches' energies, which `energy` holds as running sums from x[0]; 0 where they do not fit.
float groupedMatch(const float* x, const double* energy, int count, int tau, int n) noexcept
{
    if (n + tau > count)
        return 0.0f;
    const double a = energy[count] - energy[count - n];
    const double b = energy[count - tau] - energy[count - n - tau];
    if (!(a > 0.0) || !(b > 0.0))
        return 0.0f;
    double dot = 0.0;
    for (int i = count - n; i < count; ++i)
        dot += double(x[i]) * double(x[i - tau]);
    return float(dot / std::sqrt(a * b));
}

float positionOf(float rate, float lag) noexcept
{
    const float ratio = rate / lag;
    if (std::fabs(ratio) < 1e-36f)
        return PitchTracker::kUnitsPerLn * -1e35f;
    return PitchTracker::kUnitsPerLn * std::log(ratio);
}

} // namespace

PitchTracker::PitchTracker(
    uint32_t minLag, uint32_t maxLag, bool useDP, uint32_t historyCapacity, uint32_t latticePeriod, float sampleRate)
    : minLag_(minLag)
    , maxLag_(maxLag)
    , capacityLag_(maxLag)
    , lag_(float(minLag))
    , rate_(sampleRate)
    , depth_(kInitialDepth)
    , candidateCount_(useDP ? 4 : 1)
    , useDP_(useDP)
{
    const uint32_t n = frameLengthFor(maxLag);
    lagValues_.reserve(size_t{maxLag} + 1);
    window_.reserve(n);
    recent_.reserve(currentLagSpan(maxLag));
    recentEnergy_.reserve(size_t{currentLagSpan(maxLag)} + 1);
    onsetMatch_.reserve(size_t{maxLag} + 2);
    onsetLengths_.reserve(size_t{maxLag} + 2);
    onsetGroupedLengths_.reserve(size_t{maxLag} + 2);
    onsetGrouped_.reserve(size_t{currentLagSpan(maxLag)});
    lagWeight_.reserve(size_t{maxLag} + 1);
    continuity_.reserve(maxLag);
    weighted_.reserve(maxLag);
    candidates_.resize(candidateCount_);
    lagHistory_.reserve(size_t{historyCapacity} + 1);
    clarityHistory_.reserve(size_t{historyCapacity} + 1);
    lagHistory_.assign(kInitialDepth, 0.0f);
    clarityHistory_.assign(kInitialDepth, 0.0f);
    costSmoother_.configure(kInitialSmootherHalfWidth, 0.0f);
    std::fill(std::begin(costRing_), std::end(costRing_), kUnreachableCost);
    lattice_.SetRecomputePeriod(latticePeriod);
    // The offsets of the continuity windows are whole samples, and the candidates' refined peaks lie
    // within a window of their search index, so every offset the windows meet (at twice the lag too)
    // falls within four half-widths.
    windowHalfWidth_ = std::max(8, int(std::lround(1e-4f * rate_)));
    cosineReach_ = 4 * windowHalfWidth_ + 4;
    windowCosines_.resize(size_t(2 * cosineReach_ + 1));
    for (int o = -cosineReach_; o <= cosineReach_; ++o)
        windowCosines_[size_t(o + cosineReach_)]
            = std::cos(float(o) * std::numbers::pi_v<float> / float(windowHalfWidth_));
    windowShape_.resize(windowCosines_.size());
    for (size_t i = 0; i < windowCosines_.size(); ++i)
        windowShape_[i] = 0.5f * windowCosines_[i] + 0.5f;
    // The first configure must run whatever the stored values are.
    configured_ = false;
    configure(minLag, maxLag, 1);
}

void PitchTracker::setLatticePeriod(uint32_t period) noexcept { lattice_.SetRecomputePeriod(period); }

void PitchTracker::configure(uint32_t minLag, uint32_t maxLag, uint32_t hop)
{
    if (configured_ && minLag == minLag_ && maxLag == maxLag_ && hop == hop_ && lattice_.GetStates() == candidateCount_
        && lattice_.GetWindow() == depth_ + 1)
        return;
    configured_ = true;
    minLag_ = minLag;
    maxLag_ = maxLag;
    hop_ = hop;

    const uint32_t n = frameLengthFor(maxLag);
    frameLength_ = n;
    silentZeroLag_ = std::max(kSilentZeroLag, kSilentZeroLagPerSample * float(n));
    autocorr_.Configure(n, int(maxLag));
    scratchLag_ = std::max(capacityLag_, maxLag);
    scratchFloats_ = scratchFloatsFor(scratchLag_);
    lagValues_.assign(size_t{maxLag} + 1, 0.0f);
    recent_.resize(currentLagSpan(maxLag));
    recentEnergy_.resize(recent_.size() + 1);
    onsetMatch_.assign(size_t{maxLag} + 2, 0.0f);
    onsetLengths_.resize(size_t{maxLag} + 2);
    for (size_t tau = 0; tau < onsetLengths_.size(); ++tau)
        onsetLengths_[tau] = onsetCompared(rate_, int(tau));
    // A lag of the grouped sums compares whole groups, enough to cover what its lag in samples compares.
    onsetGroupedLengths_.resize(size_t{maxLag} + 2);
    for (size_t tau = 0; tau < onsetGroupedLengths_.size(); ++tau)
        onsetGroupedLengths_[tau]
            = std::max(2, (onsetCompared(rate_, int(tau) * kOnsetGroup) + kOnsetGroup - 1) / kOnsetGroup);
    onsetGrouped_.resize(recent_.size());
    window_.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        window_[i] = float(1.0 - std::cos(2.0 * std::numbers::pi * (i + 0.5) / n));
    windowMirrored_ = true;
    for (uint32_t i = 0; i < n / 2 && windowMirrored_; ++i)
        windowMirrored_ = window_[i] == window_[n - 1 - i];
    continuity_.assign(maxLag, 1.0f);
    weighted_.assign(maxLag, 0.0f);

    const float analysesPerSecond = rate_ / float(hop);
    followerRise_ = RunningExp2<float>::coefficientFor(kFollowerRiseSeconds, analysesPerSecond);
    followerFall_ = RunningExp2<float>::coefficientFor(kFollowerFallSeconds, analysesPerSecond);
    followed_.assign(capacityLag_, 0.0f);
    claritySmoother_.timeConstant = kClaritySeconds;
    claritySmoother_.initial = kClarityStart;
    claritySmoother_.coefficient = float(1.0 - std::exp(-1.0 / (double(analysesPerSecond) * kClaritySeconds)));
    claritySmoother_.value = kClarityStart;
    continuityRelax_ = float(1.0 - std::exp(-1.0 / (double(analysesPerSecond) * kContinuitySeconds)));

    lagWeight_.resize(size_t{maxLag} + 1);
    for (uint32_t k = 0; k <= maxLag; ++k)
        lagWeight_[k] = float(1.0 + 4.0 * (1.0 - std::cos(std::numbers::pi * k / (2.0 * n))));

    lattice_.Configure(candidateCount_, depth_ + 1);
}

void PitchTracker::setDynamicProgramming(bool enabled, uint32_t depth)
{
    useDP_ = enabled;
    depth_ = depth;
    candidateCount_ = enabled ? 4 : 1;
    candidates_.resize(candidateCount_);
    costSmoother_.configure(depth, 0.0f);
    costSmoother_.reset();
    std::fill(std::begin(costRing_), std::end(costRing_), kUnreachableCost);
    costRingPosition_ = 0;
}

void PitchTracker::resizeHistories(uint32_t entries)
{
    // Within the reserved capacity these keep their storage.
    lagHistory_.resize(entries);
    clarityHistory_.resize(entries);
}

void PitchTracker::setGatedOutput(bool enabled)
{
    gateEnabled_ = enabled;
    if (!enabled)
        return;
    resizeHistories(std::max(1u, costSmoother_.halfWidth() + 1));
    historyPosition_ = 0;
    reset();
}

void PitchTracker::reset()
{
    lag_ = float(minLag_);
    lagHeld_ = true;
    takenFor_ = 0;
    currentValid_ = false;
    currentCountdown_ = 0;
    clarity_ = 0;
    bestCost_ = kUnreachableCost;
    gatedVoiced_ = false;
    gatedClarity_ = 0;
    std::fill(lagHistory_.begin(), lagHistory_.end(), 0.0f);
    std::fill(clarityHistory_.begin(), clarityHistory_.end(), 0.0f);
    historyPosition_ = 0;
    costSmoother_.reset();
    std::fill(std::begin(costRing_), std::end(costRing_), kUnreachableCost);
    costRingPosition_ = 0;
    lattice_.Reset();
    std::fill(continuity_.begin(), continuity_.end(), 1.0f);
    std::fill(followed_.begin(), followed_.end(), 0.0f);
    claritySmoother_.reset();
    gateCountdown_ = gateEnabled_ ? int((useDP_ ? depth_ : 0) + 2 * costSmoother_.halfWidth() + 1) : 0;
}

float PitchTracker::candidateClarity(float value, float zeroLag) const noexcept
{
    if (zeroLag <= silentZeroLag_ || value <= kNoiseFloorShare * zeroLag)
        return 0.0f;
    if (value >= zeroLag + kSilentZeroLag)
        return 1.0f;
    return (value - kNoiseFloorShare * zeroLag) / (zeroLag + kSilentZeroLag - kNoiseFloorShare * zeroLag);
}

float PitchTracker::windowCosine(float offset) const noexcept
{
    if (std::fabs(offset) <= float(cosineReach_))
        return windowCosines_[size_t(int(offset) + cosineReach_)];
    return std::cos(offset * std::numbers::pi_v<float> / float(windowHalfWidth_));
}

bool PitchTracker::withinShape(int first, int last, float exact) const noexcept
{
    // The offsets grow with the lag, so the ends of the range bound them all.
    const float reach = float(cosineReach_);
    return first < last && std::fabs(std::trunc(float(first) - exact)) <= reach
        && std::fabs(std::trunc(float(last - 1) - exact)) <= reach;
}

void PitchTracker::reinforce(int centre, float exact, float d0) noexcept
{
    const int w = windowHalfWidth_;
    const int first = std::max(0, centre - w + 1);
    const int last = std::min(centre + w, int(maxLag_));
    if (withinShape(first, last, exact)) {
        LagKernels::shapeContinuity(
            continuity_.data(), first, last, exact, windowShape_.data(), cosineReach_, d0 + 0.5f, false);
        return;
    }
    for (int k = first; k < last; ++k) {
        const float offset = std::trunc(float(k) - exact);
        const float b = (0.5f * windowCosine(offset) + 0.5f) * (d0 + 0.5f) + 1.0f;
        continuity_[k] = std::max(continuity_[k], b);
    }
}

void PitchTracker::penalise(int centre, float exact, float d0, int lowest, int beyond) noexcept
{
    const int w = windowHalfWidth_;
    const int first = std::max({0, centre - w + 1, lowest});
    const int last = std::min({centre + w, int(maxLag_), beyond});
    const float depth = -0.9f * std::sqrt(d0);
    if (withinShape(first, last, exact)) {
        LagKernels::shapeContinuity(
            continuity_.data(), first, last, exact, windowShape_.data(), cosineReach_, depth, true);
        return;
    }
    for (int k = first; k < last; ++k) {
        const float offset = std::trunc(float(k) - exact);
        const float b = (0.5f * windowCosine(offset) + 0.5f) * depth + 1.0f;
        continuity_[k] = std::min(continuity_[k], b);
    }
}

uint32_t PitchTracker::scratchFloatsFor(uint32_t maxLag) noexcept
{
    constexpr uint32_t alignment = FFTAutocorrelation::kSpectrumAlignmentBytes / sizeof(float);
    const uint32_t fftSize = FFTAutocorrelation::FFTSizeFor(frameLengthFor(maxLag), maxLag);
    // Room to move the spectrum onto its boundary, then the lag values (up to maxLag) and the weights.
    return alignment - 1 + FFTAutocorrelation::SpectrumFloatsFor(fftSize) + (maxLag + 1) + maxLag;
}

float* PitchTracker::spectrumIn(float* scratch) noexcept
{
    constexpr uintptr_t boundary = FFTAutocorrelation::kSpectrumAlignmentBytes;
    return reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(scratch) + boundary - 1) & ~(boundary - 1));
}

void PitchTracker::analyze(const float* ring, uint32_t ringLength, uint32_t end, float* scratch) noexcept
{
    float* spectrum = nullptr;
    float* r = lagValues_.data();
    float* weighted = weighted_.data();
    if (scratch) {
        spectrum = spectrumIn(scratch);
        r = spectrum + autocorr_.GetSpectrumFloats();
        weighted = r + (maxLag_ + 1);
    }
    autocorrelate(ring, ringLength, end, spectrum, r);
    analyzeLags(r, weighted);
}

uint32_t PitchTracker::preparedScratchFloats(uint32_t slots) const noexcept
{
    // The spectrum and the weights as `analyze` lays them out, then the lag values of each frame.
    return scratchFloats_ + (std::max(slots, 1u) - 1) * (scratchLag_ + 1);
}

void PitchTracker::prepareFrame(
    const float* ring, uint32_t ringLength, uint32_t end, float* scratch, uint32_t slot) noexcept
{
    float* spectrum = spectrumIn(scratch);
    autocorrelate(ring, ringLength, end, spectrum, preparedLags(spectrum, slot));
}

void PitchTracker::analyzePrepared(float* scratch, uint32_t slot) noexcept
{
    float* spectrum = spectrumIn(scratch);
    analyzeLags(preparedLags(spectrum, slot), spectrum + autocorr_.GetSpectrumFloats());
}

float* PitchTracker::preparedLags(float* spectrum, uint32_t slot) const noexcept
{
    return spectrum + autocorr_.GetSpectrumFloats() + scratchLag_ + size_t{slot} * (scratchLag_ + 1);
}

void PitchTracker::autocorrelate(
    const float* ring, uint32_t ringLength, uint32_t end, float* spectrum, float* r) noexcept
{
    const uint32_t n = frameLength_;
    const uint32_t maxLag = maxLag_;

    // The newest frame, which may wrap at the ring's end, windowed straight into the transform's input.
    // Where the window is symmetric to the bit its second half is read from its first.
    const uint32_t start = uint32_t((int64_t(end) - int64_t(n)) % int64_t(ringLength) + ringLength) % ringLength;
    const uint32_t head = std::min(n, ringLength - start);
    const float* window = window_.data();
    float* frame = autocorr_.Input();
    // The falling part, read from the rising one backwards, is a whole number of sixteen samples, which is
    // how many the reversed product takes a step: a few more of the window's first values are read.
    const uint32_t rising = n - (n / 2 & ~15u);
    if (!windowMirrored_) {
        IPP::Multiply(head, ring + start, window, frame);
        IPP::Multiply(n - head, ring, window + head, frame + head);
    } else if (head >= rising) {
        // Position i of the falling half takes the window's value at n - 1 - i.
        IPP::Multiply(rising, ring + start, window, frame);
        IPP::MultiplyReversed(head - rising, ring + start + rising, window + (n - head), frame + rising);
        if (head < n)
            IPP::MultiplyReversed(n - head, ring, window, frame + head);
    } else {
        IPP::Multiply(head, ring + start, window, frame);
        IPP::Multiply(rising - head, ring, window + head, frame + head);
        IPP::MultiplyReversed(n - rising, ring + (rising - head), window, frame + rising);
    }

    // Nothing below reads a lag beyond the longest.
    autocorr_.AutocorrelateInputMagnitude(r, maxLag, spectrum);
}

void PitchTracker::analyzeLags(float* r, float* weighted) noexcept
{
    const uint32_t maxLag = maxLag_;
    const float previousLag = lag_;

    LagKernels::weigh(r, lagWeight_.data(), maxLag + 1);

    // Skip the zero-lag lobe: search from its first minimum, or from minLag if that lies further out.
    uint32_t firstMinimum = 0;
    if (minLag_ + maxLag >= 4) {
        const uint32_t limit = (minLag_ + maxLag) / 2;
        firstMinimum = uint32_t(LagKernels::fallEnd(r, 0, int(limit) - 1));
    }
    const uint32_t lo = std::max(firstMinimum, minLag_);

    // Subtract a share of the value at half the lag, so that a sub-octave peak does not outbid the true
    // period. Descending, each step still reads the unreduced half-lag values.
    LagKernels::subtractHalfLags(r, lo, maxLag);

    // Each lag's follower, weighted by its continuity, which then relaxes towards 1.
    LagKernels::follow(r, followed_.data(), continuity_.data(), weighted, maxLag, followerRise_, followerFall_,
        kFlushBelow, continuityRelax_);

    const int w = windowHalfWidth_;

    const float zeroLag = r[0];
    const uint32_t searched = useDP_ ? candidateCount_ - 1 : 1;
    float d0 = 0.0f;
    for (uint32_t m = 0; m < searched && lo < maxLag; ++m) {
        const int kStar = int(LagKernels::firstLargest(weighted, lo, maxLag));

        int i = kStar;
        while (i >= 2 && i > kStar - w && r[i - 1] > r[i])
            --i;
        while (i < kStar + w && i + 2 < int(maxLag) && r[i + 1] > r[i])
            ++i;
        const float v = r[i];

        float exact = float(kStar);
        if (i >= 1) {
            const float d = 2.0f * v - r[i + 1] - r[i - 1];
            if (d > 1e-30f)
                exact = float(i) + std::clamp((r[i + 1] - r[i - 1]) / (2.0f * d), -1.0f, 1.0f);
        }
        const float clarity = candidateClarity(v, zeroLag);
        if (m == 0) {
            lag_ = exact;
            clarity_ = clarity;
            d0 = clarity;
        }
        candidates_[m] = {positionOf(rate_, exact), 1.0f - clarity, clarity};
        if (m == 0 && candidateCount_ >= 2) {
            const float octave
                = zeroLag > silentZeroLag_ ? std::max(candidateClarity(r[i / 2], zeroLag), 0.5f * clarity) : 0.0f;
            candidates_[candidateCount_ - 1] = {positionOf(2.0f * rate_, exact), 1.0f - octave, octave};
        }

        LagKernels::clearLobe(weighted, kStar, int(maxLag));
        LagKernels::clearLobe(r, i, int(maxLag));
        reinforce(kStar, exact, d0);
        // At short lags the window is wider than half the lag, and a relative's window would reach the
        // candidate's own lobe: each stops halfway (on a log scale) between the candidate and its relative.
        penalise(kStar / 2, exact / 2.0f, d0, 0, int(std::ceil(exact * kHalfOctaveDown)));
        penalise(2 * kStar, 2.0f * exact, d0, int(std::floor(exact * kHalfOctaveUp)) + 1, int(maxLag));
    }

    if (useDP_) {
        // The oldest kept frame's decision: the output trails the input by the lattice's depth.
        const auto& chosen = lattice_.Push(candidates_.data(), kLatticeKnee, kLatticeSlope, 0);
        bestCost_ = lattice_.GetBestCost();
        lag_ = rate_ / std::exp(chosen.value / kUnitsPerLn);
        clarity_ = chosen.tag;
    }

    // Hold the lag through weak frames, take it from clear ones and blend in between.
    const float s = claritySmoother_.update(clarity_);
    clarity_ = s;
    float take = 1.0f;
    if (s <= kHoldBelowClarity)
        take = 0.0f;
    else if (s < kTakeAboveClarity)
        take = (s - kHoldBelowClarity) / (kTakeAboveClarity - kHoldBelowClarity);
    // The blend is for a lag that drifts while the clarity rises or falls. Between unrelated lags it makes a
    // period that neither frame has, and the breath and fricatives of speech, whose clarity sits in this
    // zone, would walk the held lag to their noise and hand it to the next vowel's first grains. A lag
    // further away waits for a clear frame.
    const float ratio = lag_ / previousLag;
    if (take < 1.0f && (ratio > kBlendWithinRatio || ratio * kBlendWithinRatio < 1.0f))
        take = 0.0f;
    lag_ = lag_ + (previousLag - lag_) * (1.0f - take);
    // Once held, the lag counts as the voice's own only after it has been taken for a while: the first
    // frames of a vowel still mix it with what came before.
    takenFor_ = take < 1.0f ? 0 : std::min(takenFor_ + 1, kTrustedAfterAnalyses);
    lagHeld_ = takenFor_ < kTrustedAfterAnalyses;

    if (!lagHistory_.empty()) {
        lagHistory_[historyPosition_] = lag_;
        clarityHistory_[historyPosition_] = clarity_;
        if (++historyPosition_ == lagHistory_.size())
            historyPosition_ = 0;
    }

    gate();
}

uint32_t PitchTracker::currentLagSpan(uint32_t maxLag) const noexcept
{
    const float longest = float(maxLag) * (1.0f + kCurrentLagReach) + 3.0f;
    const float compared = std::max(kCurrentLagPeriods * longest, kCurrentLagShortestSeconds * rate_);
    return uint32_t(std::ceil(compared + longest)) + 1;
}

float PitchTracker::currentLag(const float* ring, uint32_t ringLength, uint32_t end) noexcept
{
    const float lag = lag_;
    const bool near = currentValid_ && std::fabs(current_ - lag) <= kCurrentLagReach * lag;
    // Between two readings the period moves by a few hundredths of a sample: every other analysis does.
    if (near && ++currentCountdown_ < kCurrentLagEvery)
        return current_;
    currentCountdown_ = 0;
    currentValid_ = false;
    if (!(lag >= 2.0f))
        return lag;
    const int lowest = std::max(2, int(std::floor(lag * (1.0f - kCurrentLagReach))));
    const int highest = int(std::ceil(lag * (1.0f + kCurrentLagReach)));
    const int n = int(std::ceil(std::max(kCurrentLagPeriods * lag, kCurrentLagShortestSeconds * rate_)));
    const int span = n + highest + 1;
    if (size_t(span) > recent_.size() || uint32_t(span) > ringLength)
        return lag;
    // The stretch in time order, the newest n samples at its end: read in the ring where it lies in one
    // piece, else unwrapped into a copy.
    const uint32_t start = uint32_t((int64_t(end) - int64_t(span)) % int64_t(ringLength) + ringLength) % ringLength;
    const uint32_t head = std::min(uint32_t(span), ringLength - start);
    const float* y = ring + start;
    if (head < uint32_t(span)) {
        float* unwrapped = recent_.data();
        std::copy(ring + start, ring + start + head, unwrapped);
        std::copy(ring, ring + (uint32_t(span) - head), unwrapped + head);
        y = unwrapped;
    }
    const float* newest = y + highest + 1;
    // The newest n samples against the n that many samples earlier, normalised, climbing from the last
    // reading (or the long frame's lag) to the best lag nearby: each step reads the lags either side.
    int tau = std::clamp(LagKernels::nearestWhole(near ? current_ : lag), lowest + 1, highest - 1);
    // A step carries three of the five sums over to the next lag (the newest stretch's energy, and the
    // products with the two stretches that both lags meet); only the two beyond are summed again.
    float sums[5];
    LagKernels::correlateNear(newest, newest - tau, uint32_t(n), sums);
    float left = 0, middle = 0, right = 0;
    for (int steps = 0;; ++steps) {
        const float newestEnergy = sums[0];
        const float energy = sums[1];
        // The stretches one sample further back and one nearer, from the one at tau.
        const float further = energy + newest[-tau - 1] * newest[-tau - 1] - newest[n - tau - 1] * newest[n - tau - 1];
        const float nearer = energy + newest[n - tau] * newest[n - tau] - newest[-tau] * newest[-tau];
        if (!(newestEnergy > 0.0f) || !(energy > 0.0f) || !(further > 0.0f) || !(nearer > 0.0f))
            return lag;
        right = sums[2] / std::sqrt(newestEnergy * further);
        middle = sums[3] / std::sqrt(newestEnergy * energy);
        left = sums[4] / std::sqrt(newestEnergy * nearer);
        if (steps == kMostCurrentLagSteps)
            break;
        if (right > middle && tau + 1 < highest) {
            ++tau;
            sums[4] = sums[3];
            sums[3] = sums[2];
            LagKernels::correlateStep(newest, newest - tau, uint32_t(n), -1, sums[1], sums[2]);
        } else if (left > middle && tau - 1 > lowest) {
            --tau;
            sums[2] = sums[3];
            sums[3] = sums[4];
            LagKernels::correlateStep(newest, newest - tau, uint32_t(n), 1, sums[1], sums[4]);
        } else {
            break;
        }
    }
    if (middle < kCurrentLagTrusted || right > middle || left > middle)
        return lag;
    const float d = 2.0f * middle - right - left;
    const float offset = d > 1e-12f ? (right - left) / (2.0f * d) : 0.0f;
    current_ = float(tau) + std::clamp(offset, -0.5f, 0.5f);
    currentValid_ = true;
    return current_;
}

float PitchTracker::onsetLag(const float* ring, uint32_t ringLength, uint32_t end) noexcept
{
    // Where the period near the held lag was read well (over a whole period and at least a few milliseconds),
    // the held lag lies close to the new voice's, and that reading is longer and surer than one from the
    // newest stretch alone.
    if (currentValid_)
        return current_;
    const int lowest = std::max(2, int(minLag_));
    const int highest = int(maxLag_);
    const int shortest = onsetLengths_[0];
    // The stretch reaches one lag past the longest, for the match either side of it.
    const int span = onsetLengths_[size_t(highest) + 1] + highest + 1;
    if (lowest >= highest || size_t(span) > recent_.size() || uint32_t(span) > ringLength)
        return 0.0f;
    const uint32_t start = uint32_t((int64_t(end) - int64_t(span)) % int64_t(ringLength) + ringLength) % ringLength;
    const uint32_t head = std::min(uint32_t(span), ringLength - start);
    float* y = recent_.data();
    std::copy(ring + start, ring + start + head, y);
    std::copy(ring, ring + (uint32_t(span) - head), y + head);
    // Silence, or the clipped floor of the decimated signal: nothing to read.
    double newestEnergy = 0.0;
    for (int i = span - shortest; i < span; ++i)
        newestEnergy += double(y[i]) * double(y[i]);
    if (!(newestEnergy > 0.0))
        return 0.0f;

    // Every lag is first compared on the stretch summed in groups, counted from its newest sample: a
    // breath or a consonant, most of what a held lag meets, is turned away there at a sixteenth of the
    // work, and a voice's period is then read at the full resolution near the lag found.
    const int groups = span / kOnsetGroup;
    float* c = onsetGrouped_.data();
    LagKernels::groupSums(y + (span - groups * kOnsetGroup), uint32_t(groups), c);
    double* energy = recentEnergy_.data();
    LagKernels::runningEnergy(c, uint32_t(groups), energy);
    const int coarseLowest = std::max(2, lowest / kOnsetGroup);
    const int coarseHighest = (highest + kOnsetGroup - 1) / kOnsetGroup;
    float* match = onsetMatch_.data();
    LagKernels::normalisedMatches(
        c, energy, groups, onsetGroupedLengths_.data(), coarseLowest - 1, coarseHighest + 1, match);
    float best = 0.0f;
    int bestTau = 0;
    for (int tau = coarseLowest; tau <= coarseHighest; ++tau)
        if (match[tau] > best) {
            best = match[tau];
            bestTau = tau;
        }
    if (best < kOnsetGroupedTrusted)
        return 0.0f;
    // A shorter lag must match nearly as well over the stretch from it to the best one, too. A low voice's
    // stretch at half its period is shorter than that half, and where its second harmonic is strong (a first
    // formant near it) the wave repeats there about as well as at the period. Over the newest half period
    // against the half before, one of the two holds the period's pulse and the other does not; a true period
    // whose double matched best is compared over one whole period of its own, and still matches.
    int coarse = 0;
    for (int tau = coarseLowest; tau <= coarseHighest && coarse == 0; ++tau)
        if (match[tau] >= kOnsetLagNearBest * best && match[tau] >= match[tau - 1] && match[tau] >= match[tau + 1]
            && (tau >= bestTau
                || groupedMatch(c, energy, groups, tau, std::max(onsetGroupedLengths_[size_t(tau)], bestTau - tau))
                    >= kOnsetLagNearBest * best))
            coarse = tau;
    if (coarse == 0)
        return 0.0f;

    // The period at the full resolution: the best match within a group of the lag found.
    LagKernels::runningEnergy(y, uint32_t(span), energy);
    const int from = std::max(lowest, coarse * kOnsetGroup - kOnsetGroup);
    const int to = std::min(highest, coarse * kOnsetGroup + kOnsetGroup);
    if (from > to)
        return 0.0f;
    LagKernels::normalisedMatches(y, energy, span, onsetLengths_.data(), from - 1, to + 1, match);
    int tau = from;
    for (int t = from + 1; t <= to; ++t)
        if (match[t] > match[tau])
            tau = t;
    if (match[tau] < kOnsetLagTrusted || match[tau] < match[tau - 1] || match[tau] < match[tau + 1])
        return 0.0f;
    const float d = 2.0f * match[tau] - match[tau + 1] - match[tau - 1];
    const float offset = d > 1e-12f ? (match[tau + 1] - match[tau - 1]) / (2.0f * d) : 0.0f;
    return float(tau) + std::clamp(offset, -0.5f, 0.5f);
}

void PitchTracker::gate() noexcept
{
    if (!gateEnabled_) {
        gatedLag_ = lag_;
        gatedVoiced_ = true;
        gatedClarity_ = clarity_;
        return;
    }
    costRing_[costRingPosition_] = costSmoother_.update(bestCost_ / float(std::max(1u, depth_)));
    if (++costRingPosition_ == kCostRingLength)
        costRingPosition_ = 0;
    const float lowest = *std::min_element(std::begin(costRing_), std::end(costRing_));
    if (lowest < gateThreshold_ && gateCountdown_ == 0) {
        // The histories delay the output by the smoother's half-width, to line it up with the cost.
        if (lagHistory_.empty()) {
            gatedLag_ = lag_;
            gatedClarity_ = clarity_;
        } else {
            gatedLag_ = lagHistory_[historyPosition_];
            gatedClarity_ = clarityHistory_[historyPosition_];
        }
        gatedVoiced_ = gatedLag_ != 0.0f;
    } else {
        gatedVoiced_ = false;
        gatedClarity_ = 0.0f;
    }
    if (gateCountdown_ > 0)
        --gateCountdown_;
}

} // namespace DSP::Synapse
