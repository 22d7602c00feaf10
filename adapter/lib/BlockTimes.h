#pragma once

#include <sys/resource.h>
#include <time.h>

#include <array>
#include <cstdint>
#include <string>

namespace Adapter {

/// What one block cost its thread: the time on the clock, the processor time the thread itself spent
/// (the rest is time the thread was set aside or waited), and what the system counted for it meanwhile.
struct BlockCost {
    double wallSeconds = 0.0;
    double processorSeconds = 0.0;
    /// Page faults that found the page in memory, and those that had to read it.
    std::uint32_t minorFaults = 0;
    std::uint32_t majorFaults = 0;
    /// The thread gave up the processor (it waited for something), or another thread took it.
    std::uint32_t waits = 0;
    std::uint32_t preemptions = 0;
    /// Of the time on the clock, what the thread was charged for without being seen running (see
    /// StallWatch); negative where the block was not watched, or the watch could not tell.
    double unseenSeconds = -1.0;
};

/// The clock, the calling thread's processor time and the system's counts for it, read together; two
/// readings on one thread give what the work between them cost.
struct ThreadReading {
    timespec wall{};
    timespec processor{};
    rusage usage{};

    static ThreadReading now() noexcept;
};

/// What the work between two readings of one thread cost it.
BlockCost costBetween(const ThreadReading& began, const ThreadReading& ended) noexcept;

/// How long a live host's blocks took against the time each block stands for (its period): the worst,
/// the 99.9th percentile and the median, counted in steps of a tenth of a percent of the period, both on
/// the clock and in the thread's own processor time, so that a reader can tell work from the machine's
/// load. It also counts the blocks that took page faults, waited or were preempted, and keeps the few
/// slowest blocks with what they cost. Where blocks were watched for the time their thread was charged
/// without running, it gives the same figures with that time left out, except in blocks that faulted,
/// waited or were preempted, which keep all of theirs. One thread records at a time (the audio thread; a driver taking
/// over after another is stopped); the summary is read once the blocks have stopped. Records without
/// allocating.
class BlockTimes {
public:
    static constexpr std::size_t kSlowestKept = 5;

    /// One block of `frames` at `sampleRate` and what it cost.
    void record(std::uint32_t frames, double sampleRate, const BlockCost& cost) noexcept;

    std::uint64_t blocks() const { return blocks_; }
    /// Shares of the period on the clock, in percent: the worst block, and the share that `fraction`
    /// (0.999 for the 99.9th percentile) of the blocks did not exceed, to the step above it.
    double worstPercent() const { return wall_.worstPercent(); }
    double percentilePercent(double fraction) const { return wall_.percentilePercent(fraction, blocks_); }
    /// The same in the thread's own processor time.
    double processorWorstPercent() const { return processor_.worstPercent(); }
    double processorPercentilePercent(double fraction) const { return processor_.percentilePercent(fraction, blocks_); }

    /// The same with the time the thread was not seen running left out.
    double seenWorstPercent() const { return seen_.worstPercent(); }
    double seenPercentilePercent(double fraction) const { return seen_.percentilePercent(fraction, blocks_); }
    /// Blocks watched, those of them that had time left out, and the longest such time of a block.
    std::uint64_t blocksWatched() const { return watched_; }
    std::uint64_t blocksWithUnseenTime() const { return withUnseen_; }
    double longestUnseenSeconds() const { return longestUnseen_; }

    std::uint64_t blocksWithFaults() const { return faulted_; }
    std::uint64_t blocksThatWaited() const { return waited_; }
    std::uint64_t blocksPreempted() const { return preempted_; }

    /// One of the slowest blocks on the clock: its number (from 0, the first recorded) and its cost.
    struct Slow {
        std::uint64_t block = 0;
        BlockCost cost;
    };
    /// The slowest blocks on the clock, the slowest first; as many as were recorded, up to kSlowestKept.
    std::size_t slowestCount() const { return slowestCount_; }
    const Slow& slowest(std::size_t i) const { return slowest_[i]; }

    /// One line: the blocks counted, their frames and period, the worst, the 99.9th percentile and the
    /// median on the clock and in processor time, and the blocks that faulted, waited or were preempted;
    /// where blocks were watched, the same figures with the time not seen running left out. `unit` and
    /// `units` name what was timed, one and several.
    std::string summary(const char* unit = "block", const char* units = "blocks") const;
    /// One line: the slowest blocks on the clock, each with its number and its costs.
    std::string slowestSummary() const;

private:
    static constexpr std::uint32_t kStepsPerPeriod = 1000;

    /// Shares of the period in steps, up to ten periods; longer blocks land in the last step.
    class Histogram {
    public:
        void add(double share) noexcept;
        double worstPercent() const { return worst_ * 100.0; }
        double percentilePercent(double fraction, std::uint64_t blocks) const;

    private:
        std::array<std::uint64_t, 10 * kStepsPerPeriod + 1> steps_{};
        double worst_ = 0.0;
    };

    Histogram wall_;
    Histogram processor_;
    Histogram seen_;
    std::uint64_t blocks_ = 0;
    std::uint64_t faulted_ = 0;
    std::uint64_t waited_ = 0;
    std::uint64_t preempted_ = 0;
    std::uint64_t watched_ = 0;
    std::uint64_t withUnseen_ = 0;
    double longestUnseen_ = 0.0;
    std::array<Slow, kSlowestKept> slowest_{};
    std::size_t slowestCount_ = 0;
    std::uint32_t lastFrames_ = 0;
    double lastRate_ = 0.0;
};

} // namespace Adapter
