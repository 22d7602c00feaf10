#pragma once

#include <cstdint>
#include <vector>

namespace DSP {

/// Sample storage sized from a delay time: room for ceil(milliseconds x rate / 1000) samples is taken
/// at construction. The transform keeps one and clears it when it resets. One thread at a time.
class DelayLine {
public:
    DelayLine(float sampleRate, float milliseconds);

    /// Every sample held to 0 and the position back to the start.
    void Reset() noexcept;

    uint32_t GetCapacity() const noexcept { return capacity_; }
    std::vector<float>& Samples() noexcept { return buffer_.samples; }
    uint32_t& Position() noexcept { return buffer_.position; }

private:
    struct Buffer {
        std::vector<float> samples;
        uint32_t position = 0;
    };

    Buffer buffer_;
    uint32_t capacity_ = 0;
};

} // namespace DSP
