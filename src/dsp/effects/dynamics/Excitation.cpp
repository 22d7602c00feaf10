/*
 * Distorts each channel in place through two interpolated curves, then scales the result towards
 * the input's average power. The constructor fixes the smoothing speeds, and process advances the
 * three smoothers of a channel once per sample. Their state survives between blocks and goes back
 * to its settle values on reset or when the mode becomes 0.
 */
#include "dsp/effects/dynamics/Excitation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace DSP::Dynamics {

namespace {
constexpr uint32_t kTableSize = 4096;
constexpr float kTableMin = -8.0f;
constexpr float kTableMax = 8.0f;
constexpr float kShapeP = 0.8f;
constexpr double kShapeQ = 1.2566370614359172; // 0.4 pi gives the sine shape unit slope at 0
constexpr float kInputScale = 0.8f;
// Undoes kInputScale, since 0.8 * 1.25 = 1. Both shapes have unit slope at 0, so a quiet sample
// gains a copy of itself and doubles before the power correction.
constexpr float kShapeGain = 1.25f;
constexpr float kBlendTowardsClipper = 0.5625f;
constexpr float kEnvelopeDepth = 0.3f;
constexpr float kPowerFloor = 1e-15f;
constexpr float kMinCorrection = 0.03f;
constexpr float kMaxCorrection = 10.0f;
} // namespace

ExcitationLookupTable::ExcitationLookupTable()
{
    const float q = static_cast<float>(kShapeQ);
    fill(kTableMin, kTableMax, kTableSize, [q](float x) { return excitationShapes(x, kShapeP, q); });
}

// With the default range, scale is 256 and offset 2048, so entry 2048 lies at x = 0 and entry 4095
// just below 8. An empty generator throws before any field changes.
void ExcitationLookupTable::fill(float min, float max, uint32_t count, const Generator& generator)
{
    if (!generator)
        throw std::bad_function_call();
    scale = float(count) / (max - min);
    offset = -scale * min;
    entries.resize(count);
    // The highest index that still has a right neighbour for interpolation, 4094 of 4096 entries.
    lastIndex = int32_t(count) - 2;
    for (uint32_t i = 0; i < count; ++i)
        entries[i] = generator((float(i) - offset) / scale);
}

ExcitationLookupTable::Entry ExcitationLookupTable::excitationShapes(float x, float p, float q)
{
    const float d = 0.25f * x + 0.5f;
    // Equals x + x * x / 4, which makes the sine shape lopsided: x = 1 gives 1.25 but x = -1 gives
    // -0.75.
    const float t = (d * d - 0.25f) * 4.0f;
    const auto first
        = static_cast<float>(std::sin(double(t) * std::numbers::pi * 0.25 * double(p)) / (double(q) * 0.5));
    // Split by sign so that neither denominator falls below 1. x = 1 gives 0.5 and x = -1 gives
    // -0.5.
    const float second = x > 0.0f ? 1.0f - 1.0f / (x + 1.0f) : 1.0f / (1.0f - x) - 1.0f;
    return {first, second};
}

Excitation::Excitation(unsigned channels, std::shared_ptr<const ExcitationLookupTable> table, float sampleRate)
    : sampleRate_(sampleRate)
    , table_(table ? std::move(table) : std::make_shared<ExcitationLookupTable>())
{
    // Half a second in samples. At 48000 Hz it is 24000, which makes the power coefficient about
    // 1/24000 and the envelope coefficient about 0.046.
    const float h = 0.5f * sampleRate_;
    const float envelopeBase = std::exp(std::pow(0.005f * h, 0.7f) * 200.0f * -0.2f / h);
    const auto powerBase = static_cast<float>(std::exp(-1.0 / double(h)));
    ChannelState prototype;
    prototype.envelope = {1.0f, 0.0f, 1.0f - envelopeBase};
    prototype.inputPower = {0.0f, 0.0f, 1.0f - powerBase};
    prototype.outputPower = {0.0f, 0.0f, 1.0f - powerBase};
    states_.assign(channels, prototype);
}

// A change between two nonzero modes keeps the running averages, so the correction gain carries on
// from where it was.
void Excitation::setMode(uint32_t mode) noexcept
{
    if (mode == mode_)
        return;
    mode_ = mode;
    if (mode_ == 0)
        reset();
}

void Excitation::reset() noexcept
{
    for (ChannelState& s : states_) {
        s.envelope.settle();
        s.inputPower.settle();
        s.outputPower.settle();
    }
}

void Excitation::process(unsigned frames, float* const* channels) noexcept
{
    if (mode_ == 0 || frames == 0 || states_.empty())
        return;
    const float blend = mode_ == 1 ? kBlendTowardsClipper : 0.0f;
    const ExcitationLookupTable& table = *table_;
    const auto* entries = table.entries.data();
    for (size_t c = 0; c < states_.size(); ++c) {
        ChannelState& s = states_[c];
        float* samples = channels[c];
        for (unsigned n = 0; n < frames; ++n) {
            const float x = samples[n];
            s.inputPower.step(x * x);
            const float envelope = s.envelope.step(std::fabs(x));
            const float u = kInputScale * x;
            const float pos = table.scale * u + table.offset;
            auto i = static_cast<int32_t>(pos);
            if (i < 0)
                i = 0;
            else if (i > table.lastIndex)
                i = table.lastIndex;
            // Taken from the unclamped position, so inputs beyond the table continue along its end
            // segment. x = 12 gives position 4505.6, index 4094 and f = 411.6.
            const float f = pos - float(i);
            const auto& e0 = entries[i];
            const auto& e1 = entries[i + 1];
            const float a = (e0.first + (e1.first - e0.first) * f) * kShapeGain + x;
            const float m = envelope * (std::fabs(u) * kEnvelopeDepth) + x;
            const float b = (e0.second + (e1.second - e0.second) * f) * kShapeGain + x;
            // Moves from a towards the mean of b and m. A blend of 0 leaves a; 0.5625 gives 0.4375
            // a + 0.28125 (b + m).
            const float y = ((b - m) * 0.5f + m - a) * blend + a;
            s.outputPower.step(y * y);
            // Output power is measured before g is applied, so the correction does not feed back
            // into itself. The floor makes g exactly 1 when both averages are 0.
            float g = std::sqrt((s.inputPower.value + kPowerFloor) / (s.outputPower.value + kPowerFloor));
            g = g < kMinCorrection ? kMinCorrection : std::min(g, kMaxCorrection);
            samples[n] = g * y;
        }
    }
}

} // namespace DSP::Dynamics
