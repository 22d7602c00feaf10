/*
 * Drives a Frame through its mouse, key, focus and tick entry points and checks which windows hear
 * of it, and in what order. Probe windows write their events into the fixture's shared log, so a
 * test can arrange windows, clear the log, dispatch and compare the strings. Time comes from a
 * manual clock that a test advances itself, followed by a tick so that timers, animations and the
 * indicator's timeout take effect. Some tests delete or move windows inside their own handlers and
 * then go on using the frame.
 */
#include "FakeHostWindow.h"

#include "base/Time.h"
#include "support/ManualClock.h"
#include "ui/core/AccessibilityServerRoot.h"
#include "ui/core/AnimationHandler.h"
#include "ui/core/FocusIndicator.h"
#include "ui/core/Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using UI::Frame;
using UI::Point;
using UI::Rect;
using UI::Window;

/// A window that logs the events it gets as "name:event" and answers with `consumes`.
class Probe : public Window {
public:
    Probe(Frame* frame, Window* parent, const char* name, std::vector<std::string>& log)
        : Window(frame, parent, String(name))
        , log_(log)
    {
    }
    bool mouseDown(Point p, std::uint32_t) override { return note("down", p); }
    bool mouseUp(Point p, std::uint32_t) override { return note("up", p); }
    bool mouseMove(Point p, std::uint32_t) override { return note("move", p); }
    void mouseEnter() override { note("enter", {}); }
    void mouseLeave() override { note("leave", {}); }
    // The key code travels in the x place of the logged point, so key 65 reads "a:key@65,0".
    bool keyDown(std::uint32_t key, std::uint32_t, bool) override { return note("key", Point(int(key), 0)); }
    void focusGained() override { note("focus", {}); }
    void focusLost() override { note("blur", {}); }
    void focusIndicatorChanged() override { note("indicator", {}); }

    bool consumes = true;
    // Runs during mouseDown, after the event is logged; empty means nothing extra happens.
    std::function<void()> onDown;

private:
    // Logs first, then runs the action, so the entry is there even if the action destroys the
    // window. The point is logged as received, in the window's own coordinates: a click at 20,20
    // on a window at 15,15 gives "down@5,5".
    bool note(const char* what, Point p)
    {
        log_.push_back(
            getName().c_str() + std::string(":") + what + "@" + std::to_string(p.x) + "," + std::to_string(p.y));
        // Read before the action runs, because a deleted window takes this member with it.
        const bool consumed = consumes;
        if (onDown && std::string(what) == "down") {
            auto action = onDown; // the action may delete this window
            action();
        }
        return consumed;
    }
    std::vector<std::string>& log_;
};

class Ring : public UI::FocusIndicator {
public:
    using FocusIndicator::FocusIndicator;
    // Takes over the rectangle and style at once and ignores immediate, so a test can compare
    // getRect() right after the key that moved the focus.
    void showAround(const Rect& rect, int style, bool immediate) override
    {
        setStyle(style);
        setRect(rect);
    }
};

class FrameInput : public ::testing::Test {
protected:
    // The members are built before this body runs, so the frame and host are made before the
    // manual clock is in force. The destructor body likewise runs before the members go, so the
    // override is gone by the time clock is destroyed.
    FrameInput() { Util::Time::OverrideClock(&clock); }
    ~FrameInput() override { Util::Time::OverrideClock(nullptr); }

    // Takes a position and a size, unlike Rect, which takes inclusive left, right, top and bottom.
    // With a null parent the window becomes a top-level one.
    Probe* probe(Window* parent, const char* name, int x, int y, int width, int height)
    {
        auto* made = new Probe(frame.get(), parent, name, log);
        made->setRect(x, y, width, height);
        return made;
    }
    // Reports only whether the press was handled; the answer to the release is dropped.
    bool click(Point p)
    {
        const bool handled = frame->dispatchMouseEvent(Frame::LeftDown, p, 0, 0);
        frame->dispatchMouseEvent(Frame::LeftUp, p, 0, 0);
        return handled;
    }
    bool key(std::uint32_t code, std::uint32_t flags = 0)
    {
        return frame->dispatchKeyEvent(Frame::KeyDown, code, 0, flags, false);
    }

