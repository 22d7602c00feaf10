#pragma once

#include "audio/decode/Stream.h"
#include "base/File.h"

#include <map>
#include <vector>

namespace Audio::Decode::WAV {

/// True when `bytes` begin like a RIFF or RF64 WAVE file.
bool CheckHeader(const uint8_t* bytes, size_t count);

/// A chunk that the parser kept for others to read.
struct ChunkRecord {
    uint32_t id = 0;
    uint32_t size = 0; ///< as declared
    uint64_t position = 0; ///< file offset of the body
    bool afterData = false;
};

/// The stream decoder of RIFF and RF64 WAVE files: walks the chunks once on `Sync`, then serves positioned
/// reads of whole frames converted to the type asked for. One thread at a time.
class Decoder final : public Stream {
public:
    explicit Decoder(const String& path);
    ~Decoder() override;

    int GetFileType() override { return 2; }
    Result<StreamFormat> Sync() override;
    Result<StreamFormat> GetFormat() override { return Sync(); }
    StreamFormat Format() override { return format_; }
    uint32_t GetTotalFrames() override { return uint32_t(totalFrames_); }
    bool IsTruncated() override { return truncated_; }
    uint32_t GetPosition() override { return uint32_t(position_); }
    uint32_t GetRemainingFrames() override;
    Result<> Seek(uint32_t frame) override;

    Result<> ReadFloatInterleaved(uint32_t frames, double* out, uint32_t* framesRead) override;
    Result<> ReadFloatDeinterleaved(uint32_t frames, float* const* out, uint32_t* framesRead) override;
    Result<> ReadFloatInterleaved(uint32_t frames, float* out, uint32_t* framesRead) override;
    Result<> ReadInt16Deinterleaved(uint32_t frames, int16_t* const* out, uint32_t* framesRead) override;
    Result<> ReadInt16Interleaved(uint32_t frames, int16_t* out, uint32_t* framesRead) override;
    Result<> ReadRawInterleaved(uint32_t frames, uint8_t* out, uint32_t* framesRead) override;

    uint32_t GetChunkCount() override { return uint32_t(chunks_.size()); }
    void GetChunkInfo(uint32_t index, uint32_t* id, bool* afterData) override;
    Result<> ReadChunk(uint32_t index, std::vector<uint8_t>& out) override;
    bool HasChunk(uint32_t id) override;
    Result<> ReadChunkById(uint32_t id, std::vector<uint8_t>& out) override;
    bool HasAppChunk(uint32_t signature) override { return HasChunk(signature); }
    Result<> ReadAppChunk(uint32_t signature, std::vector<uint8_t>& out) override
    {
        return ReadChunkById(signature, out);
    }
    Result<> GetMarkers(std::vector<MarkerRecord>& out) override;
    Result<> Close() override;

    /// The originator reference of the broadcast extension; empty without one.
    Result<> GetOriginatorReference(String& out);
    /// `size` bytes of the file at `offset`, no more than the file holds from there. The file offset is kept.
    Result<> ReadBytes(uint64_t offset, uint32_t size, std::vector<uint8_t>& out);
    const std::vector<uint8_t>& GetBroadcastExtension() const noexcept { return broadcastExtension_; }

private:
    BadFormatError error(const char* messageTemplate, int code = 0) const
    {
        return BadFormatError(messageTemplate, path_, code);
    }
    Result<> parseFormat(uint32_t declaredSize);
    Result<> parseCuePoints(uint32_t declaredSize, std::map<uint32_t, MarkerRecord>& markers);
    /// True in `wasLabels` when the list was an associated-data list.
    Result<> parseList(uint32_t declaredSize, std::map<uint32_t, MarkerRecord>& markers, bool& wasLabels);
    uint64_t frameBytes() const { return uint64_t(format_.channels) * format_.bytesPerSample; }
    /// The common start of every read: the clamped count, and the stored bytes of those frames.
    Result<> readStored(
        uint32_t requested, const char* notSyncedMessage, uint32_t* framesRead, uint8_t* destination, uint32_t& frames);
    Result<> readFloats(uint32_t frames, float* out, uint32_t* framesRead);
    Result<> readInt16(uint32_t frames, int16_t* out, uint32_t* framesRead);

    String path_;
    Util::File file_;
    bool synced_ = false;
    bool truncated_ = false;
    StreamFormat format_;
    uint64_t position_ = 0;
    uint64_t totalFrames_ = 0;
    checked_value<uint64_t> dataStart_;
    checked_value<uint64_t> dataLength_;
    std::vector<uint8_t> broadcastExtension_;
    std::vector<ChunkRecord> chunks_;
    std::map<uint32_t, MarkerRecord> markers_;
    std::vector<uint8_t> interleavedScratch_;
    std::vector<uint8_t> deinterleaveScratch_;
};

} // namespace Audio::Decode::WAV
