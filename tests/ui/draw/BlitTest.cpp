#include "ui/draw/Blit.h"
#include "ui/draw/DIBSection.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/PixelOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using UI::Point;
using UI::Rect;

std::uint32_t argb(unsigned a, unsigned r, unsigned g, unsigned b) { return a << 24 | r << 16 | g << 8 | b; }
unsigned blue(std::uint32_t p) { return p & 0xFF; }
unsigned green(std::uint32_t p) { return (p >> 8) & 0xFF; }
unsigned red(std::uint32_t p) { return (p >> 16) & 0xFF; }

TEST(PixelOps, RoundedProductIsNearestForEveryBytePair)
{
    for (unsigned x = 0; x < 256; ++x)
        for (unsigned y = 0; y < 256; ++y)
            ASSERT_EQ(UI::PixelOps::mul255(x, y), static_cast<unsigned>(std::lround(x * y / 255.0))) << x << " " << y;
}

TEST(Blit, ConstantAlphaWeightsEveryPixelForAllBytePairs)
{
    // One row per constant alpha, one column per source alpha: 65,536 pairs. Source colours vary with
    // the alpha so the channels do not all see the same numbers.
    std::vector<std::uint32_t> src(256), dst(256);
    for (unsigned constant = 0; constant < 256; ++constant) {
        for (unsigned a = 0; a < 256; ++a) {
            src[a] = argb(a, 255, a, 255 - a);
            dst[a] = argb(7, 0, 255 - a, a);
        }
        UI::blitPixels(false, src.data(), 256, Rect(0, 255, 0, 0), dst.data(), 256, Point(0, 0),
            static_cast<std::uint8_t>(constant));
        if (constant == 255)
            continue; // a plain copy; checked below
        for (unsigned a = 0; a < 256; ++a) {
            const unsigned w = (a * constant + 127) / 255;
            const std::uint32_t before = argb(7, 0, 255 - a, a);
            if (w == 0) {
                ASSERT_EQ(dst[a], before);
                continue;
            }
            ASSERT_EQ(red(dst[a]), (255 * w + 128) >> 8) << constant << " " << a;
            ASSERT_EQ(green(dst[a]), (a * w + (255 - a) * (255 - w) + 128) >> 8) << constant << " " << a;
            ASSERT_EQ(blue(dst[a]), ((255 - a) * w + a * (255 - w) + 128) >> 8) << constant << " " << a;
            ASSERT_EQ(dst[a] >> 24, 255u);
        }
    }
}

TEST(Blit, CopyBlendAndOpaqueRules)
{
    const std::vector<std::uint32_t> src{argb(0, 1, 2, 3), argb(255, 9, 8, 7), argb(128, 0, 0, 255)};
    const std::vector<std::uint32_t> start{argb(50, 100, 100, 0), argb(50, 100, 100, 0), argb(50, 100, 100, 0)};
    std::vector<std::uint32_t> dst = start;

    UI::blitPixels(false, src.data(), 3, Rect(0, 2, 0, 0), dst.data(), 3, Point(0, 0), 255);
    EXPECT_EQ(dst, src); // alpha included

    dst = start;
    UI::blitPixels(true, src.data(), 3, Rect(0, 2, 0, 0), dst.data(), 3, Point(0, 0), 255);
    EXPECT_EQ(dst[0], start[0]);
    EXPECT_EQ(dst[1], src[1]);
    EXPECT_EQ(dst[2], argb(255, (100 * 127 + 128) >> 8, (100 * 127 + 128) >> 8, (255 * 128 + 128) >> 8));

    dst = start;
    UI::blitPixels(false, src.data(), 3, Rect(0, 2, 0, 0), dst.data(), 3, Point(0, 0), 0);
    EXPECT_EQ(dst, start);
}

TEST(Blit, MaxAlphaKeepsTheLargerAlpha)
{
    const std::vector<std::uint32_t> src{argb(100, 0, 0, 255), argb(128, 1, 2, 3), argb(0, 5, 5, 5)};
    std::vector<std::uint32_t> dst{argb(150, 0, 0, 0), argb(200, 9, 9, 9), argb(10, 4, 4, 4)};
    UI::blitPixelsMaxAlpha(true, src.data(), 3, Rect(0, 2, 0, 0), dst.data(), 3, Point(0, 0), 255);
    EXPECT_EQ(dst[0], argb(150, 0, 0, (255 * 200 + 128) >> 8));
    EXPECT_EQ(dst[1], argb(200, 1, 2, 3));
    EXPECT_EQ(dst[2], argb(10, 4, 4, 4));
}

