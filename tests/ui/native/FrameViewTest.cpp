/*
 * Drives host windows with scripted pointer, key, timer and close events and checks what reaches
 * the frame, the handlers and the host. Posted events wait until pump() turns the loop, so a test
 * posts first, then pumps, then compares. Several tests also watch the token: callbacks into the
 * UI have to run while it is held, which shows as a nesting count above 0. Rects are given as
 * left, right, top, bottom with the last pixel included.
 */
#include "HeadlessEditor.h"

#include "ui/core/Frame.h"
#include "ui/native/HVFrameView.h"
#include "ui/native/HVWindowDelegates.h"
#include "ui/native/KeyboardMessageHandler.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

using NativeTest::HeadlessEditor;
using Platform::WindowEvent;
using UI::Point;
using UI::Rect;
using UI::Native::HostWindowStyle;
using UI::Native::SystemHostWindow;

namespace {

/// A frame that takes every mouse event itself and notes it, with the token's nesting at the time.
class RecordingFrame final : public UI::Frame {
public:
    // Keeps a reference to the token, so the frame must not be used after the token has gone.
    RecordingFrame(UI::Canvas* canvas, UI::CanvasUICodeToken& token)
        : Frame(canvas, nullptr, nullptr, Point(), String("Recording"), Rect())
        , token_(token)
    {
    }
    // Returning true marks the event as taken. The nesting has to be read inside this call, since
    // the token may have been left again by the time a test looks.
    bool filterMouseEvent(int kind, Point point, std::uint32_t flags, int wheel) override
    {
        events.emplace_back(kind, point, flags, wheel);
        // Once false it stays false, so one event outside the token is enough to fail the check.
        nestedUnderToken = nestedUnderToken && token_.getNestingCount() > 0;
        return true;
    }
    // Kind, point, flags and wheel delta, in the order in which the tests pick them with std::get.
    std::vector<std::tuple<int, Point, std::uint32_t, int>> events;
    bool nestedUnderToken = true;

private:
    UI::CanvasUICodeToken& token_;
};

class FrameView : public HeadlessEditor {
protected:
    /// An editor view embedded in the host's window at (10, 20), 821 x 641.
    std::unique_ptr<SystemHostWindow> embed(UI::Frame* frame = nullptr)
    {
        // Without a frame the window provides its own, which getFrame() returns. A test that
        // passes one creates it with new and leaves it to the window.
        auto window = std::make_unique<SystemHostWindow>(canvas.get(), String("Editor"), frame, &settings);
        HostWindowStyle style;
        // 830 - 10 + 1 = 821 wide and 660 - 20 + 1 = 641 high.
        window->createPopup(nullptr, parentView(), String("Editor"), Rect(10, 830, 20, 660), false, true, style, false);
        pump();
        return window;
    }
    WindowEvent pointer(WindowEvent::Type type, int x, int y, std::uint8_t button = WindowEvent::LeftButton,
        std::uint32_t modifiers = 0, int clickCount = 0)
    {
        WindowEvent event;
        event.type = type;
        event.x = x;
        event.y = y;
        event.button = button;
        event.modifiers = modifiers;
        event.clickCount = clickCount;
        return event;
    }
};

std::vector<int> kindsOf(const RecordingFrame& frame)
{
    std::vector<int> kinds;
    for (const auto& e : frame.events)
        kinds.push_back(std::get<0>(e));
    return kinds;
}

} // namespace

TEST_F(FrameView, TheParityOfTheClickCountDecidesDoubleClicks)
{
    auto* frame = new RecordingFrame(canvas.get(), *token);
    auto window = embed(frame);
    auto& native = *window->getNativeWindow();
    // The presses state no click count of their own, yet come out as a series: the first and third
    // arrive as kind 0, the second and fourth as kind 2, a double click.
    for (int i = 0; i < 4; ++i)
        system.post(native, pointer(WindowEvent::Type::ButtonDown, 5, 6));
    pump();
    EXPECT_EQ(kindsOf(*frame), (std::vector<int>{0, 2, 0, 2}));
    EXPECT_EQ(std::get<1>(frame->events[0]), Point(5, 6)) << "points are in the view, y from the top";
    EXPECT_TRUE(frame->nestedUnderToken);
}

