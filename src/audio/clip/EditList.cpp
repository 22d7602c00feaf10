/*
 * Maps a clip's timeline to the places its frames are read from. An edit list starts with one
 * version, and a play cursor walks a version by handing out spans, moving its position and segment
 * index together. Methods here call one another with the lock already held, so that lock has to be
 * recursive. The list and its cursors point at each other: the list resets cursors when its
 * versions are replaced, and each cursor takes itself off the list when destroyed.
 */
#include "audio/clip/EditList.h"

#include <algorithm>

namespace Kestrel {

namespace {
constexpr uint64_t kFloatBytes = 4;
}

EditList::EditList(Atomic::CriticalSection& lock, int32_t channels, uint64_t frames, int32_t bitsPerSample,
    bool isFloat, float sampleRate)
    : lock_(&lock)
    , channels_(channels)
{
    Atomic::ScopedLock guard(*lock_);
    Version whole;
    whole.totalFrames = frames;
    whole.sampleRate = sampleRate;
    whole.bitsPerSample = bitsPerSample;
    whole.isFloat = isFloat;
    if (frames > 0)
        whole.segments.push_back({0, frames, SegmentKind::Source, 0});
    versions_.push_back(std::move(whole));
}

checked_value<int> EditList::FindSegment(const std::vector<Segment>& segments, uint64_t position)
{
    Atomic::ScopedLock guard(*lock_);
    if (segments.empty())
        return {};
    // Testing the start first keeps the unsigned subtraction from wrapping. The end is exclusive:
    // a segment with start 100 and length 50 holds 149 but not 150.
    auto holds = [position](const Segment& s) { return s.start <= position && position - s.start < s.length; };
    const Segment& last = segments.back();
    if (holds(last))
        return int(segments.size() - 1);
    // The last segment is taken to end the timeline, so segments must be in timeline order. A
    // position between segments gets through to the scan and comes back unset.
    if (position >= last.start + last.length)
        return {};
    for (size_t i = 0; i < segments.size(); ++i)
        if (holds(segments[i]))
            return int(i);
    return {};
}

PlayCursor* EditList::CreatePlayCursor(uint32_t versionIndex)
{
    Atomic::ScopedLock guard(*lock_);
    auto* cursor = new PlayCursor(*this, versionIndex);
    cursors_.push_back(cursor);
    return cursor;
}

uint64_t EditList::GetVersionFrameCount(uint32_t index)
{
    Atomic::ScopedLock guard(*lock_);
    return index < versions_.size() ? versions_[index].totalFrames : 0;
}

float EditList::GetVersionSampleRate(uint32_t index)
{
    Atomic::ScopedLock guard(*lock_);
    return index < versions_.size() ? versions_[index].sampleRate : 0.0f;
}

void EditList::GetVersionSampleFormat(uint32_t index, int32_t& bits, bool& isFloat)
{
    Atomic::ScopedLock guard(*lock_);
    bits = index < versions_.size() ? versions_[index].bitsPerSample : 0;
    isFloat = index < versions_.size() && versions_[index].isFloat;
}

uint32_t EditList::GetVersionCount()
{
    Atomic::ScopedLock guard(*lock_);
    return uint32_t(versions_.size());
}

EditList::Version EditList::GetVersion(uint32_t index)
{
    Atomic::ScopedLock guard(*lock_);
    return index < versions_.size() ? versions_[index] : Version{};
}

void EditList::RebaseToScratch(checked_value<uint64_t> audioBase, checked_value<uint64_t> dataBase)
{
    Atomic::ScopedLock guard(*lock_);
    const uint64_t frameBytes = uint64_t(channels_) * kFloatBytes;
    for (Version& version : versions_) {
        for (Segment& segment : version.segments) {
            if (segment.kind == SegmentKind::Source) {
                segment.kind = SegmentKind::ScratchFile;
                // Source offsets count frames, while scratch offsets count bytes. In stereo a
                // frame is 8 bytes, so source frame 100 with an audio base of 4096 becomes byte
                // 4896. The changed kind also keeps a second call from shifting the segment again.
                segment.offset = audioBase.Value() + segment.offset * frameBytes;
            } else if (segment.kind == SegmentKind::DataFile) {
                segment.kind = SegmentKind::ScratchFile;
                segment.offset += dataBase.Value();
            }
        }
    }
}

void EditList::ReplaceVersions(const std::vector<Version>& versions, checked_value<int> version)
{
    if (versions.empty())
        return;
    Atomic::ScopedLock guard(*lock_);
    versions_ = versions;
    // Each cursor's segment index refers to the old segments, so it must be selected anew once the
    // new versions are in place.
    for (PlayCursor* cursor : cursors_)
        cursor->SelectVersion(version);
}

void EditList::unregister(PlayCursor* cursor)
{
    Atomic::ScopedLock guard(*lock_);
    const auto found = std::find(cursors_.begin(), cursors_.end(), cursor);
    if (found != cursors_.end())
        cursors_.erase(found);
}

PlayCursor::PlayCursor(EditList& editList, uint32_t versionIndex)
    : editList_(&editList)
{
    Atomic::ScopedLock guard(*editList_->lock_);
    // A version that does not exist falls back to the first, as a later change of versions would.
    selectLocked(versionIndex < editList_->versions_.size() ? versionIndex : 0);
}

PlayCursor::~PlayCursor() { editList_->unregister(this); }

// The reference points into the list's versions, so use it only under the lock and before they are
// replaced.
const std::vector<EditList::Segment>& PlayCursor::segments() const
{
    static const std::vector<EditList::Segment> kNone;
    const auto& versions = editList_->versions_;
    return versionIndex_ < versions.size() ? versions[versionIndex_].segments : kNone;
}

void PlayCursor::selectLocked(uint32_t index)
{
    versionIndex_ = index;
    position_ = 0;
    segment_ = editList_->FindSegment(segments(), 0);
}

void PlayCursor::setPosition(uint64_t position)
{
    Atomic::ScopedLock guard(*editList_->lock_);
    if (position == position_)
        return;
    position_ = position;
    segment_ = editList_->FindSegment(segments(), position);
}

uint32_t PlayCursor::NextSpan(uint32_t maxFrames, int32_t& kind, uint64_t& sourceFrame, uint64_t& byteOffset)
{
    Atomic::ScopedLock guard(*editList_->lock_);
    const auto& list = segments();
    if (!segment_.IsValid() || segment_.Value() < 0 || size_t(segment_.Value()) >= list.size())
        return 0;
    const EditList::Segment& s = list[size_t(segment_.Value())];
    // Moving on to the next segment does not check that it starts at the new position, so a gap in
    // the timeline ends the walk here.
    if (position_ < s.start || position_ - s.start >= s.length)
        return 0;

    const uint64_t into = position_ - s.start;
    const uint64_t available = s.length - into;
    kind = int32_t(s.kind);
    sourceFrame = 0;
    byteOffset = 0;
    if (s.kind == SegmentKind::Source)
        sourceFrame = s.offset + into;
    else if (s.kind == SegmentKind::DataFile || s.kind == SegmentKind::ScratchFile)
        byteOffset = s.offset + into * uint64_t(editList_->channels_) * kFloatBytes;

    // An exact fit must take the path below, so that the next call starts in the following
    // segment. With 10 frames left, a request for 10 moves on, while a request for 4 stays in this
    // segment.
    if (available > maxFrames) {
        position_ += maxFrames;
        return maxFrames;
    }
    const size_t next = size_t(segment_.Value()) + 1;
    segment_ = next < list.size() ? checked_value<int>(int(next)) : checked_value<int>(0, false);
    position_ += available;
    return uint32_t(available);
}

void PlayCursor::SelectVersion(checked_value<int> version)
{
    Atomic::ScopedLock guard(*editList_->lock_);
    const size_t count = editList_->versions_.size();
    // With three versions, an unset value selects 2, a value of 1 selects 1, and 5 or -1 selects
    // 0.
    uint32_t index = 0;
    if (!version.IsValid())
        index = count > 0 ? uint32_t(count - 1) : 0;
    else if (version.Value() >= 0 && size_t(version.Value()) < count)
        index = uint32_t(version.Value());
    selectLocked(index);
}

} // namespace Kestrel
