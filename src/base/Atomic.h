#pragma once

#include <concepts>
#include <cstdint>

/// Lock-free 32-bit counters and flags shared between the audio thread and the UI thread. None of these blocks.
/// `Load` pairs with `Store` (acquire and release), so whatever a thread wrote before it stored a flag is visible
/// to the thread that loads the flag; the read-modify-write operations are fully ordered.
namespace Atomic {

template <class T>
concept Counter = std::integral<T> && sizeof(T) == 4;

template <Counter T> inline T Load(const T* counter) noexcept { return __atomic_load_n(counter, __ATOMIC_ACQUIRE); }

template <Counter T> inline void Store(T* counter, T value) noexcept
{
    __atomic_store_n(counter, value, __ATOMIC_RELEASE);
}

/// Replaces the value with `newValue` when it equals `expected`; true when it did.
template <Counter T> inline bool CompareAndSwap(T* counter, T newValue, T expected) noexcept
{
    return __atomic_compare_exchange_n(counter, &expected, newValue, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

/// Adds one and returns the new value; the largest value wraps to the smallest.
template <Counter T> inline T Increment(T* counter) noexcept
{
    return __atomic_add_fetch(counter, T(1), __ATOMIC_SEQ_CST);
}

/// Subtracts one and returns the new value.
template <Counter T> inline T Decrement(T* counter) noexcept
{
    return __atomic_sub_fetch(counter, T(1), __ATOMIC_SEQ_CST);
}

} // namespace Atomic
