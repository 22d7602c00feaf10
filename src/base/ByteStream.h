#pragma once

#include "base/ArrayRef.h"
#include "base/DataStream.h"

#include <cstdint>
#include <vector>

namespace Util {

/// A `DataStream` over a byte array in memory: how values are serialised into a block to store or send, and
/// read back from one. Writes beyond the end first fill the gap with zero bytes; nothing is ever shifted. A
/// writer that knows the final size reserves it up front and then never reallocates. One thread at a time.
class ByteStream final : public DataStream {
public:
    /// An empty stream with room for `reserveBytes` before it reallocates.
    explicit ByteStream(unsigned reserveBytes = 0);
    /// Takes the bytes over without copying them.
    explicit ByteStream(std::vector<std::uint8_t>&& bytes) noexcept;
    ByteStream(unsigned count, const void* bytes);
    explicit ByteStream(array_ref<unsigned char> bytes);

    /// Everything written so far.
    const std::vector<std::uint8_t>& GetBytes() const noexcept { return content_; }

    int GetByteOrder() const override { return byteOrder_; }
    void SetByteOrder(int mode) override { byteOrder_ = mode; }
    bool GetStringLengthPrefix() const override { return lengthPrefix_; }
    void SetStringLengthPrefix(bool prefix) override { lengthPrefix_ = prefix; }

#define TESSALY_OVERRIDE_EXTRACT(Type, Name) DataStream& Extract(Type& value) override;
    TESSALY_DATA_STREAM_TYPES(TESSALY_OVERRIDE_EXTRACT)
#undef TESSALY_OVERRIDE_EXTRACT
    DataStream& ExtractString(String& value) override;
    DataStream& ExtractBytes(std::vector<std::uint8_t>& bytes) override;

#define TESSALY_OVERRIDE_EXTRACT_VALUE(Type, Name) Type Extract##Name() override;
    TESSALY_DATA_STREAM_TYPES(TESSALY_OVERRIDE_EXTRACT_VALUE)
#undef TESSALY_OVERRIDE_EXTRACT_VALUE

    void Read(std::uint32_t count, void* destination) override;

#define TESSALY_OVERRIDE_INSERT(Type, Name) DataStream& Insert(Type value) override;
    TESSALY_DATA_STREAM_TYPES(TESSALY_OVERRIDE_INSERT)
#undef TESSALY_OVERRIDE_INSERT
    DataStream& InsertString(const String& value) override;
    DataStream& InsertBytes(const std::vector<std::uint8_t>& bytes) override;
    void Write(std::uint32_t count, const void* source) override;

    bool AtEnd() const override { return position_ >= content_.size(); }
    std::uint32_t GetPosition() const override { return position_; }
    std::uint32_t GetSize() const override { return std::uint32_t(content_.size()); }
    std::uint32_t GetRemaining() const override { return GetSize() - position_; }
    void SetPosition(std::uint64_t position) override;
    void Skip(std::uint32_t count) override;

private:
    template <typename T>
    void ExtractValue(T& value);
    template <typename T>
    void InsertValue(T value);
    /// Copies `count` bytes to the position, growing the content as needed, and moves past them.
    void Put(const void* source, std::uint32_t count);
    bool Holds(std::uint64_t count) const noexcept { return std::uint64_t(position_) + count <= content_.size(); }

    std::vector<std::uint8_t> content_;
    std::uint32_t position_ = 0;
    int byteOrder_ = kByteOrderLittle;
    bool lengthPrefix_ = true;
};

} // namespace Util
