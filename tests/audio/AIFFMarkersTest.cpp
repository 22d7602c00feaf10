/*
 * Builds small AIFF files byte by byte and checks how the decoder joins their marker, comment and
 * region chunks into one list of MarkerRecords. The helpers each return one chunk and withChunks
 * sets them around a silent sound, so a test chooses what stands before and after it. Comments and
 * regions refer to markers by id, never by position. The second test also reads chunks and raw
 * bytes after a failed marker parse.
 */
#include "AudioFileTest.h"
#include "AudioFixtures.h"

#include "audio/decode/AIFFDecoder.h"

#include "support/TestHome.h"

#include <gtest/gtest.h>

using namespace AudioFixtures;
using Audio::Decode::MarkerRecord;
using Audio::Decode::AIFF::Decoder;

namespace {

struct Mark {
    uint16_t id;
    uint32_t position;
    std::string name;
};

// A name is a length byte and its letters, padded to an even total: "even" takes 5 bytes and gets
// a pad, "odd" takes 4 and gets none.
std::string marks(const std::vector<Mark>& list)
{
    std::string body;
    putBE(body, list.size(), 2);
    for (const Mark& m : list) {
        putBE(body, m.id, 2);
        putBE(body, m.position, 4);
        body += char(m.name.size());
        body += m.name;
        if (m.name.size() % 2 == 0)
            body += '\0';
    }
    return aiffChunk("MARK", body);
}

// Here the length has two bytes of its own, so it is an odd text that needs the pad, the reverse
// of a marker's name.
std::string comments(const std::vector<std::pair<uint16_t, std::string>>& list)
{
    std::string body;
    putBE(body, list.size(), 2);
    for (const auto& [id, text] : list) {
        putBE(body, 0, 4);
        putBE(body, id, 2);
        putBE(body, text.size(), 2);
        body += text;
        if (text.size() % 2)
            body += '\0';
    }
    return aiffChunk("COMT", body);
}

// `start` and `end` are marker ids; the decoder has to look up their positions.
std::string regions(const std::string& name, uint16_t start, uint16_t end)
{
    std::string body = "auFM";
    putBE(body, 1, 2);
    putBE(body, 0, 2);
    body += char(name.size());
    body += name;
    putBE(body, start, 2);
    putBE(body, end, 2);
    putBE(body, 0, 8);
    return aiffChunk("APPL", body);
}

// 1000 mono frames of 16 bits are the 2000 bytes of sound.
std::string withChunks(const std::string& before, const std::string& after = "")
{
    return formFile(aiffChunk("COMM", commonBody(1, 1000, 16, 8000)) + before
        + aiffChunk("SSND", soundBody(std::string(2000, '\0'))) + after);
}

using AIFFMarkersTest = AudioFileTest;

} // namespace

TEST_F(AIFFMarkersTest, MarkersComeInIdOrderWithCommentsAndRegions)
{
    std::vector<MarkerRecord> markers = markersOf<Decoder>(withChunks(
        marks({{3, 300, "odd"}, {1, 100, "even"}, {2, 500, ""}, {4, 50, "back"}, {5, 40, "front"}})
        + comments({{1, "first words"}, {7, "for nobody"}}) + regions("chorus", 1, 2) + regions("backwards", 4, 5)));
    // Five markers give four: marker 2 becomes the end of "chorus", which takes the place of
    // marker 1 and its name. The order is by id, so "back" at 50 follows "odd" at 300, and the
    // comment for the absent id 7 is dropped.
    ASSERT_EQ(markers.size(), 4u);
    EXPECT_EQ(markers[0].position, 100u);
    EXPECT_EQ(markers[0].endPosition, 500u);
    EXPECT_TRUE(markers[0].isRegion);
    EXPECT_EQ(markers[0].name, "chorus");
    EXPECT_EQ(markers[0].comment, "first words");
    EXPECT_EQ(markers[1].name, "odd");
    EXPECT_EQ(markers[1].position, 300u);
    EXPECT_FALSE(markers[2].isRegion) << "a region whose end comes first changes nothing";
    EXPECT_EQ(markers[2].name, "back");
    EXPECT_EQ(markers[3].name, "front");

    EXPECT_TRUE(markersOf<Decoder>(withChunks(comments({{1, "alone"}}) + regions("r", 1, 2))).empty());
    // The last marker's pad byte may be missing at the very end of the file.
    std::string last = "MARK";
    // 11 bytes are the count (2), id (2), position (4), length byte (1) and two letters; a pad
    // would make 12.
    putBE(last, 11, 4);
    putBE(last, 1, 2);
    putBE(last, 1, 2);
    putBE(last, 10, 4);
    last += std::string("\2ab", 3);
    EXPECT_EQ(markersOf<Decoder>(withChunks("", last)).size(), 1u);
}

TEST_F(AIFFMarkersTest, AFailedParseKeepsNothingAndChunkReadsRestoreTheOffset)
{
    std::string broken = marks({{1, 10, "one"}});
    // The chunk's tag and size take 8 bytes, so byte 9 is the low half of the two-byte count.
    broken[9] = 2; // a count of two over one marker: the second runs out of the file
    const std::string path = home.tempFolder() + "broken.aiff";
    const std::string file = withChunks(aiffChunk("ANNO", "odd")) + broken;
    ASSERT_TRUE(TestSupport::writeFile(path, file));
    Decoder decoder{String(path.c_str())};
    ASSERT_TRUE(decoder.Sync());
    std::vector<MarkerRecord> markers;
    EXPECT_FALSE(decoder.GetMarkers(markers));
    EXPECT_FALSE(decoder.GetMarkers(markers)) << "the marker read before the failure is not served later";
    EXPECT_TRUE(markers.empty());

    std::vector<uint8_t> body{1};
    // The index is one past the last chunk: the call succeeds and leaves the body as it was.
    ASSERT_TRUE(decoder.ReadChunk(decoder.GetChunkCount(), body));
    EXPECT_EQ(body, std::vector<uint8_t>{1});
    ASSERT_TRUE(decoder.ReadChunkById(0x414E4E4Fu, body));
    EXPECT_EQ(std::string(body.begin(), body.end()), std::string("odd\0", 4)) << "the pad byte comes with the body";
    // Starts as true, so that false can only have come from GetChunkInfo.
    bool after = true;
    uint32_t id = 0;
    decoder.GetChunkInfo(0, &id, &after);
    EXPECT_FALSE(after);
    ASSERT_TRUE(decoder.ReadBytes(0, 4, body));
    EXPECT_EQ(std::string(body.begin(), body.end()), "FORM");
}
