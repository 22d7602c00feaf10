/*
 * Builds WAV and RF64 files in memory and checks how the decoder parses, converts, seeks and
 * reports errors. Sync reads the chunk structure and makes the format and length known; reads and
 * seeks away from the current position depend on it, and Close takes that state away again while
 * the format stays. Frame counts come from the bytes really present, whatever the size fields
 * claim. Failures are compared by message text, and format errors also by code and category.
 */
#include "AudioFileTest.h"
#include "AudioFixtures.h"

#include "audio/decode/WAVDecoder.h"

#include "support/TestHome.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace AudioFixtures;
using Audio::Decode::StreamFormat;
using Audio::Decode::WAV::Decoder;

namespace {

using StreamWAVDecoderTest = AudioFileTest;

// Copies the floats in the machine's own byte order, which matches the little-endian order of WAV
// data on a little-endian machine.
std::string floatBytes(std::initializer_list<float> values)
{
    std::string out;
    for (float v : values) {
        char bytes[4];
        std::memcpy(bytes, &v, 4);
        out.append(bytes, 4);
    }
    return out;
}

} // namespace

// The first format chunk decides and a later one is ignored. Other chunks are recorded in file
// order, with a flag for those that follow the sample data.
TEST_F(StreamWAVDecoderTest, SyncParsesTheFormatOnceAndRecordsTheOtherChunks)
{
    // The second format chunk says mono, 8000 Hz and 8 bits. Were it used, the 20 data bytes would
    // count as 20 frames and not as 5 stereo frames of 4 bytes.
    const std::string file = riffFile(riffChunk("LIST", "INFOodd") + riffChunk("fmt ", wavFormatBody(1, 2, 44100, 16))
        + riffChunk("fmt ", wavFormatBody(1, 1, 8000, 8)) + riffChunk("data", ramp(10)) + riffChunk("junk", "xy"));
    Decoder decoder(write(file));
    EXPECT_EQ(decoder.GetRemainingFrames(), 0u);
    auto synced = decoder.Sync();
    ASSERT_TRUE(synced) << synced.GetError().GetText();
    EXPECT_EQ(synced.Value(), (StreamFormat{2, 2, 44100, false, 0}));
    EXPECT_EQ(decoder.GetTotalFrames(), 5u);
    ASSERT_EQ(decoder.GetChunkCount(), 2u) << "the second format chunk is neither used nor recorded";
    uint32_t id = 0;
    // Starting from true proves that the call writes false for the chunk in front of the data.
    bool afterData = true;
    decoder.GetChunkInfo(0, &id, &afterData);
    // 0x4C495354 is "LIST", with the first character in the highest byte.
    EXPECT_EQ(id, 0x4C495354u);
    EXPECT_FALSE(afterData);
    decoder.GetChunkInfo(1, &id, &afterData);
    EXPECT_TRUE(afterData);
    std::vector<uint8_t> body;
    ASSERT_TRUE(decoder.ReadChunkById(0x4C495354u, body));
    // The content has 7 bytes, an odd length, and a pad byte must not show up in the result.
    EXPECT_EQ(std::string(body.begin(), body.end()), "INFOodd");

    // A second sync touches nothing, even with the file gone.
    ::unlink((home.tempFolder() + "stream.wav").c_str());
    EXPECT_TRUE(decoder.Sync());
}

