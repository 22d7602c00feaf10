/*
 * Builds WAV and AIFF files in memory with the fixture helpers, writes them to disk and checks
 * what the decoders make of them. In most tests the Result is checked first, since construction
 * reports a bad header there, and frame count, truncation flag and samples follow only for a file
 * that parsed. Reads take a start frame and a number of frames, while buffers hold interleaved
 * samples, so sizes are multiplied by the channel count. Samples are compared for exact equality,
 * which works because the integer formats divide by powers of two. The later tests cover
 * reopening, cut-off files, extreme sizes and the silent decoder.
 */
#include "AudioFileTest.h"
#include "AudioFixtures.h"

#include "audio/clip/AIFFDecoder.h"
#include "audio/clip/WAVDecoder.h"

#include "support/TestHome.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

using namespace AudioFixtures;
using Kestrel::Decode::Result;
namespace Decode = Kestrel::Decode;

namespace {

// Both helpers return a decoder even when parsing fails, because the failure is reported only
// through `result`. Check its code before relying on frame counts or samples.
struct ClipDecoderTest : AudioFixtures::AudioFileTest {
    std::unique_ptr<Decode::Decoder> wav(const std::string& bytes, Result& result)
    {
        return std::make_unique<Decode::WAV::Decoder>(write(bytes), result, std::vector<int32_t>{});
    }
    std::unique_ptr<Decode::Decoder> aiff(const std::string& bytes, Result& result)
    {
        return std::make_unique<Decode::AIFF::Decoder>(write(bytes), result, std::vector<int32_t>{});
    }
};

// Reads the whole clip in one call starting at frame 0. The frame count is narrowed to 32 bits for
// the call, so this suits only small clips. A refused read is recorded with EXPECT_TRUE and still
// returns the buffer, which then holds the zeros it was created with.
std::vector<float> readAll(Decode::Decoder& decoder)
{
    std::vector<float> out(decoder.GetFrameCount() * decoder.GetChannelCount());
    EXPECT_TRUE(decoder.ReadFloat(0, uint32_t(decoder.GetFrameCount()), out.data(), nullptr));
    return out;
}

// Interleaved little-endian samples where sample i, counted across channels, is i * 7 - 5000. In
// stereo, frame 10 therefore starts at sample 20 with -4860. Indexes up to 5395 fit in 16 bits;
// beyond that the cast changes the value and the expected fractions no longer hold.
std::string ramp16(int frames, int channels)
{
    std::vector<int16_t> values;
    for (int i = 0; i < frames * channels; ++i)
        values.push_back(int16_t(i * 7 - 5000));
    return samples16(values, false);
}

} // namespace

TEST_F(ClipDecoderTest, WavSixteenBitStereoReadsItsFramesAndRefusesThePastEnd)
{
    Result result;
    auto decoder = wav(wavFile(1, 2, 48000, 16, ramp16(1000, 2)), result);
    ASSERT_EQ(result.code, 0) << result.message;
    EXPECT_EQ(decoder->GetFrameCount(), 1000u);
    EXPECT_EQ(decoder->GetSampleRate(), 48000.0f);
    int32_t bits = 0;
    // Starts as true, so the check for false below passes only if the decoder really writes the
    // flag.
    bool isFloat = true;
    decoder->GetSampleFormat(bits, isFloat);
    EXPECT_EQ(bits, 16);
    EXPECT_FALSE(isFloat);

    const std::vector<float> all = readAll(*decoder);
    EXPECT_EQ(all[0], -5000.0f / 32768.0f);
    // The last of 1000 * 2 samples: 1999 * 7 - 5000 = 8993, so both the count and the interleaving
    // have to be right.
    EXPECT_EQ(all[1999], float(1999 * 7 - 5000) / 32768.0f);
    std::vector<double> doubles(4);
    ASSERT_TRUE(decoder->ReadDouble(10, 2, doubles.data(), nullptr));
    EXPECT_EQ(doubles[0], double(20 * 7 - 5000) / 32768.0);

    int error = 0;
    float one[2];
    // Frame 1000 is one past the last, and a start there has its own error code. The next request
    // starts on the valid frame 999 but ends at 1001, which gives the other code. It would also
    // need four floats where `one` has two, so the refusal has to come before anything is stored.
    EXPECT_FALSE(decoder->ReadFloat(1000, 1, one, &error));
    EXPECT_EQ(error, Decode::kErrorStartBeyondEnd);
    EXPECT_FALSE(decoder->ReadFloat(999, 2, one, &error)) << "a request past the end is refused before reading";
    EXPECT_EQ(error, Decode::kErrorRequestPastEnd);
}

