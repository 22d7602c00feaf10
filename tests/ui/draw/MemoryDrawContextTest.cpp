/*
 * Exercises a software drawing context without its text methods: buffer handling, clipping,
 * scaling, bitmap copies, smooth shapes and heap use. Callers pass logical coordinates, to which
 * the context adds its origin and applies its scale; the helpers here read the resulting device
 * pixels. resize() has to come before any drawing or reading, because it makes the buffer.
 * Presenting ends a drawing pass and leaves the clip empty.
 */
#include "ui/draw/MemoryDrawContext.h"
#include "ui/draw/AGGInlineRenderer.h"
#include "ui/draw/DIBSection.h"
#include "ui/draw/DIBits.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using UI::Point;
using UI::Rect;

// Text belongs to a higher layer; these tests exercise everything else.
class ShapeContext : public UI::MemoryDrawContext {
public:
    ShapeContext()
        : MemoryDrawContext(String("Test Memory DrawContext"))
    {
    }
    void drawText(UI::Font&, Point, const String&, std::uint32_t, std::uint8_t) override { }
    void drawTextAligned(UI::Font&, const Rect&, Point, const String&, std::uint32_t, std::uint8_t, int, int) override
    {
    }

    // Takes device coordinates and skips whole strides, as rows may be padded. There is no bounds
    // check, and the buffer must exist.
    std::uint32_t at(int x, int y) const
    {
        const auto& b = *getDIBSection();
        return b.getPixels()[y * b.getStride() + x];
    }
    // Collects row by row, left to right, so the expected lists must be written in that order.
    std::vector<Point> lit(std::uint32_t background) const
    {
        std::vector<Point> out;
        const auto& b = *getDIBSection();
        for (int y = 0; y < b.getSize().height; ++y)
            for (int x = 0; x < b.getSize().width; ++x)
                if (at(x, y) != background)
                    out.emplace_back(x, y);
        return out;
    }
};

// What a fresh buffer is filled with, hence the background that lit() is given.
constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kRed = 0xFFFF0000u;

TEST(MemoryDrawContext, ResizeMakesAnOpaqueBufferOnlyWhenItMustChange)
{
    ShapeContext c;
    EXPECT_EQ(c.getScale(), 1.0f);
    c.resize({100, 50}, 2.0f);
    auto first = c.getDIBSection();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getSize(), UI::Size(200, 100));
    EXPECT_EQ(c.at(199, 99), kBlack);
    // At scale 2 the logical point (1, 1) covers device pixels 2..3 both ways, which is why (2, 2)
    // is read below.
    c.plot({1, 1}, kRed, 255);
    c.resize({100, 50}, 2.0f);
    // Same size and scale keep the same buffer together with its contents.
    EXPECT_EQ(c.getDIBSection(), first);
    EXPECT_EQ(c.at(2, 2), kRed);
    c.resize({100, 50}, 1.0f);
    EXPECT_NE(c.getDIBSection(), first);
    EXPECT_EQ(c.getDIBSection()->getSize(), UI::Size(100, 50));

    c.setClip(Rect(-10, 500, -10, 500));
    // The clip is cut to the logical size, 100 x 50, not to the 200 x 100 of the earlier buffer.
    EXPECT_EQ(c.getClip(), Rect(0, 99, 0, 49));
    // A null view shows nothing but still ends the pass, so the clip set next stays empty.
    c.present({Rect(0, 9, 0, 9)}, nullptr, nullptr);
    c.setClip(Rect(0, 9, 0, 9));
    EXPECT_TRUE(c.getClip().isEmpty());
    c.clear();
    // Clearing works despite the empty clip and writes zero alpha too, unlike the opaque black of
    // a new buffer.
    EXPECT_EQ(c.at(5, 5), 0u);
}

TEST(MemoryDrawContext, DottedLinesKeepTheParityOfTheirStart)
{
    ShapeContext c;
    c.resize({20, 20}, 1.0f);
    // The arguments are direction, fixed coordinate, then first and last position along the line,
    // both included.
    c.drawDottedLine(false, 10, 3, 9, kRed, 255);
    EXPECT_EQ(c.lit(kBlack), (std::vector<Point>{{3, 10}, {5, 10}, {7, 10}, {9, 10}}));
    ShapeContext clipped;
    clipped.resize({20, 20}, 1.0f);
    clipped.setClip(Rect(4, 19, 0, 19));
    // The clip begins at 4, but the dots keep counting from 3, so the first visible one is 5.
    // Restarting at the clip edge would make the pattern shift between partial redraws.
    clipped.drawDottedLine(false, 10, 3, 9, kRed, 255);
    EXPECT_EQ(clipped.lit(kBlack), (std::vector<Point>{{5, 10}, {7, 10}, {9, 10}}));
    ShapeContext vertical;
    vertical.resize({20, 20}, 1.0f);
    // The origin moves the column to 3 + 2 = 5 and the rows 0..2 to 1..3; parity counts from the
    // moved start.
    vertical.setOrigin({2, 1});
    vertical.drawDottedLine(true, 3, 0, 2, kRed, 255);
    EXPECT_EQ(vertical.lit(kBlack), (std::vector<Point>{{5, 1}, {5, 3}}));
}

