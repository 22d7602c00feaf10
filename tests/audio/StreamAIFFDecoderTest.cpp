/*
 * Builds small AIFF and AIFC files in memory, writes them to disk and checks what the decoder
 * makes of them: sample conversions, header errors, frame counts, recorded chunks and cut files. A
 * decoder is synced first, and its format, frame count and reads are used after that. Reads move a
 * shared position, so a test that reads the same frames in several formats seeks back to 0 in
 * between. Expected samples are worked out by hand from the big-endian bytes in the fixtures.
 */
#include "AudioFileTest.h"
#include "AudioFixtures.h"

#include "audio/decode/AIFFDecoder.h"

#include "support/TestHome.h"

#include <gtest/gtest.h>

using namespace AudioFixtures;
using Audio::Decode::StreamFormat;
using Audio::Decode::AIFF::Decoder;

namespace {

using StreamAIFFDecoderTest = AudioFileTest;

} // namespace

// Reads the same frames as floats, 16-bit integers and raw bytes. An empty expected vector means
// that the decoder must refuse that conversion; raw reading must work for every row.
TEST_F(StreamAIFFDecoderTest, ReadsConvertEachStoredLayout)
{
    struct Case {
        const char* what;
        std::string file;
        std::vector<float> floats; // empty: refused
        std::vector<int16_t> int16s; // empty: refused
        std::string raw; // little-endian samples
    };
    // Stored bytes 80 00 are -32768, which gives -1.0 as a float and 00 80 as raw output, since
    // raw samples come out little-endian. The 24-bit value 1 becomes 1/8388608 as a float but 0 in
    // 16 bits, where its low byte is dropped. "sowt" data is little-endian already and passes
    // through unswapped. For "fl32" the decoder must take four bytes per sample although the size
    // field says 16 bits. The explicit string lengths keep the zero bytes, at which a plain
    // literal would end.
    const std::vector<Case> cases{
        {"16-bit", aiffFile(1, 2, 16, 44100, std::string("\x80\x00\x40\x00", 4)), {-1.0f, 0.5f}, {-32768, 16384},
            std::string("\x00\x80\x00\x40", 4)},
        {"24-bit", aiffFile(1, 2, 24, 44100, std::string("\x80\x00\x00\x00\x00\x01", 6)), {-1.0f, 1.0f / 8388608.0f},
            {-32768, 0}, std::string("\x00\x00\x80\x01\x00\x00", 6)},
        {"32-bit", aiffFile(1, 1, 32, 44100, std::string("\x40\x00\x00\x00", 4)), {0.5f}, {},
            std::string("\x00\x00\x00\x40", 4)},
        {"8-bit", aiffFile(1, 1, 8, 44100, std::string("\x80", 1)), {}, {}, std::string("\x80", 1)},
        {"sowt 16-bit",
            formFile(aiffChunk("COMM", commonBody(1, 1, 16, 8000, "sowt"))
                    + aiffChunk("SSND", soundBody(std::string("\x00\x40", 2))),
                "AIFC"),
            {0.5f}, {16384}, std::string("\x00\x40", 2)},
        {"fl32 with a 16-bit size field",
            formFile(aiffChunk("COMM", commonBody(1, 1, 16, 8000, "fl32"))
                    + aiffChunk("SSND", soundBody(std::string("\x3E\x80\x00\x00", 4))),
                "AIFC"),
            {0.25f}, {}, std::string("\x00\x00\x80\x3E", 4)},
    };
    for (const Case& c : cases) {
        Decoder decoder(write(c.file));
        auto synced = decoder.Sync();
        ASSERT_TRUE(synced) << c.what << ": " << synced.GetError().GetText();
        const uint32_t frames = decoder.GetTotalFrames();
        uint32_t read = 0;
        std::vector<float> floats(frames * decoder.Format().channels);
        auto f = decoder.ReadFloatInterleaved(frames, floats.data(), &read);
        EXPECT_EQ(bool(f), !c.floats.empty()) << c.what;
        if (f) {
            EXPECT_EQ(floats, c.floats) << c.what;
        } else {
            // Reached by the 8-bit row alone, whose single frame makes the message begin with
            // "GetNextBlock 1 called".
            EXPECT_EQ(f.GetError().GetText(), String("GetNextBlock %1 called, unsupported conversion").Arg(frames));
        }
        // A float read that worked has moved the position to the end and a refused one may not
        // have, so both go back to frame 0 before the next read.
        ASSERT_TRUE(decoder.Seek(0));
        std::vector<int16_t> int16s(floats.size());
        auto i = decoder.ReadInt16Interleaved(frames, int16s.data(), &read);
        EXPECT_EQ(bool(i), !c.int16s.empty()) << c.what;
        if (i) {
            EXPECT_EQ(int16s, c.int16s) << c.what;
        }
        ASSERT_TRUE(decoder.Seek(0));
        // The filler makes any byte the read fails to write show up in the comparison.
        std::string raw(c.raw.size(), '?');
        ASSERT_TRUE(decoder.ReadRawInterleaved(frames, reinterpret_cast<uint8_t*>(raw.data()), &read)) << c.what;
        EXPECT_EQ(raw, c.raw) << c.what;

        // There is no double reading of these files, and saying so is no success.
        std::vector<double> doubles(floats.size());
        // The raw read has just used up the frames, so this must be refused as a conversion and
        // not pass as a read of nothing at the end. Starting from 99 proves that the call itself
        // sets the count to 0.
        read = 99;
        EXPECT_FALSE(decoder.ReadFloatInterleaved(frames, doubles.data(), &read)) << c.what;
        EXPECT_EQ(read, 0u);
    }
}

