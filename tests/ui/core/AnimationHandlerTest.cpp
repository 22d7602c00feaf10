/*
 * Runs animations in a real frame against a hand-driven clock and checks what the windows end up
 * showing. A test starts an animation through handler(), then calls advance(), which moves the
 * clock first and ticks the handler once afterwards, so an expected value follows from the
 * milliseconds added since the start. Float animations reach a probe window through
 * animationValueChanged, which records them, while alpha, bounds and text are read back from the
 * window. The clock override is global state: the fixture installs it for the length of one test
 * and withdraws it again.
 */
#include "ui/core/AnimationHandler.h"
#include "base/Time.h"
#include "support/ManualClock.h"
#include "ui/core/Frame.h"
#include "ui/core/Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

using UI::AnimationHandler;
using UI::Rect;

namespace {

/// A window with a "Text" property that notes what the handler does to it.
class ProbeWindow : public UI::Window {
public:
    ProbeWindow(UI::Frame* frame, UI::Window* parent, const char* name)
        : UI::Window(frame, parent, String(name))
    {
        AddStyledProperty<String>(String("Text"), String("String"), String());
    }
    // The value is stored before onValue runs, so a callback that deletes or moves windows still
    // leaves this step counted in values.
    void animationValueChanged() override
    {
        values.push_back(getAnimationValue());
        if (onValue)
            onValue();
    }
    std::vector<float> values;
    std::function<void()> onValue;
};

class AnimationHandlerTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so the clock exists when its address is handed
    // over. The destructor body likewise runs before the members go, so the pointer is withdrawn
    // while the clock is still alive.
    AnimationHandlerTest() { Util::Time::OverrideClock(&clock); }
    ~AnimationHandlerTest() override { Util::Time::OverrideClock(nullptr); }

    void advance(long long ms)
    {
        clock.advanceMilliseconds(ms);
        handler().tick();
    }
    AnimationHandler& handler() { return *frame.getAnimationHandler(); }
    ProbeWindow* makeWindow(const char* name = "Probe") { return new ProbeWindow(&frame, nullptr, name); }

    TestSupport::ManualClock clock;
    UI::Frame frame{nullptr, nullptr, nullptr, UI::Point(), String("Frame"), Rect(0, 399, 0, 299)};
};

// A default tag is a group of its own and no wildcard: cancel(kNoTag) stops the untagged
// animations and leaves the tagged ones running.
const AnimationHandler::Tag kNoTag;

} // namespace

TEST_F(AnimationHandlerTest, InterpolationRoundsHalvesAwayFromZeroAndCapsAtTheTarget)
{
    // Elapsed time past the duration stays at the target, so 900 of 300 gives 255. With a duration
    // of 0 the from value comes back, 7 and not 3, so that case must not reach a division.
    struct Case {
        float from, to;
        std::uint64_t elapsed, duration;
        int expected;
    };
    // 255 * 150 / 300 = 127.5; 255 - 255 / 300 = 254.15; -10 + 5 * 0.5 = -7.5.
    for (const Case& c : {Case{0, 255, 150, 300, 128}, Case{255, 0, 1, 300, 254}, Case{0, 255, 300, 300, 255},
             Case{0, 255, 900, 300, 255}, Case{-10, -5, 50, 100, -8}, Case{7, 3, 0, 0, 7}})
        EXPECT_EQ(AnimationHandler::roundToInt(AnimationHandler::interpolate(c.from, c.to, c.elapsed, c.duration)),
            c.expected)
            << c.from << " -> " << c.to << " at " << c.elapsed << " of " << c.duration;
}

TEST_F(AnimationHandlerTest, AFadeRunsOnTheTickAndCompletesOnce)
{
    ProbeWindow* window = makeWindow();
    int completions = 0;
    // After the window come the duration, the from and to values, the id of an animation to wait
    // for (0 for none) and the completion. The from value is applied within the call, before any
    // tick.
    const auto id = handler().animateAlpha(kNoTag, window, 300, 0, 255, 0, [&] { ++completions; });
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(window->getLocalAlpha(), 0);
    advance(150);
    EXPECT_EQ(window->getLocalAlpha(), 128);
    // This makes 299 of 300 ms, the last moment at which the completion must still be pending.
    advance(149);
    EXPECT_EQ(completions, 0);
    advance(1);
    EXPECT_EQ(window->getLocalAlpha(), 255);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(handler().isRunning(id));
    advance(100);
    EXPECT_EQ(completions, 1);
    // The id is free again.
    EXPECT_EQ(handler().animateAlpha(kNoTag, window, 300, 255, 0), 1u);
    // The reused id 1 carries no time over from the finished fade: 1 ms of 300 gives 254.15,
    // rounded to 254.
    advance(1);
    EXPECT_EQ(window->getLocalAlpha(), 254);
}