// The press decides. Once Control has turned a left press into a right one, kind 3, the release is
// sent as kind 4 even though Control is up by then; otherwise the frame would see a right press
// that doesn't end.
TEST_F(FrameView, ControlClicksBecomeRightClicksUpToTheirRelease)
{
    const std::uint32_t control = Platform::ModifierControl;
    const std::uint32_t shift = Platform::ModifierShift;
    // The flags add up: 0x1C for the double click with Control and Shift is 0x04, seen with the
    // right button, plus 0x08 for Control and 0x10 for Shift. One event may give several results,
    // as the motion in the right drag gives kinds 6 and 8, or none, as the middle button does.
    const struct {
        std::vector<WindowEvent> in;
        std::vector<std::pair<int, std::uint32_t>> out;
        const char* what;
    } cases[] = {
        {{pointer(WindowEvent::Type::ButtonDown, 1, 1, WindowEvent::LeftButton, control, 1),
             pointer(WindowEvent::Type::ButtonUp, 1, 1, WindowEvent::LeftButton, 0)},
            {{3, 0x0C}, {4, 0x04}}, "released after Control"},
        {{pointer(WindowEvent::Type::ButtonDown, 1, 1, WindowEvent::LeftButton, control | shift, 2)}, {{5, 0x1C}},
            "a Control double click"},
        {{pointer(WindowEvent::Type::ButtonDown, 1, 1, WindowEvent::LeftButton, shift, 1),
             pointer(WindowEvent::Type::ButtonUp, 1, 1, WindowEvent::LeftButton, shift)},
            {{0, 0x10}, {1, 0x10}}, "Shift stays a left click"},
        {{pointer(WindowEvent::Type::ButtonDown, 1, 1, WindowEvent::LeftButton, Platform::ModifierOption, 1)},
            {{0, 0x00}}, "Option is not among the flags"},
        {{pointer(WindowEvent::Type::ButtonDown, 1, 1, WindowEvent::RightButton, Platform::ModifierCommand, 1),
             pointer(WindowEvent::Type::Motion, 2, 2, WindowEvent::NoButton),
             pointer(WindowEvent::Type::ButtonUp, 2, 2, WindowEvent::RightButton)},
            {{3, 0x24}, {6, 0x04}, {8, 0x00}, {4, 0x04}}, "a right drag"},
        {{pointer(WindowEvent::Type::ButtonDown, 1, 1, WindowEvent::MiddleButton, 0, 1)}, {}, "the middle button"},
    };
    // Each row gets a new frame and window, so a press left unreleased in one row can't affect the
    // next.
    for (const auto& c : cases) {
        auto* frame = new RecordingFrame(canvas.get(), *token);
        auto window = embed(frame);
        for (const auto& event : c.in)
            system.post(*window->getNativeWindow(), event);
        pump();
        std::vector<std::pair<int, std::uint32_t>> got;
        for (const auto& e : frame->events)
            got.emplace_back(std::get<0>(e), std::get<2>(e));
        EXPECT_EQ(got, c.out) << c.what;
        window->destroy(true);
    }
}

TEST_F(FrameView, WheelNotchesKeepTheirDelta)
{
    auto* frame = new RecordingFrame(canvas.get(), *token);
    auto window = embed(frame);
    // 240 stays one event with its full delta and isn't split into two notches of 120.
    for (int delta : {120, -120, 240}) {
        WindowEvent wheel = pointer(WindowEvent::Type::Wheel, 3, 4, WindowEvent::NoButton);
        wheel.wheelDelta = delta;
        system.post(*window->getNativeWindow(), wheel);
    }
    pump();
    ASSERT_EQ(frame->events.size(), 3u);
    EXPECT_EQ(std::get<3>(frame->events[0]), 120);
    EXPECT_EQ(std::get<3>(frame->events[1]), -120);
    EXPECT_EQ(std::get<3>(frame->events[2]), 240);
    EXPECT_EQ(std::get<0>(frame->events[0]), 7);
}