// Sync must fail for each damaged header with the exact message, which carries the offending
// number where there is one.
TEST_F(StreamAIFFDecoderTest, HeadersAreCheckedWithTheirMessages)
{
    const std::string sound = aiffChunk("SSND", soundBody(std::string(4, '\0')));
    // Built by hand so that the size field and the body agree on 17 bytes, one short of the 18
    // that a common chunk needs.
    std::string shortCommon = "COMM";
    putBE(shortCommon, 17, 4);
    shortCommon += commonBody(1, 1, 16, 8000).substr(0, 17);
    struct Case {
        std::string file;
        const char* text;
    };
    // The first row is one byte short of the 12-byte FORM header. The compression type is printed
    // as a number: "ima4" is 0x696D6134, or 1768775988. Channel counts are signed, so -1 is
    // reported as such. In the last row the sound chunk has only its 8 bytes of offset and block
    // size, so an offset of 16 points past its end.
    const std::vector<Case> cases{
        {std::string(11, 'x'), "File size too small to contain a valid AIFF header: 11 bytes"},
        {formFile(""), "Didn't find common chunk"},
        {formFile(sound, "WAVE"), "Invalid AIFF header"},
        {formFile(aiffChunk("COMM", commonBody(1, 1, 16, 8000))), "Didn't find sound data chunk"},
        {formFile(shortCommon), "Common chunk is 17 bytes, expected at least 18 bytes"},
        {formFile(aiffChunk("COMM", commonBody(1, 1, 16, 8000, "ima4")) + sound, "AIFC"),
            "Bad compression type: 1768775988"},
        {formFile(aiffChunk("COMM", commonBody(0, 1, 16, 8000)) + sound), "Bad number of channels: 0"},
        {formFile(aiffChunk("COMM", commonBody(3, 1, 16, 8000)) + sound), "Bad number of channels: 3"},
        {formFile(aiffChunk("COMM", commonBody(-1, 1, 16, 8000)) + sound), "Bad number of channels: -1"},
        {formFile(aiffChunk("COMM", commonBody(1, 1, 16, 999)) + sound), "Bad sampling rate: 999"},
        {formFile(aiffChunk("COMM", commonBody(1, 1, 16, 1000001)) + sound), "Bad sampling rate: 1000001"},
        {formFile(aiffChunk("COMM", commonBody(1, 1, 0, 8000)) + sound), "Bad sample size: 0"},
        {formFile(
             aiffChunk("COMM", commonBody(1, 1, 16, 8000)) + aiffChunk("SSND", std::string("\0\0\0\x10\0\0\0\0", 8))),
            "Invalid offset 16, data chunk only contains 8 bytes"},
    };
    for (const Case& c : cases) {
        Decoder decoder(write(c.file));
        auto synced = decoder.Sync();
        ASSERT_FALSE(synced) << c.text;
        EXPECT_EQ(synced.GetError().GetText(), c.text);
    }
    // AIFF stores the rate as an 80-bit extended float, and 44100 must come back from it exactly.
    Decoder rate(write(formFile(aiffChunk("COMM", commonBody(2, 1, 16, 44100)) + sound)));
    ASSERT_TRUE(rate.Sync());
    EXPECT_EQ(rate.Format(), (StreamFormat{2, 2, 44100, false, 0}));
}

