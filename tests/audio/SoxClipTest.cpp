/*
 * Has sox write short WAV and AIFF files, then reads each one through a Clip with a play cursor
 * and again through the stream decoder, comparing both with sox's own 32-bit float rendering. That
 * rendering also sets the expected sample count, so frame counts and reads are measured against it
 * as well as sample values. The clip has to be destroyed before the temp folder is counted,
 * because the check is that no scratch file outlives it.
 */
#include "audio/clip/Clip.h"
#include "audio/decode/FileType.h"

#include "support/CommandOutput.h"
#include "support/TestHome.h"

#include <cmath>
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <memory>

using TestSupport::commandOutput;
using TestSupport::shellQuoted;

namespace {

// The type numbers expected back from DetectFileType, and handed on to the Clip and to
// CreateDecoder.
constexpr int kWAV = 2;
constexpr int kAIFF = 3;
// 2^-23, about 1.2e-7, is one step of a 24-bit sample scaled to the range -1 to 1.
const double kTolerance = std::ldexp(1.0, -23);

// The shell's "command -v" prints nothing for a command it cannot find, so empty output means sox
// is absent.
bool soxAvailable() { return commandOutput("command -v sox") != ""; }

// Skipping names that start with a dot leaves out "." and "..", and hidden files too. A folder
// that cannot be opened gives 0, the same as an empty one.
size_t countEntries(const std::string& folder)
{
    size_t count = 0;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            count += entry->d_name[0] != '.';
        ::closedir(dir);
    }
    return count;
}

} // namespace

