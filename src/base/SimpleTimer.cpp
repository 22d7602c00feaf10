#include "base/SimpleTimer.h"

#include "base/CanvasUICodeToken.h"
#include "base/CriticalSection.h"
#include "platform/RunLoop.h"

#include <atomic>
#include <chrono>

namespace UI {

struct SimpleTimer::Context {
    std::function<void()> callback;
    std::shared_ptr<CanvasUICodeToken> token;
    LockMode lockMode = LockMode::Wait;
    int tag = 0;
    std::atomic<bool> cancelled{false};
};

namespace {

/// Takes the token's lock as the lock mode says; false when the tick (or stop) must do without it.
bool AcquireTokenLock(Atomic::CriticalSection* lock, SimpleTimer::LockMode mode)
{
    switch (mode) {
    case SimpleTimer::LockMode::Wait:
        lock->Lock();
        return true;
    case SimpleTimer::LockMode::TryLock:
        return lock->TryLock();
    }
    return false;
}

} // namespace

SimpleTimer::SimpleTimer(std::function<void()> callback, int intervalMs, LockMode lockMode,
    std::shared_ptr<CanvasUICodeToken> token, int tag)
    : context_(std::make_shared<Context>())
{
    context_->callback = std::move(callback);
    context_->token = std::move(token);
    context_->lockMode = lockMode;
    context_->tag = tag;
    start(intervalMs);
}

SimpleTimer::SimpleTimer(void (*function)(void*), void* argument, int intervalMs, LockMode lockMode,
    std::shared_ptr<CanvasUICodeToken> token, int tag)
    : SimpleTimer(
        function ? std::function<void()>([function, argument] { function(argument); }) : std::function<void()>(),
        intervalMs, lockMode, std::move(token), tag)
{
}

SimpleTimer::~SimpleTimer() { stop(); }

int SimpleTimer::getTag() const { return context_->tag; }

void SimpleTimer::start(int intervalMs)
{
    // The interval is read as an unsigned number of milliseconds; 0 makes a one-shot timer.
    const auto interval = std::chrono::milliseconds(static_cast<std::uint32_t>(intervalMs));
    std::weak_ptr<Context> weak = context_;
    timerId_ = Platform::RunLoop::shared().addTimer(Platform::RunLoop::Duration::zero(), interval, [weak] {
        std::shared_ptr<Context> context = weak.lock();
        if (!context || context->cancelled.load())
            return;
        Atomic::CriticalSection* lock = context->token ? context->token->getLock() : nullptr;
        if (lock && !AcquireTokenLock(lock, context->lockMode))
            return;
        // Released however the callback ends: a throwing callback must not leave the instance's UI
        // section held for ever.
        struct Unlock {
            Atomic::CriticalSection* section;
            ~Unlock()
            {
                if (section)
                    section->Unlock();
            }
        } unlock{lock};
        ScopedUICode code(context->token.get());
        if (!context->cancelled.load() && context->callback)
            context->callback();
    });
    running_ = true;
}

void SimpleTimer::stop()
{
    if (!running_)
        return;
    running_ = false;
    Platform::RunLoop& loop = Platform::RunLoop::shared();
    if (!loop.isOwnerThread()) {
        // A tick may be running on the main thread right now: mark the context under the same lock and
        // token that a tick holds, so that the flag is seen before the next callback. The tick keeps its
        // own reference to the context, so nothing it reads goes away underneath it.
        Atomic::CriticalSection* lock = context_->token ? context_->token->getLock() : nullptr;
        const bool locked = lock && AcquireTokenLock(lock, context_->lockMode);
        if (locked) {
            ScopedUICode code(context_->token.get());
            context_->cancelled.store(true);
        } else {
            context_->cancelled.store(true);
        }
        if (locked)
            lock->Unlock();
    } else {
        context_->cancelled.store(true);
    }
    loop.cancelTimer(timerId_);
    context_.reset();
}

} // namespace UI
