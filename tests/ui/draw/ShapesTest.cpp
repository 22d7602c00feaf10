/*
 * Draws rectangles, rounded shapes and lines into small in-memory canvases and compares the pixels
 * with values worked out by hand or with a second drawing. The drawing calls take a pixel pointer,
 * the row stride and a clip rectangle ahead of the shape, its colour and its alpha. Rectangles are
 * given as left, right, top, bottom with both ends inside, so a canvas 10 wide spans 0 to 9. Tests
 * share no canvas, but within a test a later draw can build on an earlier one.
 */
#include "ui/draw/Shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using UI::Rect;

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kBlack = 0xFF000000u;

struct Canvas {
    int w, h;
    std::vector<std::uint32_t> px;
    Canvas(int w_, int h_, std::uint32_t fill)
        : w(w_)
        , h(h_)
        , px(static_cast<size_t>(w_ * h_), fill)
    {
    }
    // Does no range check: x = w on row y is the first pixel of row y + 1, so callers must keep
    // both coordinates inside the canvas.
    std::uint32_t& at(int x, int y) { return px[static_cast<size_t>(y * w + x)]; }
    Rect all() const { return {0, w - 1, 0, h - 1}; }
    // Pass the fill colour here. An exact count next to a few spot checks shows that no further
    // pixel was touched.
    int changed(std::uint32_t from) const
    {
        int n = 0;
        for (auto p : px)
            n += p != from;
        return n;
    }
};

TEST(Shapes, FillRectAlphaTable)
{
    struct Case {
        std::uint32_t target, colour;
        std::uint8_t alpha;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {0x40123456u, 0xFFABCDEFu, 0, 0xFF123456u}, // alpha 0: only made opaque
        {0x40123456u, 0x80ABCDEFu, 255, 0x80ABCDEFu}, // stored as given
        {kWhite, kWhite, 128, kWhite}, // 127 + 128 saturates
        {kWhite, kBlack, 128, 0xFF808080u}, // 255 * 128 / 255 = 128
    };
    for (const Case& c : cases) {
        Canvas canvas(3, 3, c.target);
        // The rectangle reaches x = 5 on a canvas 3 wide. Without clipping, row 1 would run on in
        // memory into (0, 2), (1, 2) and (2, 2), which is why (1, 2) is checked below.
        UI::fillRectPixels(canvas.px.data(), 3, canvas.all(), Rect(1, 5, 1, 1), c.colour, c.alpha);
        EXPECT_EQ(canvas.at(1, 1), c.expected);
        EXPECT_EQ(canvas.at(2, 1), c.expected);
        EXPECT_EQ(canvas.at(0, 1), c.target);
        EXPECT_EQ(canvas.at(1, 2), c.target);
    }
}

TEST(Shapes, FrameRectEdgesFollowTheClip)
{
    Canvas canvas(10, 10, kWhite);
    // Left edge outside the clip: no left column, the other three edges drawn.
    UI::frameRectPixels(canvas.px.data(), 10, Rect(2, 9, 0, 9), Rect(0, 5, 1, 4), kBlack, 255);
    EXPECT_EQ(canvas.at(2, 2), kWhite);
    EXPECT_EQ(canvas.at(5, 2), kBlack);
    EXPECT_EQ(canvas.at(3, 1), kBlack);
    EXPECT_EQ(canvas.at(3, 4), kBlack);
    // Top and bottom rows cover x 2 to 5, four pixels each. The right column adds only y 2 and 3,
    // since its ends already belong to those rows.
    EXPECT_EQ(canvas.changed(kWhite), 4 + 4 + 2);

    Canvas faint(4, 4, kWhite);
    UI::frameRectPixels(faint.px.data(), 4, faint.all(), Rect(0, 3, 0, 3), kBlack, 0);
    EXPECT_EQ(faint.changed(kWhite), 0);
    UI::frameRectPixels(faint.px.data(), 4, faint.all(), Rect(0, 3, 0, 3), kBlack, 1);
    EXPECT_EQ(faint.at(0, 0), 0xFFFEFEFEu); // (255 * 255 + 128) >> 8, once even at a corner
    EXPECT_EQ(faint.at(0, 2), 0xFFFEFEFEu);
    EXPECT_EQ(faint.at(1, 1), kWhite);

    // One pixel high: the row is both top and bottom edge and is blended twice.
    Canvas row(4, 1, kWhite);
    UI::frameRectPixels(row.px.data(), 4, row.all(), Rect(0, 3, 0, 0), kBlack, 1);
    // The second blend starts from 254: (254 * 255 + 128) >> 8 = 253, or 0xFD.
    EXPECT_EQ(row.at(1, 0), 0xFFFDFDFDu);
}

// Sums the blue channel as a fraction of full white, so partly covered edge pixels count in part.
// The sum equals the drawn area only for white on a black canvas.
double coverage(Canvas& c)
{
    double sum = 0;
    for (auto p : c.px)
        sum += (p & 0xFF) / 255.0;
    return sum;
}

