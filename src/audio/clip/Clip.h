#pragma once

#include "audio/clip/Decoder.h"
#include "audio/clip/EditList.h"
#include "base/CheckedValue.h"
#include "base/CriticalSection.h"
#include "base/OperationStatus.h"
#include "base/String.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Kestrel {

class File;

/// What a clip reports as its source, from `Clip::GetSourceKind`.
enum class SourceKind : int {
    AIFF = 0,
    WAV = 1,
    None = 2, ///< no decoder, or silence
    DataFile = 3, ///< silence over a data file
};

/// Receives the progress of `Clip::RenderToScratch` and may cancel it.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual bool IsCancelled() = 0;
    /// `fraction` runs from 0 to 1.
    virtual void SetProgress(float fraction) = 0;
};

/// How a clip is opened: a file, or silence of a given format and length.
struct OpenSettings {
    Util::OperationStatus* errors = nullptr; ///< not owned
    String sourcePath; ///< empty selects silence
    String dataPath; ///< a data file to open read-only, if any
    String tempFolder; ///< where the scratch file goes
    checked_value<int> fileType; ///< 2 WAV, 3 AIFF
    checked_value<uint64_t> startOffset; ///< source frames to skip
    int truncationValue = 0;
    int* truncated = &truncationValue; ///< receives whether the source was cut short
    std::vector<int32_t> extraDataChunkIds;
    bool makeScratchFile = true;
    checked_value<int> channels; ///< silence only
    checked_value<float> sampleRate; ///< silence only
    checked_value<uint64_t> frames; ///< silence only
};

/// Buffers set aside for a clip's use in real time: five slots of 100000 frames per channel.
struct RealtimeBufferSlot {
    static constexpr uint32_t kFramesPerChannel = 100000;

    RealtimeBufferSlot() = default;
    ~RealtimeBufferSlot();
    RealtimeBufferSlot(const RealtimeBufferSlot&) = delete;
    RealtimeBufferSlot& operator=(const RealtimeBufferSlot&) = delete;

    int64_t state = 1;
    int64_t reserved = 0;
    float* samples = nullptr; ///< channels × kFramesPerChannel
    std::vector<float*> channels;
    int64_t spare = 0;
};

struct RealtimeBuffers {
    static constexpr int kSlotCount = 5;

    String name;
    std::vector<std::unique_ptr<RealtimeBufferSlot>> slots;
    int32_t counters[2] = {0, 0};
};

struct RealtimeBuffersHolder {
    std::unique_ptr<RealtimeBuffers> buffers;
    bool ready = false;
};

/// The clip library's handle on one piece of audio: a source file (WAV or AIFF) read through a decoder, or
/// silence, described by an edit list and read through play cursors. It owns a private scratch file in the
/// temporary folder for the life of the clip. A clip is made, read and destroyed by one thread at a time (the
/// editor thread of the impulse loader); the operations marked locked hold the clip's recursive lock, which the
/// edit list and its cursors share.
class Clip {
public:
    /// Opens `sourcePath` as `fileType` (2 WAV, 3 AIFF). Failures go to `errors`, never thrown; the clip is then
    /// usable only as far as its missing parts allow.
    Clip(Util::OperationStatus* errors, checked_value<int> id, const String& sourcePath, const String& tempFolder,
        int fileType, uint64_t userData, int truncationSeed, const std::vector<int32_t>& extraDataChunkIds);
    /// For any combination of the settings, silence included.
    Clip(const OpenSettings& settings, checked_value<int> id, uint64_t userData);
    /// Removes the scratch file unless told to keep it. Every play cursor must be gone by now.
    virtual ~Clip();
    Clip(const Clip&) = delete;
    Clip& operator=(const Clip&) = delete;

    checked_value<int> GetId() const { return id_; }
    File* GetScratchFile() { return scratchFile_.get(); }
    /// Opens `path` in place of the scratch file when it has the same size.
    virtual bool SwitchScratchFile(const String& path);
    File* GetDataFile() { return dataFile_.get(); }
    /// Makes `path` the scratch file and `versions` the edit list, when every scratch segment lies in it.
    virtual bool AdoptScratchFile(
        const String& path, const std::vector<EditList::Version>& versions, checked_value<int> version);
    void SetKeepScratchFile(bool keep) { keepScratchFile_ = keep; }

    /// Locked.
    int GetSourceKind();
    void GetSampleFormat(int& bits, bool& isFloat);
    uint32_t GetChannelCount();
    uint64_t GetFrameCount();
    float GetSampleRate();
    uint64_t GetSourceFileSize();
    uint64_t GetVersionFrameCount(uint32_t index);
    float GetVersionSampleRate(uint32_t index);
    void GetVersionSampleFormat(uint32_t index, int& bits, bool& isFloat);

    uint64_t GetUserData() const { return userData_; }
    void SetUserData(uint64_t value) { userData_ = value; }
    /// Null without a clip number.
    RealtimeBuffersHolder* GetRealtimeBuffers();

    /// Locked. Reads up to `frames` interleaved frames at the cursor into `out`, which holds frames × channels
    /// samples. A version that ends first is no failure: `framesRead` tells how many came.
    bool ReadInterleaved(PlayCursor* cursor, uint32_t frames, float* out, uint32_t* framesRead, int* error);
    bool ReadInterleaved(PlayCursor* cursor, uint32_t frames, double* out, uint32_t* framesRead, int* error);

    uint32_t GetVersionCount();
    EditList* GetEditList() { return editList_.get(); }
    /// Locked. The caller owns the cursor and destroys it before the clip.
    PlayCursor* CreatePlayCursor(uint32_t version);

    bool IsRendered() const { return rendered_; }
    /// Copies every frame of version 0, and the data file, into the scratch file, so that the clip no longer
    /// needs its sources.
    bool RenderToScratch(ProgressSink* progress, bool* cancelled, int* error);
    void CloseFiles();
    bool IsSourceOpen();
    /// Reopens the source (from `path` as `fileType` when a path is given). A decoder that fails, or that has
    /// more channels than the edit list, is refused and the current one stays.
    Decode::Result ReopenSource(const String& path, int fileType);
    /// Replaces the source by silence of 0 frames and reads from a data file only.
    bool UseDataFileOnly(const String& path, int* error);

protected:
    /// Called at the end of every successful read.
    virtual void OnReadInterleaved(PlayCursor* cursor, uint64_t startPosition, uint32_t framesRead, float* out);
    virtual void OnReadInterleaved(PlayCursor* cursor, uint64_t startPosition, uint32_t framesRead, double* out);

private:
    void Open(const OpenSettings& settings);
    void report(const OpenSettings& settings, const String& message, int code);
    bool openScratchFile(const String& tempFolder, int* error);
    template <typename Sample>
    bool readInterleaved(PlayCursor* cursor, uint32_t frames, Sample* out, uint32_t* framesRead, int* error);
    std::unique_ptr<Decode::Decoder> makeFileDecoder(
        const String& path, int fileType, Decode::Result& result, const std::vector<int32_t>& extraIds);

    Atomic::CriticalSection lock_;
    checked_value<int> id_;
    uint64_t userData_ = 0;
    uint64_t startOffset_ = 0;
    std::unique_ptr<Decode::Decoder> decoder_;
    std::unique_ptr<EditList> editList_;
    std::unique_ptr<File> scratchFile_;
    std::unique_ptr<File> dataFile_;
    bool rendered_ = false;
    std::unique_ptr<RealtimeBuffersHolder> realtimeBuffers_;
    bool keepScratchFile_ = false;
    bool realtimeEnabled_ = true;
};

} // namespace Kestrel
