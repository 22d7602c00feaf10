#include "platform/FFTBackend.h"

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

// FFTW is licensed under the GPL. This file is the only one that includes or links it.

namespace Platform::FFTBackend {
namespace {

// FFTW's planner keeps global state; only execution is thread-safe. Every plan is made and destroyed
// under this lock. Plans are estimated rather than measured, so creating one costs no trial runs.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

template <typename T> struct FftwArray {
    T* data = nullptr;
    bool singlePrecision;
    FftwArray(size_t count, bool single)
        : singlePrecision(single)
    {
        data = static_cast<T*>(singlePrecision ? fftwf_malloc(count * sizeof(T)) : fftw_malloc(count * sizeof(T)));
        if (!data)
            throw std::bad_alloc();
        std::memset(static_cast<void*>(data), 0, count * sizeof(T));
    }
    ~FftwArray()
    {
        if (singlePrecision)
            fftwf_free(data);
        else
            fftw_free(data);
    }
    FftwArray(const FftwArray&) = delete;
    FftwArray& operator=(const FftwArray&) = delete;
};

bool overlaps(const void* a, size_t aBytes, const void* b, size_t bBytes) noexcept
{
    auto pa = reinterpret_cast<uintptr_t>(a);
    auto pb = reinterpret_cast<uintptr_t>(b);
    return pa < pb + bBytes && pb < pa + aBytes;
}

/// The smallest power of two in bytes by which moving an array leaves the library's alignment answer
/// as it was: its SIMD alignment, or the size of a float where it has none.
uintptr_t alignmentStepBytes() noexcept
{
    alignas(64) float probe[64];
    const int base = fftwf_alignment_of(probe);
    uintptr_t floats = 1;
    while (floats < 32 && fftwf_alignment_of(probe + floats) != base)
        floats *= 2;
    return floats * sizeof(float);
}

} // namespace

struct RealTransform::Impl {
    uint32_t size;
    FftwArray<float> signal;
    FftwArray<fftwf_complex> spectrum;
    fftwf_plan forwardPlan = nullptr;
    fftwf_plan inversePlan = nullptr;
    // The library runs a plan on other arrays only where they sit as the plan's own do modulo its SIMD
    // alignment. That modulus is found once, from the library's own answers, so that each call decides
    // with two masks instead of asking it about every array.
    uintptr_t alignmentMask = 0;

    /// Whether an array of the caller's sits as `own` does for the library.
    bool alignedAs(const void* array, const void* own) const noexcept
    {
        return ((reinterpret_cast<uintptr_t>(array) ^ reinterpret_cast<uintptr_t>(own)) & alignmentMask) == 0;
    }

    // The roads through our own arrays are kept out of line, so that a call on arrays the plan takes as
    // they are goes straight on to the library.
    [[gnu::noinline]] void forwardThroughOwnArrays(const float* callerSignal, float* callerSpectrum) noexcept
    {
        std::memcpy(signal.data, callerSignal, size_t{size} * sizeof(float));
        fftwf_execute_dft_r2c(forwardPlan, signal.data, spectrum.data);
        std::memcpy(callerSpectrum, spectrum.data, (size_t{size} + 2) * sizeof(float));
    }
    /// The complex-to-real transform overwrites its input, so this runs it on a copy.
    [[gnu::noinline]] const float* inverseThroughOwnArrays(const float* callerSpectrum) noexcept
    {
        std::memcpy(spectrum.data, callerSpectrum, (size_t{size} + 2) * sizeof(float));
        spectrum.data[0][1] = 0.0f;
        spectrum.data[size / 2][1] = 0.0f;
        fftwf_execute_dft_c2r(inversePlan, spectrum.data, signal.data);
        return signal.data;
    }

