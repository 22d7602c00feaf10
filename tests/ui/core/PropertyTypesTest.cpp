/*
 * Checks the text forms of the standard property types in both directions. The fixture registers
 * the types, and its read and write helpers unwrap and wrap values in std::any, so a test names
 * the C++ type that an entry must hold. For the optional types the result is nested: the outer
 * checked_value says whether the text was accepted, the inner one whether a value is set. The last
 * two tests repeat number texts under a user comma separator and under a comma locale.
 */
#include "ui/core/PropertyTypes.h"

#include "controller/ValueRange.h"
#include "support/CommaLocale.h"
#include "ui/draw/Geometry.h"

#include <gtest/gtest.h>

#include <any>

namespace {

using namespace UI::PropertyType;

class StandardPropertyTypes : public ::testing::Test {
protected:
    StandardPropertyTypes() { UI::registerStandardPropertyTypes(serializer); }

    // Gives an invalid result when the text is refused. A value of another C++ type fails the test
    // as well, so a wrong T cannot pass as a refusal; the pointer form of any_cast reports it as
    // null instead of throwing.
    template <typename T> checked_value<T> read(const String& typeName, const char* text) const
    {
        const std::any value = serializer.Deserialize(typeName, text);
        if (!value.has_value())
            return {};
        const T* held = std::any_cast<T>(&value);
        EXPECT_NE(held, nullptr) << typeName << " read \"" << text << "\" as another type";
        return held ? checked_value<T>(*held, true) : checked_value<T>();
    }

    // The static type of value decides what the std::any holds, so it must match the entry
    // exactly: 5u for an unsigned type, not 5.
    template <typename T> String write(const String& typeName, const T& value) const
    {
        const checked_value<String> text = serializer.Serialize(typeName, std::any(value));
        EXPECT_TRUE(text.m_bValid) << typeName;
        return text.m_val;
    }

