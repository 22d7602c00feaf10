#include "dsp/blocks/Resampler.h"

#include "base/TargetClones.h"

#include "dsp/blocks/Vector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <immintrin.h>

namespace DSP {

namespace {

constexpr float kResamplerKaiserBeta = 12.0f;

/// The k-th read position of a run, wrapped once into a buffer of `span` samples.
inline double runPosition(double position, double step, uint32_t k, double span) noexcept
{
    double p = position + k * step;
    if (p >= span)
        p -= span;
    return p;
}
constexpr int32_t kBufferPhases = 8192;
constexpr float kDefaultBufferCrossings = 16.0f;

using resampler_detail::Dot;

int64_t wrapIndex(int64_t index, uint32_t length) noexcept
{
    index %= static_cast<int64_t>(length);
    return index < 0 ? index + length : index;
}

} // namespace

const bool Resampler::hasAvx_ = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();

void Resampler::Init(bool direct, float crossings, float rateIn, float rateOut)
{
    if (!(crossings > 0.0f && rateIn > 0.0f && rateOut > 0.0f) || phaseCount <= 0)
        return;
    const uint32_t phases = static_cast<uint32_t>(phaseCount);
    const double ratio = std::max(1.0, static_cast<double>(rateIn) / rateOut);
    auto length = static_cast<uint32_t>(std::round(phases * static_cast<double>(crossings) * 2.0 * ratio));
    if (length % 2 == 0)
        ++length;
    std::vector<float> taps(length);
    const uint32_t centre = length / 2;
    if (direct) {
        const double step = std::numbers::pi / (phases * ratio);
        for (uint32_t n = 0; n < length; ++n) {
            const double x = (static_cast<double>(n) - centre) * step;
            taps[n] = n == centre ? 1.0f : static_cast<float>(std::sin(x) / x);
        }
        polyphase_detail::WindowAndNormalise(taps.data(), length, phases, kResamplerKaiserBeta);
        table_ = PolyphaseTable::Decompose(phases, taps.data(), length, centre);
    } else {
        table_ = DesignPolyphaseSinc({.phases = phases,
            .length = length,
            .lengthGiven = true,
            .cutoff = static_cast<float>(1.0 / ratio),
            .kaiserBeta = kResamplerKaiserBeta});
    }
    halfPhase_ = 0.5 / phases;
    spans_.clear();
    spanBefore_ = 0;
    spanAfter_ = 0;
    uint32_t lines = 0;
    for (const PolyphaseBranch& branch : table_.GetBranches()) {
        const auto taps = static_cast<uint32_t>(branch.taps.size());
        spans_.push_back({branch.offset, taps, lines * kLineTaps});
        lines += (taps + kLineTaps - 1) / kLineTaps;
        spanBefore_ = std::max<int64_t>(spanBefore_, branch.offset);
        spanAfter_ = std::max<int64_t>(spanAfter_, static_cast<int64_t>(taps) - branch.offset);
    }
    tapStore_.assign(static_cast<size_t>(lines) * kLineTaps + kLineTaps - 1, 0.0f);
    const auto address = reinterpret_cast<std::uintptr_t>(tapStore_.data());
    tapStart_ = static_cast<uint32_t>((64 - address % 64) % 64 / sizeof(float));
    float* const packed = tapStore_.data() + tapStart_;
    for (size_t b = 0; b < spans_.size(); ++b) {
        const std::vector<float>& taps = table_.GetBranch(static_cast<uint32_t>(b)).taps;
        std::copy(taps.begin(), taps.end(), packed + spans_[b].at);
    }
    // A read that wraps adds tap j into lane j mod 4; Dot adds the taps past the last four into lane 0.
    // The two agree where no branch has more than one tap past its fours, and only there may a read run
    // through a guard as though the buffer went on.
    const bool wrapAsDot = std::all_of(table_.GetBranches().begin(), table_.GetBranches().end(),
        [](const PolyphaseBranch& branch) { return branch.taps.size() % 4 <= 1; });
    wrapGuard_ = wrapAsDot && spans_.size() == table_.GetBranches().size()
        ? static_cast<uint32_t>(std::min<int64_t>(std::max(spanBefore_, spanAfter_), 1 << 20))
        : 0;
    groups_.phaseScale = static_cast<double>(table_.GetPhaseCount());
    groups_.lastPhase = static_cast<int32_t>(table_.GetPhaseCount());
    groups_.firstWhole = static_cast<int32_t>(std::min<int64_t>(spanBefore_, INT32_MAX));
    groups_.shortest = spans_.size() == table_.GetBranches().size() ? spanBefore_ + spanAfter_ : INT64_MAX;
}

uint32_t Resampler::GetReach() const noexcept
{
    return table_.IsEmpty() ? 2u : static_cast<uint32_t>(table_.GetBranch(0).taps.size() / 2 + 2);
}

TESSALY_AVX2_CLONES void Resampler::interpolateRunPlain(
    const float* buffer, uint32_t length, double position, double step, uint32_t count, float* out) const noexcept
{
    using Lanes = float __attribute__((vector_size(16)));
    constexpr uint32_t kReads = 4;
    const auto positionAt = [&, span = double(length)](uint32_t k) { return runPosition(position, step, k, span); };
    uint32_t k = 0;
    if (length != 0 && !table_.IsEmpty()) {
        for (; k + kReads <= count; k += kReads) {
            double p[kReads];
            const float* taps[kReads] = {};
            const float* x[kReads] = {};
            size_t n = 0;
            bool interior = true;
            for (uint32_t q = 0; q < kReads; ++q) {
                p[q] = positionAt(k + q);
                if (!interior || !(p[q] >= 0.0))
                    interior = false;
                if (!interior)
                    continue;
                const Phase phase = locate(p[q]);
                const int64_t first = phase.index - phase.offset;
                const size_t size = phase.count;
                if (first < 0 || first + static_cast<int64_t>(size) > static_cast<int64_t>(length)
                    || (q > 0 && size != n)) {
                    interior = false;
                    continue;
                }
                n = size;
                taps[q] = phase.taps;
                x[q] = buffer + first;
            }
            if (!interior) {
                for (uint32_t q = 0; q < kReads; ++q)
                    out[k + q] = InterpolateAt(buffer, length, p[q]);
                continue;
            }
            // resampler_detail::Dot for four reads side by side, each sum in a register of its own.
            const auto product = [](const float* a, const float* b, size_t at) {
                Lanes t;
                Lanes v;
                std::memcpy(&t, a + at, sizeof(t));
                std::memcpy(&v, b + at, sizeof(v));
                return t * v;
            };
            Lanes sum0 = {}, sum1 = {}, sum2 = {}, sum3 = {};
            size_t j = 0;
            for (; j + 4 <= n; j += 4) {
                sum0 += product(taps[0], x[0], j);
                sum1 += product(taps[1], x[1], j);
                sum2 += product(taps[2], x[2], j);
                sum3 += product(taps[3], x[3], j);
            }
            const Lanes sums[kReads] = {sum0, sum1, sum2, sum3};
            for (uint32_t q = 0; q < kReads; ++q) {
                float first = sums[q][0];
                for (size_t r = j; r < n; ++r)
                    first += taps[q][r] * x[q][r];
                out[k + q] = (first + sums[q][1]) + (sums[q][2] + sums[q][3]);
            }
        }
    }
    for (; k < count; ++k)
        out[k] = InterpolateAt(buffer, length, positionAt(k));
}

namespace {

/// Where the positions of the group at k lie: a run's are stored from its vector into `own`.
template <bool Run>
__attribute__((target("avx"), always_inline)) inline const double* groupPositions(
    __m256d p, const double* positions, uint32_t k, double* own) noexcept
{
    if constexpr (Run) {
        _mm256_storeu_pd(own, p);
        return own;
    } else {
        return positions + k;
    }
}

} // namespace

__attribute__((target("avx"))) uint32_t Resampler::readUnitEights(const float* buffer, uint32_t length, double position,
    uint32_t k, uint32_t count, int32_t first, int32_t last, float* out) const noexcept
{
    // A run read at the input's own rate, as most grains are, mostly keeps one phase from read to read:
    // eight neighbouring reads of one branch are eight outputs of one filter, each tap taken for all eight
    // at once. Lane l of every read still sums its taps l, l + 4, ... in order, the taps left over join
    // lane 0, and the lanes are added as Dot adds them, so each value is the one its own read gives. The
    // positions, phases and indices are worked out as the grouped reads work them out.
    constexpr double kGroupLimit = 1073741824.0;
    const __m256d runSpan = _mm256_set1_pd(static_cast<double>(length));
    const __m256d runStart = _mm256_set1_pd(position);
    const __m256d runStep = _mm256_set1_pd(1.0);
    const __m256d lowest = _mm256_setzero_pd();
    const __m256d highest = _mm256_set1_pd(kGroupLimit);
    const __m256d half = _mm256_set1_pd(halfPhase_);
    const __m256d phaseScale = _mm256_set1_pd(groups_.phaseScale);
    const __m128i lastPhase = _mm_set1_epi32(groups_.lastPhase);
    const __m128i firstIndex = _mm_set1_epi32(first);
    const __m128i lastIndex = _mm_set1_epi32(last);
    const float* tapLines = packedTaps();
    for (; k + 8 <= count; k += 8) {
        const __m256d index = _mm256_add_pd(_mm256_setr_pd(0.0, 1.0, 2.0, 3.0), _mm256_set1_pd(double(k)));
        __m256d p0 = _mm256_add_pd(runStart, _mm256_mul_pd(index, runStep));
        __m256d p1 = _mm256_add_pd(runStart, _mm256_mul_pd(_mm256_add_pd(index, _mm256_set1_pd(4.0)), runStep));
        p0 = _mm256_sub_pd(p0, _mm256_and_pd(_mm256_cmp_pd(p0, runSpan, _CMP_GE_OQ), runSpan));
        p1 = _mm256_sub_pd(p1, _mm256_and_pd(_mm256_cmp_pd(p1, runSpan, _CMP_GE_OQ), runSpan));
        const __m256d inRange = _mm256_and_pd(
            _mm256_and_pd(_mm256_cmp_pd(p0, lowest, _CMP_GE_OQ), _mm256_cmp_pd(p0, highest, _CMP_LT_OQ)),
            _mm256_and_pd(_mm256_cmp_pd(p1, lowest, _CMP_GE_OQ), _mm256_cmp_pd(p1, highest, _CMP_LT_OQ)));
        if (_mm256_movemask_pd(inRange) != 0xF)
            break;
        const __m256d u0 = _mm256_add_pd(p0, half);
        const __m256d u1 = _mm256_add_pd(p1, half);
        const __m256d whole0 = _mm256_floor_pd(u0);
        const __m256d whole1 = _mm256_floor_pd(u1);
        const __m128i index0 = _mm256_cvttpd_epi32(whole0);
        const __m128i index1 = _mm256_cvttpd_epi32(whole1);
        const __m128i phase0
            = _mm_min_epi32(_mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_sub_pd(u0, whole0), phaseScale)), lastPhase);
        const __m128i phase1
            = _mm_min_epi32(_mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_sub_pd(u1, whole1), phaseScale)), lastPhase);
        // Every read one index on from the one before and in the first one's branch, the first and the
        // last inside the range.
        const int32_t whole = _mm_cvtsi128_si32(index0);
        const __m128i phase = _mm_shuffle_epi32(phase0, 0);
        const __m128i step0 = _mm_add_epi32(_mm_set1_epi32(whole), _mm_setr_epi32(0, 1, 2, 3));
        const __m128i step1 = _mm_add_epi32(step0, _mm_set1_epi32(4));
        const __m128i apart = _mm_or_si128(_mm_or_si128(_mm_xor_si128(index0, step0), _mm_xor_si128(index1, step1)),
            _mm_or_si128(_mm_xor_si128(phase0, phase), _mm_xor_si128(phase1, phase)));
        const __m128i outside = _mm_or_si128(_mm_cmpgt_epi32(firstIndex, index0), _mm_cmpgt_epi32(index1, lastIndex));
        if (_mm_testz_si128(apart, apart) == 0 || _mm_testz_si128(outside, outside) == 0)
            break;
        const BranchSpan span = spans_[uint32_t(_mm_cvtsi128_si32(phase0))];
        const float* t = tapLines + span.at;
        const float* x = buffer + (whole - span.offset);
        const uint32_t n = span.taps;
        __m256 lane0 = _mm256_setzero_ps();
        __m256 lane1 = _mm256_setzero_ps();
        __m256 lane2 = _mm256_setzero_ps();
        __m256 lane3 = _mm256_setzero_ps();
        uint32_t j = 0;
        for (; j + 4 <= n; j += 4) {
            lane0 = _mm256_add_ps(lane0, _mm256_mul_ps(_mm256_broadcast_ss(t + j), _mm256_loadu_ps(x + j)));
            lane1 = _mm256_add_ps(lane1, _mm256_mul_ps(_mm256_broadcast_ss(t + j + 1), _mm256_loadu_ps(x + j + 1)));
            lane2 = _mm256_add_ps(lane2, _mm256_mul_ps(_mm256_broadcast_ss(t + j + 2), _mm256_loadu_ps(x + j + 2)));
            lane3 = _mm256_add_ps(lane3, _mm256_mul_ps(_mm256_broadcast_ss(t + j + 3), _mm256_loadu_ps(x + j + 3)));
        }
        for (; j < n; ++j)
            lane0 = _mm256_add_ps(lane0, _mm256_mul_ps(_mm256_broadcast_ss(t + j), _mm256_loadu_ps(x + j)));
        _mm256_storeu_ps(out + k, _mm256_add_ps(_mm256_add_ps(lane0, lane1), _mm256_add_ps(lane2, lane3)));
    }
    return k;
}

