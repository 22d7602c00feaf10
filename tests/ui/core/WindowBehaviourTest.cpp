/*
 * Drives a real Frame through a fake host and compares what comes back: invalidated rectangles,
 * registered drag types, signals and return values. The fixture builds the frame first and
 * attaches the host to it, and the tests then add windows to that frame and act on them.
 * Rectangles are written left, right, top, bottom with both ends included, so a window 10 wide at
 * 0 covers 0 to 9. The cursor, screen query and design hooks are process-wide, so a test that
 * installs one empties it again before it ends.
 */
#include "FakeHostWindow.h"

#include "base/AutomationServer.h"
#include "ui/core/Design.h"
#include "ui/core/DialogBase.h"
#include "ui/core/DragInfo.h"
#include "ui/core/PropertyTypes.h"
#include "ui/core/Window.h"
#include "ui/draw/DIBSection.h"
#include "ui/draw/DrawContext.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using UI::Frame;
using UI::Point;
using UI::Rect;
using UI::Window;

class WindowBehaviour : public ::testing::Test {
protected:
    // Places the window through setRect, which reports dirty areas to the host, so a test that
    // compares rectangles first calls invalidations() to drop what the setup caused. A null parent
    // puts the window directly in the frame.
    Window* window(Window* parent, const char* name, int x, int y, int width, int height)
    {
        auto* made = new Window(frame.get(), parent, String(name));
        made->setRect(x, y, width, height);
        return made;
    }
    /// What the host was told since the last call.
    std::vector<Rect> invalidations()
    {
        // Swapping with an empty vector hands over the list and clears the host's copy in one
        // step, so a second call with nothing in between returns an empty list.
        std::vector<Rect> told;
        told.swap(host.invalidated);
        return told;
    }

    // Must stay declared before host, which is built from *frame. Members are destroyed in reverse
    // order, so the host goes while the frame still exists.
    std::unique_ptr<Frame> frame
        = std::make_unique<Frame>(nullptr, nullptr, nullptr, Point(), String("test"), Rect(0, 199, 0, 199));
    UITest::FakeHostWindow host{*frame};
};

TEST_F(WindowBehaviour, MovesInvalidateBothPlacesOrTheirUnion)
{
    auto* w = window(nullptr, "w", 0, 0, 10, 10);
    invalidations();
    // The same rectangle again is no move, so nothing may be reported.
    w->setRect(0, 0, 10, 10);
    EXPECT_TRUE(invalidations().empty());
    // The old place, 0 to 9, and the new one, 50 to 59, lie apart, so two rectangles are reported,
    // the old one first.
    w->setRect(50, 0, 10, 10);
    EXPECT_EQ(invalidations(), (std::vector<Rect>{{0, 9, 0, 9}, {50, 59, 0, 9}}));
    // Here 50 to 59 and 55 to 64 overlap, so a single rectangle from 50 to 64 covers both.
    w->setRect(55, 0, 10, 10);
    EXPECT_EQ(invalidations(), (std::vector<Rect>{{50, 64, 0, 9}}));
}

TEST_F(WindowBehaviour, HidingUnderAHiddenParentNotifiesButInvalidatesNothing)
{
    auto* parent = window(nullptr, "parent", 0, 0, 50, 50);
    auto* child = window(parent, "child", 0, 0, 10, 10);
    std::vector<bool> signals;
    child->visibilitySignal().connect([&](bool visible) { signals.push_back(visible); });
    parent->hide();
    invalidations();
    // The child's own visibility still changes, so its signal fires once with false. No area is
    // reported because the hidden parent already keeps the child off the screen.
    child->hide();
    EXPECT_TRUE(invalidations().empty());
    EXPECT_EQ(signals, std::vector<bool>{false});
    // Only when asked does a hidden window mark its area.
    child->invalidate({}, false, true);
    // The empty rectangle argument stands for the whole window, here 10 by 10. The third argument
    // is what lets a hidden window through.
    EXPECT_EQ(invalidations(), (std::vector<Rect>{{0, 9, 0, 9}}));
}

