/*
 * Checks the scroll bar's arithmetic and mouse handling on two bars: one with arrows and round
 * pixel numbers, and the plain 12-pixel bar without arrows. A press goes through the frame to the
 * bar, which pages, steps or grabs its thumb and reports through signals that the tests collect in
 * lists. Held presses depend on frame timers, so the tests replace the process clock and move it
 * by hand. The painting test renders the plain bar into a bitmap and compares single pixels.
 */
#include "PictureFile.h"
#include "WidgetTestHost.h"

#include "base/Time.h"
#include "ui/core/Palette.h"
#include "ui/draw/DIBits.h"
#include "ui/widgets/BasicWidgets.h"
#include "ui/widgets/SimpleScrollBar.h"
#include "ui/widgets/controls/ScrollBar.h"

#include <cstdlib>
#include <tuple>
#include <vector>

using UI::Point;
using UI::Rect;

namespace {

/// A horizontal bar 220 wide with 10-pixel arrows at both ends and a 200-pixel track between them.
class ArrowBar final : public UI::ScrollBar {
public:
    explicit ArrowBar(UI::Frame* frame)
        : ScrollBar(frame, nullptr, String("bar"), 0)
    {
        setRect(0, 0, 220, 12);
    }
    // Rect is left, right, top, bottom with inclusive edges, unlike setRect's left, top, width,
    // height. The arrows cover x = 0 to 9 and 210 to 219, the track x = 10 to 209.
    Rect getDecrementArrowRect() override { return Rect(0, 9, 0, 11); }
    Rect getIncrementArrowRect() override { return Rect(210, 219, 0, 11); }
    Rect getTrackRect() override { return Rect(10, 209, 0, 11); }
    int getMinimumThumbLength() override { return minimumThumb; }
    // A test sets this before the layout; 0 lets the length formula stand alone.
    int minimumThumb = 0;
};

class ScrollBarTest : public WidgetTest::HeadlessWidgetHost {
protected:
    ScrollBarTest()
    {
        bar = new ArrowBar(frame.get());
        bar->positionChangedSignal().connect(nullptr, [this](int p) { moves.push_back(p); });
        // The flag is true for the upper end of the range and false for the lower one.
        bar->endReachedSignal().connect(nullptr, [this](bool atEnd) { ends.push_back(atEnd); });
        // Frame timers read the process clock.
        Util::Time::OverrideClock(&clock);
    }
    // Without this the override would outlast the test that made it.
    ~ScrollBarTest() override { Util::Time::OverrideClock(nullptr); }
    void wait(int ms)
    {
        // The clock moves first, because the tick compares the timers with it. There is one tick
        // per call, so tests that count repeats wait in steps of 100 ms.
        clock.advanceMilliseconds(ms);
        frame->tick();
    }

