#pragma once

#include "base/CriticalSection.h"

#include <utility>

namespace Atomic {

/// A value kept with the lock that guards it. Whoever uses the value holds the lock for that time, through
/// `Access` or `with`; the lock is recursive, so one thread may nest holds. A null lock means no locking.
/// The holder does not own the lock. Any thread that respects the lock.
template <typename T> class LockOnAccessInstance {
public:
    LockOnAccessInstance(T value, CriticalSection* lock)
        : value_(std::move(value))
        , lock_(lock)
    {
    }
    virtual ~LockOnAccessInstance() = default;
    LockOnAccessInstance(const LockOnAccessInstance&) = delete;
    LockOnAccessInstance& operator=(const LockOnAccessInstance&) = delete;

    /// Holds the lock while it lives, and gives the value.
    class Access {
    public:
        explicit Access(LockOnAccessInstance& holder)
            : holder_(holder)
        {
            if (holder_.lock_)
                holder_.lock_->Lock();
        }
        ~Access()
        {
            if (holder_.lock_)
                holder_.lock_->Unlock();
        }
        Access(const Access&) = delete;
        Access& operator=(const Access&) = delete;

        T& operator*() const { return holder_.value_; }
        T* operator->() const { return &holder_.value_; }

    private:
        LockOnAccessInstance& holder_;
    };

    /// Runs `use(value)` under the lock and returns what it returns.
    template <typename Use> decltype(auto) with(Use&& use)
    {
        Access access(*this);
        return std::forward<Use>(use)(*access);
    }

    CriticalSection* lock() const { return lock_; }

private:
    T value_;
    CriticalSection* lock_ = nullptr;
};

} // namespace Atomic