TEST(Blit, DitherNoiseRestartsEachCallAndMatchesTheGenerator)
{
    // Alpha 1 over black: a channel becomes (s + 128 + n) >> 8, so blue = 128 - n lands exactly on 1 and
    // green = 127 - n just below it, which pins the noise of each pixel.
    const int noise[] = {-72, -79, 13, -70};
    std::vector<std::uint32_t> src;
    for (int n : noise)
        src.push_back(argb(1, 0, static_cast<unsigned>(127 - n), static_cast<unsigned>(128 - n)));
    src.push_back(argb(255, 1, 2, 3)); // opaque pixels draw no numbers
    for (int call = 0; call < 2; ++call) {
        std::vector<std::uint32_t> dst(5, argb(255, 0, 0, 0));
        UI::blitPixelsDithered(true, src.data(), 5, Rect(0, 4, 0, 0), dst.data(), 5, Point(0, 0), 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(dst[i], argb(255, 0, 0, 1)) << "pixel " << i << " call " << call;
        EXPECT_EQ(dst[4], src[4]);
    }
    // Blue 255 at alpha 128 over black, first noise -72: (32640 + 128 - 72) >> 8.
    const std::uint32_t half = argb(128, 0, 0, 255);
    std::uint32_t out = argb(255, 0, 0, 0);
    UI::blitPixelsDithered(true, &half, 1, Rect(0, 0, 0, 0), &out, 1, Point(0, 0), 0);
    EXPECT_EQ(blue(out), 127u);
    // A non-zero constant alpha weighs by source alpha without a copy shortcut.
    out = argb(255, 0, 0, 0);
    UI::blitPixelsDithered(false, &half, 1, Rect(0, 0, 0, 0), &out, 1, Point(0, 0), 255);
    EXPECT_EQ(blue(out), (255u * 128 + 128) >> 8);
}

TEST(Blit, OverCompositeOntoTransparentTakesTheSource)
{
    using UI::PixelOps::composeOver;
    EXPECT_EQ(composeOver(argb(0, 255, 10, 0), argb(0, 77, 77, 77), 100), argb(100, 254, 10, 0));
    // Onto opaque it is the opaque blend with normalised weights: alpha stays 255.
    EXPECT_EQ(composeOver(argb(0, 255, 255, 255), argb(255, 0, 0, 0), 128) >> 24, 255u);
    for (unsigned a = 1; a < 255; ++a)
        for (unsigned dA = 0; dA < 256; ++dA) {
            const std::uint32_t r = composeOver(argb(0, 255, 0, 0), argb(dA, 0, 0, 0), a);
            ASSERT_EQ(r >> 24, 255u - UI::PixelOps::mul255(255 - dA, 255 - a));
        }
}

TEST(Blit, ClipKeepsVisiblePixelsInPlace)
{
    struct Case {
        Rect src, dst;
        checked_value<Rect> clip;
        Rect wantSrc, wantDst;
    };
    const Case cases[] = {
        // Source starting left of and above its buffer.
        {Rect(-2, 5, -1, 3), Rect(10, 17, 20, 24), {}, Rect(0, 5, 0, 3), Rect(12, 17, 21, 24)},
        // Destination overhanging the right edge of a 30-wide buffer.
        {Rect(0, 9, 0, 0), Rect(25, 34, 0, 0), {}, Rect(0, 4, 0, 0), Rect(25, 29, 0, 0)},
        {Rect(0, 9, 0, 9), Rect(0, 9, 0, 9), Rect(3, 4, 5, 6), Rect(3, 4, 5, 6), Rect(3, 4, 5, 6)},
    };
    for (const Case& c : cases) {
        Rect src = c.src, dst = c.dst;
        UI::clipBlitRects(src, dst, 10, 10, {30, 30}, c.clip);
        EXPECT_EQ(src, c.wantSrc);
        EXPECT_EQ(dst, c.wantDst);
    }
    Rect src(0, 9, 0, 9), dst(40, 49, 0, 9);
    UI::clipBlitRects(src, dst, 10, 10, {30, 30}, {});
    EXPECT_TRUE(dst.isEmpty());
}

} // namespace

namespace {

TEST(Blit, BufferLevelBlitsStayInsideBothBuffers)
{
    UI::Native::DIBSection back({20, 3}, 1.0f);
    EXPECT_EQ(back.getStride(), 32);
    EXPECT_EQ(back.getPixels()[0], 0u);
    auto bits = UI::DIBits::create({4, 4}, 0xFF00FF00u);

    // Overhanging the bottom-right corner: only the 2 x 1 inside is written.
    UI::blitDIBits(*bits, bits->getBounds(), back, Point(18, 2), 255, {});
    int written = 0;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < back.getStride(); ++x)
            written += back.getPixels()[y * back.getStride() + x] != 0;
    EXPECT_EQ(written, 2);
    EXPECT_EQ(back.getPixels()[2 * 32 + 18], 0xFF00FF00u);
    EXPECT_EQ(back.getPixels()[2 * 32 + 19], 0xFF00FF00u);

    // The clip limits a copy back out of the buffer as well.
    auto copy = UI::DIBits::create({20, 3}, 0u);
    UI::copyDIBSectionToDIBits(back, Rect(0, 19, 0, 2), *copy, Point(0, 0), false, 255, Rect(0, 18, 0, 2));
    EXPECT_EQ(copy->pixels[2 * 20 + 18], 0xFF00FF00u);
    EXPECT_EQ(copy->pixels[2 * 20 + 19], 0u);

    UI::blitDIBits(std::shared_ptr<UI::DIBits>(), Rect(0, 3, 0, 3), back, Point(0, 0), 255, {});
}

} // namespace
