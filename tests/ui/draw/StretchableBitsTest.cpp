/*
 * Builds nine-slice bitmaps from a small generated PNG and checks them pixel by pixel against an
 * independent model of the stretching rule. The same region functions paint the source and predict
 * the result, so both agree on where corners, edges and centre lie. The remaining tests compare
 * bitmap pointers to tell a rebuilt result from a kept one, and cover insets, sizes and artwork
 * that leave little or nothing to draw. In each test the object is constructed first, then sized,
 * then asked for its bits.
 */
#include "ui/draw/StretchableBits.h"

#include "ImageResources.h"
#include "ui/draw/PNGImage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A 30 x 20 source with insets (10, 10, 5, 5). Corner pixels are all different, so a 1:1 copy can be
// told from a resampled one; each edge and the centre are one colour, so stretching them is exact.
constexpr int kSourceW = 30, kSourceH = 20, kL = 10, kR = 10, kT = 5, kB = 5;

// Sorts a coordinate into 0 (before the middle), 1 (middle) or 2 (after it). hiStart already
// belongs to the last band: with lo 10 and hiStart 20, 19 gives 1 and 20 gives 2.
int band(int v, int lo, int hiStart) { return v < lo ? 0 : (v >= hiStart ? 2 : 1); }

std::uint32_t regionColour(int column, int row)
{
    // Indexed by row first. The zeros are the corners, which both callers handle before they get
    // here.
    static constexpr std::uint32_t colours[3][3] = {
        {0, 0xFF10A020u, 0},
        {0xFF2030C0u, 0xFF808080u, 0xFFC03020u},
        {0, 0xFF40E0F0u, 0},
    };
    return colours[row][column];
}

std::uint32_t sourcePixel(std::uint32_t x, std::uint32_t y)
{
    const int column = band(static_cast<int>(x), kL, kSourceW - kR), row = band(static_cast<int>(y), kT, kSourceH - kB);
    // Packs the position into the colour, so a corner pixel that moved by one shows up. (29, 19)
    // is column 2, row 2 and becomes 0xFF1D1308. Both coordinates are below 256, so the fields
    // don't overlap.
    if (column != 1 && row != 1)
        return 0xFF000000u | x << 16 | y << 8 | static_cast<std::uint32_t>(column * 3 + row);
    return regionColour(column, row);
}

/// What the nine-slice rule puts at (x, y) of a width x height result.
std::uint32_t expectedPixel(int x, int y, int width, int height)
{
    const int column = band(x, kL, width - kR), row = band(y, kT, height - kB);
    if (column != 1 && row != 1) {
        // Corners after the middle keep their distance from the far side. At width 50, x = 45 maps
        // to 45 - (50 - 30) = 25; at width 20 the difference is negative and x = 10 maps to 20.
        const int sx = column == 0 ? x : x - (width - kSourceW);
        const int sy = row == 0 ? y : y - (height - kSourceH);
        return sourcePixel(static_cast<std::uint32_t>(sx), static_cast<std::uint32_t>(sy));
    }
    return regionColour(column, row);
}

class StretchableBitsTest : public ImageTestSupport::ImageResources {
protected:
    void SetUp() override
    {
        ImageResources::SetUp();
        // Each test of the fixture starts with this artwork in place, at the size the constants
        // describe.
        put("UI/png/panel9.png", ImageTestSupport::pngOf(kSourceW, kSourceH, sourcePixel));
    }
};

} // namespace

TEST_F(StretchableBitsTest, CornersKeepTheirPixelsAndTheRestStretches)
{
    UI::StretchableBits nine("UI/png/panel9.png", kL, kR, kT, kB);
    // 20 x 10 is exactly the sum of the insets, so only the corners remain, and 21 x 11 leaves a
    // middle one pixel wide and high. 50 x 20 stretches one direction alone.
    for (auto [w, h] : {std::pair{30, 20}, {50, 20}, {100, 60}, {20, 10}, {21, 11}, {33, 47}}) {
        nine.setSize(w, h);
        const auto bits = nine.getBits();
        ASSERT_TRUE(bits);
        ASSERT_EQ(nine.getSize(), UI::Size(w, h));
        EXPECT_EQ(nine.getBounds(), UI::Rect(0, w - 1, 0, h - 1));
        EXPECT_EQ(bits->getScaleFactor(), 1.0f);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(bits->row(y)[x], expectedPixel(x, y, w, h)) << w << "x" << h << " at " << x << "," << y;
    }
}