    ArrowBar* bar = nullptr;
    std::vector<int> moves;
    std::vector<bool> ends;
};

// Thumb length is page × track / (span + 1 + page), at least the skin's minimum; its offset shares the
// free track in proportion to the position.
TEST_F(ScrollBarTest, ThumbFollowsRangePageAndMinimumLength)
{
    struct Case {
        // The cases list the page before the position; setRange takes them the other way round.
        int min, max, page, position, minimumThumb, length, offset;
    };
    // The first case gives 100 × 200 / 201 = 99.5, and half of the free 100 pixels is 50. A
    // minimum of 120 leaves 80 free, hence 40. A minimum above the maximum is an empty range with
    // no thumb, and page 0 lets the thumb fill the track. With the single position 5 the length is
    // 100 × 200 / 101 = 198 and the offset stays 0.
    for (const Case c : {Case{0, 100, 100, 50, 0, 100, 50}, // 99.5 rounds up
             Case{0, 100, 100, 50, 120, 120, 40}, Case{0, 1000, 10, 1000, 12, 12, 188}, Case{1, 0, 100, 0, 12, 0, 0},
             Case{0, 100, 0, 30, 0, 200, 0}, Case{5, 5, 100, 5, 0, 198, 0}}) {
        bar->minimumThumb = c.minimumThumb;
        bar->setRange({c.min, c.max}, c.position, c.page);
        bar->layoutThumb();
        EXPECT_EQ(bar->getThumbLengthPx(), c.length) << c.min << ".." << c.max << " page " << c.page;
        EXPECT_EQ(bar->getThumbOffset(), c.offset) << c.min << ".." << c.max << " page " << c.page;
    }
    EXPECT_TRUE(moves.empty()) << "setting the range is not a user change";
}

TEST_F(ScrollBarTest, HeldTrackPagesAfterTheDelayUntilTheThumbReachesThePointer)
{
    bar->setRange({0, 1000}, 0, 100); // thumb 18 px over a free track of 182
    // The host's pointer is set as well as the press point, so it stays at the held place while
    // the timers run.
    host->mouse = Point(160, 5);
    ASSERT_TRUE(press(host->mouse));
    EXPECT_EQ(frame->getCaptureWindow(), bar);
    std::vector<int> seen;
    // The press itself pages once, to 100. The tick at 200 ms only ends the delay, and the first
    // repeat comes at 300 ms. At 700 the 18-pixel thumb starts at 127 and ends short of 150; at
    // 800 it starts at 146 and covers it, so paging stops.
    for (int step = 0; step < 12; ++step) {
        wait(100);
        seen.push_back(bar->getPosition());
    }
    // 200 ms of delay, then a page every 100 ms until the thumb (at 182 × p / 1000) covers x = 150.
    EXPECT_EQ(seen, (std::vector<int>{100, 100, 200, 300, 400, 500, 600, 700, 800, 800, 800, 800}));
    release(host->mouse);
    EXPECT_EQ(frame->getCaptureWindow(), nullptr);
    wait(500);
    EXPECT_EQ(bar->getPosition(), 800) << "no repeat after the release";
}

TEST_F(ScrollBarTest, ArrowsStepATenthOfAPageAndReportTheEndOnceWhenHeld)
{
    // A step is a tenth of the page, 10 here, so 995 would become 1005.
    bar->setRange({0, 1000}, 995, 100);
    host->mouse = Point(215, 5);
    press(host->mouse);
    EXPECT_EQ(bar->getPosition(), 1000) << "clamped";
    release(host->mouse);
    // The bar is already at 1000, so this press moves nothing and reports the end instead; the
    // list of moves below holds 1000 only once.
    press(host->mouse);
    EXPECT_EQ(ends, std::vector<bool>{true});
    for (int step = 0; step < 5; ++step)
        wait(100);
    EXPECT_EQ(ends, std::vector<bool>{true}) << "repeats never report the end";
    release(host->mouse);

    host->mouse = Point(3, 5);
    press(host->mouse);
    // The press gives 990, the first 200 ms bring no step, and the two waits of 100 ms give 980
    // and 970.
    wait(200);
    wait(100);
    wait(100);
    release(host->mouse);
    EXPECT_EQ(moves, (std::vector<int>{1000, 990, 980, 970}));
}

TEST_F(ScrollBarTest, DraggingTheThumbKeepsTheGrabPointUnderThePointer)
{
    bar->setRange({0, 1000}, 0, 100);
    press(Point(15, 5)); // 5 px into the thumb
    EXPECT_TRUE(bar->isThumbGrabbed());
    move(Point(15 + 91, 5));
    EXPECT_EQ(bar->getPosition(), 500); // 1000 × 91 / 182
    // This point and the next lie off the bar. The capture taken by the press still brings them
    // here, and the position is held within the range.
    move(Point(400, 5));
    EXPECT_EQ(bar->getPosition(), 1000);
    move(Point(-50, 5));
    EXPECT_EQ(bar->getPosition(), 0);
    release(Point(-50, 5));
    EXPECT_FALSE(bar->isThumbGrabbed());
    EXPECT_EQ(frame->getCaptureWindow(), nullptr);
    EXPECT_FALSE(frame->hasTimer(1u)) << "a thumb drag starts no repeat";
}

TEST_F(ScrollBarTest, WheelMovesByPositionsOrByThumbPixels)
{
    struct Case {
        bool byPosition;
        int delta;
        std::uint32_t flags;
        int wanted;
    };
    // With a page of 100, a notch of -120 adds 40 positions. Ten notches at once add 400, as one
    // notch does with ShiftFlag, and CommandFlag cuts the step to 13. By thumb pixels a notch is 3
    // pixels: 94 / 182 × 1000 gives 516, and 88 / 182 × 1000 = 483.5 rounds to 484.
    for (const Case c : {Case{true, -120, 0, 540}, Case{true, -120, UI::Frame::ShiftFlag, 900},
             Case{true, -120, UI::Frame::CommandFlag, 513}, Case{true, 120, 0, 460}, Case{true, -1200, 0, 900},
             Case{false, -120, 0, 516}, // thumb from 91 to 94 px of 182
             Case{false, 120, 0, 484}}) {
        bar->setRange({0, 1000}, 500, 100);
        bar->setWheelByPosition(c.byPosition);
        EXPECT_TRUE(frame->dispatchMouseEvent(UI::Frame::MouseWheel, Point(100, 5), c.flags, c.delta));
        EXPECT_EQ(bar->getPosition(), c.wanted) << c.delta << " flags " << c.flags << " by position " << c.byPosition;
    }
}

TEST_F(ScrollBarTest, WithoutARangeArrowsOnlyReportTheEndsAndNothingMoves)
{
    // A minimum above the maximum means no range, and the position 7 is dropped for 0.
    bar->setRange({1, 0}, 7, 100);
    EXPECT_EQ(bar->getPosition(), 0);
    EXPECT_TRUE(press(Point(3, 5)));
    release(Point(3, 5));
    press(Point(215, 5));
    release(Point(215, 5));
    EXPECT_EQ(ends, (std::vector<bool>{false, true}));
    EXPECT_EQ(frame->getCaptureWindow(), nullptr);
    frame->dispatchMouseEvent(UI::Frame::MouseWheel, Point(100, 5), 0, -120);
    press(Point(100, 5));
    move(Point(150, 5));
    EXPECT_TRUE(moves.empty());

    // One position: a press still captures, and the release frees the mouse.
    bar->setRange({5, 5}, 5, 100);
    press(Point(100, 5));
    EXPECT_EQ(frame->getCaptureWindow(), bar);
    release(Point(100, 5));
    EXPECT_EQ(frame->getCaptureWindow(), nullptr);
    EXPECT_TRUE(moves.empty());
}

TEST_F(ScrollBarTest, ABarDeletedWhileRepeatingStopsCleanly)
{
    bar->setRange({0, 1000}, 0, 100);
    host->mouse = Point(160, 5);
    press(host->mouse);
    wait(200);
    // The delay has run out by now, so the next tick would be a repeat. Deleting the bar has to
    // end both the capture and the repeat, or the waits below would act on a dead object.
    delete bar;
    EXPECT_EQ(frame->getCaptureWindow(), nullptr);
    wait(100);
    wait(100);
    release(host->mouse);
    EXPECT_EQ(moves, std::vector<int>{100});
}

class SimpleScrollBarTest : public WidgetTest::HeadlessWidgetHost {
protected:
    // Paints just the given window, on black, into a picture that starts at the frame's origin. A
    // bar at x = 20 is therefore also found at x = 20 in the picture.
    std::shared_ptr<UI::DIBits> paint(UI::Window& window, float scale)
    {
        const Rect area = window.getAbsoluteRect();
        UI::MemoryDrawContext context(String("paint"));
        // The edges are inclusive, so the size is the last index plus one.
        context.resize(UI::Size(area.right + 1, area.bottom + 1), scale);
        context.drawRect(Rect(0, area.right, 0, area.bottom), 1, 0xFF000000u, 255);
        UI::Window::paintWindow(context, &window);
        return context.copyToBitmap();
    }
    /// Whether the pixel at logical (x, y) has the colour, within 1 per channel (smoothing at 2x).
    static bool near(const UI::DIBits& bits, float scale, int x, int y, std::uint32_t colour)
    {
        // Logical coordinates grow with the scale: (6, 20) reads pixel (12, 40) at 2x. The alpha
        // byte takes no part in the comparison.
        const std::uint32_t p = bits.row(static_cast<int>(y * scale))[static_cast<int>(x * scale)];
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF)) > 1)
                return false;
        return true;
    }
};