TEST_F(ClipDecoderTest, WavSampleWidthsConvertToTheirFractions)
{
    // One mono file for each sample format. The byte strings are given with explicit lengths
    // because they contain zero bytes, which would otherwise end them early.
    struct Case {
        uint16_t tag;
        uint16_t bits;
        std::string bytes;
        std::vector<float> expected;
    };
    const float f = 0.25f;
    std::string floatBytes(4, '\0');
    std::memcpy(floatBytes.data(), &f, 4);
    // 8-bit WAV samples are unsigned around 128, so 0x00 gives (0 - 128) / 128 = -1 and 0xFF gives
    // 127 / 128. The wider integers are signed and little-endian: FF FF 7F is 8388607, 00 00 80 is
    // -8388608, and 00 00 00 40 is 2^30, which over 2^31 is 0.5.
    const std::vector<Case> cases{
        {1, 8, std::string("\x00\x80\xFF", 3), {-1.0f, 0.0f, 127.0f / 128.0f}},
        {1, 24, std::string("\xFF\xFF\x7F\x00\x00\x80", 6), {8388607.0f / 8388608.0f, -1.0f}},
        {1, 32, std::string("\x00\x00\x00\x40", 4), {0.5f}},
        {3, 32, floatBytes, {0.25f}},
    };
    for (const Case& c : cases) {
        Result result;
        auto decoder = wav(wavFile(c.tag, 1, 44100, c.bits, c.bytes), result);
        ASSERT_EQ(result.code, 0) << c.bits << ": " << result.message;
        EXPECT_EQ(readAll(*decoder), c.expected) << c.bits << " bits";
        std::vector<double> doubles(c.expected.size());
        ASSERT_TRUE(decoder->ReadDouble(0, uint32_t(doubles.size()), doubles.data(), nullptr));
        // Each expected fraction fits a float's precision without rounding, so the double path
        // must give exactly the same values and no tolerance is needed.
        for (size_t i = 0; i < doubles.size(); ++i)
            EXPECT_EQ(doubles[i], double(c.expected[i])) << c.bits << " bits, sample " << i;
    }
}

TEST_F(ClipDecoderTest, WavDataChunksAfterTheFormatReadAsOneRun)
{
    // 16-bit mono, 200 and 300 frames, with a chunk of another kind between them.
    std::vector<int16_t> values(500);
    for (int i = 0; i < 500; ++i)
        values[size_t(i)] = int16_t(i);
    const std::string all = samples16(values, false);
    Result result;
    // The first 400 bytes are 200 frames and the remaining 600 are 300. The 7-byte LIST body is
    // odd, so its pad byte has to be skipped as well before the second data chunk can be found.
    auto decoder = wav(riffFile(riffChunk("fmt ", wavFormatBody(1, 1, 8000, 16)) + riffChunk("data", all.substr(0, 400))
                           + riffChunk("LIST", "INFOabc") + riffChunk("data", all.substr(400))),
        result);
    ASSERT_EQ(result.code, 0) << result.message;
    EXPECT_EQ(decoder->GetFrameCount(), 500u);
    std::vector<float> out(100);
    // Frames 150 to 249 span the join: 50 come from the first data chunk and 50 from the second.
    // Each sample equals its frame index, so a gap, a repeat or stray LIST bytes would show up at
    // the exact frame.
    ASSERT_TRUE(decoder->ReadFloat(150, 100, out.data(), nullptr));
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(out[size_t(i)], float(150 + i) / 32768.0f) << i;

    // Data ahead of the format chunk is not audio of this file.
    auto early = wav(
        riffFile(riffChunk("data", all.substr(0, 40)) + riffChunk("fmt ", wavFormatBody(1, 1, 8000, 16))), result);
    // A file whose only data chunk precedes the format still opens without an error; it just has
    // no frames.
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(early->GetFrameCount(), 0u);
}

