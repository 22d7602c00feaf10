#include "base/ByteStream.h"

#include <cstring>
#include <limits>

namespace Util {

namespace {

constexpr std::uint64_t kPositionLimit = std::numeric_limits<std::uint32_t>::max();

} // namespace

ByteStream::ByteStream(unsigned reserveBytes)
{
    if (reserveBytes != 0)
        content_.reserve(reserveBytes);
}

ByteStream::ByteStream(std::vector<std::uint8_t>&& bytes) noexcept
    : content_(std::move(bytes))
{
}

ByteStream::ByteStream(unsigned count, const void* bytes)
    : content_(static_cast<const std::uint8_t*>(bytes), static_cast<const std::uint8_t*>(bytes) + (bytes ? count : 0))
{
}

ByteStream::ByteStream(array_ref<unsigned char> bytes)
    : content_(bytes.begin(), bytes.end())
{
}

template <typename T> void ByteStream::ExtractValue(T& value)
{
    constexpr std::uint32_t width = sizeof(T);
    if (!Holds(width))
        TESSALY_THROW(Exception::DataStreamIO,
            String("Can't extract %1 bytes at position %2, total size %3").Arg(width).Arg(position_).Arg(GetSize()));
    if constexpr (std::is_same_v<T, bool>) {
        value = content_[position_] != 0;
    } else {
        T stored;
        std::memcpy(&stored, content_.data() + position_, width);
        value = Reorder(stored, byteOrder_);
    }
    position_ += width;
}

template <typename T> void ByteStream::InsertValue(T value)
{
    if constexpr (std::is_same_v<T, bool>) {
        const std::uint8_t byte = value ? 1 : 0;
        Put(&byte, 1);
    } else {
        const T stored = Reorder(value, byteOrder_);
        Put(&stored, sizeof(T));
    }
}

void ByteStream::Put(const void* source, std::uint32_t count)
{
    if (count == 0)
        return;
    const std::uint64_t end = std::uint64_t(position_) + count;
    if (end > kPositionLimit)
        TESSALY_THROW(Exception::DataStreamIO,
            String("Can't write %1 bytes at position %2: a stream holds at most %3 bytes")
                .Arg(count)
                .Arg(position_)
                .Arg(kPositionLimit));
    if (content_.size() < end)
        content_.resize(std::size_t(end)); // geometric growth, zero-filled
    std::memcpy(content_.data() + position_, source, count);
    position_ = std::uint32_t(end);
}

#define TESSALY_DEFINE_TYPED(Type, Name) TESSALY_DATA_STREAM_DEFINE_TYPED_IN(ByteStream, Type, Name)
TESSALY_DATA_STREAM_TYPES(TESSALY_DEFINE_TYPED)
#undef TESSALY_DEFINE_TYPED

DataStream& ByteStream::ExtractString(String& value)
{
    value = String();
    std::uint32_t length = 0;
    static_cast<DataStream&>(*this).Extract(length);
    if (length > kMaximumStringBytes)
        TESSALY_THROW(Exception::DataStreamIO, String("Improbable string length %1").Arg(length));
    if (length == 0)
        return *this;
    if (!Holds(length))
        TESSALY_THROW(Exception::DataStreamIO, String("Can't read string of length %1").Arg(length));
    // The text ends at its first zero byte; the position still moves past the whole field.
    const char* field = reinterpret_cast<const char*>(content_.data() + position_);
    value = String::FromBytes(field, strnlen(field, length));
    position_ += length;
    return *this;
}

DataStream& ByteStream::ExtractBytes(std::vector<std::uint8_t>& bytes)
{
    const std::size_t count = bytes.size();
    if (count == 0)
        return *this;
    if (!Holds(count)) {
        bytes.clear();
        TESSALY_THROW(Exception::DataStreamIO, String("Can't read %1 bytes").Arg(std::uint64_t(count)));
    }
    std::memcpy(bytes.data(), content_.data() + position_, count);
    position_ += std::uint32_t(count);
    return *this;
}

void ByteStream::Read(std::uint32_t count, void* destination)
{
    if (count == 0)
        return;
    if (!Holds(count))
        TESSALY_THROW(Exception::DataStreamIO, String("Can't read %1 bytes").Arg(count));
    std::memcpy(destination, content_.data() + position_, count);
    position_ += count;
}

DataStream& ByteStream::InsertString(const String& value)
{
    const std::uint32_t length = value.Length();
    if (lengthPrefix_)
        static_cast<DataStream&>(*this).Insert(length);
    Put(value.View().data(), length);
    return *this;
}

DataStream& ByteStream::InsertBytes(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() > kPositionLimit)
        TESSALY_THROW(Exception::DataStreamIO, String("Can't write %1 bytes").Arg(std::uint64_t(bytes.size())));
    Put(bytes.data(), std::uint32_t(bytes.size()));
    return *this;
}

void ByteStream::Write(std::uint32_t count, const void* source) { Put(source, count); }

bool ByteStream::AtEnd() const { return position_ >= content_.size(); }

std::uint32_t ByteStream::GetPosition() const { return position_; }

std::uint32_t ByteStream::GetSize() const { return std::uint32_t(content_.size()); }

std::uint32_t ByteStream::GetRemaining() const
{
    // Past the end this wraps, as the 32-bit sizes do.
    return GetSize() - position_;
}

void ByteStream::SetPosition(std::uint64_t position)
{
    // Past the 32-bit limit the position stays at the limit: cutting off the high bits would move it backwards.
    position_ = std::uint32_t(std::min(position, kPositionLimit));
}

void ByteStream::Skip(std::uint32_t count)
{
    DataStream& stream = *this;
    stream.SetPosition(std::min(std::uint64_t(stream.GetPosition()) + count, kPositionLimit));
}

} // namespace Util