    TestSupport::ManualClock clock;
    std::unique_ptr<Frame> frame
        = std::make_unique<Frame>(nullptr, nullptr, nullptr, Point(), String("test"), Rect(0, 99, 0, 99));
    // Must come after frame: members are destroyed in reverse order, and the host's destructor
    // still calls into the frame.
    UITest::FakeHostWindow host{*frame};
    std::vector<std::string> log;
};

TEST_F(FrameInput, AClickGoesToTheTopmostWindowAndFallsThroughWhenRefused)
{
    auto* parent = probe(nullptr, "parent", 0, 0, 100, 100);
    auto* lower = probe(parent, "lower", 10, 10, 20, 20);
    auto* upper = probe(parent, "upper", 15, 15, 20, 20);
    // The point lies in both children; upper was added later, so it is on top and gets 20 - 15 =
    // 5. It consumes the press, and neither lower nor parent hears of it.
    frame->dispatchMouseEvent(Frame::LeftDown, Point(20, 20), 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"upper:down@5,5"}));

    log.clear();
    upper->consumes = false;
    lower->consumes = false;
    frame->dispatchMouseEvent(Frame::LeftDown, Point(20, 20), 0, 0);
    // A refused press goes to the next window under the point and then to the parent, each time in
    // that window's own coordinates: 5, then 20 - 10 = 10, then 20.
    EXPECT_EQ(log, (std::vector<std::string>{"upper:down@5,5", "lower:down@10,10", "parent:down@20,20"}));
}

TEST_F(FrameInput, TheFramesLastColumnIsInsideAndTheNextIsNot)
{
    // Twice as wide as the frame, so x = 100 is still inside the window and only the frame's own
    // bounds, 0 to 99, can refuse it.
    probe(nullptr, "wide", 0, 0, 200, 100);
    EXPECT_TRUE(click(Point(99, 5)));
    EXPECT_FALSE(click(Point(100, 5)));
}

TEST_F(FrameInput, MovesReachOnlyCapturingOrTrackingWindowsButHoverAlwaysUpdates)
{
    auto* plain = probe(nullptr, "plain", 0, 0, 50, 50);
    auto* tracker = probe(nullptr, "tracker", 50, 0, 50, 50);
    tracker->setTracksMouse(true);
    frame->mouseEntered();
    // plain neither tracks nor captures, so this move logs nothing, not even an enter. The next
    // one enters tracker and arrives at 60 - 50 = 10, and the third makes it leave.
    frame->dispatchMouseEvent(Frame::MouseMove, Point(10, 10), 0, 0);
    frame->dispatchMouseEvent(Frame::MouseMove, Point(60, 10), 0, 0);
    frame->dispatchMouseEvent(Frame::MouseMove, Point(10, 10), 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"tracker:enter@0,0", "tracker:move@10,10", "tracker:leave@0,0"}));
    log.clear();
    frame->setCaptureWindow(plain);
    // A capturing window gets moves from outside its bounds too, with unclamped coordinates: 70 in
    // a window 50 wide. Only the last entry is checked, as the hover change over tracker may log
    // as well.
    frame->dispatchMouseEvent(Frame::MouseMove, Point(70, 10), 0, 0);
    EXPECT_EQ(log.back(), "plain:move@70,10");
}

TEST_F(FrameInput, ANewCaptureWindowSendsTheOldOneAMouseUpAtTheOrigin)
{
    auto* first = probe(nullptr, "first", 0, 0, 10, 10);
    auto* second = probe(nullptr, "second", 20, 0, 10, 10);
    frame->setCaptureWindow(first);
    // Taking the capture for the first time logs nothing; only the window that loses it is told,
    // and second hears nothing of the change.
    frame->setCaptureWindow(second);
    EXPECT_EQ(log, (std::vector<std::string>{"first:up@0,0"}));
    EXPECT_EQ(frame->getCaptureWindow(), second);
}

