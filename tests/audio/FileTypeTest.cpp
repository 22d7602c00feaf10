/*
 * Checks how a file's type is found and how the platform decoder behaves on files it can and can't
 * read. Detection works on small handmade files whose names and contents disagree, which shows
 * which clue wins. The platform decoder is compared with what the sox command line tool produces
 * from the same FLAC file, so those tests need sox to be installed. A decoder has to be synced
 * before its format and frames can be used, and after closing it refuses to seek.
 */
#include "AudioFixtures.h"

#include "audio/decode/CoreAudioDecoder.h"
#include "audio/decode/FileType.h"

#include "support/CommandOutput.h"
#include "support/TestHome.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace AudioFixtures;
using namespace Audio::Decode;
using TestSupport::commandOutput;
using TestSupport::shellQuoted;

namespace {

struct FileTypeTest : ::testing::Test {
    TestSupport::TestHome home;
    String write(const std::string& name, const std::string& bytes)
    {
        const std::string path = home.tempFolder() + name;
        EXPECT_TRUE(TestSupport::writeFile(path, bytes));
        return String(path.c_str());
    }
    /// A short FLAC file made by sox; empty when sox cannot make one.
    String flac()
    {
        const std::string path = home.tempFolder() + "tone.flac";
        // `-D` turns dithering off, so the file doesn't vary with random noise. The `echo ok` runs
        // only if sox succeeds, which makes success visible in the output text.
        if (commandOutput(
                "sox -D -n -r 44100 -c 2 -b 16 " + shellQuoted(path) + " synth 0.05 sine 440 gain -2 && echo ok")
            != "ok\n")
            return String();
        return String(path.c_str());
    }
};

} // namespace

TEST_F(FileTypeTest, DetectionGoesByHeaderThenPlatformThenExtensionThenTrial)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool useExtension;
        bool acceptAIFC;
        bool found;
        int code;
    };
    // The length is given because the header contains zero bytes; without it the string would stop
    // at the first one.
    const std::string riff12 = std::string("RIFF\0\0\0\0WAVE", 12);
    const std::string text = "These are the liner notes of a record, and no audio at all.\n";
    // The order of the clues shows in pairs: a bare header is enough under any name, plain text
    // passes only through its extension, and the same LOUD.WAV fails once extensions are switched
    // off. short.wav fails in spite of its extension, since it is shorter than the 12-byte header.
    const std::vector<Case> cases{
        {"short.wav", "RIFF\0\0\0WAV", true, true, false, 0},
        {"bare.bin", riff12, true, true, true, 2},
        {"big.bin", std::string("RF64\0\0\0\0WAVE", 12), true, true, true, 2},
        {"form.bin", std::string("FORM\0\0\0\0AIFF", 12), true, true, true, 3},
        {"aifc.bin",
            formFile(
                aiffChunk("COMM", commonBody(1, 1, 16, 8000, "NONE")) + aiffChunk("SSND", soundBody("ab")), "AIFC"),
            true, true, true, 3},
        // Refused by the header test, the AIFC file goes on to the platform, which decodes it.
        {"aifc.aifc",
            formFile(
                aiffChunk("COMM", commonBody(1, 1, 16, 8000, "NONE")) + aiffChunk("SSND", soundBody("ab")), "AIFC"),
            true, false, true, 9},
        {"notes.txt", text, true, true, false, 0},
        {"LOUD.WAV", text, true, true, true, 2},
        {"LOUD.WAV", text, false, true, false, 0},
        {"take.Aiff", text, true, true, true, 3},
        {"riffish.bin", std::string("RIFF\0\0\0\0AVI LIST", 16) + text, true, true, false, 0},
    };
    for (const Case& c : cases) {
        // Both outputs start with values that are wrong for most cases, so a detection that left
        // them untouched would be noticed.
        bool systemDecoded = true;
        int code = -1;
        const bool found = DetectFileType(write(c.name, c.bytes), systemDecoded, code, c.useExtension, c.acceptAIFC);
        EXPECT_EQ(found, c.found) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(systemDecoded, c.code == kFileTypeSystem) << c.name;
    }
    bool systemDecoded = true;
    int code = -1;
    // A file that isn't there is refused even though its name ends in .wav and extensions are
    // allowed, and the code is still set to 0.
    EXPECT_FALSE(DetectFileType(String((home.tempFolder() + "absent.wav").c_str()), systemDecoded, code, true, true));
    EXPECT_EQ(code, 0);
}

