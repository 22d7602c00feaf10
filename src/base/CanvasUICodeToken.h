#pragma once

#include <cstdint>

namespace Atomic {
class CriticalSection;
}

namespace UI {

/// Marks the stretches in which UI code runs. Every entry from the platform (view callbacks, run-loop
/// timers) and every editor operation of the instance enters the token before it touches windows and
/// leaves it afterwards. Entries nest; only the outermost enter and the matching leave call the hooks,
/// which a derived token uses to take and release the instance's UI lock.
///
/// Meant for the main thread: the count itself is atomic, but a second thread entering while the count
/// is above zero would not wait for the lock.
class CanvasUICodeToken {
public:
    CanvasUICodeToken() = default;
    CanvasUICodeToken(const CanvasUICodeToken&) = delete;
    CanvasUICodeToken& operator=(const CanvasUICodeToken&) = delete;
    virtual ~CanvasUICodeToken() = default;

    /// The lock the hooks guard, or null. Timers try it before they enter, so that a busy instance
    /// can skip a tick instead of blocking the main thread.
    virtual Atomic::CriticalSection* getLock() { return nullptr; }

    void enter();
    void leave();

    std::int32_t getNestingCount() const;

protected:
    /// Runs at the outermost enter.
    virtual void onFirstEnter() { }
    /// Runs at the leave that brings the count back to zero.
    virtual void onLastLeave() { }

private:
    std::int32_t nesting_ = 0;
};

/// Enters a token for the rest of a scope, whichever way the scope is left. A null token does nothing.
class ScopedUICode {
public:
    explicit ScopedUICode(CanvasUICodeToken* token)
        : token_(token)
    {
        if (token_)
            token_->enter();
    }
    ~ScopedUICode()
    {
        if (token_)
            token_->leave();
    }
    ScopedUICode(const ScopedUICode&) = delete;
    ScopedUICode& operator=(const ScopedUICode&) = delete;

private:
    CanvasUICodeToken* token_;
};

} // namespace UI
