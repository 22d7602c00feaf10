/*
 * Checks how a scroll view of 100 by 100 pixels fits in its content, its bars and its children.
 * The scroll offset is what ties them together: the wheel, the bars and direct calls change it,
 * the view keeps it inside the content, and the children are placed and hidden by it. In a free
 * layout the test sets the content size, while a stack works it out from its entries.
 */
#include "WidgetTestHost.h"

#include "ui/core/WindowCreators.h"
#include "ui/widgets/BasicWidgets.h"
#include "ui/widgets/ScrollView.h"
#include "ui/widgets/SimpleScrollBar.h"

#include <vector>

using UI::Point;
using UI::ScrollView;

namespace {

/// Views in the frame at (0, 0), with the plain 12-pixel bars the canvas makes for them.
class ScrollViewTest : public WidgetTest::HeadlessWidgetHost {
protected:
    ScrollViewTest()
    {
        UI::registerBasicWidgets();
        canvas->windowCreators = UI::WindowCreators::getDefault();
    }
    ScrollView* makeView(int stack, int horizontalPolicy, int verticalPolicy)
    {
        return new ScrollView(frame.get(), nullptr, String("view"), stack, horizontalPolicy, verticalPolicy, nullptr,
            nullptr, checked_value<unsigned>());
    }
    // The window is only a child of the view at first; it becomes a scrolled entry when a test
    // inserts it.
    UI::Window* child(ScrollView* view, int width, int height)
    {
        auto* window = new UI::Window(frame.get(), view, String("child"));
        window->setRect(0, 0, width, height);
        return window;
    }
    static bool shows(UI::Window* bar) { return bar && bar->isVisible(); }
};

TEST_F(ScrollViewTest, BarsShowWhereTheContentNeedsThemAndTakeRoomFromEachOther)
{
    struct Case {
        int horizontalPolicy, verticalPolicy, contentWidth, contentHeight;
        bool horizontal, vertical;
    };
    // Policy 0 shows a bar when the content overflows, 1 keeps it hidden and 2 always shows it. A
    // bar takes 12 pixels, which can make the other one necessary: content 95 wide and 300 high
    // needs the vertical bar, only 88 columns remain, and so the horizontal bar appears too.
    // Content 88 wide still fits beside it.
    for (const Case c :
        {Case{0, 0, 100, 100, false, false}, Case{0, 0, 300, 100, true, true}, Case{0, 0, 95, 300, true, true},
            Case{0, 0, 88, 300, false, true}, Case{0, 0, 95, 95, false, false}, Case{2, 0, 100, 100, true, true},
            Case{1, 0, 300, 100, false, false}, Case{0, 2, 90, 50, true, true}, Case{1, 1, 500, 500, false, false}}) {
        ScrollView* view = makeView(ScrollView::FreeLayout, c.horizontalPolicy, c.verticalPolicy);
        view->setContentSize(c.contentWidth, c.contentHeight);
        view->relayout();
        const auto label = ::testing::Message()
            << c.horizontalPolicy << "/" << c.verticalPolicy << " content " << c.contentWidth << "x" << c.contentHeight;
        EXPECT_EQ(shows(view->getHorizontalScrollBar()), c.horizontal) << label;
        EXPECT_EQ(shows(view->getVerticalScrollBar()), c.vertical) << label;
        if (c.horizontal && c.vertical) {
            // With both bars shown each one stops at 87, which leaves a corner of 12 by 12 free.
            EXPECT_EQ(view->getHorizontalScrollBar()->getRect(), UI::Rect(0, 87, 88, 99)) << label;
            EXPECT_EQ(view->getVerticalScrollBar()->getRect(), UI::Rect(88, 99, 0, 87)) << label;
        }
        delete view;
    }
}

TEST_F(ScrollViewTest, OffsetsStayInsideTheContentAndChildrenFollowThem)
{
    ScrollView* view = makeView(ScrollView::FreeLayout, ScrollView::Never, ScrollView::Never);
    view->setContentSize(100, 500);
    // The largest offset is content less view, 500 - 100 = 400, and a negative one becomes 0.
    view->setScrollPosition(Point(-5, 10000));
    EXPECT_EQ(view->getScrollOffset(), Point(0, 400));

    UI::Window* near = child(view, 50, 30);
    UI::Window* far = child(view, 50, 30);
    view->insertChild(0, near, Point(10, 380), true);
    view->insertChild(2, far, Point(0, 0), true);
    EXPECT_EQ(view->getEntryCount(), 1u) << "an index past the count is ignored";
    view->insertChild(1, far, Point(0, 0), true);
    EXPECT_EQ(near->getRect().left, 10);
    // 380 - 400 = -20, so 10 of the child's 30 rows are in view.
    EXPECT_EQ(near->getRect().top, -20) << "partly inside: shown whole, clipped by drawing";
    EXPECT_TRUE(near->isVisible());
    EXPECT_FALSE(far->isVisible());

    view->scrollToChild(far);
    EXPECT_EQ(view->getScrollOffset(), Point(0, 0));
    EXPECT_TRUE(far->isVisible());
    EXPECT_FALSE(near->isVisible());
    // The child's own setting wins over its position: it lies in view at row 0 and still hides.
    view->setChildVisible(far, false);
    EXPECT_FALSE(far->isVisible());

    delete far;
    EXPECT_EQ(view->getEntryCount(), 1u) << "a destroyed child leaves the entries";
}

TEST_F(ScrollViewTest, ScrollingARectIntoViewMovesTheLeastAmount)
{
    ScrollView* view = makeView(ScrollView::FreeLayout, ScrollView::Never, ScrollView::Never);
    view->setContentSize(100, 1000);
    struct Case {
        int offset, first, last, wanted;
    };
    // An offset of 300 shows rows 300 to 399. A rect already inside moves nothing, one above is
    // brought to the top, and one below to the bottom: 450 - 99 = 351. A rect taller than the view
    // moves only until it fills it, so 150..350 stops at 350 - 99 = 251 and 420..600 at 420, while
    // 250..450 fills it already.
    for (const Case c : {Case{300, 320, 350, 300}, Case{300, 250, 280, 250}, Case{300, 150, 350, 251},
             Case{300, 420, 450, 351}, Case{300, 420, 600, 420}, Case{300, 250, 450, 300}}) {
        view->setScrollPosition(Point(0, c.offset));
        view->scrollRectIntoView(0, 0, c.first, c.last);
        EXPECT_EQ(view->getScrollOffset().y, c.wanted) << c.first << ".." << c.last << " from " << c.offset;
    }
}

TEST_F(ScrollViewTest, TheWheelAndTheBarMoveTheViewTogether)
{
    ScrollView* view = makeView(ScrollView::FreeLayout, ScrollView::Never, ScrollView::WhenNeeded);
    view->setContentSize(88, 1000);
    std::vector<Point> heard;
    view->wheelSignal().connect(nullptr, [&](Point offset) { heard.push_back(offset); });

    EXPECT_TRUE(frame->dispatchMouseEvent(UI::Frame::MouseWheel, Point(30, 30), 0, -120));
    EXPECT_EQ(view->getScrollOffset(), Point(0, 40)) << "a notch is 40 positions of the bar";
    EXPECT_EQ(view->getVerticalScrollBar()->getPosition(), 40);
    EXPECT_EQ(heard, std::vector<Point>{Point(0, 40)});

    view->passCtrlShiftWheel = true;
    EXPECT_FALSE(view->mouseWheel(Point(30, 30), -120, UI::Frame::ControlFlag | UI::Frame::ShiftFlag));
    EXPECT_EQ(view->getScrollOffset(), Point(0, 40));

    // Dragging the thumb to the track's end shows the content's end.
    UI::ScrollBar* bar = view->getVerticalScrollBar();
    // One pixel into the thumb, so the press grabs it instead of paging the track. The view and
    // its bar start at the frame's top, so rows in the bar are also rows in the frame.
    const int thumbAt = bar->getTrackRect().top + bar->getThumbOffset() + 1;
    press(Point(93, thumbAt));
    // Row 150 is past the end of the bar, so the position stops at its maximum of 1000 - 100 =
    // 900.
    move(Point(93, 150));
    release(Point(93, 150));
    EXPECT_EQ(view->getScrollOffset(), Point(0, 900));
}

TEST_F(ScrollViewTest, StacksPlaceTheirEntriesEndToEndAndSplittersResizeThem)
{
    ScrollView* view = makeView(ScrollView::VerticalStack, ScrollView::Never, ScrollView::WhenNeeded);
    UI::Window* a = child(view, 10, 50);
    UI::Window* splitter = child(view, 10, 4);
    UI::Window* b = child(view, 10, 30);
    // The two values are the smallest and the largest height that the splitter may give this
    // entry.
    view->insertSizedChild(0, a, checked_value<int>(20), checked_value<int>(70));
    view->insertSizedChild(1, splitter, {}, {});
    view->insertSizedChild(2, b, {}, {});
    // The height is 50 + 4 + 30; the width is the view's, not the 10 of the children.
    EXPECT_EQ(view->getContentSize(), UI::Size(100, 84));
    EXPECT_EQ(b->getRect(), UI::Rect(0, 99, 54, 83)) << "full width, after A and the splitter";
    view->setContentSize(500, 500);
    EXPECT_EQ(view->getContentSize(), UI::Size(100, 84)) << "a stack sizes itself";

    struct Case {
        int moveBy, height;
    };
    // Each move starts where the last one left the splitter, and the height stays between 20 and
    // 70: 50 - 100 ends at 20, 20 + 30 at 50, and 50 + 100 at 70.
    for (const Case c : {Case{-100, 20}, Case{+30, 50}, Case{+100, 70}}) {
        view->onSplitterMoved(splitter, splitter->getRect().top + c.moveBy);
        EXPECT_EQ(a->getHeight(), c.height) << "moved by " << c.moveBy;
        EXPECT_EQ(splitter->getRect().top, c.height) << "the splitter follows";
    }
    // Taller than the view: the bar shows and the rows make room for it.
    EXPECT_TRUE(shows(view->getVerticalScrollBar()));
    // 70 + 4 + 30 = 104 rows do not fit into 100, so the bar takes 12 of the 100 columns.
    EXPECT_EQ(b->getWidth(), 88);
}

} // namespace