template <bool Run>
__attribute__((target("avx"))) void Resampler::readGroupsAvx(const float* const* buffers, uint32_t length,
    const double* positions, const ResamplerRun* runs, uint32_t runCount, float* out, uint32_t guard) const noexcept
{
    // Four reads at a time: their phases and whole indices are found together (floor, scale and
    // truncation are exact, so each matches locate), two reads share each vector step of the taps,
    // and the lanes of the four reads are added up together, each as (l0 + l1) + (l2 + l3) as in Dot.
    // No fused multiply-add here: each product is rounded before it joins its lane. A group that
    // reaches past either end of the buffer, lies outside the range below or meets branches of
    // different tap counts takes single reads.
    constexpr double kGroupLimit = 1073741824.0; // whole indices stay well inside 32 bits
    constexpr uint32_t kGroup = 4;
    constexpr uint32_t kBufferStep = Run ? 0 : 1;
    const __m256d runSpan = _mm256_set1_pd(static_cast<double>(length));
    const __m256d runFour = _mm256_set1_pd(4.0);
    alignas(16) double runPositions[4];
    const __m256d lowest = _mm256_setzero_pd();
    const __m256d highest = _mm256_set1_pd(kGroupLimit);
    const __m256d half = _mm256_set1_pd(halfPhase_);
    const __m256d phaseScale = _mm256_set1_pd(groups_.phaseScale);
    const __m128i lastPhase = _mm_set1_epi32(groups_.lastPhase);
    // Whole indices inside [spanBefore_ - guard, length - spanAfter_ + guard], as a signed comparison
    // from either side; the groups are read only where that range is not empty, so the last index is
    // not negative. Taps that reach into a guard read what a wrapped read would, added in its order.
    const int64_t lastWhole = static_cast<int64_t>(length) - spanAfter_ + guard;
    const bool anyInside = static_cast<int64_t>(length) + 2 * static_cast<int64_t>(guard) >= groups_.shortest;
    const __m128i first = _mm_set1_epi32(groups_.firstWhole - static_cast<int32_t>(guard));
    const __m128i last = _mm_set1_epi32(static_cast<int32_t>(std::min<int64_t>(lastWhole, INT32_MAX)));
    const float* tapLines = packedTaps();
    const BranchSpan* spans = spans_.data();
    for (uint32_t r = 0; r < (Run ? runCount : 1); ++r) {
        const double position = runs[r].position;
        const double step = runs[r].step;
        const uint32_t count = runs[r].count;
        // A run's positions four at a time: position + k step, less the span where that reaches it, as
        // runPosition works out each (k counts exactly in a double, and subtracting zero changes nothing).
        const __m256d runStart = _mm256_set1_pd(position);
        const __m256d runStep = _mm256_set1_pd(step);
        __m256d runIndex = _mm256_setr_pd(0.0, 1.0, 2.0, 3.0);
        uint32_t k = 0;
        // From here a run at step 1 goes eight reads at a time where it can; eight that cannot go as groups.
        // The reads of InterpolateEach never look.
        uint32_t unitFrom = Run && step == 1.0 ? 0 : count;
        for (; anyInside && k + kGroup <= count; k += kGroup) {
            if constexpr (Run) {
                if (k == unitFrom) {
                    k = readUnitEights(buffers[0], length, position, k, count, groups_.firstWhole,
                        static_cast<int32_t>(std::min<int64_t>(lastWhole, INT32_MAX)), out);
                    unitFrom = k + 2 * kGroup;
                    runIndex = _mm256_add_pd(_mm256_setr_pd(0.0, 1.0, 2.0, 3.0), _mm256_set1_pd(double(k)));
                    if (k + kGroup > count)
                        break;
                }
            }
            __m256d p;
            if constexpr (Run) {
                p = _mm256_add_pd(runStart, _mm256_mul_pd(runIndex, runStep));
                p = _mm256_sub_pd(p, _mm256_and_pd(_mm256_cmp_pd(p, runSpan, _CMP_GE_OQ), runSpan));
                runIndex = _mm256_add_pd(runIndex, runFour);
            } else {
                p = _mm256_loadu_pd(positions + k);
            }
            const __m256d inRange
                = _mm256_and_pd(_mm256_cmp_pd(p, lowest, _CMP_GE_OQ), _mm256_cmp_pd(p, highest, _CMP_LT_OQ));
            bool grouped = _mm256_movemask_pd(inRange) == 0xF;
            alignas(16) int32_t phases[kGroup];
            alignas(16) int32_t indices[kGroup];
            if (grouped) {
                const __m256d u = _mm256_add_pd(p, half);
                const __m256d whole = _mm256_floor_pd(u);
                const __m128i index = _mm256_cvttpd_epi32(whole);
                const __m128i outside = _mm_or_si128(_mm_cmpgt_epi32(first, index), _mm_cmpgt_epi32(index, last));
                grouped = _mm_testz_si128(outside, outside) != 0;
                _mm_store_si128(reinterpret_cast<__m128i*>(indices), index);
                _mm_store_si128(reinterpret_cast<__m128i*>(phases),
                    _mm_min_epi32(_mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_sub_pd(u, whole), phaseScale)), lastPhase));
            }
            if (!grouped) {
                readSingly(buffers + k * kBufferStep, kBufferStep, length,
                    groupPositions<Run>(p, positions, k, runPositions), kGroup, out + k);
                continue;
            }
            const BranchSpan s0 = spans[phases[0]];
            const BranchSpan s1 = spans[phases[1]];
            const BranchSpan s2 = spans[phases[2]];
            const BranchSpan s3 = spans[phases[3]];
            const uint32_t n = s0.taps;
            if (s1.taps != n || s2.taps != n || s3.taps != n) {
                readSingly(buffers + k * kBufferStep, kBufferStep, length,
                    groupPositions<Run>(p, positions, k, runPositions), kGroup, out + k);
                continue;
            }
            const float* t0 = tapLines + s0.at;
            const float* t1 = tapLines + s1.at;
            const float* t2 = tapLines + s2.at;
            const float* t3 = tapLines + s3.at;
            const float* x0 = buffers[k * kBufferStep] + (indices[0] - s0.offset);
            const float* x1 = buffers[(k + 1) * kBufferStep] + (indices[1] - s1.offset);
            const float* x2 = buffers[(k + 2) * kBufferStep] + (indices[2] - s2.offset);
            const float* x3 = buffers[(k + 3) * kBufferStep] + (indices[3] - s3.offset);
            __m256 sum01 = _mm256_setzero_ps();
            __m256 sum23 = _mm256_setzero_ps();
            uint32_t j = 0;
            // Eight taps of a read in one load: its products for taps j..j+3 and j+4..j+7 are taken a
            // half at a time into its lanes, the lower half first, so each lane still adds its taps in
            // the order of the fours below, with half the loads and shuffles.
            for (; j + 8 <= n; j += 8) {
                const __m256 q0 = _mm256_mul_ps(_mm256_loadu_ps(t0 + j), _mm256_loadu_ps(x0 + j));
                const __m256 q1 = _mm256_mul_ps(_mm256_loadu_ps(t1 + j), _mm256_loadu_ps(x1 + j));
                const __m256 q2 = _mm256_mul_ps(_mm256_loadu_ps(t2 + j), _mm256_loadu_ps(x2 + j));
                const __m256 q3 = _mm256_mul_ps(_mm256_loadu_ps(t3 + j), _mm256_loadu_ps(x3 + j));
                sum01 = _mm256_add_ps(sum01, _mm256_permute2f128_ps(q0, q1, 0x20));
                sum23 = _mm256_add_ps(sum23, _mm256_permute2f128_ps(q2, q3, 0x20));
                sum01 = _mm256_add_ps(sum01, _mm256_permute2f128_ps(q0, q1, 0x31));
                sum23 = _mm256_add_ps(sum23, _mm256_permute2f128_ps(q2, q3, 0x31));
            }
            for (; j + 4 <= n; j += 4) {
                const __m256 p01 = _mm256_mul_ps(
                    _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(t0 + j)), _mm_loadu_ps(t1 + j), 1),
                    _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(x0 + j)), _mm_loadu_ps(x1 + j), 1));
                const __m256 p23 = _mm256_mul_ps(
                    _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(t2 + j)), _mm_loadu_ps(t3 + j), 1),
                    _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(x2 + j)), _mm_loadu_ps(x3 + j), 1));
                sum01 = _mm256_add_ps(sum01, p01);
                sum23 = _mm256_add_ps(sum23, p23);
            }
            if (j == n) {
                // Lanes (l0 + l1, l2 + l3) of reads 0 and 2 in the low half, of 1 and 3 in the high half;
                // the second pass adds those pairs, and the halves interleave into read order.
                const __m256 pairs = _mm256_hadd_ps(sum01, sum23);
                const __m256 totals = _mm256_hadd_ps(pairs, pairs);
                _mm_storeu_ps(
                    out + k, _mm_unpacklo_ps(_mm256_castps256_ps128(totals), _mm256_extractf128_ps(totals, 1)));
                continue;
            }
            // Taps left after the fours join lane 0 of their read, one after another.
            alignas(16) float lanes[2 * 8];
            _mm256_storeu_ps(lanes, sum01);
            _mm256_storeu_ps(lanes + 8, sum23);
            auto finish = [&](const float* t, const float* x, const float* l) {
                float head = l[0];
                for (uint32_t r = j; r < n; ++r)
                    head += t[r] * x[r];
                return (head + l[1]) + (l[2] + l[3]);
            };
            out[k] = finish(t0, x0, lanes);
            out[k + 1] = finish(t1, x1, lanes + 4);
            out[k + 2] = finish(t2, x2, lanes + 8);
            out[k + 3] = finish(t3, x3, lanes + 12);
        }
        // Most runs end on a whole group; the call for single reads is not made for none.
        if constexpr (Run) {
            for (; k < count; k += kGroup) {
                const uint32_t n = std::min(kGroup, count - k);
                for (uint32_t q = 0; q < n; ++q)
                    runPositions[q] = runPosition(position, step, k + q, static_cast<double>(length));
                readSingly(buffers, 0, length, runPositions, n, out + k);
            }
            out += count;
        } else if (k < count) {
            readSingly(buffers + k * kBufferStep, kBufferStep, length, positions + k, count - k, out + k);
        }
    }
    _mm256_zeroupper();
}