TEST_F(SimpleScrollBarTest, IsTwelvePixelsThickAndActsOnlyThroughTrackAndThumb)
{
    auto* vertical = new UI::SimpleScrollBar(frame.get(), nullptr, String("v"), 1);
    auto* horizontal = new UI::SimpleScrollBar(frame.get(), nullptr, String("h"), 0);
    vertical->setRect(0, 0, 40, 100);
    horizontal->setRect(50, 0, 100, 40);
    EXPECT_EQ(vertical->getWidth(), 12);
    EXPECT_EQ(vertical->getHeight(), 100);
    EXPECT_EQ(horizontal->getHeight(), 12);
    // 3 pixels stay free at each side and 2 at each end, which leaves 6 by 96.
    EXPECT_EQ(vertical->getTrackRect(), Rect(3, 8, 2, 97));
    EXPECT_EQ(horizontal->getTrackRect(), Rect(2, 97, 3, 8));

    std::vector<bool> ends;
    vertical->endReachedSignal().connect(nullptr, [&](bool atEnd) { ends.push_back(atEnd); });
    vertical->setRange({0, 100000}, 0, 10);
    // 10 × 96 / 100011 is far below one pixel, so the minimum length of 12 applies.
    EXPECT_EQ(vertical->getThumbLengthPx(), 12) << "a very long range keeps a thumb that can be grabbed";
    click(Point(5, 0));
    click(Point(5, 99));
    EXPECT_TRUE(ends.empty()) << "the bar's ends are no arrows";
}

