/*
 * Drives a frame's timers by hand and checks which ones fire, in what order and under which ids. A
 * manual clock replaces the time source, so time passes only when a test advances it, and a timer
 * can fire only in the tick() that follows. Timer windows append each id to a vector owned by the
 * test and may then run an action that adds or kills timers, or deletes the window, in the middle
 * of a pass.
 */
#include "base/Time.h"
#include "support/ManualClock.h"
#include "ui/core/Frame.h"
#include "ui/core/Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using UI::Frame;
using UI::Rect;
using UI::Window;

// Three ticks make 99 ms and four make 132 ms, so a 100 ms timer is still one millisecond short on
// the third.
constexpr int kTickMs = 33;

/// Installs a manual clock as the time source for the life of a test.
class FrameTimers : public ::testing::Test {
protected:
    FrameTimers() { Util::Time::OverrideClock(&clock); }
    // The destructor body runs before the members are destroyed, so the override is removed while
    // the clock it points to still exists.
    ~FrameTimers() override { Util::Time::OverrideClock(nullptr); }

    void moveClockTo(std::uint64_t milliseconds)
    {
        // The clock moves by differences only, so the target is turned into its distance from the
        // present reading.
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now()).count();
        clock.advanceMilliseconds(static_cast<long long>(milliseconds) - now);
    }

    TestSupport::ManualClock clock;
    std::unique_ptr<Frame> frame
        = std::make_unique<Frame>(nullptr, nullptr, nullptr, UI::Point(), String("test"), Rect(0, 99, 0, 99));
};

/// Records its timer calls and runs an optional action inside them.
class TimerWindow : public Window {
public:
    TimerWindow(Frame* frame, std::vector<unsigned>& log)
        : Window(frame, nullptr, String("timers"))
        , log_(log)
    {
    }
    void onTimer(unsigned id) override
    {
        // The id is logged before the action runs because the action may delete this window.
        // Nothing of the window may be used after the action returns.
        log_.push_back(id);
        if (action)
            action(id);
    }
    std::function<void(unsigned)> action;

private:
    std::vector<unsigned>& log_;
};

TEST_F(FrameTimers, IdsAreTheSmallestFreeOnes)
{
    EXPECT_EQ(frame->setTimer(nullptr, 10, false), 1u);
    EXPECT_EQ(frame->setTimer(nullptr, 10, false), 2u);
    EXPECT_EQ(frame->setTimer(nullptr, 10, false), 3u);
    frame->killTimer(2);
    frame->killTimer(7); // unknown: ignored
    EXPECT_EQ(frame->setTimer(nullptr, 10, false), 2u);
    EXPECT_EQ(frame->setTimer(nullptr, 10, false), 4u);
}

TEST_F(FrameTimers, AHundredMillisecondTimerFiresOnEveryFourthTickAcrossTheCounterWrap)
{
    // Start shortly before the 32-bit millisecond count wraps.
    moveClockTo((std::uint64_t{1} << 32) - 200);
    std::vector<unsigned> fired;
    auto* window = new TimerWindow(frame.get(), fired);
    frame->setTimer(window, 100, false);
    std::vector<int> firingTicks;
    for (int tick = 1; tick <= 16; ++tick) {
        clock.advanceMilliseconds(kTickMs);
        const std::size_t before = fired.size();
        frame->tick();
        if (fired.size() != before)
            firingTicks.push_back(tick);
    }
    // Firing on tick 8 and not 7 shows that the interval restarts at the moment of firing: 132 +
    // 100 is 232 ms, and tick 7 comes at 231. The count wraps 200 ms after the start, between
    // ticks 6 and 7, so the second interval spans it.
    EXPECT_EQ(firingTicks, (std::vector<int>{4, 8, 12, 16}));
}

