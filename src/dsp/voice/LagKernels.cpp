#include "dsp/voice/LagKernels.h"

#include "base/TargetClones.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace DSP::Synapse::LagKernels {
namespace {

using Lanes = float __attribute__((vector_size(32)));
using IntLanes = int32_t __attribute__((vector_size(32)));
// The same lanes read and written at any float's address.
using LooseLanes = float __attribute__((vector_size(32), aligned(4)));
constexpr uint32_t kWidth = 8;

#define LOAD(p) Lanes(*reinterpret_cast<const LooseLanes*>(p))
#define STORE(p, v) (*reinterpret_cast<LooseLanes*>(p) = (v))

inline void subtractHalfLag(float* r, uint32_t k) noexcept
{
    const float s = std::min((r[k / 2] + r[(k + 1) / 2]) * 0.125f, 0.5f * r[k]);
    if (s > 0.0f)
        r[k] -= s;
}

/// The lanes added in order, from the first.
[[gnu::always_inline]] inline float sumOfLanes(const Lanes& lanes) noexcept
{
    float sum = 0.0f;
    for (uint32_t k = 0; k < kWidth; ++k)
        sum += lanes[k];
    return sum;
}

} // namespace

TESSALY_AVX2_CLONES void weigh(float* r, const float* weight, uint32_t count) noexcept
{
    const Lanes zero = {};
    uint32_t k = 0;
    for (; k + kWidth <= count; k += kWidth) {
        const Lanes p = LOAD(r + k) * LOAD(weight + k);
        STORE(r + k, zero < p ? p : zero);
    }
    for (; k < count; ++k)
        r[k] = std::max(0.0f, r[k] * weight[k]);
}

TESSALY_AVX2_CLONES void subtractHalfLags(float* r, uint32_t first, uint32_t last) noexcept
{
    if (last < first)
        return;
    // k is the lowest lag done so far. Single lags down to a whole number of lanes, then whole lanes, then
    // single lags again. A group of lanes reads its half lags before it writes, and they lie below the
    // lags done before it, so it too reads only values not yet reduced.
    uint32_t k = last + 1;
    while (k > first && k % kWidth != 0)
        subtractHalfLag(r, --k);
    const Lanes eighth = Lanes{} + 0.125f, half = Lanes{} + 0.5f, zero = {};
    while (k >= first + kWidth) {
        const uint32_t base = k - kWidth;
        // Lag base + t reads r[base / 2 + t / 2] and r[base / 2 + (t + 1) / 2].
        const Lanes h = LOAD(r + base / 2);
        const Lanes low = __builtin_shufflevector(h, h, 0, 0, 1, 1, 2, 2, 3, 3);
        const Lanes high = __builtin_shufflevector(h, h, 0, 1, 1, 2, 2, 3, 3, 4);
        const Lanes x = LOAD(r + base);
        const Lanes fromHalf = (low + high) * eighth;
        const Lanes halfOwn = half * x;
        const Lanes s = halfOwn < fromHalf ? halfOwn : fromHalf;
        STORE(r + base, s > zero ? x - s : x);
        k = base;
    }
    while (k > first)
        subtractHalfLag(r, --k);
}

TESSALY_AVX2_CLONES void follow(const float* r, float* state, float* continuity, float* weighted, uint32_t count,
    float rise, float fall, float flushBelow, float relax) noexcept
{
    const Lanes zero = {}, one = zero + 1.0f, riseLanes = zero + rise, fallLanes = zero + fall,
                flushLanes = zero + flushBelow, relaxLanes = zero + relax;
    uint32_t k = 0;
    for (; k + kWidth <= count; k += kWidth) {
        Lanes x = LOAD(r + k);
        x = x < zero ? zero : x;
        Lanes s = LOAD(state + k);
        s += (x - s) * (x > s ? riseLanes : fallLanes);
        s = s < flushLanes ? zero : s;
        STORE(state + k, s);
        const Lanes c = LOAD(continuity + k);
        STORE(weighted + k, s * c);
        STORE(continuity + k, c + (one - c) * relaxLanes);
    }
    for (; k < count; ++k) {
        const float x = std::max(r[k], 0.0f);
        float s = state[k];
        s += (x - s) * (x > s ? rise : fall);
        if (s < flushBelow)
            s = 0.0f;
        state[k] = s;
        weighted[k] = s * continuity[k];
        continuity[k] += (1.0f - continuity[k]) * relax;
    }
}

