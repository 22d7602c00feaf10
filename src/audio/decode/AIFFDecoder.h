#pragma once

#include "audio/decode/Stream.h"
#include "base/File.h"

#include <map>
#include <vector>

namespace Audio::Decode::AIFF {

/// True when `bytes` begin like an AIFF file, or an AIFC one when `acceptAIFC` is set.
bool CheckHeader(const uint8_t* bytes, size_t count, bool acceptAIFC);

/// A chunk that the parser kept for others to read.
struct ChunkRecord {
    uint32_t id = 0;
    uint32_t position = 0; ///< file offset of the body
    uint32_t size = 0; ///< effective size, pad byte included when the file holds it
    bool afterSoundData = false;
};

/// An application chunk: its signature and where its data lies.
struct AppChunkRecord {
    uint32_t signature = 0;
    uint32_t position = 0; ///< file offset right after the signature
    uint32_t size = 0;
};

/// The stream decoder of AIFF and AIFC files: walks the chunks once on `Sync`, then serves positioned reads of
/// whole frames as floats, 16-bit integers or little-endian raw samples. One thread at a time.
class Decoder final : public Stream {
public:
    explicit Decoder(const String& path);
    ~Decoder() override;

    int GetFileType() override { return 3; }
    Result<StreamFormat> Sync() override;
    Result<StreamFormat> GetFormat() override { return Sync(); }
    StreamFormat Format() override { return format_; }
    uint32_t GetTotalFrames() override { return totalFrames_; }
    bool IsTruncated() override { return truncated_; }
    uint32_t GetPosition() override { return position_; }
    uint32_t GetRemainingFrames() override
    {
        return synced_ && totalFrames_ > position_ ? totalFrames_ - position_ : 0;
    }
    Result<> Seek(uint32_t frame) override;

    /// There is no double reading of these files: refused as an unsupported conversion.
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
    bool HasAppChunk(uint32_t signature) override;
    Result<> ReadAppChunk(uint32_t signature, std::vector<uint8_t>& out) override;
    Result<> GetMarkers(std::vector<MarkerRecord>& out) override;
    Result<> Close() override;

    /// `size` bytes of the file at `offset`, no more than the file holds from there.
    Result<> ReadBytes(uint32_t offset, uint32_t size, std::vector<uint8_t>& out);

    const std::vector<uint32_t>& GetTransientPositions() const noexcept { return transients_; }
    checked_value<uint32_t> GetBeatCount() const noexcept { return beatCount_; }

private:
    BadFormatError error(const char* messageTemplate) const { return BadFormatError(messageTemplate, path_); }
    Result<> parseCommon(bool isAIFC, uint64_t size);
    Result<> parseSoundData(uint64_t size);
    Result<> parseApplication(uint64_t body, uint64_t size, bool afterSound);
    Result<> parseLoop(uint64_t size);
    Result<> parseTransients(uint64_t size);
    Result<> readMarkers(std::map<uint16_t, MarkerRecord>& markers);
    Result<> readComments(std::map<uint16_t, MarkerRecord>& markers);
    Result<> applyRegions(std::map<uint16_t, MarkerRecord>& markers);
    /// `length` bytes of text as a String that ends at the first zero byte.
    Result<String> readText(uint32_t length);
    uint64_t frameBytes() const { return uint64_t(format_.channels) * uint64_t(std::max(sampleBits_ + 7, 0) / 8); }
    Result<> reposition();
    /// Checks the common preamble of a read and clamps the count; false in `go` when nothing is to be read.
    Result<> begin(uint32_t& frames, uint32_t* framesRead, const char* notSyncedMessage, bool clamp, bool& go);
    Result<> unsupported(uint32_t frames) const;

    String path_;
    Util::File file_;
    bool synced_ = false;
    StreamFormat format_;
    uint32_t position_ = 0;
    uint32_t totalFrames_ = 0;
    int32_t sampleBits_ = 0;
    bool bigEndian_ = false;
    bool truncated_ = false;
    checked_value<uint64_t> dataStart_;
    checked_value<uint64_t> dataSize_;
    std::vector<ChunkRecord> chunks_;
    std::map<uint16_t, MarkerRecord> markers_;
    std::vector<AppChunkRecord> appChunks_;
    std::vector<uint8_t> interleavedScratch_;
    std::vector<uint8_t> splitScratch_;
    checked_value<uint32_t> beatCount_;
    checked_value<uint32_t> timeSignatureNumerator_;
    checked_value<uint32_t> timeSignatureDenominator_;
    std::vector<uint32_t> transients_;
};

} // namespace Audio::Decode::AIFF
