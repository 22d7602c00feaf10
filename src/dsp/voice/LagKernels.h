#pragma once

#include <cstdint>

namespace DSP::Synapse::LagKernels {

/// std::lround of a finite x within int's range, as an int, worked inline: a reading's lags and lengths are
/// rounded a few times a hop, and the library's call cost more than the rest of the rounding.
inline int nearestWhole(float x) noexcept
{
    // Toward zero first; the part left over is exact, and a half of it or more goes away from zero.
    const int whole = int(x);
    const float rest = x - float(whole);
    return rest >= 0.5f ? whole + 1 : rest <= -0.5f ? whole - 1 : whole;
}

// The pitch tracker's passes over its lags, eight lags at a time. Each gives, to the bit, what the plain
// loop in its comment gives: every lane rounds the same operations in the same order, so the tracker's
// choices do not depend on the vector width. Any thread; nothing allocates.

/// r[k] = std::max(0.0f, r[k] * weight[k]) for k < count.
void weigh(float* r, const float* weight, uint32_t count) noexcept;

/// For k from last down to first:
///     s = std::min((r[k / 2] + r[(k + 1) / 2]) * 0.125f, 0.5f * r[k]); if (s > 0) r[k] -= s;
/// Going down, every step reads half-lag values that no step has reduced yet.
void subtractHalfLags(float* r, uint32_t first, uint32_t last) noexcept;

/// For k < count, the rise/fall follower of each lag, its continuity weighting and the continuity's relaxation:
///     x = std::max(r[k], 0.0f); state[k] += (x - state[k]) * (x > state[k] ? rise : fall);
///     if (state[k] < flushBelow) state[k] = 0; weighted[k] = state[k] * continuity[k];
///     continuity[k] += (1 - continuity[k]) * relax;
void follow(const float* r, float* state, float* continuity, float* weighted, uint32_t count, float rise, float fall,
    float flushBelow, float relax) noexcept;

/// The index std::max_element gives over x[begin, end): the first of the largest values. begin < end.
uint32_t firstLargest(const float* x, uint32_t begin, uint32_t end) noexcept;

/// Where a fall ends, going up from `from` (from <= last): the first k of [from, last) at which x does not fall
/// to the next lag, or last; x[from, last] is read. As the loop: while (k < last && x[k] > x[k + 1]) ++k;
int fallEnd(const float* x, int from, int last) noexcept;
/// The same going down from `from` (from >= first - 1, first >= 1): the first k of [first, from], from the top,
/// at which x does not fall to the lag below, or first - 1; x[first - 1, from] is read. As the loop:
///     while (k >= first && x[k] > x[k - 1]) --k;
int fallBackEnd(const float* x, int from, int first) noexcept;

/// Clears the lobe around a peak at `centre` of x[0, top), as this loop does, finding both ends first:
///     if (centre != 1)
///         for (int k = centre; k >= 2; --k)
///             if (k > centre - 5 || x[k] > x[k - 1]) x[k] = 0; else break;
///     for (int j = centre + 1; j < top; ++j)
///         if (j < centre + 6 || x[j - 1] > x[j]) x[j - 1] = 0; else break;
void clearLobe(float* x, int centre, int top) noexcept;

/// For k in [first, last), with every offset o = std::trunc(float(k) - centre) within [-reach, reach]:
///     b = shape[int(o) + reach] * scale + 1;
///     continuity[k] = lower ? std::min(continuity[k], b) : std::max(continuity[k], b);
void shapeContinuity(float* continuity, int first, int last, float centre, const float* shape, int reach, float scale,
    bool lower) noexcept;

/// The sums over i < count that compare a stretch a with the stretch b and its neighbours a sample either side
/// (b[-1] and b[count] are read):
///     sums[0] = a[i] * a[i], sums[1] = b[i] * b[i], sums[2] = a[i] * b[i - 1], sums[3] = a[i] * b[i],
///     sums[4] = a[i] * b[i + 1],
/// each added in eight lanes (lane i % 8) while eight remain, the lanes then added in order, then the rest.
void correlateNear(const float* a, const float* b, uint32_t count, float sums[5]) noexcept;

/// The two of correlateNear's sums that are new when b moves a sample (side -1: b[-1] is read, and the
/// stretch moved back) or a sample the other way (side +1: b[count] is read), to the bit:
///     energy = sum b[i] * b[i] (its sums[1]), cross = sum a[i] * b[i + side] (its sums[2] or sums[4]).
/// Of the rest, sums[0] stays and the other two are the ones a sample over: the same products in the same lanes.
void correlateStep(const float* a, const float* b, uint32_t count, int side, float& energy, float& cross) noexcept;

/// c[g] for g < groups, each group of four summed from +0 in order, as the plain loop does:
///     c[g] = ((((0.0f + x[4g]) + x[4g + 1]) + x[4g + 2]) + x[4g + 3]).
void groupSums(const float* x, uint32_t groups, float* c) noexcept;

/// The running energy of x from its start, in double: energy[0] = 0, energy[i + 1] = energy[i] + double(x[i])^2
/// for i < count, each sum rounded in turn as the plain loop rounds it.
void runningEnergy(const float* x, uint32_t count, double* energy) noexcept;

/// For each lag tau in [first, last], how well the newest n = lengths[tau] values of x before `end` match the n
/// that lie tau earlier, normalised by the two stretches' energies; `energy` holds the running sums of the
/// squares from x[0], energy[i] the sum over x[0 .. i) in double. To the bit, as this loop gives it:
///     a = energy[end] - energy[end - n]; b = energy[end - tau] - energy[end - n - tau];
///     match[tau] = n + tau <= end && a > 0 && b > 0
///         ? float(double(IPP::DotProduct(n, x + end - n, x + end - n - tau)) / std::sqrt(a * b)) : 0;
/// the dot product summed in eight lanes (lane i % 8) while eight remain, the lanes added in order, then the rest.
void normalisedMatches(
    const float* x, const double* energy, int end, const int* lengths, int first, int last, float* match) noexcept;

} // namespace DSP::Synapse::LagKernels