TEST_F(FrameTimers, OneShotAndZeroIntervalTimers)
{
    std::vector<unsigned> fired;
    auto* window = new TimerWindow(frame.get(), fired);
    const unsigned once = frame->setTimer(window, 50, true);
    const unsigned always = frame->setTimer(window, 0, false);
    for (int tick = 0; tick < 4; ++tick) {
        clock.advanceMilliseconds(kTickMs);
        frame->tick();
    }
    // The 50 ms one-shot is due on the second tick, at 66 ms, and is then removed, which frees its
    // id for the next timer. A zero interval is due on every tick.
    EXPECT_EQ(std::count(fired.begin(), fired.end(), once), 1);
    EXPECT_EQ(std::count(fired.begin(), fired.end(), always), 4);
    EXPECT_FALSE(frame->hasTimer(once));
    EXPECT_EQ(frame->setTimer(nullptr, 10, false), once);
}

TEST_F(FrameTimers, CallbacksThatAddAndRemoveTimersNeverFireOneTwiceInAPass)
{
    std::vector<unsigned> fired;
    auto* window = new TimerWindow(frame.get(), fired);
    for (int i = 0; i < 4; ++i)
        frame->setTimer(window, 0, false); // ids 1 to 4
    frame->killTimer(1); // leaves a gap at the front
    window->action = [&](unsigned id) {
        if (id == 2)
            frame->killTimer(2); // its own: the pass goes on with 3
        if (id == 3)
            frame->setTimer(window, 0, true); // takes id 1, before the firing timer; not ready this pass
    };
    clock.advanceMilliseconds(kTickMs);
    frame->tick();
    EXPECT_EQ(fired, (std::vector<unsigned>{2, 3, 4}));
    EXPECT_FALSE(frame->hasTimer(2));
    EXPECT_TRUE(frame->hasTimer(3));

    fired.clear();
    window->action = nullptr;
    clock.advanceMilliseconds(kTickMs);
    frame->tick();
    EXPECT_EQ(fired, (std::vector<unsigned>{1, 3, 4})); // the one-shot made last pass fires once and goes
    EXPECT_FALSE(frame->hasTimer(1));
}

TEST_F(FrameTimers, AWindowDeletedInItsOwnTimerTakesItsTimersAndThePassGoesOn)
{
    std::vector<unsigned> fired;
    auto* doomed = new TimerWindow(frame.get(), fired);
    auto* survivor = new TimerWindow(frame.get(), fired);
    frame->setTimer(doomed, 0, false); // 1
    frame->setTimer(doomed, 0, false); // 2
    frame->setTimer(survivor, 0, false); // 3
    // The action destroys the window whose callback is running. Timer 2 belongs to the same window
    // and must vanish before the pass reaches it, while timer 3 still gets its turn.
    doomed->action = [&](unsigned) { delete doomed; };
    clock.advanceMilliseconds(kTickMs);
    frame->tick();
    EXPECT_EQ(fired, (std::vector<unsigned>{1, 3}));
    EXPECT_FALSE(frame->hasTimer(1));
    EXPECT_FALSE(frame->hasTimer(2));
    clock.advanceMilliseconds(kTickMs);
    frame->tick();
    EXPECT_EQ(fired, (std::vector<unsigned>{1, 3, 3}));
}

TEST_F(FrameTimers, TimersStayWithinTheFrameButNotWhenTheWindowMovesToAnother)
{
    std::vector<unsigned> fired;
    auto* parentA = new Window(frame.get(), nullptr, String("a"));
    auto* parentB = new Window(frame.get(), nullptr, String("b"));
    auto* moving = new Window(frame.get(), parentA, String("moving"));
    auto* inner = new TimerWindow(frame.get(), fired);
    // The timer window hangs two levels below the parent being changed, so the test covers a whole
    // subtree and not just the window that is moved.
    inner->setParent(moving);
    const unsigned id = frame->setTimer(inner, 0, false);
    moving->setParent(parentB);
    EXPECT_TRUE(frame->hasTimer(id));

    Frame other(nullptr, nullptr, nullptr, UI::Point(), String("other"), Rect(0, 99, 0, 99));
    moving->setParent(nullptr, &other);
    // The timer belonged to a descendant of the moved window; the old frame must not call it any more.
    EXPECT_FALSE(frame->hasTimer(id));
    EXPECT_EQ(inner->getFrame(), &other);
    delete moving;
}

} // namespace
