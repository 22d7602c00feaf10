#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Small WAV and AIFF files put together byte by byte, so that each test shows exactly what the reader meets.
namespace AudioFixtures {

inline void putLE(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char(i < 8 ? (value >> (8 * i)) & 0xFF : 0);
}

inline void putBE(std::string& out, uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out += char(i < 8 ? (value >> (8 * i)) & 0xFF : 0);
}

/// A chunk: id, little-endian size and body, with a pad byte after an odd body when `pad` is set.
inline std::string riffChunk(const std::string& id, const std::string& body, bool pad = true)
{
    std::string out = id;
    putLE(out, body.size(), 4);
    out += body;
    if (pad && (body.size() & 1))
        out += '\0';
    return out;
}

/// The same with a declared size that need not match the body.
inline std::string riffChunkSized(const std::string& id, uint32_t declared, const std::string& body)
{
    std::string out = id;
    putLE(out, declared, 4);
    return out + body;
}

/// A plain format chunk body of 16 bytes.
inline std::string wavFormatBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits)
{
    std::string body;
    const uint32_t blockAlign = channels * ((bits + 7) / 8);
    putLE(body, tag, 2);
    putLE(body, channels, 2);
    putLE(body, rate, 4);
    putLE(body, rate * blockAlign, 4);
    putLE(body, blockAlign, 2);
    putLE(body, bits, 2);
    return body;
}

/// An extensible format chunk body whose sub-format starts with `subFormat` and ends in the usual tail.
inline std::string wavExtensibleBody(
    uint16_t channels, uint32_t rate, uint16_t bits, uint32_t subFormat, uint16_t extensionSize = 22)
{
    std::string body = wavFormatBody(0xFFFE, channels, rate, bits);
    putLE(body, extensionSize, 2);
    putLE(body, bits, 2);
    putLE(body, channels == 2 ? 3 : 4, 4);
    putLE(body, subFormat, 4);
    body += std::string("\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 12);
    return body;
}

inline std::string riffFile(const std::string& chunks, const std::string& container = "RIFF")
{
    std::string out = container;
    putLE(out, 4 + chunks.size(), 4);
    return out + "WAVE" + chunks;
}

inline std::string wavFile(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data)
{
    return riffFile(riffChunk("fmt ", wavFormatBody(tag, channels, rate, bits)) + riffChunk("data", data));
}

/// The 80-bit extended float of an AIFF common chunk, for whole rates.
inline std::string extended(uint32_t rate)
{
    std::string out;
    if (rate == 0) {
        putBE(out, 0, 10);
        return out;
    }
    int exponent = 31;
    uint64_t mantissa = rate;
    while (!(mantissa & 0x80000000u)) {
        mantissa <<= 1;
        --exponent;
    }
    putBE(out, 16383 + exponent, 2);
    putBE(out, mantissa, 4);
    putBE(out, 0, 4);
    return out;
}

inline std::string aiffChunk(const std::string& id, const std::string& body, bool pad = true)
{
    std::string out = id;
    putBE(out, body.size(), 4);
    out += body;
    if (pad && (body.size() & 1))
        out += '\0';
    return out;
}

inline std::string commonBody(
    int16_t channels, uint32_t frames, int16_t bits, uint32_t rate, const std::string& compression = "")
{
    std::string body;
    putBE(body, uint16_t(channels), 2);
    putBE(body, frames, 4);
    putBE(body, uint16_t(bits), 2);
    body += extended(rate);
    if (!compression.empty())
        body += compression + std::string("\0", 1) + std::string("\0", 1); // type and an empty name
    return body;
}

inline std::string soundBody(const std::string& samples, uint32_t offset = 0)
{
    std::string body;
    putBE(body, offset, 4);
    putBE(body, 0, 4);
    return body + std::string(offset, '\0') + samples;
}

inline std::string formFile(const std::string& chunks, const std::string& type = "AIFF")
{
    std::string out = "FORM";
    putBE(out, 4 + chunks.size(), 4);
    return out + type + chunks;
}

inline std::string aiffFile(int16_t channels, uint32_t frames, int16_t bits, uint32_t rate, const std::string& samples)
{
    return formFile(
        aiffChunk("COMM", commonBody(channels, frames, bits, rate)) + aiffChunk("SSND", soundBody(samples)));
}

/// 16-bit samples in the given byte order.
inline std::string samples16(const std::vector<int16_t>& values, bool bigEndian)
{
    std::string out;
    for (int16_t v : values)
        bigEndian ? putBE(out, uint16_t(v), 2) : putLE(out, uint16_t(v), 2);
    return out;
}

/// The value of sample i of `ramp`.
inline int16_t rampValue(int i) { return int16_t(i * 311 - 7000); }

/// `count` little-endian 16-bit samples of a simple ramp.
inline std::string ramp(int count)
{
    std::vector<int16_t> values;
    for (int i = 0; i < count; ++i)
        values.push_back(rampValue(i));
    return samples16(values, false);
}

} // namespace AudioFixtures
