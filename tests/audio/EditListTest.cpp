/*
 * Tests the edit list alone, without any sound file: how versions made of segments are turned into
 * spans that a reader can fetch. A cursor walks one version, and each call gives a run of frames
 * from a single segment, with its kind and its place in the source or file. Cursors stay tied to
 * their list, so replacing the versions moves them as well. Source segments count their offset in
 * frames while scratch and data segments count it in bytes, and several tests turn on that
 * difference.
 */
#include "audio/clip/EditList.h"

#include <gtest/gtest.h>
#include <memory>

using Kestrel::EditList;
using Kestrel::PlayCursor;
using Kestrel::SegmentKind;

namespace {

struct Span {
    uint32_t frames;
    int32_t kind;
    uint64_t sourceFrame;
    uint64_t byteOffset;
};

Span nextSpan(PlayCursor& cursor, uint32_t maxFrames)
{
    // The starting values are ones that the tests don't expect, so a result that NextSpan failed
    // to fill in shows up.
    Span span{0, -1, 99, 99};
    span.frames = cursor.NextSpan(maxFrames, span.kind, span.sourceFrame, span.byteOffset);
    return span;
}

// Every list in these tests is given this lock, which as a fixture member outlives them all.
struct EditListTest : ::testing::Test {
    Atomic::CriticalSection lock{String("edit list test")};
};

} // namespace

TEST_F(EditListTest, AWholeSourceIsOneSegmentReadInSpans)
{
    EditList list(lock, 2, 1000, 16, false, 48000.0f);
    EXPECT_EQ(list.GetVersionCount(), 1u);
    const EditList::Version version = list.GetVersion(0);
    ASSERT_EQ(version.segments.size(), 1u);
    EXPECT_EQ(version.segments[0].length, 1000u);
    EXPECT_EQ(version.segments[0].kind, SegmentKind::Source);

    std::unique_ptr<PlayCursor> whole(list.CreatePlayCursor(0));
    // Asking for more than the segment holds gives just what is left, and the call moves the
    // cursor on, so the next one finds nothing.
    const Span all = nextSpan(*whole, 4096);
    EXPECT_EQ(all.frames, 1000u);
    EXPECT_EQ(all.sourceFrame, 0u);
    EXPECT_EQ(nextSpan(*whole, 4096).frames, 0u);

    std::unique_ptr<PlayCursor> stepped(list.CreatePlayCursor(0));
    // Steps of 300 through 1000 frames: three full spans starting at 0, 300 and 600, then the
    // remaining 100 at 900.
    for (auto [frames, source] : {std::pair{300u, 0u}, {300u, 300u}, {300u, 600u}, {100u, 900u}}) {
        const Span span = nextSpan(*stepped, 300);
        EXPECT_EQ(span.frames, frames);
        EXPECT_EQ(span.sourceFrame, source);
    }
    // At the end the cursor has no current segment; it doesn't stay on the last one.
    EXPECT_FALSE(stepped->GetSegment().IsValid());

    // Moving to where an exhausted cursor stands leaves it exhausted; moving to 0 makes it readable again.
    stepped->setPosition(1000);
    EXPECT_EQ(nextSpan(*stepped, 10).frames, 0u);
    stepped->setPosition(0);
    EXPECT_EQ(nextSpan(*stepped, 10).frames, 10u);
}

TEST_F(EditListTest, AnEmptySourceHasNoSegmentToRead)
{
    EditList list(lock, 1, 0, 16, false, 44100.0f);
    // The version exists but has no segments at all, so code mustn't take the first segment for
    // granted.
    EXPECT_TRUE(list.GetVersion(0).segments.empty());
    std::unique_ptr<PlayCursor> cursor(list.CreatePlayCursor(0));
    EXPECT_FALSE(cursor->GetSegment().IsValid());
    EXPECT_EQ(nextSpan(*cursor, 100).frames, 0u);
}

TEST_F(EditListTest, FindSegmentLocatesTheSegmentHoldingAPosition)
{
    EditList list(lock, 1, 0, 16, false, 44100.0f);
    const std::vector<EditList::Segment> segments{{0, 100, SegmentKind::Source, 0}, {100, 50, SegmentKind::Silence, 0}};
    // A segment holds its start but not its end: frame 99 is in the first, 100 is in the second,
    // and 150, the end of the last, is in none. The -1 stands for an invalid result.
    for (auto [position, expected] : {std::pair{0, 0}, {99, 0}, {100, 1}, {149, 1}, {150, -1}, {5000, -1}}) {
        const checked_value<int> found = list.FindSegment(segments, uint64_t(position));
        EXPECT_EQ(found.IsValid() ? found.Value() : -1, expected) << position;
    }
    EXPECT_FALSE(list.FindSegment({}, 0).IsValid());
}

