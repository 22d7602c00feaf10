/*
 * Moves samples through per-channel buffers that share one write position, `fill`. Push appends
 * there, readers take samples from the front, and Advance or Discard then shifts the remainder
 * down; PushCircular wraps instead of shifting. The position stays between 0 and historyLength +
 * length.
 */
#include "dsp/blocks/DataTail.h"

#include "dsp/blocks/Vector.h"

#include <algorithm>

namespace DSP {

void DataTail::Reset(float value) noexcept
{
    fill = historyLength;
    for (auto& channel : storage)
        std::fill(channel.begin(), channel.end(), value);
}

void DataTail::Push(const float* const* sources, int32_t count, int32_t sourceOffset) noexcept
{
    // Callers make room first; a push beyond the storage is cut rather than written past its end.
    count = std::min(count, historyLength + length - fill);
    if (count <= 0)
        return;
    for (int32_t c = 0; c < channels; ++c)
        IPP::Copy32(uint32_t(count), sources[c] + sourceOffset, channelData[size_t(c)] + fill);
    fill += count;
}

void DataTail::PushCircular(const float* const* sources, int32_t count, int32_t sourceOffset) noexcept
{
    const int32_t total = historyLength + length;
    if (count <= 0 || total <= 0)
        return;
    if (count > total) {
        sourceOffset += count - total;
        count = total;
    }
    // With 8 samples of storage, fill 6 and count 5, two go to the end, three to the front, and
    // fill becomes 3. A push that ends exactly at the end leaves fill at 8, and the next one
    // wraps.
    if (fill + count > total) {
        const int32_t first = total - fill;
        for (int32_t c = 0; c < channels; ++c) {
            float* data = channelData[size_t(c)];
            IPP::Copy32(uint32_t(first), sources[c] + sourceOffset, data + fill);
            IPP::Copy32(uint32_t(count - first), sources[c] + sourceOffset + first, data);
        }
        fill = count - first;
    } else {
        for (int32_t c = 0; c < channels; ++c)
            IPP::Copy32(uint32_t(count), sources[c] + sourceOffset, channelData[size_t(c)] + fill);
        fill += count;
    }
}

void DataTail::Advance(int32_t count) noexcept
{
    if (count == 0)
        return;
    // At most historyLength samples are kept. With history 4, fill 9 and count 5, samples 5 to 8
    // move to the front; with count 3, samples 7 and 8 are dropped too, where Discard would keep
    // them.
    const int32_t position = fill < count + historyLength ? fill - count : historyLength;
    const int32_t kept = historyLength + length < count + position ? historyLength + length - count : position;
    if (kept > 0)
        for (int32_t c = 0; c < channels; ++c)
            IPP::Move32(uint32_t(kept), channelData[size_t(c)] + count, channelData[size_t(c)]);
    // Advancing past what was pushed empties the tail instead of leaving a negative position.
    fill = std::max(kept, 0);
}

void DataTail::Discard(int32_t count) noexcept
{
    count = std::min(count, fill);
    if (count <= 0)
        return;
    for (int32_t c = 0; c < channels; ++c)
        IPP::Move32(uint32_t(fill - count), channelData[size_t(c)] + count, channelData[size_t(c)]);
    fill -= count;
}

// The table is shared: another call overwrites it, and Configure or SetLength can leave its
// pointers stale.
float* const* DataTail::GetChannelPointers(int32_t offset)
{
    writePointers.resize(size_t(std::max(0, channels)));
    for (int32_t c = 0; c < channels; ++c)
        writePointers[size_t(c)] = channelData[size_t(c)] + offset;
    return writePointers.data();
}

} // namespace DSP
