/*
 * Checks the antialiased shape renderer pixel by pixel on small in-memory buffers. A test wraps a
 * Buffer's pixels in a helper, may give it callbacks for the origin and the clip, draws, and
 * compares the result with worked values or with what another helper drew. The helper works on the
 * buffer's own memory, so the Buffer has to outlive it and its vector must not be resized
 * meanwhile. Later tests leave the helper aside and call the pixel-composing and gamma functions
 * directly, against tabulated cases and a floating-point model.
 */
#include "ui/draw/AGGRenderHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using UI::Rect;

constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// Pixels lie row by row without padding, so the width also serves as the stride handed to the
// helpers. Everything starts as opaque black, which makes any other value a sign of drawing.
struct Buffer {
    int w, h;
    std::vector<std::uint32_t> px;
    Buffer(int w_, int h_)
        : w(w_)
        , h(h_)
        , px(static_cast<size_t>(w_ * h_), kBlack)
    {
    }
    std::uint32_t at(int x, int y) const { return px[static_cast<size_t>(y * w + x)]; }
    // Adds up coverage in units of whole pixels, where full is the value of a completely covered
    // one. Reading the lowest byte is enough for white on black, whose three colour channels are
    // equal.
    double inkArea(unsigned full) const
    {
        double sum = 0;
        for (auto p : px)
            sum += (p & 0xFF) / static_cast<double>(full);
        return sum;
    }
};

TEST(AGGRenderHelper, CircleIsA36GonOfTheRightArea)
{
    Buffer b(60, 60);
    UI::AGGRenderHelperRGBA helper(b.px.data(), 60, 60, 60, 1.0f);
    helper.fillCircle(kWhite, 30.0f, 30.0f, 20.0f);
    // Opaque white at full coverage comes out 254 through the premultiplying blend.
    EXPECT_EQ(b.at(30, 30), 0xFFFEFEFEu);
    // Area of a regular polygon, n / 2 * r * r * sin(2 * pi / n), with n = 36 and r = 20. The
    // tolerance of one percent, 12.5 pixels, leaves room for the rounding of edge coverage.
    const double polygon = 0.5 * 36 * 400 * std::sin(2 * M_PI / 36); // 1250.3
    EXPECT_NEAR(b.inkArea(254), polygon, 0.01 * 1250);
}

TEST(AGGRenderHelper, LinesScaleAndFollowTheOriginAndClip)
{
    Buffer b(40, 20);
    UI::AGGRenderHelperRGBA helper(b.px.data(), 40, 20, 40, 2.0f);
    // The origin counts in buffer pixels and is not scaled, while the line is: at scale 2 a length
    // of 4 and a width of 1 become 8 columns from 20 and the two rows on either side of y = 10.
    helper.setOriginSource([] { return UI::Point(20, 10); });
    helper.drawLine(kWhite, 0.0f, 0.0f, 4.0f, 0.0f, 1.0f);
    for (int x = 20; x <= 27; ++x) {
        EXPECT_EQ(b.at(x, 9), 0xFFFEFEFEu) << x;
        EXPECT_EQ(b.at(x, 10), 0xFFFEFEFEu) << x;
    }
    EXPECT_EQ(b.at(28, 10), kBlack);
    EXPECT_EQ(b.at(20, 11), kBlack);

    // The clip is asked for at each operation.
    Rect clip(0, 39, 0, 19);
    // The callback holds a reference, so assigning to clip afterwards changes what the next
    // drawing sees without setting the source again.
    helper.setClipSource([&clip] { return clip; });
    helper.setOriginSource([] { return UI::Point(0, 0); });
    clip = Rect(0, 4, 0, 19);
    helper.drawLine(kWhite, 0.0f, 2.0f, 19.0f, 2.0f, 1.0f);
    // The line would run to column 38, but the clip's right side of 4 is inclusive: column 4 is
    // still drawn and column 5 is not.
    EXPECT_NE(b.at(4, 4), kBlack);
    EXPECT_EQ(b.at(5, 4), kBlack);
}

