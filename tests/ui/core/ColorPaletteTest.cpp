/*
 * Checks the text form of packed colours and the storage of named values in a palette. A colour
 * holds its alpha in the top byte, but the text puts it last, as two hex digits after the six for
 * red, green and blue, so 0x80ABCDEF reads "ABCDEF.80". Reading and lookup both answer with a
 * checked value, so a failure can be told from a real 0.
 */
#include "ui/core/Color.h"
#include "ui/core/Palette.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr unsigned kOpaqueABCDEF = 0xFFABCDEFu;

TEST(ColorText, WritesHexDigitsWithAlphaOnlyWhenNotOpaque)
{
    EXPECT_EQ(UI::Color::toString(kOpaqueABCDEF, false), "ABCDEF");
    EXPECT_EQ(UI::Color::toString(kOpaqueABCDEF, true), "#ABCDEF");
    EXPECT_EQ(UI::Color::toString(0x80ABCDEFu, false), "ABCDEF.80");
    // Fully transparent keeps its alpha part, and each byte keeps its leading zero.
    EXPECT_EQ(UI::Color::toString(0x0000000Au, true), "#00000A.00");
}

TEST(ColorText, ReadsEveryAcceptedSpelling)
{
    struct Case {
        const char* text;
        unsigned color;
    };
    const Case accepted[] = {
        {"#ABCDEF", kOpaqueABCDEF},
        {"ABCDEF", kOpaqueABCDEF},
        {" ABCDEF ", kOpaqueABCDEF},
        {"#abcdef", kOpaqueABCDEF},
        {"#ABCDEF.ff", kOpaqueABCDEF},
        {"ABCDEF.80", 0x80ABCDEFu},
        {"ABCDEFx80", 0x80ABCDEFu}, // the separator is not examined
        {"00000A.00", 0x0000000Au},
    };
    for (const Case& c : accepted) {
        const checked_value<unsigned> read = UI::Color::fromString(c.text);
        EXPECT_TRUE(read.m_bValid) << c.text;
        EXPECT_EQ(read.m_val, c.color) << c.text;
    }
}

TEST(ColorText, RefusesMalformedTextWithZero)
{
    // Among these are a doubled hash, five and seven digits, a letter beyond F, and an alpha part
    // with one digit missing or wrong. Nothing is read in part: the value is 0 even where the
    // first six digits are good.
    for (const char* text : {"##ABCDEF", "ABCDEF1", "ABCDE", "#ABCDEG", "", "#", "ABCDEF.8G", "ABCDEF.8"}) {
        const checked_value<unsigned> read = UI::Color::fromString(text);
        EXPECT_FALSE(read.m_bValid) << text;
        EXPECT_EQ(read.m_val, 0u) << text;
    }
}

TEST(ColorText, EveryWrittenColourReadsBack)
{
    // An alpha of 0xFE is one short of opaque and must still be written, or it would read back as
    // 0xFF.
    for (unsigned color : {0u, 0xFFFFFFFFu, 0x01020304u, 0xFE000000u, 0x7F00FF00u, kOpaqueABCDEF}) {
        for (bool withHash : {false, true}) {
            const checked_value<unsigned> read = UI::Color::fromString(UI::Color::toString(color, withHash));
            EXPECT_EQ(read, checked_value<unsigned>(color)) << std::hex << color;
        }
    }
}

TEST(Palette, KindsKeepSeparateNamesAndOverridesReplaceInPlace)
{
    UI::Palette palette;
    EXPECT_FALSE(palette.isPopulated());
    palette.setColor("accent", 0xFF112233u);
    palette.setColor("Accent", 0xFF445566u);
    // Colours and alphas are stored apart, so this neither disturbs the colour "accent" nor makes
    // an alpha known under "Accent".
    palette.setAlpha("accent", 40);
    palette.setColor("accent", 0xFF778899u);

    EXPECT_EQ(palette.getColor("accent"), checked_value<unsigned>(0xFF778899u));
    EXPECT_EQ(palette.getColor("Accent"), checked_value<unsigned>(0xFF445566u));
    EXPECT_EQ(palette.getAlpha("accent"), checked_value<unsigned char>(40));
    EXPECT_FALSE(palette.getColor("ACCENT").m_bValid);
    EXPECT_FALSE(palette.getAlpha("Accent").m_bValid);

    std::vector<String> names{"earlier"};
    palette.listColorNames(names);
    // Listing appends to the vector and keeps what was there. The names follow in sorted order,
    // with capitals before small letters.
    EXPECT_EQ(names, (std::vector<String>{"earlier", "Accent", "accent"}));
}

TEST(Palette, UnsetSwitchesAndIntegersRemoveTheirName)
{
    UI::Palette palette;
    // False and -3 are real values here. Only an invalid checked value, such as the {} passed
    // below, takes the name out of the palette.
    palette.setBool("Flat", checked_value<bool>(false, true));
    palette.setInt("Radius", checked_value<int>(-3, true));
    EXPECT_EQ(palette.getBool("Flat"), checked_value<bool>(false));
    EXPECT_EQ(palette.getInt("Radius"), checked_value<int>(-3));

    palette.setBool("Flat", {});
    palette.setInt("Radius", {});
    EXPECT_FALSE(palette.getBool("Flat").m_bValid);
    EXPECT_FALSE(palette.getInt("Radius").m_bValid);
    std::vector<String> bools, ints;
    palette.listBoolNames(bools);
    palette.listIntNames(ints);
    EXPECT_TRUE(bools.empty());
    EXPECT_TRUE(ints.empty());
}

} // namespace