    Util::PropertySerializer serializer;
};

TEST_F(StandardPropertyTypes, ASecondRegistrationIsRefusedAndTheFirstStays)
{
    // If the second registration won, -12 would be written as "x" and "7" would be read as 9.
    EXPECT_FALSE(serializer.RegisterType<int>(
        kInt, [](const int&) { return String("x"); }, [](const String&) { return checked_value<int>(9, true); }));
    EXPECT_EQ(write(kInt, -12), "-12");
    EXPECT_EQ(read<int>(kInt, "7"), checked_value<int>(7));
    // Both names of the plain text type share one entry, and file lists have none.
    EXPECT_EQ(kText, kString);
    EXPECT_FALSE(serializer.IsRegistered(kFilePaths));
    EXPECT_FALSE(serializer.Serialize(kFilePaths, std::any(String("a"))).m_bValid);
}

TEST_F(StandardPropertyTypes, IntegersFollowTheNumberRules)
{
    // Empty text is 0 for Int but is refused for UInt.
    EXPECT_EQ(read<int>(kInt, ""), checked_value<int>(0));
    EXPECT_EQ(read<int>(kInt, "+5"), checked_value<int>(5));
    // The smallest int is spelled as a subtraction because 2147483648 does not fit an int, and the
    // minus sign is applied only afterwards.
    EXPECT_EQ(read<int>(kInt, "-2147483648"), checked_value<int>(-2147483647 - 1));
    EXPECT_FALSE(read<int>(kInt, "2147483648").m_bValid);
    EXPECT_EQ(read<unsigned>(kUInt, "4294967295"), checked_value<unsigned>(4294967295u));
    for (const char* refused : {"", "-1", "4294967296", "12a"})
        EXPECT_FALSE(read<unsigned>(kUInt, refused).m_bValid) << refused;
    EXPECT_EQ(write(kUInt, 4294967295u), "4294967295");
}

TEST_F(StandardPropertyTypes, ValuesOfAnotherHeldTypeAreNotWritten)
{
    // A literal 5 is an int, 2.0f is a plain float and not a checked_value, and the last std::any
    // is empty; none is converted to the type that the entry holds.
    EXPECT_FALSE(serializer.Serialize(kUInt, std::any(5)).m_bValid);
    EXPECT_FALSE(serializer.Serialize(kCheckedFloat, std::any(2.0f)).m_bValid);
    EXPECT_FALSE(serializer.Serialize(kInt, std::any()).m_bValid);
    // "Color" and "UInt" hold the same type, as do their optional forms.
    EXPECT_EQ(write(kColor, 5u), "000005.00");
    // The value is written as a plain number here: 0xFF000005 is 4278190080 + 5.
    EXPECT_EQ(write(kCheckedUInt, checked_value<unsigned>(0xFF000005u)), "4278190085");
}

TEST_F(StandardPropertyTypes, GeometryTexts)
{
    EXPECT_EQ(write(kPoint, UI::Point(12, -3)), "12, -3");
    EXPECT_EQ(read<UI::Point>(kPoint, " 7 , -2 "), checked_value<UI::Point>(UI::Point(7, -2)));
    // An empty part counts as 0, but the comma is required and there may be only one.
    EXPECT_EQ(read<UI::Point>(kPoint, "3,"), checked_value<UI::Point>(UI::Point(3, 0)));
    EXPECT_EQ(read<UI::Point>(kPoint, ","), checked_value<UI::Point>(UI::Point(0, 0)));
    for (const char* refused : {"7;2", "1, 2, 3", "", "a, 1"})
        EXPECT_FALSE(read<UI::Point>(kPoint, refused).m_bValid) << refused;

    EXPECT_EQ(write(kSize, UI::Size(640, 1)), "640, 1");
    EXPECT_EQ(read<UI::Size>(kSize, "0, -4"), checked_value<UI::Size>(UI::Size(0, -4)));

    const UI::Rect rect(10, 19, 5, 5); // left, right, top, bottom
    // The text holds left, top, width, height, while Rect includes both ends: 19 - 10 + 1 = 10
    // wide and 5 - 5 + 1 = 1 high. Back from zero sizes, right is 10 + 0 - 1 = 9 and bottom is 5 +
    // 0 - 1 = 4.
    EXPECT_EQ(write(kRect, rect), "10, 5, 10, 1");
    EXPECT_EQ(read<UI::Rect>(kRect, "10, 5, 10, 1"), checked_value<UI::Rect>(rect));
    EXPECT_EQ(read<UI::Rect>(kRect, "10, 5, 0, 0"), checked_value<UI::Rect>(UI::Rect(10, 9, 5, 4)));
    EXPECT_FALSE(read<UI::Rect>(kRect, "1, 2, 3").m_bValid);
}

TEST_F(StandardPropertyTypes, TextTypesTakeAnyTextUnchanged)
{
    for (const String& typeName : {kString, kKeyPath, kImage, kCommandID}) {
        EXPECT_EQ(read<String>(typeName, ""), checked_value<String>(String("")));
        EXPECT_EQ(read<String>(typeName, " a, b "), checked_value<String>(String(" a, b ")));
        // The word has no special meaning for these types, unlike for the optional ones.
        EXPECT_EQ(write(typeName, String("invalid")), "invalid");
    }
}

TEST_F(StandardPropertyTypes, BoolIgnoresCaseButNotBlanks)
{
    EXPECT_EQ(read<bool>(kBool, "TRUE"), checked_value<bool>(true));
    EXPECT_EQ(read<bool>(kBool, "False"), checked_value<bool>(false));
    EXPECT_FALSE(read<bool>(kBool, " true").m_bValid);
    EXPECT_FALSE(read<bool>(kBool, "1").m_bValid);
    EXPECT_EQ(write(kBool, true), "true");
    EXPECT_EQ(write(kBool, false), "false");
}

TEST_F(StandardPropertyTypes, OptionalValuesWriteInvalidAndNeverFailToRead)
{
    using CheckedColor = checked_value<unsigned>;
    EXPECT_EQ(write(kCheckedFloat, checked_value<float>()), "invalid");
    EXPECT_EQ(write(kCheckedFloat, checked_value<float>(2.0f)), "2.000000");
    EXPECT_EQ(write(kCheckedColor, CheckedColor(0x80ABCDEFu)), "ABCDEF.80");
    EXPECT_EQ(write(kCheckedPoint, checked_value<UI::Point>(UI::Point(1, 2))), "1, 2");

    // "invalid", a colour text the parser refuses, and "Invalid" (which goes to the parser) are all unset.
    for (const char* unset : {"invalid", "not a colour", "Invalid", ""})
        EXPECT_EQ(read<CheckedColor>(kCheckedColor, unset), checked_value<CheckedColor>(CheckedColor())) << unset;
    EXPECT_EQ(read<CheckedColor>(kCheckedColor, "#ABCDEF"), checked_value<CheckedColor>(CheckedColor(0xFFABCDEFu)));
    // Refused by the UInt rules, "-1" becomes an unset value inside a valid result, so the read
    // itself succeeds.
    EXPECT_EQ(read<checked_value<unsigned>>(kCheckedUInt, "-1"), checked_value<CheckedColor>(CheckedColor()));
    EXPECT_EQ(read<checked_value<UI::Point>>(kCheckedPoint, "4, 5"),
        checked_value<checked_value<UI::Point>>(checked_value<UI::Point>(UI::Point(4, 5))));
    EXPECT_EQ(read<checked_value<float>>(kCheckedFloat, "0.25"),
        checked_value<checked_value<float>>(checked_value<float>(0.25f)));
}

TEST_F(StandardPropertyTypes, ColorWritesWithoutHashAndReadsEither)
{
    // An alpha of FF is left out, and a text without alpha reads back as FF.
    EXPECT_EQ(write(kColor, 0xFFABCDEFu), "ABCDEF");
    EXPECT_EQ(read<unsigned>(kColor, "#abcdef"), checked_value<unsigned>(0xFFABCDEFu));
    EXPECT_FALSE(read<unsigned>(kColor, "ABCDE").m_bValid);
}

TEST_F(StandardPropertyTypes, FloatRangeOrdersItsEnds)
{
    const checked_value<value_range<float>> range = read<value_range<float>>(kFloatRange, "5, 1");
    ASSERT_TRUE(range.m_bValid);
    EXPECT_EQ(range.m_val.min, 1.0f);
    EXPECT_EQ(range.m_val.max, 5.0f);
    EXPECT_EQ(write(kFloatRange, value_range<float>{-0.5f, 2.0f}), "-0.500000, 2.000000");
    for (const char* refused : {"", "1", "1, 2, 3", "a, 2"})
        EXPECT_FALSE(read<value_range<float>>(kFloatRange, refused).m_bValid) << refused;
}

TEST_F(StandardPropertyTypes, NumbersUseTheUsersCommaAndRangesStayReadable)
{
    TestSupport::ScopedCommaUserSeparator comma;
    ASSERT_TRUE(comma.active()) << "a German locale must compile with localedef (package 'locales')";
    EXPECT_EQ(write(kFloat, 1.0f), "1,000000");
    // Both separators are read, so texts saved with a point stay readable under the comma setting.
    EXPECT_EQ(read<float>(kFloat, "1,000000"), checked_value<float>(1.0f));
    EXPECT_EQ(read<float>(kFloat, "1.000000"), checked_value<float>(1.0f));
    EXPECT_EQ(write(kCheckedFloat, checked_value<float>(0.5f)), "0,500000");

    // Commas inside the numbers would split the range into four parts.
    const value_range<float> range{0.25f, 10.5f};
    const String text = write(kFloatRange, range);
    EXPECT_EQ(text, "0.250000, 10.500000");
    const checked_value<value_range<float>> back = read<value_range<float>>(kFloatRange, text.c_str());
    ASSERT_TRUE(back.m_bValid);
    EXPECT_EQ(back.m_val.min, 0.25f);
    EXPECT_EQ(back.m_val.max, 10.5f);
}

TEST_F(StandardPropertyTypes, HostCommaLocaleDoesNotChangeTheTexts)
{
    TestSupport::ScopedCommaLocale host;
    ASSERT_TRUE(host.active()) << "a German locale must compile with localedef (package 'locales')";
    // The comma locale does not reach the written text, unlike the user separator above.
    EXPECT_EQ(write(kFloat, 1.0f), "1.000000");
    EXPECT_EQ(read<float>(kFloat, "2,5"), checked_value<float>(2.5f));
    // The temporary String behind c_str() lives until this full expression ends, after read has
    // finished with it.
    const checked_value<value_range<float>> back
        = read<value_range<float>>(kFloatRange, write(kFloatRange, value_range<float>{1.5f, 3.0f}).c_str());
    ASSERT_TRUE(back.m_bValid);
    EXPECT_EQ(back.m_val.min, 1.5f);
    EXPECT_EQ(back.m_val.max, 3.0f);
}

} // namespace