    explicit Impl(uint32_t n)
        : size(n)
        , signal(n, true)
        , spectrum(n / 2 + 1, true)
    {
        std::lock_guard<std::mutex> lock(plannerLock());
        forwardPlan = fftwf_plan_dft_r2c_1d(static_cast<int>(n), signal.data, spectrum.data, FFTW_ESTIMATE);
        inversePlan = fftwf_plan_dft_c2r_1d(static_cast<int>(n), spectrum.data, signal.data, FFTW_ESTIMATE);
        if (!forwardPlan || !inversePlan) {
            destroyPlans();
            throw std::bad_alloc();
        }
        alignmentMask = alignmentStepBytes() - 1;
    }
    ~Impl()
    {
        std::lock_guard<std::mutex> lock(plannerLock());
        destroyPlans();
    }
    void destroyPlans() noexcept
    {
        if (forwardPlan)
            fftwf_destroy_plan(forwardPlan);
        if (inversePlan)
            fftwf_destroy_plan(inversePlan);
        forwardPlan = inversePlan = nullptr;
    }
};

RealTransform::RealTransform(uint32_t size)
    : impl_(std::make_unique<Impl>(size))
{
}
RealTransform::~RealTransform() = default;
uint32_t RealTransform::size() const noexcept { return impl_->size; }

void RealTransform::forward(const float* signal, float* spectrum) noexcept
{
    Impl& s = *impl_;
    // The plan was made on our own aligned arrays; callers' arrays are used directly when FFTW may run
    // the same plan on them, else the data passes through ours.
    if (s.alignedAs(signal, s.signal.data) && s.alignedAs(spectrum, s.spectrum.data)
        && !overlaps(signal, size_t{s.size} * sizeof(float), spectrum, (size_t{s.size} + 2) * sizeof(float)))
        fftwf_execute_dft_r2c(s.forwardPlan, const_cast<float*>(signal), reinterpret_cast<fftwf_complex*>(spectrum));
    else
        s.forwardThroughOwnArrays(signal, spectrum);
}

const float* RealTransform::inverse(const float* spectrum) noexcept { return impl_->inverseThroughOwnArrays(spectrum); }

const float* RealTransform::inverseOverwriting(float* spectrum) noexcept
{
    Impl& s = *impl_;
    // The plan runs on another array only where that array is aligned as the plan's own.
    if (!s.alignedAs(spectrum, s.spectrum.data))
        return s.inverseThroughOwnArrays(spectrum);
    spectrum[1] = 0.0f;
    spectrum[s.size + 1] = 0.0f;
    fftwf_execute_dft_c2r(s.inversePlan, reinterpret_cast<fftwf_complex*>(spectrum), s.signal.data);
    return s.signal.data;
}

void RealTransform::inverseOverwritingInto(float* spectrum, float* signal) noexcept
{
    Impl& s = *impl_;
    // The plan's own arrays stand in for whichever of the caller's sits otherwise than they do.
    if (!s.alignedAs(spectrum, s.spectrum.data) || !s.alignedAs(signal, s.signal.data)) {
        std::memcpy(signal, inverseOverwriting(spectrum), size_t{s.size} * sizeof(float));
        return;
    }
    spectrum[1] = 0.0f;
    spectrum[s.size + 1] = 0.0f;
    fftwf_execute_dft_c2r(s.inversePlan, reinterpret_cast<fftwf_complex*>(spectrum), signal);
}

struct ComplexDoubleTransform::Impl {
    uint32_t size;
    FftwArray<double> inRe, inIm, outRe, outIm;
    fftw_plan plan = nullptr;

    explicit Impl(uint32_t n)
        : size(n)
        , inRe(n, false)
        , inIm(n, false)
        , outRe(n, false)
        , outIm(n, false)
    {
        fftw_iodim dim{static_cast<int>(n), 1, 1};
        std::lock_guard<std::mutex> lock(plannerLock());
        plan = fftw_plan_guru_split_dft(
            1, &dim, 0, nullptr, inRe.data, inIm.data, outRe.data, outIm.data, FFTW_ESTIMATE);
        if (!plan)
            throw std::bad_alloc();
    }
    ~Impl()
    {
        std::lock_guard<std::mutex> lock(plannerLock());
        fftw_destroy_plan(plan);
    }

    // The inverse is the forward transform with real and imaginary parts exchanged on both sides.
    void run(const double* re, const double* im, double* dstRe, double* dstIm, double scale, bool inverse) noexcept
    {
        std::memcpy(inRe.data, re, size_t{size} * sizeof(double));
        std::memcpy(inIm.data, im, size_t{size} * sizeof(double));
        if (inverse)
            fftw_execute_split_dft(plan, inIm.data, inRe.data, outIm.data, outRe.data);
        else
            fftw_execute_split_dft(plan, inRe.data, inIm.data, outRe.data, outIm.data);
        for (uint32_t i = 0; i < size; ++i) {
            dstRe[i] = outRe.data[i] * scale;
            dstIm[i] = outIm.data[i] * scale;
        }
    }
};

ComplexDoubleTransform::ComplexDoubleTransform(uint32_t size)
    : impl_(std::make_unique<Impl>(size))
{
}
ComplexDoubleTransform::~ComplexDoubleTransform() = default;
uint32_t ComplexDoubleTransform::size() const noexcept { return impl_->size; }

void ComplexDoubleTransform::forward(
    const double* re, const double* im, double* outRe, double* outIm, double scale) noexcept
{
    impl_->run(re, im, outRe, outIm, scale, false);
}

void ComplexDoubleTransform::inverse(
    const double* re, const double* im, double* outRe, double* outIm, double scale) noexcept
{
    impl_->run(re, im, outRe, outIm, scale, true);
}

} // namespace Platform::FFTBackend