TEST_F(SimpleScrollBarTest, DrawsTrackAndThumbInPaletteColoursOrTheirFallbacks)
{
    auto* bar = new UI::SimpleScrollBar(frame.get(), nullptr, String("v"), 1);
    bar->setRect(0, 0, 12, 100);
    bar->setRange({0, 96}, 0, 96); // thumb: half of the 96-pixel track
    // 96 × 96 / (97 + 96) = 47.75 rounds to 48. The thumb covers rows 2 to 49, so row 20 samples
    // the thumb and row 80 the bare track.
    ASSERT_EQ(bar->getThumbLengthPx(), 48);
    auto* empty = new UI::SimpleScrollBar(frame.get(), nullptr, String("empty"), 1);
    empty->setRect(20, 0, 12, 100);
    empty->setRange({1, 0}, 0, 10);

    for (const float scale : {1.0f, 2.0f}) {
        // Each round needs a fresh palette: the colours set further down would otherwise still be
        // there for the fallback checks at 2x.
        canvas->setPalette(std::make_unique<UI::Palette>());
        auto bits = paint(*bar, scale);
        EXPECT_TRUE(near(*bits, scale, 6, 20, 0x7F7F7Fu)) << "thumb fallback at " << scale << "x";
        EXPECT_TRUE(near(*bits, scale, 6, 80, 0xD5D5D5u)) << "track fallback at " << scale << "x";
        EXPECT_TRUE(near(*bits, scale, 1, 50, 0u)) << "the sides stay clear";
        auto emptyBits = paint(*empty, scale);
        EXPECT_TRUE(near(*emptyBits, scale, 26, 20, 0xD5D5D5u)) << "no range: only the track";

        // The palette's alpha byte does not count; the window's alpha does.
        canvas->setPaletteColor(String("SliderColor"), 0x20336699u);
        canvas->setPaletteColor(String("SliderHandleColor"), 0x00FF8800u);
        bits = paint(*bar, scale);
        EXPECT_TRUE(near(*bits, scale, 6, 20, 0xFF8800u));
        EXPECT_TRUE(near(*bits, scale, 6, 80, 0x336699u));
        WidgetTest::savePicture(*bits, scale == 1.0f ? "scroll-bar-1x" : "scroll-bar-2x");
    }
}

} // namespace
