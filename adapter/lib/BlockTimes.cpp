/*
 * Measures blocks of work and reports how much of its own period each one used. Two readings taken
 * on one thread become a cost, and recording scales that cost's seconds to shares of the block's
 * period and adds them to three histograms that share one block count. Each accepted block
 * therefore has to enter all three, or their percentiles would be ranked against the wrong total.
 * The summaries only format what has been gathered, taking the length of the period from the block
 * recorded last.
 */
#include "BlockTimes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Adapter {

namespace {

double secondsBetween(const timespec& from, const timespec& to)
{
    // Seconds and nanoseconds are subtracted apart, so large clock values lose no precision in a
    // double. The second term may be negative: from 1.9 s to 2.1 s gives 1 - 0.8 = 0.2.
    return double(to.tv_sec - from.tv_sec) + 1e-9 * double(to.tv_nsec - from.tv_nsec);
}

// A count that did not grow gives 0, since a negative difference would wrap to a huge unsigned
// number.
std::uint32_t countBetween(long from, long to) { return to > from ? std::uint32_t(to - from) : 0u; }

} // namespace

ThreadReading ThreadReading::now() noexcept
{
    ThreadReading reading;
    clock_gettime(CLOCK_MONOTONIC, &reading.wall);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &reading.processor);
    getrusage(RUSAGE_THREAD, &reading.usage);
    return reading;
}

BlockCost costBetween(const ThreadReading& began, const ThreadReading& ended) noexcept
{
    // The unseen time keeps its default of -1, so the block counts as unwatched unless the caller
    // fills it in before recording.
    BlockCost cost;
    cost.wallSeconds = secondsBetween(began.wall, ended.wall);
    cost.processorSeconds = secondsBetween(began.processor, ended.processor);
    cost.minorFaults = countBetween(began.usage.ru_minflt, ended.usage.ru_minflt);
    cost.majorFaults = countBetween(began.usage.ru_majflt, ended.usage.ru_majflt);
    cost.waits = countBetween(began.usage.ru_nvcsw, ended.usage.ru_nvcsw);
    cost.preemptions = countBetween(began.usage.ru_nivcsw, ended.usage.ru_nivcsw);
    return cost;
}

void BlockTimes::Histogram::add(double share) noexcept
{
    worst_ = std::max(worst_, share);
    // Rounds up, so a step's number is the upper bound of the shares in it: 0.4321 of a period
    // becomes 432.1 and lands in step 433.
    const double step = std::ceil(share * kStepsPerPeriod);
    // Clamped while still a double, because converting a value too large for the integer type is
    // undefined.
    ++steps_[std::size_t(std::clamp(step, 0.0, double(steps_.size() - 1)))];
}

double BlockTimes::Histogram::percentilePercent(double fraction, std::uint64_t blocks) const
{
    if (blocks == 0)
        return 0.0;
    // The rank of the block sought, counted from the fastest: the median of 3 blocks is ceil(1.5),
    // the second. `blocks` must match the number of shares added.
    const auto wanted = std::uint64_t(std::ceil(fraction * double(blocks)));
    std::uint64_t seen = 0;
    for (std::size_t step = 0; step < steps_.size(); ++step) {
        seen += steps_[step];
        // The last step holds every longer block, so the worst stands for it.
        if (seen >= wanted)
            return step + 1 == steps_.size() ? worstPercent()
                                             : std::min(100.0 * double(step) / kStepsPerPeriod, worstPercent());
    }
    return worstPercent();
}

