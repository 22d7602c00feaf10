#pragma once

#include "audio/decode/Stream.h"
#include "base/File.h"

#include <map>
#include <vector>

namespace Audio::Decode {

/// A chunk that a parser kept for others to read.
struct ChunkRecord {
    uint32_t id = 0;
    uint64_t position = 0; ///< file offset of the body
    uint32_t size = 0; ///< the bytes to read: as declared (WAVE), or with the pad byte the file holds (AIFF)
    bool afterData = false; ///< it follows the sound data
};

/// What the stream decoders of our two chunked formats share: the file, the parsed format and the frame
/// position, the kept chunks, the markers once assembled, and the reads of stored frames from one run of
/// sound data. A format's decoder parses its header into these members on `Sync` and converts the stored
/// samples; samples of a big-endian format are made little-endian as they are read. One thread at a time.
class ChunkStream : public Stream {
public:
    ~ChunkStream() override;

    Result<StreamFormat> GetFormat() override { return Sync(); }
    StreamFormat Format() override { return format_; }
    uint32_t GetTotalFrames() override { return uint32_t(totalFrames_); }
    bool IsTruncated() override { return truncated_; }
    uint32_t GetPosition() override { return uint32_t(position_); }
    uint32_t GetRemainingFrames() override;
    Result<> Seek(uint32_t frame) override;

    Result<> ReadFloatInterleaved(uint32_t frames, float* out, uint32_t* framesRead) override;
    Result<> ReadInt16Interleaved(uint32_t frames, int16_t* out, uint32_t* framesRead) override;
    Result<> ReadFloatDeinterleaved(uint32_t frames, float* const* out, uint32_t* framesRead) override;
    Result<> ReadInt16Deinterleaved(uint32_t frames, int16_t* const* out, uint32_t* framesRead) override;
    Result<> ReadRawInterleaved(uint32_t frames, uint8_t* out, uint32_t* framesRead) override;

    uint32_t GetChunkCount() override { return uint32_t(chunks_.size()); }
    void GetChunkInfo(uint32_t index, uint32_t* id, bool* afterData) override;
    Result<> ReadChunk(uint32_t index, std::vector<uint8_t>& out) override;
    bool HasChunk(uint32_t id) override;
    Result<> ReadChunkById(uint32_t id, std::vector<uint8_t>& out) override;
    Result<> GetMarkers(std::vector<MarkerRecord>& out) override;
    Result<> Close() override;

    /// `size` bytes of the file at `offset`. The size comes from the file, so it is refused when the file holds
    /// fewer bytes from the offset on, before anything is allocated. The file offset is kept.
    Result<> ReadBytes(uint64_t offset, uint32_t size, std::vector<uint8_t>& out);

protected:
    /// `byteOrder` is the file's order for typed reads: 1 little-endian, 2 big-endian.
    ChunkStream(const String& path, int byteOrder);

    BadFormatError error(const char* messageTemplate, int code = 0) const
    {
        return BadFormatError(messageTemplate, path_, code);
    }
    /// Clears what an earlier parse found, for a new one.
    void resetParse();
    /// A chunk header as a walk over the chunks meets it.
    struct ChunkHeader {
        uint32_t id = 0;
        uint32_t declared = 0; ///< the size field, in the file's byte order
        bool found = false; ///< false when fewer than four bytes were left for either field: the walk ends
    };
    /// The chunk header at the file offset.
    Result<> readChunkHeader(ChunkHeader& header);
    uint64_t frameBytes() const { return uint64_t(format_.channels) * format_.bytesPerSample; }
    /// The common start of every read: the count clamped to the frames left and to one transfer, and the stored
    /// bytes of those frames, little-endian, in `destination` (the interleaved scratch when null).
    Result<> readStored(
        uint32_t requested, const char* notSyncedMessage, uint32_t* framesRead, uint8_t* destination, uint32_t& frames);
    const uint8_t* stored() const noexcept { return interleavedScratch_.data(); }
    /// Whether the format's stored samples are read as floats, and as 16-bit integers.
    virtual bool readsAsFloat() const = 0;
    virtual bool readsAsInt16() const = 0;
    /// The text of the error that refuses a read for want of a conversion to floats, or to 16-bit integers.
    virtual const char* unsupportedText(bool toInt16) const = 0;
    BadFormatError unsupported(bool toInt16, uint32_t frames);
    /// Puts the file's markers into `markers`, keyed by their identifiers; called once a read succeeds.
    virtual Result<> collectMarkers(std::map<uint32_t, MarkerRecord>& markers) = 0;

    String path_;
    Util::File file_;
    bool synced_ = false;
    bool truncated_ = false;
    bool bigEndian_ = false; ///< the stored samples' byte order
    StreamFormat format_;
    uint64_t position_ = 0;
    uint64_t totalFrames_ = 0;
    checked_value<uint64_t> dataStart_;
    std::vector<ChunkRecord> chunks_;

private:
    std::map<uint32_t, MarkerRecord> markers_;
    std::vector<uint8_t> interleavedScratch_;
    std::vector<uint8_t> splitScratch_;
    std::vector<float> floatScratch_; ///< 24-bit and float samples on their way to 16-bit integers
};

} // namespace Audio::Decode
