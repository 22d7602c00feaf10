#pragma once

#include "audio/clip/Decoder.h"
#include "audio/clip/File.h"
#include "base/CriticalSection.h"

#include <vector>

namespace Kestrel::Decode {

/// Where one run of a file's samples lies.
struct DataChunk {
    uint64_t start = 0; ///< file offset of the first sample byte
    uint64_t length = 0; ///< usable bytes: whole frames only
};

/// What the clip readers of our two file formats share: the source file and its lock, the parsed format, and
/// positioned reads of frames that lie in one or more runs of the file. A format's reader parses its header
/// into these members; the reads are the same for both. Reads hold the decoder's lock, so any thread may call
/// them.
class FileDecoder : public Decoder {
public:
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

protected:
    /// The codes a failing read reports, which differ between the formats.
    struct ReadErrors {
        int startBeyondEnd = 0; ///< the start frame is at or past the last frame
        int noChunkAtStart = 0; ///< no run holds the start frame
        int requestPastEnd = 0; ///< the request runs past the last frame
    };
    /// How the stored samples differ from little-endian signed ones.
    struct StoredLayout {
        bool bigEndian = false;
        bool unsigned8 = false; ///< 8-bit samples centred on 128
    };

    /// Opens `path` for reading; `extraIds` are further chunk ids (as big-endian numbers of their four bytes)
    /// that hold sound data like the format's own.
    FileDecoder(const String& path, const std::vector<int32_t>& extraIds, ReadErrors errors);

    /// The outcome of the first parse, for the constructor of a format's reader to hand on.
    Result parseOpened();
    /// Clears what an earlier parse found.
    void resetFormat();
    /// Reads the header of the open file into the members; called with the lock held.
    virtual Result parseHeader() = 0;
    virtual StoredLayout storedLayout() const = 0;
    bool isExtraId(uint32_t id) const;

    Atomic::CriticalSection lock_;
    bool opened_ = false; ///< set by the file's constructor, so declared before it
    File file_;
    uint32_t channels_ = 0;
    float sampleRate_ = 0.0f;
    bool truncated_ = false;
    uint64_t frames_ = 0;
    int32_t bitsPerSample_ = 0;
    int32_t bytesPerSample_ = 0;
    bool isFloat_ = false;
    std::vector<DataChunk> dataChunks_;

private:
    template <typename Sample> bool readFrames(uint64_t startFrame, uint32_t count, Sample* out, int* error);

    ReadErrors errors_;
    std::vector<int32_t> extraIds_;
    std::vector<uint8_t> readBuffer_;
};

} // namespace Kestrel::Decode
