/*
 * Implements the out-of-line steps of a recursive lock built on one atomic word that is free, held
 * or contended. A first entry swaps free for held and, if that fails, sleeps until its turn; the
 * last exit swaps free back in and wakes one sleeper only if the word said contended. Owner and
 * depth change only while the section is held, so the word guards them too.
 */
#include "base/CriticalSection.h"

#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace Atomic {

CriticalSection::CriticalSection(String name)
    : name_(std::move(name))
{
#if defined(__SANITIZE_THREAD__)
    __tsan_mutex_create(this, 0);
#endif
}

CriticalSection::~CriticalSection()
{
#if defined(__SANITIZE_THREAD__)
    __tsan_mutex_destroy(this, 0);
#endif
}

void CriticalSection::WaitForTurn()
{
    // The section is marked as waited for before each sleep, so that the holder's release knows to wake a
    // thread; whoever finds it free that way holds it, still marked, and wakes the next sleeper in turn.
    while (state_.exchange(kContended, std::memory_order_acquire) != kFree)
        state_.wait(kContended, std::memory_order_relaxed);
}

void CriticalSection::WakeOne() { state_.notify_one(); }

void CriticalSection::Acquire(const void* self)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_mutex_pre_lock(this, 0);
#endif
    int expected = kFree;
    if (!state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
        WaitForTurn();
#if defined(__SANITIZE_THREAD__)
    __tsan_mutex_post_lock(this, 0, 0);
#endif
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
}

void CriticalSection::Release()
{
    // The owner is cleared while the section is still held: after the exchange another thread may
    // have stored its own id, which a late null would wipe out.
    owner_.store(nullptr, std::memory_order_relaxed);
#if defined(__SANITIZE_THREAD__)
    __tsan_mutex_pre_unlock(this, 0);
#endif
    if (state_.exchange(kFree, std::memory_order_release) == kContended)
        WakeOne();
#if defined(__SANITIZE_THREAD__)
    __tsan_mutex_post_unlock(this, 0);
#endif
}

bool CriticalSection::TryLock()
{
    const void* self = CurrentThread();
    // A repeat entry must be caught here, since the exchange below would find the word taken and
    // report failure to the very thread that holds it.
    if (owner_.load(std::memory_order_relaxed) == self) {
        ++depth_;
        return true;
    }
#if defined(__SANITIZE_THREAD__)
    __tsan_mutex_pre_lock(this, __tsan_mutex_try_lock);
#endif
    int expected = kFree;
    const bool taken
        = state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed);
#if defined(__SANITIZE_THREAD__)
    __tsan_mutex_post_lock(this, taken ? __tsan_mutex_try_lock : __tsan_mutex_try_lock_failed, 0);
#endif
    if (!taken)
        return false;
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
    return true;
}

} // namespace Atomic