template void Resampler::readGroupsAvx<true>(
    const float* const*, uint32_t, const double*, const ResamplerRun*, uint32_t, float*, uint32_t) const noexcept;
template void Resampler::readGroupsAvx<false>(
    const float* const*, uint32_t, const double*, const ResamplerRun*, uint32_t, float*, uint32_t) const noexcept;

__attribute__((noinline)) void Resampler::readSingly(const float* const* buffers, uint32_t bufferStep, uint32_t length,
    const double* positions, uint32_t count, float* out) const noexcept
{
    for (uint32_t k = 0; k < count; ++k)
        out[k] = InterpolateAt(buffers[k * bufferStep], length, positions[k]);
}

float Resampler::readWrapped(const float* x, uint32_t length, double position) const noexcept
{
    if (length == 0)
        return 0.0f;
    const Phase p = locate(position);
    auto index = wrapIndex(p.index - p.offset, length);
    float lane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (size_t j = 0; j < p.count; ++j) {
        lane[j & 3] += p.taps[j] * x[index];
        if (++index == length)
            index = 0;
    }
    return (lane[0] + lane[1]) + (lane[2] + lane[3]);
}

bool Resampler::fitsInside(double position, uint32_t length) const noexcept
{
    if (!(position >= 0.0))
        return false;
    const Phase p = locate(position);
    const int64_t first = p.index - p.offset;
    return first >= 0 && first + static_cast<int64_t>(p.count) <= static_cast<int64_t>(length);
}