// Reads the same frames as floats, doubles, 16-bit integers and raw bytes. The rows differ in
// which conversions they allow, and raw reading must work for all of them.
TEST_F(StreamWAVDecoderTest, ReadsConvertEachStoredFormat)
{
    struct Case {
        const char* what;
        std::string file;
        std::vector<float> floats; // empty: the float read refuses
        std::vector<double> doubles; // empty: the double read refuses
        std::vector<int16_t> int16s; // empty: the 16-bit read refuses
    };
    // 8-bit samples are unsigned with 0x80 as silence, so FF gives (255 - 128) / 128 = 127/128.
    // Larger integers are signed and little-endian: FF FF 7F is 8388607, which keeps its top 16
    // bits as 32767. The 32-bit row holds 2^30, or 0.5 of full scale. Stored floats outside -1 to
    // 1 survive a float read, while the 16-bit read clamps them: 0.25 becomes 8192 and -2.0
    // becomes -32768.
    const std::vector<Case> cases{
        {"8-bit", wavFile(1, 1, 8000, 8, std::string("\x00\x80\xFF", 3)), {-1.0f, 0.0f, 127.0f / 128.0f}, {}, {}},
        {"16-bit", wavFile(1, 1, 8000, 16, samples16({-32768, 16384}, false)), {-1.0f, 0.5f}, {-1.0, 0.5},
            {-32768, 16384}},
        {"24-bit", wavFile(1, 1, 8000, 24, std::string("\x00\x00\x80\xFF\xFF\x7F", 6)),
            {-1.0f, 8388607.0f / 8388608.0f}, {-1.0, double(8388607.0f / 8388608.0f)}, {-32768, 32767}},
        {"32-bit", wavFile(1, 1, 8000, 32, std::string("\x00\x00\x00\x40", 4)), {0.5f}, {0.5}, {}},
        {"float", wavFile(3, 1, 8000, 32, floatBytes({0.25f, -2.0f})), {0.25f, -2.0f}, {0.25, -2.0}, {8192, -32768}},
    };
    for (const Case& c : cases) {
        Decoder decoder(write(c.file));
        ASSERT_TRUE(decoder.Sync()) << c.what;
        const uint32_t frames = decoder.GetTotalFrames();
        uint32_t read = 99;

        // All rows are mono, so the frame count is also the number of samples to allocate.
        std::vector<float> floats(frames);
        auto f = decoder.ReadFloatInterleaved(frames, floats.data(), &read);
        EXPECT_EQ(bool(f), !c.floats.empty()) << c.what;
        if (f) {
            EXPECT_EQ(floats, c.floats) << c.what;
        }

        // Each read starts where the last one ended, so without the seek the next format would
        // find no frames left.
        ASSERT_TRUE(decoder.Seek(0));
        std::vector<double> doubles(frames);
        auto d = decoder.ReadFloatInterleaved(frames, doubles.data(), &read);
        EXPECT_EQ(bool(d), !c.doubles.empty()) << c.what;
        if (d) {
            EXPECT_EQ(doubles, c.doubles) << c.what;
        } else {
            // Only the 8-bit row gets here, and its three frames put a 3 in the message.
            EXPECT_EQ(
                d.GetError().GetText(), String("ReadFloatInterleaved %1 called, unsupported conversion").Arg(frames));
        }

        ASSERT_TRUE(decoder.Seek(0));
        std::vector<int16_t> int16s(frames);
        auto i = decoder.ReadInt16Interleaved(frames, int16s.data(), &read);
        EXPECT_EQ(bool(i), !c.int16s.empty()) << c.what;
        if (i) {
            EXPECT_EQ(int16s, c.int16s) << c.what;
        }

        ASSERT_TRUE(decoder.Seek(0));
        // Raw samples keep their stored width: two 24-bit frames need 2 * 3 = 6 bytes.
        std::vector<uint8_t> raw(frames * decoder.Format().bytesPerSample);
        ASSERT_TRUE(decoder.ReadRawInterleaved(frames, raw.data(), &read)) << c.what;
        EXPECT_EQ(read, frames);
    }
}

// Seeking past the end is an error, but reading past it is not: the read succeeds with fewer
// frames, down to none.
TEST_F(StreamWAVDecoderTest, PositionsClampAndEndWithoutErrors)
{
    Decoder decoder(write(wavFile(1, 2, 8000, 16, ramp(10 * 2))));
    EXPECT_TRUE(decoder.Seek(0)) << "the current position needs no sync";
    // Any other target has to be checked against the total, which is unknown until Sync.
    auto early = decoder.Seek(3);
    ASSERT_FALSE(early);
    EXPECT_EQ(early.GetError().GetText(), "Seek to 3 when not sync'd");
    float sample[2];
    // A failed read must overwrite this with 0, so that a caller who trusts the count alone uses
    // no samples.
    uint32_t read = 7;
    auto unsynced = decoder.ReadFloatInterleaved(1, sample, &read);
    EXPECT_EQ(unsynced.GetError().GetText(), "ReadFloatInterleaved 1 when not sync'd");
    EXPECT_EQ(read, 0u);

    ASSERT_TRUE(decoder.Sync());
    auto far = decoder.Seek(11);
    EXPECT_EQ(far.GetError().GetText(), "Seek to 11, total sample frames 10");
    ASSERT_TRUE(decoder.Seek(4));
    // Sized for the whole request of 1000 stereo frames, although from frame 4 only 10 - 4 = 6
    // remain.
    std::vector<float> left(2 * 1000);
    ASSERT_TRUE(decoder.ReadFloatInterleaved(1000, left.data(), &read));
    EXPECT_EQ(read, 6u);
    EXPECT_EQ(decoder.GetPosition(), 10u);
    ASSERT_TRUE(decoder.ReadFloatInterleaved(1000, left.data(), &read));
    EXPECT_EQ(read, 0u);

    ASSERT_TRUE(decoder.Seek(8));
    std::vector<float> a(2), b(2);
    // One pointer per channel. Frames 8 and 9 hold ramp samples 16 to 19, so the second value on
    // the left is sample 18 and on the right sample 19. Multiplying by 32768 undoes the scaling to
    // float.
    float* channels[2] = {a.data(), b.data()};
    ASSERT_TRUE(decoder.ReadFloatDeinterleaved(2, channels, &read));
    EXPECT_EQ(read, 2u);
    EXPECT_EQ(a[1] * 32768.0f, float(rampValue(18)));
    EXPECT_EQ(b[1] * 32768.0f, float(rampValue(19)));

    ASSERT_TRUE(decoder.Close());
    EXPECT_EQ(decoder.Format().channels, 2u) << "the format stays readable after closing";
    // Closing brings back the state before Sync: reads fail with the same message and no frames
    // remain.
    EXPECT_EQ(
        decoder.ReadFloatInterleaved(1, sample, &read).GetError().GetText(), "ReadFloatInterleaved 1 when not sync'd");
    EXPECT_EQ(decoder.GetRemainingFrames(), 0u);
}

