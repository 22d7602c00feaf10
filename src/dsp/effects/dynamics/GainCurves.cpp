/*
 * Builds gain tables for level-dependent processing and keeps two sliding loudness sums. Each
 * builder turns an index into a level in dB, finds the output level on two straight lines joined
 * by a knee, and stores the difference as a linear gain. The averager is separate from the tables
 * and needs configure before push.
 */
#include "dsp/effects/dynamics/GainCurves.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace DSP::Dynamics {

namespace {
constexpr float kNepersPerDb = 0.115129255f;
constexpr float kDbPerNeper = 8.685889f;
constexpr float kSilenceDb = -400.0f;
constexpr float kGateSilenceDb = -100.0f;

// Inverse of the square root in lookup: entry 512 stands for level 0.25, about -12 dB.
float levelAt(uint32_t i) noexcept
{
    const float root = float(i) / GainCurve::kScale;
    return root * root;
}

/// A sine blend across [corner, corner + 2K] (or ending at the corner when `fromAbove`) whose value and
/// slope meet both straight lines.
float knee(float m, float corner, float kneeDb, float slope) noexcept
{
    // The callers' tests for the straight lines include both ends, so a knee width of 0 never gets
    // here to divide by zero.
    const float x = m - corner;
    return (slope + 1.0f) / 2.0f * x + corner
        + (1.0f - slope) * kneeDb
        / std::numbers::pi_v<float> * std::sin(x * (std::numbers::pi_v<float> / 2.0f) / kneeDb);
}

float gainFor(float differenceDb) noexcept
{
    return differenceDb < kSilenceDb ? 0.0f : std::exp(differenceDb * kNepersPerDb);
}
} // namespace

float GainCurve::toDb(float linear) noexcept { return linear < 1e-20f ? kSilenceDb : std::log(linear) * kDbPerNeper; }

float GainCurve::fromDb(float db) noexcept { return db < kSilenceDb ? 0.0f : std::exp(kNepersPerDb * db); }

// Entries 0 and 1 stay at unity; otherwise expansion would lift near silence enormously. With T =
// -20 and no knee, slope 0.25 takes 0 dB to -15, a gain of about 0.178. Expanding with slope 2
// lifts -40 dB to -30, a gain of about 3.16.
void GainCurve::buildCompressor(Table& table, float t, float k, float s, bool expanding)
{
    table.resize(kSize, 1.0f);
    table[0] = table[1] = 1.0f;
    const float inverse = 1.0f / s;
    for (uint32_t i = 2; i < kSize; ++i) {
        const float m = toDb(levelAt(i));
        float out;
        if (!expanding) {
            if (m <= t - k)
                out = m;
            else if (m >= t + k)
                out = (m - t) * s + t;
            else
                out = knee(m, t - k, k, s);
        } else {
            if (m <= t - k)
                out = (m - t) * inverse + t;
            else if (m >= t + k)
                out = m;
            else
                out = knee(m, t + k, k, inverse);
        }
        table[i] = gainFor(out - m);
    }
}

void GainCurve::buildLimiter(Table& table, float t, float k, float s)
{
    table.resize(kSize, 1.0f);
    for (uint32_t i = 0; i < kSize; ++i) {
        const float l = toDb(levelAt(i));
        float out;
        if (l <= t - k)
            out = l;
        else if (l >= t + k)
            out = (l - t) * s + t;
        else
            out = knee(l, t - k, k, s);
        table[i] = gainFor(out - l);
    }
}

// Entry 0 is always 1, and entry 1 is computed only with `startAtOne`. With T = -40, slope 4 and
// no knee, -60 dB goes to -120, a gain of 0.001. At -80 dB the difference is -120, past the -100
// limit, so the gain is 0.
void GainCurve::buildGate(
    Table& table, float t, float k, float s, bool startAtOne, float floorLinear, float floorGain, bool floorEnabled)
{
    table.resize(kSize, 1.0f);
    table[0] = table[1] = 1.0f;
    for (uint32_t i = startAtOne ? 1 : 2; i < kSize; ++i) {
        const float level = levelAt(i);
        if (floorEnabled && level < floorLinear) {
            table[i] = floorGain;
            continue;
        }
        const float l = toDb(level);
        float out;
        if (l <= t - k)
            out = (l - t) * s + t;
        else if (l >= t + k)
            out = l;
        else
            out = knee(l, t + k, k, s);
        const float d = out - l;
        table[i] = d < kGateSilenceDb ? 0.0f : std::exp(d * kNepersPerDb);
    }
}

void VintageLevelAverager::configure(uint32_t length1, uint32_t length2, float initialValue, float base)
{
    settled_ = false;
    initialValue_ = initialValue;
    ring_.resize(std::max(length1, length2), 0.0f);
    windows_[0].length = length1;
    windows_[1].length = length2;
    writeIndex_ = 0;
    for (Window& w : windows_) {
        // The per-step factor that shrinks a value to `base` after `length` steps. Length 2 and
        // base 0.25 give 0.5, so coeff is 0.5, gain 2 and decay 0.25.
        const float b = w.length > 0 ? std::pow(base, 1.0f / float(w.length)) : 0.0f;
        w.coeff = 1.0f - b;
        w.gain = 1.0f / (1.0f - b);
        w.decay = std::pow(1.0f - w.coeff, float(w.length));
    }
    reinitialise();
}

void VintageLevelAverager::reinitialise() noexcept
{
    const auto size = uint32_t(ring_.size());
    for (Window& w : windows_) {
        // Starts `length` places behind the write index, modulo the ring size. In a ring of 8,
        // length 3 starts at 5.
        w.readIndex = size - std::min(size, w.length);
        w.sum = initialValue_;
        w.delayedSum = initialValue_;
    }
    std::fill(ring_.begin(), ring_.end(), initialValue_);
    writeIndex_ = 0;
    settled_ = true;
}

// Each result is a weighted sum, not a mean: the newest value weighs 1 and each older one less by
// a constant factor. With length 2 and base 0.25, a steady input of 1 tends to 1.5.
std::array<float, 2> VintageLevelAverager::push(float x) noexcept
{
    settled_ = false;
    if (ring_.empty())
        return {x, x};
    const auto size = uint32_t(ring_.size());
    std::array<float, 2> result{};
    for (unsigned k = 0; k < 2; ++k) {
        Window& w = windows_[k];
        w.sum += (x - w.sum) * w.coeff;
        // Tracks the part of sum that is older than the window, so that the subtraction below cuts
        // it off.
        w.delayedSum += (w.decay * ring_[w.readIndex] - w.delayedSum) * w.coeff;
        if (++w.readIndex >= size)
            w.readIndex = 0;
        result[k] = (w.sum - w.delayedSum) * w.gain;
    }
    // Stored only after both windows have read, because a window as long as the ring reads this
    // very slot for its oldest value.
    ring_[writeIndex_] = x;
    if (++writeIndex_ >= size)
        writeIndex_ = 0;
    return result;
}

} // namespace DSP::Dynamics