void Resampler::readEdge(
    const float* x, uint32_t length, float* out, double position, double step, uint32_t count) const noexcept
{
    // Whether a read wraps is decided from its actual taps: a margin test on the position alone lets a
    // read that starts one sample before the buffer through when the step is not a whole number.
    while (position >= length)
        position -= length;
    for (uint32_t k = 0; k < count; ++k) {
        out[k] = fitsInside(position, length) ? readDirect(x, position) : readWrapped(x, length, position);
        position += step;
        while (position >= length)
            position -= length;
    }
}

void Resampler::Interpolate(const float* const* inputs, uint32_t channels, uint32_t inputLength, float* const* outputs,
    uint32_t outputOffset, double position, double step, uint32_t count, bool allowCopy) const noexcept
{
    if (count == 0 || channels == 0 || inputLength == 0 || table_.IsEmpty())
        return;
    if (step == 1.0 && allowCopy) {
        const auto start
            = static_cast<uint32_t>(wrapIndex(static_cast<int64_t>(std::floor(position + 0.5)), inputLength));
        for (uint32_t c = 0; c < channels; ++c) {
            uint32_t s = start;
            float* out = outputs[c] + outputOffset;
            for (uint32_t done = 0; done < count;) {
                const uint32_t run = std::min(count - done, inputLength - s);
                IPP::Copy32(run, inputs[c] + s, out + done);
                done += run;
                s = 0;
            }
        }
        return;
    }
    const double last = static_cast<double>(count) * step + position;
    const bool interior = position >= 0.0 && table_.GetReachBefore() < static_cast<int64_t>(position) && last >= 0.0
        && static_cast<int64_t>(last) + table_.GetReachAfter() < static_cast<int64_t>(inputLength);
    if (channels == 1) {
        float* out = outputs[0] + outputOffset;
        if (interior) {
            for (uint32_t k = 0; k < count; ++k)
                out[k] = readDirect(inputs[0], position + k * step);
        } else {
            readEdge(inputs[0], inputLength, out, position, step, count);
        }
        return;
    }
    channels = std::min(channels, MultichannelBufferView<float>::kMaxChannels);
    std::array<float*, MultichannelBufferView<float>::kMaxChannels> shifted{};
    for (uint32_t c = 0; c < channels; ++c)
        shifted[c] = outputs[c] + outputOffset;
    const MultichannelBufferView<const float> in(channels, inputLength, inputs);
    const MultichannelBufferView<float> out(channels, count, shifted.data());
    if (interior)
        ReadInterior(in, out, position, step);
    else
        ReadWrapping(in, out, position, step);
}

