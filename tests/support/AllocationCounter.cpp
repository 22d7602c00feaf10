#include "support/AllocationCounter.h"

namespace TestSupport::Detail {
extern thread_local std::size_t allocationCount;
extern thread_local std::size_t releaseCount;
extern thread_local std::size_t failingAllocation;
extern thread_local bool allocationFailed;
} // namespace TestSupport::Detail

namespace TestSupport {

std::size_t threadAllocationCount() noexcept { return Detail::allocationCount; }
std::size_t threadReleaseCount() noexcept { return Detail::releaseCount; }

AllocationCounter::AllocationCounter() noexcept
    : allocationsAtStart_(threadAllocationCount())
    , releasesAtStart_(threadReleaseCount())
{
}

AllocationCounter::~AllocationCounter() = default;

std::size_t AllocationCounter::allocations() const noexcept { return threadAllocationCount() - allocationsAtStart_; }
std::size_t AllocationCounter::releases() const noexcept { return threadReleaseCount() - releasesAtStart_; }

AllocationFailure::AllocationFailure(std::size_t nth) noexcept
{
    Detail::allocationFailed = false;
    Detail::failingAllocation = Detail::allocationCount + nth;
}

AllocationFailure::~AllocationFailure()
{
    Detail::failingAllocation = 0;
    Detail::allocationFailed = false;
}

bool AllocationFailure::failed() const noexcept { return Detail::allocationFailed; }

} // namespace TestSupport
