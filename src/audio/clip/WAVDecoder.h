#pragma once

#include "audio/clip/Decoder.h"
#include "audio/clip/File.h"
#include "base/CriticalSection.h"

#include <vector>

namespace Kestrel::Decode::WAV {

/// Where one data chunk's samples lie in the file.
struct DataChunk {
    uint64_t start = 0; ///< file offset of the first sample byte
    uint64_t length = 0; ///< usable bytes: whole frames only
};

/// The clip library's reader of RIFF and RF64 WAVE files. Every data chunk after the format chunk is taken,
/// in file order, and the chunks read as one run of frames. Reads hold the decoder's lock, so any thread may
/// call them.
class Decoder final : public Decode::Decoder {
public:
    /// Opens and parses `path`; `result` receives the outcome. `extraDataIds` are further chunk ids (as
    /// big-endian numbers of their four bytes) that hold sample data like "data".
    Decoder(const String& path, Result& result, const std::vector<int32_t>& extraDataIds);

    int32_t GetKind() override { return int32_t(Kind::WAV); }
    uint32_t GetChannelCount() override { return channels_; }
    float GetSampleRate() override { return sampleRate_; }
    void GetSampleFormat(int32_t& bits, bool& isFloat) override;
    uint64_t GetFileSize() override { return file_.GetSize(); }
    uint64_t GetFrameCount() override { return frames_; }
    bool IsTruncated() override { return truncated_; }
    bool ReadFloat(uint64_t startFrame, uint32_t frames, float* out, int* error) override;
    bool ReadDouble(uint64_t startFrame, uint32_t frames, double* out, int* error) override;
    bool IsOpen() override { return file_.IsOpen(); }
    void Close() override { file_.Close(); }
    Result Reopen(const String& path) override;

    const std::vector<DataChunk>& GetDataChunks() const noexcept { return dataChunks_; }

private:
    Result parseHeader();
    Result parseFormat();
    Result collectDataChunks();
    bool findChunk(uint32_t id, const std::vector<int32_t>& extraIds);
    bool readAt(uint32_t count, void* buffer);
    uint64_t bytesLeft();
    template <typename Sample> bool readFrames(uint64_t startFrame, uint32_t count, Sample* out, int* error);

    Atomic::CriticalSection lock_;
    bool opened_ = false;
    File file_;
    uint32_t channels_ = 0;
    float sampleRate_ = 0.0f;
    bool truncated_ = false;
    uint64_t frames_ = 0;
    uint64_t ds64DataSize_ = 0;
    bool isRF64_ = false;
    int32_t bitsPerSample_ = 0;
    int32_t bytesPerSample_ = 0;
    bool isFloat_ = false;
    std::vector<DataChunk> dataChunks_;
    uint32_t readChunk_ = 0;
    uint64_t readOffset_ = 0;
    std::vector<uint8_t> readBuffer_;
    std::vector<int32_t> extraDataIds_;
    uint64_t parsePosition_ = 0; ///< where the header parse stands
};

} // namespace Kestrel::Decode::WAV
