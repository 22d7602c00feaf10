#pragma once

#include "base/String.h"

#include <cstdint>

namespace Kestrel::Decode {

/// The outcome of opening or parsing a clip's source.
struct Result {
    static constexpr int32_t kOk = 0;
    static constexpr int32_t kUnreadable = 1; ///< the file could not be opened or read
    static constexpr int32_t kUnacceptable = 2; ///< the file's contents are not acceptable

    int32_t code = kOk;
    String message;
};

/// Codes that a failing read puts into its `error` out-parameter (file reads put errno there instead).
constexpr int kErrorBeyondSoundData = 0x8ff7000; ///< AIFF: the frames lie beyond the sound data
constexpr int kErrorStartBeyondEnd = 0x8ff7001; ///< WAV: the start frame is at or past the last frame
constexpr int kErrorNoChunkAtStart = 0x8ff7002; ///< WAV: no data chunk holds the start frame
constexpr int kErrorRequestPastEnd = 0x8ff7003; ///< the request runs past the end of the audio

/// Kinds that `GetKind` reports.
enum class Kind : int32_t { AIFF = 0, WAV = 1, NoFile = 2 };

/// How a clip reads its source: the format, and positioned reads of interleaved frames converted to floats or
/// doubles. File-based decoders serialise their reads on their own lock, so any thread may read; the clip
/// reads with its own lock held.
class Decoder {
public:
    Decoder() = default;
    virtual ~Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    virtual int32_t GetKind() = 0;
    virtual uint32_t GetChannelCount() = 0;
    virtual float GetSampleRate() = 0;
    /// Bits per sample of the source and whether its samples are floating point.
    virtual void GetSampleFormat(int32_t& bits, bool& isFloat) = 0;
    /// The source file's length in bytes.
    virtual uint64_t GetFileSize() = 0;
    virtual uint64_t GetFrameCount() = 0;
    /// The sound data was cut short by the end of the file.
    virtual bool IsTruncated() = 0;
    /// `frames` interleaved frames from source frame `startFrame`; `error` (may be null) gets a code on failure.
    virtual bool ReadFloat(uint64_t startFrame, uint32_t frames, float* out, int* error) = 0;
    virtual bool ReadDouble(uint64_t startFrame, uint32_t frames, double* out, int* error) = 0;
    virtual bool IsOpen() = 0;
    virtual void Close() = 0;
    /// Opens the source again, from `path` when it is not empty, and parses it again.
    virtual Result Reopen(const String& path) = 0;
};

namespace NoFile {

/// A source of silence of a given format and length, for clips made without a file. Any thread.
class Decoder final : public Decode::Decoder {
public:
    Decoder(int32_t channels, uint64_t frames, Result& result, float sampleRate);

    int32_t GetKind() override { return int32_t(Kind::NoFile); }
    uint32_t GetChannelCount() override { return uint32_t(channels_); }
    float GetSampleRate() override { return sampleRate_; }
    void GetSampleFormat(int32_t& bits, bool& isFloat) override;
    uint64_t GetFileSize() override { return 0; }
    uint64_t GetFrameCount() override { return frames_; }
    bool IsTruncated() override { return false; }
    bool ReadFloat(uint64_t startFrame, uint32_t frames, float* out, int* error) override;
    bool ReadDouble(uint64_t startFrame, uint32_t frames, double* out, int* error) override;
    bool IsOpen() override { return open_; }
    void Close() override { open_ = false; }
    Result Reopen(const String& path) override;

private:
    template <typename Sample> bool readSilence(uint64_t startFrame, uint32_t frames, Sample* out, int* error);

    int32_t channels_ = 0;
    float sampleRate_ = 0.0f;
    uint64_t frames_ = 0;
    bool open_ = true;
};

} // namespace NoFile
} // namespace Kestrel::Decode
