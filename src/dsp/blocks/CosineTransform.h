#pragma once

#include "dsp/blocks/FFTSetup.h"

#include <cstdint>
#include <vector>

namespace DSP {

/// The type-I discrete cosine transform of M + 1 points (M a power of two), unnormalised:
/// y[k] = (x[0] + (-1)^k x[M]) / 2 + sum_{j=1}^{M-1} x[j] cos(pi j k / M),
/// computed with one real FFT of M points and a pre- and post-pass. Setup allocates; Transform does not.
/// One thread at a time.
class CosineTransform {
public:
    void Setup(uint32_t points);
    /// in and out may be the same buffer (every caller transforms in place). `work`, when given, is M + 2
    /// floats that the transform may overwrite, used instead of the object's own: a caller with such a
    /// buffer already in the cache spares the transform another. The outputs are the same bit for bit.
    void Transform(const float* in, float* out, float* work = nullptr) noexcept;
    /// The same outputs out[0 .. lastOut] to the bit, the rest left as the pre-pass left them: for a caller
    /// that reads no further.
    void TransformUpTo(const float* in, float* out, uint32_t lastOut, float* work = nullptr) noexcept;

    /// The transform on caller-owned buffers and tables: fold holds M floats (it may be in or out),
    /// sine and cosine of i pi / M for i < M, an FFT of M points and an FFT output of M + 2 floats.
    /// Only 0 < i < M / 2 is read. A null cosine reads cos(i pi / M) as sine[M / 2 - i], for a sine table
    /// whose quarter turn mirrors the cosines bit for bit: the tables then take half the memory.
    /// Writes out[0 .. lastOut] (lastOut at most M). With flushTiny, odd outputs below the smallest
    /// normal float become 0.
    static void Run(const float* in, float* fold, float* out, uint32_t m, const float* sine, const float* cosine,
        FFTSetup& fft, float* fftOut, uint32_t lastOut, bool flushTiny) noexcept;
    /// Run on the magnitudes of the M + 1 bins of `spectrum` (interleaved real and imaginary parts, 2M + 2
    /// floats), each as IPP::Magnitude gives it, to the same bits as Magnitude and then Run: the fold takes
    /// each magnitude as it is made rather than from a pass of its own. fold must not overlap the spectrum;
    /// fftOut may, as it is written only once the spectrum has been read.
    static void RunOnMagnitudes(const float* spectrum, float* fold, float* out, uint32_t m, const float* sine,
        const float* cosine, FFTSetup& fft, float* fftOut, uint32_t lastOut, bool flushTiny) noexcept;

    uint32_t GetPointCount() const noexcept { return points_; }

private:
    template <bool kSpectrum>
    static void run(const float* in, float* fold, float* out, uint32_t m, const float* sine, const float* cosine,
        FFTSetup& fft, float* fftOut, uint32_t lastOut, bool flushTiny) noexcept;

    uint32_t points_ = 0;
    uint32_t m_ = 0;
    FFTSetup fft_;
    std::vector<float> fftOut_;
    std::vector<float> sine_;
    std::vector<float> cosine_;
};

} // namespace DSP