TEST_F(FileTypeTest, APlatformFormatIsDetectedAsSystemDecoded)
{
    const String path = flac();
    ASSERT_FALSE(path.IsEmpty()) << "sox, one of the packages the build installs, could not write FLAC";
    bool systemDecoded = false;
    int code = 0;
    ASSERT_TRUE(DetectFileType(path, systemDecoded, code, true, true));
    EXPECT_EQ(code, kFileTypeSystem);
    EXPECT_TRUE(systemDecoded);
}

TEST_F(FileTypeTest, OnlyThreeCodesMakeDecoders)
{
    for (int code = -2; code <= 13; ++code) {
        // The path doesn't exist, yet the accepted codes still give a decoder: making one doesn't
        // need the file, and a bad path shows up later, at Sync().
        const std::shared_ptr<Stream> decoder = CreateDecoder(String("/nowhere/at/all"), code);
        const bool expected = code == 2 || code == 3 || code == 9;
        EXPECT_EQ(decoder != nullptr, expected) << code;
        if (decoder) {
            EXPECT_EQ(decoder->GetFileType(), code);
        }
    }
}

TEST_F(FileTypeTest, ThePlatformDecoderReadsFloatsAsTheToolDoes)
{
    const String path = flac();
    ASSERT_FALSE(path.IsEmpty()) << "sox, one of the packages the build installs, could not write FLAC";
    // Raw 32-bit floats without a header, so every 4 bytes are one sample and the size alone gives
    // the expected count.
    const std::string raw = commandOutput("sox -D " + shellQuoted(path.ToStdString()) + " -t f32 -");
    std::vector<float> expected(raw.size() / 4);
    std::memcpy(expected.data(), raw.data(), expected.size() * 4);

    CoreAudio::Decoder decoder(path);
    auto synced = decoder.Sync();
    ASSERT_TRUE(synced) << synced.GetError().GetText();
    EXPECT_EQ(synced.Value(), (StreamFormat{2, 4, 44100, true, 0}));
    // Frames count both channels together, while `expected` holds single samples, hence the factor
    // of 2. This must hold before the loop below may index both arrays.
    ASSERT_EQ(size_t(decoder.GetTotalFrames()) * 2, expected.size());

    // One spare stereo frame, because the read below asks for one frame more than the file has. It
    // must stop at the end and still succeed.
    std::vector<float> out(expected.size() + 2);
    uint32_t read = 0;
    ASSERT_TRUE(decoder.ReadFloatInterleaved(decoder.GetTotalFrames() + 1, out.data(), &read));
    ASSERT_EQ(read, decoder.GetTotalFrames());
    // The tolerance of 2^-23 is 1/256 of a 16-bit step (2^-15), so a sample that is off by a
    // single step would fail.
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR(out[i], expected[i], std::ldexp(1.0, -23)) << i;
    EXPECT_EQ(decoder.GetRemainingFrames(), 0u);

    // Seeking back works after the end has been reached. Four frames from 10 on are 10 to 13, so
    // `right[3]` is frame 13, at interleaved index 2 * 13 + 1 = 27.
    ASSERT_TRUE(decoder.Seek(10));
    std::vector<float> left(4), right(4);
    float* channels[2] = {left.data(), right.data()};
    ASSERT_TRUE(decoder.ReadFloatDeinterleaved(4, channels, &read));
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(right[3], expected[2 * 13 + 1]);

    // What it cannot convert it says so, and counts nothing.
    int16_t samples[4];
    // Set to 77 so that the 0 checked below must have been written by the refused call.
    read = 77;
    auto refused = decoder.ReadInt16Interleaved(2, samples, &read);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.GetError().GetText(), "ReadInt16Interleaved 2 called, unsupported conversion");
    EXPECT_EQ(read, 0u);

    ASSERT_TRUE(decoder.Close());
    // Closing a second time succeeds too, so callers needn't track whether they already did.
    ASSERT_TRUE(decoder.Close());
    EXPECT_EQ(decoder.Seek(0).GetError().GetText(), "seek() on bad file.");
    // The format read by Sync() outlives the close, although seeking no longer works.
    EXPECT_EQ(decoder.Format().channels, 2u);
}

TEST_F(FileTypeTest, ThePlatformDecoderRefusesWhatItCannotOpen)
{
    CoreAudio::Decoder decoder(write("notes.txt", "just words"));
    // After a failed Sync() the decoder can still be asked: it has no frames, and seeking gives
    // the same error as on a closed one.
    EXPECT_FALSE(decoder.Sync());
    EXPECT_EQ(decoder.GetTotalFrames(), 0u);
    EXPECT_EQ(decoder.Seek(0).GetError().GetText(), "seek() on bad file.");
}