float Resampler::readOneEdge(const float* input, uint32_t inputLength, double position) const noexcept
{
    while (position >= inputLength)
        position -= inputLength;
    return fitsInside(position, inputLength) ? readDirect(input, position) : readWrapped(input, inputLength, position);
}

double Resampler::ReadInterior(const MultichannelBufferView<const float>& input,
    const MultichannelBufferView<float>& output, double position, double step) const noexcept
{
    const uint32_t frames = output.GetNumFrames();
    const uint32_t channels = std::min(input.GetNumChannels(), output.GetNumChannels());
    if (table_.IsEmpty())
        return position + frames * step;
    for (uint32_t k = 0; k < frames; ++k) {
        const Phase p = locate(position + k * step);
        const int64_t first = p.index - p.offset;
        for (uint32_t c = 0; c < channels; ++c)
            output.GetChannelPointers()[c][k] = Dot(p.taps, input.GetChannelPointers()[c] + first, p.count);
    }
    return position + frames * step;
}

double Resampler::ReadWrapping(const MultichannelBufferView<const float>& input,
    const MultichannelBufferView<float>& output, double position, double step) const noexcept
{
    const uint32_t frames = output.GetNumFrames();
    const uint32_t length = input.GetNumFrames();
    const uint32_t channels = std::min(input.GetNumChannels(), output.GetNumChannels());
    if (table_.IsEmpty() || length == 0)
        return position;
    while (position >= length)
        position -= length;
    for (uint32_t k = 0; k < frames; ++k) {
        const bool inside = fitsInside(position, length);
        for (uint32_t c = 0; c < channels; ++c) {
            const float* x = input.GetChannelPointers()[c];
            output.GetChannelPointers()[c][k] = inside ? readDirect(x, position) : readWrapped(x, length, position);
        }
        position += step;
        while (position >= length)
            position -= length;
    }
    return position;
}

