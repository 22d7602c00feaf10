#pragma once

#include <cstdint>

namespace Util {

/// Puts the calling thread's SSE unit into the mode audio processing wants (denormals flushed to zero
/// on input and output, denormal exceptions masked) and restores the previous mode afterwards.
/// Entered once per processed block by the block entry points; affects the calling thread only.
class FloatingPointGuard {
public:
    void Enter() noexcept;
    void Leave() noexcept;

    uint32_t savedControl() const noexcept { return savedControl_; }

private:
    uint32_t savedControl_ = 0;
};

/// Holds a FloatingPointGuard entered for its lifetime.
class ScopedFloatingPointGuard {
public:
    ScopedFloatingPointGuard() noexcept { guard_.Enter(); }
    ~ScopedFloatingPointGuard() { guard_.Leave(); }
    ScopedFloatingPointGuard(const ScopedFloatingPointGuard&) = delete;
    ScopedFloatingPointGuard& operator=(const ScopedFloatingPointGuard&) = delete;

private:
    FloatingPointGuard guard_;
};

} // namespace Util
