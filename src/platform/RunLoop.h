#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace Platform {

/// The time base of a run loop. The system one is the monotonic clock; tests install a clock they move by hand.
/// Implementations must be callable from any thread.
class Clock {
public:
    using Duration = std::chrono::nanoseconds;

    virtual ~Clock() = default;
    /// Time since an arbitrary fixed start; never goes backwards.
    virtual Duration now() const = 0;
};

/// The monotonic clock of the machine.
class SystemClock final : public Clock {
public:
    Duration now() const override;
};

/// One loop of timers, posted calls and watched file descriptors. It needs no display: whoever drives it waits
/// on `descriptor()` and calls `pump()` when it becomes readable. The thread that owns the loop (the first thread
/// that claims it) is the program's main thread.
///
/// Posting, adding and cancelling may happen on any thread. Callbacks run only inside `pump`, on the pumping
/// thread, never under the loop's lock, so a callback may post, add or cancel freely.
class RunLoop {
public:
    using Callback = std::function<void()>;
    using Id = std::uint64_t;
    using Duration = Clock::Duration;

    /// Readiness a watched descriptor is waited for.
    enum class Watch : std::uint8_t { Readable, Writable };

    RunLoop();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    /// The loop the module's exported entry points drive.
    static RunLoop& shared();

    /// Replaces the time base; null restores the system clock. The clock must outlive its use by the loop.
    /// Timers keep their deadlines in loop time, so changing the clock can make them due at once or later.
    void setClock(const Clock* clock);

    /// The loop's time: its clock plus everything `pump` has skipped ahead.
    Duration now() const;

    /// Runs `call` at the next pump, after calls posted before it. Any thread.
    void post(Callback call);

    /// Runs `call` once `delay` of loop time has passed, and again every `interval` when it is positive.
    /// A repeating timer that falls behind fires once and resumes on its own grid; it never bursts.
    Id addTimer(Duration delay, Duration interval, Callback call);
    Id addTimer(std::chrono::milliseconds delay, Callback call)
    {
        return addTimer(delay, Duration::zero(), std::move(call));
    }
    /// Stops a timer; unknown or finished ids are ignored. A timer may cancel itself from its callback.
    void cancelTimer(Id timer);

    /// Calls `call` at each pump while `fd` is ready. The descriptor stays the caller's; remove it before closing it.
    /// Returns 0 when the descriptor cannot be watched.
    Id addDescriptor(int fd, Watch watch, Callback call);
    void removeDescriptor(Id watcher);

    /// A descriptor that polls readable whenever something is due: a posted call, a timer, a ready descriptor.
    int descriptor() const;

    /// Moves the loop's time ahead by `skip` and runs everything that is due, without blocking. Calls posted
    /// while it runs wait for the next pump, so a call that reposts itself cannot keep the pump from returning.
    /// A callback may pump again (a nested loop); that pump also runs the calls still waiting behind the one
    /// that started it, and skips the timers and descriptors whose callbacks are running further up.
    void pump(Duration skip = Duration::zero());
    void pump(std::uint32_t skipMilliseconds) { pump(std::chrono::milliseconds(skipMilliseconds)); }

    /// Asks the nested loops under way, and any that start before the pump under way returns, to end as though
    /// their user had cancelled them, so that the pump returns to a host that is closing down. It only counts
    /// and wakes the loop, so it may be called from any thread and from a signal handler.
    void requestNestedLoopsEnd() noexcept;
    /// Taken by a nested loop as it starts, for `nestedLoopsEndRequestedSince`: inside a pump, the count of
    /// requests when that pump began, so that a request made while the work that opened the loop ran counts.
    std::uint64_t nestedLoopMark() const;
    bool nestedLoopsEndRequestedSince(std::uint64_t mark) const;

    /// Looks again at the timers after the clock moved without the loop's knowledge, so that the descriptor
    /// turns readable if one is due now. Any thread.
    void refresh();

    /// Time until the earliest timer is due; negative when none is waiting.
    Duration timeUntilNextTimer() const;

    /// Records the calling thread as the owner unless one is recorded already; returns true when it is the owner.
    bool claimOwnership();
    /// True on the owner thread; before any claim, true on the process's initial thread.
    bool isOwnerThread() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace Platform