TEST_F(EditListTest, FileSegmentsGiveByteOffsetsOfInterleavedFloats)
{
    EditList list(lock, 2, 0, 32, true, 48000.0f);
    EditList::Version version;
    version.totalFrames = 1500;
    // The 4096 is a byte offset, because the segment lies in a file.
    version.segments = {{0, 1000, SegmentKind::Source, 0}, {1000, 500, SegmentKind::ScratchFile, 4096}};
    list.ReplaceVersions({version}, 0);

    std::unique_ptr<PlayCursor> cursor(list.CreatePlayCursor(0));
    cursor->setPosition(1010);
    const Span span = nextSpan(*cursor, 1000);
    EXPECT_EQ(span.frames, 490u);
    EXPECT_EQ(span.kind, int32_t(SegmentKind::ScratchFile));
    // Position 1010 is 10 frames into the second segment, so 490 of its 500 frames remain. Ten
    // stereo float frames are 80 bytes, which gives byte 4176.
    EXPECT_EQ(span.byteOffset, 4096u + 10 * 2 * 4);
}

TEST_F(EditListTest, RebasingMovesSourceAndDataSegmentsIntoTheScratchFile)
{
    EditList list(lock, 2, 0, 16, false, 48000.0f);
    EditList::Version version;
    version.totalFrames = 1700;
    version.segments = {{0, 1000, SegmentKind::Source, 0}, {1000, 500, SegmentKind::Source, 500},
        {1500, 100, SegmentKind::DataFile, 64}, {1600, 100, SegmentKind::Silence, 0}};
    list.ReplaceVersions({version}, 0);
    // The first number is where the source's frames begin in the scratch file, the second where
    // the data file's bytes begin.
    list.RebaseToScratch(uint64_t(0), uint64_t(16000));

    const auto segments = list.GetVersion(0).segments;
    // Source frame 500 becomes byte 500 * 2 * 4 = 4000, while data byte 64 is only shifted, to
    // 16064. Silence has no stored samples and stays as it was. The second segment is placed by
    // its source offset and not by its start at 1000 in the version.
    const std::vector<std::pair<SegmentKind, uint64_t>> expected{{SegmentKind::ScratchFile, 0},
        {SegmentKind::ScratchFile, 500 * 2 * 4}, {SegmentKind::ScratchFile, 16064}, {SegmentKind::Silence, 0}};
    ASSERT_EQ(segments.size(), expected.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        EXPECT_EQ(segments[i].kind, expected[i].first) << i;
        EXPECT_EQ(segments[i].offset, expected[i].second) << i;
    }
}

TEST_F(EditListTest, ReplacingVersionsMovesEveryCursorToTheChosenVersion)
{
    EditList list(lock, 1, 100, 16, false, 48000.0f);
    std::unique_ptr<PlayCursor> first(list.CreatePlayCursor(0));
    std::unique_ptr<PlayCursor> second(list.CreatePlayCursor(0));
    first->setPosition(50);

    EditList::Version a;
    a.totalFrames = 10;
    a.segments = {{0, 10, SegmentKind::Silence, 0}};
    EditList::Version b = a;
    // With no index given the last version is chosen, here 2. The first cursor stood at 50, beyond
    // the 10 new frames, so positions must go back to 0.
    list.ReplaceVersions({a, b, b}, {});
    for (PlayCursor* cursor : {first.get(), second.get()}) {
        EXPECT_EQ(cursor->GetVersionIndex(), 2u);
        EXPECT_EQ(cursor->GetPosition(), 0u);
    }
    // Index 7 doesn't exist among two versions, and the list falls back to version 0.
    list.ReplaceVersions({a, b}, 7);
    EXPECT_EQ(first->GetVersionIndex(), 0u);

    list.ReplaceVersions({}, 1);
    EXPECT_EQ(list.GetVersionCount(), 2u) << "an empty list changes nothing";

    // A destroyed cursor is no longer moved; the other one still is.
    first.reset();
    list.ReplaceVersions({a, b}, 1);
    EXPECT_EQ(second->GetVersionIndex(), 1u);
}
