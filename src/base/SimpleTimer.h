#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace UI {

class CanvasUICodeToken;

/// Calls a function periodically on the module's run loop (the main thread), with the UI code token
/// entered around each call, so that the callback runs under the instance's UI lock. Constructing it
/// starts it; destroying it stops it, from any thread and also from inside its own callback. An interval
/// of 0 fires once, at the next pass of the loop.
///
/// Construct and destroy on the main thread as a rule; destruction elsewhere waits for (or, in try
/// mode, skips) the token's lock and leaves the removal to the loop.
class SimpleTimer {
public:
    /// What a tick does when the token's lock is held elsewhere.
    enum class LockMode : std::int32_t {
        Wait = 0, ///< wait for the lock
        TryLock = 1 ///< skip the tick
    };

    SimpleTimer(std::function<void()> callback, int intervalMs, LockMode lockMode,
        std::shared_ptr<CanvasUICodeToken> token, int tag = 0);
    /// For callers that pass a plain function and its argument.
    SimpleTimer(void (*function)(void*), void* argument, int intervalMs, LockMode lockMode,
        std::shared_ptr<CanvasUICodeToken> token, int tag = 0);
    ~SimpleTimer();
    SimpleTimer(const SimpleTimer&) = delete;
    SimpleTimer& operator=(const SimpleTimer&) = delete;

    int getTag() const;

private:
    struct Context;
    void start(int intervalMs);
    void stop();

    // Shared with the loop's callback: a tick keeps the context (callback and token included) alive
    // until it ends, even when the timer is destroyed inside the callback.
    std::shared_ptr<Context> context_;
    std::uint64_t timerId_ = 0;
    bool running_ = false;
};

} // namespace UI
