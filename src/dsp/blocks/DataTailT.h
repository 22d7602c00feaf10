#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace DSP {

/// Per-channel sample storage of `historyLength + length` samples whose history region (the first
/// `historyLength` samples of every channel) survives a change of length. Meters keep their analysis
/// tails in these. Configure and SetLength allocate: call them while setting up. One thread at a time.
template <typename T> class DataTailT {
public:
    DataTailT(int32_t channels, int32_t length) { Configure(channels, 0, length, 0, true); }

    DataTailT(const DataTailT& other)
    {
        Configure(other.channels, other.tag, other.length, other.historyLength, true);
        const size_t samples = size_t(std::max(0, historyLength + length));
        for (size_t c = 0; c < storage.size(); ++c)
            std::copy_n(other.storage[c].begin(), samples, storage[c].begin());
        fill = other.fill;
    }
    DataTailT& operator=(const DataTailT&) = delete;
    virtual ~DataTailT() = default;

    void Configure(int32_t channelCount, uint32_t tagValue, int32_t newLength, int32_t newHistoryLength, bool clear)
    {
        channels = channelCount;
        tag = tagValue;
        length = newLength;
        historyLength = newHistoryLength;
        const size_t count = size_t(std::max(0, channels));
        const size_t samples = size_t(std::max(0, historyLength + length));
        channelData.resize(count);
        storage.resize(count);
        for (size_t c = 0; c < count; ++c) {
            storage[c].resize(samples);
            channelData[c] = samples ? storage[c].data() : nullptr;
        }
        if (clear) {
            fill = historyLength;
            for (auto& channel : storage)
                std::fill(channel.begin(), channel.end(), T(0));
        }
    }

    /// Clears everything after the history region, which keeps its samples; never shrinks to nothing.
    virtual void SetLength(int32_t newLength)
    {
        const int64_t total = int64_t(historyLength) + newLength;
        if (total == 0 || total > std::numeric_limits<int32_t>::max())
            newLength = 1;
        if (historyLength == 0) {
            Configure(channels, tag, newLength, 0, true);
            return;
        }
        std::vector<std::vector<T>> kept(storage.size());
        for (size_t c = 0; c < storage.size(); ++c)
            kept[c].assign(storage[c].begin(), storage[c].begin() + std::min<size_t>(historyLength, storage[c].size()));
        Configure(channels, tag, newLength, historyLength, true);
        for (size_t c = 0; c < storage.size(); ++c)
            std::copy(kept[c].begin(), kept[c].end(), storage[c].begin());
        fill = historyLength;
    }

    std::vector<T*> channelData;
    std::vector<std::vector<T>> storage;
    /// Scratch table that users point at their write positions; this class does not size it.
    std::vector<T*> writePointers;
    int32_t historyLength = 0;
    int32_t fill = 0;
    int32_t length = 0;
    int32_t channels = 0;
    uint32_t tag = 0;
};

} // namespace DSP
