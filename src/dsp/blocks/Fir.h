#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace IPP {
struct FFTState_Float;
struct FFTState_Complex_Double_Deinterleaved;
} // namespace IPP

/// Designs finite impulse responses from sampled magnitude responses: linear phase by frequency
/// sampling with a Kaiser taper, and the minimum-phase counterpart through the real cepstrum.
/// The transforms are registered by size in advance; a design of an unregistered size does nothing.
/// Designing allocates its temporary arrays, so it belongs to set-up, not to the audio thread.
/// One thread at a time.
class Fir {
public:
    Fir(const std::vector<uint32_t>& realSizes, const std::vector<uint32_t>& complexSizes);
    Fir(uint32_t realSize, uint32_t complexSize);
    ~Fir();
    Fir(const Fir&) = delete;
    Fir& operator=(const Fir&) = delete;

    /// Registers the real transforms of size and 2 x size.
    void AddSize(uint32_t size);
    void AddRealTransform(uint32_t size);
    void AddComplexTransform(uint32_t size);

    /// magnitudes (and phases, when given): size/2 + 1 values from 0 Hz to half the sample rate.
    /// Writes `length` taps, or size taps when length is 0 (the last one 0).
    void Design(const float* magnitudes, uint32_t size, float* out, const float* phases, uint32_t length, float beta);
    /// The linear-phase design of size taps, then turned into minimum phase at fftSize.
    void DesignMinimumPhase(const float* magnitudes, uint32_t size, float* out, uint32_t fftSize, float beta);
    /// Replaces count taps by the minimum-phase impulse of the same magnitude, computed at fftSize.
    void ToMinimumPhase(double* impulse, uint32_t count, uint32_t fftSize);

private:
    using RealTransform = std::shared_ptr<IPP::FFTState_Float>;
    using ComplexTransform = std::shared_ptr<IPP::FFTState_Complex_Double_Deinterleaved>;

    std::vector<uint8_t> realWork_;
    std::vector<uint8_t> complexWork_;
    std::map<uint32_t, RealTransform> realTransforms_;
    std::map<uint32_t, ComplexTransform> complexTransforms_;
};
