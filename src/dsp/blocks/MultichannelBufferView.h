#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>

namespace DSP {

template <typename T> struct ChannelRecord {
    T* data = nullptr;
    uint64_t frames = 0;
};

namespace multichannel_buffer_detail {

class view_canary;

/// Link of the list through which an owning buffer reaches the views made from it.
struct canary_node {
    view_canary* owner = nullptr;
    canary_node* previous = nullptr;
    canary_node* next = nullptr;

    bool linked() const noexcept { return previous || next; }
    /// Puts `node` right after this one.
    void insertAfter(canary_node& node) noexcept
    {
        node.previous = this;
        node.next = next;
        if (next)
            next->previous = &node;
        next = &node;
    }
    void unlink() noexcept
    {
        if (previous)
            previous->next = next;
        if (next)
            next->previous = previous;
        previous = next = nullptr;
    }
};

/// Base of every view: a buffer that is destroyed calls `invalidate` on each view still attached to it,
/// and a view that is destroyed leaves its buffer's list.
class view_canary {
public:
    virtual void invalidate() noexcept = 0;
    virtual ~view_canary() { node_.unlink(); }

    /// Attaches this view to the list that `head` belongs to.
    void attachTo(canary_node& head) noexcept
    {
        node_.unlink();
        node_.owner = this;
        head.insertAfter(node_);
    }
    bool attached() const noexcept { return node_.linked(); }

protected:
    view_canary() = default;
    view_canary(const view_canary&) noexcept { }
    view_canary& operator=(const view_canary&) noexcept { return *this; }

    canary_node node_;
};

} // namespace multichannel_buffer_detail

/// Non-owning view of at most 24 channel buffers of one frame count. T is float or float const.
/// Views live on the stack of the processing thread; they never own or free samples. A view made by a
/// MultichannelBuffer is attached to it and reads as empty channels once the buffer is gone; a copy of
/// an attached view is attached to the same buffer. A channel's record is its pointer and the view's
/// frame count (none past the channels), worked out when asked: views are built every block, and only
/// the pointer table is stored and cleared.
template <typename T> class MultichannelBufferView final : public multichannel_buffer_detail::view_canary {
public:
    static constexpr uint32_t kMaxChannels = 24;

    MultichannelBufferView() = default;

    /// Views `channels` (at most 24) pointers of `frames` samples each.
    MultichannelBufferView(uint32_t channels, uint32_t frames, T* const* pointers) noexcept
        : channels_(std::min(channels, kMaxChannels))
        , frames_(frames)
    {
        for (uint32_t c = 0; c < channels_; ++c)
            pointers_[c] = pointers[c];
    }

    /// A read-only view of a writable one.
    template <typename U, typename = std::enable_if_t<std::is_same_v<T, const U>>>
    MultichannelBufferView(const MultichannelBufferView<U>& other) noexcept
        : channels_(other.GetNumChannels())
        , frames_(other.GetNumFrames())
    {
        for (uint32_t c = 0; c < kMaxChannels; ++c)
            pointers_[c] = other.GetChannelPointers()[c];
        other.attachCopy(*this);
    }

    MultichannelBufferView(const MultichannelBufferView& other) noexcept
        : view_canary(other)
        , channels_(other.channels_)
        , pointers_(other.pointers_)
        , frames_(other.frames_)
    {
        other.attachCopy(*this);
    }

    MultichannelBufferView& operator=(const MultichannelBufferView& other) noexcept
    {
        if (this == &other)
            return *this;
        channels_ = other.channels_;
        pointers_ = other.pointers_;
        frames_ = other.frames_;
        node_.unlink();
        other.attachCopy(*this);
        return *this;
    }

    ~MultichannelBufferView() override = default;

    void invalidate() noexcept override
    {
        for (uint32_t c = 0; c < kMaxChannels; ++c)
            pointers_[c] = nullptr;
    }

    /// The same channels from `offset` on (at most the frames there are), shorter by that much.
    static MultichannelBufferView Subview(const MultichannelBufferView& source, uint32_t offset) noexcept
    {
        MultichannelBufferView view(source);
        const uint32_t skip = std::min(offset, source.frames_);
        view.frames_ = source.frames_ - skip;
        for (uint32_t c = 0; c < view.channels_; ++c)
            if (view.pointers_[c] != nullptr)
                view.pointers_[c] += skip;
        return view;
    }

    uint32_t GetNumChannels() const noexcept { return channels_; }
    uint32_t GetNumFrames() const noexcept { return frames_; }
    /// The channel's samples, or null when it has none.
    T* GetChannel(uint32_t c) const noexcept { return c < channels_ && frames_ != 0 ? pointers_[c] : nullptr; }
    ChannelRecord<T> GetRecord(uint32_t c) const noexcept { return {pointers_[c], c < channels_ ? frames_ : 0u}; }
    /// Plain array of the channel pointers, for calls that take one.
    T* const* GetChannelPointers() const noexcept { return pointers_.data(); }

    /// Attaches `copy` wherever this view is attached.
    void attachCopy(multichannel_buffer_detail::view_canary& copy) const noexcept
    {
        if (attached())
            copy.attachTo(const_cast<multichannel_buffer_detail::canary_node&>(node_));
    }

private:
    uint32_t channels_ = 0;
    std::array<T*, kMaxChannels> pointers_{};
    uint32_t frames_ = 0;
};

} // namespace DSP