// Besides the text, the code separates two cases: 2 for a missing format chunk and 1 for a missing
// data chunk. The other rows expect 0.
TEST_F(StreamWAVDecoderTest, FormatErrorsCarryTheirMessagesAndCodes)
{
    const std::string data = riffChunk("data", "abcd");
    struct Case {
        std::string file;
        const char* text;
        int code;
    };
    // Format tags are printed as signed 16-bit numbers, so 0x8000 appears as -32768 and the
    // extensible tag 0xFFFE as -2. The GUID is printed in hex without leading zeros, so its last
    // eight bytes 80 00 00 AA 00 38 9B 71 run together as 8000AA0389B71. An RF64 file needs its
    // ds64 chunk ahead of the format chunk, and 20 bytes are too few for it.
    const std::vector<Case> cases{
        {std::string(11, 'x'), "File size too small to contain a valid RIFF header: 11 bytes", 0},
        {riffFile(""), "Didn't find 'format' chunk", 2},
        {riffFile(riffChunk("fmt ", wavFormatBody(1, 1, 8000, 16))), "Didn't find 'data' chunk", 1},
        {riffFile("", "RIFX"), "Invalid RIFF header", 0},
        {riffFile("", "RF64"), "File size too small to contain a valid RF64 header: 0 bytes", 0},
        {riffFile(riffChunk("fmt ", wavFormatBody(1, 1, 8000, 16)), "RF64"),
            "Invalid RF64 WAVE file: missing 'ds64' chunk", 0},
        {riffFile(riffChunk("ds64", std::string(20, '\0')), "RF64"),
            "Invalid RF64 WAVE file: invalid size of 'ds64' chunk", 0},
        {riffFile(riffChunk("fmt ", std::string(14, '\0')) + data),
            "Format chunk is 14 bytes, expected at least 16 bytes", 0},
        {wavFile(1, 0, 8000, 16, "ab"), "Bad number of channels: 0", 0},
        {wavFile(1, 1, 0, 16, "ab"), "Bad sampling rate: 0", 0},
        {wavFile(1, 1, 8000, 12, "ab"), "Unsupported bit depth / wave format combination: 12/1", 0},
        {wavFile(3, 1, 8000, 64, "ab"), "Unsupported bit depth / wave format combination: 64/3", 0},
        {wavFile(0x8000, 1, 8000, 16, "ab"), "Bad wave format tag: -32768", 0},
        {riffFile(riffChunk("fmt ", wavExtensibleBody(1, 8000, 16, 1, 0)) + data),
            "Expected wave format extensible chunk, only 0 extra bytes", 0},
        {riffFile(riffChunk("fmt ", wavExtensibleBody(1, 8000, 16, 2)) + data),
            "Invalid wave format extensible subtype GUID 2/0/10/8000AA0389B71", 0},
        {riffFile(riffChunk("fmt ", wavExtensibleBody(1, 8000, 0, 1)) + data),
            "Unsupported bit depth / wave format combination: 0/-2", 0},
        {riffFile(riffChunk("bext", std::string(100, ' ')) + riffChunk("fmt ", wavFormatBody(1, 1, 8000, 16)) + data),
            "Invalid size for BWF bext chunk", 0},
    };
    for (const Case& c : cases) {
        Decoder decoder(write(c.file));
        auto synced = decoder.Sync();
        ASSERT_FALSE(synced) << c.text;
        EXPECT_EQ(synced.GetError().GetText(), c.text);
        EXPECT_EQ(synced.GetError().GetCode(), c.code) << c.text;
        EXPECT_EQ(synced.GetError().GetCategory(), "Audio::Decode::BadFormatError");
    }
}

