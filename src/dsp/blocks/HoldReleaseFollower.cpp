#include "dsp/blocks/HoldReleaseFollower.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace DSP {
namespace {

/// Writes rest over buffer[i ..] up to the first sample above `highest` or below `lowest`; returns its index,
/// or count.
[[gnu::always_inline]] inline uint32_t restUntilExtreme(
    float* buffer, uint32_t i, uint32_t count, float rest, float highest, float lowest) noexcept
{
#if defined(__SSE2__)
    const __m128 restLanes = _mm_set1_ps(rest), high = _mm_set1_ps(highest), low = _mm_set1_ps(lowest);
    // Eight at a time while nothing stops the rest (a meter's trace rests for most of its blocks), then four.
    for (; i + 8 <= count; i += 8) {
        const __m128 x0 = _mm_loadu_ps(buffer + i), x1 = _mm_loadu_ps(buffer + i + 4);
        const __m128 out0 = _mm_or_ps(_mm_cmpgt_ps(x0, high), _mm_cmplt_ps(x0, low));
        const __m128 out1 = _mm_or_ps(_mm_cmpgt_ps(x1, high), _mm_cmplt_ps(x1, low));
        if (_mm_movemask_ps(_mm_or_ps(out0, out1)) != 0)
            break;
        _mm_storeu_ps(buffer + i, restLanes);
        _mm_storeu_ps(buffer + i + 4, restLanes);
    }
    for (; i + 4 <= count; i += 4) {
        const __m128 x = _mm_loadu_ps(buffer + i);
        if (_mm_movemask_ps(_mm_or_ps(_mm_cmpgt_ps(x, high), _mm_cmplt_ps(x, low))) != 0)
            break;
        _mm_storeu_ps(buffer + i, restLanes);
    }
#endif
    for (; i < count && !(buffer[i] > highest) && !(buffer[i] < lowest); ++i)
        buffer[i] = rest;
    return i;
}

/// Writes `held` over buffer[i ..] up to the first new extreme, a sample above both `rise` and `riseHeld` or
/// below both `fall` and `fallHeld`, or up to `end`; returns its index, or end.
[[gnu::always_inline]] inline uint32_t holdUntilExtreme(float* buffer, uint32_t i, uint32_t end, float held, float rise,
    float riseHeld, float fall, float fallHeld) noexcept
{
#if defined(__SSE2__)
    const __m128 heldLanes = _mm_set1_ps(held), r = _mm_set1_ps(rise), rh = _mm_set1_ps(riseHeld);
    const __m128 f = _mm_set1_ps(fall), fh = _mm_set1_ps(fallHeld);
    for (; i + 4 <= end; i += 4) {
        const __m128 x = _mm_loadu_ps(buffer + i);
        const __m128 rises = _mm_and_ps(_mm_cmpgt_ps(x, r), _mm_cmpgt_ps(x, rh));
        const __m128 falls = _mm_and_ps(_mm_cmplt_ps(x, f), _mm_cmplt_ps(x, fh));
        if (_mm_movemask_ps(_mm_or_ps(rises, falls)) != 0)
            break;
        _mm_storeu_ps(buffer + i, heldLanes);
    }
#endif
    for (; i < end && !(buffer[i] > rise && buffer[i] > riseHeld) && !(buffer[i] < fall && buffer[i] < fallHeld); ++i)
        buffer[i] = held;
    return i;
}

} // namespace

void HoldReleaseFollower::Configure(uint32_t holdMs, uint32_t releaseMs, bool ignoreFalls, bool ignoreRises,
    float sampleRate, float rest, float threshold) noexcept
{
    ignoreFalls_ = ignoreFalls;
    ignoreRises_ = ignoreRises;
    rest_ = rest;
    threshold_ = threshold;
    current_ = rest;
    const double releaseSeconds = releaseMs * 0.001;
    releaseCoeff_ = releaseSeconds > 0.0 ? float(1.0 - std::exp(-1.0 / (releaseSeconds * sampleRate))) : 1.0f;
    holdSamples_ = uint32_t(std::lround(holdMs * double(sampleRate) * 0.001));
    holdCounter_ = 0;
}

void HoldReleaseFollower::Reset() noexcept
{
    current_ = rest_;
    holdCounter_ = 0;
}

void HoldReleaseFollower::Process(uint32_t count, float* buffer) noexcept
{
    // A meter's trace mostly rests: a whole block that holds no new extreme is only searched and filled,
    // and the state stays as it is. (This is the loop's first step, taken before its set-up.)
    uint32_t start = 0;
    if (threshold_ >= 0.0f && current_ == rest_) {
        start = restUntilExtreme(buffer, 0, count, rest_, ignoreRises_ ? std::numeric_limits<float>::infinity() : rest_,
            ignoreFalls_ ? -std::numeric_limits<float>::infinity() : rest_);
        if (start == count)
            return;
    }
    // Meters run this on every sample of several traces: the state lives in registers for the call.
    const bool takeRises = !ignoreRises_, takeFalls = !ignoreFalls_;
    const float rest = rest_, threshold = threshold_, coefficient = releaseCoeff_;
    const uint32_t holdSamples = holdSamples_;
    // With a threshold of at least 0 a follower at rest snaps back to rest on every sample that is no new
    // extreme, whatever the release, so a resting stretch is only searched for the sample that ends it.
    const bool restSnaps = threshold >= 0.0f;
    // A sample above `highest` is a new high, one below `lowest` a new low; NaN is neither.
    const float highest = takeRises ? rest : std::numeric_limits<float>::infinity();
    const float lowest = takeFalls ? rest : -std::numeric_limits<float>::infinity();
    float current = current_;
    uint32_t hold = holdCounter_;
    for (uint32_t i = start; i < count; ++i) {
        if (restSnaps && current == rest) {
            i = restUntilExtreme(buffer, i, count, rest, highest, lowest);
            if (i == count)
                break;
        }
        if (hold != 0 && hold < holdSamples) {
            // A held peak, most of a meter's time with a hold of a few hundred milliseconds: the samples
            // that only count the hold on are searched for the next new extreme and take the peak.
            const uint32_t end = i + std::min(holdSamples - hold, count - i);
            const uint32_t at = holdUntilExtreme(buffer, i, end, current, highest, current, lowest, current);
            hold += at - i;
            i = at;
            if (i == count)
                break;
        }
        const float x = buffer[i];
        if ((takeRises && x > rest && x > current) || (takeFalls && x < rest && x < current)) {
            current = x;
            hold = 1;
            continue;
        }
        if (hold != 0) {
            ++hold;
            if (hold > holdSamples) {
                hold = 0;
            } else {
                buffer[i] = current;
                continue;
            }
        }
        if (std::fabs(current - rest) > threshold)
            current += (rest - current) * coefficient;
        else
            current = rest;
        buffer[i] = current;
    }
    current_ = current;
    holdCounter_ = hold;
}

} // namespace DSP