void BlockTimes::record(std::uint32_t frames, double sampleRate, const BlockCost& cost) noexcept
{
    // Written as a negation so that a NaN rate is refused too; a refused block leaves every count
    // unchanged.
    if (frames == 0 || !(sampleRate > 0.0))
        return;
    // Seconds times this rate is the share of the period: 480 frames at 48000 Hz give 100 blocks a
    // second, so 4 ms is 0.4.
    const double blocksPerSecond = sampleRate / double(frames);
    wall_.add(cost.wallSeconds * blocksPerSecond);
    processor_.add(cost.processorSeconds * blocksPerSecond);
    faulted_ += cost.minorFaults + cost.majorFaults > 0 ? 1 : 0;
    waited_ += cost.waits > 0 ? 1 : 0;
    preempted_ += cost.preemptions > 0 ? 1 : 0;
    double seenSeconds = cost.wallSeconds;
    if (cost.unseenSeconds >= 0.0) {
        ++watched_;
        // Any of these counts may explain the missing time, so such a block keeps its full clock
        // time.
        const bool setAside = cost.minorFaults + cost.majorFaults + cost.waits + cost.preemptions > 0;
        if (!setAside && cost.unseenSeconds > 0.0) {
            seenSeconds = std::max(0.0, cost.wallSeconds - cost.unseenSeconds);
            ++withUnseen_;
            longestUnseen_ = std::max(longestUnseen_, cost.unseenSeconds);
        }
    }
    // Unwatched blocks are added as well, with their full time, because this histogram's
    // percentiles are ranked against the count of all blocks.
    seen_.add(seenSeconds * blocksPerSecond);

    // The slowest few, kept in order: a block slower than the last kept takes its place and moves up.
    if (slowestCount_ < kSlowestKept || cost.wallSeconds > slowest_[slowestCount_ - 1].cost.wallSeconds) {
        std::size_t at = slowestCount_ < kSlowestKept ? slowestCount_++ : kSlowestKept - 1;
        // Slower blocks stay in front and faster ones shift back one place. The strict comparison
        // leaves the earlier of two equal blocks ahead.
        for (; at > 0 && slowest_[at - 1].cost.wallSeconds < cost.wallSeconds; --at)
            slowest_[at] = slowest_[at - 1];
        // Uses the count before it is raised, which numbers the first block 0.
        slowest_[at] = {blocks_, cost};
    }
    ++blocks_;
    lastFrames_ = frames;
    lastRate_ = sampleRate;
}

std::string BlockTimes::summary(const char* unit, const char* units) const
{
    const double periodSeconds = lastRate_ > 0.0 ? lastFrames_ / lastRate_ : 0.0;
    const auto counted
        = [unit, units](std::uint64_t count) { return std::to_string(count) + " " + (count == 1 ? unit : units); };
    char line[512];
    std::snprintf(line, sizeof line,
        "%s of %u frames (%.2f ms each): worst %.1f %% of the period, 99.9th percentile %.1f %%, "
        "median %.1f %%; in the thread's own processor time worst %.1f %%, 99.9th percentile %.1f %%, "
        "median %.1f %%; %s took page faults, %s waited, %s %s preempted; the worst lay "
        "%.2f ms beyond the median",
        counted(blocks_).c_str(), lastFrames_, 1000.0 * periodSeconds, worstPercent(), percentilePercent(0.999),
        percentilePercent(0.5), processorWorstPercent(), processorPercentilePercent(0.999),
        processorPercentilePercent(0.5), counted(faulted_).c_str(), counted(waited_).c_str(),
        counted(preempted_).c_str(), preempted_ == 1 ? "was" : "were",
        (worstPercent() - percentilePercent(0.5)) / 100.0 * 1000.0 * periodSeconds);
    // Copied out here because the buffer is used again for the watched part.
    std::string text = line;
    if (watched_ > 0) {
        std::snprintf(line, sizeof line,
            "; with the time the thread was charged for but not seen running left out (in %llu of the "
            "%s watched, the longest %.2f ms): worst %.1f %%, 99.9th percentile %.1f %%, median %.1f %%",
            static_cast<unsigned long long>(withUnseen_), counted(watched_).c_str(), 1000.0 * longestUnseen_,
            seenWorstPercent(), seenPercentilePercent(0.999), seenPercentilePercent(0.5));
        text += line;
    }
    return text;
}

std::string BlockTimes::slowestSummary() const
{
    const double periodSeconds = lastRate_ > 0.0 ? lastFrames_ / lastRate_ : 0.0;
    // Costs are kept in seconds, so every entry is shown against the period of the last block;
    // without a period the shares read 0.
    const auto percentOfPeriod
        = [periodSeconds](double seconds) { return periodSeconds > 0.0 ? 100.0 * seconds / periodSeconds : 0.0; };
    std::string text = "block number: on the clock, in processor time, not seen running (- where the block was not "
                       "watched), page faults, waits, preemptions";
    for (std::size_t i = 0; i < slowestCount_; ++i) {
        const BlockCost& cost = slowest_[i].cost;
        char unseen[32] = "-";
        if (cost.unseenSeconds >= 0.0)
            std::snprintf(unseen, sizeof unseen, "%.1f %%", percentOfPeriod(cost.unseenSeconds));
        char entry[160];
        std::snprintf(entry, sizeof entry, "; %llu: %.1f %%, %.1f %%, %s, %u, %u, %u",
            static_cast<unsigned long long>(slowest_[i].block), percentOfPeriod(cost.wallSeconds),
            percentOfPeriod(cost.processorSeconds), unseen, cost.minorFaults + cost.majorFaults, cost.waits,
            cost.preemptions);
        text += entry;
    }
    return text;
}

} // namespace Adapter