TEST_F(ClipDecoderTest, WavPadBytesAreNeverAudio)
{
    // 101 bytes of 8-bit mono make 101 frames and an odd chunk. A pad byte is zero, which would
    // decode to -1.0 instead of the -0.5 of these samples, so both the count and the last sample
    // reveal a pad taken for audio.
    const std::string samples(101, '\x40');
    struct Case {
        const char* what;
        std::string file;
    };
    // An odd format chunk's pad must be stepped over, or the data chunk after it stays hidden.
    std::string oddFormat = wavFormatBody(1, 1, 8000, 8) + std::string(1, '\0');
    const std::vector<Case> cases{
        {"padded, then another chunk",
            riffFile(riffChunk("fmt ", wavFormatBody(1, 1, 8000, 8)) + riffChunk("data", samples)
                + riffChunk("junk", "1234"))},
        {"last chunk without its pad",
            riffFile(riffChunk("fmt ", wavFormatBody(1, 1, 8000, 8)) + riffChunk("data", samples, false))},
        {"last chunk with its pad",
            riffFile(riffChunk("fmt ", wavFormatBody(1, 1, 8000, 8)) + riffChunk("data", samples))},
        {"odd format chunk", riffFile(riffChunk("fmt ", oddFormat) + riffChunk("data", samples))},
    };
    for (const Case& c : cases) {
        Result result;
        auto decoder = wav(c.file, result);
        ASSERT_EQ(result.code, 0) << c.what << ": " << result.message;
        EXPECT_EQ(decoder->GetFrameCount(), 101u) << c.what;
        // A missing final pad byte does not count as truncation, because all the declared audio is
        // there.
        EXPECT_FALSE(decoder->IsTruncated()) << c.what;
        const std::vector<float> all = readAll(*decoder);
        EXPECT_EQ(all.back(), (64.0f - 128.0f) / 128.0f) << c.what;
    }
}

TEST_F(ClipDecoderTest, WavPartialFramesAndShortFilesKeepWholeFramesOnly)
{
    Result result;
    // A 24-bit stereo frame takes 6 bytes, so 10 bytes hold one frame and the 4 left over are
    // dropped.
    auto partial = wav(wavFile(1, 2, 8000, 24, std::string(10, '\x01')), result);
    ASSERT_EQ(result.code, 0);
    EXPECT_EQ(partial->GetFrameCount(), 1u);

    // A data chunk that claims more than the file holds is cut to the frames that are there.
    auto cut = wav(
        riffFile(riffChunk("fmt ", wavFormatBody(1, 2, 8000, 16)) + riffChunkSized("data", 4000, std::string(42, 'x'))),
        result);
    ASSERT_EQ(result.code, 0);
    EXPECT_TRUE(cut->IsTruncated());
    // 42 bytes at 4 per frame give 10 whole frames, with 2 bytes left over, although the chunk
    // declares 4000.
    EXPECT_EQ(cut->GetFrameCount(), 10u);
}

TEST_F(ClipDecoderTest, WavRf64TakesTheDataLengthFromItsSizeChunk)
{
    // In RF64 the 64-bit sizes live in this chunk, and a 32-bit size of 0xFFFFFFFF in the data
    // chunk refers the reader to it. The file holds 12 bytes of samples, or 3 frames, but the size
    // given here is 8. Getting 2 frames proves that this length was used and not the end of the
    // file.
    std::string ds64;
    putLE(ds64, 0, 8); // RIFF size
    putLE(ds64, 8, 8); // data size: two stereo 16-bit frames
    putLE(ds64, 2, 8); // sample count
    putLE(ds64, 0, 4); // table length
    const std::string data = samples16({1, 2, 3, 4, 5, 6}, false);
    Result result;
    auto decoder = wav(riffFile(riffChunk("ds64", ds64) + riffChunk("fmt ", wavFormatBody(1, 2, 8000, 16))
                               + riffChunkSized("data", 0xFFFFFFFF, data),
                           "RF64"),
        result);
    ASSERT_EQ(result.code, 0) << result.message;
    EXPECT_EQ(decoder->GetFrameCount(), 2u);
}

