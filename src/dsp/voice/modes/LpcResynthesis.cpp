// The resynthesis half of the computer-voice analyser: excitation, lattice and gain, per sample at the
// analysis rate.

#include "dsp/voice/modes/LpcAnalyzer.h"
#include "dsp/voice/modes/LpcAnalyzerState.h"

#include "dsp/blocks/Vector.h"
#include "dsp/voice/modes/ModeUtilityProcessor.h"
#include "dsp/voice/modes/ScratchBlocks.h"

#include <algorithm>
#include <cmath>

namespace DSP {

namespace {

/// Tiny lattice states are flushed so decaying tails never turn denormal.
inline float flushTiny(float v) noexcept { return (v > -1e-20f && v < 1e-20f) ? 0.0f : v; }

constexpr uint32_t kModulus = 2147483647u;
constexpr uint32_t kMultiplier = 48271u;
// Schrage's decomposition of the modulus by the multiplier: 44488 x 48271 + 3399.
constexpr uint32_t kQuotient = 44488u;
constexpr uint32_t kRemainder = 3399u;

inline uint32_t nextSeed(uint32_t s) noexcept
{
    const int64_t hi = s / kQuotient, lo = s % kQuotient;
    int64_t t = int64_t(kMultiplier) * lo - int64_t(kRemainder) * hi;
    if (t < 0)
        t += kModulus;
    return uint32_t(t);
}

} // namespace

void CompuSpeak::OnePoleSmoother::Run(float* out, uint32_t n) noexcept
{
    if (snap)
        current = target;
    for (uint32_t i = 0; i < n; ++i) {
        if (current != target) {
            const float next = (target - current) * coefficient + current;
            current = next == current ? target : next;
        }
        out[i] = current;
    }
    snap = false;
}

void CompuSpeak::LpcLatticeState::resize(uint32_t order)
{
    backward_.assign(order, 0.0f);
    forward_.assign(order, 0.0f);
    rotation_.assign(order, 0.0f);
}

void CompuSpeak::LpcLatticeState::clear() noexcept { std::fill(backward_.begin(), backward_.end(), 0.0f); }

// Out of line: inlined in synthesize its unrolled square roots added more code to every block than the
// call costs.
[[gnu::noinline]] float CompuSpeak::LpcLatticeState::Rotations(
    const float* k, uint32_t order, float* rotations) noexcept
{
    float product = 1.0f;
    for (uint32_t j = 0; j < order; ++j) {
        rotations[j] = std::sqrt(1.0f - k[j] * k[j]);
        product *= rotations[j];
    }
    return 1.0f / product;
}

void CompuSpeak::LpcLatticeState::process(float* run, uint32_t count, const float* k) noexcept
{
    const auto p = uint32_t(backward_.size());
    if (p == 0)
        return;
    const float scale = Rotations(k, p, rotation_.data());
    process(run, count, k, rotation_.data(), scale);
}

void CompuSpeak::LpcLatticeState::process(
    float* run, uint32_t count, const float* k, const float* c, float scale) noexcept
{
    const auto p = uint32_t(backward_.size());
    if (p == 0)
        return;
    float* b = backward_.data();
    float* f = forward_.data();
    for (uint32_t i = 0; i < count; ++i) {
        // The forward values run down the stages one from the next: each is carried in a register to
        // the next stage, as read back from its store it would wait for the store to come round.
        float forward = k[p - 1] * b[p - 1] + c[p - 1] * run[i];
        f[p - 1] = forward;
        for (uint32_t j = p - 1; j-- > 0;) {
            forward = k[j] * b[j] + c[j] * forward;
            f[j] = forward;
        }
        for (uint32_t m = p - 1; m >= 1; --m)
            b[m] = flushTiny(c[m - 1] * b[m - 1] - k[m - 1] * f[m]);
        b[0] = flushTiny(f[0]);
        run[i] = f[0] * scale;
    }
}

float CompuSpeak::LpcAnalyzer::gauss() noexcept
{
    State& s = *state_;
    if (s.hasCachedNormal) {
        s.hasCachedNormal = false;
        return s.cachedNormal;
    }
    constexpr float kToUnit = 1.0f / 2147483648.0f;
    float x = 0.0f, y = 0.0f, q = 0.0f;
    do {
        s.noiseSeed = nextSeed(s.noiseSeed);
        x = 2.0f * (float(s.noiseSeed - 1) * kToUnit) - 1.0f;
        s.noiseSeed = nextSeed(s.noiseSeed);
        y = 2.0f * (float(s.noiseSeed - 1) * kToUnit) - 1.0f;
        q = x * x + y * y;
    } while (!(q > 0.0f && q <= 1.0f));
    const float t = std::sqrt(-2.0f * std::log(q) / q);
    s.cachedNormal = y * t;
    s.hasCachedNormal = true;
    return x * t;
}

void CompuSpeak::LpcAnalyzer::synthesize(
    float* const* io, uint32_t ioChannels, uint32_t n, ProcessingMemoryPool& host) noexcept
{
    State& s = *state_;
    const uint32_t channels = std::min(ioChannels, s.channels);
    if (n == 0 || channels == 0)
        return;
    const auto p = uint32_t(s.result.coefficients.size());
    ScratchFloats scratch(host, 3 * n + 2 * p, 0, false);
    float* gains = scratch.Data();
    float* mix = gains + n;
    float* env = mix + n;
    float* chosen = env + n;
    float* rotations = chosen + p;

    s.gainSmoother.target = s.result.gain;
    s.gainSmoother.Run(gains, n);
    s.voicingSmoother.target = s.result.voiced ? s.voicedNoise : 1.0f;
    s.voicingSmoother.Run(mix, n);

    // Noise follows the carrier's peak envelope, so a silent carrier stays silent when unvoiced.
    IPP::Copy32(n, io[0], env);
    for (uint32_t c = 1; c < channels; ++c)
        IPP::AddInPlace(n, io[c], env);
    s.envelopeFollower.Process(n, env);
    IPP::ScaleInPlace(n, env, s.noiseLevel);

    uint32_t pos = 0;
    while (pos < n) {
        if (s.samplesToUpdate == 0) {
            const float* target = s.result.coefficients.data();
            if (s.glideActive && s.glideTime > 0.001f) {
                const auto along = float(double(s.glidePosition) * double(s.fraction));
                if (along < 0.0f || (along < 0.001f && !(along > 0.999f))) {
                    target = s.previousCoefficients.data();
                } else if (!(along > 1.0f || along > 0.999f)) {
                    for (uint32_t j = 0; j < p; ++j)
                        chosen[j] = s.previousCoefficients[j] * (1.0f - along) + s.result.coefficients[j] * along;
                    target = chosen;
                }
            }
            if (s.coefficientSmoothing > 0.99999f) {
                std::copy_n(target, p, s.appliedCoefficients.begin());
            } else {
                for (uint32_t j = 0; j < p; ++j)
                    s.appliedCoefficients[j] += (target[j] - s.appliedCoefficients[j]) * s.coefficientSmoothing;
            }
            s.samplesToUpdate = s.updateInterval;
        }
        const uint32_t segment = std::min(s.samplesToUpdate, n - pos);
        const float* applied = s.appliedCoefficients.data();
        const float scale = LpcLatticeState::Rotations(applied, p, rotations);
        // The noise is drawn sample by sample across the channels: drawn channel by channel, its order
        // would follow where the blocks happen to cut a segment, and a stereo render would change with
        // the host's block size.
        for (uint32_t i = pos; i < pos + segment; ++i) {
            const float m = mix[i];
            for (uint32_t c = 0; c < channels; ++c)
                io[c][i] = gauss() * (m * env[i]) + (1.0f - m) * io[c][i];
        }
        for (uint32_t c = 0; c < channels; ++c) {
            float* x = io[c] + pos;
            s.lattice[c].process(x, segment, applied, rotations, scale);
            for (uint32_t i = 0; i < segment; ++i)
                x[i] *= gains[pos + i];
        }
        s.samplesToUpdate -= segment;
        if (s.glideActive) {
            // The glide position moves on twice per segment: the models' glide times rely on it.
            s.glidePosition += int32_t(segment);
            s.glidePosition += int32_t(segment);
        }
        pos += segment;
    }
}

} // namespace DSP
