#include "dsp/blocks/LogExpKernels.h"

#include <array>
#include <cmath>
#include <cstring>
#include <immintrin.h>

namespace IPP::detail {
namespace {

/// Per 16th of an octave around 1: the reciprocal c of the interval's centre and log(c).
struct LnEntry {
    double invc, logc;
};
constexpr std::array<LnEntry, 16> kLnTable = {{
    {0x1.661ec79f8f3bep+0, -0x1.57bf7808caadep-2},
    {0x1.571ed4aaf883dp+0, -0x1.2bef0a7c06ddbp-2},
    {0x1.49539f0f010b0p+0, -0x1.01eae7f513a67p-2},
    {0x1.3c995b0b80385p+0, -0x1.b31d8a68224e9p-3},
    {0x1.30d190c8864a5p+0, -0x1.6574f0ac07758p-3},
    {0x1.25e227b0b8ea0p+0, -0x1.1aa2bc79c8100p-3},
    {0x1.1bb4a4a1a343fp+0, -0x1.a4e76ce8c0e5ep-4},
    {0x1.12358f08ae5bap+0, -0x1.1973c5a611cccp-4},
    {0x1.0953f419900a7p+0, -0x1.252f438e10c1ep-5},
    {0x1.0000000000000p+0, 0x0.0p+0},
    {0x1.e608cfd9a47acp-1, 0x1.aa5aa5df25984p-5},
    {0x1.ca4b31f026aa0p-1, 0x1.c5e53aa362eb4p-4},
    {0x1.b2036576afce6p-1, 0x1.526e57720db08p-3},
    {0x1.9c2d163a1aa2dp-1, 0x1.bc2860d224770p-3},
    {0x1.886e6037841edp-1, 0x1.1058bc8a07ee1p-2},
    {0x1.767dcf5534862p-1, 0x1.4043057b6ee09p-2},
}};
constexpr double kLn2 = 0x1.62e42fefa39efp-1;
constexpr double kLnPoly[3] = {-0x1.00ea348b88334p-2, 0x1.5575b0be00b6ap-2, -0x1.ffffef20a4123p-2};

/// 2^(i/32) for i below 32, as bit patterns less i << 47, so that adding k << 47 for k = 32 q + i gives 2^(k/32).
constexpr std::array<uint64_t, 32> kExpTable = {
    0x3ff0000000000000,
    0x3fefd9b0d3158574,
    0x3fefb5586cf9890f,
    0x3fef9301d0125b51,
    0x3fef72b83c7d517b,
    0x3fef54873168b9aa,
    0x3fef387a6e756238,
    0x3fef1e9df51fdee1,
    0x3fef06fe0a31b715,
    0x3feef1a7373aa9cb,
    0x3feedea64c123422,
    0x3feece086061892d,
    0x3feebfdad5362a27,
    0x3feeb42b569d4f82,
    0x3feeab07dd485429,
    0x3feea47eb03a5585,
    0x3feea09e667f3bcd,
    0x3fee9f75e8ec5f74,
    0x3feea11473eb0187,
    0x3feea589994cce13,
    0x3feeace5422aa0db,
    0x3feeb737b0cdc5e5,
    0x3feec49182a3f090,
    0x3feed503b23e255d,
    0x3feee89f995ad3ad,
    0x3feeff76f2fb5e47,
    0x3fef199bdd85529c,
    0x3fef3720dcef9069,
    0x3fef5818dcfba487,
    0x3fef7c97337b9b5f,
    0x3fefa4afa2a490da,
    0x3fefd0765b6e4540,
};
constexpr double kThirtyTwoOverLn2 = 0x1.71547652b82fep+5;
constexpr double kRoundingShift = 0x1.8p52;
constexpr double kExpPoly[3] = {0x1.c6af84b912394p-20, 0x1.ebfce50fac4f3p-13, 0x1.62e42ff0c52d6p-6};

/// The logarithm of four floats; false (nothing written) where one of them is not a positive normal
/// number other than 1, which the library treats apart.
__attribute__((target("avx2,fma"))) inline bool lnFour(const float* src, float* dst) noexcept
{
    const __m128i ix = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    // ix - 2^23 above 0x7effffff, unsigned (compared signed with the top bit flipped): zero, subnormal,
    // negative, infinite or not a number.
    const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i shifted = _mm_xor_si128(_mm_sub_epi32(ix, _mm_set1_epi32(0x00800000)), flip);
    const __m128i outside = _mm_cmpgt_epi32(shifted, _mm_xor_si128(_mm_set1_epi32(0x7effffff), flip));
    const __m128i apart = _mm_or_si128(outside, _mm_cmpeq_epi32(ix, _mm_set1_epi32(0x3f800000)));
    if (!_mm_testz_si128(apart, apart))
        return false;
    const __m128i tmp = _mm_sub_epi32(ix, _mm_set1_epi32(0x3f330000));
    const __m128i i = _mm_and_si128(_mm_srli_epi32(tmp, 19), _mm_set1_epi32(15));
    const __m128i k = _mm_srai_epi32(tmp, 23);
    const __m128i iz = _mm_sub_epi32(ix, _mm_and_si128(tmp, _mm_set1_epi32(static_cast<int>(0xff800000u))));
    const double* table = &kLnTable[0].invc;
    const __m128i twice = _mm_slli_epi32(i, 1);
    // The masked gathers start from zeros, which the plain ones leave undefined.
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    const __m256d invc = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table, twice, all, 8);
    const __m256d logc = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table + 1, twice, all, 8);
    const __m256d z = _mm256_cvtps_pd(_mm_castsi128_ps(iz));
    const __m256d y0 = _mm256_fmadd_pd(_mm256_cvtepi32_pd(k), _mm256_set1_pd(kLn2), logc);
    const __m256d r = _mm256_fmadd_pd(z, invc, _mm256_set1_pd(-1.0));
    __m256d y = _mm256_fmadd_pd(r, _mm256_set1_pd(kLnPoly[1]), _mm256_set1_pd(kLnPoly[2]));
    const __m256d r2 = _mm256_mul_pd(r, r);
    const __m256d sum = _mm256_add_pd(r, y0);
    y = _mm256_fmadd_pd(r2, _mm256_set1_pd(kLnPoly[0]), y);
    y = _mm256_fmadd_pd(r2, y, sum);
    _mm_storeu_ps(dst, _mm256_cvtpd_ps(y));
    return true;
}

