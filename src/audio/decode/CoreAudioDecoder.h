#pragma once

#include "audio/decode/Stream.h"

#include <memory>
#include <vector>

namespace Platform {
class SoundFile;
}

namespace Audio::Decode::CoreAudio {

/// Whether the platform's decoders open the file at `path`.
bool CanOpen(const String& path);

/// The stream decoder of every format that the platform decodes for us: 32-bit float frames, interleaved or per
/// channel. It has no integer or raw reads, no chunks and no markers. One thread at a time.
class Decoder final : public Stream {
public:
    explicit Decoder(const String& path);
    ~Decoder() override;

    int GetFileType() override { return 9; }
    /// Fails when the platform cannot open the file.
    Result<StreamFormat> Sync() override;
    Result<StreamFormat> GetFormat() override { return Sync(); }
    StreamFormat Format() override { return format_; }
    uint32_t GetTotalFrames() override;
    bool IsTruncated() override { return false; }
    uint32_t GetPosition() override;
    uint32_t GetRemainingFrames() override;
    Result<> Seek(uint32_t frame) override;

    /// The reads this decoder has no conversion for report "unsupported conversion" with no frames read.
    Result<> ReadFloatInterleaved(uint32_t frames, double* out, uint32_t* framesRead) override;
    Result<> ReadFloatDeinterleaved(uint32_t frames, float* const* out, uint32_t* framesRead) override;
    Result<> ReadFloatInterleaved(uint32_t frames, float* out, uint32_t* framesRead) override;
    Result<> ReadInt16Deinterleaved(uint32_t frames, int16_t* const* out, uint32_t* framesRead) override;
    Result<> ReadInt16Interleaved(uint32_t frames, int16_t* out, uint32_t* framesRead) override;
    Result<> ReadRawInterleaved(uint32_t frames, uint8_t* out, uint32_t* framesRead) override;

    uint32_t GetChunkCount() override { return 0; }
    void GetChunkInfo(uint32_t, uint32_t*, bool*) override { }
    Result<> ReadChunk(uint32_t, std::vector<uint8_t>&) override { return {}; }
    bool HasChunk(uint32_t) override { return false; }
    Result<> ReadChunkById(uint32_t, std::vector<uint8_t>& out) override;
    bool HasAppChunk(uint32_t) override { return false; }
    Result<> ReadAppChunk(uint32_t, std::vector<uint8_t>& out) override;
    Result<> GetMarkers(std::vector<MarkerRecord>& out) override;
    Result<> Close() override;

private:
    Result<> unsupported(const char* operation, uint32_t frames, uint32_t* framesRead) const;

    String path_;
    std::unique_ptr<Platform::SoundFile> file_;
    StreamFormat format_;
    std::vector<float> interleaved_;
};

} // namespace Audio::Decode::CoreAudio
