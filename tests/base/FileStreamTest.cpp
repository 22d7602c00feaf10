/*
 * Checks the file-backed stream against the in-memory one and against the text of its failures.
 * The same sample data is written through both in three byte order modes, the bytes are compared,
 * and the file is read back. The remaining tests provoke failures with short files, read-only
 * streams and out-of-range positions, checking the message, the position and that destinations
 * keep their old values.
 */
#include "base/FileStream.h"
#include "StreamSamples.h"
#include "base/ByteStream.h"
#include "base/File.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using StreamSamples::failureOf;

namespace {

using Util::File;

// Supplies paths inside the temporary folder of a TestHome that belongs to the single test.
class FileStreamTest : public ::testing::Test {
protected:
    String path(const char* name) const { return String(home.tempFolder() + name); }
    TestSupport::TestHome home;
};

} // namespace

TEST_F(FileStreamTest, WritesTheSameBytesAsAByteStreamInEveryMode)
{
    for (int mode : {0, 1, 2}) {
        Util::ByteStream memory;
        memory.SetByteOrder(mode);
        StreamSamples::write(memory);
        {
            // The inner scope destroys the writing stream before the file is read back, so nothing
            // is still held in it.
            Util::FileStream file(path("sample"), File::OpenWrite);
            file.SetByteOrder(mode);
            StreamSamples::write(file);
            EXPECT_EQ(file.GetPosition(), memory.GetSize());
        }
        const std::string written = TestSupport::readFile(home.tempFolder() + "sample");
        EXPECT_EQ(written, std::string(memory.GetBytes().begin(), memory.GetBytes().end())) << "mode " << mode;

        Util::FileStream reader(path("sample"), File::OpenRead);
        reader.SetByteOrder(mode);
        StreamSamples::expect(reader);

        // Everything read exactly: not at the end until a read runs into it.
        EXPECT_FALSE(reader.AtEnd());
        EXPECT_EQ(reader.GetRemaining(), 0u);
        EXPECT_EQ(
            failureOf([&] { reader.ExtractInt(); }), "Can't extract 0: Attempt to read 4 bytes, only read 0 bytes");
        EXPECT_TRUE(reader.AtEnd());
        // Seeking clears the end state that the failed read set.
        reader.SetPosition(0);
        EXPECT_FALSE(reader.AtEnd());
    }
}

TEST_F(FileStreamTest, FailuresCarryTheFileErrorsText)
{
    EXPECT_EQ(failureOf([&] { Util::FileStream missing(path("missing"), File::OpenRead); }),
        "Can't open file: Error opening file");

    ASSERT_TRUE(TestSupport::writeFile(home.tempFolder() + "three", "abc"));
    Util::FileStream stream(path("three"), File::OpenRead);
    int value = 77;
    // The message shows the destination's current value, 77, because nothing was extracted into
    // it. The three bytes that were there are still consumed, so the position moves to 3.
    EXPECT_EQ(
        failureOf([&] { stream.Extract(value); }), "Can't extract 77: Attempt to read 4 bytes, only read 3 bytes");
    EXPECT_EQ(value, 77);
    EXPECT_EQ(stream.GetPosition(), 3u);

    stream.SetPosition(0);
    char c = 'z';
    stream.Extract(c);
    EXPECT_EQ(c, 'a');
    // rfind(prefix, 0) returns 0 exactly when the message starts with the prefix; the rest of the
    // message is left open.
    EXPECT_EQ(
        failureOf([&] { stream.Insert('x'); }).rfind("Can't insert x: Attempt to write 1 bytes, only wrote 0", 0), 0u);
    EXPECT_EQ(failureOf([&] { stream.Insert(2.5); }).rfind("Can't insert 2.500000: ", 0), 0u);
    // With the length prefix on, the length is written first, so the failing insertion is that of
    // the number 3. With the prefix off, the text itself is what fails.
    EXPECT_EQ(failureOf([&] { stream.InsertString("abc"); }).rfind("Can't insert 3: ", 0), 0u);
    stream.SetStringLengthPrefix(false);
    EXPECT_EQ(failureOf([&] { stream.InsertString("abc"); }).rfind("Can't insert abc: ", 0), 0u);
    EXPECT_EQ(failureOf([&] { stream.InsertBytes({1, 2}); }).rfind("Can't insert 2 bytes: ", 0), 0u);
    EXPECT_EQ(failureOf([&] { stream.Write(2, "ab"); }).rfind("Can't write 2 bytes: ", 0), 0u);

    stream.SetPosition(0);
    std::vector<std::uint8_t> bytes(5);
    EXPECT_EQ(failureOf([&] { stream.ExtractBytes(bytes); }),
        "Can't extract 5 bytes: Attempt to read 5 bytes, only read 3 bytes");
    // From position 1, two of the three bytes remain, so a read of four reports two.
    stream.SetPosition(1);
    char raw[4];
    EXPECT_EQ(
        failureOf([&] { stream.Read(4, raw); }), "Can't read 4 bytes: Attempt to read 4 bytes, only read 2 bytes");
    // 2 to the 63rd is one more than a signed 64-bit file offset can hold.
    EXPECT_EQ(
        failureOf([&] { stream.SetPosition(std::uint64_t(1) << 63); }).rfind("Can't seek to 9223372036854775808: ", 0),
        0u);
}

TEST_F(FileStreamTest, StringsKeepTheDestinationOnFailure)
{
    {
        Util::FileStream writer(path("strings"), File::OpenWrite);
        // The file holds a length of 200001 with no text after it, then a length of 10 followed by
        // only three bytes. Refusing the first length consumes just that number, so the second
        // extraction starts at the 10.
        writer.Insert(200001u);
        writer.Insert(10u).Write(3, "abc");
    }
    Util::FileStream reader(path("strings"), File::OpenRead);
    String text = "kept";
    EXPECT_EQ(failureOf([&] { reader.ExtractString(text); }), "Improbable string length 200001");
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(failureOf([&] { reader.ExtractString(text); }),
        "Can't extract string: Attempt to read 10 bytes, only read 3 bytes");
    EXPECT_EQ(text, "kept");
}

TEST_F(FileStreamTest, SeekingAndSkippingPastTheEndMakeTheNextReadFail)
{
    ASSERT_TRUE(TestSupport::writeFile(home.tempFolder() + "eight", "12345678"));
    Util::FileStream stream(path("eight"), File::OpenRead);
    EXPECT_EQ(stream.GetSize(), 8u);
    // Seeking beyond the eight bytes succeeds and the position is reported as asked; it is the
    // next read that fails.
    stream.SetPosition(100);
    EXPECT_EQ(stream.GetPosition(), 100u);
    EXPECT_FALSE(failureOf([&] { stream.ExtractChar(); }).empty());

    StreamSamples::expectSkipSaturates(stream, 6);

    std::vector<float> floats(3);
    stream.SetPosition(0);
    // Three floats need 12 bytes and the file has 8. The array failure wraps the full description
    // of the failed Read, which is why a class name and line breaks appear inside the message.
    const std::string message = failureOf([&] { stream.ExtractArray(floats); });
    EXPECT_EQ(message.rfind("Can't extract 3 elements: Base:\n\tCan't read 12 bytes: ", 0), 0u) << message;
}
