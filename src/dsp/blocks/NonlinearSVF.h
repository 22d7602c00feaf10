#pragma once

#include <cstdint>

namespace DSP::Filter {

/// State-variable filter with a saturating band-pass integrator, run twice per sample, for the filter
/// element's screaming type. Cutoff and resonance may change every sample. One channel, one thread.
class NonlinearSVF {
public:
    explicit NonlinearSVF(float sampleRate)
        : sampleRate_(sampleRate)
    {
    }

    /// Clears the states and coefficients; the rate stays.
    void Reset() noexcept;
    /// One sample; resonance 0 to 1 (1 is the self-oscillating limit).
    float Step(float x, double cutoffHz, double resonance) noexcept;
    void Process(
        uint32_t count, const float* input, float* output, const float* cutoffHz, const float* resonance) noexcept;

    double GetFrequencyCoefficient() const noexcept { return f_; }
    double GetDamping() const noexcept { return q_; }

private:
    float sampleRate_;
    double f_ = 0.0;
    double q_ = 0.0;
    double low_ = 0.0;
    double high_ = 0.0;
    double band_ = 0.0;
};

} // namespace DSP::Filter
