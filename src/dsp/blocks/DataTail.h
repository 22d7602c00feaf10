#pragma once

#include "dsp/blocks/DataTailT.h"

#include <cstdint>

namespace DSP {

/// Per-channel float storage of head + length samples: the head keeps history at the front and the
/// working part after it receives new samples at the position. Serves as a delay line (push, read,
/// advance), an accumulator of incoming blocks, a circular history and an overlap store.
/// Configure and SetLength allocate; the other operations do not. One thread at a time.
class DataTail : public DataTailT<float> {
public:
    DataTail()
        : DataTailT<float>(0, 0)
    {
    }
    DataTail(int32_t channelCount, int32_t length)
        : DataTailT<float>(channelCount, length)
    {
    }

    int32_t GetHead() const noexcept { return historyLength; }
    int32_t GetPosition() const noexcept { return fill; }
    int32_t GetLength() const noexcept { return length; }
    int32_t GetChannelCount() const noexcept { return channels; }
    float* GetChannel(int32_t channel) const noexcept { return channelData[size_t(channel)]; }

    /// Position back to the head; every sample set to value.
    void Reset(float value) noexcept;
    /// count samples of each source, from sourceOffset, written at the position.
    void Push(const float* const* sources, int32_t count, int32_t sourceOffset) noexcept;
    /// The same, wrapping to the front at the end; of more than head + length samples only the newest stay.
    void PushCircular(const float* const* sources, int32_t count, int32_t sourceOffset) noexcept;
    /// Drops count samples from the front, keeping the head's worth of history.
    void Advance(int32_t count) noexcept;
    /// Drops count samples from the front, at most the position.
    void Discard(int32_t count) noexcept;
    /// Every channel's data plus offset; the table is sized here, so call it once before processing.
    float* const* GetChannelPointers(int32_t offset);
};

/// The circular use of a tail; it behaves as its base.
class DataTailCirc : public DataTail {
public:
    using DataTail::DataTail;
};

} // namespace DSP
