#pragma once

#include "base/ArrayRef.h"
#include "base/DataStream.h"

#include <cstdint>
#include <vector>

namespace Util {

/// A `DataStream` over a byte array in memory: how values are serialised into a block to store or send, and
/// read back from one. Writes beyond the end first fill the gap with zero bytes; nothing is ever shifted. A
/// writer that knows the final size reserves it up front and then never reallocates. One thread at a time.
class ByteStream final : public BasicDataStream {
public:
    /// An empty stream with room for `reserveBytes` before it reallocates.
    explicit ByteStream(unsigned reserveBytes = 0);
    /// Takes the bytes over without copying them.
    explicit ByteStream(std::vector<std::uint8_t>&& bytes) noexcept;
    ByteStream(unsigned count, const void* bytes);
    explicit ByteStream(array_ref<unsigned char> bytes);

    /// Everything written so far.
    const std::vector<std::uint8_t>& GetBytes() const noexcept { return content_; }

    TESSALY_DATA_STREAM_OVERRIDES

private:
    template <typename T> void ExtractValue(T& value);
    template <typename T> void InsertValue(T value);
    /// Copies `count` bytes to the position, growing the content as needed, and moves past them.
    void Put(const void* source, std::uint32_t count);
    bool Holds(std::uint64_t count) const noexcept { return std::uint64_t(position_) + count <= content_.size(); }

    std::vector<std::uint8_t> content_;
    std::uint32_t position_ = 0;
};

} // namespace Util
