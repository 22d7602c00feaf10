#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace Adapter {

/// How long a live host's blocks took against the time each block stands for (its period): the worst,
/// the 99.9th percentile and the median, counted in steps of a tenth of a percent of the period. One
/// thread records at a time (the audio thread; a driver taking over after another is stopped); the summary
/// is read once the blocks have stopped. Records without allocating.
class BlockTimes {
public:
    /// One block of `frames` at `sampleRate` that took `seconds`.
    void record(std::uint32_t frames, double sampleRate, double seconds) noexcept;

    std::uint64_t blocks() const { return blocks_; }
    /// Shares of the period, in percent: the worst block, and the share that `fraction` (0.999 for the
    /// 99.9th percentile) of the blocks did not exceed, to the step above it.
    double worstPercent() const { return worst_ * 100.0; }
    double percentilePercent(double fraction) const;
    /// One line: the blocks counted, their frames and period, the worst, the 99.9th percentile and the median.
    std::string summary() const;

private:
    static constexpr std::uint32_t kStepsPerPeriod = 1000;
    /// Up to ten periods; longer blocks land in the last step.
    std::array<std::uint64_t, 10 * kStepsPerPeriod + 1> steps_{};
    std::uint64_t blocks_ = 0;
    double worst_ = 0.0;
    std::uint32_t lastFrames_ = 0;
    double lastRate_ = 0.0;
};

} // namespace Adapter
