/*
 * Parses RIFF and RF64 headers into the format members and the list of sample runs that the base
 * class reads from. `parseHeader` checks the file header, takes the 64-bit data size from an RF64
 * file, then calls `parseFormat` and `collectDataChunks` in that order, because run lengths are
 * counted in frames of the parsed format. The steps share `parsePosition_`, the offset of the next
 * header byte to read. `findChunk` leaves it just behind a matching id, so its caller reads the
 * size field.
 */
#include "audio/clip/WAVDecoder.h"

#include "audio/WAVHeader.h"
#include "audio/WaveGuid.h"

namespace Kestrel::Decode::WAV {

using namespace Audio::WAVHeader;

// The parse starts in the body, when the base is complete and the virtual `parseHeader` resolves
// to this class.
Decoder::Decoder(const String& path, Result& result, const std::vector<int32_t>& extraDataIds)
    : FileDecoder(path, extraDataIds, {kErrorStartBeyondEnd, kErrorNoChunkAtStart, kErrorRequestPastEnd})
{
    result = parseOpened();
}

// A declared chunk size can carry `parsePosition_` past the end; the result is then 0, where a
// plain subtraction would wrap to a huge number.
uint64_t Decoder::bytesLeft()
{
    const uint64_t size = file_.GetSize();
    return parsePosition_ < size ? size - parsePosition_ : 0;
}

// The position moves only after a full read, so a message built after a failure names the offset
// where the read began.
bool Decoder::readAt(uint32_t count, void* buffer)
{
    if (!file_.Read(count, buffer, parsePosition_, nullptr))
        return false;
    parsePosition_ += count;
    return true;
}

// Steps over chunks until the id matches, or with `orExtra` one of the extra ids. Each chunk
// passed takes at least its 8 header bytes, so the loop ends even on chunks of size zero.
bool Decoder::findChunk(uint32_t id, bool orExtra)
{
    for (;;) {
        if (bytesLeft() <= 3)
            return false;
        uint8_t idBytes[4];
        if (!readAt(4, idBytes))
            return false;
        const uint32_t found = Audio::ReadBigEndian32(idBytes);
        if (found == id || (orExtra && isExtraId(found)))
            return true;

        if (bytesLeft() <= 3)
            return false;
        uint8_t sizeBytes[4];
        if (!readAt(4, sizeBytes))
            return false;
        uint64_t size = Audio::ReadLittleEndian32(sizeBytes);
        // The 32-bit field of an RF64 data chunk can hold a marker instead of a length. The real
        // size is needed here too, to step over such a chunk while looking for another.
        if (size == kSizeMeansDs64 && found == kData && isRF64_)
            size = ds64DataSize_;
        const uint64_t left = bytesLeft();
        if (size > left)
            return false;
        // Chunks start at even offsets: a size of 5 with 6 bytes left skips 6, but with only 5
        // left there is no pad byte to skip.
        if ((size & 1) && size + 1 <= left)
            ++size;
        parsePosition_ += size;
        if (!file_.Seek(parsePosition_))
            return false;
    }
}

Result Decoder::parseHeader()
{
    // A parse describes only the file it reads: nothing of an earlier file survives.
    resetFormat();
    ds64DataSize_ = 0;
    isRF64_ = false;
    parsePosition_ = 0;

    // Tested before reading, so that a file too short for a header counts as unacceptable and not
    // as unreadable.
    if (bytesLeft() < kHeaderBytes)
        return {Result::kUnacceptable,
            String("File size too small to contain a valid RIFF header: %1 bytes").Arg(bytesLeft())};
    uint8_t header[kHeaderBytes];
    if (!readAt(kHeaderBytes, header))
        return {Result::kUnreadable, String("Can't read RIFF header")};
    if (!CheckHeader(header, kHeaderBytes))
        return {Result::kUnacceptable, String("Invalid RIFF header")};

    if (Audio::ReadBigEndian32(header) == kRF64) {
        uint8_t chunkHeader[8];
        if (!readAt(8, chunkHeader))
            return {Result::kUnreadable, String("Can't read 'ds64' chunk")};
        if (Audio::ReadBigEndian32(chunkHeader) != kDs64)
            return {Result::kUnacceptable, String("Invalid RF64 header: missing 'ds64' chunk")};
        const uint32_t bodySize = Audio::ReadLittleEndian32(chunkHeader + 4);
        // The body is read into a buffer of fixed size, so this check has to come before the read
        // and must admit no size above `kDs64LargestBody`.
        if (!IsDs64BodySize(bodySize))
            return {Result::kUnacceptable, String("Invalid RF64 header: invalid size of 'ds64' chunk")};
        uint8_t body[kDs64LargestBody];
        if (!readAt(bodySize, body))
            return {Result::kUnreadable, String("Invalid RF64 header: can't read 'ds64' chunk")};
        ds64DataSize_ = Ds64DataSize(body);
        isRF64_ = true;
    }

    // `collectDataChunks` divides by the frame size; a successful `parseFormat` guarantees that it
    // is not zero.
    if (Result format = parseFormat(); format.code != Result::kOk)
        return format;
    return collectDataChunks();
}

Result Decoder::parseFormat()
{
    if (!findChunk(kFormat, false))
        return {Result::kUnacceptable, String("Cannot find format chunk")};
    uint8_t sizeBytes[4];
    if (!readAt(4, sizeBytes))
        return {Result::kUnacceptable, String("Can't read format chunk size at %1").Arg(parsePosition_)};
    const uint64_t declared = Audio::ReadLittleEndian32(sizeBytes);
    if (declared < kFormatBodyBytes)
        return {Result::kUnacceptable,
            String("Format chunk is %1 bytes, expected at least %2 bytes")
                .Arg(uint64_t(declared))
                .Arg(kFormatBodyBytes)};
    // Kept so that the end of the chunk can be worked out from its declared size, however much of
    // the body and extension is read below.
    const uint64_t bodyStart = parsePosition_;
    uint8_t body[kFormatBodyBytes];
    if (!readAt(kFormatBodyBytes, body))
        return {Result::kUnreadable, String("Can't read format chunk at %1").Arg(parsePosition_)};

    const FormatFields fields = ReadFormat(body);
    const uint16_t tag = fields.tag;
    bool isFloat = false;
    if (tag == kTagFloat) {
        isFloat = true;
    } else if (tag == kTagExtensible) {
        uint8_t extensionSize[2];
        if (!readAt(2, extensionSize))
            return {Result::kUnreadable, String("Reading extensible extra bytes failed at %1").Arg(parsePosition_)};
        const uint16_t extra = Audio::ReadLittleEndian16(extensionSize);
        if (extra < kExtensibleBytes)
            return {Result::kUnacceptable,
                String("Expected wave format extensible chunk, but only %1 extra bytes found").Arg(unsigned(extra))};
        uint8_t extension[kExtensibleBytes];
        if (!readAt(kExtensibleBytes, extension))
            return {
                Result::kUnreadable, String("Reading wave format extensible chunk failed at %1").Arg(parsePosition_)};
        const uint8_t* guid = extension + kExtensibleGuidOffset;
        const uint32_t subFormat = Audio::WaveGuid::SubFormat(guid);
        // Zero stands for a GUID that is not accepted. Any other result than `kFloat` is treated
        // as integer samples.
        if (subFormat == 0)
            return {Result::kUnacceptable,
                String("Invalid wave format extensible subtype GUID %1").Arg(Audio::WaveGuid::Text(guid))};
        isFloat = subFormat == Audio::WaveGuid::kFloat;
    } else if (tag != kTagPCM) {
        return {Result::kUnacceptable, String("Bad wave format tag: %1").Arg(int(int16_t(tag)))};
    }

    const uint16_t channels = fields.channels;
    const uint32_t rate = fields.sampleRate;
    const uint16_t bits = fields.bitsPerSample;
    if (channels == 0)
        return {Result::kUnacceptable, String("Invalid channel count: %1").Arg(unsigned(channels))};
    if (rate == 0)
        return {Result::kUnacceptable, String("Invalid sampling rate: %1").Arg(rate)};
    if (bits == 0)
        return {Result::kUnacceptable, String("Invalid bits per sample: %1").Arg(unsigned(bits))};
    channels_ = channels;
    sampleRate_ = float(rate);
    bitsPerSample_ = bits;
    // Rounds up to whole bytes: 12 bits take 2 bytes, 20 bits take 3 and 33 bits take 5, which the
    // next check refuses.
    bytesPerSample_ = (int32_t(bits) + 7) / 8;
    isFloat_ = isFloat;
    // Integers may take 1 to 4 bytes but floats exactly 4, so a float tag with 16 bits is refused.
    if (!((bytesPerSample_ >= 1 && bytesPerSample_ <= 3 && !isFloat) || bytesPerSample_ == 4))
        return {Result::kUnacceptable, String("Unsupported bit depth")};

    // An odd format chunk is followed by a pad byte; stepping over it keeps the next chunk's header in view.
    uint64_t after = bodyStart + declared;
    if ((declared & 1) && after < file_.GetSize())
        ++after;
    parsePosition_ = after;
    if (!file_.Seek(parsePosition_))
        return {Result::kUnacceptable, String("Can't read after the end of format chunk at %1").Arg(parsePosition_)};
    return {};
}

// Records each run in file order and adds its frames to `frames_`. Finding no run is not an error
// here: the list stays empty and the frame count 0.
Result Decoder::collectDataChunks()
{
    constexpr uint64_t kNextHeaderBytes = 8;
    const uint64_t frameBytes = uint64_t(bytesPerSample_) * channels_;
    while (findChunk(kData, true)) {
        // Fewer than 5 bytes cannot hold the size field and a sample byte. The next `findChunk`
        // then runs out of bytes, which ends the loop.
        if (bytesLeft() < 5)
            continue;
        uint8_t sizeBytes[4];
        if (!readAt(4, sizeBytes))
            return {Result::kUnreadable, String("Can't read data chunk size at %1").Arg(parsePosition_)};
        uint64_t size = Audio::ReadLittleEndian32(sizeBytes);
        if (size == kSizeMeansDs64 && isRF64_)
            size = ds64DataSize_;
        // The pad byte after an odd chunk is no audio, and a file that ends without it is not cut short.
        const uint64_t left = bytesLeft();
        // A size beyond the end of the file is cut to what is there, so the frames present stay
        // readable and the clip is marked as truncated.
        if (size > left) {
            truncated_ = true;
            size = left;
        }
        // Drops a partial frame at the end: 10 bytes of 4-byte frames give 2 frames and a run of 8
        // bytes. No frame can then straddle two runs.
        const uint64_t wholeFrames = size / frameBytes;
        frames_ += wholeFrames;
        dataChunks_.push_back({parsePosition_, wholeFrames * frameBytes});

        // The skip uses the full chunk size, not the shortened run. A 7-byte chunk with 20 bytes
        // left skips 8 and the search goes on; with 16 left only a bare header could follow, so
        // the loop stops.
        const uint64_t skip = size + ((size & 1) && size < left ? 1 : 0);
        if (left <= skip + kNextHeaderBytes)
            break;
        parsePosition_ += skip;
        if (!file_.Seek(parsePosition_))
            return {Result::kUnreadable, String("")};
    }
    // Leaves the stream at the first sample, so a read from frame 0 needs no seek.
    if (!dataChunks_.empty() && !file_.Seek(dataChunks_.front().start))
        return {Result::kUnreadable, String("")};
    return {};
}

} // namespace Kestrel::Decode::WAV