TEST_F(AnimationHandlerTest, AFadeKeepsTimeAcrossTheThirtyTwoBitWrapOfTheClock)
{
    // Just short of 2^32 ms on the monotonic clock; the fade crosses the wrap of the 32-bit reading.
    const long long toWrap = (1ll << 32) - 100 - static_cast<long long>(Util::Time::GetSeconds() * 1000.0 + 0.5);
    // The clock now stands 100 ms before the wrap, so the first advance of 150 ends 50 ms beyond
    // it. Elapsed time must still come out as 150, which gives 127.5 and so 128.
    clock.advanceMilliseconds(toWrap);
    ProbeWindow* window = makeWindow();
    // The {} means that there is no completion, and the fade ends quietly. An empty std::function
    // passed explicitly counts as a completion and throws when its turn comes.
    handler().animateAlpha(kNoTag, window, 300, 0, 255, 0, {}, false, true);
    advance(150);
    EXPECT_EQ(window->getLocalAlpha(), 128);
    EXPECT_EQ(window->getAlpha(), 128);
    advance(150);
    EXPECT_EQ(window->getLocalAlpha(), 255);
    EXPECT_TRUE(handler().empty());
}

TEST_F(AnimationHandlerTest, ImmediateAnimationsApplyTheEndStateAndReturnNoId)
{
    ProbeWindow* window = makeWindow();
    int completions = 0;
    // With a duration of 0 the target is applied and the completion runs before the call returns.
    // The result 0 is never the id of a running animation, as ids start at 1.
    EXPECT_EQ(
        handler().animateBounds(kNoTag, window, 0, Rect(0, 9, 0, 9), Rect(20, 49, 30, 39), 0, [&] { ++completions; }),
        0u);
    EXPECT_EQ(window->getRect(), Rect(20, 49, 30, 39));
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(handler().empty());

    // Switched off, an animation of 500 ms behaves like one of zero length: the window receives
    // 1.0 alone and never sees the from value.
    handler().setAnimationsEnabled(false);
    EXPECT_EQ(handler().animateFloat(kNoTag, window, 500, 0.0f, 1.0f), 0u);
    EXPECT_EQ(window->values, (std::vector<float>{1.0f}));
    // The final true makes the animation run although animations are switched off. It gets a real
    // id and delivers its from value 0.0 at once.
    EXPECT_NE(handler().animateFloat(kNoTag, window, 500, 0.0f, 1.0f, 0, {}, true), 0u);
    EXPECT_EQ(window->values.back(), 0.0f);

    // A completion that is to be called but is empty fails as any empty handler does.
    EXPECT_THROW(handler().animateAlpha(kNoTag, window, 0, 0, 255, 0, std::function<void()>()), std::bad_function_call);
}

TEST_F(AnimationHandlerTest, RectanglesAndTextsStepTowardsTheirTargets)
{
    ProbeWindow* box = makeWindow("Box");
    ProbeWindow* label = makeWindow("Label");
    handler().animateBounds(kNoTag, box, 100, Rect(0, 9, 0, 9), Rect(100, 109, 0, 29));
    handler().animateText(kNoTag, label, 500, 0, 255, String(), String("Hello"));
    EXPECT_EQ(box->getRect(), Rect(0, 9, 0, 9));
    advance(25);
    // Each edge on its own: 100 * 0.25 = 25, 9 + 100 * 0.25 = 34, 9 + 20 * 0.25 = 14.
    EXPECT_EQ(box->getRect(), Rect(25, 34, 0, 14));
    // At 200 ms in all the box is past its 100 ms and rests at its target, while the label is
    // still under way. Its length grows from 0 to 5 bytes, and the bytes shown are the first ones
    // of the to text.
    advance(175);
    // 5 bytes * 200 / 500 = 2.
    EXPECT_EQ(label->getText(), String("He"));
    advance(300);
    EXPECT_EQ(label->getText(), String("Hello"));
    EXPECT_EQ(box->getRect(), Rect(100, 109, 0, 29));

    // Equal lengths: the to text stands whole from the first tick.
    handler().animateText(kNoTag, label, 500, 0, 255, String("abc"), String("xyz"));
    advance(1);
    EXPECT_EQ(label->getText(), String("xyz"));
}

