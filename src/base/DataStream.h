#pragma once

#include "base/ByteOrder.h"
#include "base/Exception.h"
#include "base/String.h"

#include <cstdint>
#include <type_traits>
#include <vector>

namespace Util {

// The fourteen value types every stream reads and writes, in the order of the stream's operations, with the
// name part of their by-value extractor.
#define TESSALY_DATA_STREAM_TYPES(X)                                                                                   \
    X(bool, Bool)                                                                                                      \
    X(char, Char)                                                                                                      \
    X(signed char, SignedChar)                                                                                         \
    X(unsigned char, UnsignedChar)                                                                                     \
    X(short, Short)                                                                                                    \
    X(unsigned short, UnsignedShort)                                                                                   \
    X(int, Int)                                                                                                        \
    X(unsigned int, UnsignedInt)                                                                                       \
    X(long, Long)                                                                                                      \
    X(unsigned long, UnsignedLong)                                                                                     \
    X(long long, LongLong)                                                                                             \
    X(unsigned long long, UnsignedLongLong)                                                                            \
    X(float, Float)                                                                                                    \
    X(double, Double)

// The overrides every implementation declares: all operations but the two settings.
#define TESSALY_DATA_STREAM_DECLARE_TYPED(Type, Name)                                                                  \
    DataStream& Extract(Type& value) override;                                                                         \
    Type Extract##Name() override;                                                                                     \
    DataStream& Insert(Type value) override;
#define TESSALY_DATA_STREAM_OVERRIDES                                                                                  \
    TESSALY_DATA_STREAM_TYPES(TESSALY_DATA_STREAM_DECLARE_TYPED)                                                       \
    DataStream& ExtractString(String& value) override;                                                                 \
    DataStream& ExtractBytes(std::vector<std::uint8_t>& bytes) override;                                               \
    void Read(std::uint32_t count, void* destination) override;                                                        \
    DataStream& InsertString(const String& value) override;                                                            \
    DataStream& InsertBytes(const std::vector<std::uint8_t>& bytes) override;                                          \
    void Write(std::uint32_t count, const void* source) override;                                                      \
    bool AtEnd() const override;                                                                                       \
    std::uint32_t GetPosition() const override;                                                                        \
    std::uint32_t GetSize() const override;                                                                            \
    std::uint32_t GetRemaining() const override;                                                                       \
    void SetPosition(std::uint64_t position) override;                                                                 \
    void Skip(std::uint32_t count) override;

// Defines an implementation's typed operations on its `ExtractValue<T>` and `InsertValue<T>`; the by-value
// extractors go through the interface, as callers' overrides of the reference form expect.
#define TESSALY_DATA_STREAM_DEFINE_TYPED_IN(Class, Type, Name)                                                         \
    DataStream& Class::Extract(Type& value)                                                                            \
    {                                                                                                                  \
        ExtractValue(value);                                                                                           \
        return *this;                                                                                                  \
    }                                                                                                                  \
    Type Class::Extract##Name()                                                                                        \
    {                                                                                                                  \
        Type value{};                                                                                                  \
        static_cast<DataStream&>(*this).Extract(value);                                                                \
        return value;                                                                                                  \
    }                                                                                                                  \
    DataStream& Class::Insert(Type value)                                                                              \
    {                                                                                                                  \
        InsertValue(value);                                                                                            \
        return *this;                                                                                                  \
    }

/// A typed binary stream: numbers, strings and byte blocks at a current position, in a chosen byte order. The
/// bytes are the same whatever the stream stands on (memory or a file), so this is the binary format of all
/// that we serialise this way:
/// - byte-order mode 0 (the default) and 1 store values little-endian, 2 big-endian; one-byte values are never
///   reordered, and there is no padding, tag or separator between values;
/// - long and unsigned long always take 8 bytes, like long long;
/// - a string is its byte length as an unsigned int, then its UTF-8 bytes without terminator (the length is
///   left out when the prefix flag is off; readers always expect it and refuse more than 200000 bytes).
/// Every failure throws `Util::Exception::DataStreamIO`; afterwards the stream is still usable.
/// One thread at a time.
class DataStream {
public:
    /// The longest string a reader accepts.
    static constexpr std::uint32_t kMaximumStringBytes = 200000;
    static constexpr int kByteOrderLittle = 0;
    static constexpr int kByteOrderFile = 1;
    static constexpr int kByteOrderBig = 2;