TEST_F(WindowBehaviour, InvalidatedRectanglesAreClippedToTheWindowUnlessInFrameCoordinates)
{
    auto* w = window(nullptr, "w", 20, 20, 10, 10);
    invalidations();
    // In window coordinates 5 to 50 is cut to the window's last pixel, 9, and then shifted by its
    // position: 5 + 20 = 25 and 9 + 20 = 29.
    w->invalidate(Rect(5, 50, 5, 50), false);
    // With true the rectangle is already in frame coordinates and passes unchanged, although it
    // lies wholly outside the window at 20 to 29.
    w->invalidate(Rect(0, 4, 0, 4), true);
    EXPECT_EQ(invalidations(), (std::vector<Rect>{{25, 29, 25, 29}, {0, 4, 0, 4}}));
}

TEST_F(WindowBehaviour, DisablingClearsFocusOnlyForTheFocusedWindowItself)
{
    auto* parent = window(nullptr, "parent", 0, 0, 50, 50);
    auto* child = window(parent, "child", 0, 0, 10, 10);
    child->setFocus();
    // The focus is on the child, not on the parent being disabled, so it stays where it is.
    parent->setEnabled(false);
    EXPECT_EQ(frame->getFocusWindow(), child);
    // Now the focused window itself is disabled. The frame drops its focus window, and the parent
    // in turn no longer reports focus inside it.
    child->setEnabled(false);
    EXPECT_EQ(frame->getFocusWindow(), nullptr);
    EXPECT_FALSE(parent->hasFocusWithin());
}

TEST_F(WindowBehaviour, TextSettersActOnlyOnRegisteredStringProperties)
{
    auto* w = window(nullptr, "w", 0, 0, 10, 10);
    // A plain window has a tool tip property but no "Text" property, so setText changes nothing
    // and says so by returning false. Once AddProperty has registered "Text" as a string, the same
    // call succeeds.
    EXPECT_FALSE(w->setText(String("hello")));
    EXPECT_TRUE(w->setToolTip(String("tip")));
    EXPECT_EQ(w->getToolTip(), String("tip"));
    w->AddProperty<String>(String("Text"), UI::PropertyType::kString, String());
    EXPECT_TRUE(w->setText(String("hello")));
    EXPECT_EQ(w->getText(), String("hello"));

    auto* inner = window(w, "inner", 0, 0, 5, 5);
    // The inner window has no tip of its own, so getToolTip answers with the tip of its composite
    // owner.
    inner->setCompositeOwner(w);
    EXPECT_EQ(inner->getToolTip(), String("tip"));
}

TEST_F(WindowBehaviour, HelpLayoutKeyAndColourFollowTheirProperties)
{
    auto* w = window(nullptr, "w", 0, 0, 10, 10);
    EXPECT_TRUE(w->hasHelpLayoutKey()); // registered as an empty text
    w->SetValue<String>(String("HelpLayoutKey"), String("Help_Tune"));
    EXPECT_EQ(w->getHelpLayoutKey(), String("Help_Tune"));
    // hasHelpLayoutKey asks whether the property exists, not whether it holds text, so going back
    // to an empty string still gives true.
    w->SetValue<String>(String("HelpLayoutKey"), String());
    EXPECT_TRUE(w->hasHelpLayoutKey());

    invalidations();
    // Writing the property directly must have the effects of a colour change: getColor sees the
    // new value and the window is invalidated exactly once.
    w->SetValue<unsigned>(String("Color"), 0xFF123456u);
    EXPECT_EQ(w->getColor(), 0xFF123456u);
    EXPECT_EQ(invalidations().size(), 1u);
}

