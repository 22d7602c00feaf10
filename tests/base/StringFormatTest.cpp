/*
 * Checks both directions between numbers and text: formatting through `Number` and `Arg`, and
 * parsing through the `To...` methods, which return a `checked_value` that is invalid when the
 * text does not convert. Most parsing tests and the floating-point formatting test walk a table of
 * cases, where `{}` stands for an invalid or absent value. The last tests switch the decimal mark
 * through scoped helpers, either the user's separator or that of the C locale, and check that the
 * two do not get mixed up.
 */
#include "base/String.h"
#include "support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

TEST(StringNumber, FormatsIntegersInAnyBase)
{
    // The third argument is a minimum number of digits and the sign is not counted: 5 is padded to
    // "005" and the minus goes in front.
    EXPECT_EQ(String::Number(-5, 10, 3), "-005");
    // The magnitude 2147483648 does not fit in an `int`, so negating the value as an `int` would
    // overflow.
    EXPECT_EQ(String::Number(std::numeric_limits<int>::min()), "-2147483648");
    EXPECT_EQ(String::Number(255, 16), "FF");
    EXPECT_EQ(String::Number(-255, 16), "-FF");
    EXPECT_EQ(String::Number(35, 36), "Z");
    EXPECT_EQ(String::Number(5, 2), "101");
    // Usable bases run from 2 to 36, the ten digits plus 26 letters. Values just outside that
    // range fall back to decimal.
    for (unsigned invalidBase : {0u, 1u, 37u})
        EXPECT_EQ(String::Number(42, invalidBase), "42") << invalidBase;
    EXPECT_EQ(String::Number(7u, 10, 4), "0007");
    EXPECT_EQ(String::Number(123, 10, 2), "123");
    EXPECT_EQ(String::Number(4294967295u), "4294967295");
    EXPECT_EQ(String::Number(18446744073709551615ull), "18446744073709551615");
}

TEST(StringArg, FormatsEachArgumentType)
{
    const String p("<%1>");
    // In base 16 `Arg` shows a negative `int` as its 32-bit pattern, whereas `Number(-255, 16)`
    // keeps the sign. A `short` keeps its sign too, as the "-2" case below shows.
    EXPECT_EQ(p.Arg(-1, 16), "<FFFFFFFF>");
    EXPECT_EQ(p.Arg(-1), "<-1>");
    EXPECT_EQ(p.Arg(static_cast<short>(-2), 16), "<-2>");
    EXPECT_EQ(p.Arg(static_cast<unsigned short>(65535)), "<65535>");
    EXPECT_EQ(p.Arg(-1LL, 16), "<FFFFFFFFFFFFFFFF>");
    // The width is only a minimum, so 4 does not shorten the 16 digits.
    EXPECT_EQ(p.Arg(-1LL, 16, 4), "<FFFFFFFFFFFFFFFF>");
    EXPECT_EQ(p.Arg(4294967296LL), "<4294967296>");
    EXPECT_EQ(p.Arg(-42LL, 10, 5), "<-00042>");
    EXPECT_EQ(p.Arg(255ULL, 16, 4), "<00FF>");
    EXPECT_EQ(p.Arg(std::numeric_limits<long long>::min()), "<-9223372036854775808>");
    EXPECT_EQ(p.Arg(3u), "<3>");
    EXPECT_EQ(p.Arg('q'), "<q>");
    EXPECT_EQ(p.Arg(0.25f, 2), "<0.25>");
    // Each `Arg` returns a new string, so calls chain: the first fills %1 and the second fills %2
    // in that result.
    EXPECT_EQ(String("%1 %2").Arg(1).Arg(2.5, 1), "1 2.5");
}

