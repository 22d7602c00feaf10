/*
 * These tests write values into a byte stream held in memory and check the exact bytes, the
 * position and the values read back. Reads and writes share one position, so a test that writes
 * and then reads the same stream moves back to 0 in between. Failures are compared as message text
 * through failureOf, which gives an empty string when nothing failed. Most cases also check what a
 * failed read leaves behind, both in the position and in the destination.
 */
#include "base/ByteStream.h"
#include "StreamSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using StreamSamples::failureOf;

namespace {

using Bytes = std::vector<std::uint8_t>;

} // namespace

TEST(ByteStream, EveryTypeRoundTripsInEveryByteOrderWithFixedWidths)
{
    // Mode 2 is big-endian; 0 and 1 both give little-endian bytes in the layout test below.
    for (int mode : {0, 1, 2}) {
        Util::ByteStream writer;
        writer.SetByteOrder(mode);
        StreamSamples::write(writer);
        // The size must not depend on the mode: byte order rearranges bytes within a value but
        // never changes its width.
        EXPECT_EQ(writer.GetSize(), StreamSamples::kBytes) << "mode " << mode;

        Util::ByteStream reader(Bytes(writer.GetBytes()));
        // The order is not stored in the bytes, so the reader has to be told the mode the writer
        // used.
        reader.SetByteOrder(mode);
        StreamSamples::expect(reader);
        EXPECT_TRUE(reader.AtEnd());
    }
}