// Pins the code and the exact text for each way a WAV header can be refused, so a reworded message
// or a changed order of checks shows up here.
TEST_F(ClipDecoderTest, WavFormatChunksAreCheckedWithTheirMessages)
{
    const std::string data = samples16({1, 2}, false);
    struct Case {
        std::string file;
        int code;
        const char* message;
    };
    // Some texts depend on how the value is printed. The tag 0x8001 is shown as a signed 16-bit
    // number, 32769 - 65536 = -32767. The GUID is printed in hex without leading zeros, so its
    // tail bytes 00 38 appear as 038. In the case with 0 extra bytes the extension is physically
    // there, but its declared size is what counts.
    const std::vector<Case> cases{
        {std::string("RIFF\x04\0\0\0WAV", 11), 2, "File size too small to contain a valid RIFF header: 11 bytes"},
        {riffFile("", "RIFX"), 2, "Invalid RIFF header"},
        {riffFile(riffChunk("data", data)), 2, "Cannot find format chunk"},
        {riffFile(riffChunk("fmt ", wavFormatBody(1, 1, 8000, 16).substr(0, 14)) + riffChunk("data", data)), 2,
            "Format chunk is 14 bytes, expected at least 16 bytes"},
        {wavFile(2, 1, 8000, 16, data), 2, "Bad wave format tag: 2"},
        {wavFile(0x8001, 1, 8000, 16, data), 2, "Bad wave format tag: -32767"},
        {wavFile(1, 0, 8000, 16, data), 2, "Invalid channel count: 0"},
        {wavFile(1, 1, 0, 16, data), 2, "Invalid sampling rate: 0"},
        {wavFile(1, 1, 8000, 0, data), 2, "Invalid bits per sample: 0"},
        {wavFile(1, 1, 8000, 40, data), 2, "Unsupported bit depth"},
        {wavFile(3, 1, 8000, 24, data), 2, "Unsupported bit depth"},
        {riffFile(riffChunk("fmt ", wavExtensibleBody(1, 8000, 16, 1, 0)) + riffChunk("data", data)), 2,
            "Expected wave format extensible chunk, but only 0 extra bytes found"},
        {riffFile(riffChunk("fmt ", wavExtensibleBody(1, 8000, 16, 2)) + riffChunk("data", data)), 2,
            "Invalid wave format extensible subtype GUID 2/0/10/8000AA0389B71"},
        {riffFile(riffChunk("ds64", std::string(10, '\0')), "RF64"), 2,
            "Invalid RF64 header: invalid size of 'ds64' chunk"},
        {riffFile(riffChunk("fmt ", wavFormatBody(1, 1, 8000, 16)), "RF64"), 2,
            "Invalid RF64 header: missing 'ds64' chunk"},
    };
    for (const Case& c : cases) {
        Result result;
        wav(c.file, result);
        EXPECT_EQ(result.code, c.code) << c.message;
        EXPECT_EQ(result.message, c.message);
    }

    // The sub-format decides between integer (1) and float (3), since the outer tag is the same
    // for both. The 16 data bytes make 2 frames of two 32-bit samples.
    for (uint32_t subFormat : {1u, 3u}) {
        Result result;
        auto decoder = wav(riffFile(riffChunk("fmt ", wavExtensibleBody(2, 8000, 32, subFormat))
                               + riffChunk("data", std::string(16, '\0'))),
            result);
        ASSERT_EQ(result.code, 0) << result.message;
        int32_t bits = 0;
        bool isFloat = false;
        decoder->GetSampleFormat(bits, isFloat);
        EXPECT_EQ(isFloat, subFormat == 3);
        EXPECT_EQ(decoder->GetFrameCount(), 2u);
    }
}

