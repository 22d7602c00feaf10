/*
 * Reads byte ranges from, and closes, a file that a decoder holds open, passing on the file's own
 * error when an operation fails.
 */
#include "audio/decode/FileAccess.h"

namespace Audio::Decode::FileAccess {

Result<> ReadBytes(Util::File& file, const String& path, uint64_t offset, uint32_t size, std::vector<uint8_t>& out)
{
    const uint64_t fileSize = file.Size().m_val;
    // An offset beyond the end gives 0 instead of wrapping around: in a file of 100 bytes, offset
    // 90 leaves 10 and offset 120 leaves none.
    const uint64_t available = fileSize > offset ? fileSize - offset : 0;
    if (size > available)
        return BadFormatError("Read of %1 bytes at %2 runs past the end of the file", path).AddArg(size).AddArg(offset);
    // The sample reads position themselves, but other callers may rely on the offset staying where it was.
    const uint64_t before = file.Tell().m_val;
    if (auto moved = file.Seek(offset); !moved)
        return moved.GetError();
    out.resize(size);
    if (auto read = file.Read(out.data(), size); !read)
        return read.GetError();
    if (auto back = file.Seek(before); !back)
        return back.GetError();
    return {};
}

Result<> Close(Util::File& file, bool& synced)
{
    if (auto closed = file.Close(); !closed)
        return closed.GetError();
    synced = false;
    return {};
}

} // namespace Audio::Decode::FileAccess