TEST(ByteStream, LaysOutBytesLittleOrBigEndianByMode)
{
    struct Case {
        int mode;
        std::function<void(Util::DataStream&)> insert;
        Bytes expected;
    };
    // A string's length prefix is a four-byte integer that follows the byte order, while its
    // characters keep theirs. The double 1.0 is 0x3FF0000000000000 in IEEE 754, hence 3F F0 first
    // in mode 2.
    const Case cases[] = {
        {0, [](Util::DataStream& s) { s.Insert(0x01020304); }, {4, 3, 2, 1}},
        {1, [](Util::DataStream& s) { s.Insert(0x01020304); }, {4, 3, 2, 1}},
        {2, [](Util::DataStream& s) { s.Insert(0x01020304); }, {1, 2, 3, 4}},
        {2, [](Util::DataStream& s) { s.Insert(0x0102030405060708LL); }, {1, 2, 3, 4, 5, 6, 7, 8}},
        {2, [](Util::DataStream& s) { s.Insert(0x0102030405060708ULL); }, {1, 2, 3, 4, 5, 6, 7, 8}},
        {2, [](Util::DataStream& s) { s.Insert(0x0102030405060708L); }, {1, 2, 3, 4, 5, 6, 7, 8}},
        {0, [](Util::DataStream& s) { s.Insert(0x0102030405060708L); }, {8, 7, 6, 5, 4, 3, 2, 1}},
        {2, [](Util::DataStream& s) { s.Insert(1.0); }, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {2, [](Util::DataStream& s) { s.Insert((short)0x0102); }, {1, 2}},
        {2, [](Util::DataStream& s) { s.Insert(true).Insert(false); }, {1, 0}},
        {0, [](Util::DataStream& s) { s.InsertString("abc"); }, {3, 0, 0, 0, 'a', 'b', 'c'}},
        {2, [](Util::DataStream& s) { s.InsertString("abc"); }, {0, 0, 0, 3, 'a', 'b', 'c'}},
        {0, [](Util::DataStream& s) { s.InsertString(""); }, {0, 0, 0, 0}},
        {0,
            [](Util::DataStream& s) {
                // Without the prefix only the characters are written, so the length is no longer
                // in the stream.
                s.SetStringLengthPrefix(false);
                s.InsertString("abc");
            },
            {'a', 'b', 'c'}},
    };
    for (const Case& c : cases) {
        // A new stream for each case keeps the mode and the prefix switch from carrying over.
        Util::ByteStream stream;
        stream.SetByteOrder(c.mode);
        c.insert(stream);
        EXPECT_EQ(stream.GetBytes(), c.expected) << "mode " << c.mode;
    }
}

TEST(ByteStream, ReadsFailWithoutMovingOrTouchingTheDestination)
{
    Util::ByteStream empty;
    EXPECT_TRUE(empty.AtEnd());
    EXPECT_EQ(empty.GetRemaining(), 0u);
    EXPECT_EQ(failureOf([&] { empty.ExtractInt(); }), "Can't extract 4 bytes at position 0, total size 0");

    Util::ByteStream stream(Bytes{1, 2, 3, 2});
    // Leaves three bytes, one too few for an int.
    stream.SetPosition(1);
    int value = 77;
    EXPECT_EQ(failureOf([&] { stream.Extract(value); }), "Can't extract 4 bytes at position 1, total size 4");
    EXPECT_EQ(value, 77);
    EXPECT_EQ(stream.GetPosition(), 1u);

    // The vector's size is the number of bytes asked for. Unlike the int above, which keeps its
    // 77, the vector is emptied on failure.
    Bytes block(10, 0xAA);
    EXPECT_EQ(failureOf([&] { stream.ExtractBytes(block); }), "Can't read 10 bytes");
    EXPECT_TRUE(block.empty());
    std::uint8_t raw[8] = {};
    EXPECT_EQ(failureOf([&] { stream.Read(8, raw); }), "Can't read 8 bytes");
    EXPECT_EQ(stream.GetPosition(), 1u);
    // A read of nothing succeeds even with a null destination.
    stream.Read(0, nullptr);

    // Any non-zero byte reads as true.
    stream.SetPosition(3);
    EXPECT_TRUE(stream.ExtractBool());
    EXPECT_TRUE(stream.AtEnd());
}

TEST(ByteStream, WritesPastTheEndFillTheGapWithZeros)
{
    Util::ByteStream stream(Bytes{9, 9, 9, 9});
    // Moving past the end does not grow the stream; the insert does. Four old bytes, six zeros for
    // positions 4 to 9 and four new bytes make 14.
    stream.SetPosition(10);
    stream.Insert(0x01020304);
    EXPECT_EQ(stream.GetBytes(), (Bytes{9, 9, 9, 9, 0, 0, 0, 0, 0, 0, 4, 3, 2, 1}));
    EXPECT_TRUE(stream.AtEnd());

    // Writes overwrite in place; nothing is shifted.
    stream.SetPosition(1);
    // Raw bytes without a prefix replace positions 1 and 2, so the 9 at position 3 stays.
    stream.Write(2, "ab");
    EXPECT_EQ(stream.GetSize(), 14u);
    EXPECT_EQ(stream.GetBytes()[1], 'a');
    EXPECT_EQ(stream.GetBytes()[3], 9);

    const unsigned char viewed[] = {5, 6};
    Util::ByteStream copy(array_ref<unsigned char>(viewed, 2));
    Util::ByteStream fromAddress(2u, viewed);
    EXPECT_EQ(copy.GetBytes(), fromAddress.GetBytes());
}

TEST(ByteStream, StringsStopAtAZeroByteAndRefuseImprobableLengths)
{
    Util::ByteStream stream;
    // The explicit length puts a zero byte inside the string. Only "ab" comes back, and the 42
    // after it must still be found, so reading has to end exactly where the string's stored bytes
    // do.
    stream.InsertString(String::FromBytes("ab\0cd", 5));
    stream.Insert(42);
    stream.InsertString("");
    stream.InsertString("after");
    stream.SetPosition(0);
    String text;
    stream.ExtractString(text);
    EXPECT_EQ(text, "ab");
    EXPECT_EQ(stream.ExtractInt(), 42);
    stream.ExtractString(text);
    EXPECT_TRUE(text.IsEmpty());
    stream.ExtractString(text);
    EXPECT_EQ(text, "after");

    Util::ByteStream big;
    big.InsertString(String(std::string(200001, 'z')));
    big.SetPosition(0);
    // Filled beforehand to show that a refused read clears the destination.
    text = "kept?";
    EXPECT_EQ(failureOf([&] { big.ExtractString(text); }), "Improbable string length 200001");
    EXPECT_TRUE(text.IsEmpty());
    // The four length bytes stay consumed after the failure, unlike a failed Extract, which leaves
    // the position alone.
    EXPECT_EQ(big.GetPosition(), 4u);

    // The prefix promises five characters in little-endian order, but only two follow.
    Util::ByteStream truncated(Bytes{5, 0, 0, 0, 'a', 'b'});
    EXPECT_EQ(failureOf([&] { truncated.ExtractString(text); }), "Can't read string of length 5");
    EXPECT_EQ(truncated.GetPosition(), 4u);
}

TEST(ByteStream, ArraysReadWholeAndReportTheInnerFailure)
{
    Util::ByteStream stream;
    stream.SetByteOrder(2);
    stream.Insert(1.0f).Insert(-0.5f);
    stream.SetPosition(0);
    // The vector's size sets how many elements are read.
    std::vector<float> values(2);
    stream.ExtractArray(values);
    EXPECT_EQ(values, (std::vector<float>{1.0f, -0.5f}));

    Util::ByteStream shortStream(Bytes(12, 0));
    std::vector<float> five(5, 3.0f);
    const std::string message = failureOf([&] { shortStream.ExtractArray(five); });
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
    // inner failure is nested in the message: five floats need 20 bytes and the stream has 12.
    EXPECT_EQ(message.rfind("Can't extract 5 elements: Base:\n\tCan't read 20 bytes\n", 0), 0u) << message;
    EXPECT_NE(message.find("DataStreamIO"), std::string::npos);
    // All or nothing: the 12 bytes would fill three floats, yet none is changed.
    EXPECT_EQ(five, std::vector<float>(5, 3.0f));
}

TEST(ByteStream, SkipSaturatesInsteadOfWrappingRound)
{
    Util::ByteStream stream(Bytes(16, 7));
    // Skipping past the end is allowed; the read that follows is what fails.
    stream.Skip(20);
    EXPECT_EQ(stream.GetPosition(), 20u);
    EXPECT_FALSE(failureOf([&] { stream.ExtractChar(); }).empty());

    StreamSamples::expectSkipSaturates(stream, 8);

    // The shift binds tighter than the or, giving 4294967298. Cut to 32 bits that would be
    // position 2, inside the data, so it is clamped to the largest position instead.
    stream.SetPosition(std::uint64_t(1) << 32 | 2);
    EXPECT_EQ(stream.GetPosition(), std::numeric_limits<std::uint32_t>::max());
}