TESSALY_AVX2_CLONES uint32_t firstLargest(const float* x, uint32_t begin, uint32_t end) noexcept
{
    const auto plain = [&] { return uint32_t(std::max_element(x + begin, x + end) - x); };
    if (end - begin < 2 * kWidth)
        return plain();
    // Each lane keeps its largest value and where it first met it; a NaN, which the plain search treats
    // by its position, sends the search back to it.
    Lanes best = LOAD(x + begin);
    IntLanes index = IntLanes{0, 1, 2, 3, 4, 5, 6, 7} + int32_t(begin);
    IntLanes bestIndex = index;
    IntLanes unordered = best != best;
    uint32_t k = begin + kWidth;
    for (; k + kWidth <= end; k += kWidth) {
        const Lanes v = LOAD(x + k);
        index += int32_t(kWidth);
        const IntLanes greater = v > best;
        best = greater ? v : best;
        bestIndex = greater ? index : bestIndex;
        unordered |= v != v;
    }
    for (uint32_t t = 0; t < kWidth; ++t)
        if (unordered[t])
            return plain();
    float top = best[0];
    int32_t at = bestIndex[0];
    for (uint32_t t = 1; t < kWidth; ++t)
        if (best[t] > top || (best[t] == top && bestIndex[t] < at)) {
            top = best[t];
            at = bestIndex[t];
        }
    for (; k < end; ++k) {
        if (x[k] != x[k])
            return plain();
        if (x[k] > top) {
            top = x[k];
            at = int32_t(k);
        }
    }
    return uint32_t(at);
}

void clearLobe(float* x, int centre, int top) noexcept
{
    // The peak and four neighbours on each side always go; beyond them, as long as the slope keeps falling.
    // Each end's search reads only lags that the other side's clearing leaves alone.
    const int below = centre != 1 ? fallBackEnd(x, std::max(2, centre - 4) - 1, 2) + 1 : centre + 1;
    const int beyond = fallEnd(x, std::min(centre + 5, top - 1), top - 1);
    // From the peak down to `below`, never lag 1 or 0, and up to `beyond`, never the last.
    for (int k = below; k <= centre; ++k)
        x[k] = 0.0f;
    for (int k = centre; k < beyond; ++k)
        x[k] = 0.0f;
}

TESSALY_AVX2_CLONES void correlateNear(const float* a, const float* b, uint32_t count, float sums[5]) noexcept
{
    Lanes lanes[5] = {};
    uint32_t i = 0;
    for (; i + kWidth <= count; i += kWidth) {
        const Lanes x = LOAD(a + i);
        const Lanes y = LOAD(b + i);
        lanes[0] += x * x;
        lanes[1] += y * y;
        lanes[2] += x * LOAD(b + ptrdiff_t(i) - 1);
        lanes[3] += x * y;
        lanes[4] += x * LOAD(b + i + 1);
    }
    for (int s = 0; s < 5; ++s)
        sums[s] = sumOfLanes(lanes[s]);
    for (; i < count; ++i) {
        sums[0] += a[i] * a[i];
        sums[1] += b[i] * b[i];
        sums[2] += a[i] * b[ptrdiff_t(i) - 1];
        sums[3] += a[i] * b[i];
        sums[4] += a[i] * b[i + 1];
    }
}

TESSALY_AVX2_CLONES void correlateStep(
    const float* a, const float* b, uint32_t count, int side, float& energy, float& cross) noexcept
{
    const float* c = b + side;
    Lanes lanes[2] = {};
    uint32_t i = 0;
    for (; i + kWidth <= count; i += kWidth) {
        const Lanes y = LOAD(b + i);
        lanes[0] += y * y;
        lanes[1] += LOAD(a + i) * LOAD(c + i);
    }
    energy = sumOfLanes(lanes[0]);
    cross = sumOfLanes(lanes[1]);
    for (; i < count; ++i) {
        energy += b[i] * b[i];
        cross += a[i] * c[i];
    }
}