TEST_F(WindowBehaviour, MetricsGrowWithZerosAndNotifyOnlyWhenAsked)
{
    // Records metricChanged calls, so that a silent change can be told from a notified one.
    class MetricWindow : public Window {
    public:
        using Window::Window;
        void metricChanged(unsigned index, int value) override { calls.emplace_back(index, value); }
        std::vector<std::pair<unsigned, int>> calls;
    };
    auto* w = new MetricWindow(frame.get(), nullptr, String("m"));
    // Writing index 5 of an empty list grows it to six entries and fills 0 to 4 with zero. The
    // false argument suppresses metricChanged.
    w->setMetric(5, 7, false);
    EXPECT_EQ(w->getMetrics(), (std::vector<std::int32_t>{0, 0, 0, 0, 0, 7}));
    EXPECT_TRUE(w->calls.empty());
    w->setMetric(1, 3, true);
    EXPECT_EQ(w->calls, (std::vector<std::pair<unsigned, int>>{{1, 3}}));
}

// Collects a reply in one map from name to int, with booleans stored as 1 or 0, so a test can
// compare the whole answer at once. Floats, strings and errors are dropped and would go unnoticed
// by such a comparison.
class RecordingResponse : public TestAutomation::AutomationResponse {
public:
    void setBool(bool value, const char* name) override { values[name] = value ? 1 : 0; }
    void setInt(int value, const char* name) override { values[name] = value; }
    void setUInt(unsigned value, const char* name) override { values[name] = static_cast<int>(value); }
    void setFloat(float, const char*) override { }
    void setString(const char*, const char*) override { }
    void setError(const char*) override { }
    bool hasError() override { return false; }
    std::map<std::string, int> values;
};

TEST_F(WindowBehaviour, AutomationInfoReportsTheWindowsOwnFlags)
{
    auto* parent = window(nullptr, "parent", 10, 10, 50, 50);
    auto* child = window(parent, "child", 5, 6, 7, 8);
    parent->hide();
    RecordingResponse reply;
    EXPECT_TRUE(child->handleAutomationQuery(String("Info"), {}, reply));
    // Screen positions add up through the parent: 10 + 5 = 15 and 10 + 6 = 16. "visible" is 1
    // although the parent is hidden, because it reports the child's own flag. The maps are
    // compared whole, so an extra integer or boolean in the reply fails the test too.
    EXPECT_EQ(reply.values,
        (std::map<std::string, int>{{"screen-x", 15}, {"screen-y", 16}, {"width", 7}, {"height", 8}, {"visible", 1},
            {"enabled", 1}, {"focused", 0}}));
    EXPECT_FALSE(child->handleAutomationQuery(String("Other"), {}, reply));
}

TEST_F(WindowBehaviour, ScaleChangesReachChildrenBeforeParents)
{
    std::vector<std::string> order;
    class Noting : public Window {
    public:
        Noting(Frame* frame, Window* parent, const char* name, std::vector<std::string>& order)
            : Window(frame, parent, String(name))
            , order_(order)
        {
        }
        void scaleFactorChanged() override { order_.push_back(getName().c_str()); }

    private:
        // Refers to a vector local to the test body, which ends before the fixture's frame does,
        // so no scale change may be delivered to these windows after the body returns.
        std::vector<std::string>& order_;
    };
    auto* top = new Noting(frame.get(), nullptr, "top", order);
    new Noting(frame.get(), top, "first", order);
    new Noting(frame.get(), top, "second", order);
    // Paints once at the initial scale. The order list is compared whole at the end, so this paint
    // must not notify any window.
    frame->paint(true);
    host.setScale(2.0f);
    frame->invalidate(Rect(0, 0, 0, 0), false);
    frame->paint(true);
    // Children come before their parent, and among siblings the later one comes first.
    EXPECT_EQ(order, (std::vector<std::string>{"second", "first", "top"}));
}