TEST_F(ClipDecoderTest, AiffSampleLayoutsConvertToTheirFractions)
{
    struct Case {
        const char* what;
        std::string file;
        std::vector<float> expected;
    };
    float quarter = 0.25f;
    uint32_t quarterBits;
    // Taking the bits as an integer lets `putBE` write them in big-endian order whatever the byte
    // order of the machine.
    std::memcpy(&quarterBits, &quarter, 4);
    std::string bigFloat;
    putBE(bigFloat, quarterBits, 4);
    // Unlike WAV, 8-bit AIFF is signed, so 0x80 is -1. With `sowt` the bytes are little-endian: 00
    // 00 80 is -1, where big-endian order would give 128 / 8388608. With `fl32` the compression
    // type sets the width, so 4 bytes are read despite the 24 in the header. In the last case the
    // samples begin only after the 5 offset bytes, and the 3-byte ANNO chunk has a pad to skip.
    const std::vector<Case> cases{
        {"16-bit big-endian", aiffFile(2, 1, 16, 44100, std::string("\x7F\xFF\x80\x00", 4)),
            {32767.0f / 32768.0f, -1.0f}},
        {"24-bit big-endian", aiffFile(1, 1, 24, 44100, std::string("\x80\x00\x00", 3)), {-1.0f}},
        {"8-bit signed", aiffFile(1, 2, 8, 44100, std::string("\x80\x7F", 2)), {-1.0f, 127.0f / 128.0f}},
        {"AIFC sowt 24-bit",
            formFile(aiffChunk("COMM", commonBody(1, 1, 24, 44100, "sowt"))
                    + aiffChunk("SSND", soundBody(std::string("\x00\x00\x80", 3))),
                "AIFC"),
            {-1.0f}},
        {"AIFC fl32 claiming 24 bits",
            formFile(aiffChunk("COMM", commonBody(1, 1, 24, 44100, "fl32")) + aiffChunk("SSND", soundBody(bigFloat)),
                "AIFC"),
            {0.25f}},
        {"sound data before the common chunk",
            formFile(aiffChunk("SSND", soundBody(std::string("\x40\x00", 2)))
                + aiffChunk("COMM", commonBody(1, 1, 16, 8000))),
            {0.5f}},
        {"sound data behind an offset and an odd chunk",
            formFile(aiffChunk("COMM", commonBody(1, 1, 16, 8000)) + aiffChunk("ANNO", "odd")
                + aiffChunk("SSND", soundBody(std::string("\x40\x00", 2), 5))),
            {0.5f}},
    };
    for (const Case& c : cases) {
        Result result;
        auto decoder = aiff(c.file, result);
        ASSERT_EQ(result.code, 0) << c.what << ": " << result.message;
        EXPECT_EQ(readAll(*decoder), c.expected) << c.what;
        std::vector<double> doubles(c.expected.size());
        // The call wants frames, so the number of expected values is divided by the channels: the
        // stereo case has 2 values and asks for 1 frame.
        ASSERT_TRUE(
            decoder->ReadDouble(0, uint32_t(doubles.size()) / decoder->GetChannelCount(), doubles.data(), nullptr))
            << c.what;
        for (size_t i = 0; i < doubles.size(); ++i)
            EXPECT_EQ(doubles[i], double(c.expected[i])) << c.what << ", sample " << i;
    }
}

TEST_F(ClipDecoderTest, AiffFramesNeverExceedTheSoundData)
{
    // 2^32 - 1 frames claimed over 8 bytes of 16-bit stereo: only the 2 frames that are there.
    Result result;
    auto decoder = aiff(aiffFile(2, 0xFFFFFFFF, 16, 48000, std::string(8, '\x01')), result);
    ASSERT_EQ(result.code, 0) << result.message;
    // The sound chunk itself is complete. A frame count that is too large in the common chunk
    // lowers the result but does not mark the file as truncated.
    EXPECT_FALSE(decoder->IsTruncated());
    EXPECT_EQ(decoder->GetFrameCount(), 2u);

    // A sound data chunk that runs past the end of the file is cut to its whole frames.
    const std::string cut = formFile(aiffChunk("COMM", commonBody(2, 1000, 16, 48000)) + "SSND"
        + std::string("\0\0\x0F\xA8", 4) + soundBody(std::string(13, '\x01')));
    decoder = aiff(cut, result);
    ASSERT_EQ(result.code, 0) << result.message;
    EXPECT_TRUE(decoder->IsTruncated());
    EXPECT_EQ(decoder->GetFrameCount(), 3u);
}

