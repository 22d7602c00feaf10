#pragma once

#include "base/CheckedValue.h"
#include "base/CriticalSection.h"

#include <cstdint>
#include <vector>

namespace Kestrel {

class PlayCursor;

/// Where a segment's frames come from.
enum class SegmentKind : int32_t {
    Source = 0, ///< the clip's decoder; the offset is a source frame
    DataFile = 1, ///< the clip's data file; the offset is a byte offset of interleaved float frames
    ScratchFile = 2, ///< the clip's scratch file; as for the data file
    Silence = 3,
};

/// The audio of one clip as a list of versions, each a run of segments laid end to end on the clip's
/// timeline, and the registry of the play cursors that walk them. Every operation takes the owning clip's
/// recursive lock, so it may be called with that lock held; any thread.
class EditList {
public:
    struct Segment {
        uint64_t start = 0; ///< first timeline frame
        uint64_t length = 0; ///< frames
        SegmentKind kind = SegmentKind::Source;
        uint64_t offset = 0; ///< source frame or byte offset, by kind
    };

    struct Version {
        uint64_t totalFrames = 0;
        float sampleRate = 0.0f;
        int32_t bitsPerSample = 0; ///< of the source the version was made from
        bool isFloat = false;
        std::vector<Segment> segments;
    };

    /// One version covering `frames` source frames from frame 0 (no segment at all for 0 frames).
    EditList(Atomic::CriticalSection& lock, int32_t channels, uint64_t frames, int32_t bitsPerSample, bool isFloat,
        float sampleRate);
    /// The cursors are not destroyed: their owners must destroy them first.
    virtual ~EditList() = default;
    EditList(const EditList&) = delete;
    EditList& operator=(const EditList&) = delete;

    /// The index of the segment that holds `position`; unset when none does.
    checked_value<int> FindSegment(const std::vector<Segment>& segments, uint64_t position);

    /// A new cursor on the version, at position 0. The caller owns it and destroys it before the clip.
    PlayCursor* CreatePlayCursor(uint32_t versionIndex);

    /// The version's length, rate and format; 0, 0 and 0/false for a version that does not exist.
    uint64_t GetVersionFrameCount(uint32_t index);
    float GetVersionSampleRate(uint32_t index);
    void GetVersionSampleFormat(uint32_t index, int32_t& bits, bool& isFloat);
    uint32_t GetVersionCount();
    int32_t GetChannelCount() const noexcept { return channels_; }

    /// After a render: source segments now lie in the scratch file at `audioBase`, data file segments at
    /// `dataBase`.
    void RebaseToScratch(checked_value<uint64_t> audioBase, checked_value<uint64_t> dataBase);
    /// Takes a copy of `versions` (nothing for an empty list) and moves every cursor to `version`.
    void ReplaceVersions(const std::vector<Version>& versions, checked_value<int> version);

    /// A copy of one version, for inspection; an empty version for an index that does not exist.
    Version GetVersion(uint32_t index);
    Atomic::CriticalSection& GetLock() noexcept { return *lock_; }

private:
    friend class PlayCursor;
    void unregister(PlayCursor* cursor);

    Atomic::CriticalSection* lock_;
    int32_t channels_ = 0;
    std::vector<Version> versions_;
    std::vector<PlayCursor*> cursors_;
};

/// Walks one version of an edit list and tells the clip, span by span, where the next frames come from.
/// Made by `EditList::CreatePlayCursor`, owned by whoever asked for it. Every operation takes the clip's lock.
class PlayCursor {
public:
    PlayCursor(EditList& editList, uint32_t versionIndex);
    /// Removes the cursor from its edit list.
    ~PlayCursor();
    PlayCursor(const PlayCursor&) = delete;
    PlayCursor& operator=(const PlayCursor&) = delete;

    /// Moves to a timeline frame; moving to the current position changes nothing.
    void setPosition(uint64_t position);
    /// The next span of at most `maxFrames` frames, which never crosses a segment boundary, and advances past
    /// it. 0 when the cursor stands outside every segment or its version is used up.
    uint32_t NextSpan(uint32_t maxFrames, int32_t& kind, uint64_t& sourceFrame, uint64_t& byteOffset);
    /// Selects a version: a valid index, else version 0 for an index too large, else the last one when unset.
    /// The cursor starts again at 0.
    void SelectVersion(checked_value<int> version);

    uint64_t GetPosition() const noexcept { return position_; }
    uint32_t GetVersionIndex() const noexcept { return versionIndex_; }
    checked_value<int> GetSegment() const noexcept { return segment_; }

private:
    void selectLocked(uint32_t index);
    const std::vector<EditList::Segment>& segments() const;

    EditList* editList_;
    uint32_t versionIndex_ = 0;
    uint64_t position_ = 0;
    checked_value<int> segment_;
};

} // namespace Kestrel