// The frame count in the common chunk is only a claim. The bytes in the sound chunk limit it, and
// truncation is reported only when that chunk itself runs past the end of the file.
TEST_F(StreamAIFFDecoderTest, FramesNeverExceedTheSoundData)
{
    // 2^32 - 1 frames claimed over 8 bytes of 16-bit stereo, with another chunk after the sound data.
    Decoder claimed(
        write(aiffFile(2, 0xFFFFFFFF, 16, 48000, std::string(8, '\x01')) + aiffChunk("ANNO", "later text")));
    ASSERT_TRUE(claimed.Sync());
    // 8 bytes at 4 bytes per stereo frame are 2 frames. The sound chunk is whole, so the excessive
    // claim does not count as truncation.
    EXPECT_EQ(claimed.GetTotalFrames(), 2u);
    EXPECT_FALSE(claimed.IsTruncated());

    // The size field says 0x0FA8, or 4008: 8 bytes of offset and block size plus 1000 frames of 4
    // bytes. Only 10 sample bytes follow, which hold 2 whole frames, and the 2 bytes left over are
    // dropped.
    const std::string cut = formFile(aiffChunk("COMM", commonBody(2, 1000, 16, 48000)) + "SSND"
        + std::string("\0\0\x0F\xA8", 4) + soundBody(std::string(10, '\x01')));
    Decoder truncated(write(cut));
    ASSERT_TRUE(truncated.Sync());
    EXPECT_TRUE(truncated.IsTruncated());
    EXPECT_EQ(truncated.GetTotalFrames(), 2u);
}

TEST_F(StreamAIFFDecoderTest, ChunksAreRecordedOnceAndShortApplicationChunksSkipped)
{
    // An application chunk with two bytes of content cannot hold its 4-byte signature, so it must
    // not be listed.
    std::string app = "APPL";
    putBE(app, 2, 4);
    app += "ab";
    const std::string file = formFile(aiffChunk("COMM", commonBody(1, 2, 16, 8000)) + aiffChunk("APPL", "auFMdata")
        + aiffChunk("SSND", soundBody(std::string(4, '\0'))) + aiffChunk("COMT", "odd") + app
        + aiffChunk("APPL", "auFMmore"));
    Decoder decoder(write(file));
    // The second pass syncs again after Close. If the chunk list were not reset or reused, the
    // count would grow past 3.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(decoder.Sync());
        ASSERT_EQ(decoder.GetChunkCount(), 3u) << pass;
        uint32_t id = 0;
        bool after = false;
        decoder.GetChunkInfo(1, &id, &after);
        // 0x434F4D54 is "COMT" read as a big-endian number. It follows the sound data, hence the
        // flag.
        EXPECT_EQ(id, 0x434F4D54u);
        EXPECT_TRUE(after);
        std::vector<uint8_t> data;
        // 0x6175464D is the signature "auFM". Two chunks carry it; the first one wins, and its
        // content comes back without the signature.
        ASSERT_TRUE(decoder.ReadAppChunk(0x6175464Du, data));
        EXPECT_EQ(std::string(data.begin(), data.end()), "data");
        ASSERT_TRUE(decoder.Close());
    }
}

// The file mixes the chunk kinds the decoder may parse, so that the cuts fall inside different
// ones.
TEST_F(StreamAIFFDecoderTest, EveryTruncationSyncsOrFailsCleanly)
{
    // 124 bytes in all: 72 zero bytes, the number 2 in four big-endian bytes, then 48 zero bytes.
    std::string trns(72, '\0');
    putBE(trns, 2, 4);
    trns += std::string(48, '\0');
    const std::string file
        = formFile(aiffChunk("COMM", commonBody(2, 5, 24, 8000, "NONE")) + aiffChunk("basc", std::string(18, '\1'))
                + aiffChunk("trns", trns) + aiffChunk("SSND", soundBody(std::string(30, '\x11'), 3)),
            "AIFC");
    expectEveryTruncationReadsCleanly<Decoder>(file);
}
