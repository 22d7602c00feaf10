/*
 * Reads the system clocks and converts them to milliseconds or seconds, and builds an interval
 * timer on top. One atomic pointer can replace the source: while it is set, the wall-clock and
 * monotonic readings all come from the same clock, but GetUnixTime still asks the system.
 * Stopwatch takes the difference of two GetSeconds readings, so changing the override between its
 * Start and Stop would mix two time bases.
 */
#include "base/Time.h"

#include "platform/RunLoop.h"

#include <atomic>
#include <ctime>

namespace Util::Time {

namespace {
constexpr std::int64_t kNanosecondsPerMillisecond = 1'000'000;
std::atomic<const Platform::Clock*> overridingClock{nullptr};
} // namespace

void OverrideClock(const Platform::Clock* clock) { overridingClock.store(clock); }

std::uint64_t RoundToMilliseconds(std::chrono::nanoseconds sinceEpoch)
{
    const std::int64_t ns = sinceEpoch.count();
    const std::int64_t half = kNanosecondsPerMillisecond / 2;
    // Integer division truncates toward zero, so half a unit is added away from zero first:
    // 1,499,999 ns gives 1, 1,500,000 gives 2 and -1,500,000 gives -2 before the unsigned cast.
    const std::int64_t rounded
        = ns >= 0 ? (ns + half) / kNanosecondsPerMillisecond : (ns - half) / kNanosecondsPerMillisecond;
    return static_cast<std::uint64_t>(rounded);
}

std::uint64_t GetMilliseconds()
{
    if (const auto* clock = overridingClock.load())
        return RoundToMilliseconds(clock->now());
    return RoundToMilliseconds(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()));
}

double GetSeconds()
{
    if (const auto* clock = overridingClock.load())
        return std::chrono::duration<double>(clock->now()).count();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::uint64_t GetMonotonicMilliseconds()
{
    if (const auto* clock = overridingClock.load())
        return RoundToMilliseconds(clock->now());
    return RoundToMilliseconds(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()));
}

std::int64_t GetUnixTime() { return static_cast<std::int64_t>(std::time(nullptr)); }

} // namespace Util::Time

namespace Util {

Stopwatch::Stopwatch(bool startNow)
{
    if (startNow)
        Start();
}

void Stopwatch::Start()
{
    // A second Start keeps the first starting time, so the interval is not cut short.
    if (running_)
        return;
    running_ = true;
    startSeconds_ = Time::GetSeconds();
}

double Stopwatch::Stop()
{
    if (!running_)
        return 0.0;
    running_ = false;
    return Time::GetSeconds() - startSeconds_;
}

} // namespace Util
