#pragma once

#include "audio/decode/ChunkStream.h"

namespace Audio::Decode::WAV {

/// The stream decoder of RIFF and RF64 WAVE files: walks the chunks once on `Sync`, then serves positioned
/// reads of whole frames converted to the type asked for. One thread at a time.
class Decoder final : public ChunkStream {
public:
    explicit Decoder(const String& path);

    int GetFileType() override { return 2; }
    Result<StreamFormat> Sync() override;

    using ChunkStream::ReadFloatInterleaved;
    Result<> ReadFloatInterleaved(uint32_t frames, double* out, uint32_t* framesRead) override;

    bool HasAppChunk(uint32_t signature) override { return HasChunk(signature); }
    Result<> ReadAppChunk(uint32_t signature, std::vector<uint8_t>& out) override
    {
        return ReadChunkById(signature, out);
    }

    /// The originator reference of the broadcast extension; empty without one.
    Result<> GetOriginatorReference(String& out);
    const std::vector<uint8_t>& GetBroadcastExtension() const noexcept { return broadcastExtension_; }

private:
    bool readsAsFloat() const override
    {
        const uint32_t width = format_.bytesPerSample;
        return format_.isFloat ? width == 4 : width >= 1 && width <= 4;
    }
    bool readsAsInt16() const override
    {
        const uint32_t width = format_.bytesPerSample;
        return format_.isFloat ? width == 4 : width == 2 || width == 3;
    }
    const char* unsupportedText(bool toInt16) const override;
    Result<> parseFormat(uint32_t declaredSize);
    Result<> collectMarkers(std::map<uint32_t, MarkerRecord>& markers) override;
    Result<> parseCuePoints(uint32_t declaredSize, std::map<uint32_t, MarkerRecord>& markers);
    /// True in `wasLabels` when the list was an associated-data list.
    Result<> parseList(uint32_t declaredSize, std::map<uint32_t, MarkerRecord>& markers, bool& wasLabels);

    checked_value<uint64_t> dataLength_;
    std::vector<uint8_t> broadcastExtension_;
};

} // namespace Audio::Decode::WAV