void ResampleBuffer(uint32_t rateIn, uint32_t rateOut, uint32_t count, const float* input, std::vector<float>& output,
    std::optional<float> quality)
{
    if (rateIn == rateOut) {
        output.assign(input, input + count);
        return;
    }
    if (rateIn == 0 || rateOut == 0) {
        output.clear();
        return;
    }
    float crossings = kDefaultBufferCrossings;
    if (quality) {
        const float q = *quality;
        crossings = q < 0.0f ? 4.0f : q > 1.0f ? 28.0f : 24.0f * q + 4.0f;
    }
    Resampler resampler;
    resampler.phaseCount = kBufferPhases;
    resampler.Init(false, crossings, static_cast<float>(rateIn), static_cast<float>(rateOut));

    const float outCountF = static_cast<float>(rateOut) * static_cast<float>(count) / static_cast<float>(rateIn);
    const auto outCount = static_cast<uint32_t>(std::round(outCountF));
    output.assign(outCount, 0.0f);
    if (outCount == 0)
        return;

    // The signal is finite: silence lies on both sides of it. Padding with more zeros than the table
    // reaches keeps the circular read from folding the end of the signal onto its start.
    const double step = static_cast<double>(rateIn) / rateOut;
    const auto& table = resampler.GetTable();
    const uint32_t before = static_cast<uint32_t>(table.GetReachBefore()) + 2;
    const uint32_t after = static_cast<uint32_t>(table.GetReachAfter()) + 2 + static_cast<uint32_t>(std::ceil(step));
    std::vector<float> padded(static_cast<size_t>(before) + count + after, 0.0f);
    std::copy(input, input + count, padded.begin() + before);
    const float* channel = padded.data();
    float* out = output.data();
    resampler.Interpolate(&channel, 1, static_cast<uint32_t>(padded.size()), &out, 0, before, step, outCount, true);
}

} // namespace DSP
