/*
 * Carries typed values, strings and raw bytes between the data stream interface and one owned
 * File, turning failed reads, writes, seeks and opens into a thrown DataStreamIO. Typed values
 * pass through ExtractValue and InsertValue, which apply the stream's byte order; raw bytes pass
 * unchanged. Strings are read as a 32-bit length followed by that many bytes. Position and size
 * queries do not throw but fall back to 0.
 */
#include "base/FileStream.h"

#include "base/File.h"

#include <limits>

namespace Util {

namespace {

// The largest position that the 32-bit GetPosition can report.
constexpr std::uint64_t kPositionLimit = std::numeric_limits<std::uint32_t>::max();

// How a value shows in a failure message: small integers as numbers, a char as itself.
template <typename T> String shown(T value)
{
    const String placeholder("%1");
    // signed char and unsigned char are types distinct from plain char, so they are widened here
    // to show as numbers.
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, signed char>)
        return placeholder.Arg(int(value));
    else if constexpr (std::is_same_v<T, unsigned char>)
        return placeholder.Arg(unsigned(value));
    else if constexpr (std::is_floating_point_v<T>)
        return placeholder.Arg(double(value));
    else
        return placeholder.Arg(value);
}

} // namespace

FileStream::FileStream(const String& path, std::uint32_t openFlags)
    : file_(std::make_unique<File>(path))
{
    // The other methods use file_ without a check. That holds because a failed open throws, and no
    // object comes into being.
    if (File::Result<> opened = file_->Open(openFlags); !opened) {
        file_.reset();
        TESSALY_THROW(Exception::DataStreamIO, String("Can't open file: %1").Arg(opened.GetError().GetText()));
    }
}

FileStream::~FileStream() = default;

// A bool is read as an unsigned char, since a bool object may not hold a byte such as 2; any
// nonzero byte becomes true. On failure value is untouched, and the message shows what it held
// before the call.
template <typename T> void FileStream::ExtractValue(T& value)
{
    using Stored = std::conditional_t<std::is_same_v<T, bool>, unsigned char, T>;
    File::Result<Stored> read = file_->ReadValue<Stored>();
    if (!read)
        TESSALY_THROW(
            Exception::DataStreamIO, String("Can't extract %1: %2").Arg(shown(value)).Arg(read.GetError().GetText()));
    if constexpr (std::is_same_v<T, bool>)
        value = read.Value() != 0;
    else
        value = Reorder(read.Value(), byteOrder_);
}

// A bool is stored as one byte, 1 or 0. The failure message shows the caller's value, not the
// reordered one.
template <typename T> void FileStream::InsertValue(T value)
{
    File::Result<> written;
    if constexpr (std::is_same_v<T, bool>)
        written = file_->WriteValue<unsigned char>(value ? 1 : 0);
    else
        written = file_->WriteValue<T>(Reorder(value, byteOrder_));
    if (!written)
        TESSALY_THROW(
            Exception::DataStreamIO, String("Can't insert %1: %2").Arg(shown(value)).Arg(written.GetError().GetText()));
}

// Fixes the class name, because the type list supplies only Type and Name.
#define TESSALY_DEFINE_TYPED(Type, Name) TESSALY_DATA_STREAM_DEFINE_TYPED_IN(FileStream, Type, Name)
TESSALY_DATA_STREAM_TYPES(TESSALY_DEFINE_TYPED)
#undef TESSALY_DEFINE_TYPED

DataStream& FileStream::ExtractString(String& value)
{
    // Unlike the byte stream, the destination keeps its text until a whole string has been read.
    std::uint32_t length = 0;
    static_cast<DataStream&>(*this).Extract(length);
    // Checked before the buffer is allocated, so a damaged length cannot demand gigabytes of
    // memory.
    if (length > kMaximumStringBytes)
        TESSALY_THROW(Exception::DataStreamIO, String("Improbable string length %1").Arg(length));
    if (length == 0) {
        value = String();
        return *this;
    }
    // The extra zero byte ends the text, as String is built from a bare pointer. It therefore
    // stops at the first zero: the 5 bytes "ab", 0, "cd" give "ab", though all 5 are consumed.
    std::vector<char> buffer(std::size_t(length) + 1, '\0');
    if (File::Result<> read = file_->Read(buffer.data(), length); !read)
        TESSALY_THROW(Exception::DataStreamIO, String("Can't extract string: %2").Arg(read.GetError().GetText()));
    value = String(buffer.data());
    return *this;
}