TEST(Shapes, RoundedFillCoversTheRoundedArea)
{
    for (int r : {4, 10, 17}) {
        Canvas canvas(60, 50, kBlack);
        UI::fillRoundRectPixels(canvas.px.data(), 60, canvas.all(), Rect(5, 54, 5, 44), r, true, kWhite, 255);
        // A rounded corner loses r * r - pi * r * r / 4, so four lose (4 - pi) * r * r. For r = 10
        // that is about 86 of 2000 pixels, leaving 1914 with a tolerance of 19.
        const double expected = 50.0 * 40.0 - (4.0 - M_PI) * r * r;
        EXPECT_NEAR(coverage(canvas), expected, 0.01 * expected) << "radius " << r;
        // Mirror symmetry of the four corners.
        for (int y = 5; y <= 44; ++y)
            for (int x = 5; x <= 54; ++x) {
                // The rectangle's ends add up to 5 + 54 = 59 across and 5 + 44 = 49 down, so these
                // subtractions give the mirrored pixel.
                ASSERT_EQ(canvas.at(x, y), canvas.at(59 - x, y)) << x << "," << y;
                ASSERT_EQ(canvas.at(x, y), canvas.at(x, 49 - y)) << x << "," << y;
            }
        EXPECT_EQ(canvas.at(4, 20), kBlack);
    }
    // Without the centre flag the middle stays untouched.
    Canvas band(30, 30, kBlack);
    UI::fillRoundRectPixels(band.px.data(), 30, band.all(), Rect(0, 29, 0, 29), 6, false, kWhite, 255);
    // With radius 6 on a side of 30, the middle runs from 6 to 29 - 6 = 23 both ways.
    for (int y = 6; y <= 23; ++y)
        for (int x = 6; x <= 23; ++x)
            ASSERT_EQ(band.at(x, y), kBlack);
    EXPECT_EQ(band.at(3, 15), kWhite);
}

TEST(Shapes, RoundedFrameKeepsItsPixelsWhenClipped)
{
    Canvas whole(40, 30, kBlack);
    UI::frameRoundRectPixels(whole.px.data(), 40, whole.all(), Rect(2, 37, 2, 27), 8, 2, kWhite, 255);
    // Guards the comparison below, because two empty canvases would agree as well.
    EXPECT_GT(whole.changed(kBlack), 0);
    // Cuts through the frame, which reaches x = 37 and y = 27. Pixels inside the clip must equal
    // the unclipped drawing, so clipping may not move or reshape the curves.
    const Rect clip(0, 30, 0, 22);
    Canvas clipped(40, 30, kBlack);
    UI::frameRoundRectPixels(clipped.px.data(), 40, clip, Rect(2, 37, 2, 27), 8, 2, kWhite, 255);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(clipped.at(x, y), clip.contains({x, y}) ? whole.at(x, y) : kBlack) << x << "," << y;

    Canvas none(20, 20, kBlack);
    UI::frameRoundRectPixels(none.px.data(), 20, none.all(), Rect(0, 19, 0, 19), 0, 3, kWhite, 255);
    // A 0 where the calls above pass 8 draws nothing, although the next argument is 3.
    EXPECT_EQ(none.changed(kBlack), 0);
}

TEST(Shapes, SolidLines)
{
    Canvas canvas(8, 8, 0x00336699u);
    // A transparent slanted line leaves everything alone.
    UI::drawLinePixels(canvas.px.data(), 8, canvas.all(), 0, 0, 7, 5, kWhite, 0, UI::LineMode::Solid);
    EXPECT_EQ(canvas.changed(0x00336699u), 0);
    // A straight one at alpha 0 goes through the fill and only turns opaque.
    UI::drawLinePixels(canvas.px.data(), 8, canvas.all(), 6, 2, 1, 2, kWhite, 0, UI::LineMode::Solid);
    EXPECT_EQ(canvas.at(1, 2), 0xFF336699u);
    EXPECT_EQ(canvas.at(6, 2), 0xFF336699u);
    // Both end points are drawn, and the line may run right to left: 6 - 1 + 1 = 6 pixels.
    EXPECT_EQ(canvas.changed(0x00336699u), 6);

    Canvas diag(8, 8, kBlack);
    UI::drawLinePixels(diag.px.data(), 8, Rect(0, 7, 0, 3), 0, 0, 7, 7, kWhite, 255, UI::LineMode::Solid);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(diag.at(i, i), kWhite);
    // The clip ends at row 3, so the steps at 4 to 7 are dropped.
    EXPECT_EQ(diag.changed(kBlack), 4);
}

TEST(Shapes, SmoothLines)
{
    Canvas dot(5, 3, kBlack);
    UI::drawLinePixels(dot.px.data(), 5, dot.all(), 2, 1, 2, 1, kWhite, 200, UI::LineMode::Antialiased);
    // Multiplying by 0x010101 copies one level into the three colour bytes: (51000 + 128) >> 8 =
    // 199, which gives 0xFFC7C7C7.
    const std::uint32_t w200 = 0xFF000000u | 0x010101u * ((255u * 200 + 128) >> 8);
    EXPECT_EQ(dot.at(2, 1), w200);
    EXPECT_EQ(dot.at(1, 1), w200);
    EXPECT_EQ(dot.at(3, 1), w200);
    // A line of zero length still draws its single step, with a side pixel on either hand.
    EXPECT_EQ(dot.changed(kBlack), 3);

    // 45 degrees is y-major: the side pixels of each step sit left and right of it.
    Canvas diag(8, 8, kBlack);
    UI::drawLinePixels(diag.px.data(), 8, diag.all(), 1, 1, 5, 5, kWhite, 255, UI::LineMode::Antialiased);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(diag.at(i, i), kWhite);
    // This is the side pixel to the right of the step at (1, 1). The next check looks one step
    // past the end point.
    EXPECT_NE(diag.at(2, 1), kBlack);
    EXPECT_EQ(diag.at(6, 6), kBlack);
}

} // namespace