// A shape drawn through a clip must leave inside it exactly the pixels of the shape drawn whole, or a
// partial repaint would show seams along the dirty rectangles.
TEST(AGGRenderHelper, AClipKeepsTheCoverageOfThePixelsInsideIt)
{
    // Mostly fractional coordinates give edges of partial coverage, where a clip that altered the
    // rasterising would show first.
    const auto draw = [](UI::AGGRenderHelperRGBA& helper) {
        const float xs[] = {3.3f, 51.7f, 40.2f, 8.9f}, ys[] = {2.6f, 11.4f, 44.1f, 37.5f};
        helper.fillPolygon(xs, ys, 4, 0xC0FF8040u);
        helper.strokeCircle(kWhite, 30.0f, 24.0f, 1.5f, 17.3f, 1.0f);
        helper.drawLine(0xFF40C0FFu, 1.2f, 46.0f, 58.7f, 3.1f, 1.0f);
        helper.strokeRoundedRect(Rect(6, 50, 5, 41), kWhite, 7.0f, 2.0f);
    };
    Buffer whole(60, 48);
    UI::AGGRenderHelperRGBA wholeHelper(whole.px.data(), 60, 48, 60, 2.0f);
    draw(wholeHelper);
    // One clip lies inside the buffer, one touches its left and bottom edges, and one its right
    // and top edges.
    for (const Rect clip : {Rect(17, 33, 9, 30), Rect(0, 20, 20, 47), Rect(37, 59, 0, 13)}) {
        Buffer part(60, 48);
        UI::AGGRenderHelperRGBA partHelper(part.px.data(), 60, 48, 60, 2.0f);
        partHelper.setClipSource([clip] { return clip; });
        draw(partHelper);
        // Counted apart, because they are different failures: wrong coverage within the clip, and
        // drawing that leaks out of it.
        int differing = 0, outside = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 60; ++x) {
                // All four sides of a Rect belong to it, so the comparisons include equality.
                const bool inside = x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom;
                if (inside && part.at(x, y) != whole.at(x, y))
                    ++differing;
                if (!inside && part.at(x, y) != kBlack)
                    ++outside;
            }
        EXPECT_EQ(differing, 0) << clip.left << "," << clip.top;
        EXPECT_EQ(outside, 0) << clip.left << "," << clip.top;
    }
}

// Each shape is drawn once to fill the helper's stored coverage and then again under changed settings;
// the second drawing must give exactly what a helper that never drew anything gives.
TEST(AGGRenderHelper, ShapesDrawnAgainMatchAFreshHelper)
{
    using Draw = void (*)(UI::AGGRenderHelperRGBA&, std::uint32_t);
    // Captureless lambdas, so that they convert to plain function pointers. The coordinate arrays
    // live only for the length of a drawing call, and the colour is passed in so that it can
    // change between the two drawings.
    const Draw shapes[] = {
        [](UI::AGGRenderHelperRGBA& h, std::uint32_t c) {
            h.strokeArc(c, 20.0f, 18.0f, 2.5f, 11.0f, -0.7f, 3.9f, 0.8f);
        },
        [](UI::AGGRenderHelperRGBA& h, std::uint32_t c) { h.strokeCircle(c, 21.5f, 17.0f, 1.5f, 9.3f, 1.2f); },
        [](UI::AGGRenderHelperRGBA& h, std::uint32_t c) { h.fillCircle(c, 19.0f, 20.0f, 8.4f); },
        [](UI::AGGRenderHelperRGBA& h, std::uint32_t c) { h.drawLine(c, 1.2f, 30.0f, 38.7f, 3.1f, 1.0f); },
        [](UI::AGGRenderHelperRGBA& h, std::uint32_t c) {
            const float xs[] = {3.3f, 31.7f, 24.2f}, ys[] = {2.6f, 11.4f, 34.1f};
            h.fillPolygon(xs, ys, 3, c);
        },
        [](UI::AGGRenderHelperRGBA& h, std::uint32_t c) {
            const float xs[] = {2.0f, 15.5f, 30.0f, 37.0f}, ys[] = {30.0f, 5.0f, 28.5f, 9.0f};
            h.strokePolyline(xs, ys, 4, c, 1.7f, 1.0f);
            h.drawDashedPolyline(xs, ys, 4, c, true, 1.0f, 3.0f, 2.0f, 0.5f, 1.0f);
        },
        [](UI::AGGRenderHelperRGBA& h, std::uint32_t c) {
            h.strokeRoundedRect(Rect(3, 30, 4, 25), c, 6.0f, 2.0f);
            h.fillRoundedRect(Rect(8, 24, 9, 20), c, 4.0f);
        },
    };
    struct Settings {
        UI::Point origin;
        Rect clip;
        std::uint32_t colour;
    };
    // Covers the whole 50 by 40 buffer. It is the state in which the reused helper draws first,
    // and each entry of the list below changes at most one thing from it.
    const Settings first{{0, 0}, Rect(0, 49, 0, 39), 0xC0FF8040u};
    const Settings again[] = {
        first, // the same drawing
        {{0, 0}, first.clip, 0xFF40C0FFu}, // another colour
        {{0, 0}, Rect(9, 27, 5, 21), first.colour}, // through a smaller clip
        {{7, 0}, first.clip, first.colour}, // somewhere else
        {{0, 3}, first.clip, first.colour},
    };
    // A background that is not uniform, so that composing onto it shows every coverage value.
    const auto paint = [](Buffer& b) {
        // Green rises with x and blue with y, to 49 * 5 = 245 and 39 * 6 = 234, so neither spills
        // into the neighbouring channel.
        for (int y = 0; y < b.h; ++y)
            for (int x = 0; x < b.w; ++x)
                b.px[static_cast<size_t>(y * b.w + x)]
                    = 0xFF000000u | static_cast<std::uint32_t>(x * 5) << 8 | (y * 6u);
    };
    int index = 0;
    for (const Draw shape : shapes) {
        for (const Settings& s : again) {
            Buffer fresh(50, 40);
            paint(fresh);
            UI::AGGRenderHelperRGBA freshHelper(fresh.px.data(), 50, 40, 50, 1.5f);
            freshHelper.setOriginSource([&s] { return s.origin; });
            freshHelper.setClipSource([&s] { return s.clip; });
            shape(freshHelper, s.colour);

            Buffer reused(50, 40);
            // Both callbacks refer to this variable, so assigning s to it later moves the helper
            // to the new settings while the helper, and anything it has stored, stays the same.
            Settings now = first;
            UI::AGGRenderHelperRGBA reusedHelper(reused.px.data(), 50, 40, 50, 1.5f);
            reusedHelper.setOriginSource([&now] { return now.origin; });
            reusedHelper.setClipSource([&now] { return now.clip; });
            shape(reusedHelper, now.colour);
            // Overwrites every pixel of the first drawing, leaving just its effect on the helper.
            // It has to come before the second drawing, so that both buffers compose onto the same
            // background.
            paint(reused);
            now = s;
            shape(reusedHelper, now.colour);
            EXPECT_EQ(reused.px, fresh.px)
                << "shape " << index << ", origin " << s.origin.x << ", clip " << s.clip.left;
        }
        ++index;
    }
}