TEST_F(WindowBehaviour, DropsGoToTheDeepestVisibleWindowThatAcceptsAnOfferedType)
{
    auto* panel = window(nullptr, "panel", 0, 0, 100, 100);
    auto* target = window(panel, "target", 0, 0, 50, 50);
    auto* hiddenTarget = window(panel, "hidden", 0, 0, 50, 50);
    target->setDragTypes({String("image/png")});
    hiddenTarget->setDragTypes({String("image/png"), String("text/plain")});
    hiddenTarget->hide();
    // The host is given the union of the types of both windows. Hiding a window does not withdraw
    // its types.
    EXPECT_EQ(host.dragTypes, (std::set<String>{String("image/png"), String("text/plain")}));

    UI::Native::DragInfo drag;
    drag.allowedOperations = UI::Native::DragInfo::Copy | UI::Native::DragInfo::Move;
    // Only the hidden window accepts text, so the drag finds no taker even though the type is
    // registered with the host.
    drag.offeredTypes = {String("text/plain")};
    std::uint32_t operation = 0;
    EXPECT_FALSE(frame->dragEnter(Point(10, 10), drag, operation));

    drag.offeredTypes = {String("image/png")};
    // Both windows cover this point and accept the type, but the hidden one is skipped. With copy
    // and move both allowed, the answer is copy.
    EXPECT_TRUE(frame->dragEnter(Point(10, 10), drag, operation));
    EXPECT_EQ(frame->getDropTarget(), target);
    EXPECT_EQ(operation, UI::Native::DragInfo::Copy);

    delete target; // the frame must forget a drop target that goes away
    EXPECT_EQ(frame->getDropTarget(), nullptr);
    // The hidden window still lists both types, so the host's set stays the same until that window
    // is deleted as well.
    EXPECT_EQ(host.dragTypes, (std::set<String>{String("image/png"), String("text/plain")}));
    delete hiddenTarget;
    EXPECT_TRUE(host.dragTypes.empty());
}

// A dialog that handles Escape and any mouse press, and opens up the transition setter for tests.
// Its hideDialog only counts calls and changes no state, so a test sees when the frame asks a
// dialog to hide.
class TestDialog : public UI::Dialog::Base {
public:
    TestDialog(Frame* frame, bool modal)
        : Base(frame, nullptr, String("dialog"))
    {
        setModal(modal);
    }
    void hideDialog() override { ++hideCalls; }
    bool handleKey(std::uint32_t key, std::uint32_t, bool) override { return key == Frame::kEscapeKey; }
    bool handleKeyUp(std::uint32_t, std::uint32_t) override { return false; }
    bool mouseDown(Point, std::uint32_t) override { return true; }
    void setState(Transition state) { setTransition(state); }
    int hideCalls = 0;
};

TEST_F(WindowBehaviour, AModalDialogTakesTheMouseAndTransitionsDropIt)
{
    class Clickable : public Window {
    public:
        using Window::Window;
        bool mouseDown(Point, std::uint32_t) override { return ++clicks, true; }
        int clicks = 0;
    };
    auto* below = new Clickable(frame.get(), nullptr, String("below"));
    below->setRect(0, 0, 200, 200);
    auto* dialog = new TestDialog(frame.get(), true);
    dialog->setRect(50, 50, 20, 20);
    frame->setDialog(dialog);
    dialog->setState(UI::Dialog::Base::Transition::Visible);

    // The point is outside the dialog, which covers 50 to 69. A modal dialog keeps such a click
    // from the window below, so the click is reported as unhandled instead of falling through.
    EXPECT_FALSE(frame->dispatchMouseEvent(Frame::LeftDown, Point(5, 5), 0, 0));
    EXPECT_TRUE(frame->dispatchMouseEvent(Frame::LeftDown, Point(55, 55), 0, 0));
    EXPECT_EQ(below->clicks, 0);
    EXPECT_TRUE(frame->dispatchKeyEvent(Frame::KeyDown, Frame::kEscapeKey, 0, 0, false));

    // While hiding, the dialog stays current in the frame but gets neither mouse nor keys. The
    // click does not fall through to the window below either, whose mouseDown would have answered
    // true.
    dialog->setState(UI::Dialog::Base::Transition::Hiding);
    EXPECT_FALSE(frame->dispatchMouseEvent(Frame::LeftDown, Point(55, 55), 0, 0));
    EXPECT_FALSE(frame->dispatchKeyEvent(Frame::KeyDown, Frame::kEscapeKey, 0, 0, false));

    int closed = 0;
    frame->dialogClosedSignal().connect([&] { ++closed; });
    // Closing clears the current dialog and fires the signal, but does not delete the dialog,
    // which is used again below.
    frame->dialogClosed(dialog);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(frame->getDialog(), nullptr);

    frame->setDialog(dialog);
    auto* second = new TestDialog(frame.get(), false);
    // Replacing a current dialog asks the old one to hide. The count of 1 also shows that
    // dialogClosed above did not call hideDialog.
    frame->setDialog(second);
    EXPECT_EQ(dialog->hideCalls, 1);
    delete second; // a destroyed dialog must not stay current
    EXPECT_EQ(frame->getDialog(), nullptr);
}