TEST_F(ClipDecoderTest, AiffReadsStayInsideTheSoundData)
{
    Result result;
    auto decoder = aiff(aiffFile(1, 1000, 16, 8000, std::string(2000, '\0')), result);
    ASSERT_EQ(result.code, 0);
    std::vector<float> out(11);
    // 990 + 10 ends exactly at the last of 1000 frames and is allowed, while one frame more is
    // refused.
    EXPECT_TRUE(decoder->ReadFloat(990, 10, out.data(), nullptr));
    int error = 0;
    EXPECT_FALSE(decoder->ReadFloat(990, 11, out.data(), &error));
    EXPECT_EQ(error, Decode::kErrorBeyondSoundData);
    // At 2 bytes a frame this start lies 2^63 bytes in, more than a signed 64-bit offset can hold.
    // The bounds check has to refuse it without relying on such a product or sum.
    EXPECT_FALSE(decoder->ReadFloat(uint64_t(1) << 62, 1, out.data(), &error)) << "no position sum may wrap";
    EXPECT_EQ(error, Decode::kErrorBeyondSoundData);
}

TEST_F(ClipDecoderTest, AiffHeadersAreCheckedWithTheirMessages)
{
    const std::string sound = aiffChunk("SSND", soundBody(std::string(4, '\0')));
    struct Case {
        std::string file;
        int code;
        const char* message;
    };
    // A common chunk with an unusable channel count, rate or compression type is treated as if it
    // were absent, hence the shared message. A bad bit depth has its own, with -8 reported as 0.
    // Code 1 stands for a header that could not be read in full, code 2 for content that was
    // refused. In the last case the offset of 16 points past an 8-byte chunk, so no sound data
    // counts as found.
    const std::vector<Case> cases{
        {std::string("FORM\0\0", 6), 1, "Can't read AIFF header at 6"},
        {formFile(sound, "WAVE"), 2, "Invalid AIFF header"},
        {formFile(sound), 2, "Didn't find 'common' chunk"},
        {formFile(aiffChunk("COMM", commonBody(1, 1, 16, 8000))), 2, "Didn't find sound data chunk"},
        {formFile(aiffChunk("COMM", commonBody(7, 1, 16, 8000)) + sound), 2, "Didn't find 'common' chunk"},
        {formFile(aiffChunk("COMM", commonBody(0, 1, 16, 8000)) + sound), 2, "Didn't find 'common' chunk"},
        {formFile(aiffChunk("COMM", commonBody(-2, 1, 16, 8000)) + sound), 2, "Didn't find 'common' chunk"},
        {formFile(aiffChunk("COMM", commonBody(1, 1, 16, 999)) + sound), 2, "Didn't find 'common' chunk"},
        {formFile(aiffChunk("COMM", commonBody(1, 1, 16, 1000001)) + sound), 2, "Didn't find 'common' chunk"},
        {formFile(aiffChunk("COMM", commonBody(1, 1, 16, 8000, "ulaw")) + sound, "AIFC"), 2,
            "Didn't find 'common' chunk"},
        {formFile(aiffChunk("COMM", commonBody(1, 1, 0, 8000)) + sound), 2, "Unsupported bit depth: 0"},
        {formFile(aiffChunk("COMM", commonBody(1, 1, -8, 8000)) + sound), 2, "Unsupported bit depth: 0"},
        {formFile(aiffChunk("COMM", commonBody(1, 1, 40, 8000)) + sound), 2, "Unsupported bit depth: 40"},
        {formFile(
             aiffChunk("COMM", commonBody(1, 1, 16, 8000)) + aiffChunk("COMM", commonBody(1, 1, 16, 8000)) + sound),
            2, "Found duplicate 'common' chunk"},
        {formFile(aiffChunk("COMM", commonBody(1, 1, 16, 8000)) + sound + sound), 2,
            "Found duplicate sound data chunk"},
        {formFile(
             aiffChunk("COMM", commonBody(1, 1, 16, 8000)) + aiffChunk("SSND", std::string("\0\0\0\x10\0\0\0\0", 8))),
            2, "Didn't find sound data chunk"},
    };
    for (const Case& c : cases) {
        Result result;
        aiff(c.file, result);
        EXPECT_EQ(result.code, c.code) << c.message;
        EXPECT_EQ(result.message, c.message);
    }
    // Both limits of the accepted rates are inclusive; the table above holds their refused
    // neighbours 999 and 1000001.
    for (uint32_t rate : {1000u, 1000000u}) {
        Result result;
        auto decoder = aiff(formFile(aiffChunk("COMM", commonBody(1, 1, 16, rate)) + sound), result);
        EXPECT_EQ(result.code, 0) << rate;
        EXPECT_EQ(decoder->GetSampleRate(), float(rate));
    }
}