void groupSums(const float* x, uint32_t groups, float* c) noexcept
{
    using Quad = float __attribute__((vector_size(16)));
    using LooseQuad = float __attribute__((vector_size(16), aligned(4)));
    uint32_t g = 0;
    // Four groups at a time, transposed so that each lane adds its own group's samples in their order.
    for (; g + 4 <= groups; g += 4) {
        const float* from = x + 4 * g;
        const Quad q0 = *reinterpret_cast<const LooseQuad*>(from), q1 = *reinterpret_cast<const LooseQuad*>(from + 4);
        const Quad q2 = *reinterpret_cast<const LooseQuad*>(from + 8),
                   q3 = *reinterpret_cast<const LooseQuad*>(from + 12);
        const Quad t0 = __builtin_shufflevector(q0, q1, 0, 4, 1, 5), t1 = __builtin_shufflevector(q0, q1, 2, 6, 3, 7);
        const Quad t2 = __builtin_shufflevector(q2, q3, 0, 4, 1, 5), t3 = __builtin_shufflevector(q2, q3, 2, 6, 3, 7);
        Quad sum = Quad{} + __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
        sum += __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
        sum += __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
        sum += __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
        *reinterpret_cast<LooseQuad*>(c + g) = sum;
    }
    for (; g < groups; ++g) {
        float sum = 0.0f;
        for (uint32_t k = 0; k < 4; ++k)
            sum += x[4 * g + k];
        c[g] = sum;
    }
}

TESSALY_AVX2_CLONES void runningEnergy(const float* x, uint32_t count, double* energy) noexcept
{
    using Quad = float __attribute__((vector_size(16)));
    using LooseQuad = float __attribute__((vector_size(16), aligned(4)));
    using DoubleQuad = double __attribute__((vector_size(32)));
    // The squares, which are exact in double, four at a time; only the running sum goes a sample at a time.
    double e = 0.0;
    energy[0] = e;
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const DoubleQuad v = __builtin_convertvector(Quad(*reinterpret_cast<const LooseQuad*>(x + i)), DoubleQuad);
        const DoubleQuad squares = v * v;
        double* to = energy + i + 1;
        e += squares[0];
        to[0] = e;
        e += squares[1];
        to[1] = e;
        e += squares[2];
        to[2] = e;
        e += squares[3];
        to[3] = e;
    }
    for (; i < count; ++i) {
        e += double(x[i]) * double(x[i]);
        energy[i + 1] = e;
    }
}

namespace {

/// normalisedMatches' value at lag tau from the stretches' dot product `sum`.
inline float normalisedMatch(float sum, const double* energy, int end, int n, int tau) noexcept
{
    const double a = energy[end] - energy[end - n];
    const double b = energy[end - tau] - energy[end - n - tau];
    return a > 0.0 && b > 0.0 ? float(double(sum) / std::sqrt(a * b)) : 0.0f;
}

} // namespace

#undef LOAD
#undef STORE

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// Asked once, when the library loads.
const bool kHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

/// fallEnd eight lags at a time: the end it found, or with `found` false the lag where it left off.
__attribute__((target("avx2"))) int fallEndAvx2(const float* x, int k, int last, bool& found) noexcept
{
    for (; k + int(kWidth) <= last; k += int(kWidth)) {
        const __m256 falls = _mm256_cmp_ps(_mm256_loadu_ps(x + k), _mm256_loadu_ps(x + k + 1), _CMP_GT_OQ);
        const unsigned stops = ~unsigned(_mm256_movemask_ps(falls)) & 0xFFu;
        if (stops != 0) {
            _mm256_zeroupper();
            found = true;
            return k + __builtin_ctz(stops);
        }
    }
    _mm256_zeroupper();
    found = false;
    return k;
}

/// fallBackEnd eight lags at a time, the same way.
__attribute__((target("avx2"))) int fallBackEndAvx2(const float* x, int k, int first, bool& found) noexcept
{
    for (; k - int(kWidth) + 1 >= first; k -= int(kWidth)) {
        const int low = k - int(kWidth) + 1;
        const __m256 falls = _mm256_cmp_ps(_mm256_loadu_ps(x + low), _mm256_loadu_ps(x + low - 1), _CMP_GT_OQ);
        const unsigned stops = ~unsigned(_mm256_movemask_ps(falls)) & 0xFFu;
        if (stops != 0) {
            _mm256_zeroupper();
            found = true;
            return low + 31 - __builtin_clz(stops);
        }
    }
    _mm256_zeroupper();
    found = false;
    return k;
}

