#pragma once

#include "audio/clip/Decoder.h"
#include "audio/clip/File.h"
#include "base/CriticalSection.h"

#include <vector>

namespace Kestrel::Decode::AIFF {

/// The clip library's reader of AIFF and AIFC files: parses the common and sound data chunks once, then serves
/// positioned reads of interleaved frames. Reads hold the decoder's lock, so any thread may call them.
class Decoder final : public Decode::Decoder {
public:
    /// Opens and parses `path`; `result` receives the outcome. `extraSoundIds` are further chunk ids (as
    /// big-endian numbers of their four bytes) that hold sound data like "SSND".
    Decoder(const String& path, Result& result, const std::vector<int32_t>& extraSoundIds);

    int32_t GetKind() override { return int32_t(Kind::AIFF); }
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

private:
    Result parseHeader();
    bool parseCommon(bool isAIFC, uint64_t body, uint64_t size);
    bool parseSoundData(uint64_t body, uint64_t size);
    bool isSoundId(uint32_t id) const;
    template <typename Sample> bool readFrames(uint64_t startFrame, uint32_t count, Sample* out, int* error);

    Atomic::CriticalSection lock_;
    bool opened_ = false;
    File file_;
    uint32_t channels_ = 0;
    float sampleRate_ = 0.0f;
    bool truncated_ = false;
    uint64_t frames_ = 0;
    bool isFloat_ = false;
    bool bigEndian_ = true;
    int32_t bytesPerSample_ = 0;
    // Positions and lengths are kept in 64 bits so that no sum of 32-bit file fields can wrap.
    uint64_t dataStart_ = 0;
    uint64_t dataSize_ = 0;
    std::vector<uint8_t> readBuffer_;
    std::vector<int32_t> extraSoundIds_;
};

} // namespace Kestrel::Decode::AIFF
