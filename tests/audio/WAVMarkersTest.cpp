/*
 * Checks what the decoder reads from chunks other than the samples: markers from cue and adtl
 * lists, the originator reference from the broadcast chunk, and raw chunk contents. The helpers
 * assemble such chunks, and withChunks puts them behind a short mono file. Sync only finds the
 * chunks; the marker chunks are parsed when GetMarkers is called, so a file with broken ones still
 * syncs. Reading chunks must not move the sample position.
 */
#include "AudioFileTest.h"
#include "AudioFixtures.h"

#include "audio/decode/WAVDecoder.h"

#include "base/Path.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

using namespace AudioFixtures;
using Audio::Decode::MarkerRecord;
using Audio::Decode::WAV::Decoder;

namespace {

// A cue chunk is a count followed by 24 bytes per point. The marker position is taken from the
// last field, the sample offset; the other position fields stay 0.
std::string cue(const std::vector<std::pair<uint32_t, uint32_t>>& points)
{
    std::string body;
    putLE(body, points.size(), 4);
    for (auto [id, offset] : points) {
        putLE(body, id, 4);
        putLE(body, 0, 4);
        body += "data";
        putLE(body, 0, 8);
        putLE(body, offset, 4);
    }
    return riffChunk("cue ", body);
}

// Serves both labels and notes: the cue id the text belongs to, then the words, with no
// terminating zero added.
std::string text(const char* id, uint32_t cueId, const std::string& words)
{
    std::string body;
    putLE(body, cueId, 4);
    return riffChunk(id, body + words);
}

// 20 bytes that give a cue point a length in samples, which is what turns a marker into a region.
std::string labeledText(uint32_t cueId, uint32_t length)
{
    std::string body;
    putLE(body, cueId, 4);
    putLE(body, length, 4);
    body += "rgn ";
    putLE(body, 0, 8);
    return riffChunk("ltxt", body);
}

std::string list(const char* type, const std::string& subChunks) { return riffChunk("LIST", type + subChunks); }

// The marker chunks come after the sample data, so Sync has to go on past it to find them.
std::string withChunks(const std::string& chunks)
{
    return riffFile(riffChunk("fmt ", wavFormatBody(1, 1, 8000, 16)) + riffChunk("data", ramp(2000)) + chunks);
}

using WAVMarkersTest = AudioFileTest;

} // namespace

TEST_F(WAVMarkersTest, CuePointsBecomeMarkersInIdOrderWithTheirLabels)
{
    // Id 2 occurs twice and the later offset, 250, replaces 200. Labels count only in the first
    // "adtl" list, so those in the INFO list and in the second "adtl" list are ignored, as is the
    // one for id 9, which has no cue point. A name ends at its first zero byte, leaving "intro".
    const std::vector<MarkerRecord> markers = markersOf<Decoder>(
        withChunks(cue({{7, 700}, {2, 200}, {5, 500}, {2, 250}}) + list("INFO", text("labl", 2, "not a label"))
            + list("adtl",
                text("labl", 2, std::string("intro\0junk", 10)) + text("note", 5, "breath") + labeledText(7, 100)
                    + labeledText(5, 0) + text("labl", 9, "nobody") + text("labl", 7, ""))
            + list("adtl", text("labl", 5, "second list is never read"))));
    ASSERT_EQ(markers.size(), 3u);
    struct Expected {
        uint32_t position;
        uint32_t end;
        bool region;
        const char* name;
        const char* comment;
    };
    // The end is inclusive: a length of 100 from 700 ends at 700 + 100 - 1 = 799. A length of 0
    // leaves id 5 a plain marker.
    const Expected expected[] = {{250, 0, false, "intro", ""}, {500, 0, false, "", "breath"}, {700, 799, true, "", ""}};
    for (size_t i = 0; i < markers.size(); ++i) {
        EXPECT_EQ(markers[i].position, expected[i].position) << i;
        EXPECT_EQ(markers[i].endPosition, expected[i].end) << i;
        EXPECT_EQ(markers[i].isRegion, expected[i].region) << i;
        EXPECT_EQ(markers[i].name, expected[i].name) << i;
        EXPECT_EQ(markers[i].comment, expected[i].comment) << i;
    }
    // A label without a cue point creates no marker.
    EXPECT_TRUE(markersOf<Decoder>(withChunks(list("adtl", text("labl", 1, "orphan")))).empty());
}

