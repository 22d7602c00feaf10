/*
 * Checks text drawing from the small pure helpers up to whole strings: box placement, coverage
 * weight, pixel blending and contrast are compared with fixed numbers, then UI::Font draws into
 * small bitmaps whose pixels are read back. Pixels are 32-bit words with alpha in the top byte,
 * and a row is reached through the stride, not the width. Each drawing test makes its own
 * TextTestHost before its fonts, so the host outlives them. Where no fixed number would do, a
 * second drawing or the font's own measurements give the expected result.
 */
#include "ui/draw/FreeTypeFont.h"

#include "TextTestHost.h"
#include "ui/draw/DIBSection.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/Font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace {

using TestSupport::fontSpec;
using TestSupport::TextTestHost;
using UI::Point;
using UI::Rect;

// Edges are inclusive and ordered left, right, top, bottom, so this is -1 - 0 + 1 = 0 wide and
// high. Given as the alignment, it leaves only the point to place against.
constexpr Rect kNoRect{0, -1, 0, -1};

TEST(TextDrawingTest, PlacementFollowsTheAlignments)
{
    struct Case {
        // 0 starts at the point or the rectangle's near edge, 1 centres and 2 ends before the
        // point.
        int horizontal, vertical;
        Rect alignment;
        Rect box;
    };
    // A 10 x 6 text at (50, 20).
    const Case cases[] = {
        {0, 0, kNoRect, {50, 59, 20, 25}},
        {1, 0, kNoRect, {45, 54, 20, 25}}, // centred: x - 5 to x + 4
        {2, 2, kNoRect, {40, 49, 14, 19}}, // ends just before the point
        {1, 1, {0, 20, 0, 9}, {55, 64, 22, 27}}, // in the rectangle, odd remainder right, offset by the point
        {1, 1, {0, 19, 0, 10}, {55, 64, 23, 28}},
        {0, 1, {0, 19, 0, 10}, {50, 59, 23, 28}},
    };
    // In the fourth case the rectangle is 21 wide: 21 - 10 leaves 11, of which 5 go left, so x is
    // 50 + 5 = 55. The fifth is 11 high: 11 - 6 leaves 5, of which 3 go above, so y is 23. An odd
    // remainder thus falls to the right but above.
    for (const Case& c : cases) {
        const Rect box = UI::placeTextBox(10, 6, Point{50, 20}, c.horizontal, c.vertical, c.alignment);
        EXPECT_EQ(box, c.box) << c.horizontal << c.vertical << " " << c.alignment.right;
    }
}

TEST(TextDrawingTest, SmoothCoverageIsMixedInByPixelSize)
{
    // All three specs keep size 12, so a weight that changes can only follow the pixel size passed
    // beside them.
    UI::FontSpec mixed = fontSpec("x", 12.0f, 0, 1);
    UI::FontSpec smooth = fontSpec("x", 12.0f, 3, 1);
    UI::FontSpec mono = fontSpec("x", 12.0f, 1, 0);
    struct Case {
        const UI::FontSpec* spec;
        float pixels;
        float weight;
    };
    // 10.9 and 11.0 lie on either side of a step, which shows that 11.0 already belongs to the
    // upper band. Renderer kind 3 takes smooth coverage whole, and antialias mode 0 takes none of
    // it, even at 30 pixels.
    for (const Case c :
        {Case{&mixed, 10.9f, 0.6f}, Case{&mixed, 11.0f, 0.65f}, Case{&mixed, 13.5f, 0.75f}, Case{&mixed, 15.5f, 0.85f},
            Case{&mixed, 16.0f, 0.9f}, Case{&mixed, 40.0f, 0.9f}, Case{&smooth, 10.0f, 1.0f}, Case{&mono, 30.0f, 0.0f}})
        EXPECT_FLOAT_EQ(UI::coverageMixWeight(*c.spec, c.pixels), c.weight) << c.pixels;
}

