/*
 * Checks two block routines on raw sample memory: one turns packed integer PCM into floats, the
 * other swaps samples through a buffer. The conversion is compared with the sox program on
 * generated audio and with hand-written bytes at the ends of each range. Its output starts at 42
 * or 99, far outside the range of converted samples, so a sample left unwritten is noticed.
 */
#include "base/SampleBlocks.h"
#include "support/AllocationCounter.h"
#include "support/TempPath.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

TEST(ConvertPCMToFloat, MatchesSoxAtEveryWidth)
{
    struct Width {
        int bits;
        const char* encoding;
    };
    for (const Width width : {Width{8, "unsigned"}, Width{16, "signed"}, Width{24, "signed"}, Width{32, "signed"}}) {
        const std::string format
            = std::string("-t raw -r 8000 -c 2 -e ") + width.encoding + " -b " + std::to_string(width.bits);
        const std::string pcm = TestSupport::tempPath("pcm" + std::to_string(width.bits) + ".raw");
        const std::string floats = TestSupport::tempPath("float" + std::to_string(width.bits) + ".raw");
        // Full-scale square and noise reach both ends of the range as well as the middle.
        const std::string make = "sox -n " + format + " " + pcm + " synth 0.05 square 441 whitenoise 2>/dev/null";
        const std::string convert = "sox " + format + " " + pcm + " -t raw -e float -b 32 " + floats + " 2>/dev/null";
        ASSERT_EQ(std::system(make.c_str()), 0);
        ASSERT_EQ(std::system(convert.c_str()), 0);

        const std::string source = TestSupport::readFile(pcm);
        const std::string expectedBytes = TestSupport::readFile(floats);
        const uint32_t bytesPerSample = width.bits / 8;
        // The count covers both channels: 0.05 s at 8000 Hz gives 400 frames, so 800 samples,
        // which is 1600 bytes at 16 bits.
        const uint32_t count = static_cast<uint32_t>(source.size() / bytesPerSample);
        ASSERT_GT(count, 0u);
        ASSERT_EQ(expectedBytes.size(), count * sizeof(float));
        std::vector<float> expected(count);
        std::memcpy(expected.data(), expectedBytes.data(), expectedBytes.size());

        std::vector<float> converted(count, 99.0f);
        // The counter starts after the buffers exist and is read straight after the call, so it
        // sees only what the conversion allocates.
        TestSupport::AllocationCounter counter;
        Util::ConvertPCMToFloat(count, source.data(), converted.data(), bytesPerSample);
        EXPECT_EQ(counter.allocations(), 0u);
        // A float cannot hold 32 significant bits, and sox rounds those on its own road: allow one step there.
        const float tolerance = width.bits == 32 ? 1.0f / 16777216.0f : 0.0f;
        // Below 32 bits the tolerance is zero, so the floats must match exactly. One step is
        // 2^-24, the spacing of floats between 0.5 and 1.
        for (uint32_t i = 0; i < count; ++i)
            ASSERT_NEAR(converted[i], expected[i], tolerance) << width.bits << " bits, sample " << i;
    }
}

TEST(ConvertPCMToFloat, MapsTheEndsOfEachRange)
{
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t width;
        float expected;
    };
    // Bytes are little-endian and each value is divided by half its range: {0xFF, 0x7F} is 0x7FFF,
    // hence 32767/32768. One-byte samples are unsigned with 0x80 as zero, so 0xFF gives (255 -
    // 128)/128. Three 0xFF bytes check the sign extension from 24 bits, since they mean -1 and not
    // 16777215.
    const Case cases[] = {
        {{0x00}, 1, -1.0f},
        {{0x80}, 1, 0.0f},
        {{0xFF}, 1, 127.0f / 128.0f},
        {{0x00, 0x80}, 2, -1.0f},
        {{0xFF, 0x7F}, 2, 32767.0f / 32768.0f},
        {{0x00, 0x00, 0x80}, 3, -1.0f},
        {{0xFF, 0xFF, 0x7F}, 3, 8388607.0f / 8388608.0f},
        {{0xFF, 0xFF, 0xFF}, 3, -1.0f / 8388608.0f},
        {{0x00, 0x00, 0x00, 0x80}, 4, -1.0f},
        {{0x00, 0x01, 0x00, 0x00}, 4, 256.0f / 2147483648.0f},
    };
    for (const Case& c : cases) {
        float out = 42.0f;
        Util::ConvertPCMToFloat(1, c.bytes.data(), &out, c.width);
        EXPECT_EQ(out, c.expected) << "width " << c.width << " first byte " << int(c.bytes[0]);
    }
}

TEST(ConvertPCMToFloat, WritesNothingForZeroCountOrUnknownWidth)
{
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const auto& [count, width] : {std::pair{0u, 2u}, {2u, 0u}, {2u, 5u}, {1u, 8u}}) {
        float out[2] = {42.0f, 42.0f};
        Util::ConvertPCMToFloat(count, bytes, out, width);
        EXPECT_EQ(out[0], 42.0f) << count << " x " << width;
        EXPECT_EQ(out[1], 42.0f) << count << " x " << width;
    }
}

TEST(ExchangeSamples, PushesInputIntoBufferAndReturnsWhatItReplaced)
{
    const float input[3] = {4, 5, 6};
    float buffer[4] = {1, 2, 3, 7};
    float output[4] = {0, 0, 0, -1};
    // Only three of the four elements are exchanged, so the trailing 7 and -1 must stay as they
    // are.
    Util::ExchangeSamples(3, input, buffer, output);
    EXPECT_EQ((std::vector<float>(buffer, buffer + 4)), (std::vector<float>{4, 5, 6, 7}));
    EXPECT_EQ((std::vector<float>(output, output + 4)), (std::vector<float>{1, 2, 3, -1}));

    // Words travel as bit patterns: a signalling NaN comes out exactly as it went in.
    const uint32_t nanBits[1] = {0x7F800001u};
    // The comparison is on integers because a NaN never equals itself, and a copy through a float
    // register could turn 0x7F800001 into the quiet 0x7FC00001.
    uint32_t word[1] = {0xDEADBEEFu};
    uint32_t previous[1] = {0};
    Util::ExchangeSamples(1, nanBits, word, previous);
    EXPECT_EQ(word[0], 0x7F800001u);
    EXPECT_EQ(previous[0], 0xDEADBEEFu);
}
