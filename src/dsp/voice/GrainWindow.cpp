#include "dsp/voice/GrainWindow.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace DSP::Synapse {
namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// Asked once, when the library loads.
const bool kGrainsHaveAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

/// The four 64-bit lanes of a comparison as four 32-bit lanes.
__attribute__((target("avx2"))) inline __m128 narrow(__m256d mask) noexcept
{
    const __m256 m = _mm256_castpd_ps(mask);
    return _mm_shuffle_ps(_mm256_castps256_ps128(m), _mm256_extractf128_ps(m, 1), _MM_SHUFFLE(2, 0, 2, 0));
}

/// One run's window, rate, start and gain in the lanes of the wide steps.
struct WideWindow {
    __m256d rateLanes, startLanes, lengthLanes, riseLanes, fallLanes, endLanes, steps;
    __m128 zero, one, top, gainLanes;
};

__attribute__((target("avx2"), always_inline)) inline WideWindow wideWindow(
    const GrainWindow& shape, double h0, double rate, float gain) noexcept
{
    const float length = shape.length, rise = shape.rise, fall = shape.fall;
    return {_mm256_set1_pd(rate), _mm256_set1_pd(h0), _mm256_set1_pd(double(length)), _mm256_set1_pd(double(rise)),
        _mm256_set1_pd(double(fall)), _mm256_set1_pd(double(length) + fall), _mm256_set1_pd(1023.0), _mm_setzero_ps(),
        _mm_set1_ps(1.0f), _mm_set1_ps(GrainWindow::kTableTop), _mm_set1_ps(gain)};
}

/// The falling slope read at table positions x, clamped to [0, top], and 0 for lanes whose x is not a
/// number (they take no window value).
__attribute__((target("avx2"), always_inline)) inline __m128 slopeAt(
    const float* window, __m128 zero, __m128 top, __m128 x) noexcept
{
    __m128 at = _mm_blendv_ps(x, zero, _mm_cmplt_ps(x, zero));
    at = _mm_blendv_ps(at, top, _mm_cmplt_ps(top, at));
    at = _mm_and_ps(at, _mm_cmpord_ps(at, at));
    const __m128i i = _mm_cvttps_epi32(at);
    const __m128 frac = _mm_sub_ps(at, _mm_cvtepi32_ps(i));
    // Each lane's two neighbouring entries in one load of eight bytes, rather than two gathers, which
    // some processors take a sample at a time through microcode; the values are the same.
    const auto pair = [window](int k) { return reinterpret_cast<const __m64*>(window + k); };
    const __m128 low = _mm_loadh_pi(_mm_loadl_pi(zero, pair(_mm_cvtsi128_si32(i))), pair(_mm_extract_epi32(i, 1)));
    const __m128 high = _mm_loadh_pi(_mm_loadl_pi(zero, pair(_mm_extract_epi32(i, 2))), pair(_mm_extract_epi32(i, 3)));
    const __m128 w0 = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 w1 = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm_add_ps(w0, _mm_mul_ps(_mm_sub_ps(w1, w0), frac));
}

/// addWindowed four samples at a time, every lane rounding as GrainWindow::at and the plain loop do (no
/// fused multiply-add); returns how many samples it did.
__attribute__((target("avx2"), always_inline)) inline uint32_t addWideSteps(
    const WideWindow& c, const float* window, const float* in, float* out, uint32_t n) noexcept
{
    const __m256d rateLanes = c.rateLanes, startLanes = c.startLanes, lengthLanes = c.lengthLanes;
    const __m256d riseLanes = c.riseLanes, fallLanes = c.fallLanes, endLanes = c.endLanes, steps = c.steps;
    const __m128 zero = c.zero, one = c.one, top = c.top, gainLanes = c.gainLanes;
    uint32_t j = 0;
    for (; j + 4 <= n; j += 4) {
        const __m128i index = _mm_add_epi32(_mm_set1_epi32(int32_t(j)), _mm_setr_epi32(0, 1, 2, 3));
        const __m256d h = _mm256_add_pd(startLanes, _mm256_mul_pd(_mm256_cvtepi32_pd(index), rateLanes));
        const __m256d past = _mm256_cmp_pd(h, endLanes, _CMP_GE_OQ);
        const __m256d falling = _mm256_cmp_pd(h, lengthLanes, _CMP_GE_OQ);
        const __m256d rising = _mm256_cmp_pd(h, riseLanes, _CMP_LT_OQ);
        // Past the fall 0, in the fall the window, in the rise 1 less the window, else 1. Four samples in
        // one part of the window (nearly all of them) work out only that part's weight.
        const int pastLanes = _mm256_movemask_pd(past);
        const int fallingLanes = _mm256_movemask_pd(falling);
        const int risingLanes = _mm256_movemask_pd(rising);
        __m128 w;
        if (pastLanes == 0xF) {
            w = zero;
        } else if (pastLanes == 0 && fallingLanes == 0xF) {
            w = slopeAt(window, zero, top,
                _mm256_cvtpd_ps(_mm256_div_pd(_mm256_mul_pd(_mm256_sub_pd(h, lengthLanes), steps), fallLanes)));
        } else if (pastLanes == 0 && fallingLanes == 0 && risingLanes == 0xF) {
            w = _mm_sub_ps(
                one, slopeAt(window, zero, top, _mm256_cvtpd_ps(_mm256_div_pd(_mm256_mul_pd(h, steps), riseLanes))));
        } else if (pastLanes == 0 && fallingLanes == 0 && risingLanes == 0) {
            w = one;
        } else {
            const __m256d fallAt = _mm256_div_pd(_mm256_mul_pd(_mm256_sub_pd(h, lengthLanes), steps), fallLanes);
            const __m256d riseAt = _mm256_div_pd(_mm256_mul_pd(h, steps), riseLanes);
            const __m128 lerp = slopeAt(window, zero, top, _mm256_cvtpd_ps(_mm256_blendv_pd(riseAt, fallAt, falling)));
            w = _mm_blendv_ps(one, _mm_sub_ps(one, lerp), narrow(rising));
            w = _mm_blendv_ps(w, lerp, narrow(falling));
            w = _mm_blendv_ps(w, zero, narrow(past));
        }
        const __m128 y = _mm_add_ps(_mm_loadu_ps(out + j), _mm_mul_ps(_mm_mul_ps(w, _mm_loadu_ps(in + j)), gainLanes));
        _mm_storeu_ps(out + j, y);
    }
    return j;
}