TEST(TextDrawingTest, StraightAlphaBlendMatchesItsFormula)
{
    // Expected words from the blend's formula evaluated independently (double precision, ties to even).
    struct Case {
        std::uint32_t pixel, colour;
        unsigned alpha;
        std::uint32_t blended;
    };
    // In the third case the alpha is 200 + 128 * 55 / 255 = 227.6, stored as 228 (0xE4). The
    // second, over an empty pixel, keeps red at 0x20 with alpha 77, so colours are stored
    // straight, not multiplied by alpha.
    for (const Case c :
        {Case{0xFF000000u, 0xFFFFFFFFu, 128, 0xFF808080u}, Case{0x00000000u, 0xFF20A0FFu, 77, 0x4D209FFEu},
            Case{0x80336699u, 0xFFFF0000u, 200, 0xE4E50C13u}, Case{0xFFFFFFFFu, 0xFF000000u, 1, 0xFFFDFDFDu}})
        EXPECT_EQ(UI::blendTextPixel(c.pixel, c.colour, c.alpha), c.blended) << std::hex << c.pixel << " " << c.alpha;
}

TEST(TextDrawingTest, LightTextOnBlackGetsAHeavierCurve)
{
    TextTestHost host;
    UI::Font font(host, fontSpec("DejaVu Sans", 13.0f, 0));
    // The renderer is dereferenced below, so the test has to stop here without one.
    ASSERT_NE(font.getRenderer(), nullptr);
    // A black background counts as luminance 64.
    UI::Native::DIBSection black(UI::Size{8, 8}, 1.0f);
    const UI::FreeTypeFont::Target target{8, 8, black.getStride(), black.getPixels()};
    const int contrast = 255 - UI::backgroundLuminance(target, Rect{0, 7, 0, 7});
    EXPECT_EQ(contrast, 255 - 64);
    // The contrast of 191 gives 1 - 0.3 * 191 / 255, about 0.775.
    EXPECT_FLOAT_EQ(font.getRenderer()->contrastGamma(contrast), 1.0f - 0.3f * (255 - 64) / 255.0f);
}

// Outline text keeps the coverage of what it drew; drawing again, the same text or a changed one, must
// give exactly the pixels of a font that draws it for the first time.
TEST(TextDrawingTest, OutlineTextDrawnAgainMatchesAFreshFont)
{
    struct Case {
        const char* text;
        Point at;
        std::uint32_t colour;
        Rect clip;
    };
    const Case first{"Gain 50", Point{3, 4}, 0xFFFFFFFFu, Rect{0, 79, 0, 23}};
    // The first entry repeats the first drawing exactly; each of the others changes one thing
    // only: text, x, colour or clip.
    const Case cases[] = {
        first,
        {"Gain 51", first.at, first.colour, first.clip},
        {first.text, Point{4, 4}, first.colour, first.clip},
        {first.text, first.at, 0xFF40A0F0u, first.clip},
        {first.text, first.at, first.colour, Rect{10, 30, 6, 14}},
    };
    // Rows of changing colour: the composition meets many backgrounds, while a text moved sideways still
    // sees the same ones (the contrast curve follows the background under the text).
    const auto paint = [](UI::Native::DIBSection& buffer) {
        // At the last row, 23, red is 161 and blue 207, so neither spills out of its byte and
        // alpha stays 255.
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 80; ++x)
                buffer.getPixels()[y * buffer.getStride() + x]
                    = 0xFF000000u | static_cast<std::uint32_t>(y * 7) << 16 | (y * 9u);
    };
    const auto pixels = [](const UI::Native::DIBSection& buffer) {
        // Copying only the 80 visible columns keeps any padding at the end of a row out of the
        // comparison.
        std::vector<std::uint32_t> all;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 80; ++x)
                all.push_back(buffer.getPixels()[y * buffer.getStride() + x]);
        return all;
    };
    for (const Case& c : cases) {
        TextTestHost host;
        UI::Font fresh(host, fontSpec("DejaVu Sans", 13.0f, 2));
        ASSERT_NE(fresh.getRenderer(), nullptr);
        UI::Native::DIBSection expected(UI::Size{80, 24}, 1.0f);
        paint(expected);
        fresh.drawText(c.at, String(c.text), c.colour, 255, c.clip, expected, 0, 0, kNoRect);

        // Both fonts share the host and the spec, so the earlier drawing is the one difference
        // between them.
        UI::Font reused(host, fontSpec("DejaVu Sans", 13.0f, 2));
        UI::Native::DIBSection buffer(UI::Size{80, 24}, 1.0f);
        paint(buffer);
        reused.drawText(first.at, String(first.text), first.colour, 255, first.clip, buffer, 0, 0, kNoRect);
        // Text blends into what is already there; without this repaint the first string would
        // still show under the second.
        paint(buffer);
        reused.drawText(c.at, String(c.text), c.colour, 255, c.clip, buffer, 0, 0, kNoRect);
        EXPECT_EQ(pixels(buffer), pixels(expected)) << c.text << " at " << c.at.x << " in " << std::hex << c.colour;
    }
}

