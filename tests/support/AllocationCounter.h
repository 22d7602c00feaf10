#pragma once

#include <cstddef>

namespace TestSupport {

/// Counts heap allocations and releases made by the calling thread while it is alive.
/// Used to prove that a block path does not touch the heap:
///
///     AllocationCounter counter;
///     processBlock();
///     EXPECT_EQ(counter.allocations(), 0u);
///
/// Only the thread that created the counter is counted; counters nest.
class AllocationCounter {
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    std::size_t allocations() const noexcept;
    std::size_t releases() const noexcept;

private:
    std::size_t allocationsAtStart_ = 0;
    std::size_t releasesAtStart_ = 0;
};

/// Makes one allocation of the calling thread fail with `std::bad_alloc`, the `nth` from now (1 for the
/// next one); all others go through. Proves that a failed allocation at any point leaves an object as it
/// was: step `nth` through the allocations of an operation until `failed` stays false.
class AllocationFailure {
public:
    explicit AllocationFailure(std::size_t nth) noexcept;
    ~AllocationFailure();
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;

    bool failed() const noexcept;
};

/// Raw per-thread tallies kept by the replaced global allocation functions.
std::size_t threadAllocationCount() noexcept;
std::size_t threadReleaseCount() noexcept;

} // namespace TestSupport