/// The exponential of four floats; false (nothing written) where one lies at or beyond 88 in size or is
/// not a number, which the library treats apart.
__attribute__((target("avx2,fma"))) inline bool expFour(const float* src, float* dst) noexcept
{
    const __m128i ix = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i top = _mm_and_si128(_mm_srli_epi32(ix, 20), _mm_set1_epi32(0x7ff));
    if (!_mm_testz_si128(_mm_cmpgt_epi32(top, _mm_set1_epi32(0x42a)), _mm_set1_epi32(-1)))
        return false;
    const __m256d xd = _mm256_cvtps_pd(_mm_castsi128_ps(ix));
    const __m256d scale = _mm256_set1_pd(kThirtyTwoOverLn2);
    const __m256d shift = _mm256_set1_pd(kRoundingShift);
    const __m256d z = _mm256_fmadd_pd(scale, xd, shift);
    const __m256i ki = _mm256_castpd_si256(z);
    const __m256d kd = _mm256_sub_pd(z, shift);
    const __m256d r = _mm256_fmsub_pd(scale, xd, kd);
    const __m256i entry
        = _mm256_mask_i64gather_epi64(_mm256_setzero_si256(), reinterpret_cast<const long long*>(kExpTable.data()),
            _mm256_and_si256(ki, _mm256_set1_epi64x(31)), _mm256_set1_epi64x(-1), 8);
    const __m256d s = _mm256_castsi256_pd(_mm256_add_epi64(entry, _mm256_slli_epi64(ki, 47)));
    const __m256d p = _mm256_fmadd_pd(r, _mm256_set1_pd(kExpPoly[0]), _mm256_set1_pd(kExpPoly[1]));
    const __m256d r2 = _mm256_mul_pd(r, r);
    const __m256d y = _mm256_fmadd_pd(r, _mm256_set1_pd(kExpPoly[2]), _mm256_set1_pd(1.0));
    _mm_storeu_ps(dst, _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_fmadd_pd(p, r2, y), s)));
    return true;
}

template <bool (*Four)(const float*, float*) noexcept, float (*Library)(float)>
__attribute__((target("avx2,fma"))) uint32_t run(uint32_t n, const float* src, float* dst) noexcept
{
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4)
        if (!Four(src + i, dst + i))
            for (uint32_t j = i; j < i + 4; ++j)
                dst[j] = Library(src[j]);
    return i;
}

float libraryLn(float x) { return std::log(x); }
float libraryExp(float x) { return std::exp(x); }

/// Whether the kernels give the library's bits on a spread of values over their whole fast range and on
/// its edges; asked once, when the module loads.
bool agreeWithLibrary() noexcept
{
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
        return false;
    constexpr uint32_t kProbes = 4096;
    std::array<float, kProbes> x{}, mine{};
    const auto same = [&](float (*library)(float)) {
        for (uint32_t i = 0; i < kProbes; ++i) {
            const float wanted = library(x[i]);
            if (std::memcmp(&mine[i], &wanted, sizeof(float)) != 0)
                return false;
        }
        return true;
    };
    uint32_t state = 12345u;
    for (uint32_t i = 0; i < kProbes; ++i) {
        state = state * 1664525u + 1013904223u;
        // Logarithms: positive normal floats of every exponent; exponentials: -88 to 88.
        const uint32_t bits = 0x00800000u + state % (0x7f800000u - 0x00800000u);
        std::memcpy(&x[i], &bits, sizeof(float));
    }
    run<lnFour, libraryLn>(kProbes, x.data(), mine.data());
    if (!same(libraryLn))
        return false;
    for (uint32_t i = 0; i < kProbes; ++i)
        x[i] = -88.0f + 176.0f * static_cast<float>(i) / kProbes;
    run<expFour, libraryExp>(kProbes, x.data(), mine.data());
    return same(libraryExp);
}

const bool kFused = agreeWithLibrary();

} // namespace

bool FusedInUse() noexcept { return kFused; }

uint32_t LnFused(uint32_t n, const float* src, float* dst) noexcept
{
    return kFused ? run<lnFour, libraryLn>(n, src, dst) : 0;
}

uint32_t ExpFused(uint32_t n, const float* src, float* dst) noexcept
{
    return kFused ? run<expFour, libraryExp>(n, src, dst) : 0;
}

} // namespace IPP::detail
