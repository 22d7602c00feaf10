#pragma once

#include "dsp/blocks/MultichannelBufferView.h"
#include "dsp/blocks/Vector.h"

#include <cstdint>
#include <vector>

namespace DSP {

/// Several channels of samples of one length in one allocation, channel c starting at c * capacity.
/// It keeps a table of channel pointers and one of {pointer, frames} records in step with the storage.
/// Only reserve allocates: size it for the largest block while configuring, then resize within the
/// capacity on the processing thread. Growth moves the storage, so pointers and views taken before a
/// reserve or resize must be taken again. Belongs to one thread; not thread-safe.
template <typename T> class MultichannelBuffer {
    static_assert(std::is_same_v<T, float>, "only float buffers are used");

public:
    /// Channels with empty storage: every pointer is null.
    explicit MultichannelBuffer(int32_t channels)
        : channels_(std::max(channels, 0))
    {
        updatePointers();
    }
    MultichannelBuffer(int32_t channels, uint32_t frames)
        : MultichannelBuffer(channels)
    {
        resize(frames);
    }

    MultichannelBuffer(const MultichannelBuffer&) = delete;
    MultichannelBuffer& operator=(const MultichannelBuffer&) = delete;

    ~MultichannelBuffer()
    {
        // Views must not outlive the samples they point at unnoticed.
        for (auto* node = canary_.next; node; node = node->next)
            if (node->owner)
                node->owner->invalidate();
        canary_.unlink();
    }

    /// Grows the capacity to n frames; never shrinks and keeps the frame count.
    void reserve(uint32_t n)
    {
        if (n <= capacity_)
            return;
        std::vector<T> oldStorage;
        std::vector<ChannelRecord<T>> oldRecords;
        const bool holdsFrames = frames_ != 0;
        if (holdsFrames) {
            oldStorage.swap(storage_);
            oldRecords.swap(records_);
        }
        capacity_ = n;
        // An empty buffer keeps its old values where they lie: nobody reads them.
        storage_.resize(size_t(channels_) * n, T(0));
        updatePointers();
        for (size_t c = 0; c < oldRecords.size() && c < size_t(channels_); ++c)
            if (oldRecords[c].frames)
                IPP::Move32(static_cast<uint32_t>(oldRecords[c].frames), oldRecords[c].data, pointers_[c]);
    }

    /// Sets the frame count, growing the capacity when needed. Shrinking keeps capacity and samples.
    void resize(uint32_t n)
    {
        reserve(n);
        frames_ = n;
        updatePointers();
    }

    /// Refills both tables from the storage, the capacity and the frame count.
    void updatePointers()
    {
        pointers_.resize(size_t(channels_));
        records_.resize(size_t(channels_));
        T* base = storage_.empty() ? nullptr : storage_.data();
        for (size_t c = 0; c < size_t(channels_); ++c) {
            T* start = base ? base + c * capacity_ : nullptr;
            pointers_[c] = start;
            records_[c] = {start, frames_};
        }
    }

    int32_t GetNumChannels() const noexcept { return channels_; }
    uint32_t GetNumFrames() const noexcept { return frames_; }
    uint32_t GetCapacity() const noexcept { return capacity_; }
    T* GetChannel(uint32_t c) const noexcept { return pointers_[c]; }
    T* const* GetChannelPointers() const noexcept { return pointers_.data(); }
    const ChannelRecord<T>* GetRecords() const noexcept { return records_.data(); }
    /// All samples, channel after channel at the capacity's stride.
    const T* GetStorage() const noexcept { return storage_.data(); }

    void Zero() noexcept { IPP::Zero32(static_cast<uint32_t>(storage_.size()), storage_.data()); }

    /// A view of the first 24 channels, attached to this buffer.
    MultichannelBufferView<T> GetView() noexcept
    {
        MultichannelBufferView<T> view(static_cast<uint32_t>(channels_), frames_, pointers_.data());
        view.attachTo(canary_);
        return view;
    }
    MultichannelBufferView<const T> GetConstView() noexcept { return MultichannelBufferView<const T>(GetView()); }

private:
    int32_t channels_ = 0;
    uint32_t capacity_ = 0;
    uint32_t frames_ = 0;
    std::vector<T> storage_;
    std::vector<T*> pointers_;
    std::vector<ChannelRecord<T>> records_;
    multichannel_buffer_detail::canary_node canary_;
};

} // namespace DSP