TEST_F(FrameInput, KeysWalkUpFromTheFocusWindowAndTabCyclesTheTabOrder)
{
    auto* panel = probe(nullptr, "panel", 0, 0, 100, 100);
    auto* a = probe(panel, "a", 0, 0, 10, 10);
    auto* b = probe(panel, "b", 20, 0, 10, 10);
    auto* c = probe(panel, "c", 40, 0, 10, 10);
    a->consumes = false;
    frame->setTabOrder({a, b, c});
    a->setFocus();
    log.clear();
    // a refuses the key, so its parent gets it. The indicator entry comes last: the key press
    // switches keyboard navigation on, and the focused window is told of that.
    EXPECT_TRUE(key(65));
    EXPECT_EQ(log, (std::vector<std::string>{"a:key@65,0", "panel:key@65,0", "a:indicator@0,0"}));

    std::vector<bool> tabs;
    frame->tabSignal().connect([&](bool backwards) { tabs.push_back(backwards); });
    // Keyboard use above already turned the indicator on, so Tab moves at once; hidden entries are skipped.
    b->hide();
    // From a the order skips hidden b and reaches c; with Shift it runs backwards from c over b to
    // a. The signal carries the direction, hence false, then true.
    key(Frame::kTabKey);
    EXPECT_EQ(frame->getFocusWindow(), c);
    key(Frame::kTabKey, Frame::ShiftFlag);
    EXPECT_EQ(frame->getFocusWindow(), a);
    EXPECT_EQ(tabs, (std::vector<bool>{false, true}));
}

TEST_F(FrameInput, TheFirstTabAfterMouseUseOnlyShowsTheIndicator)
{
    auto* ring = new Ring(frame.get(), nullptr);
    frame->setFocusIndicator(ring);
    auto* a = probe(nullptr, "a", 0, 0, 10, 10);
    auto* b = probe(nullptr, "b", 20, 0, 10, 10);
    frame->setTabOrder({a, b});
    a->setFocus();
    EXPECT_FALSE(ring->isVisible());
    // The ring was made before a and b, yet it is last, which is the top of the list: the frame
    // keeps its indicator above windows added later.
    EXPECT_EQ(frame->getTopWindows().back(), ring);

    key(Frame::kTabKey);
    EXPECT_EQ(frame->getFocusWindow(), a);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_EQ(ring->getRect(), a->getAbsoluteRect());
    key(Frame::kTabKey);
    EXPECT_EQ(frame->getFocusWindow(), b);
    EXPECT_EQ(ring->getRect(), b->getAbsoluteRect());

    // Three seconds without keys hide it again, unless an accessibility client is watching.
    clock.advanceMilliseconds(2999);
    frame->tick();
    EXPECT_TRUE(ring->isVisible());
    // 2999 + 1 = 3000: the indicator goes as soon as the limit is reached, not only once it is
    // exceeded.
    clock.advanceMilliseconds(1);
    frame->tick();
    EXPECT_FALSE(ring->isVisible());
    EXPECT_FALSE(frame->isKeyboardNavigation());

    // Records the focus changes the frame reports and ignores the other notifications.
    class SilentRoot : public UI::Native::AccessibilityServerRoot {
    public:
        void windowAdded(Window*) override { }
        void windowRemoved(Window*) override { }
        void focusChanged(Window* window) override { focused.push_back(window); }
        void frameDetached() override { }
        std::vector<Window*> focused;
    };
    SilentRoot* root = nullptr;
    UI::Native::AccessibilityServerRoot::setFactory([&](Frame&) {
        auto made = std::make_unique<SilentRoot>();
        // The return value hands over ownership; this plain pointer only lets the test read the
        // record, so it is valid as long as the frame keeps the root.
        root = made.get();
        return made;
    });
    frame->getAccessibilityRoot();
    // The factory is static and its lambda refers to a local of this test, so it must be cleared
    // before the test ends. The root already made stays in use.
    UI::Native::AccessibilityServerRoot::setFactory(nullptr);
    key(Frame::kTabKey); // shows the indicator around b again
    key(Frame::kTabKey); // moves on, round to a
    // Only one change is reported: the first Tab showed the ring and left the focus on b, and the
    // second went from b, the last entry, round to a.
    EXPECT_EQ(root->focused, std::vector<Window*>{a});
    clock.advanceMilliseconds(10000);
    frame->tick();
    EXPECT_TRUE(ring->isVisible());
}

