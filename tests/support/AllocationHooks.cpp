// Replaces the global allocation functions of every test program so that AllocationCounter can see
// each allocation made by its thread. The tallies are thread-local, so other threads do not disturb a
// measurement, and they cost one increment per call.

#include <cstddef>
#include <cstdlib>
#include <new>

namespace TestSupport::Detail {
thread_local std::size_t allocationCount = 0;
thread_local std::size_t releaseCount = 0;
thread_local std::size_t failingAllocation = 0; // the allocation count that fails; 0 for none
thread_local bool allocationFailed = false;
} // namespace TestSupport::Detail

namespace {

void* allocateOrThrow(std::size_t size, std::size_t alignment = 0)
{
    using namespace TestSupport::Detail;
    if (++allocationCount == failingAllocation) {
        failingAllocation = 0;
        allocationFailed = true;
        throw std::bad_alloc();
    }
    if (size == 0)
        size = 1;
    void* memory = nullptr;
    if (alignment > alignof(std::max_align_t)) {
        std::size_t rounded = (size + alignment - 1) / alignment * alignment;
        memory = std::aligned_alloc(alignment, rounded);
    } else {
        memory = std::malloc(size);
    }
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

void release(void* memory) noexcept
{
    if (!memory)
        return;
    ++TestSupport::Detail::releaseCount;
    std::free(memory);
}

} // namespace

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocateOrThrow(size, std::size_t(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateOrThrow(size, std::size_t(a)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocateOrThrow(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocateOrThrow(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
