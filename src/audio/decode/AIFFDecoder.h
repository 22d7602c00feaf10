#pragma once

#include "audio/decode/ChunkStream.h"

namespace Audio::Decode::AIFF {

/// An application chunk: its signature and where its data lies.
struct AppChunkRecord {
    uint32_t signature = 0;
    uint64_t position = 0; ///< file offset right after the signature
    uint32_t size = 0;
};

/// The stream decoder of AIFF and AIFC files: walks the chunks once on `Sync`, then serves positioned reads of
/// whole frames as floats, 16-bit integers or little-endian raw samples. One thread at a time.
class Decoder final : public ChunkStream {
public:
    explicit Decoder(const String& path);

    int GetFileType() override { return 3; }
    Result<StreamFormat> Sync() override;

    /// There is no double reading of these files: refused as an unsupported conversion.
    using ChunkStream::ReadFloatInterleaved;
    Result<> ReadFloatInterleaved(uint32_t frames, double* out, uint32_t* framesRead) override;

    bool HasAppChunk(uint32_t signature) override;
    Result<> ReadAppChunk(uint32_t signature, std::vector<uint8_t>& out) override;

    const std::vector<uint32_t>& GetTransientPositions() const noexcept { return transients_; }
    checked_value<uint32_t> GetBeatCount() const noexcept { return beatCount_; }

private:
    bool readsAsFloat() const override
    {
        const uint32_t width = format_.bytesPerSample;
        return format_.isFloat ? width == 4 : width >= 2 && width <= 4;
    }
    bool readsAsInt16() const override
    {
        return !format_.isFloat && (format_.bytesPerSample == 2 || format_.bytesPerSample == 3);
    }
    const char* unsupportedText(bool toInt16) const override;
    Result<> parseCommon(bool isAIFC, uint64_t size);
    Result<> parseSoundData(uint64_t size);
    Result<> parseApplication(uint64_t body, uint64_t size, bool afterSound);
    Result<> parseLoop(uint64_t size);
    Result<> parseTransients(uint64_t size);
    Result<> collectMarkers(std::map<uint32_t, MarkerRecord>& markers) override;
    Result<> readMarkers(std::map<uint32_t, MarkerRecord>& markers);
    Result<> readComments(std::map<uint32_t, MarkerRecord>& markers);
    Result<> applyRegions(std::map<uint32_t, MarkerRecord>& markers);
    /// `length` bytes of text as a String that ends at the first zero byte.
    Result<String> readText(uint32_t length);

    checked_value<uint64_t> dataSize_;
    std::vector<AppChunkRecord> appChunks_;
    checked_value<uint32_t> beatCount_;
    checked_value<uint32_t> timeSignatureNumerator_;
    checked_value<uint32_t> timeSignatureDenominator_;
    std::vector<uint32_t> transients_;
};

} // namespace Audio::Decode::AIFF
