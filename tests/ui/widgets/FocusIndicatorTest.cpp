/*
 * Checks that the ring marking the focused window glides to its target, and when it jumps there
 * instead. Time comes from a manual clock, and nothing moves until advance() sets it forward and
 * ticks the frame's animation handler, so each position can be checked at an exact moment.
 */
#include "WidgetTestHost.h"

#include "base/Time.h"
#include "support/ManualClock.h"
#include "ui/core/AnimationHandler.h"
#include "ui/core/WindowCreators.h"
#include "ui/widgets/DisplayWidgets.h"
#include "ui/widgets/display/GlidingFocusIndicator.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using UI::Rect;

class FocusIndicatorTest : public WidgetTest::WidgetHost {
protected:
    FocusIndicatorTest() { Util::Time::OverrideClock(&clock); }
    // The override points at a member of this class, so it is taken back here, before that member
    // is destroyed.
    ~FocusIndicatorTest() override { Util::Time::OverrideClock(nullptr); }

    void advance(long long ms)
    {
        clock.advanceMilliseconds(ms);
        frame->getAnimationHandler()->tick();
    }
    UI::GlidingFocusIndicator* makeIndicator(const Rect& at)
    {
        auto* ring = new UI::GlidingFocusIndicator(frame.get(), nullptr);
        ring->setRect(at);
        return ring;
    }

    TestSupport::ManualClock clock;
};

TEST_F(FocusIndicatorTest, EveryNewFrameGetsOneOnceTheDisplayWidgetsAreRegistered)
{
    UI::registerDisplayWidgets();
    // The second call is deliberate: registering again must do no harm.
    UI::registerDisplayWidgets();
    UI::Canvas second(String("Tessaly"), 1000, 0, String(), String("UI/Layout"), UI::Canvas::WidthCacheOption{});
    UI::Frame other(&second, nullptr, nullptr, UI::Point(), String("other"), Rect(0, 99, 0, 99));
    auto* ring = dynamic_cast<UI::GlidingFocusIndicator*>(other.getFocusIndicator());
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->getName(), String("FocusIndicator"));
    EXPECT_FALSE(ring->isVisible());
    EXPECT_EQ(ring->getDynamicLayout(), UI::Window::DynamicLayout::Internal);
    // The creator must also work without a frame or parent. Such a ring has no window to belong
    // to, so the unique_ptr deletes it.
    const std::unique_ptr<UI::FocusIndicator> loose(
        UI::WindowCreators::getDefault().createFocusIndicator(nullptr, nullptr));
    EXPECT_NE(loose, nullptr);
}

TEST_F(FocusIndicatorTest, GlidesToTheTargetIn125Milliseconds)
{
    UI::GlidingFocusIndicator* ring = makeIndicator(Rect(0, 9, 0, 9));
    ring->showAround(Rect(100, 109, 40, 49), 0, false);
    EXPECT_TRUE(ring->isGliding());
    EXPECT_EQ(ring->getRect(), Rect(0, 9, 0, 9));
    // 62 and 63 milliseconds add up to the full 125. The halfway check asks only for a place
    // strictly between the ends, so it does not depend on the curve of the glide.
    advance(62);
    EXPECT_GT(ring->getRect().left, 0);
    EXPECT_LT(ring->getRect().left, 100);
    advance(63);
    EXPECT_EQ(ring->getRect(), Rect(100, 109, 40, 49));
    EXPECT_FALSE(ring->isGliding());
}

TEST_F(FocusIndicatorTest, ANewTargetMidGlideStartsFromWhereTheRingIs)
{
    UI::GlidingFocusIndicator* ring = makeIndicator(Rect(0, 9, 0, 9));
    ring->showAround(Rect(100, 109, 0, 9), 0, false);
    advance(50);
    const Rect between = ring->getRect();
    ASSERT_GT(between.left, 0);
    ASSERT_LT(between.left, 100);

    ring->showAround(Rect(between.left, between.right, 100, 109), 0, false);
    EXPECT_TRUE(ring->isGliding());
    EXPECT_EQ(ring->getRect(), between) << "the old glide must neither finish nor jump";
    // The second glide takes its own full 125 milliseconds, counted from the new call and not from
    // the first one 50 milliseconds earlier.
    advance(125);
    EXPECT_EQ(ring->getRect(), Rect(between.left, between.right, 100, 109));
    EXPECT_FALSE(ring->isGliding());
}

TEST_F(FocusIndicatorTest, JumpsOnANewStyleWhenImmediateOrWithAnimationsOff)
{
    UI::AnimationHandler& animations = *frame->getAnimationHandler();
    // Each case changes a single condition from the one that glides (style 0, not immediate, both
    // switches on), so a failure names its cause.
    const struct {
        const char* why;
        int style;
        bool immediate;
        bool animationsOn;
        bool focusGlides;
    } cases[] = {
        {"new style", 1, false, true, true},
        {"immediate", 0, true, true, true},
        {"animations off", 0, false, false, true},
        {"focus glides off", 0, false, true, false},
    };
    for (const auto& c : cases) {
        UI::GlidingFocusIndicator* ring = makeIndicator(Rect(0, 9, 0, 9));
        ring->showAround(Rect(50, 59, 0, 9), 0, false); // a glide is running when the jump comes
        animations.setAnimationsEnabled(c.animationsOn);
        animations.setAnimateFocusIndicator(c.focusGlides);
        ring->showAround(Rect(30, 49, 30, 49), c.style, c.immediate);
        EXPECT_EQ(ring->getRect(), Rect(30, 49, 30, 49)) << c.why;
        EXPECT_FALSE(ring->isGliding()) << c.why;
        EXPECT_EQ(ring->getStyle(), c.style) << c.why;
        // 200 milliseconds is longer than a glide, so the first one would have reached its own
        // target by now had it still been running.
        advance(200);
        EXPECT_EQ(ring->getRect(), Rect(30, 49, 30, 49)) << c.why << ": the cancelled glide came back";
        // The handler belongs to the frame and serves all cases, so both switches go back on;
        // otherwise the next case's first call would not start a glide.
        animations.setAnimationsEnabled(true);
        animations.setAnimateFocusIndicator(true);
        delete ring;
    }
}

TEST_F(FocusIndicatorTest, DeletedMidGlideLeavesNothingRunning)
{
    UI::GlidingFocusIndicator* ring = makeIndicator(Rect(0, 9, 0, 9));
    ring->showAround(Rect(100, 109, 0, 9), 0, false);
    delete ring;
    // Ticks the handler with the ring already gone, so a glide left behind would act on a deleted
    // window.
    advance(200);
    EXPECT_TRUE(frame->getAnimationHandler()->empty());
}

} // namespace
