/*
 * Checks small codecs and number generators against results obtained elsewhere: Base64 against the
 * system's base64 tool, the CRC against its published check value, and the generators against a
 * known sequence. The draws 38, 7719 and 21238 tie the last two together, since the float
 * generator must spread the same integers that the plain one returns. A further test covers the
 * status object that records a failure.
 */
#include "base/Base64.h"
#include "base/CRC16.h"
#include "base/LCGRandom.h"
#include "base/OperationStatus.h"
#include "base/Random.h"
#include "support/TempPath.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Runs the system's base64 tool on a file holding `bytes`.
std::string toolOutput(const std::vector<std::uint8_t>& bytes, const char* options)
{
    const std::string path = TestSupport::tempPath("base64-input");
    EXPECT_TRUE(TestSupport::writeFile(path, std::string(bytes.begin(), bytes.end())));
    std::string output;
    // If the pipe cannot be opened the output stays empty, which then fails the caller's
    // comparison, as its inputs hold at least one byte.
    if (FILE* pipe = ::popen(("base64 " + std::string(options) + " '" + path + "'").c_str(), "r")) {
        char buffer[4096];
        while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, got);
        ::pclose(pipe);
    }
    return output;
}

} // namespace

TEST(Base64, EncodesLikeTheBase64ToolAndDecodesItsWrappedOutput)
{
    std::vector<std::uint8_t> bytes;
    unsigned state = 12345;
    // 1 to 4 bytes cover the three padding cases; 57 bytes fill exactly one 76-column line of the
    // tool (57 / 3 * 4), and 58 and 59 spill onto a second.
    for (unsigned length : {1u, 2u, 3u, 4u, 5u, 57u, 58u, 59u, 1000u}) {
        bytes.resize(length);
        for (auto& byte : bytes)
            byte = std::uint8_t((state = state * 1103515245u + 12345u) >> 23);

        std::string expected = toolOutput(bytes, "-w0");
        const String encoded = Util::Base64::EncodeBytes(bytes);
        EXPECT_EQ(encoded.ToStdString(), expected) << length << " bytes";
        // Three bytes become four characters, rounded up: 58 bytes give 60 / 3 * 4 = 80.
        EXPECT_EQ(encoded.Length(), (length + 2) / 3 * 4);

        // The tool wraps at 76 columns by default; line breaks are passed over.
        std::vector<std::uint8_t> decoded{0xEE};
        // The vector starts with 0xEE, so the comparison also shows that Decode replaces the old
        // contents and does not append.
        Util::Base64::Decode(String(toolOutput(bytes, "")), decoded);
        EXPECT_EQ(decoded, bytes) << length << " bytes";
    }
}

TEST(Base64, HandlesPaddingBlanksAndEmptyInput)
{
    struct Case {
        const char* text;
        const char* bytes;
    };
    // Characters outside the alphabet are skipped wherever they stand. A last group short of four
    // characters is dropped: "TWFuTQ" keeps "Man" and loses "TQ", whereas the padded "TQ==" gives
    // "M".
    for (const Case c : {Case{"TWFu", "Man"}, {"TWE=", "Ma"}, {"TQ==", "M"}, {"TW Fu\n", "Man"}, {"TQ", ""},
             {"TWFuTQ", "Man"}, {"", ""}, {"!!TW*Fu", "Man"}}) {
        std::vector<std::uint8_t> decoded;
        Util::Base64::Decode(String(c.text), decoded);
        EXPECT_EQ(decoded, bytesOf(c.bytes)) << c.text;
    }
    EXPECT_EQ(Util::Base64::Encode("Ma", 2), "TWE=");

    // The two encoders differ on empty input: Encode returns an empty String that is not null,
    // EncodeBytes a null one.
    const String none = Util::Base64::Encode("", 0);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_FALSE(none.IsNull());
    EXPECT_TRUE(Util::Base64::EncodeBytes({}).IsNull());
}

TEST(CRC16, GivesThePublishedCheckValueAndFoldsInPieces)
{
    const char check[] = "123456789";
    EXPECT_EQ(Util::CRC16(check, 9).Value(), 0xBB3D);
    // A null pointer gives 0 even with a length of 9, so the bytes are not read.
    EXPECT_EQ(Util::CRC16(nullptr, 9).Value(), 0);
    EXPECT_EQ(Util::CRC16(check, 0).Value(), 0);

    // Entry i of the table is the checksum of byte i: for the reflected polynomial, byte 0x80 gives 0xA001.
    EXPECT_EQ(Util::CRC16::UpdateByte(0, 0x80), 0xA001);
    EXPECT_EQ(Util::CRC16::UpdateByte(0, 0x01), 0xC0C1);

    // Passing the running value back in as the start makes 4 + 5 bytes equal to one pass over all
    // 9.
    std::uint16_t running = Util::CRC16::Update(0, check, 4);
    running = Util::CRC16::Update(running, check + 4, 5);
    EXPECT_EQ(running, 0xBB3D);
}

TEST(LCGRandom, SeedZeroGivesTheKnownSequenceAndScale)
{
    Util::LCGRandom random;
    // From state 0 the first step gives 2531011, and 2531011 >> 16 is 38.
    random.Seed(0u);
    // state = state * 214013 + 2531011 (mod 2^32), draw = (state >> 16) & 0x7FFF
    for (unsigned expected : {38u, 7719u, 21238u, 2437u, 8855u})
        EXPECT_EQ(random.Next(), expected);
    // The bits are compared to pin the exact float: 0x38000100 is 1/32767 rounded, just above
    // 1/32768 (0x38000000).
    EXPECT_EQ(std::bit_cast<std::uint32_t>(random.Scale()), 0x38000100u);
    EXPECT_EQ(random.InitialSeed(), 0u);

    random.Reseed(0u);
    EXPECT_EQ(random.Next(), 38u);
}

TEST(OperationStatus, KeepsTheFirstFailure)
{
    Util::OperationStatus status("Opening clip");
    EXPECT_FALSE(status.HasFailed());
    EXPECT_FALSE(status.GetCode().m_bValid);

    status.SetFailure("Opening temp file", 2, 13);
    // The second failure must change none of the message, code and detail kept from the first.
    status.SetFailure("Opening data file", 5, 1);
    EXPECT_TRUE(status.HasFailed());
    EXPECT_EQ(status.GetMessage(), "Opening temp file");
    EXPECT_EQ(status.GetCode(), checked_value<int>(2));
    EXPECT_EQ(status.GetDetail(), 13);
    EXPECT_EQ(status.GetLabel(), "Opening clip");
}

TEST(Random, DrawsFromTheRangeWithTheGeneratorsSequence)
{
    struct Range {
        float min;
        float max;
    };
    // A local struct is enough for the constructor, which needs just the members min and max.
    Util::Random random(Range{-1.0f, 1.0f}, 0);
    EXPECT_EQ(random.GetSeed(), 0);
    // The draws 38, 7719 and 21238 of seed 0, spread over [-1, 1] in steps of 2/32767.
    const float step = 2.0f / 32767.0f;
    // The draw 38, for example, gives -1 + 38 * 2 / 32767, about -0.99768.
    for (unsigned draw : {38u, 7719u, 21238u})
        EXPECT_FLOAT_EQ(random.NextFloat(), -1.0f + float(draw) * step);

    // A range of zero width gives its one value whatever is drawn.
    Util::Random constant(0.25f, 0.25f, 5);
    EXPECT_EQ(constant.NextFloat(), 0.25f);
}