// The frame count is the data length divided by the frame size, rounded down. The length comes
// from the data chunk's size field, or from ds64 when that field is 0xFFFFFFFF, and is cut to what
// the file holds.
TEST_F(StreamWAVDecoderTest, DataLengthsComeFromTheFileAndNeverExceedIt)
{
    // 28 bytes, with the 64-bit data length at offset 8.
    std::string ds64;
    putLE(ds64, 0, 8);
    putLE(ds64, 8, 8); // two stereo 16-bit frames
    putLE(ds64, 0, 12);
    struct Case {
        const char* what;
        std::string file;
        uint32_t frames;
        bool truncated;
    };
    // In the first row 12 bytes are present, enough for 3 frames, but ds64 says 8, so 2 are
    // reported. In the second the chunk has a real size, which beats ds64: 12 / 4 = 3. Data ahead
    // of the format chunk can be counted only once the format is known. The cut chunk claims 4000
    // bytes but has 10, so 2 frames and truncated. Ten bytes of 24-bit stereo hold one 6-byte
    // frame, and the leftover bytes alone are no truncation.
    const std::vector<Case> cases{
        {"RF64 takes the ds64 length",
            riffFile(riffChunk("ds64", ds64) + riffChunk("fmt ", wavFormatBody(1, 2, 8000, 16))
                    + riffChunkSized("data", 0xFFFFFFFF, ramp(6)),
                "RF64"),
            2, false},
        {"RF64 with a real data size",
            riffFile(
                riffChunk("ds64", ds64) + riffChunk("fmt ", wavFormatBody(1, 2, 8000, 16)) + riffChunk("data", ramp(6)),
                "RF64"),
            3, false},
        {"data before format", riffFile(riffChunk("data", ramp(4)) + riffChunk("fmt ", wavFormatBody(1, 1, 8000, 16))),
            4, false},
        {"a cut data chunk",
            riffFile(riffChunk("fmt ", wavFormatBody(1, 2, 8000, 16)) + riffChunkSized("data", 4000, ramp(5))), 2,
            true},
        {"a trailing partial frame",
            riffFile(riffChunk("fmt ", wavFormatBody(1, 2, 8000, 24)) + riffChunk("data", std::string(10, '\1'))), 1,
            false},
    };
    for (const Case& c : cases) {
        Decoder decoder(write(c.file));
        auto synced = decoder.Sync();
        ASSERT_TRUE(synced) << c.what << ": " << synced.GetError().GetText();
        EXPECT_EQ(decoder.GetTotalFrames(), c.frames) << c.what;
        EXPECT_EQ(decoder.IsTruncated(), c.truncated) << c.what;
    }

    // A ds64 chunk that claims far more than the file holds cannot make a read allocate for it.
    std::string huge;
    putLE(huge, 0, 8);
    putLE(huge, 0x7FFFFFFFFFFFull, 8);
    putLE(huge, 0, 12);
    Decoder decoder(write(riffFile(riffChunk("ds64", huge) + riffChunk("fmt ", wavFormatBody(1, 2, 8000, 16))
            + riffChunkSized("data", 0xFFFFFFFF, ramp(6)),
        "RF64")));
    ASSERT_TRUE(decoder.Sync());
    EXPECT_TRUE(decoder.IsTruncated());
    // The claimed length is cut to the 12 bytes present, which are 3 stereo frames.
    EXPECT_EQ(decoder.GetTotalFrames(), 3u);
}

TEST_F(StreamWAVDecoderTest, EveryTruncationSyncsOrFailsCleanly)
{
    // The cuts can fall in an odd-sized chunk, an extensible format chunk, 30 bytes of samples (5
    // frames of 6 bytes) or the cue chunk behind them.
    const std::string file = riffFile(riffChunk("LIST", "INFOx") + riffChunk("fmt ", wavExtensibleBody(2, 8000, 24, 1))
        + riffChunk("data", std::string(30, '\x11')) + riffChunk("cue ", std::string(28, '\0')));
    expectEveryTruncationReadsCleanly<Decoder>(file);
}