TEST(StringNumber, FormatsFloatingPointLikePrintf)
{
    struct Case {
        double value;
        int precision;
        checked_value<char> format;
    };
    const Case cases[] = {
        {0.5, -1, {}},
        {1.0 / 3.0, 3, {}},
        {1234.5678, 2, 'e'},
        {0.0001, 3, 'g'},
        {1e300, -1, 'E'},
        {2.5, 1, 'x'},
        {-0.0, 2, 'F'},
        {1.5, 150, 'f'},
    };
    for (const Case& c : cases) {
        // printf is the reference; an unknown letter means 'f' and precisions stop at 99.
        char letter = c.format.m_bValid && String("efgEFG").FindChar(c.format.m_val).m_bValid ? c.format.m_val : 'f';
        // Holds a pattern built at run time, such as "%.2e" for precision 2 and 'e'. The longest,
        // "%.99f", takes six bytes with its terminator.
        char pattern[16];
        if (c.precision >= 0)
            std::snprintf(pattern, sizeof pattern, "%%.%d%c", std::min(c.precision, 99), letter);
        else
            std::snprintf(pattern, sizeof pattern, "%%%c", letter);
        // Large enough for the widest `%f` result: 309 integer digits, a sign, a point and 99
        // decimals make 410 characters.
        char expected[1100];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(expected, sizeof expected, pattern, c.value);
#pragma GCC diagnostic pop
        EXPECT_EQ(String::Number(c.value, c.precision, c.format), expected) << pattern;
    }
    EXPECT_EQ(String::Number(0.5), "0.500000");
    // The precision of 150 is cut to 99, so the text is "1." plus 99 digits, 101 characters.
    EXPECT_EQ(String::Number(1.5, 150).Length(), 101u);
    EXPECT_EQ(String::Number(INFINITY), "inf");
}

TEST(StringParse, ReadsIntegers)
{
    struct Case {
        const char* text;
        unsigned base;
        checked_value<int> expected;
    };
    // Blanks around the number are allowed but not inside it, and the whole text must be used up,
    // so "12abc" is invalid rather than 12. One step beyond either end of the `int` range is
    // invalid as well, not clamped.
    const Case cases[] = {
        {"", 10, 0}, {" -2147483648 ", 10, std::numeric_limits<int>::min()}, {"2147483647", 10, 2147483647},
        {"2147483648", 10, {}}, {"-2147483649", 10, {}}, {"12abc", 10, {}}, {"ff", 16, 255}, {"+7", 10, 7},
        {"- 7", 10, {}}, {"--7", 10, {}}, {"7 8", 10, {}}, {"z", 36, 35}, {"9", 8, {}},
        {"\xEF\xBC\x8D\xEF\xBC\x94\xEF\xBC\x92", 10, -42}, // full-width "-42"
        {"\xE2\x88\x92"
         "5",
            10, -5}, // minus sign
    };
    for (const Case& c : cases)
        EXPECT_EQ(String(c.text).ToInt(c.base), c.expected) << c.text;
    // Empty and null text read as a valid 0 here, while the unsigned and floating-point parsers
    // below report them as invalid.
    EXPECT_EQ(String().ToInt(), checked_value<int>(0));
}

