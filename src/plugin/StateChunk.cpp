#include "plugin/StateChunk.h"

#include <zlib.h>

#include <cstring>

namespace StateChunk {

std::optional<std::vector<std::uint8_t>> Compress(const std::string& text)
{
    uLongf length = compressBound(static_cast<uLong>(text.size()));
    std::vector<std::uint8_t> out(length);
    if (compress(out.data(), &length, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()))
        != Z_OK)
        return std::nullopt;
    out.resize(length);
    return out;
}

std::optional<std::vector<std::uint8_t>> Encode(const std::string& text)
{
    std::optional<std::vector<std::uint8_t>> compressed = Compress(text);
    if (!compressed || text.size() > UINT32_MAX)
        return std::nullopt;
    std::vector<std::uint8_t> chunk(kHeaderBytes + compressed->size());
    const std::uint32_t length = static_cast<std::uint32_t>(text.size());
    std::memcpy(chunk.data(), &length, kHeaderBytes);
    std::memcpy(chunk.data() + kHeaderBytes, compressed->data(), compressed->size());
    return chunk;
}

std::optional<std::string> Decode(std::span<const std::uint8_t> chunk)
{
    if (chunk.size() < kHeaderBytes)
        return std::nullopt;
    std::uint32_t length = 0;
    std::memcpy(&length, chunk.data(), kHeaderBytes);
    const std::uint64_t streamBytes = chunk.size() - kHeaderBytes;
    // Refuse before allocating: a damaged header must not make us reserve gigabytes.
    if (length > streamBytes * kMaxInflateRatio)
        return std::nullopt;
    std::string text(length, '\0');
    uLongf produced = length;
    uLong consumed = static_cast<uLong>(streamBytes);
    // A host may keep the chunk in a larger buffer, so bytes after the end of the stream are passed over; a
    // stream that gives less than the stated length leaves zeros, which the state reader takes as the end of
    // the text. A damaged stream is told apart by zlib itself: its checksum, or an end it never reaches.
    if (uncompress2(reinterpret_cast<Bytef*>(text.data()), &produced, chunk.data() + kHeaderBytes, &consumed) != Z_OK)
        return std::nullopt;
    return text;
}

} // namespace StateChunk
