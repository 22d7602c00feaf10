#pragma once

#include "base/DataStream.h"

#include <memory>

namespace Util {

class File;

/// A `DataStream` straight on an open file: the same bytes as a `ByteStream` for the same calls, with the
/// file's own position and no buffer beyond the file's. Each value is one read or write of its width, so
/// callers that move many values use the block operations. The file's failures become
/// `Util::Exception::DataStreamIO` carrying the file error's text. One thread at a time.
class FileStream final : public DataStream {
public:
    /// Opens `path` with `File::OpenFlags` (OpenRead to read, OpenWrite to write); throws when it cannot, and
    /// then leaves nothing open.
    FileStream(const String& path, std::uint32_t openFlags);
    /// Closes the file.
    ~FileStream() override;

    int GetByteOrder() const override { return byteOrder_; }
    void SetByteOrder(int mode) override { byteOrder_ = mode; }
    bool GetStringLengthPrefix() const override { return lengthPrefix_; }
    void SetStringLengthPrefix(bool prefix) override { lengthPrefix_ = prefix; }

#define TESSALY_FILE_STREAM_TYPED(Type, Name)                                                                          \
    DataStream& Extract(Type& value) override;                                                                         \
    Type Extract##Name() override;                                                                                     \
    DataStream& Insert(Type value) override;
    TESSALY_DATA_STREAM_TYPES(TESSALY_FILE_STREAM_TYPED)
#undef TESSALY_FILE_STREAM_TYPED

    DataStream& ExtractString(String& value) override;
    DataStream& ExtractBytes(std::vector<std::uint8_t>& bytes) override;
    void Read(std::uint32_t count, void* destination) override;
    DataStream& InsertString(const String& value) override;
    DataStream& InsertBytes(const std::vector<std::uint8_t>& bytes) override;
    void Write(std::uint32_t count, const void* source) override;

    /// True only after a read ran into the end of the file.
    bool AtEnd() const override;
    std::uint32_t GetPosition() const override;
    std::uint32_t GetSize() const override;
    std::uint32_t GetRemaining() const override;
    void SetPosition(std::uint64_t position) override;
    void Skip(std::uint32_t count) override;

private:
    template <typename T>
    void ExtractValue(T& value);
    template <typename T>
    void InsertValue(T value);

    std::unique_ptr<File> file_;
    int byteOrder_ = kByteOrderLittle;
    bool lengthPrefix_ = true;
};

} // namespace Util
