#include "dsp/blocks/CosineTransform.h"

#include "base/TargetClones.h"

#include <cmath>
#include <limits>

namespace DSP {
namespace {

using Floats8 = float __attribute__((vector_size(32)));
using Floats4 = float __attribute__((vector_size(16)));
using Doubles4 = double __attribute__((vector_size(32)));
using Indices8 = int32_t __attribute__((vector_size(32)));
// The same lanes read and written at any float's address.
using LooseFloats8 = float __attribute__((vector_size(32), aligned(4)));
// Macros rather than functions: a function passing these vectors would change its calling convention
// between the two builds of the kernels that use them.
#define LOAD8(p) Floats8(*reinterpret_cast<const LooseFloats8*>(p))
#define STORE8(p, v) (*reinterpret_cast<LooseFloats8*>(p) = (v))

constexpr Indices8 kReversed = {7, 6, 5, 4, 3, 2, 1, 0};

} // namespace

void CosineTransform::Setup(uint32_t points)
{
    points_ = points;
    m_ = points > 0 ? points - 1 : 0;
    fft_.Resize(m_);
    fftOut_.assign(size_t{m_} + 2, 0.0f);
    sine_.resize(m_);
    cosine_.resize(m_);
    for (uint32_t i = 0; i < m_; ++i) {
        sine_[i] = float(std::sin(i * M_PI / m_));
        cosine_[i] = float(std::cos(i * M_PI / m_));
    }
}

void CosineTransform::Transform(const float* in, float* out) noexcept
{
    if (m_ >= 2)
        Run(in, out, out, m_, sine_.data(), cosine_.data(), fft_, fftOut_.data(), m_, false);
}

TESSALY_AVX2_CLONES void CosineTransform::Run(const float* in, float* fold, float* out, uint32_t m, const float* sine,
                                             const float* cosine, FFTSetup& fft, float* fftOut, uint32_t lastOut,
                                             bool flushTiny) noexcept
{
    // Fold the ends into a sequence whose plain FFT gives the even outputs in its real parts and the
    // steps between the odd outputs in its imaginary parts; the running sum s collects those steps.
    const float first = in[0], last = in[m];
    double s = (double(first) - double(last)) / 2.0;
    const float middle = in[m / 2];
    fold[0] = (first + last) / 2.0f;
    fold[m / 2] = middle;
    uint32_t i = 1;
    // Eight pairs at a time from both ends. Each lane rounds as the loop below does (halving by a
    // multiply is exact as the division is), and the running sum still takes its products one by one
    // in order. The eight upper indices stay above the eight lower ones, so folding in place reads
    // nothing already written.
    for (; i + 8 <= m / 2; i += 8) {
        const uint32_t j = m - i;
        const Floats8 a = LOAD8(in + i);
        const Floats8 b = __builtin_shuffle(LOAD8(in + j - 7), kReversed);
        const Floats8 t = (a + b) * 0.5f;
        const Floats8 d = a - b;
        const Floats8 ds = d * LOAD8(sine + i);
        STORE8(fold + i, t - ds);
        STORE8(fold + j - 7, __builtin_shuffle(t + ds, kReversed));
        const Floats8 c = LOAD8(cosine + i);
        const Doubles4 low = __builtin_convertvector(__builtin_shufflevector(d, d, 0, 1, 2, 3), Doubles4) *
                             __builtin_convertvector(__builtin_shufflevector(c, c, 0, 1, 2, 3), Doubles4);
        const Doubles4 high = __builtin_convertvector(__builtin_shufflevector(d, d, 4, 5, 6, 7), Doubles4) *
                              __builtin_convertvector(__builtin_shufflevector(c, c, 4, 5, 6, 7), Doubles4);
        s += low[0];
        s += low[1];
        s += low[2];
        s += low[3];
        s += high[0];
        s += high[1];
        s += high[2];
        s += high[3];
    }
    for (; i < m / 2; ++i) {
        const uint32_t j = m - i;
        const float t = (in[i] + in[j]) / 2.0f;
        const float d = in[i] - in[j];
        fold[i] = t - d * sine[i];
        fold[j] = t + d * sine[i];
        s += double(d) * double(cosine[i]);
    }
    fft.Forward(fold, fftOut);

    constexpr double kSmallestNormal = std::numeric_limits<float>::min();
    const uint32_t end = std::min(lastOut, m);
    // Four pairs of outputs at a time: the even ones are the real parts as they stand, and the odd ones
    // the running sum after each step in turn, rounded to float together. Then whole pairs one by one,
    // the flushing chosen once for the loop, and an even output left alone below the end.
    i = 0;
    for (; i + 7 <= end; i += 8) {
        const Floats8 v = LOAD8(fftOut + i);
        const double s0 = s - double(v[1]);
        const double s1 = s0 - double(v[3]);
        const double s2 = s1 - double(v[5]);
        s = s2 - double(v[7]);
        Doubles4 sums = {s0, s1, s2, s};
        if (flushTiny) {
            const Doubles4 magnitude = sums < 0.0 ? -sums : sums;
            sums = magnitude < kSmallestNormal ? Doubles4{} : sums;
        }
        const Floats4 odd = __builtin_convertvector(sums, Floats4);
        const Floats8 spread = __builtin_shufflevector(odd, odd, 0, 0, 1, 1, 2, 2, 3, 3);
        STORE8(out + i, __builtin_shufflevector(v, spread, 0, 9, 2, 11, 4, 13, 6, 15));
    }
    if (flushTiny) {
        for (; i + 1 <= end; i += 2) {
            out[i] = fftOut[i];
            s -= fftOut[i + 1];
            out[i + 1] = std::fabs(s) < kSmallestNormal ? 0.0f : float(s);
        }
    } else {
        for (; i + 1 <= end; i += 2) {
            out[i] = fftOut[i];
            s -= fftOut[i + 1];
            out[i + 1] = float(s);
        }
    }
    if (i < m && i <= end)
        out[i] = fftOut[i];
    if (end == m)
        out[m] = fftOut[m];
}

#undef LOAD8
#undef STORE8

} // namespace DSP