TEST_F(WindowBehaviour, TheRootWindowFollowsTheFrameAndRefusesARival)
{
    auto* root = window(nullptr, "root", 3, 3, 10, 10);
    auto* rival = window(nullptr, "rival", 0, 0, 10, 10);
    // The root window's own rectangle is replaced by that of the frame, and it follows later frame
    // resizes.
    frame->setRootWindow(root);
    EXPECT_EQ(root->getRect(), Rect(0, 199, 0, 199));
    // While a root is set, another window is ignored. Passing null clears the root.
    frame->setRootWindow(rival);
    EXPECT_EQ(frame->getRootWindow(), root);
    frame->setFrameRect(Rect(0, 299, 0, 99));
    EXPECT_EQ(root->getRect(), Rect(0, 299, 0, 99));
    frame->setRootWindow(nullptr);
    EXPECT_EQ(frame->getRootWindow(), nullptr);
}

} // namespace

namespace {

// Stands in for the platform's pointer query, so that a test decides where the pointer is by
// setting position.
class PointerAt final : public UI::Native::ScreenQueries {
public:
    UI::Point mouseScreenLocation() const override { return position; }
    bool isCapsLockOn() const override { return false; }
    UI::Point position;
};

TEST_F(WindowBehaviour, TheDeepestWindowWithItsOwnCursorOwnsThePointer)
{
    PointerAt pointer;
    UI::Native::ScreenQueries::install(&pointer);
    std::vector<UI::Cursor> shown;
    UI::Cursor::setApplier([&](const UI::Cursor& cursor) { shown.push_back(cursor); });
    // The current cursor is shared state, so the test starts from a known one.
    UI::Cursor::setArrow();

    const UI::Cursor beam(UI::Cursor::Type::IBeam);
    const UI::Cursor hand(UI::Cursor::Type::PointingHand);
    auto* outer = window(nullptr, "outer", 0, 0, 100, 100);
    auto* inner = window(outer, "inner", 10, 10, 20, 20);
    pointer.position = Point(15, 15);
    // The pointer at 15, 15 is inside the inner window, which covers 10 to 29, so its cursor is
    // applied at once without a mouse event.
    inner->setCursor(hand);
    outer->setCursor(beam); // the pointer is over the inner window, whose cursor wins
    EXPECT_EQ(UI::Cursor::current(), hand);

    frame->mouseEntered();
    // At 50, 50 only the outer window is under the pointer, so its beam takes over.
    frame->dispatchMouseEvent(Frame::MouseMove, Point(50, 50), 0, 0);
    EXPECT_EQ(UI::Cursor::current(), beam);
    frame->dispatchMouseEvent(Frame::CursorUpdate, Point(15, 15), 0, 0);
    EXPECT_TRUE(UI::Cursor::current().isArrow()); // a cursor update is answered with the arrow

    const std::size_t before = shown.size();
    UI::Cursor::setArrow(); // already current: the platform is not asked again
    EXPECT_EQ(shown.size(), before);

    // Both hooks refer to locals of this test, shown and pointer, and must be removed before those
    // go out of scope.
    UI::Cursor::setApplier(nullptr);
    UI::Native::ScreenQueries::install(nullptr);
}

} // namespace