TEST(MemoryDrawContext, ScaleTwoDoublesPlotsAndKeepsOutlinesOnePixel)
{
    ShapeContext c;
    c.resize({10, 10}, 2.0f);
    c.setOrigin({1, 1});
    c.plot({3, 4}, kRed, 255);
    // Origin plus point is (4, 5), doubled to (8, 10), and a plot fills the whole 2 x 2 block.
    EXPECT_EQ(c.lit(kBlack), (std::vector<Point>{{8, 10}, {9, 10}, {8, 11}, {9, 11}}));

    ShapeContext frame;
    frame.resize({10, 10}, 2.0f);
    frame.drawRect(Rect(1, 3, 1, 2), 0, kRed, 255); // device (2..7, 2..5)
    // The outline of a 6 x 4 device rectangle: two full rows of 6 and the 2 remaining rows with 2
    // side pixels each, 16 in all.
    EXPECT_EQ(frame.lit(kBlack).size(), 6u * 2 + 2u * 2);
    EXPECT_EQ(frame.at(2, 2), kRed);
    EXPECT_EQ(frame.at(7, 5), kRed);
    EXPECT_EQ(frame.at(3, 3), kBlack);
    // Mode 0 outlines and 1 fills; with 2 the corner pixel must stay untouched.
    frame.drawRect(Rect(0, 9, 0, 9), 2, kRed, 255);
    EXPECT_EQ(frame.at(0, 0), kBlack);
}

TEST(MemoryDrawContext, FractionalScaleClipStaysInsideTheBuffer)
{
    // Logical 2 x 2 at 1.5 is 3 x 3 device pixels; the clip (1, 1) scales to (2..3), one past the edge.
    ShapeContext c;
    c.resize({2, 2}, 1.5f);
    c.setClip(Rect(1, 1, 1, 1));
    // All three shapes reach beyond the buffer, so only the clip, cut to the single device pixel
    // (2, 2), holds them in.
    c.drawRect(Rect(0, 5, 0, 5), 1, kRed, 255);
    c.drawRoundedFrame(Rect(0, 5, 0, 5), 2, 2, kRed, 255);
    c.drawLine({0, 0}, {5, 5}, kRed, false, 255);
    EXPECT_EQ(c.lit(kBlack), (std::vector<Point>{{2, 2}}));
}

TEST(MemoryDrawContext, BitmapsCopyAtTheirDensityAndStretchOtherwise)
{
    auto bits = UI::DIBits::create({2, 2}, kRed);
    ShapeContext one;
    one.resize({8, 8}, 1.0f);
    one.drawBitmap(*bits, bits->getBounds(), {3, 3}, 255);
    EXPECT_EQ(one.lit(kBlack), (std::vector<Point>{{3, 3}, {4, 3}, {3, 4}, {4, 4}}));

    ShapeContext two;
    two.resize({8, 8}, 2.0f);
    // The position doubles to (2, 2) and each source pixel becomes a 2 x 2 block, so device pixels
    // 2..5 are covered and 6 is not.
    two.drawBitmap(*bits, bits->getBounds(), {1, 1}, 255);
    EXPECT_EQ(two.lit(kBlack).size(), 16u);
    EXPECT_EQ(two.at(2, 2), kRed);
    EXPECT_EQ(two.at(5, 5), kRed);
    EXPECT_EQ(two.at(6, 6), kBlack);
}

TEST(MemoryDrawContext, CopyToBitmapDropsThePadding)
{
    ShapeContext c;
    c.resize({200, 100}, 1.0f);
    // Rows of 200 pixels are padded to 208 in the buffer.
    EXPECT_EQ(c.getDIBSection()->getStride(), 208);
    c.plot({199, 99}, kRed, 255);
    auto bits = c.copyToBitmap();
    EXPECT_EQ(bits->width, 200);
    EXPECT_EQ(bits->height, 100);
    EXPECT_EQ(bits->stride, 200);
    EXPECT_FALSE(bits->hasAlpha);
    // The last pixel is at 199 + 99 * 200 = 19999 once packed; with the padding kept it would be
    // at 199 + 99 * 208 = 20791.
    EXPECT_EQ(bits->pixels[200 * 100 - 1], kRed);
    EXPECT_EQ(bits->pixels[0], kBlack);
}

