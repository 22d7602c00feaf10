#pragma once

// Builds and inspects PNG files byte by byte from the file format's own rules, so the image code is checked
// against files it did not write.

#include "support/CommandOutput.h"

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace PNGTestFile {

using Bytes = std::vector<std::uint8_t>;

/// Whether the independent checker finds nothing wrong with the file.
inline bool pngcheckAccepts(const std::string& path)
{
    return TestSupport::commandOutput("pngcheck " + TestSupport::shellQuoted(path) + " 2>&1").rfind("OK:", 0) == 0;
}

inline void putU32(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline std::uint32_t getU32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

inline void putChunk(Bytes& out, const char* type, const Bytes& data)
{
    putU32(out, static_cast<std::uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    putU32(out, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

struct Image {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint8_t bitDepth = 8;
    std::uint8_t colourType = 2; // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    std::vector<Bytes> rows; // packed samples, without the filter byte
    Bytes palette; // RGB triples
    Bytes transparency; // tRNS chunk contents, empty for none
};

inline Bytes encode(const Image& image)
{
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    putU32(header, image.width);
    putU32(header, image.height);
    header.insert(header.end(), {image.bitDepth, image.colourType, 0, 0, 0});
    putChunk(out, "IHDR", header);
    if (!image.palette.empty())
        putChunk(out, "PLTE", image.palette);
    if (!image.transparency.empty())
        putChunk(out, "tRNS", image.transparency);
    Bytes raw;
    for (const Bytes& row : image.rows) {
        raw.push_back(0); // filter None
        raw.insert(raw.end(), row.begin(), row.end());
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedSize);
    compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(packedSize);
    putChunk(out, "IDAT", packed);
    putChunk(out, "IEND", {});
    return out;
}

struct Chunk {
    std::string type;
    Bytes data;
};

/// The file's chunks in order; empty when the signature or a length is wrong.
inline std::vector<Chunk> chunks(const Bytes& file)
{
    std::vector<Chunk> result;
    if (file.size() < 8 || file[1] != 'P')
        return result;
    std::size_t at = 8;
    while (at + 12 <= file.size()) {
        const std::uint32_t length = getU32(&file[at]);
        if (at + 12 + length > file.size())
            return {};
        result.push_back(
            {std::string(file.begin() + static_cast<long>(at) + 4, file.begin() + static_cast<long>(at) + 8),
                Bytes(file.begin() + static_cast<long>(at) + 8, file.begin() + static_cast<long>(at + 8 + length))});
        at += 12 + length;
    }
    return result;
}

inline const Chunk* find(const std::vector<Chunk>& list, const char* type)
{
    for (const Chunk& chunk : list)
        if (chunk.type == type)
            return &chunk;
    return nullptr;
}

} // namespace PNGTestFile