// Files written by another program, read the way the impulse loader reads them, against that program's own
// float rendering of the same files.
TEST(SoxFiles, ReadThroughAClipAsTheToolDecodesThem)
{
    ASSERT_TRUE(soxAvailable()) << "sox is one of the packages the build installs";
    TestSupport::TestHome home;
    const std::string folder = home.root() + "sox/";
    // The echo runs only if mkdir exits with success, so "ok" in the output stands in for an exit
    // status. The sox call below uses the same device.
    ASSERT_EQ(commandOutput("mkdir -p " + shellQuoted(folder) + " && echo ok"), "ok\n");

    struct Case {
        const char* name;
        const char* options;
        int type;
        int channels;
        uint16_t formatTag; // for WAV files: the tag the tool wrote
    };
    // The tag depends on more than the encoding: 8-bit and 16-bit stereo get plain PCM (1) and
    // floats get 3, while the 24-bit and 32-bit integers and the three-channel 16-bit file get the
    // extensible tag 0xFFFE. The AIFF rows carry 0, which is not compared.
    const Case cases[] = {
        {"u8.wav", "-b 8 -e unsigned-integer", kWAV, 2, 1},
        {"s16.wav", "-b 16 -e signed-integer", kWAV, 2, 1},
        {"s24.wav", "-b 24 -e signed-integer", kWAV, 2, 0xFFFE},
        {"s32.wav", "-b 32 -e signed-integer", kWAV, 1, 0xFFFE},
        {"f32.wav", "-b 32 -e floating-point", kWAV, 2, 3},
        {"ext16.wav", "-b 16 -e signed-integer", kWAV, 3, 0xFFFE},
        {"s16.aiff", "-b 16", kAIFF, 2, 0},
        {"s24.aiff", "-b 24", kAIFF, 1, 0},
    };
    for (const Case& c : cases) {
        const std::string path = folder + c.name;
        // -D turns dithering off, so no random noise enters the samples. At 48000 Hz, 0.05 seconds
        // make 2400 frames, and the different sines per channel make swapped channels show up as
        // differences.
        const std::string make = "sox -D -n -r 48000 -c " + std::to_string(c.channels) + " " + c.options + " "
            + shellQuoted(path) + " synth 0.05 sine 440 sine 1250 sine 3000 gain -1 && echo ok";
        ASSERT_EQ(commandOutput(make), "ok\n") << c.name;
        const std::string bytes = TestSupport::readFile(path);
        if (c.type == kWAV) {
            // The tag sits at bytes 20 and 21, after the 12-byte RIFF header and the 8-byte header
            // of a format chunk that comes first, so at least 22 bytes are needed.
            ASSERT_GT(bytes.size(), 22u);
            EXPECT_EQ(uint16_t(uint8_t(bytes[20]) | (uint8_t(bytes[21]) << 8)), c.formatTag) << c.name;
        }
        // The output is bare floats without a header: 2400 stereo frames arrive as 19200 bytes and
        // become 4800 samples.
        const std::string raw = commandOutput("sox -D " + shellQuoted(path) + " -t f32 -");
        std::vector<float> expected(raw.size() / sizeof(float));
        std::memcpy(expected.data(), raw.data(), expected.size() * sizeof(float));
        ASSERT_FALSE(expected.empty()) << c.name;

        // Both variables start with values the checks below refuse, so a call that left them alone
        // would fail the test.
        bool systemDecoded = true;
        int detected = 0;
        ASSERT_TRUE(Audio::Decode::DetectFileType(String(path.c_str()), systemDecoded, detected, true, true)) << c.name;
        EXPECT_EQ(detected, c.type) << c.name;
        EXPECT_FALSE(systemDecoded) << c.name;

        Util::OperationStatus errors{String("clip")};
        {
            // The inner block ends the clip's life before the temp folder is counted. Construction
            // reports trouble through errors, so that is checked before the clip is used.
            Kestrel::Clip clip(&errors, {}, String(path.c_str()), String(home.tempFolder().c_str()), c.type, 0, 0, {});
            ASSERT_FALSE(errors.HasFailed()) << c.name << ": " << errors.GetMessage();
            EXPECT_EQ(clip.GetSampleRate(), 48000.0f) << c.name;
            ASSERT_EQ(clip.GetChannelCount(), uint32_t(c.channels)) << c.name;
            const uint64_t frames = clip.GetFrameCount();
            ASSERT_EQ(frames * uint64_t(c.channels), expected.size()) << c.name;
            ASSERT_EQ(clip.GetVersionFrameCount(0), frames);

            // The caller owns the cursor. Being declared after the clip, it is destroyed first.
            std::unique_ptr<Kestrel::PlayCursor> cursor(clip.CreatePlayCursor(clip.GetVersionCount() - 1));
            cursor->setPosition(0);
            std::vector<float> out(expected.size());
            uint32_t read = 0;
            ASSERT_TRUE(clip.ReadInterleaved(cursor.get(), uint32_t(frames), out.data(), &read, nullptr)) << c.name;
            EXPECT_EQ(read, frames) << c.name;
            double worst = 0.0;
            for (size_t i = 0; i < out.size(); ++i)
                worst = std::max(worst, std::fabs(double(out[i]) - double(expected[i])));
            EXPECT_LE(worst, kTolerance) << c.name;
        }
        EXPECT_EQ(countEntries(home.tempFolder()), 0u) << c.name << ": the scratch file stayed";

        // The stream decoder of the same family reads the same samples.
        {
            const std::shared_ptr<Audio::Decode::Stream> decoder
                = Audio::Decode::CreateDecoder(String(path.c_str()), c.type);
            ASSERT_TRUE(decoder) << c.name;
            Audio::Decode::Stream& stream = *decoder;
            ASSERT_TRUE(stream.Sync()) << c.name;
            // One spare frame gives room for the request of one frame more than the file has. The
            // read must still succeed and report just the real frames.
            std::vector<float> out(expected.size() + size_t(c.channels));
            uint32_t read = 0;
            ASSERT_TRUE(stream.ReadFloatInterleaved(stream.GetTotalFrames() + 1, out.data(), &read)) << c.name;
            ASSERT_EQ(uint64_t(read) * uint64_t(c.channels), expected.size()) << c.name;
            double worst = 0.0;
            for (size_t i = 0; i < expected.size(); ++i)
                worst = std::max(worst, std::fabs(double(out[i]) - double(expected[i])));
            EXPECT_LE(worst, kTolerance) << c.name << " through the stream decoder";
        }
    }
}
