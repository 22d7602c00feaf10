/*
 * Checks a pixel buffer through its public fields and methods: creation, bounds at a scale factor,
 * tinting, and copying. The buffers are a few pixels in size, so the expected words can be worked
 * out by hand. Rect values read left, right, top, bottom with inclusive ends, so a width of 3 ends
 * at column 2.
 */
#include "ui/draw/DIBits.h"

#include <gtest/gtest.h>

namespace {

using UI::DIBits;
using UI::Rect;

TEST(DIBits, CreateFillsAndEmptySizesGiveAnEmptyBuffer)
{
    auto bits = DIBits::create({3, 2}, 0xFF112233u);
    EXPECT_EQ(bits->stride, 3);
    EXPECT_EQ(bits->scaleFactor, 1.0f);
    EXPECT_FALSE(bits->hasAlpha);
    EXPECT_EQ(bits->getBounds(), Rect(0, 2, 0, 1));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bits->pixels[i], 0xFF112233u);

    // One bad side empties the whole buffer: the usable height 4 becomes -1 as well, and the
    // inclusive ends follow as -1 - 1 = -2.
    auto empty = DIBits::create({-5, 4}, {});
    EXPECT_EQ(empty->width, -1);
    EXPECT_EQ(empty->height, -1);
    EXPECT_EQ(empty->stride, -1);
    EXPECT_EQ(empty->getBounds(), Rect(0, -2, 0, -2));
    empty->tint(0xFFFF0000u, true); // nothing to do, and no crash
}

TEST(DIBits, ScaledBoundsRoundHalfAwayAndLogicalSizeDoesNot)
{
    auto two = DIBits::create({2, 2}, 0u);
    two->setScaleFactor(2.0f);
    EXPECT_EQ(two->getScaledBounds(), Rect(0, 0, 0, 0));
    EXPECT_EQ(two->getLogicalWidth(), 1.0f);
    auto three = DIBits::create({3, 3}, 0u);
    three->setScaleFactor(2.0f);
    // 3 / 2 = 1.5 rounds to a size of 2, whose inclusive end is 1, while the logical height stays
    // 1.5.
    EXPECT_EQ(three->getScaledBounds(), Rect(0, 1, 0, 1));
    EXPECT_EQ(three->getLogicalHeight(), 1.5f);
}

TEST(DIBits, TintKeepsOnlyScaledAlpha)
{
    struct Case {
        std::uint32_t pixel;
        std::uint32_t colour;
        bool useColourAlpha;
        std::uint32_t expected;
    };
    // The result takes its colour from the tint and its alpha from the pixel, multiplied by the
    // tint's alpha on request. Fractions are cut off: in the last case 128 * 1/255 is just over
    // 0.5 and still gives 0.
    const Case cases[] = {
        {0x80FFFFFFu, 0x40FF0000u, true, 0x20FF0000u}, // 128 * 64/255 = 32.125
        {0x80FFFFFFu, 0x40FF0000u, false, 0x80FF0000u},
        {0xC8123456u, 0xFF00FF00u, true, 0xC800FF00u}, // factor exactly 1
        {0xFF000000u, 0x010000FFu, true, 0x010000FFu},
        {0x80000000u, 0x010000FFu, true, 0x000000FFu},
    };
    for (const Case& c : cases) {
        auto bits = DIBits::create({1, 1}, c.pixel);
        bits->tint(c.colour, c.useColourAlpha);
        EXPECT_EQ(bits->pixels[0], c.expected) << std::hex << c.pixel << " " << c.colour;
    }
}

TEST(DIBits, CopiesAreDeepAndKeepTheirAttributes)
{
    auto source = DIBits::create({2, 2}, 0x80FFFFFFu);
    source->hasAlpha = true;
    source->setScaleFactor(2.0f);
    const DIBits tinted = source->tintedCopy(0xFF0000FFu, false);
    EXPECT_EQ(source->pixels[0], 0x80FFFFFFu);
    EXPECT_EQ(tinted.pixels[3], 0x800000FFu);
    EXPECT_TRUE(tinted.hasAlpha);
    EXPECT_EQ(tinted.scaleFactor, 2.0f);

    // A padded buffer: every stride word travels, not just the visible ones.
    DIBits padded;
    padded.width = 2;
    padded.height = 2;
    padded.stride = 3;
    padded.setPixels(new std::uint32_t[6]{1, 2, 3, 4, 5, 6});
    auto clone = padded.clone();
    EXPECT_NE(clone->pixels, padded.pixels);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(clone->pixels[i], static_cast<std::uint32_t>(i + 1));
}

} // namespace
