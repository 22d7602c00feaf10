/*
 * Checks which rectangles a Frame remembers as dirty and that painting just those gives the right
 * pixels. The tests build a frame with a FakeHostWindow, change windows or invalidate areas, call
 * paint(true) and read the result back from the memory context through pixelsOf. The central test
 * compares many partial repaints with one full repaint, byte for byte, at two scales. The last two
 * tests switch the global hot draw settings and set them back, since these outlive a single frame.
 */
#include "FakeHostWindow.h"
#include "ui/draw/TextTestHost.h"

#include "ui/core/Window.h"
#include "ui/draw/DIBSection.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/TextHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using UI::Frame;
using UI::Rect;
using UI::Window;

// Rect bounds are inclusive, so a width of 100 becomes 0 to 99. The frame has no canvas.
std::unique_ptr<Frame> makeFrame(int width, int height)
{
    return std::make_unique<Frame>(
        nullptr, nullptr, nullptr, UI::Point(), String("test"), Rect(0, width - 1, 0, height - 1));
}

/// Fills itself with one colour at its draw alpha, then paints its children.
class Panel : public Window {
public:
    Panel(Frame* frame, Window* parent, const char* name, std::uint32_t colour)
        : Window(frame, parent, String(name))
        , colour_(colour)
    {
    }
    void draw(UI::DrawContext& context) override
    {
        context.drawRect(Rect(0, getWidth() - 1, 0, getHeight() - 1), 1, colour_, getDrawAlpha());
        if (smoothEdges) {
            // These go through the anti-aliased renderer at scale 2.
            context.drawRoundedRect(Rect(1, getWidth() - 2, 1, getHeight() - 2), 4, 0, ~colour_, getDrawAlpha());
            context.drawLine(
                UI::Point(0, getHeight() - 1), UI::Point(getWidth() - 1, 0), ~colour_, true, getDrawAlpha());
        }
        // Comes last so that the children lie over this panel's own fill and lines.
        Window::draw(context);
    }

    bool smoothEdges = false;

private:
    std::uint32_t colour_;
};

/// An opaque panel with lines of text in both renderers on its flat fill, under its children. The lines lie
/// further apart than a line is high: a text's gamma follows the background it covers, which must stay flat.
class TextPanel : public Window {
public:
    // The high byte is the alpha, here fully opaque, so whatever was in the buffer before cannot
    // show through and alter the text.
    static constexpr std::uint32_t kFill = 0xFF204060;

    TextPanel(Frame* frame, const char* name, UI::Font& glyphs, UI::Font& outlines)
        : Window(frame, nullptr, String(name))
        , glyphs_(glyphs)
        , outlines_(outlines)
    {
    }
    void draw(UI::DrawContext& context) override
    {
        context.drawRect(Rect(0, getWidth() - 1, 0, getHeight() - 1), 1, kFill, 255);
        // Rows 0, 2 and 4 use the first font, 1 and 3 the second. The start moves from x = -4 to 8
        // in steps of 3, so the first two lines begin left of the panel and are cut by its edge,
        // and the rows sit 20 apart.
        for (int row = 0; row < 5; ++row) {
            UI::Font& font = row % 2 == 0 ? glyphs_ : outlines_;
            context.drawText(font, UI::Point(row * 3 - 4, row * 20), String("Tessaly 0123 Wave"), 0xFFF0E0C0, 255);
        }
        Window::draw(context);
    }

private:
    UI::Font& glyphs_;
    UI::Font& outlines_;
};

TEST(FrameDirtyRects, MergesOnlyTouchingRectanglesWhoseUnionStaysSmall)
{
    struct Case {
        const char* what;
        std::vector<Rect> added;
        std::vector<Rect> expected;
    };
    // Rectangles are left, right, top, bottom, inclusive. The edge neighbours cover 100 pixels
    // each and their union 200, so nothing is wasted; the corner neighbours would need 20 by 20 =
    // 400 for the same 200. In the bridge case rows 0 and 2 do not touch, until row 1 touches both
    // and all three become one entry.
    const std::vector<Case> cases = {
        {"edge neighbours merge", {{10, 19, 10, 19}, {20, 29, 10, 19}}, {{10, 29, 10, 19}}},
        {"corner neighbours whose union is too big stay apart", {{0, 9, 0, 9}, {10, 19, 10, 19}},
            {{0, 9, 0, 9}, {10, 19, 10, 19}}},
        {"a one-pixel gap keeps them apart", {{0, 9, 0, 9}, {11, 20, 0, 9}}, {{0, 9, 0, 9}, {11, 20, 0, 9}}},
        {"a bridge joins two entries into the first", {{0, 9, 0, 0}, {0, 9, 2, 2}, {0, 9, 1, 1}}, {{0, 9, 0, 2}}},
        {"outside parts are clipped first", {{90, 120, -5, 4}}, {{90, 99, 0, 4}}},
        {"nothing outside the frame is kept", {{100, 110, 0, 10}}, {}},
    };
    for (const Case& c : cases) {
        auto frame = makeFrame(100, 100);
        UITest::FakeHostWindow host(*frame);
        frame->paint(true); // consume the whole-frame entry the attachment made
        host.invalidated.clear();
        for (const Rect& rect : c.added)
            frame->invalidate(rect, false);
        EXPECT_EQ(frame->getDirtyRects(), c.expected) << c.what;
        // A rectangle that equals its own intersection with the frame lies wholly inside it, so
        // the host is not asked to repaint anything beyond the edge.
        for (const Rect& told : host.invalidated)
            EXPECT_EQ(Rect::intersect(told, frame->getFrameRect()), told) << c.what;
    }
}