/// shapeContinuity eight lags at a time, the shape read with gathers; returns the first lag it left.
__attribute__((target("avx2"))) int shapeContinuityAvx2(float* continuity, int first, int last, float centre,
    const float* shape, int reach, float scale, bool lower) noexcept
{
    const __m256 centreLanes = _mm256_set1_ps(centre), scaleLanes = _mm256_set1_ps(scale), one = _mm256_set1_ps(1.0f);
    const __m256i reachLanes = _mm256_set1_epi32(reach), steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    if (last - first < int(kWidth))
        return first;
    // Eight lags at a time, the last eight ending at the range's end. Taking the larger (or smaller) of a
    // value and the same b twice gives what once does, so the lags that they share with the eight before
    // come out as they were.
    for (int k = first;; k += int(kWidth)) {
        const int at = std::min(k, last - int(kWidth));
        const __m256 lag = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(at), steps));
        const __m256 offset = _mm256_round_ps(_mm256_sub_ps(lag, centreLanes), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        const __m256i index = _mm256_add_epi32(_mm256_cvttps_epi32(offset), reachLanes);
        const __m256 b = _mm256_add_ps(_mm256_mul_ps(_mm256_i32gather_ps(shape, index, 4), scaleLanes), one);
        const __m256 c = _mm256_loadu_ps(continuity + at);
        const __m256 replace = lower ? _mm256_cmp_ps(b, c, _CMP_LT_OQ) : _mm256_cmp_ps(c, b, _CMP_LT_OQ);
        _mm256_storeu_ps(continuity + at, _mm256_blendv_ps(c, b, replace));
        if (at + int(kWidth) == last)
            break;
    }
    _mm256_zeroupper();
    return last;
}

/// normalisedMatches at the eight lags tau .. tau + 7, which compare stretches of one length n, one lane each:
/// the newest stretch is the same for all of them, and the eight earlier samples at a step lie side by side,
/// backwards. Each lane adds its products in the order and the partial sums that its lag's own dot product
/// gives them, and is normalised as normalisedMatch does it.
__attribute__((target("avx2"))) void eightMatchesAvx2(
    const float* x, const double* energy, int end, int n, int tau, float* match) noexcept
{
    const __m256i reversed = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    const float* newest = x + (end - n);
    // Sample i of lag tau + t lies at back[i + 7 - t].
    const float* back = newest - tau - 7;
#define PRODUCT(i)                                                                                                     \
    _mm256_mul_ps(_mm256_set1_ps(newest[i]), _mm256_permutevar8x32_ps(_mm256_loadu_ps(back + (i)), reversed))
    __m256 p0 = _mm256_setzero_ps(), p1 = p0, p2 = p0, p3 = p0, p4 = p0, p5 = p0, p6 = p0, p7 = p0;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        p0 = _mm256_add_ps(p0, PRODUCT(i));
        p1 = _mm256_add_ps(p1, PRODUCT(i + 1));
        p2 = _mm256_add_ps(p2, PRODUCT(i + 2));
        p3 = _mm256_add_ps(p3, PRODUCT(i + 3));
        p4 = _mm256_add_ps(p4, PRODUCT(i + 4));
        p5 = _mm256_add_ps(p5, PRODUCT(i + 5));
        p6 = _mm256_add_ps(p6, PRODUCT(i + 6));
        p7 = _mm256_add_ps(p7, PRODUCT(i + 7));
    }
    __m256 sums = _mm256_add_ps(_mm256_setzero_ps(), p0);
    for (const __m256 p : {p1, p2, p3, p4, p5, p6, p7})
        sums = _mm256_add_ps(sums, p);
    for (; i < n; ++i)
        sums = _mm256_add_ps(sums, PRODUCT(i));
