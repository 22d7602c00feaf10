#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Adapter {

/// Tells, block by block, the time a thread ran from the time it was charged for without running. The
/// kernel's sampling timer fires every kSamplePeriodNanoseconds of the thread's own processor time and
/// leaves a stamped sample each time, so while the thread runs the samples come that often. A stretch of
/// a block with none in it is time its processor spent elsewhere although the clocks charged it to the
/// thread: on a virtual machine the host may take a processor for milliseconds and say nothing, and the
/// guest's own interrupts hold the timer off too. Gaps up to kAllowedGapNanoseconds between a block's
/// ends and its samples are the timer's usual lateness and count as seen; a longer one counts as unseen,
/// less that allowance, so that the reckoning can only leave too much in a block, never too little.
/// Each sample interrupts the thread it watches, and on a virtual machine an interrupt costs it several
/// microseconds: sampled every 50 us, the blocks of a 64-frame session took about 15 % longer than
/// unwatched. Every 200 us the watch costs them no more than the machine's noise and still tells the
/// host's stalls that matter, those long enough to make a block late.
class StallWatch {
public:
    static constexpr std::uint64_t kSamplePeriodNanoseconds = 200'000;
    static constexpr std::uint64_t kAllowedGapNanoseconds = 2 * kSamplePeriodNanoseconds;

    /// Watches thread `tid` of this process (0: the calling thread); null, saying why in `whyNot`, where
    /// the kernel refuses. A system call and a mapping: never on the audio thread.
    static std::unique_ptr<StallWatch> Open(pid_t tid, std::string& whyNot);
    ~StallWatch();
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    /// The unseen time between `from` and `to` on the monotonic clock, in seconds, from the samples the
    /// kernel has left since the last call (older ones are passed over); negative where it cannot be told,
    /// because samples were lost or the kernel held its timer back meanwhile. Called by one thread, for
    /// blocks in order; it neither allocates nor enters the kernel.
    double unseenSecondsBetween(const timespec& from, const timespec& to) noexcept;

    /// Whether the kernel samples the thread in its own code as well; where it allows the thread's code
    /// only, time the thread spends in the kernel is unseen too.
    bool samplesTheKernel() const { return samplesTheKernel_; }

    /// The reckoning itself, over `count` sample times in nanoseconds, in order: the gaps between `from`,
    /// the samples that lie from `from` to `to`, and `to`, each beyond the allowance adding what lies beyond.
    static std::uint64_t UnseenNanoseconds(
        std::uint64_t from, std::uint64_t to, const std::uint64_t* samples, std::size_t count) noexcept;

private:
    StallWatch(int descriptor, void* mapping, std::size_t mappingBytes, bool samplesTheKernel);

    int descriptor_;
    void* mapping_;
    std::size_t mappingBytes_;
    bool samplesTheKernel_;
};

} // namespace Adapter