TEST(FrameDirtyRects, PaintOnScreenConsumesTheListAndPaintNowKeepsIt)
{
    auto frame = makeFrame(50, 50);
    UITest::FakeHostWindow host(*frame);
    frame->paint(true);
    frame->invalidate(Rect(0, 9, 0, 9), false);
    // Painting at once adds its rectangle to the list and leaves the earlier entry there too; only
    // the on-screen paint below empties the list.
    frame->paintRectNow(Rect(20, 29, 20, 29));
    EXPECT_EQ(frame->getDirtyRects(), (std::vector<Rect>{{0, 9, 0, 9}, {20, 29, 20, 29}}));
    frame->paint(true);
    EXPECT_TRUE(frame->getDirtyRects().empty());
}

// Copies the buffer row by row into a packed array, so pixel x,y is at y * width + x whatever the
// buffer's stride is.
std::vector<std::uint32_t> pixelsOf(UITest::FakeHostWindow& host)
{
    const auto& buffer = host.context().getDIBSection();
    std::vector<std::uint32_t> pixels;
    const UI::Size size = buffer->getSize();
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            pixels.push_back(buffer->getPixels()[y * buffer->getStride() + x]);
    return pixels;
}

// Painting only what was invalidated must give the very bytes a whole repaint gives, whatever the windows
// did in between; texts, cut by the dirty rectangles, included.
TEST(FramePainting, DirtyRectanglesAloneReproduceAFullRepaint)
{
    TestSupport::TextTestHost fonts;
    UI::Font glyphs(fonts, TestSupport::fontSpec("DejaVu Sans", 13.0f));
    UI::Font outlines(fonts, TestSupport::fontSpec("DejaVu Sans", 13.0f, 2));
    for (const float scale : {1.0f, 2.0f}) {
        auto frame = makeFrame(120, 90);
        UITest::FakeHostWindow host(*frame, scale);
        auto* back = new TextPanel(frame.get(), "back", glyphs, outlines);
        back->setRect(0, 0, 120, 90);
        std::vector<Window*> panels;
        const std::uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
        for (int i = 0; i < 6; ++i) {
            // The first three panels lie on back, the other three one level deeper, each on one of
            // the first. Panel 3 sits at x = 15 and is 24 wide in a parent 30 wide, so clipping by
            // the parent is at work from the start.
            Window* parent = i < 3 ? static_cast<Window*>(back) : panels[static_cast<std::size_t>(i - 3)];
            auto* panel = new Panel(frame.get(), parent, "panel", colours[i]);
            panel->smoothEdges = true;
            panel->setRect(5 * i, 4 * i, 30 - 2 * i, 25 - 2 * i);
            panels.push_back(panel);
        }
        frame->paint(true);
        // The texts below the panels have ink: the comparison covers them.
        const std::vector<std::uint32_t> first = pixelsOf(host);
        // Counts bright red values in the bottom third, rows 60 to 89 at scale 1. The panels end
        // above row 30, and the fill's red is only 0x20, so what passes 0x80 there is text.
        // Without this check the comparison could succeed with no text drawn at all.
        const auto inked = std::count_if(first.begin() + static_cast<long>(first.size() * 2 / 3), first.end(),
            [](std::uint32_t pixel) { return ((pixel >> 16) & 0xFF) > 0x80; });
        ASSERT_GT(inked, 50) << "scale " << scale;

        // A fixed seed makes a failing run repeat its steps.
        std::mt19937 random(12345);
        for (int step = 0; step < 300; ++step) {
            Window* panel = panels[random() % panels.size()];
            switch (random() % 5) {
            case 0:
                // Positions run from -10 to 89 and -10 to 69, sizes from 1 to 40: panels often
                // stick out of their parent or leave it, but are never empty.
                panel->setRect(static_cast<int>(random() % 100) - 10, static_cast<int>(random() % 80) - 10,
                    static_cast<int>(random() % 40) + 1, static_cast<int>(random() % 40) + 1);
                break;
            case 1:
                panel->setVisible(!panel->isVisible());
                break;
            case 2:
                panel->setAlpha(static_cast<std::uint8_t>(random() % 256));
                break;
            case 3:
                panel->setLocalAlpha(static_cast<std::uint8_t>(random() % 256));
                break;
            default:
                panel->moveAbove(nullptr);
                break;
            }
            // Painting on only about a third of the steps lets several changes pile up in the
            // dirty list, so merged and overlapping entries are covered too.
            if (random() % 3 == 0)
                frame->paint(true);
        }
        frame->paint(true);
        const std::vector<std::uint32_t> incremental = pixelsOf(host);

        // Marks everything dirty, so the next paint is the full repaint that the incremental
        // result has to match.
        frame->invalidate(frame->getFrameRect(), false);
        frame->paint(true);
        EXPECT_EQ(pixelsOf(host), incremental) << "scale " << scale;
    }
}

