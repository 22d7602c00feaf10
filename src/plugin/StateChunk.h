#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

/// The byte form of an instance's saved state: the 32-bit length of the state text (the machine's
/// order, little-endian here), then the text as one zlib stream. Pure functions; any thread.
namespace StateChunk {

/// zlib cannot expand a stream by more than this factor, so a claimed length beyond it is a lie.
constexpr std::uint64_t kMaxInflateRatio = 1032;
constexpr std::uint32_t kHeaderBytes = 4;

/// The compressed text, or nothing when zlib fails.
std::optional<std::vector<std::uint8_t>> Compress(const std::string& text);
/// The whole chunk: header and compressed text; nothing when compression fails.
std::optional<std::vector<std::uint8_t>> Encode(const std::string& text);
/// The state text of a chunk, `length` bytes long. Nothing for a chunk shorter than its header, a claimed
/// length beyond what its stream could yield, or any zlib error (a cut or damaged stream, or one that
/// yields more than it claimed). A stream that yields less leaves zeros at the end; bytes after the end of
/// the stream are ignored.
std::optional<std::string> Decode(std::span<const std::uint8_t> chunk);

} // namespace StateChunk