DataStream& FileStream::ExtractBytes(std::vector<std::uint8_t>& bytes)
{
    // The vector's size on entry is the number of bytes to read, so the caller must size it first;
    // an empty one reads nothing.
    if (bytes.empty())
        return *this;
    const std::uint32_t count = std::uint32_t(bytes.size());
    if (File::Result<> read = file_->Read(bytes.data(), count); !read)
        TESSALY_THROW(
            Exception::DataStreamIO, String("Can't extract %1 bytes: %2").Arg(count).Arg(read.GetError().GetText()));
    return *this;
}

void FileStream::Read(std::uint32_t count, void* destination)
{
    if (count == 0)
        return;
    if (File::Result<> read = file_->Read(destination, count); !read)
        TESSALY_THROW(
            Exception::DataStreamIO, String("Can't read %1 bytes: %2").Arg(count).Arg(read.GetError().GetText()));
}

DataStream& FileStream::InsertString(const String& value)
{
    const std::uint32_t length = value.Length();
    // With the prefix, "abc" becomes the length 3 and three bytes, with no terminator, and an
    // empty string is just the length 0. Without it, ExtractString cannot read the text back, as
    // it always expects a length.
    if (lengthPrefix_)
        static_cast<DataStream&>(*this).Insert(length);
    if (length == 0)
        return *this;
    if (File::Result<> written = file_->Write(value.View().data(), length); !written)
        TESSALY_THROW(
            Exception::DataStreamIO, String("Can't insert %1: %2").Arg(value).Arg(written.GetError().GetText()));
    return *this;
}

DataStream& FileStream::InsertBytes(const std::vector<std::uint8_t>& bytes)
{
    // No count is stored, so the reader has to know the size from elsewhere.
    if (bytes.empty())
        return *this;
    const std::uint32_t count = std::uint32_t(bytes.size());
    if (File::Result<> written = file_->Write(bytes.data(), count); !written)
        TESSALY_THROW(
            Exception::DataStreamIO, String("Can't insert %1 bytes: %2").Arg(count).Arg(written.GetError().GetText()));
    return *this;
}

void FileStream::Write(std::uint32_t count, const void* source)
{
    if (count == 0)
        return;
    if (File::Result<> written = file_->Write(source, count); !written)
        TESSALY_THROW(
            Exception::DataStreamIO, String("Can't write %1 bytes: %2").Arg(count).Arg(written.GetError().GetText()));
}

// Reading exactly the last byte does not set this; a further read has to run into the end first.
bool FileStream::AtEnd() const { return file_->AtEnd(); }

// A position that cannot be told also gives 0, the same as the start of the file.
std::uint32_t FileStream::GetPosition() const { return std::uint32_t(file_->Tell().ValueOr(0)); }

std::uint32_t FileStream::GetSize() const { return std::uint32_t(file_->Size().ValueOr(0)); }

std::uint32_t FileStream::GetRemaining() const
{
    const DataStream& stream = *this;
    return stream.GetSize() - stream.GetPosition();
}

void FileStream::SetPosition(std::uint64_t position)
{
    if (File::Result<> moved = file_->Seek(position); !moved)
        TESSALY_THROW(
            Exception::DataStreamIO, String("Can't seek to %1: %2").Arg(position).Arg(moved.GetError().GetText()));
}

void FileStream::Skip(std::uint32_t count)
{
    // Saturating, as the byte stream does: a wrapped sum would move backwards and read the same bytes again.
    DataStream& stream = *this;
    // The sum is taken in 64 bits: from 4294967290, skipping 10 gives 4294967300, which is cut to
    // 4294967295. In 32 bits it would wrap to 4.
    stream.SetPosition(std::min(std::uint64_t(stream.GetPosition()) + count, kPositionLimit));
}

} // namespace Util