TEST(MemoryDrawContext, SmoothShapesAtScaleTwoUseTheCachedHelper)
{
    ShapeContext c;
    c.resize({20, 20}, 2.0f);
    c.drawLine({0, 5}, {9, 5}, 0xFFFFFFu, true, 255);
    // The first smooth shape creates the helper, which stays with the context for the next ones.
    EXPECT_TRUE(c.getRenderCache().has_value());
    EXPECT_EQ(c.at(4, 11), 0xFFFEFEFEu); // the line runs along device row 11, centred at 5.5 x 2
    c.drawRoundedRect(Rect(10, 19, 10, 19), 3, 1, kRed, 255);
    EXPECT_NE(c.at(30, 30), kBlack);
    // A different scale means a new buffer, and the helper made for the old one has to go with it.
    c.resize({20, 20}, 1.0f);
    EXPECT_FALSE(c.getRenderCache().has_value());
}

// Widgets redraw on every tick; once a back buffer has its render helper, no drawing call may touch the
// heap, whatever the scale.
TEST(MemoryDrawContext, RepeatedDrawingTakesNoHeapMemory)
{
    for (const float scale : {1.0f, 1.5f, 2.0f}) {
        ShapeContext c;
        c.resize({64, 48}, scale);
        // Half-transparent pixels make the copies go through blending even at full drawing alpha.
        const auto bits = UI::DIBits::create({16, 12}, 0x80FF8040u);
        ASSERT_TRUE(bits);
        const Rect whole(0, 15, 0, 11);
        // One lambda serves both as warm-up and as the measured run, so the two make identical
        // calls. Many shapes cross the buffer's edges on purpose, to include the clipped paths.
        const auto drawAll = [&] {
            c.setClip(Rect(-5, 70, -5, 50));
            for (const std::uint8_t alpha : {std::uint8_t{255}, std::uint8_t{128}, std::uint8_t{0}}) {
                c.drawRect(Rect(-3, 20, 2, 30), 1, kRed, alpha);
                c.drawRect(Rect(4, 60, 5, 47), 0, kRed, alpha);
                c.drawRoundedRect(Rect(10, 40, 10, 30), 5, 1, kRed, alpha);
                c.drawRoundedRect(Rect(10, 40, 10, 30), 5, 0, kRed, alpha);
                c.drawRoundedFrame(Rect(2, 50, 2, 40), 6, 2, kRed, alpha);
                c.drawLine({-4, 3}, {70, 44}, kRed, false, alpha);
                c.drawLine({0, 47}, {63, 0}, kRed, true, alpha);
                c.drawDottedLine(false, 20, -2, 66, kRed, alpha);
                c.plot({63, 47}, kRed, alpha);
                c.drawBitmap(*bits, whole, {50, 40}, alpha);
                c.drawBitmapPixels(*bits, whole, {-4, -3}, alpha);
                c.drawStretchedBitmap(*bits, whole, Rect(30, 70, 20, 60), alpha);
                c.drawStretchedBitmapFiltered(*bits, whole, Rect(-8, 40, 5, 21), alpha, 0);
                c.drawStretchedBitmapFiltered(*bits, whole, Rect(-8, 40, 5, 21), alpha, 1);
            }
            // What knobs and indicators draw.
            UI::AGGInlineRenderer smooth(String(), &c);
            const float xs[] = {2.0f, 30.0f, 60.0f, 20.0f}, ys[] = {3.0f, 40.0f, 10.0f, 25.0f};
            smooth.fillCircle(0x80FF0000u, 30.0f, 24.0f, 20.0f);
            smooth.strokeCircle(0xFF00FF00u, 30.0f, 24.0f, 1.5f, 12.0f, 1.2f);
            smooth.strokeArc(0xFF0000FFu, 30.0f, 24.0f, 2.0f, 16.0f, 0.5f, 2.5f, 1.0f);
            smooth.strokePolyline(xs, ys, 4, 0xFFFFFFFFu, 1.0f, 1.0f);
            smooth.drawDashedPolyline(xs, ys, 4, 0xFFFFFFFFu, true, 1.0f, 3.0f, 2.0f, 0.0f, 1.0f);
            smooth.fillPolygon(xs, ys, 4, 0xC0FFFF00u);
        };
        drawAll(); // the first smooth shape makes the buffer's render helper
        // Created after the warm-up so that one-time allocations are not held against repeated
        // drawing.
        TestSupport::AllocationCounter counter;
        drawAll();
        EXPECT_EQ(counter.allocations(), 0u) << "scale " << scale;
    }
}

} // namespace