TEST_F(WAVMarkersTest, BadMarkerChunksFailAndLeaveNoPartialList)
{
    std::string badCue = cue({{1, 10}});
    badCue[4] = char(26); // two bytes more than one point takes
    badCue += std::string(2, '\0');
    struct Case {
        std::string chunks;
        const char* text;
    };
    // A label needs at least its 4-byte cue id, and labeled text needs more than 12 bytes. The
    // last label claims almost 4 GiB and holds 4 bytes; its size must be compared with the bytes
    // left, since adding it to a 32-bit offset could wrap around.
    const std::vector<Case> cases{
        {badCue, "Invalid size for cue points"},
        {cue({{1, 10}}) + list("adtl", riffChunk("labl", "abc")), "Invalid size for label"},
        {cue({{1, 10}}) + list("adtl", riffChunk("ltxt", std::string(12, '\0'))), "Invalid size for labeled text"},
        {cue({{1, 10}}) + list("adtl", riffChunkSized("labl", 0xFFFFFFF0, std::string("\1\0\0\0", 4))),
            "Invalid size for label"},
    };
    for (const Case& c : cases) {
        Decoder decoder(write(withChunks(c.chunks)));
        ASSERT_TRUE(decoder.Sync());
        // Starts with one record so that the checks for an empty list show the failed call
        // clearing it.
        std::vector<MarkerRecord> markers{MarkerRecord{}};
        auto first = decoder.GetMarkers(markers);
        ASSERT_FALSE(first) << c.text;
        EXPECT_EQ(first.GetError().GetText(), c.text);
        EXPECT_TRUE(markers.empty());
        // Asking again parses again and fails again: the points read before the failure were never kept.
        EXPECT_FALSE(decoder.GetMarkers(markers)) << c.text;
        EXPECT_TRUE(markers.empty());
    }
}

TEST_F(WAVMarkersTest, TheOriginatorReferenceComesFromTheBroadcastExtension)
{
    std::string bext(602, '\0');
    // The reference is a 32-byte field at offset 288, behind the 256-byte description and the
    // 32-byte originator. Filled completely it has no terminating zero, so the read must stop at
    // the field's width.
    bext.replace(288, 32, std::string(32, 'R'));
    Decoder decoder(write(withChunks(riffChunk("bext", bext))));
    String reference;
    auto early = decoder.GetOriginatorReference(reference);
    ASSERT_FALSE(early);
    EXPECT_EQ(early.GetError().GetText(),
        String("GetOriginatorReference %1 when not sync'd")
            .Arg(Util::Path::NormalizeFile(String((home.tempFolder() + "fixture").c_str()))));
    EXPECT_FALSE(decoder.HasChunk(0x62657874u)) << "nothing is known before a sync";
    ASSERT_TRUE(decoder.Sync());
    ASSERT_TRUE(decoder.GetOriginatorReference(reference));
    EXPECT_EQ(reference, std::string(32, 'R'));
    EXPECT_TRUE(decoder.HasChunk(0x62657874u));
    EXPECT_FALSE(decoder.HasChunk(0x666D7420u)) << "the format chunk is never recorded";

    // A shorter reference ends at its zero byte, and the rest of the field is ignored.
    bext.replace(288, 32, std::string("ABC\0", 4) + std::string(28, 'x'));
    Decoder shorter(write(withChunks(riffChunk("bext", bext))));
    ASSERT_TRUE(shorter.Sync());
    ASSERT_TRUE(shorter.GetOriginatorReference(reference));
    EXPECT_EQ(reference, "ABC");

    // Without a broadcast chunk the call still succeeds, and it must clear the "ABC" left from the
    // previous read.
    Decoder none(write(withChunks("")));
    ASSERT_TRUE(none.Sync());
    ASSERT_TRUE(none.GetOriginatorReference(reference));
    EXPECT_EQ(reference, "");
}

TEST_F(WAVMarkersTest, ChunkReadsLeaveTheSampleReadsUndisturbed)
{
    Decoder decoder(write(withChunks(riffChunk("junk", "odd") + riffChunk("smpl", std::string(36, '\5')))));
    ASSERT_TRUE(decoder.Sync());
    // These ten frames leave the position at frame 10, where the last read of the test must
    // continue.
    std::vector<float> first(10);
    uint32_t read = 0;
    ASSERT_TRUE(decoder.ReadFloatInterleaved(10, first.data(), &read));

    // The old content tells the two lookups apart: an index out of range succeeds and keeps the
    // vector, while an id that is not in the file succeeds and empties it.
    std::vector<uint8_t> body{9};
    ASSERT_TRUE(decoder.ReadChunk(5, body));
    EXPECT_EQ(body, std::vector<uint8_t>{9}) << "an index past the list leaves the vector";
    // 0x736D706C is "smpl"; 0x61626364 below is "abcd", which this file does not contain.
    ASSERT_TRUE(decoder.ReadChunkById(0x736D706Cu, body));
    EXPECT_EQ(body, std::vector<uint8_t>(36, 5));
    ASSERT_TRUE(decoder.ReadChunkById(0x61626364u, body));
    EXPECT_TRUE(body.empty());
    ASSERT_TRUE(decoder.ReadBytes(0, 4, body));
    EXPECT_EQ(std::string(body.begin(), body.end()), "RIFF");
    EXPECT_FALSE(decoder.ReadBytes(0, 0xFFFFFF00u, body)) << "no more than the file holds";

    std::vector<float> next(1);
    ASSERT_TRUE(decoder.ReadFloatInterleaved(1, next.data(), &read));
    // Ramp value 10 is the first sample not yet read. Any other value would mean that a chunk read
    // had moved the place where samples are taken from.
    EXPECT_EQ(next[0] * 32768.0f, float(rampValue(10)));
}
