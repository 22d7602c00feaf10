#pragma once

#include "base/Allocator.h"

namespace Util {

/// The general heap behind the allocator interface; not for the audio thread. Any thread.
class DefaultAllocator final : public Allocator {
public:
    void* Allocate(std::uint32_t bytes) override;
    void Free(void* block) override;
    std::uint32_t MaxSize() const override { return kUnlimitedSize; }
    bool IsValid() const override { return true; }
};

} // namespace Util
