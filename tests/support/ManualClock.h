#pragma once

#include "platform/RunLoop.h"

#include <atomic>
#include <chrono>

namespace TestSupport {

/// A clock that moves only when told to. Given a run loop, it installs itself there for as long as it lives and
/// tells the loop whenever it moves, so that due timers make the loop's descriptor readable as they would in
/// real time. Any thread may read it; one thread moves it.
class ManualClock final : public Platform::Clock {
public:
    explicit ManualClock(Platform::RunLoop* loop = nullptr);
    ~ManualClock() override;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    Duration now() const override { return Duration(now_.load()); }
    void advance(Duration step);
    void advanceMilliseconds(long long milliseconds) { advance(std::chrono::milliseconds(milliseconds)); }

private:
    Platform::RunLoop* loop_ = nullptr;
    // Starts well away from zero so that code subtracting a little from "now" never sees a negative time.
    std::atomic<Duration::rep> now_{std::chrono::duration_cast<Duration>(std::chrono::hours(1)).count()};
};

} // namespace TestSupport
