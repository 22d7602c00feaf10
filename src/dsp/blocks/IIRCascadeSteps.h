#pragma once

// The steps of the recursive filters' one-pass kernels, for kernels elsewhere that run other work in the
// same loop. Vector layer internals: include only from kernels.

#include "dsp/blocks/IIRCascade.h"

#include <algorithm>
#include <cstdint>

#include <emmintrin.h>

namespace IPP {

// Float samples through two double sections: the second section takes each sample one step after the
// first, so that the two run side by side in one register, the first at sample i in the low lane and the
// second at sample i - 1 in the high one. Each lane computes its section's recurrence as the plain
// cascade does, operation for operation; only the chain of one section's steps waiting for the other's goes.
class SkewedBiquads {
public:
    /// Takes the first section's first sample alone.
    __attribute__((always_inline)) SkewedBiquads(const IIRState<double>& s, float first) noexcept
    {
        const double* t = s.taps.data();
        const double b0 = t[0], b1 = t[1], b2 = t[2], a1 = t[4], a2 = t[5];
        c0_ = t[6], c1_ = t[7], c2_ = t[8], e1_ = t[10], e2_ = t[11];
        double d0 = s.delay[0], d1 = s.delay[1];
        const double x0 = static_cast<double>(first);
        const double y0 = b0 * x0 + d0;
        d0 = b1 * x0 + d1 - a1 * y0;
        d1 = b2 * x0 - a2 * y0;
        B0_ = _mm_set_pd(c0_, b0), B1_ = _mm_set_pd(c1_, b1), B2_ = _mm_set_pd(c2_, b2);
        A1_ = _mm_set_pd(e1_, a1), A2_ = _mm_set_pd(e2_, a2);
        D0_ = _mm_set_pd(s.delay[2], d0), D1_ = _mm_set_pd(s.delay[3], d1);
        Y_ = _mm_set_sd(y0);
    }
    /// Takes sample i into the first section and gives sample i - 1 out of the second, rounded to float.
    __attribute__((always_inline)) float step(float x) noexcept
    {
        const __m128d X = _mm_unpacklo_pd(_mm_cvtss_sd(_mm_setzero_pd(), _mm_load_ss(&x)), Y_);
        Y_ = _mm_add_pd(_mm_mul_pd(B0_, X), D0_);
        D0_ = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(B1_, X), D1_), _mm_mul_pd(A1_, Y_));
        D1_ = _mm_sub_pd(_mm_mul_pd(B2_, X), _mm_mul_pd(A2_, Y_));
        return _mm_cvtss_f32(_mm_cvtsd_ss(_mm_setzero_ps(), _mm_unpackhi_pd(Y_, Y_)));
    }
    /// The second section's last sample alone, rounded to float; the state is stored.
    __attribute__((always_inline)) float finish(IIRState<double>& s) noexcept
    {
        const double y = _mm_cvtsd_f64(Y_);
        double f0 = _mm_cvtsd_f64(_mm_unpackhi_pd(D0_, D0_)), f1 = _mm_cvtsd_f64(_mm_unpackhi_pd(D1_, D1_));
        const double z = c0_ * y + f0;
        f0 = c1_ * y + f1 - e1_ * z;
        f1 = c2_ * y - e2_ * z;
        s.delay[0] = _mm_cvtsd_f64(D0_);
        s.delay[1] = _mm_cvtsd_f64(D1_);
        s.delay[2] = f0;
        s.delay[3] = f1;
        return static_cast<float>(z);
    }

private:
    double c0_, c1_, c2_, e1_, e2_;
    __m128d B0_, B1_, B2_, A1_, A2_, D0_, D1_, Y_;
};

/// Work to do beside a filter's pass: nothing.
struct NothingBeside {
    void step(uint32_t) noexcept { }
};

/// IIRTwoBiquadsThenBiquadFloatThroughDouble, calling `beside.step(i)` once for each sample i from 1 to
/// n - 1 in the pass, each filter computing its sample as IIRFloatThroughDouble does, operation for operation.
template <typename Beside>
__attribute__((always_inline)) inline void TwoBiquadsThenBiquad(uint32_t n, const float* src, const float* offsets,
    float* dst, IIRState_Double* first, float* chain, uint32_t ahead, uint32_t fed, IIRState_Double* second,
    Beside& beside) noexcept
{
    const double* u = second->taps.data();
    const double g0 = u[0], g1 = u[1], g2 = u[2], h1 = u[4], h2 = u[5];
    double p0 = second->delay[0], p1 = second->delay[1];
    auto secondStep = [&](float sample) {
        const double x = static_cast<double>(sample);
        const double y = g0 * x + p0;
        p0 = g1 * x + p1 - h1 * y;
        p1 = g2 * x - h2 * y;
        return static_cast<float>(y);
    };
    for (uint32_t j = 0; j < ahead; ++j)
        chain[j] = secondStep(chain[j]);
    float* fedOut = chain + ahead;
    // The first filter's sections run skewed by a sample, as in twoBiquadBlock: step i gives sample i - 1.
    SkewedBiquads pair(*first, src[0]);
    auto firstStep = [&](uint32_t i) {
        // Sample i is read before sample i - 1 is written, so the block may be filtered in place.
        const float out = pair.step(src[i]) + offsets[i - 1];
        dst[i - 1] = out;
        return out;
    };
    const uint32_t both = std::min(n, fed + 1);
    uint32_t i = 1;
    for (; i < both; ++i) {
        fedOut[i - 1] = secondStep(firstStep(i));
        beside.step(i);
    }
    for (; i < n; ++i) {
        firstStep(i);
        beside.step(i);
    }
    const float last = pair.finish(*first) + offsets[n - 1];
    dst[n - 1] = last;
    if (n - 1 < fed)
        fedOut[n - 1] = secondStep(last);
    second->delay[0] = p0;
    second->delay[1] = p1;
}

} // namespace IPP