#undef PRODUCT
    // Lane t's earlier stretch ends at top[-t] and starts at top[-t - n].
    const double* top = energy + (end - tau);
    const __m256d a = _mm256_set1_pd(energy[end] - energy[end - n]), zero = _mm256_setzero_pd();
    for (int half = 0; half < 2; ++half) {
        const __m256d later = _mm256_permute4x64_pd(_mm256_loadu_pd(top - 4 * half - 3), _MM_SHUFFLE(0, 1, 2, 3));
        const __m256d earlier = _mm256_permute4x64_pd(_mm256_loadu_pd(top - n - 4 * half - 3), _MM_SHUFFLE(0, 1, 2, 3));
        const __m256d b = _mm256_sub_pd(later, earlier);
        const __m256d s = _mm256_cvtps_pd(half == 0 ? _mm256_castps256_ps128(sums) : _mm256_extractf128_ps(sums, 1));
        const __m256d m = _mm256_div_pd(s, _mm256_sqrt_pd(_mm256_mul_pd(a, b)));
        const __m256d taken = _mm256_and_pd(_mm256_cmp_pd(a, zero, _CMP_GT_OQ), _mm256_cmp_pd(b, zero, _CMP_GT_OQ));
        _mm_storeu_ps(match + tau + 4 * half, _mm256_cvtpd_ps(_mm256_and_pd(m, taken)));
    }
    _mm256_zeroupper();
}
#endif

} // namespace

TESSALY_AVX2_CLONES void normalisedMatches(
    const float* x, const double* energy, int end, const int* lengths, int first, int last, float* match) noexcept
{
    // One call for the whole range: the stretches are short, and a call and a dispatch for each lag cost
    // as much as its products.
    using LooseLanes = float __attribute__((vector_size(32), aligned(4)));
    int tau = first;
    while (tau <= last) {
        const int n = lengths[tau];
#if defined(__x86_64__) && defined(__GNUC__)
        if (kHasAvx2 && tau + 7 <= last && lengths[tau + 7] == n) {
            int run = 1;
            while (tau + run <= last && lengths[tau + run] == n)
                ++run;
            if (run >= 8 && n + tau + run - 1 <= end) {
                // Eight lags at a time, the last eight ending with the run: lags worked out twice get the
                // same bits.
                for (int at = tau;; at = std::min(at + 8, tau + run - 8)) {
                    eightMatchesAvx2(x, energy, end, n, at, match);
                    if (at + 8 == tau + run)
                        break;
                }
                tau += run;
                continue;
            }
        }
#endif
        match[tau] = 0.0f;
        if (n + tau <= end) {
            const float* newest = x + (end - n);
            const float* earlier = newest - tau;
            Lanes lanes = {};
            int i = 0;
            for (; i + int(kWidth) <= n; i += int(kWidth))
                lanes += Lanes(*reinterpret_cast<const LooseLanes*>(newest + i))
                    * Lanes(*reinterpret_cast<const LooseLanes*>(earlier + i));
            float sum = sumOfLanes(lanes);
            for (; i < n; ++i)
                sum += newest[i] * earlier[i];
            match[tau] = normalisedMatch(sum, energy, end, n, tau);
        }
        ++tau;
    }
}

int fallEnd(const float* x, int from, int last) noexcept
{
    int k = from;
#if defined(__x86_64__) && defined(__GNUC__)
    if (kHasAvx2) {
        bool found = false;
        k = fallEndAvx2(x, from, last, found);
        if (found)
            return k;
    }
#endif
    while (k < last && x[k] > x[k + 1])
        ++k;
    return k;
}

int fallBackEnd(const float* x, int from, int first) noexcept
{
    int k = from;
#if defined(__x86_64__) && defined(__GNUC__)
    if (kHasAvx2) {
        bool found = false;
        k = fallBackEndAvx2(x, from, first, found);
        if (found)
            return k;
    }
#endif
    while (k >= first && x[k] > x[k - 1])
        --k;
    return k;
}

void shapeContinuity(float* continuity, int first, int last, float centre, const float* shape, int reach, float scale,
    bool lower) noexcept
{
    int k = first;
#if defined(__x86_64__) && defined(__GNUC__)
    if (kHasAvx2)
        k = shapeContinuityAvx2(continuity, first, last, centre, shape, reach, scale, lower);
#endif
    for (; k < last; ++k) {
        const float offset = std::trunc(float(k) - centre);
        const float b = shape[int(offset) + reach] * scale + 1.0f;
        continuity[k] = lower ? std::min(continuity[k], b) : std::max(continuity[k], b);
    }
}

} // namespace DSP::Synapse::LagKernels
