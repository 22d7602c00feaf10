#pragma once

#include <chrono>
#include <cstdint>

namespace Platform {
class Clock;
}

namespace Util::Time {

/// Wall-clock milliseconds since 1970, rounded to the nearest millisecond (halves away from zero).
std::uint64_t GetMilliseconds();
/// Seconds of the monotonic clock, for measuring intervals.
double GetSeconds();
/// Milliseconds of the monotonic clock (the same time base as `GetSeconds`), rounded to the nearest. It neither
/// wraps nor jumps when the wall clock is set, so elapsed times taken from it are safe to compare.
std::uint64_t GetMonotonicMilliseconds();
/// Whole seconds since 1970.
std::int64_t GetUnixTime();

/// Makes `GetMilliseconds` and `GetSeconds` read `clock` (its time counts as milliseconds since 1970) until
/// called again with null, so that behaviour that depends on elapsed time can be checked without waiting.
/// The clock must outlive the override.
void OverrideClock(const Platform::Clock* clock);

/// The rounding `GetMilliseconds` applies, exposed so that it can be checked at its edges.
std::uint64_t RoundToMilliseconds(std::chrono::nanoseconds sinceEpoch);

} // namespace Util::Time

namespace Util {

/// Measures one interval on the monotonic clock. Belongs to one thread.
class Stopwatch {
public:
    explicit Stopwatch(bool startNow = false);

    /// Starts timing unless already running.
    void Start();
    /// Stops and returns the seconds since `Start`; 0 when it was not running.
    double Stop();
    bool IsRunning() const { return running_; }

private:
    bool running_ = false;
    double startSeconds_ = 0.0;
};

} // namespace Util