namespace {

// The return value and the handled flag are separate switches because their effects differ: the
// flag keeps the later handler from seeing the key, the return value keeps it from the host.
struct RecordingKeyHandler final : UI::KeyboardMessageHandler {
    bool answer = false;
    bool markHandled = false;
    std::vector<std::tuple<int, int, unsigned, int>> seen;
    bool handleKeyboardMessage(
        int phase, int keyState, unsigned virtualKey, int character, unsigned, bool, bool* handled) override
    {
        // Noted before answering, so a key that the handler declines is recorded too.
        seen.emplace_back(phase, keyState, virtualKey, character);
        if (markHandled)
            *handled = true;
        return answer;
    }
};

} // namespace

TEST_F(FrameView, KeysPassBothHandlersAndWhatNobodyTakesReachesTheHost)
{
    auto window = embed();
    RecordingKeyHandler before;
    RecordingKeyHandler after;
    window->preKeyHandler = &before;
    window->postKeyHandler = &after;
    auto* native = nativeOf(*window);
    // One typed key is two messages, press and release, so each stage gets two entries. The
    // handlers see an upper case A with virtual key 65, while the host is given the lower case
    // letter that was typed.
    system.typeKey(*native, 'a');
    pump();
    EXPECT_EQ(before.seen, (std::vector<std::tuple<int, int, unsigned, int>>{{0, 0, 65, 'A'}, {0, 1, 65, 'A'}}));
    EXPECT_EQ(after.seen.size(), 2u);
    ASSERT_EQ(native->getForwardedKeys().size(), 2u);
    EXPECT_EQ(native->getForwardedKeys()[0].character, 'a');

    // Marked handled but answered false: the later stages skip it, the host still gets it.
    before.markHandled = true;
    after.seen.clear();
    system.typeKey(*native, 'b');
    pump();
    EXPECT_TRUE(after.seen.empty());
    // Two from the first key and two from this one.
    EXPECT_EQ(native->getForwardedKeys().size(), 4u);

    // Now answered true as well, so the host gets nothing more and its count stays at 4.
    before.answer = true;
    system.typeKey(*native, 'c');
    pump();
    EXPECT_EQ(native->getForwardedKeys().size(), 4u);
}

TEST_F(FrameView, CustomEventsFromAnotherThreadArriveOnceInOrderOnTheMainThread)
{
    auto window = embed();
    std::vector<unsigned long> ids;
    std::vector<std::thread::id> threads;
    window->setCustomEventHandler(
        [&](unsigned long id, unsigned long data) {
            // Packs both values into one number, so one comparison covers them: id 3 with data 7
            // gives 3007.
            ids.push_back(id * 1000 + data);
            threads.push_back(std::this_thread::get_id());
            return 0ul;
        },
        {});
    // Fetched before the thread starts, so the poster needs only this pointer and doesn't touch
    // the window object.
    void* view = window->getNativeView();
    std::thread poster([view] {
        for (unsigned id = 0; id < 50; ++id)
            UI::Native::postCustomEvent(view, nullptr, 1238721, id, reinterpret_cast<void*>(std::uintptr_t{7}));
    });
    // By now the 50 posts are done, and the list is still empty because delivery waits for this
    // thread's loop.
    poster.join();
    EXPECT_TRUE(ids.empty()) << "nothing runs before the loop turns";
    pump();
    ASSERT_EQ(ids.size(), 50u);
    for (unsigned id = 0; id < 50; ++id)
        EXPECT_EQ(ids[id], id * 1000 + 7);
    for (auto thread : threads)
        EXPECT_EQ(thread, std::this_thread::get_id());

    // Still queued when the window is destroyed, so the next turn meets an event whose view is
    // gone and must not call the handler.
    UI::Native::postCustomEvent(view, nullptr, 1238721, 99, nullptr);
    window->destroy(true);
    pump();
    EXPECT_EQ(ids.size(), 50u) << "an event for a view that went is dropped";
}

/// A token that takes a lock, as the instance's takes its UI section, which a host thread may hold directly.
class LockingToken final : public UI::CanvasUICodeToken {
public:
    // Public, so that a thread can hold the section without entering the token.
    std::mutex section;

protected:
    // A std::mutex can't be locked twice by one thread, so it is taken on the outermost entry and
    // not on nested ones. It also has to be unlocked by the thread that locked it.
    void onFirstEnter() override { section.lock(); }
    void onLastLeave() override { section.unlock(); }
};