TEST_F(ClipDecoderTest, ReopeningParsesTheNewFileFromAClearState)
{
    // First a cut-short file, then a whole one at the same path: nothing of the first may survive.
    Result result;
    const String path
        = write(riffFile(riffChunk("fmt ", wavFormatBody(1, 1, 8000, 16)) + riffChunkSized("data", 100, "abcd")));
    Decode::WAV::Decoder wavDecoder(path, result, {});
    ASSERT_EQ(result.code, 0);
    EXPECT_TRUE(wavDecoder.IsTruncated());
    // Written while the decoder still has the path open. The new file differs in channels, length
    // and completeness, so a field left over from the first parse would fail one of the checks
    // below.
    write(wavFile(1, 2, 8000, 16, ramp16(3, 2)));
    result = wavDecoder.Reopen(String());
    ASSERT_EQ(result.code, 0);
    EXPECT_FALSE(wavDecoder.IsTruncated());
    EXPECT_EQ(wavDecoder.GetChannelCount(), 2u);
    EXPECT_EQ(wavDecoder.GetFrameCount(), 3u);

    // Declares 0x40 = 64 bytes but holds 10, so this one starts out truncated too. It goes to a
    // second path to leave the WAV file alone.
    const String aiffPath = write(formFile(aiffChunk("COMM", commonBody(1, 100, 16, 8000)) + "SSND"
                                      + std::string("\0\0\0\x40", 4) + soundBody("ab")),
        "other");
    Decode::AIFF::Decoder aiffDecoder(aiffPath, result, {});
    ASSERT_EQ(result.code, 0);
    EXPECT_TRUE(aiffDecoder.IsTruncated());
    write(aiffFile(1, 2, 16, 8000, "abcd"), "other");
    // Here the decoder is closed before reopening, whereas the WAV decoder above was reopened
    // while still open. Both ways must work.
    aiffDecoder.Close();
    EXPECT_FALSE(aiffDecoder.IsOpen());
    result = aiffDecoder.Reopen(String());
    ASSERT_EQ(result.code, 0);
    EXPECT_FALSE(aiffDecoder.IsTruncated());
    EXPECT_EQ(aiffDecoder.GetFrameCount(), 2u);
}

TEST_F(ClipDecoderTest, EveryTruncationOfAValidFileParsesOrFailsCleanly)
{
    const std::vector<std::string> files{
        riffFile(riffChunk("fmt ", wavExtensibleBody(2, 8000, 24, 1)) + riffChunk("LIST", "INFOx")
            + riffChunk("data", std::string(30, '\x11'))),
        formFile(aiffChunk("COMM", commonBody(2, 5, 24, 8000, "NONE"))
                + aiffChunk("SSND", soundBody(std::string(30, '\x11'), 3)),
            "AIFC"),
    };
    for (const std::string& file : files) {
        // Covers every length from the empty file to the complete one, so each header field and
        // chunk border gets cut at each byte.
        for (size_t length = 0; length <= file.size(); ++length) {
            Result result;
            const std::string prefix = file.substr(0, length);
            // Looks at the full file and not at the prefix, which is empty on the first pass.
            std::unique_ptr<Decode::Decoder> decoder = file[0] == 'R' ? wav(prefix, result) : aiff(prefix, result);
            if (result.code != 0)
                continue;
            const uint64_t frames = decoder->GetFrameCount();
            // Both files hold 24-bit samples, so 3 bytes for each reported sample must fit in the
            // bytes present. This catches a frame count taken from a header without regard to the
            // file's length.
            EXPECT_LE(frames * decoder->GetChannelCount() * 3, length) << length;
            // Room for one frame more than reported, so the request past the end below has a large
            // enough buffer even if it were wrongly served.
            std::vector<float> out(size_t(frames + 1) * decoder->GetChannelCount());
            EXPECT_TRUE(frames == 0 || decoder->ReadFloat(0, uint32_t(frames), out.data(), nullptr)) << length;
            EXPECT_FALSE(decoder->ReadFloat(0, uint32_t(frames + 1), out.data(), nullptr)) << length;
        }
    }
}

