#pragma once

#include "base/DataStream.h"

#include <memory>

namespace Util {

class File;

/// A `DataStream` straight on an open file: the same bytes as a `ByteStream` for the same calls, with the
/// file's own position and no buffer beyond the file's. Each value is one read or write of its width, so
/// callers that move many values use the block operations. The file's failures become
/// `Util::Exception::DataStreamIO` carrying the file error's text. One thread at a time.
class FileStream final : public BasicDataStream {
public:
    /// Opens `path` with `File::OpenFlags` (OpenRead to read, OpenWrite to write); throws when it cannot, and
    /// then leaves nothing open.
    FileStream(const String& path, std::uint32_t openFlags);
    /// Closes the file.
    ~FileStream() override;

    /// `AtEnd` is true only after a read ran into the end of the file.
    TESSALY_DATA_STREAM_OVERRIDES

private:
    template <typename T> void ExtractValue(T& value);
    template <typename T> void InsertValue(T value);

    std::unique_ptr<File> file_;
};

} // namespace Util