TEST_F(FrameView, AreasMarkedFromAHostThreadAreDrawnUnderTheSectionTheyWereMarkedIn)
{
    auto locking = std::make_shared<LockingToken>();
    // Installed before the window is made, so that the window works under this token from the
    // start.
    canvas->setUICodeToken(locking);
    auto window = embed();
    window->getFrame()->setPaintEnabled(false);
    UI::Native::HVFrameView* view = window->getView();
    std::atomic<bool> done{false};
    // A host's request on its own thread holds the section while the editor marks what changed.
    std::thread host([&] {
        // 3000 rounds with pauses of at least 50 microseconds take 150 ms or more, which gives
        // marks and turns of the loop many chances to overlap.
        for (int i = 0; i < 3000; ++i) {
            {
                // Takes the mutex itself, so the token's nesting count doesn't show that the
                // section is held.
                std::lock_guard held(locking->section);
                view->setNeedsDisplayInRect(Rect(i % 50, i % 50 + 10, 0, 10));
            }
            // Sleeps with the section free, so that the main thread gets its turn to draw.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        done = true;
    });
    // Drawing goes on here while the other thread marks. If each side waited for a lock that the
    // other holds, the test would hang in this loop.
    while (!done)
        pump();
    host.join();
    // Draws the marks made after the last turn of the loop above.
    pump();

    // The last mark was drawn: nothing waits any more, so a new mark is drawn at the next turn.
    auto* native = nativeOf(*window);
    // The new colour makes the next drawing visible: if an earlier mark still counted as waiting,
    // the new one would bring no drawing and the pixel would keep its old colour.
    window->getFrame()->setBackgroundColor(checked_value<std::uint32_t>(0xFF204060u));
    {
        // Here the section is entered through the token, which takes the same mutex.
        UI::ScopedUICode code(locking.get());
        view->setNeedsDisplayInRect(Rect(0, 9, 0, 9));
    }
    pump();
    std::vector<std::uint32_t> shown;
    ASSERT_TRUE(native->readPixels(0, 0, 1, 1, shown));
    EXPECT_EQ(shown[0], 0xFF204060u);
}

TEST_F(FrameView, ClosingAnEmbeddedViewTearsItDownCompletely)
{
    auto window = embed();
    // Started so that close() has a running timer to stop.
    window->setTimerInterval(33);
    bool wentAway = false;
    window->goingAway.connect([&](UI::Native::HostWindow*) { wentAway = true; });
    window->close();
    EXPECT_TRUE(wentAway);
    EXPECT_FALSE(window->isTimerRunning());
    EXPECT_EQ(window->getNativeView(), nullptr);
    EXPECT_EQ(window->getFrame()->getNativeView(), nullptr) << "the frame is detached";
    EXPECT_TRUE(system.getStack().size() == 1u) << "only the host's own window is left";
}

TEST_F(FrameView, AHostDestroyingItsWindowFirstTakesOurSideDownUnderTheToken)
{
    auto window = embed();
    // -1 tells a signal that didn't come from one that came without the token.
    int nesting = -1;
    window->goingAway.connect([&](UI::Native::HostWindow*) { nesting = token->getNestingCount(); });
    // Destroys the parent, so the teardown starts from the host's side and not through close().
    hostParent.reset();
    pump();
    EXPECT_GT(nesting, 0);
    EXPECT_EQ(window->getNativeView(), nullptr);
    // Entries and exits balance: nothing stays held after the teardown.
    EXPECT_EQ(token->getNestingCount(), 0);
}

TEST_F(FrameView, TheCloseHandshakeLetsAHandlerVeto)
{
    for (bool veto : {true, false}) {
        auto window = makeHostWindow("Tool");
        window->open(
            nullptr, nullptr, String("Tool"), Rect(10, 409, 20, 319), false, true, HostWindowStyle(), false, false);
        int closings = 0;
        // A handler refuses by setting the flag during this signal; the closing signal is then not
        // sent.
        window->closeRequested.connect([&] { window->closeVetoed = veto; });
        window->closing.connect([&](UI::Native::HostWindow* which) {
            EXPECT_EQ(which, window.get());
            ++closings;
        });
        system.requestClose(*window->getNativeWindow());
        pump();
        EXPECT_EQ(closings, veto ? 0 : 1);
        // The view is still there exactly when the close was refused.
        EXPECT_EQ(window->getNativeView() != nullptr, veto);
    }
}

TEST_F(FrameView, OneSecondOfTheEditorTimerTicksThirtyTimes)
{
    auto window = embed();
    int ticks = 0;
    window->timerCallback = [](void* count) { ++*static_cast<int*>(count); };
    window->timerCallbackData = &ticks;
    window->setTimerInterval(33);
    window->setTimerInterval(10); // a running timer keeps its first interval
    // 100 steps of 10 ms. At 33 ms a second holds 1000 / 33 = 30 whole intervals; had the second
    // interval taken effect, there would be about 100 ticks.
    for (int ms = 0; ms < 1000; ms += 10)
        advance(10);
    EXPECT_GE(ticks, 30);
    EXPECT_LE(ticks, 31);
}

TEST_F(FrameView, ATickInsideTheTimerCallbackIsSkippedWhole)
{
    auto window = embed();
    // The callback gets a single pointer, so the window and the counter travel together.
    struct Nest {
        SystemHostWindow* window;
        int calls = 0;
    } nest{window.get()};
    window->timerCallback = [](void* data) {
        auto* n = static_cast<Nest*>(data);
        ++n->calls;
        // Enters the timer again while the first tick is still running. If onTimer() didn't skip
        // this call, the two would call each other without end.
        n->window->onTimer(); // as a nested loop would
    };
    window->timerCallbackData = &nest;
    window->onTimer();
    EXPECT_EQ(nest.calls, 1);
}

TEST_F(FrameView, TheHostWindowShowsTheFramePixels)
{
    auto window = embed();
    window->getFrame()->setBackgroundColor(checked_value<std::uint32_t>(0xFF336699u));
    window->getFrame()->setPaintEnabled(true);
    // The rect includes column 820 and row 640 and so covers the whole 821 x 641 view.
    window->getFrame()->invalidate(Rect(0, 820, 0, 640), false);
    pump();
    auto* native = nativeOf(*window);
    ASSERT_EQ(native->getWidth(), 821);
    ASSERT_EQ(native->getHeight(), 641);
    std::vector<std::uint32_t> shown;
    ASSERT_TRUE(native->readPixels(0, 0, 821, 641, shown));
    // Counts all 526261 pixels, so a missed row or column at the edge fails as well.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 0xFF336699u), 821 * 641);

    // Without painting the view shows the background colour over what is exposed.
    window->getFrame()->setBackgroundColor(checked_value<std::uint32_t>(0xFF102030u));
    window->getFrame()->setPaintEnabled(false);
    // Called directly, so no turn of the loop is needed before the pixel is read.
    window->getView()->drawRect(Rect(0, 9, 0, 9));
    ASSERT_TRUE(native->readPixels(0, 0, 1, 1, shown));
    EXPECT_EQ(shown[0], 0xFF102030u);
}

TEST_F(FrameView, AScaleChangeMakesTheWholeFrameDirty)
{
    auto window = embed();
    // With painting off, the dirty areas are still listed after the pump for the check below.
    window->getFrame()->setPaintEnabled(false);
    pump();
    system.setScaleFactor(*window->getNativeWindow(), 2.0f);
    pump();
    const auto& dirty = window->getFrame()->getDirtyRects();
    ASSERT_FALSE(dirty.empty());
    // In the frame's own units: a scale of 2 doesn't double the rect.
    EXPECT_EQ(dirty.back(), Rect(0, 820, 0, 640));
}

TEST_F(FrameView, ResizingAViewKeepsToTheContentLimits)
{
    // Fractions are cut off, 200.7 giving 200. A minimum of 400 raises 200 to 400, but a maximum
    // of 350 wins over it. A window that isn't resizable takes the size as given, without the
    // limits. An empty limit sets no bound.
    const struct {
        double width, height;
        checked_value<int> minWidth, maxWidth;
        bool resizable;
        UI::Size result;
    } cases[] = {
        {200.7, 100.2, {}, {}, true, {200, 100}},
        {200, 100, checked_value<int>(400), {}, true, {400, 100}},
        {200, 100, checked_value<int>(400), checked_value<int>(350), true, {350, 100}},
        {200, 100, checked_value<int>(400), {}, false, {200, 100}},
    };
    for (const auto& c : cases) {
        auto window = embed();
        window->minWidth = c.minWidth;
        window->maxWidth = c.maxWidth;
        window->setResizable(c.resizable, true);
        window->getView()->setFrameSize(c.width, c.height);
        EXPECT_EQ(window->getView()->getSize(), c.result) << c.width << " x " << c.height;
        // The frame has to follow the size the view ended up with, not the one asked for.
        EXPECT_EQ(window->getFrame()->getSize(), c.result);
    }
}

TEST_F(FrameView, FullScreenNoticesReachTheirHandlersUnderTheToken)
{
    auto window = makeHostWindow("Tool");
    window->open(
        nullptr, nullptr, String("Tool"), Rect(10, 409, 20, 319), false, true, HostWindowStyle(), false, false);
    // One entry for each toggle. There is no pump before the check, so the notices must come
    // during the calls.
    std::vector<int> nesting;
    window->fullScreenChanged.connect([&] { nesting.push_back(token->getNestingCount()); });
    window->toggleFullScreen();
    window->toggleFullScreen();
    ASSERT_EQ(nesting.size(), 2u);
    EXPECT_GT(nesting[0], 0);
    EXPECT_GT(nesting[1], 0);
}

TEST_F(FrameView, LiveResizingKeepsToTheLimitsWithTheMaximumWinning)
{
    auto window = makeHostWindow("Tool");
    window->open(
        nullptr, nullptr, String("Tool"), Rect(10, 409, 20, 319), false, true, HostWindowStyle(), false, false);
    UI::Native::HVWindowDelegate delegate(window.get());
    // The delegate works in outer sizes while the limits are for the content, so outer() adds the
    // window's borders to both the size asked for and the one expected.
    const Platform::FrameExtents e = system.getFrameExtents(Platform::NativeWindow::Kind::Titled);
    const auto outer = [&](int w, int h) { return UI::Size(w + e.left + e.right, h + e.top + e.bottom); };
    // The minimum lies above the maximum, and a width of 500 comes out as 200, not 300. The height
    // of 100 has no limit here and stays.
    window->minWidth = 300;
    window->maxWidth = 200;
    EXPECT_EQ(delegate.windowWillResize(outer(500, 100)), outer(200, 100));
    window->maxWidth = {};
    // With the maximum gone the minimum applies and raises 100 to 300.
    EXPECT_EQ(delegate.windowWillResize(outer(100, 100)), outer(300, 100));
    window->setResizable(false, false);
    // A window that can't be resized answers with its present outer size, whatever is asked.
    EXPECT_EQ(delegate.windowWillResize(outer(900, 900)), window->getFrameRect().size());
}

TEST_F(FrameView, KeysGoToTheKeyForwardViewOnlyWhenItIsAnotherWindow)
{
    auto first = makeHostWindow("First");
    auto second = makeHostWindow("Second");
    for (auto* w : {first.get(), second.get()})
        w->open(nullptr, nullptr, w->GetName(), Rect(10, 409, 20, 319), false, true, HostWindowStyle(), false, false);
    RecordingKeyHandler firstKeys;
    RecordingKeyHandler secondKeys;
    first->preKeyHandler = &firstKeys;
    second->preKeyHandler = &secondKeys;

    // A key typed in the first window now goes to the second one's handler, as press and release,
    // and the first one's handler sees nothing.
    first->setKeyForwardView(second->getNativeView(), false);
    system.typeKey(*first->getNativeWindow(), 'x');
    pump();
    EXPECT_TRUE(firstKeys.seen.empty());
    EXPECT_EQ(secondKeys.seen.size(), 2u);

    // Naming its own view amounts to no forwarding: the key takes the normal path to the window's
    // own handler instead of being sent to the same window again.
    first->setKeyForwardView(first->getNativeView(), false);
    system.typeKey(*first->getNativeWindow(), 'x');
    pump();
    EXPECT_EQ(firstKeys.seen.size(), 2u);
}