TEST(StringParse, ReadsUnsignedIntegers)
{
    // A minus sign is rejected instead of wrapping round to a large value, and blank text is
    // invalid.
    const std::pair<const char*, checked_value<unsigned>> cases[] = {
        {"", {}},
        {"4294967295", 4294967295u},
        {"4294967296", {}},
        {"-1", {}},
        {"+7", 7u},
        {"\t12\n", 12u},
        {" ", {}},
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(String(text).ToUInt(), expected) << text;
    EXPECT_EQ(String("FFFFFFFF").ToUInt(16), checked_value<unsigned>(4294967295u));
    EXPECT_FALSE(String().ToUInt().m_bValid);

    EXPECT_EQ(String("18446744073709551615").ToUInt64(), checked_value<unsigned long long>(18446744073709551615ull));
    // One more than the largest 64-bit value must be reported as invalid and not wrap to 0.
    EXPECT_FALSE(String("18446744073709551616").ToUInt64().m_bValid);
    EXPECT_EQ(String("ffffffffffffffff").ToUInt64(16), checked_value<unsigned long long>(~0ull));
    EXPECT_FALSE(String("").ToUInt64().m_bValid);
}

TEST(StringParse, ReadsFloatsWithAnyDecimalMark)
{
    // Either mark works as the decimal mark, but text holding both is rejected: "1,000.5" is
    // neither 1000.5 nor 1.
    const std::pair<const char*, checked_value<double>> cases[] = {
        {"2,5", 2.5},
        {"2.5", 2.5},
        {" 1.5 ", 1.5},
        {"\xEF\xBC\x91\xEF\xBC\x8E\xEF\xBC\x95", 1.5}, // full-width "1.5"
        {"1\xE3\x80\x82"
         "5",
            1.5}, // ideographic full stop
        {"-1e3", -1000.0},
        {"2.5x", {}},
        {"1,000.5", {}},
        {"", {}},
        {"   ", {}},
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(String(text).ToDouble(), expected) << text;

    EXPECT_EQ(String("0.1").ToFloat(), checked_value<float>(0.1f));
    EXPECT_TRUE(std::isinf(String("inf").ToFloat().m_val));
    // A number too large for a `double` still counts as valid, unlike an integer that overflows.
    EXPECT_TRUE(String("1e+9999").ToDouble().m_bValid);
    checked_value<float> nan = String("nan").ToFloat();
    EXPECT_TRUE(nan.m_bValid && std::isnan(nan.m_val));
    // `ToFloat` accepts "nan" as a valid value; this variant exists for callers that must not
    // receive one.
    EXPECT_FALSE(String("nan").ToFloatNoNaN().m_bValid);
    EXPECT_EQ(String("-0.75").ToFloatNoNaN(), checked_value<float>(-0.75f));
    EXPECT_FALSE(String().ToFloat().m_bValid);
}

using CommaUserSeparator = TestSupport::ScopedCommaUserSeparator;

TEST(StringCommaLocale, UserSeparatorShowsInNumbersAndParsesBack)
{
    CommaUserSeparator comma;
    ASSERT_TRUE(comma.active()) << "a German locale must compile with localedef (package 'locales')";
    EXPECT_EQ(String::DecimalSeparator(), ',');
    EXPECT_EQ(String::Number(1.5, 2), "1,50");
    EXPECT_EQ(String("%1 dB").Arg(-3.25, 2), "-3,25 dB");
    EXPECT_EQ(String("1,5").ToDouble(), checked_value<double>(1.5));
    EXPECT_EQ(String("1.5").ToDouble(), checked_value<double>(1.5));
    // The formatted text is "1234,5" with no grouping mark. A grouping mark would leave two marks
    // in the text and make it unreadable.
    EXPECT_EQ(String::Number(1234.5, 1).ToDouble(), checked_value<double>(1234.5));
}

TEST(StringCommaLocale, HostCLocaleWithCommaStillParsesBothMarks)
{
    TestSupport::ScopedCommaLocale host;
    ASSERT_TRUE(host.active()) << "a German locale must compile with localedef (package 'locales')";
    // printf now writes ',' and strtod wants ',': both marks must still read, and the user's '.' must show.
    EXPECT_EQ(String("2.5").ToFloat(), checked_value<float>(2.5f));
    EXPECT_EQ(String("2,5").ToFloat(), checked_value<float>(2.5f));
    // The normalized text has its blanks removed and carries the C locale's mark, ',' here,
    // because that is the form `strtod` reads.
    EXPECT_EQ(String(" 0.125 ").NormalizeNumberText(), "0,125");
    // Output follows the user's separator, still '.', even though `printf` writes ',' at this
    // point.
    EXPECT_EQ(String::Number(0.5, 1), "0.5");
    EXPECT_FALSE(String("1,000.5").ToDouble().m_bValid);
}

TEST(StringCommaLocale, SeparatorIsRestoredAfterwards)
{
    {
        // The block ends the helper's life at once, so the checks after it see the separator it
        // put back.
        CommaUserSeparator comma;
    }
    EXPECT_EQ(String::DecimalSeparator(), '.');
    EXPECT_EQ(String::Number(0.5, 1), "0.5");
}
