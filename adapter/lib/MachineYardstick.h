#pragma once

#include "BlockTimes.h"
#include "StallWatch.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace Adapter {

/// Tells the machine's stalls from the blocks' work. A thread of its own repeats one fixed piece of
/// arithmetic (no memory, no calls) at the blocks' pace and times each piece as the blocks are timed. The
/// piece never changes, so whatever makes one slower than the usual is the machine's doing. On a virtual
/// machine the host may take a processor away without telling the guest, whose clocks run on and charge
/// the time to whichever thread was running: such a stall looks like work in the thread's own processor
/// time, and only a yardstick beside the blocks shows that the machine has them. It also reads the
/// processor time the kernel says the host took (steal), which the kernel leaves out of a thread's own
/// processor time, so that shows as the clock's excess instead.
/// Its thread runs at the lowest real-time priority where that is allowed, below any audio thread, so it
/// never holds a block up. Main thread.
class MachineYardstick {
public:
    /// Starts timing pieces that take about `shareOfPeriod` of a period of `frames` at `sampleRate`.
    MachineYardstick(std::uint32_t frames, double sampleRate, double shareOfPeriod);
    ~MachineYardstick();
    MachineYardstick(const MachineYardstick&) = delete;
    MachineYardstick& operator=(const MachineYardstick&) = delete;

    /// Stops the thread and reads the steal again; also done on destruction.
    void stop();

    /// The pieces timed, as shares of the period; read after `stop`.
    const BlockTimes& times() const { return times_; }
    /// The processor time the kernel counted as taken by the host over all processors between the start
    /// and `stop`, in milliseconds; none where the kernel does not say.
    std::optional<double> stealMilliseconds() const;

    /// Why the pieces were not watched for time their thread was charged for without running (see
    /// StallWatch); empty where they were. Read after `stop`.
    const std::string& whyNotWatched() const { return whyNotWatched_; }

    /// One line: the pieces timed, as the blocks' summary gives them, and the steal.
    std::string summary() const;

    /// The steal over all processors in the text of /proc/stat, in milliseconds, at `ticksPerSecond`
    /// of its counts; none where it has no such count.
    static std::optional<double> StealMilliseconds(std::string_view statText, long ticksPerSecond);

private:
    void run();

    std::uint32_t frames_;
    double sampleRate_;
    double shareOfPeriod_;
    std::optional<double> stealAtStart_;
    std::optional<double> stealAtStop_;
    BlockTimes times_;
    std::string whyNotWatched_;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

} // namespace Adapter