TEST(AGGRenderHelper, FillRectNormalisesAndStoresOpaqueColours)
{
    Buffer b(10, 10);
    UI::AGGRenderHelperRGBA helper(b.px.data(), 10, 10, 10, 1.0f);
    // Left and right as well as top and bottom are given swapped; the area filled is columns 2 to
    // 6 and rows 3 to 5. The colour arrives bit for bit, unlike the white shapes above that end at
    // 254.
    helper.fillRect(Rect(6, 2, 5, 3), 0xFF123456u);
    EXPECT_EQ(b.at(2, 3), 0xFF123456u);
    EXPECT_EQ(b.at(6, 5), 0xFF123456u);
    EXPECT_EQ(b.at(7, 5), kBlack);
}

TEST(AGGRenderHelper, StraightAlphaCompositionMatchesItsFormula)
{
    struct Case {
        std::uint32_t pixel;
        unsigned r, g, b, a, coverage;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {0x00FFFFFFu, 10, 20, 30, 255, 128, 0x800A141Eu}, // transparent target takes the colour
        {0xFF000000u, 255, 255, 255, 255, 255, 0xFFFFFFFFu},
        {0xFF000000u, 255, 0, 0, 255, 0, 0xFF000000u},
        // g = 128, l = rint(255 * 127 / 255) = 127, m = 255 / 255: (255 * 128 + 128) >> 8 = 128.
        {0xFF000000u, 0, 0, 255, 255, 128, 0xFF000080u},
    };
    for (const Case& c : cases) {
        std::uint32_t p = c.pixel;
        // The pixel is handed over as bytes. On a little-endian machine these run blue, green,
        // red, alpha, which is the order the expected words assume.
        UI::aggComposePixel(26, reinterpret_cast<std::uint8_t*>(&p), c.r, c.g, c.b, c.a, c.coverage);
        EXPECT_EQ(p, c.expected) << std::hex << c.pixel;
    }
    // Source-over onto a cleared buffer leaves the scaled alpha; unknown operations leave the pixel.
    std::uint32_t p = 0;
    UI::aggComposePixel(3, reinterpret_cast<std::uint8_t*>(&p), 255, 255, 255, 255, 128);
    // 255 * 128 = 32640, and shifting by 8 drops the fraction: 127, where the first case of the
    // table above gets an alpha of 128.
    EXPECT_EQ(p >> 24, (255u * 128) >> 8);
    p = 0x12345678u;
    UI::aggComposePixel(40, reinterpret_cast<std::uint8_t*>(&p), 1, 2, 3, 4, 255);
    EXPECT_EQ(p, 0x12345678u);
}

