#pragma once

#include "base/Allocator.h"

#include <cstddef>
#include <memory>
#include <new>

namespace Util {

/// Base of objects whose storage comes from an allocator they are given, or from one they make and own
/// when given none. The allocator in use must outlive the object. Same thread rules as the owner.
class HasAllocator {
public:
    HasAllocator(const HasAllocator&) = delete;
    HasAllocator& operator=(const HasAllocator&) = delete;
    virtual ~HasAllocator()
    {
        allocator_ = nullptr;
        ownedAllocator_.reset();
    }

    Allocator* GetAllocator() const noexcept { return allocator_; }

protected:
    HasAllocator() = default;
    /// Uses `allocator`, or takes ownership of `fallback` when it is null.
    HasAllocator(Allocator* allocator, std::unique_ptr<Allocator> fallback)
    {
        if (allocator) {
            allocator_ = allocator;
        } else {
            ownedAllocator_ = std::move(fallback);
            allocator_ = ownedAllocator_.get();
        }
    }

private:
    Allocator* allocator_ = nullptr;
    std::unique_ptr<Allocator> ownedAllocator_;
};

/// Standard-library adapter over a Util::Allocator, so that containers take their storage from it.
template <typename T> class AllocatorAdapter {
public:
    using value_type = T;

    explicit AllocatorAdapter(Allocator* allocator) noexcept
        : allocator_(allocator)
    {
    }
    template <typename U>
    AllocatorAdapter(const AllocatorAdapter<U>& other) noexcept
        : allocator_(other.allocator())
    {
    }

    T* allocate(std::size_t n)
    {
        if (n > allocator_->MaxSize() / sizeof(T))
            throw std::bad_alloc();
        void* block = allocator_->Allocate(static_cast<std::uint32_t>(n * sizeof(T)));
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) noexcept { allocator_->Free(block); }

    Allocator* allocator() const noexcept { return allocator_; }
    template <typename U> bool operator==(const AllocatorAdapter<U>& other) const noexcept
    {
        return allocator_ == other.allocator();
    }

private:
    Allocator* allocator_;
};

} // namespace Util