TEST_F(AnimationHandlerTest, IdsAreTheSmallestFreeAndTagsCancelTheirOwnGroup)
{
    ProbeWindow* window = makeWindow();
    const AnimationHandler::Tag tagged(7u);
    EXPECT_EQ(handler().animateFloat(kNoTag, window, 100, 0, 1), 1u);
    EXPECT_EQ(handler().animateFloat(tagged, window, 100, 0, 1), 2u);
    EXPECT_EQ(handler().animateFloat(kNoTag, window, 100, 0, 1), 3u);
    // Finishing the middle animation opens a gap, and the next start must take id 2 rather than 4.
    handler().finish(2);
    EXPECT_EQ(handler().animateFloat(tagged, window, 100, 0, 1), 2u);

    handler().cancel(kNoTag);
    EXPECT_FALSE(handler().isRunning(1));
    EXPECT_TRUE(handler().isRunning(2));
    EXPECT_FALSE(handler().isRunning(3));
    handler().cancel(AnimationHandler::Tag(8u));
    EXPECT_TRUE(handler().isRunning(2));
    handler().cancel(tagged);
    EXPECT_TRUE(handler().empty());
}

TEST_F(AnimationHandlerTest, AChainedAnimationHoldsItsStartUntilTheAwaitedOneFinishes)
{
    ProbeWindow* first = makeWindow("First");
    ProbeWindow* second = makeWindow("Second");
    const auto a = handler().animateAlpha(kNoTag, first, 100, 0, 255);
    const auto b = handler().animateAlpha(kNoTag, second, 200, 0, 255, a);
    // While it waits, the second window already shows its from value, and time does not count
    // against its duration.
    advance(90);
    EXPECT_EQ(second->getLocalAlpha(), 0);
    advance(10);
    EXPECT_FALSE(handler().isRunning(a));
    EXPECT_EQ(second->getLocalAlpha(), 0);
    // The full duration runs from the release.
    advance(100);
    // Counted from the call, the whole 200 ms would be over and alpha would be 255. Counted from
    // the release it is 100 of 200, so 127.5, rounded to 128.
    EXPECT_EQ(second->getLocalAlpha(), 128);
    advance(100);
    EXPECT_FALSE(handler().isRunning(b));

    // Waiting for an animation that is not running would never end: it starts at once.
    const auto c = handler().animateAlpha(kNoTag, second, 100, 0, 255, 42);
    advance(50);
    EXPECT_EQ(second->getLocalAlpha(), 128);
    handler().finish(c);
}

TEST_F(AnimationHandlerTest, ACompletionThatRestartsKeepsItsNewAnimation)
{
    ProbeWindow* window = makeWindow();
    int restarts = 0;
    // Declared before it is assigned, because the lambda refers to the variable by name to pass
    // itself on as the next completion.
    std::function<void()> restart;
    restart = [&] {
        // The finished animation is gone already, so its id is free for the new one.
        if (++restarts < 3) {
            EXPECT_EQ(handler().animateAlpha(kNoTag, window, 100, 0, 255, 0, restart), 1u);
        }
    };
    handler().animateAlpha(kNoTag, window, 100, 0, 255, 0, restart);
    advance(100);
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(handler().isRunning(1));
    // finish runs the completion before it returns, so the count is 2 at once and a third
    // animation is already running under id 1. That one ends on the next advance, and its
    // completion starts nothing more.
    handler().finish(1);
    EXPECT_EQ(restarts, 2);
    advance(100);
    EXPECT_EQ(restarts, 3);
    EXPECT_TRUE(handler().empty());

    // A completion that finishes its own animation again does nothing more.
    int calls = 0;
    handler().animateAlpha(kNoTag, window, 100, 0, 255, 0, [&] {
        ++calls;
        handler().finish(1);
    });
    // The animation must be removed before its completion is called. The inner finish(1) then
    // finds nothing, whereas otherwise the completion would call itself again.
    handler().finish(1);
    EXPECT_EQ(calls, 1);
}