TEST_F(StretchableBitsTest, BuildsOnlyForNewSizesThatHoldTheInsets)
{
    UI::StretchableBits nine("UI/png/panel9.png", kL, kR, kT, kB);
    const auto atOwnSize = nine.getBits();
    ASSERT_TRUE(atOwnSize);
    // Built at its own size, so it is a new bitmap and not the cached artwork.
    EXPECT_NE(atOwnSize, UI::loadEmbeddedImage("UI/png/panel9.png"));
    nine.setSize(kSourceW, kSourceH);
    // Asking for the size it already has must not build again, so the same pointer comes back.
    EXPECT_EQ(nine.getBits(), atOwnSize);
    nine.setSize(19, 40); // narrower than left + right
    nine.setSize(40, 9); // lower than top + bottom
    // Both sizes were refused, as the insets need 20 across and 10 down, and the earlier bitmap
    // stays current.
    EXPECT_EQ(nine.getBits(), atOwnSize);
    nine.setSize(50, 20);
    const auto wide = nine.getBits();
    EXPECT_NE(wide, atOwnSize);
    EXPECT_EQ(atOwnSize->width, kSourceW); // the previous holder keeps its result
    nine.setSize(50, 20);
    EXPECT_EQ(nine.getBits(), wide);
    EXPECT_EQ(nine.getRawBits(), wide.get());
}

TEST_F(StretchableBitsTest, InsetsThatDoNotFitShowTheArtworkUnstretched)
{
    UI::StretchableBits nine("UI/png/panel9.png", 20, 20, 0, 0);
    // 20 + 20 is more than the artwork's width of 30, so the loaded image itself is handed out,
    // not a copy.
    EXPECT_EQ(nine.getBits(), UI::loadEmbeddedImage("UI/png/panel9.png"));
    nine.setSize(30, 20);
    EXPECT_EQ(nine.getSize(), UI::Size(kSourceW, kSourceH));
}

TEST_F(StretchableBitsTest, ZeroInsetsResampleTheWholeImage)
{
    // With no insets the whole picture is the centre piece. One flat colour makes the result exact
    // whatever the resampling does.
    put("UI/png/flat9.png", ImageTestSupport::pngOf(4, 4, [](auto, auto) { return 0xFF204060u; }));
    UI::StretchableBits nine("UI/png/flat9.png", 0, 0, 0, 0);
    nine.setSize(13, 7);
    const auto bits = nine.getBits();
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
            ASSERT_EQ(bits->row(y)[x], 0xFF204060u) << x << "," << y;
}

TEST_F(StretchableBitsTest, PiecesWithNothingToCopyAndHollowCentresStayTransparent)
{
    // Left and right use up the whole width: the top, bottom and centre pieces have no source columns.
    UI::StretchableBits used("UI/png/panel9.png", 15, 15, kT, kB);
    // 15 + 15 uses all 30 source columns. At width 40 the columns 15 to 24 therefore have nothing
    // to show.
    used.setSize(40, 20);
    auto bits = used.getBits();
    for (int y = 0; y < 20; ++y)
        for (int x = 15; x < 25; ++x)
            ASSERT_EQ(bits->row(y)[x], 0u) << x << "," << y;
    EXPECT_TRUE(bits->hasAlpha);
    EXPECT_EQ(bits->row(10)[0], sourcePixel(0, 10));
    // The right piece is copied in step with the far side: 39 - (40 - 30) = 29.
    EXPECT_EQ(bits->row(10)[39], sourcePixel(29, 10));

    UI::StretchableBits hollow("UI/png/panel9.png", kL, kR, kT, kB);
    hollow.setHollow(true);
    hollow.setSize(60, 30);
    bits = hollow.getBits();
    for (int y = kT; y < 30 - kB; ++y)
        for (int x = kL; x < 60 - kR; ++x)
            ASSERT_EQ(bits->row(y)[x], 0u) << x << "," << y;
    // Hollow drops the centre alone; the top edge here and the right edge below are still drawn.
    EXPECT_EQ(bits->row(0)[30], expectedPixel(30, 0, 60, 30));
    EXPECT_EQ(bits->row(15)[59], expectedPixel(59, 15, 60, 30));
}

TEST_F(StretchableBitsTest, MissingArtworkGivesAnEmptyResult)
{
    UI::StretchableBits nine("UI/png/no-such-panel.png", 1, 1, 1, 1);
    nine.setSize(10, 10);
    // Sizing an object without artwork is allowed and leaves it without a bitmap and with empty
    // bounds.
    EXPECT_FALSE(nine.getBits());
    EXPECT_EQ(nine.getRawBits(), nullptr);
    EXPECT_TRUE(nine.getBounds().isEmpty());
}
