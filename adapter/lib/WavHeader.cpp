#include "WavHeader.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace Adapter::WavHeader {

namespace {

// The header ends long before this; a float WAV of the sound library holds a format, fact and peak chunk.
constexpr std::size_t kHeaderReadBytes = 4096;
constexpr std::size_t kRiffHeaderBytes = 12;
constexpr std::size_t kChunkHeaderBytes = 8;
constexpr std::uint32_t kIntegerFormatBytes = 16;
constexpr std::uint32_t kExtendedFormatBytes = 18;
constexpr std::uint16_t kFloatFormatTag = 3;

std::uint32_t read32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }

void put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(std::uint8_t(value >> shift));
}

struct Chunk {
    std::size_t offset; // of its header
    std::size_t bytes; // header, body and pad byte
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

bool AddFormatExtension(const std::string& path)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "r+b"));
    if (!file)
        return false;
    std::vector<std::uint8_t> header(kHeaderReadBytes);
    header.resize(std::fread(header.data(), 1, header.size(), file.get()));
    if (header.size() < kRiffHeaderBytes || std::memcmp(header.data(), "RIFF", 4) != 0
        || std::memcmp(header.data() + 8, "WAVE", 4) != 0)
        return true;

    // The chunks from the format chunk to the data chunk, which must stay where it is.
    std::vector<Chunk> chunks;
    std::size_t at = kRiffHeaderBytes;
    std::size_t dataAt = 0;
    while (at + kChunkHeaderBytes <= header.size()) {
        if (std::memcmp(header.data() + at, "data", 4) == 0) {
            dataAt = at;
            break;
        }
        const std::size_t length = read32(header.data() + at + 4);
        const std::size_t bytes = kChunkHeaderBytes + length + (length & 1);
        if (at + bytes > header.size())
            return true;
        chunks.push_back({at, bytes});
        at += bytes;
    }
    if (dataAt == 0 || chunks.empty() || std::memcmp(header.data() + chunks.front().offset, "fmt ", 4) != 0)
        return true;
    const std::uint8_t* format = header.data() + chunks.front().offset;
    const std::uint16_t tag = std::uint16_t(format[8] | format[9] << 8);
    if (read32(format + 4) != kIntegerFormatBytes || tag != kFloatFormatTag)
        return true;

    std::vector<std::uint8_t> rebuilt(format, format + 4);
    put32(rebuilt, kExtendedFormatBytes);
    rebuilt.insert(rebuilt.end(), format + kChunkHeaderBytes, format + kChunkHeaderBytes + kIntegerFormatBytes);
    rebuilt.push_back(0); // the extension's size: none follows
    rebuilt.push_back(0);
    for (std::size_t i = 1; i < chunks.size(); ++i) {
        // The peak chunk only repeats what a reader can measure; it is the one given up for the room.
        if (std::memcmp(header.data() + chunks[i].offset, "PEAK", 4) == 0)
            continue;
        rebuilt.insert(rebuilt.end(), header.begin() + std::ptrdiff_t(chunks[i].offset),
            header.begin() + std::ptrdiff_t(chunks[i].offset + chunks[i].bytes));
    }
    const std::size_t room = dataAt - kRiffHeaderBytes;
    if (rebuilt.size() > room || (room - rebuilt.size() > 0 && room - rebuilt.size() < kChunkHeaderBytes))
        return true;
    if (const std::size_t padding = room - rebuilt.size(); padding > 0) {
        rebuilt.insert(rebuilt.end(), {'J', 'U', 'N', 'K'});
        put32(rebuilt, std::uint32_t(padding - kChunkHeaderBytes));
        rebuilt.resize(room, 0);
    }
    return std::fseek(file.get(), long(kRiffHeaderBytes), SEEK_SET) == 0
        && std::fwrite(rebuilt.data(), 1, rebuilt.size(), file.get()) == rebuilt.size() && std::fflush(file.get()) == 0;
}

} // namespace Adapter::WavHeader