TEST(TextDrawingTest, MonochromeTextHasOnlyFullCoverage)
{
    TextTestHost host;
    UI::Font font(host, fontSpec("DejaVu Sans", 13.0f, 0, 0));
    UI::Native::DIBSection buffer(UI::Size{120, 30}, 1.0f);
    const Rect box = font.drawText(
        Point{2, 2}, String("Wavy glyphs"), 0xFFFFFFFFu, 255, Rect{0, 119, 0, 29}, buffer, 0, 0, kNoRect);
    EXPECT_FALSE(box.isEmpty());
    std::set<std::uint32_t> alphas;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x)
            alphas.insert(buffer.getPixels()[y * buffer.getStride() + x] >> 24);
    // Equality of the sets asks for both values: some pixels inked in full, some untouched, and
    // nothing between.
    EXPECT_EQ(alphas, (std::set<std::uint32_t>{0u, 255u}));
}

TEST(TextDrawingTest, ClippedTextReportsItsWholeBoxOrNothing)
{
    TextTestHost host;
    UI::Font font(host, fontSpec("DejaVu Sans", 13.0f, 0));
    UI::Native::DIBSection buffer(UI::Size{100, 40}, 1.0f);
    const String text("Clip");
    const int width = font.computeTextWidth(text, 1.0f);
    const Rect whole = font.drawText(Point{10, 5}, text, 0xFFFFFFFFu, 255, Rect{0, 99, 0, 39}, buffer, 0, 0, kNoRect);
    // The box comes from the measured width and the font's height; the - 1 is for the inclusive
    // edges.
    EXPECT_EQ(whole, (Rect{10, 10 + width - 1, 5, 5 + font.height - 1}));
    UI::Native::DIBSection clipped(UI::Size{100, 40}, 1.0f);
    // The clip ends at column 12, so only columns 10 to 12 of the text may be inked.
    const Rect partly = font.drawText(Point{10, 5}, text, 0xFFFFFFFFu, 255, Rect{0, 12, 0, 39}, clipped, 0, 0, kNoRect);
    EXPECT_EQ(partly, whole);
    const Rect outside
        = font.drawText(Point{10, 5}, text, 0xFFFFFFFFu, 255, Rect{60, 99, 0, 39}, clipped, 0, 0, kNoRect);
    EXPECT_TRUE(outside.isEmpty());
    // Both clipped drawings went into this bitmap, so one pass checks that neither touched a
    // column from 13 on.
    for (int y = 0; y < 40; ++y)
        for (int x = 13; x < 100; ++x)
            ASSERT_EQ(clipped.getPixels()[y * clipped.getStride() + x], 0u) << x << "," << y;
}