__attribute__((target("avx2"))) uint32_t addWindowedAvx2(
    const GrainWindow& shape, double h0, double rate, float gain, const float* in, float* out, uint32_t n) noexcept
{
    const uint32_t j = addWideSteps(wideWindow(shape, h0, rate, gain), shape.falling, in, out, n);
    _mm256_zeroupper();
    return j;
}
#endif

/// addWindowed from sample j on, one sample at a time.
[[gnu::always_inline]] inline void addWindowedSteps(uint32_t j, const GrainWindow& window, double h0, double rate,
    float gain, const float* in, float* out, uint32_t n) noexcept
{
    for (; j < n; ++j)
        out[j] += window.at(h0 + double(j) * rate) * in[j] * gain;
}

/// addWindowedSteps out of line, so that the wide calls, most of which end on a whole four, do not set it up.
[[gnu::noinline]] void addWindowedFrom(uint32_t j, const GrainWindow& window, double h0, double rate, float gain,
    const float* in, float* out, uint32_t n) noexcept
{
    addWindowedSteps(j, window, h0, rate, gain, in, out, n);
}

} // namespace

void addWindowed(const GrainWindow& window, double h0, double rate, float gain, const float* in, float* out, uint32_t n,
    bool wide) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (wide && kGrainsHaveAvx2) {
        const uint32_t j = addWindowedAvx2(window, h0, rate, gain, in, out, n);
        if (j < n)
            addWindowedFrom(j, window, h0, rate, gain, in, out, n);
        return;
    }
#else
    (void)wide;
#endif
    addWindowedFrom(0, window, h0, rate, gain, in, out, n);
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

/// addWindowedFrom in the wide loop's own encoding: plain instructions between the wide ones, while the
/// wide registers' upper halves are in use, cost a state change on some processors at every call. The
/// same scalar operations in the same order, so the samples are the same.
[[gnu::noinline]] __attribute__((target("avx2"))) void addWindowedFromAvx2(uint32_t j, const GrainWindow& window,
    double h0, double rate, float gain, const float* in, float* out, uint32_t n) noexcept
{
    addWindowedSteps(j, window, h0, rate, gain, in, out, n);
}

/// addWindowedRuns with the wide steps, the samples after a run's last four one at a time.
__attribute__((target("avx2"))) void addWindowedRunsAvx2(const WindowedRun* runs, uint32_t count) noexcept
{
    for (uint32_t r = 0; r < count; ++r) {
        const WindowedRun& run = runs[r];
        const WideWindow lanes = wideWindow(run.window, run.h0, run.rate, run.gain);
        const uint32_t j = addWideSteps(lanes, run.window.falling, run.in, run.out, run.n);
        if (j < run.n)
            addWindowedFromAvx2(j, run.window, run.h0, run.rate, run.gain, run.in, run.out, run.n);
    }
    _mm256_zeroupper();
}

} // namespace
#endif

void addWindowedRuns(const WindowedRun* runs, uint32_t count) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (kGrainsHaveAvx2) {
        addWindowedRunsAvx2(runs, count);
        return;
    }
#endif
    for (uint32_t r = 0; r < count; ++r)
        addWindowedFrom(0, runs[r].window, runs[r].h0, runs[r].rate, runs[r].gain, runs[r].in, runs[r].out, runs[r].n);
}

} // namespace DSP::Synapse