// The straight-alpha blend as its formula reads, in floating point, against the integer arithmetic of the
// renderer, over every alpha and coverage and a spread of destinations.
TEST(AGGRenderHelper, StraightAlphaCompositionMatchesItsFormulaEverywhere)
{
    // The reference model. With destination alpha 128 and w = 128, l is rint(128 * 127 / 255) = 64
    // and m is 255 / 192, so the weights become 170 and 85, which add up to 255; the alpha ends at
    // rint(255 - 127 * 127 / 255) = 192.
    const auto formula = [](std::uint8_t* p, unsigned r, unsigned g, unsigned b, unsigned a, unsigned coverage) {
        // A tie cannot occur, since 255 is odd and no whole number divided by it ends in exactly
        // one half; the rounding mode's treatment of halves therefore does not matter.
        const auto div255 = [](unsigned x) { return static_cast<unsigned>(std::rint(x / 255.0)); };
        const unsigned w = div255(a * coverage), da = p[3];
        // Tested before w == 0 on purpose: a fully transparent destination takes the source colour
        // even at weight 0, with alpha 0, whereas any other destination is left untouched at that
        // weight.
        if (w == 255 || da == 0) {
            p[2] = static_cast<std::uint8_t>(r), p[1] = static_cast<std::uint8_t>(g),
            p[0] = static_cast<std::uint8_t>(b);
            p[3] = static_cast<std::uint8_t>(w);
            return;
        }
        if (w == 0)
            return;
        const unsigned l = div255(da * (255 - w));
        // w is at least 1 here, as zero has already returned, so the sum cannot be zero.
        const double m = 255.0 / (w + l);
        const auto ws = static_cast<unsigned>(std::rint(w * m)), wd = static_cast<unsigned>(std::rint(l * m));
        const unsigned source[3] = {b, g, r};
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<std::uint8_t>(std::min(255u, (source[c] * ws + p[c] * wd + 128) >> 8));
        p[3] = static_cast<std::uint8_t>(std::rint(255.0 - (255.0 - da) * (255.0 - w) / 255.0));
    };
    int differing = 0;
    // The destination alphas run from 0 and 1 through middle values to 254 and 255, so both sides
    // of the model's special cases are met. With 3 sources and all alpha and coverage pairs that
    // makes 1,572,864 comparisons.
    for (const std::uint32_t destination :
        {0x00000000u, 0x01FF8000u, 0x4D102030u, 0x80FFFFFFu, 0xFE00FF7Fu, 0xFF000000u, 0xFF7F3FC0u, 0xFFFFFFFFu})
        for (const std::uint32_t source : {0x000000u, 0xFFFFFFu, 0x1E90C8u})
            for (unsigned a = 0; a < 256; ++a)
                for (unsigned coverage = 0; coverage < 256; ++coverage) {
                    std::uint32_t got = destination, wanted = destination;
                    const unsigned r = (source >> 16) & 0xFF, g = (source >> 8) & 0xFF, b = source & 0xFF;
                    UI::aggComposePixel(26, reinterpret_cast<std::uint8_t*>(&got), r, g, b, a, coverage);
                    formula(reinterpret_cast<std::uint8_t*>(&wanted), r, g, b, a, coverage);
                    // The increment sits in the condition, so each mismatch is counted but only
                    // the first four are printed.
                    if (got != wanted && ++differing < 5)
                        ADD_FAILURE() << std::hex << destination << " " << source << " a " << std::dec << a << " c "
                                      << coverage << ": " << std::hex << got << " != " << wanted;
                }
    EXPECT_EQ(differing, 0);
}

TEST(AGGRenderHelper, ContrastGamma)
{
    // Zero as first argument leaves the gamma at 1; +255 brings it below 1 and -255 above it.
    EXPECT_FLOAT_EQ(UI::aggContrastGamma(0, 12.0f), 1.0f);
    EXPECT_FLOAT_EQ(UI::aggContrastGamma(255, 0.5f), 0.7f);
    EXPECT_FLOAT_EQ(UI::aggContrastGamma(-255, 2.0f), 1.075f);
}

} // namespace
