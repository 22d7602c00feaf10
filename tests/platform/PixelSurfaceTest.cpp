/*
 * Checks the clipping of a copy rectangle and the in-memory pixel surface against results worked
 * out by hand. clipPixelSpan changes its span in place and reports whether anything is left, so
 * the table keeps input and result apart. The surface test sends a block through showPixels and
 * compares the whole picture that readPixels returns.
 */
#include "platform/PixelSurface.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

bool operator==(const Platform::PixelSpan& a, const Platform::PixelSpan& b)
{
    return a.srcX == b.srcX && a.srcY == b.srcY && a.dstX == b.dstX && a.dstY == b.dstY && a.width == b.width
        && a.height == b.height;
}

} // namespace

TEST(PixelSpan, CutsToBlockAndSurfaceKeepingCornersPaired)
{
    const std::vector<std::uint32_t> words(10 * 8);
    const Platform::PixelBlock block{words.data(), 10, 10, 8}; // 10 x 8 pixels
    struct Case {
        Platform::PixelSpan in;
        bool kept;
        Platform::PixelSpan out; // on a 6 x 5 surface
    } const cases[] = {
        {{0, 0, 0, 0, 4, 3}, true, {0, 0, 0, 0, 4, 3}},
        {{-2, -1, 0, 0, 4, 3}, true, {0, 0, 2, 1, 2, 2}}, // source starts before the block
        {{1, 1, -3, -2, 5, 5}, true, {4, 3, 0, 0, 2, 3}}, // destination starts before the surface
        {{8, 6, 0, 0, 5, 5}, true, {8, 6, 0, 0, 2, 2}}, // runs off the block
        {{0, 0, 4, 4, 5, 5}, true, {0, 0, 4, 4, 2, 1}}, // runs off the surface
        {{10, 0, 0, 0, 3, 3}, false, {}}, // wholly past the block
        {{0, 0, 6, 0, 3, 3}, false, {}}, // wholly past the surface
        {{0, 0, 0, 0, 0, 3}, false, {}},
    };
    for (const Case& c : cases) {
        // Both corners move together: in {1, 1, -3, -2, 5, 5} the destination gains 3 columns and
        // 2 rows to reach 0, 0, so the source becomes 4, 3 and 2 x 3 pixels remain.
        Platform::PixelSpan span = c.in;
        EXPECT_EQ(Platform::clipPixelSpan(block, 6, 5, span), c.kept) << c.in.srcX << "," << c.in.dstX;
        if (c.kept) {
            EXPECT_TRUE(span == c.out) << span.srcX << "," << span.srcY << " " << span.dstX << "," << span.dstY << " "
                                       << span.width << "x" << span.height;
        }
    }
    Platform::PixelSpan span{0, 0, 0, 0, 2, 2};
    EXPECT_FALSE(Platform::clipPixelSpan(Platform::PixelBlock{}, 6, 5, span));
}

TEST(MemoryPixelSurface, ShowsOpaquePixelsAndReadsThemBack)
{
    Platform::MemoryPixelSurface surface(4, 3);
    // The padding is white, so a stride taken as 2 would show up in the picture. The alphas 00, 80
    // and 10 must read back as FF.
    const std::uint32_t words[] = {0x00112233u, 0x80445566u, 0xFFFFFFFFu, 0xFF778899u, 0x10AABBCCu, 0xFFFFFFFFu};
    // Two rows of two pixels with a padding word each.
    surface.showPixels({words, 3, 2, 2}, 0, 0, 2, 2, 1, 1);
    std::vector<std::uint32_t> shown;
    ASSERT_TRUE(surface.readPixels(0, 0, 4, 3, shown));
    // Pixels that were never shown read as opaque black.
    EXPECT_EQ(shown,
        (std::vector<std::uint32_t>{0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u, //
            0xFF000000u, 0xFF112233u, 0xFF445566u, 0xFF000000u, //
            0xFF000000u, 0xFF778899u, 0xFFAABBCCu, 0xFF000000u}));
    // Columns 3 and 4 of a surface 4 wide: a read past the edge is refused, not cut.
    EXPECT_FALSE(surface.readPixels(3, 0, 2, 1, shown));
    EXPECT_FALSE(surface.readPixels(0, 0, 0, 1, shown));
}
