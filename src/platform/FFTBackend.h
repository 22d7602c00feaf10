#pragma once

// The one place that knows which FFT library computes our transforms. Everything above speaks to it
// through these two classes, so replacing the library means replacing FFTBackend.cpp alone.
//
// Both transforms are unscaled in both directions. Creating and destroying a transform plans it and is
// serialised internally, so it may happen on any thread, but it allocates and may take a while: never on
// the audio thread. Running a transform does neither; one transform object runs on one thread at a time.

#include <cstdint>
#include <memory>

namespace Platform::FFTBackend {

/// Real single-precision transform of one size (a power of two, at least 2).
class RealTransform {
public:
    explicit RealTransform(uint32_t size);
    ~RealTransform();
    RealTransform(const RealTransform&) = delete;
    RealTransform& operator=(const RealTransform&) = delete;

    uint32_t size() const noexcept;
    /// `spectrum` receives size/2 + 1 interleaved bins {re, im}: size + 2 floats. `signal` is not changed.
    /// The two arrays may be the same.
    void forward(const float* signal, float* spectrum) noexcept;
    /// Reads size + 2 floats, ignoring the imaginary parts of the first and last bins, and returns the
    /// size samples of the inverse in the transform's own array, where they stay until its next call.
    /// `spectrum` is not changed. Scaling is left to the caller, who may fold it into what it does next.
    const float* inverse(const float* spectrum) noexcept;
    /// The same, where the caller no longer needs `spectrum`: it is overwritten, which spares the copy
    /// the transform otherwise runs on. The samples are the same to the bit.
    const float* inverseOverwriting(float* spectrum) noexcept;
    /// `inverseOverwriting` with the size samples written to the caller's `signal` instead of kept in the
    /// transform's array, so that a caller with a buffer of its own at hand touches no other. The
    /// samples are the same to the bit. The arrays must not overlap.
    void inverseOverwritingInto(float* spectrum, float* signal) noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// Complex double-precision transform on separate real and imaginary arrays.
class ComplexDoubleTransform {
public:
    explicit ComplexDoubleTransform(uint32_t size);
    ~ComplexDoubleTransform();
    ComplexDoubleTransform(const ComplexDoubleTransform&) = delete;
    ComplexDoubleTransform& operator=(const ComplexDoubleTransform&) = delete;

    uint32_t size() const noexcept;
    /// The sources are not changed; destinations may be the sources. Outputs are multiplied by `scale`.
    void forward(const double* re, const double* im, double* outRe, double* outIm, double scale) noexcept;
    void inverse(const double* re, const double* im, double* outRe, double* outIm, double scale) noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Platform::FFTBackend
