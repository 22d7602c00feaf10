#include "BlockTimes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Adapter {

void BlockTimes::record(std::uint32_t frames, double sampleRate, double seconds) noexcept
{
    if (frames == 0 || !(sampleRate > 0.0))
        return;
    const double share = seconds * sampleRate / double(frames);
    worst_ = std::max(worst_, share);
    const double step = std::ceil(share * kStepsPerPeriod);
    ++steps_[std::size_t(std::clamp(step, 0.0, double(steps_.size() - 1)))];
    ++blocks_;
    lastFrames_ = frames;
    lastRate_ = sampleRate;
}

double BlockTimes::percentilePercent(double fraction) const
{
    if (blocks_ == 0)
        return 0.0;
    const auto wanted = std::uint64_t(std::ceil(fraction * double(blocks_)));
    std::uint64_t seen = 0;
    for (std::size_t step = 0; step < steps_.size(); ++step) {
        seen += steps_[step];
        // The last step holds every longer block, so the worst stands for it.
        if (seen >= wanted)
            return step + 1 == steps_.size() ? worstPercent() : std::min(100.0 * double(step) / kStepsPerPeriod, worstPercent());
    }
    return worstPercent();
}

std::string BlockTimes::summary() const
{
    char line[256];
    std::snprintf(line, sizeof line,
                  "%llu blocks of %u frames (%.2f ms each): worst %.1f %% of the period, 99.9th percentile %.1f %%, "
                  "median %.1f %%",
                  static_cast<unsigned long long>(blocks_), lastFrames_,
                  lastRate_ > 0.0 ? 1000.0 * lastFrames_ / lastRate_ : 0.0, worstPercent(), percentilePercent(0.999),
                  percentilePercent(0.5));
    return line;
}

} // namespace Adapter
