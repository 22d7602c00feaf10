#pragma once

#include "base/String.h"
#include "dsp/blocks/FFT.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Atomic {
class CriticalSection;
}

namespace Util {

/// Real transforms by order, made on first demand and shared by all the elements of one instance.
/// Elements call Prepare for the orders they need while they are set up; Get on the processing thread then
/// finds the transform without locking or allocating. Any thread may call Prepare and Get: only creation
/// takes the pool's lock. A transform handed out stays valid for the pool's lifetime, but runs one
/// transform at a time, so the users of one pool must process on one thread.
class FFTPool {
public:
    static constexpr uint32_t kSlots = 32;

    explicit FFTPool(String name);
    ~FFTPool();
    FFTPool(const FFTPool&) = delete;
    FFTPool& operator=(const FFTPool&) = delete;

    /// Creates the transform of this order when the order is below 32 and it does not exist yet.
    void Prepare(uint32_t order);
    /// The transform of this order, created when missing; null for order 0 and for 32 and above.
    IPP::FFTState_Float* Get(uint32_t order);
    /// Work memory to pass beside the pool's transforms; null, since they need none.
    uint8_t* GetWorkBuffer() const noexcept { return workPointer_.load(std::memory_order_acquire); }
    const String& GetName() const noexcept { return name_; }

private:
    IPP::FFTState_Float* create(uint32_t order);

    String name_;
    std::unique_ptr<Atomic::CriticalSection> lock_;
    std::array<std::atomic<IPP::FFTState_Float*>, kSlots> slots_{};
    std::vector<uint8_t> work_;
    std::atomic<uint8_t*> workPointer_{nullptr};
};

} // namespace Util
