#include "ui/draw/Stretch.h"
#include "ui/draw/Blit.h"
#include "ui/draw/DIBits.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using UI::Rect;

constexpr int kBox = 0;
constexpr int kBilinear = 1;

std::uint32_t grey(unsigned v, unsigned a = 255) { return a << 24 | v << 16 | v << 8 | v; }
unsigned blue(std::uint32_t p) { return p & 0xFF; }

// One-row source stretched into a one-row destination; returns the blue channel of each pixel.
std::vector<unsigned> stretchRow(
    const std::vector<unsigned>& values, int dstWidth, int filter, Rect dstRect = {}, int dstStride = 0)
{
    std::vector<std::uint32_t> src;
    for (unsigned v : values)
        src.push_back(grey(v));
    if (dstStride == 0)
        dstStride = dstWidth;
    if (dstRect.isEmpty())
        dstRect = Rect(0, dstWidth - 1, 0, 0);
    std::vector<std::uint32_t> dst(static_cast<size_t>(dstStride), 0u);
    const int w = static_cast<int>(src.size());
    UI::stretchPixels(src.data(), w, 1, Rect(0, w - 1, 0, 0), dst.data(), dstStride, dstRect, {}, false, 255, filter);
    std::vector<unsigned> out;
    for (auto p : dst)
        out.push_back(blue(p));
    return out;
}

TEST(Stretch, BoxFilterSpansStartHalfAPixelEarly)
{
    // 3 -> 2: column 0 takes source 0 alone, column 1 averages 0 and 1; source 2 is never read.
    EXPECT_EQ(stretchRow({10, 30, 200}, 2, kBox), (std::vector<unsigned>{10, 20}));
    // 4 -> 2: column 0 is source 0, column 1 averages 1 and 2; the last column is ignored.
    EXPECT_EQ(stretchRow({10, 20, 41, 250}, 2, kBox), (std::vector<unsigned>{10, 30}));
    // 2 -> 4 repeats each pixel.
    EXPECT_EQ(stretchRow({10, 90}, 4, kBox), (std::vector<unsigned>{10, 10, 90, 90}));
}

TEST(Stretch, BilinearSamplesCentresAndClampsItsEdges)
{
    EXPECT_EQ(stretchRow({10, 30, 100, 200}, 2, kBilinear), (std::vector<unsigned>{20, 150}));
    // Enlarging extrapolates at the first column: 255 * 1.25 - 0 * 0.25 would wrap past a byte.
    const std::vector<unsigned> up = stretchRow({255, 0}, 4, kBilinear);
    EXPECT_EQ(up[0], 255u);
    EXPECT_EQ(up[3], 0u);
    for (unsigned v : stretchRow({0, 255}, 4, kBilinear))
        EXPECT_LE(v, 255u);
    EXPECT_EQ(stretchRow({0, 255}, 4, kBilinear)[0], 0u);
}

TEST(Stretch, OverhangingDestinationIsCroppedNotSquashed)
{
    // The whole rectangle is 8 wide starting at -4 in a 4-wide buffer: the visible half shows the right
    // half of the picture, each pixel doubled.
    EXPECT_EQ(stretchRow({10, 20, 30, 40}, 0, kBox, Rect(-4, 3, 0, 0), 4), (std::vector<unsigned>{30, 30, 40, 40}));
    // Overhanging on the right: the left half, and nothing past the stride.
    EXPECT_EQ(stretchRow({10, 20, 30, 40}, 0, kBox, Rect(0, 7, 0, 0), 4), (std::vector<unsigned>{10, 10, 20, 20}));
}

TEST(Stretch, SourceRowsStayInsideTheBuffer)
{
    // Rows 2 and 3 lie past the buffer's height of 2; they hold a value that must never show.
    std::vector<std::uint32_t> src{grey(10), grey(10), grey(50), grey(50), grey(255), grey(255), grey(255), grey(255)};
    for (const Rect dstRect : {Rect(0, 1, 0, 3), Rect(0, 1, 0, 1)}) {
        std::vector<std::uint32_t> dst(8, 0u);
        UI::stretchPixels(src.data(), 2, 2, Rect(0, 1, 0, 3), dst.data(), 2, dstRect, {}, false, 255, kBox);
        for (auto p : dst)
            EXPECT_NE(blue(p), 255u);
        EXPECT_EQ(blue(dst[0]), 10u);
    }
}

TEST(Stretch, EqualSizesBlitAndUnknownFiltersDrawNothing)
{
    std::vector<std::uint32_t> src{grey(200, 255), grey(100, 128), grey(0, 0), grey(50, 255)};
    std::vector<std::uint32_t> viaStretch(4, grey(20)), viaBlit(4, grey(20));
    UI::stretchPixels(src.data(), 2, 2, Rect(0, 1, 0, 1), viaStretch.data(), 2, Rect(0, 1, 0, 1), {}, true, 77, 7);
    UI::blitPixels(true, src.data(), 2, Rect(0, 1, 0, 1), viaBlit.data(), 2, UI::Point(0, 0), 77);
    EXPECT_EQ(viaStretch, viaBlit);

    std::vector<std::uint32_t> dst(16, grey(20));
    UI::stretchPixels(src.data(), 2, 2, Rect(0, 1, 0, 1), dst.data(), 4, Rect(0, 3, 0, 3), {}, true, 255, 2);
    EXPECT_EQ(dst, std::vector<std::uint32_t>(16, grey(20)));
}

TEST(Stretch, CompositingKeepsTransparentAndReplacesOpaque)
{
    std::vector<std::uint32_t> src{grey(200, 0), grey(90, 255)};
    std::vector<std::uint32_t> dst(4, grey(20, 255));
    UI::stretchPixels(src.data(), 2, 1, Rect(0, 1, 0, 0), dst.data(), 4, Rect(0, 3, 0, 0), {}, 255, kBox);
    EXPECT_EQ(dst, (std::vector<std::uint32_t>{grey(20), grey(20), grey(90), grey(90)}));
}

TEST(Stretch, BitmapCopyTakesTheAlphaFlag)
{
    auto src = UI::DIBits::create({2, 2}, 0x80FF0000u);
    src->hasAlpha = true;
    auto dst = UI::DIBits::create({4, 4}, 0u);
    UI::stretchBitmap(src, Rect(5, 9, 5, 9), dst, dst->getBounds(), kBox); // empty source
    EXPECT_TRUE(dst->hasAlpha);
    EXPECT_EQ(dst->pixels[0], 0u);
    UI::stretchBitmap(src, src->getBounds(), dst, dst->getBounds(), kBilinear);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(dst->pixels[i], 0x80FF0000u);
    UI::stretchBitmap(src, src->getBounds(), nullptr, dst->getBounds(), kBox);
}

} // namespace
