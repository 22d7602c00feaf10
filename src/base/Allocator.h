#pragma once

#include <cstdint>

namespace Util {

/// Where a container takes its memory from. Implementations decide whether `Free` gives anything back.
class Allocator {
public:
    static constexpr std::uint32_t kUnlimitedSize = 0xFFFFFFFFu;

    virtual ~Allocator() = default;
    virtual void* Allocate(std::uint32_t bytes) = 0;
    virtual void Free(void* block) = 0;
    virtual std::uint32_t MaxSize() const = 0;
    virtual bool IsValid() const = 0;
    bool IsInvalid() const { return !IsValid(); }
};

} // namespace Util
