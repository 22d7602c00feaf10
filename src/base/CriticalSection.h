#pragma once

#include "base/String.h"

#include <atomic>
#include <pthread.h>

namespace Atomic {

/// The program's one lock: a named, recursive mutex. The thread that holds it may take it again and must
/// release it as often; taking it again costs only a comparison, so a thread about to make many short calls
/// that each take the section (the audio thread over a block) can hold it across them. Taking a free section
/// and giving it back are one atomic operation each, inline; only a thread that finds it held goes to sleep
/// in the kernel, and only a release that saw a sleeper wakes one. The name is for diagnostics. Any thread;
/// it must be free when destroyed.
class CriticalSection {
public:
    explicit CriticalSection(String name);
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Lock()
    {
        const void* self = CurrentThread();
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++depth_;
            return;
        }
        if (kInline) {
            int expected = kFree;
            if (!state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
                WaitForTurn();
            owner_.store(self, std::memory_order_relaxed);
            depth_ = 1;
            return;
        }
        Acquire(self);
    }
    void Unlock()
    {
        if (--depth_ != 0)
            return;
        if (kInline) {
            owner_.store(nullptr, std::memory_order_relaxed);
            if (state_.exchange(kFree, std::memory_order_release) == kContended)
                WakeOne();
            return;
        }
        Release();
    }
    /// True when the calling thread now holds the section, also when it held it already.
    bool TryLock();
    /// True when the calling thread holds the section. Only the holder stores its own id, so the answer
    /// is exact for the caller, whatever other threads do meanwhile.
    bool IsHeldByCaller() const noexcept { return owner_.load(std::memory_order_relaxed) == CurrentThread(); }

    const String& GetName() const { return name_; }

    // So that standard guards work too.
    void lock() { Lock(); }
    void unlock() { Unlock(); }
    bool try_lock() { return TryLock(); }

private:
    // A thread is known by its thread pointer, which is distinct for every live thread and read without a
    // call: the audio thread asks whether it holds a section dozens of times a block.
    static const void* CurrentThread() noexcept
    {
#if defined(__x86_64__)
        const void* self;
        asm("mov %%fs:0, %0" : "=r"(self));
        return self;
#else
        return reinterpret_cast<const void*>(pthread_self());
#endif
    }
    // The thread sanitizer is told of every first entry and last exit, which it cannot see in the atomics
    // alone; its builds take them out of line, where the notes are made.
#if defined(__SANITIZE_THREAD__)
    static constexpr bool kInline = false;
#else
    static constexpr bool kInline = true;
#endif
    // Free; held with nobody asleep on it; held, and a thread may be asleep waiting for it.
    static constexpr int kFree = 0;
    static constexpr int kHeld = 1;
    static constexpr int kContended = 2;

    void Acquire(const void* self);
    void Release();
    // Cold: the audio thread finds the section free nearly always, and the calls are laid out apart from
    // the inline paths of the many functions that take it, so that their hot code stays on fewer lines.
    [[gnu::cold]] void WaitForTurn();
    [[gnu::cold]] void WakeOne();

    String name_;
    std::atomic<int> state_{kFree};
    // Only the holder ever stores its own id here, so no other thread can read that id: a relaxed load
    // tells the caller reliably whether it holds the section already.
    std::atomic<const void*> owner_{nullptr};
    unsigned depth_ = 0; // touched by the holder only
};

/// Holds a section for the rest of a scope, whichever way the scope is left.
class ScopedLock {
public:
    explicit ScopedLock(CriticalSection& section)
        : section_(section)
    {
        section_.Lock();
    }
    ~ScopedLock() { section_.Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CriticalSection& section_;
};

} // namespace Atomic