TEST(FramePainting, AWindowThatDrawsNothingTakesItsChildrenWithIt)
{
    auto frame = makeFrame(40, 40);
    UITest::FakeHostWindow host(*frame);
    auto* top = new Panel(frame.get(), nullptr, "top", 0xFF0000FF);
    top->setRect(0, 0, 30, 30);
    auto* child = new Panel(frame.get(), top, "child", 0xFFFF0000);
    child->setRect(0, 0, 20, 20);
    auto* grandchild = new Panel(frame.get(), child, "grandchild", 0xFF00FF00);
    grandchild->setRect(0, 0, 10, 10);
    frame->paint(true);
    // The mask drops the alpha byte. The corner pixel lies in all three panels, and the
    // grandchild, painted last, gives it its green.
    EXPECT_EQ(pixelsOf(host)[0] & 0xFFFFFF, 0x00FF00u);

    // Local alpha 0 gives the child draw alpha 0, so neither it nor its opaque grandchild is painted.
    child->setLocalAlpha(0);
    frame->paint(true);
    EXPECT_EQ(pixelsOf(host)[0] & 0xFFFFFF, 0x0000FFu);

    // The alpha is restored first, so the blue seen below can only come from hiding the child.
    child->setLocalAlpha(255);
    child->hide();
    frame->paint(true);
    EXPECT_EQ(pixelsOf(host)[0] & 0xFFFFFF, 0x0000FFu);
}

TEST(FramePainting, AChildOutsideItsParentIsClippedToIt)
{
    auto frame = makeFrame(40, 40);
    UITest::FakeHostWindow host(*frame);
    auto* parent = new Panel(frame.get(), nullptr, "parent", 0xFF000080);
    parent->setRect(0, 0, 10, 10);
    auto* child = new Panel(frame.get(), parent, "child", 0xFFFF0000);
    child->setRect(5, 5, 20, 20);
    frame->paint(true);
    const auto pixels = pixelsOf(host);
    // The child covers 5 to 24 in both directions, but its parent ends at 9. So 9,9 is the last
    // red pixel, while 12,12, inside the child's own rectangle, stays black.
    EXPECT_EQ(pixels[9 * 40 + 9] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixels[12 * 40 + 12] & 0xFFFFFF, 0u);
}

TEST(FramePainting, AHotDrawModeChangeRepaintsTheWholeFrameOnce)
{
    auto frame = makeFrame(30, 30);
    UITest::FakeHostWindow host(*frame);
    frame->paint(true);
    UI::hotDrawMode = 3;
    // Only a 5 by 5 corner is invalidated; the changed mode makes the frame repaint everything,
    // and that one paint does not flash.
    frame->invalidate(Rect(0, 4, 0, 4), false);
    frame->paint(true);
    // The whole frame was repainted without flashing: black everywhere.
    for (std::uint32_t pixel : pixelsOf(host))
        ASSERT_EQ(pixel & 0xFFFFFF, 0u);
    // The mode is unchanged now, so just the corner is repainted, and flashed: pixel 0,0 turns
    // pure red while 10,10, outside the corner, stays black.
    frame->invalidate(Rect(0, 4, 0, 4), false);
    frame->paint(true);
    const auto flashed = pixelsOf(host);
    UI::hotDrawMode = 0;
    EXPECT_NE(flashed[0] & 0xFF0000, 0u);
    EXPECT_EQ(flashed[0] & 0x00FFFF, 0u);
    EXPECT_EQ(flashed[10 * 30 + 10] & 0xFFFFFF, 0u);
}

// The drawing layer asks the frame layer whether drawn texts are to be marked.
TEST(FramePainting, TextsAreMarkedOnlyWhileTheHotDrawAidIsLimitedToTextAndFlashing)
{
    auto frame = makeFrame(30, 30);
    struct Case {
        int mode;
        bool textOnly;
        bool marked;
    };
    // Both conditions have to hold: mode 3 without the text limit marks nothing, and neither does
    // the text limit with mode 0.
    for (const Case c : {Case{3, true, true}, Case{3, false, false}, Case{0, true, false}}) {
        UI::hotDrawMode = c.mode;
        UI::hotDrawTextOnly = c.textOnly;
        EXPECT_EQ(UI::TextHooks::shouldMarkText(), c.marked) << "mode " << c.mode << " text only " << c.textOnly;
    }
    // Both settings are global, so they are put back for the tests that run afterwards.
    UI::hotDrawMode = 0;
    UI::hotDrawTextOnly = false;
}

} // namespace