// Several values are chosen to wrap in 32 bits: a sound offset of 0xFFFFFFF8 plus the 8 bytes
// before the samples gives 0, as does an odd chunk size of 0xFFFFFFFF plus its pad byte. The block
// align of 65535 channels at 4 bytes is 262140, which the 16-bit field stores as 65532. A file may
// be refused or may parse, but what it then reports has to stay within its real size.
TEST_F(ClipDecoderTest, HostileSizesAreRefusedWithoutHugeAllocations)
{
    // Sizes near 2^32 in every field that a reader might add, multiply or allocate by.
    const std::vector<std::string> files{
        riffFile(riffChunk("fmt ", wavFormatBody(1, 0xFFFF, 0xFFFFFFFF, 0xFFFF)) + riffChunk("data", "abcd")),
        riffFile(
            riffChunk("fmt ", wavFormatBody(1, 0xFFFF, 8000, 32)) + riffChunkSized("data", 0xFFFFFFFE, "abcdefgh")),
        riffFile(riffChunkSized("fmt ", 0xFFFFFFF0, wavFormatBody(1, 1, 8000, 16)) + riffChunk("data", "abcd")),
        riffFile(riffChunkSized("ds64", 0xFFFFFFFF, ""), "RF64"),
        formFile(aiffChunk("COMM", commonBody(6, 0xFFFFFFFF, 32, 1000000)) + "SSND" + std::string("\xFF\xFF\xFF\xF0", 4)
            + std::string("\xFF\xFF\xFF\xF8\0\0\0\0", 8)),
        formFile(aiffChunk("COMM", commonBody(6, 0xFFFFFFFF, 32, 1000000)) + "SSND" + std::string("\xFF\xFF\xFF\xFF", 4)
            + soundBody(std::string(24, '\0'), 0)),
        formFile(
            std::string("COMM\xFF\xFF\xFF\xFF", 8) + commonBody(1, 1, 16, 8000) + aiffChunk("SSND", soundBody("ab"))),
    };
    for (size_t i = 0; i < files.size(); ++i) {
        Result result;
        std::unique_ptr<Decode::Decoder> decoder = files[i][0] == 'R' ? wav(files[i], result) : aiff(files[i], result);
        if (result.code != 0)
            continue;
        const uint64_t frames = decoder->GetFrameCount();
        // A sample takes at least one byte, so there can never be more samples than bytes in the
        // file.
        EXPECT_LE(frames * decoder->GetChannelCount(), files[i].size()) << i;
        std::vector<float> out(8 * 0xFFFF);
        int error = 0;
        // The buffer has space for 8 frames at 65535 channels, far less than this request, so it
        // must fail before any sample is written.
        EXPECT_FALSE(decoder->ReadFloat(0, 0xFFFFFFFF, out.data(), &error)) << i;
        EXPECT_NE(error, 0) << i;
    }
}

TEST(SilentDecoder, GivesZerosUpToItsLength)
{
    // Starts with an old error to show that construction resets the result.
    Result result{1, String("stale")};
    Decode::NoFile::Decoder silence(2, 1000, result, 48000.0f);
    EXPECT_EQ(result.code, 0);
    // Filled with ones, so the zeros checked below can only come from the read.
    std::vector<float> out(2000, 1.0f);
    ASSERT_TRUE(silence.ReadFloat(0, 1000, out.data(), nullptr));
    EXPECT_EQ(out, std::vector<float>(2000, 0.0f));
    int error = 0;
    // A start at the very end gives the past-end code here, not the separate start code that the
    // WAV decoder uses.
    EXPECT_FALSE(silence.ReadFloat(1000, 1, out.data(), &error));
    EXPECT_EQ(error, Decode::kErrorRequestPastEnd);
    std::vector<double> doubles(2, 1.0);
    EXPECT_TRUE(silence.ReadDouble(999, 1, doubles.data(), nullptr));
    EXPECT_EQ(doubles, std::vector<double>(2, 0.0));
}