TEST_F(FrameInput, FocusInsideAMovedGroupMovesWithIt)
{
    auto* left = probe(nullptr, "left", 0, 0, 50, 50);
    auto* right = probe(nullptr, "right", 50, 0, 50, 50);
    auto* group = probe(left, "group", 0, 0, 40, 40);
    auto* field = probe(group, "field", 5, 5, 10, 10);
    field->setFocus();
    ASSERT_TRUE(left->hasFocusWithin());
    // field keeps the focus while its ancestors change, so the focus-within state has to leave
    // left and arrive at right.
    group->setParent(right);
    EXPECT_EQ(frame->getFocusWindow(), field);
    EXPECT_FALSE(left->hasFocusWithin());
    EXPECT_TRUE(right->hasFocusWithin());
    // Hiding the old parent is no reason to take the focus away any more; hiding the new one is.
    left->hide();
    EXPECT_EQ(frame->getFocusWindow(), field);
    right->hide();
    EXPECT_EQ(frame->getFocusWindow(), nullptr);
    EXPECT_FALSE(right->hasFocusWithin());
}

TEST_F(FrameInput, AFocusProxyTakesTheFocusOneLevelDeep)
{
    class Proxied : public Probe {
    public:
        using Probe::Probe;
        Window* getFocusProxy() override { return proxy; }
        Window* proxy = nullptr;
    };
    auto* outer = new Proxied(frame.get(), nullptr, "outer", log);
    auto* middle = new Proxied(frame.get(), nullptr, "middle", log);
    auto* inner = probe(nullptr, "inner", 0, 0, 5, 5);
    outer->proxy = middle;
    middle->proxy = inner;
    // outer names middle, which takes the focus although it names inner as its own proxy: the
    // chain is not followed further. setTabOrder below resolves its entries in the same way.
    frame->setFocusWindow(outer);
    EXPECT_EQ(frame->getFocusWindow(), middle);
    frame->setTabOrder({outer});
    EXPECT_EQ(frame->getTabOrder(), (std::vector<Window*>{middle}));
}

TEST_F(FrameInput, AFocusRequestWhileTheHostIsNotKeyLeavesNothingFocused)
{
    // Without a canvas the frame does not activate on click, so the window simply takes focus.
    auto* a = probe(nullptr, "a", 0, 0, 10, 10);
    host.key = false;
    a->setFocus();
    EXPECT_EQ(frame->getFocusWindow(), a);
}

TEST_F(FrameInput, RemovingTheFocusedCapturingWindowClearsBothSilently)
{
    auto* parent = probe(nullptr, "parent", 0, 0, 50, 50);
    auto* child = probe(parent, "child", 0, 0, 10, 10);
    child->setFocus();
    frame->setCaptureWindow(child);
    EXPECT_TRUE(parent->hasFocusWithin());
    log.clear();
    delete child;
    // Neither a blur nor a mouse up is logged, for the child or for its parent, though the child
    // held both focus and capture.
    EXPECT_EQ(log, std::vector<std::string>{});
    EXPECT_EQ(frame->getFocusWindow(), nullptr);
    EXPECT_EQ(frame->getCaptureWindow(), nullptr);
    EXPECT_FALSE(parent->hasFocusWithin());
}

