#pragma once

#include "base/DataStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

namespace StreamSamples {

/// The message of the stream failure that `action` throws; empty when it throws nothing.
inline std::string failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Util::Exception::DataStreamIO& failure) {
        return failure.GetMessage().ToStdString();
    }
    return {};
}

/// From `start`, a count that would wrap the 32-bit sum round must leave the position at the limit, past the
/// data, so that the next read fails instead of reading the same bytes again.
inline void expectSkipSaturates(Util::DataStream& stream, std::uint32_t start)
{
    constexpr std::uint32_t limit = std::numeric_limits<std::uint32_t>::max();
    stream.SetPosition(start);
    stream.Skip(limit - 3);
    EXPECT_EQ(stream.GetPosition(), limit);
    EXPECT_FALSE(failureOf([&] { stream.ExtractChar(); }).empty());
}

/// One value of every type, two strings, a byte block and raw bytes. Each kind of stream must write the same
/// bytes for it and read it back whole.
inline void write(Util::DataStream& stream)
{
    stream.Insert(true).Insert('q').Insert((signed char)-7).Insert((unsigned char)200).Insert((short)-300);
    stream.Insert((unsigned short)60000).Insert(-70000).Insert(3000000000u).Insert(-5000000000L);
    stream.Insert(0x0102030405060708UL).Insert(-1LL).Insert(0x1122334455667788ULL).Insert(0.1f).Insert(1e300);
    stream.InsertString("text").InsertString("").InsertBytes({9, 8, 7});
    stream.Write(2, "wr");
}

/// 4 one-byte values, 2 shorts, 2 ints, 4 eight-byte integers, a float, a double, "text" with its length, the
/// empty string's length, 3 block bytes and 2 raw bytes.
constexpr unsigned kBytes = 4 + 4 + 8 + 32 + 4 + 8 + 8 + 4 + 3 + 2;

inline void expect(Util::DataStream& reader)
{
    EXPECT_EQ(reader.ExtractBool(), true);
    EXPECT_EQ(reader.ExtractChar(), 'q');
    EXPECT_EQ(reader.ExtractSignedChar(), -7);
    EXPECT_EQ(reader.ExtractUnsignedChar(), 200);
    EXPECT_EQ(reader.ExtractShort(), -300);
    EXPECT_EQ(reader.ExtractUnsignedShort(), 60000);
    EXPECT_EQ(reader.ExtractInt(), -70000);
    EXPECT_EQ(reader.ExtractUnsignedInt(), 3000000000u);
    EXPECT_EQ(reader.ExtractLong(), -5000000000L);
    EXPECT_EQ(reader.ExtractUnsignedLong(), 0x0102030405060708UL);
    EXPECT_EQ(reader.ExtractLongLong(), -1LL);
    EXPECT_EQ(reader.ExtractUnsignedLongLong(), 0x1122334455667788ULL);
    EXPECT_EQ(reader.ExtractFloat(), 0.1f);
    EXPECT_EQ(reader.ExtractDouble(), 1e300);
    String text = "before";
    reader.ExtractString(text);
    EXPECT_EQ(text, "text");
    reader.ExtractString(text);
    EXPECT_TRUE(text.IsEmpty());
    std::vector<std::uint8_t> bytes(3);
    reader.ExtractBytes(bytes);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{9, 8, 7}));
    char raw[2];
    reader.Read(2, raw);
    EXPECT_EQ(std::string(raw, 2), "wr");
}

} // namespace StreamSamples