namespace {

/// Design mode that is live from the start, takes every left click and draws a white overlay.
class LiveDesign : public UI::Design {
public:
    explicit LiveDesign(Frame& frame)
        : Design(frame)
    {
        setLive(true);
    }
    bool onMouse(int kind, Point, std::uint32_t, int) override { return kind == Frame::LeftDown; }
    void drawOverlay(UI::DrawContext& context) override { context.drawRect(Rect(0, 0, 0, 0), 1, 0xFFFFFFFFu, 255); }
};

TEST(FrameDesign, LiveDesignModeSeesClicksFirstAndDrawsOverTheWindows)
{
    UI::Design::setFactory([](Frame& frame) { return std::make_unique<LiveDesign>(frame); });
    Frame frame(nullptr, nullptr, nullptr, Point(), String("design"), Rect(0, 9, 0, 9));
    // The frame has already asked the factory for its design in the constructor, so the
    // process-wide factory can be cleared here and later frames are unaffected.
    UI::Design::setFactory(nullptr);
    UITest::FakeHostWindow host(frame);
    class Counting : public Window {
    public:
        using Window::Window;
        bool mouseDown(Point, std::uint32_t) override { return ++clicks, true; }
        int clicks = 0;
    };
    auto* window = new Counting(&frame, nullptr, String("w"));
    window->setRect(0, 0, 10, 10);
    EXPECT_TRUE(frame.dispatchMouseEvent(Frame::LeftDown, Point(1, 1), 0, 0));
    // The design took the click, which is why the dispatch returned true although the window saw
    // nothing.
    EXPECT_EQ(window->clicks, 0);
    frame.paint(true);
    // The overlay covers the single pixel at 0, 0. The mask leaves out the top byte, so only the
    // colour is compared.
    EXPECT_EQ(host.context().getDIBSection()->getPixels()[0] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(frame.getDesign()->getCaptureRect(), Rect(0, 9, 0, 9));
}

} // namespace

namespace {

TEST(FrameDesign, TheDesignAidSeesFramesItMayWorkOnAndTakesItsFreezeKey)
{
    std::vector<Frame*> entered;
    std::vector<Frame*> gone;
    UI::DesignAidLink link;
    link.pointerEntered = [&](Frame& frame) { entered.push_back(&frame); };
    link.freezeKey
        = [](UI::Frame&, int type, std::uint32_t key, char, std::uint32_t, bool) { return type == 0 && key == 'F'; };
    link.frameGoingAway = [&](Frame& frame) { gone.push_back(&frame); };
    UI::DesignAidLink::install(link);
    {
        // The inner scope destroys both frames while the link is still installed, since
        // frameGoingAway could not be recorded after it is removed.
        Frame open(nullptr, nullptr, nullptr, Point(), String("open"), Rect(0, 9, 0, 9));
        Frame closed(nullptr, nullptr, nullptr, Point(), String("closed"), Rect(0, 9, 0, 9));
        UITest::FakeHostWindow host(open);
        // Disabling design at run time keeps the aid from hearing about the pointer entering this
        // frame. Its destruction is still reported, hence the count of 2 at the end.
        closed.setRuntimeDesignDisabled(true);
        open.mouseEntered();
        closed.mouseEntered();
        EXPECT_EQ(entered, std::vector<Frame*>{&open});
        EXPECT_TRUE(open.dispatchKeyEvent(Frame::KeyDown, 'F', 0, 0, false));
        EXPECT_FALSE(open.dispatchKeyEvent(Frame::KeyDown, 'G', 0, 0, false));
        EXPECT_FALSE(open.isKeyboardNavigation()); // a key the aid took is no keyboard navigation
    }
    UI::DesignAidLink::install({});
    EXPECT_EQ(gone.size(), 2u);
}

} // namespace