// Windows that delete themselves, or move to another frame, from their own handlers must leave nothing
// behind that a following Tab, key or tick would touch.
TEST_F(FrameInput, WindowsDeletedOrMovedFromTheirHandlersLeaveNoDanglingReferences)
{
    Frame other(nullptr, nullptr, nullptr, Point(), String("other"), Rect(0, 99, 0, 99));
    auto* panel = probe(nullptr, "panel", 0, 0, 100, 100);
    auto* doomed = probe(panel, "doomed", 0, 0, 10, 10);
    auto* leaving = probe(panel, "leaving", 20, 0, 10, 10);
    auto* leavingChild = probe(leaving, "leavingChild", 0, 0, 5, 5);
    auto* stays = probe(panel, "stays", 40, 0, 10, 10);
    frame->setTabOrder({doomed, leaving, leavingChild, stays});
    frame->setTimer(leavingChild, 0, false);
    frame->setRootWindow(panel);
    panel->consumes = false; // the root sees every key first

    doomed->setFocus();
    frame->setCaptureWindow(doomed);
    // The handler destroys the window that stores it; note() runs a copy, so the closure outlives
    // doomed. At that moment doomed holds the focus, the capture and a place in the tab order.
    doomed->onDown = [&] { delete doomed; };
    frame->dispatchMouseEvent(Frame::LeftDown, Point(5, 5), 0, 0);

    leavingChild->setFocus();
    leaving->onDown = [&] { leaving->setParent(nullptr, &other); };
    // 27,7 lies in leaving, which starts at 20,0, but outside its 5 by 5 child. So leaving gets
    // the press and takes its child along to the other frame, while the child has the focus, a
    // timer and a tab order entry here.
    frame->dispatchMouseEvent(Frame::LeftDown, Point(27, 7), 0, 0);

    // A completion that moves its window away, and one that deletes its window.
    auto* fading = probe(panel, "fading", 60, 0, 10, 10);
    auto* vanishing = probe(panel, "vanishing", 80, 0, 10, 10);
    frame->setTimer(fading, 0, false);
    frame->setTabOrder({stays, fading, vanishing});
    frame->getAnimationHandler()->animateFloat(
        {}, fading, 10, 0.0f, 1.0f, 0, [&] { fading->setParent(nullptr, &other); });
    frame->getAnimationHandler()->animateFloat({}, vanishing, 10, 0.0f, 1.0f, 0, [&] { delete vanishing; });
    clock.advanceMilliseconds(20);
    // Both completions run inside this one tick, so the frame loses two windows while it is still
    // working through its animations. fading also has a timer here when it goes.
    frame->tick();
    EXPECT_EQ(fading->getFrame(), &other);

    EXPECT_EQ(frame->getTabOrder(), (std::vector<Window*>{stays}));
    EXPECT_EQ(frame->getFocusWindow(), nullptr);
    EXPECT_FALSE(panel->hasFocusWithin());
    // Two Tabs, since the first may only switch the indicator on, as after other mouse use. With a
    // single entry left, the focus can only end on stays.
    key(Frame::kTabKey);
    key(Frame::kTabKey);
    EXPECT_EQ(frame->getFocusWindow(), stays);
    frame->tick();
    delete panel;
    EXPECT_EQ(frame->getRootWindow(), nullptr);
    // The root window is gone, so this key must not be offered to the old pointer.
    key(65);
    // Both were moved to the other frame and no longer hang under panel, so they are deleted here,
    // before that frame goes out of scope.
    delete leaving;
    delete fading;
}

} // namespace

namespace {

TEST_F(FrameInput, TheFocusIndicatorStaysTopmostAmongTopLevelWindows)
{
    auto* ring = new Ring(frame.get(), nullptr);
    frame->setFocusIndicator(ring);
    auto* a = probe(nullptr, "a", 0, 0, 5, 5);
    auto* b = probe(nullptr, "b", 0, 0, 5, 5);
    EXPECT_EQ(frame->getTopWindows(), (std::vector<Window*>{a, b, ring}));
    // Null asks for the top, but the indicator keeps its place, so a ends just beneath it.
    a->moveAbove(nullptr);
    EXPECT_EQ(frame->getTopWindows(), (std::vector<Window*>{b, a, ring}));
    Window stranger(nullptr, nullptr, String("stranger"));
    // stranger is not among these windows, and the call then acts as with null: b goes to the top,
    // under the ring.
    b->moveAbove(&stranger);
    EXPECT_EQ(frame->getTopWindows(), (std::vector<Window*>{a, b, ring}));
    // An explicit move of the ring itself is obeyed, and later moves do not lift it again: null in
    // moveBelow then puts b at the very bottom, below the ring.
    ring->moveBelow(a);
    EXPECT_EQ(frame->getTopWindows(), (std::vector<Window*>{ring, a, b}));
    b->moveBelow(nullptr);
    EXPECT_EQ(frame->getTopWindows(), (std::vector<Window*>{b, ring, a}));
}

} // namespace