TEST_F(AnimationHandlerTest, WindowsThatGoDuringATickTakeTheirAnimationsWithThem)
{
    ProbeWindow* killer = makeWindow("Killer");
    ProbeWindow* doomed = makeWindow("Doomed");
    ProbeWindow* survivor = makeWindow("Survivor");
    ProbeWindow* finisher = makeWindow("Finisher");
    int survivorCompletions = 0;
    // The first animation's window deletes the window of the second one in the middle of the walk.
    handler().animateFloat(kNoTag, killer, 100, 0, 1);
    handler().animateAlphaAndBounds(kNoTag, doomed, 100, 0, 255, Rect(0, 9, 0, 9), Rect(50, 59, 0, 9));
    handler().animateFloat(kNoTag, survivor, 100, 0, 1, 0, [&] { ++survivorCompletions; });
    // Deleted by its own completion.
    handler().animateFloat(kNoTag, finisher, 100, 0, 1, 0, [&] { delete finisher; });
    // Set after the animations are started, since starting one delivers its from value at once and
    // would run the callback too early. Clearing doomed lets the test see that the deletion took
    // place within the tick.
    killer->onValue = [&] {
        delete doomed;
        doomed = nullptr;
    };
    advance(50);
    EXPECT_EQ(doomed, nullptr);
    // One value came from the start and one from the tick at 50 of 100 ms, so the deletion in the
    // middle of the walk neither skipped this window nor served it twice.
    EXPECT_EQ(survivor->values.size(), 2u);
    killer->onValue = nullptr;
    advance(50);
    EXPECT_EQ(survivorCompletions, 1);
    EXPECT_TRUE(handler().empty());
    // The frame holds nothing of the deleted windows: a Tab and a tick go by.
    frame.dispatchKeyEvent(UI::Frame::KeyDown, UI::Frame::kTabKey, '\t', 0, false);
    frame.tick();

    // A window that moves to another frame while animating leaves its animations behind.
    UI::Frame other{nullptr, nullptr, nullptr, UI::Point(), String("Other"), Rect(0, 99, 0, 99)};
    handler().animateFloat(kNoTag, survivor, 100, 0, 1);
    // The frame check makes the move happen once, however often a value arrives. The handler of
    // the old frame must drop the animation after 10 of its 100 ms.
    survivor->onValue = [&] {
        if (survivor->getFrame() != &other)
            survivor->setParent(nullptr, &other);
    };
    advance(10);
    EXPECT_TRUE(handler().empty());
    survivor->onValue = nullptr;
    const auto steps = survivor->values.size();
    advance(10);
    EXPECT_EQ(survivor->values.size(), steps);
    // The window now belongs to the other frame, so it is deleted while that local frame still
    // exists.
    delete survivor;
}

TEST_F(AnimationHandlerTest, RemovingAWindowReleasesAnimationsChainedToIt)
{
    ProbeWindow* panel = makeWindow("Panel");
    ProbeWindow* caption = makeWindow("Caption");
    int completions = 0;
    const auto slide
        = handler().animateBounds(kNoTag, panel, 100, Rect(0, 9, 0, 9), Rect(90, 99, 0, 9), 0, [&] { ++completions; });
    const auto fade = handler().animateAlpha(kNoTag, caption, 100, 0, 255, slide);
    // Removal is not completion: slide ends without its callback, so completions stays 0. The fade
    // that waited for it is released here and stands at 50 of 100 ms after the next advance.
    handler().removeWindow(panel);
    EXPECT_FALSE(handler().isRunning(slide));
    advance(50);
    EXPECT_EQ(caption->getLocalAlpha(), 128);
    EXPECT_EQ(completions, 0);

    // The recursive removal takes the whole chain instead.
    const auto head = handler().animateFloat(kNoTag, panel, 100, 0, 1);
    handler().animateFloat(kNoTag, caption, 100, 0, 1, head);
    // Only what waits for head is removed. Head itself goes on, and so does fade, which has no
    // link to it.
    handler().removeChainedTo(head);
    EXPECT_TRUE(handler().isRunning(head));
    EXPECT_TRUE(handler().isRunning(fade));
    handler().finish(head);
    handler().finish(fade);
    EXPECT_TRUE(handler().empty());
}