TEST(TextDrawingTest, UnderlinesStayInsideTheVisibleArea)
{
    TextTestHost host;
    UI::FontSpec spec = fontSpec("DejaVu Sans", 13.0f, 0);
    spec.underline = true;
    UI::Font font(host, spec);
    const int width = font.computeTextWidth(String("under"), 1.0f);

    // The line is one row, under the whole text box, and only where the clip lets it.
    for (const Rect clip : {Rect{0, 99, 0, 39}, Rect{25, 99, 0, 39}}) {
        UI::Native::DIBSection buffer(UI::Size{100, 40}, 1.0f);
        const Rect box = font.drawText(Point{20, 10}, String("under"), 0xFFFFFFFFu, 255, clip, buffer, 0, 0, kNoRect);
        ASSERT_EQ(box.width(), width);
        int fullRows = 0;
        for (int y = 0; y < 40; ++y) {
            // Counts the fully white pixels of the row, adjoining or not; rows of letters fall
            // short because of the gaps between their strokes.
            int run = 0;
            for (int x = 0; x < 100; ++x) {
                const std::uint32_t p = buffer.getPixels()[y * buffer.getStride() + x];
                if (x < clip.left) {
                    ASSERT_EQ(p, 0u) << x << "," << y;
                }
                run += p == 0xFFFFFFFFu;
            }
            // With the second clip the box loses columns 20 to 24, so the line is expected to be 5
            // shorter.
            const int visibleWidth = std::min(box.right, clip.right) - std::max(box.left, clip.left) + 1;
            // The line starts where the first glyph's ink starts, which may be a pixel left of the box.
            fullRows += run >= visibleWidth - 2;
        }
        EXPECT_EQ(fullRows, 1) << clip.left;
    }
}

TEST(TextDrawingTest, CachingWindowsRenderEachTextOnce)
{
    TextTestHost host;
    UI::Font font(host, fontSpec("DejaVu Sans", 13.0f, 0));
    // Only the address of this variable matters: it is the window's identity in the cache.
    int window = 0;
    host.cachingWindow = &window;
    host.textCache.setWindowEnabled(&window, true);
    // Keyed by the description as the font was asked for, before its file was found.
    const std::uint32_t key = UI::TextBitmapCache::keyFor(font.getSpec().hash(), 1.0f);

    UI::Native::DIBSection buffer(UI::Size{100, 30}, 1.0f);
    const auto draw = [&](std::uint32_t colour) {
        return font.drawText(Point{3, 3}, String("Cached"), colour, 255, Rect{0, 99, 0, 29}, buffer, 0, 0, kNoRect);
    };
    // Drawing through the cache returns an empty box, even though the text is drawn.
    EXPECT_TRUE(draw(0xFFFFFFFFu).isEmpty());
    const auto first = host.textCache.find(&window, key, String("Cached"), 0xFFFFFFFFu);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->hasAlpha);
    draw(0xFFFFFFFFu);
    // A second draw in the same colour must leave the same entry in place.
    EXPECT_EQ(host.textCache.find(&window, key, String("Cached"), 0xFFFFFFFFu), first);
    // The colour is part of what an entry is found by, so green text needs an entry of its own.
    draw(0xFF00FF00u);
    EXPECT_TRUE(host.textCache.find(&window, key, String("Cached"), 0xFF00FF00u));

    bool inked = false;
    // White and green both have a green part, so this mask finds the ink of either drawing.
    for (int y = 0; y < 30 && !inked; ++y)
        for (int x = 0; x < 100 && !inked; ++x)
            inked = (buffer.getPixels()[y * buffer.getStride() + x] & 0x0000FF00u) != 0;
    EXPECT_TRUE(inked);

    host.textCache.setWindowEnabled(&window, false);
    EXPECT_FALSE(host.textCache.find(&window, key, String("Cached"), 0xFFFFFFFFu));
}

} // namespace