    DataStream() = default;
    DataStream(const DataStream&) = delete;
    DataStream& operator=(const DataStream&) = delete;
    virtual ~DataStream() = default;

    virtual int GetByteOrder() const = 0;
    virtual void SetByteOrder(int mode) = 0;
    virtual bool GetStringLengthPrefix() const = 0;
    virtual void SetStringLengthPrefix(bool prefix) = 0;

#define TESSALY_DECLARE_EXTRACT(Type, Name) virtual DataStream& Extract(Type& value) = 0;
    TESSALY_DATA_STREAM_TYPES(TESSALY_DECLARE_EXTRACT)
#undef TESSALY_DECLARE_EXTRACT
    virtual DataStream& ExtractString(String& value) = 0;
    /// Reads as many bytes as `bytes` holds now.
    virtual DataStream& ExtractBytes(std::vector<std::uint8_t>& bytes) = 0;

#define TESSALY_DECLARE_EXTRACT_VALUE(Type, Name) virtual Type Extract##Name() = 0;
    TESSALY_DATA_STREAM_TYPES(TESSALY_DECLARE_EXTRACT_VALUE)
#undef TESSALY_DECLARE_EXTRACT_VALUE

    virtual void Read(std::uint32_t count, void* destination) = 0;

#define TESSALY_DECLARE_INSERT(Type, Name) virtual DataStream& Insert(Type value) = 0;
    TESSALY_DATA_STREAM_TYPES(TESSALY_DECLARE_INSERT)
#undef TESSALY_DECLARE_INSERT
    virtual DataStream& InsertString(const String& value) = 0;
    virtual DataStream& InsertBytes(const std::vector<std::uint8_t>& bytes) = 0;
    virtual void Write(std::uint32_t count, const void* source) = 0;

    virtual bool AtEnd() const = 0;
    virtual std::uint32_t GetPosition() const = 0;
    virtual std::uint32_t GetSize() const = 0;
    virtual std::uint32_t GetRemaining() const = 0;
    virtual void SetPosition(std::uint64_t position) = 0;
    /// Moves on by `count` bytes. The position saturates at the 32-bit limit rather than wrapping round, so a
    /// huge count can never move backwards: the next read past the end throws instead.
    virtual void Skip(std::uint32_t count) = 0;

    /// Fills every element of `values` (4-byte elements, such as floats) from the stream.
    template <typename T> void ExtractArray(std::vector<T>& values);

    /// Puts the bytes of a value in the order that `mode` stores, or takes them back out: the same step.
    template <typename T> static T Reorder(T value, int mode) noexcept { return ToStoredOrder(value, mode); }
};

template <typename T> void DataStream::ExtractArray(std::vector<T>& values)
{
    static_assert(sizeof(T) == 4 && std::is_trivially_copyable_v<T>, "arrays are read in 4-byte elements");
    if (values.empty())
        return;
    try {
        Read(std::uint32_t(values.size() * sizeof(T)), values.data());
    } catch (const Exception::DataStreamIO& failure) {
        TESSALY_THROW(Exception::DataStreamIO,
            String("Can't extract %1 elements: %2").Arg(std::uint64_t(values.size())).Arg(failure.Describe()));
    }
    const int mode = GetByteOrder();
    for (T& value : values)
        value = Reorder(value, mode);
}

/// The two settings every stream keeps, for the implementations to share.
class BasicDataStream : public DataStream {
public:
    int GetByteOrder() const override { return byteOrder_; }
    void SetByteOrder(int mode) override { byteOrder_ = mode; }
    bool GetStringLengthPrefix() const override { return lengthPrefix_; }
    void SetStringLengthPrefix(bool prefix) override { lengthPrefix_ = prefix; }

protected:
    int byteOrder_ = kByteOrderLittle;
    bool lengthPrefix_ = true;
};

} // namespace Util
