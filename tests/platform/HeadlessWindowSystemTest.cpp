/*
 * Drives a window system without a display and checks the events, pixels, stacking and modal
 * answers it gives. Input is queued through the system object and reaches a window's handler when
 * the run loop is pumped, so the tests act, pump, then compare. Time comes from a manual clock,
 * which makes click timing and timers exact.
 */
#include "platform/HeadlessWindowSystem.h"

#include "support/ManualClock.h"

#include <gtest/gtest.h>

using Platform::HeadlessWindowSystem;
using Platform::NativeWindow;
using Platform::WindowEvent;

namespace {

// The loop is declared first because the clock and the system are both built on it; members are
// destroyed in reverse, so it also outlives them. Windows are locals of each test body and go
// before the fixture does.
struct HeadlessWindows : ::testing::Test {
    Platform::RunLoop loop;
    TestSupport::ManualClock clock{&loop};
    HeadlessWindowSystem system{loop};

    // A parent of 0 means none. The result is null when the parent handle belongs to no window.
    std::unique_ptr<NativeWindow> makeWindow(
        NativeWindow::Kind kind, Platform::WindowRect rect, std::uintptr_t parent = 0)
    {
        NativeWindow::Options options;
        options.kind = kind;
        options.rect = rect;
        options.parentHandle = parent;
        return system.createWindow(options);
    }
};

std::vector<WindowEvent::Type> typesOf(const std::vector<WindowEvent>& events)
{
    std::vector<WindowEvent::Type> types;
    for (const auto& e : events)
        types.push_back(e.type);
    return types;
}

} // namespace

TEST_F(HeadlessWindows, ClickCountsFollowTimeAndDistance)
{
    auto window = makeWindow(NativeWindow::Kind::Titled, {0, 0, 200, 100});
    std::vector<int> counts;
    window->setEventHandler([&](const WindowEvent& e) {
        if (e.type == WindowEvent::Type::ButtonDown)
            counts.push_back(e.clickCount);
    });
    // Three quick presses count up; a slow one, another button or a distant one starts again.
    for (int i = 0; i < 3; ++i)
        system.click(*window, 10, 10);
    // One millisecond past the limit is enough to start the count again.
    clock.advanceMilliseconds(HeadlessWindowSystem::kDoubleClickMs + 1);
    system.click(*window, 10, 10);
    system.click(*window, 10, 10, WindowEvent::RightButton);
    // The right button again, with no time passed, so distance alone resets the count here; in the
    // click before, it was the change of button.
    system.click(*window, 10 + HeadlessWindowSystem::kDoubleClickDistance + 1, 10, WindowEvent::RightButton);
    loop.pump();
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 1, 1, 1}));
}

TEST_F(HeadlessWindows, EventsArriveOnALaterPumpAndNeverForAWindowThatWentAway)
{
    auto kept = makeWindow(NativeWindow::Kind::Titled, {0, 0, 50, 50});
    auto gone = makeWindow(NativeWindow::Kind::Titled, {0, 0, 50, 50});
    int keptEvents = 0;
    int goneEvents = 0;
    kept->setEventHandler([&](const WindowEvent&) { ++keptEvents; });
    gone->setEventHandler([&](const WindowEvent&) { ++goneEvents; });
    system.typeKey(*kept, 'a');
    system.typeKey(*gone, 'a');
    EXPECT_EQ(keptEvents, 0);
    // Destroyed while its key events are still queued, so the pump below has to drop them.
    gone.reset();
    loop.pump();
    // Typing one key delivers two events.
    EXPECT_EQ(keptEvents, 2);
    EXPECT_EQ(goneEvents, 0);
}

TEST_F(HeadlessWindows, AnEmbeddedWindowHearsWhenItsParentIsDestroyedAndForwardsKeysToIt)
{
    auto host = makeWindow(NativeWindow::Kind::Titled, {100, 50, 400, 300});
    auto child = makeWindow(NativeWindow::Kind::Child, {10, 20, 100, 100}, host->getHandle());
    ASSERT_TRUE(child);
    // A child's rectangle is relative to its parent: 100 + 10 and 50 + 20 give 110, 70.
    EXPECT_EQ(child->getScreenOrigin(), (Platform::WindowPoint{110, 70}));
    EXPECT_FALSE(makeWindow(NativeWindow::Kind::Child, {0, 0, 10, 10}, 0xDEAD));

    std::vector<WindowEvent> hostEvents;
    std::vector<WindowEvent> childEvents;
    host->setEventHandler([&](const WindowEvent& e) { hostEvents.push_back(e); });
    child->setEventHandler([&](const WindowEvent& e) { childEvents.push_back(e); });
    WindowEvent key;
    key.type = WindowEvent::Type::KeyDown;
    key.character = 'q';
    child->forwardKeyToParent(key);
    loop.pump();
    ASSERT_EQ(hostEvents.size(), 1u);
    EXPECT_EQ(hostEvents[0].character, 'q');

    host.reset();
    loop.pump();
    // Comparing the whole list also shows that the forwarded key did not come back to the child.
    EXPECT_EQ(typesOf(childEvents), (std::vector<WindowEvent::Type>{WindowEvent::Type::ParentDestroyed}));
}

TEST_F(HeadlessWindows, ShownPixelsReadBackOpaqueAndSurviveAGrowingResize)
{
    auto window = makeWindow(NativeWindow::Kind::Popup, {0, 0, 4, 2});
    // Two rows of four pixels with differing top bytes. Whatever that alpha byte holds, it reads
    // back as FF: 0x80445566 becomes 0xFF445566.
    const std::uint32_t block[8]
        = {0x00112233, 0x80445566, 0xFF778899, 0x01020304, 0x11111111, 0x22222222, 0x33333333, 0x44444444};
    ASSERT_TRUE(window->showPixels({block, 4, 4, 2}, 0, 0, 4, 2, 0, 0));
    window->setRect({0, 0, 6, 3});
    std::vector<std::uint32_t> shown;
    ASSERT_TRUE(window->readPixels(0, 0, 3, 1, shown));
    EXPECT_EQ(shown, (std::vector<std::uint32_t>{0xFF112233, 0xFF445566, 0xFF778899}));
    // Columns 5 and 6 are asked for, but a window 6 wide ends at column 5. A read reaching outside
    // is refused, not clipped.
    EXPECT_FALSE(window->readPixels(5, 2, 2, 1, shown));
}

TEST_F(HeadlessWindows, TheTopMostViewableWindowIsFoundUnderAPoint)
{
    auto below = makeWindow(NativeWindow::Kind::Titled, {0, 0, 100, 100});
    auto above = makeWindow(NativeWindow::Kind::Titled, {50, 50, 100, 100});
    below->setVisible(true, false);
    // Both rectangles contain this point, so visibility and stacking order decide the answer.
    EXPECT_EQ(system.windowAt({60, 60}), below.get()) << "a hidden window is not found";
    above->setVisible(true, false);
    EXPECT_EQ(system.windowAt({60, 60}), above.get());
    below->raise();
    EXPECT_EQ(system.windowAt({60, 60}), below.get());
    EXPECT_EQ(system.windowAt({300, 300}), nullptr);
}

TEST_F(HeadlessWindows, ModalQuestionsTakeScriptedAnswersInOrderAndCancelWithoutOne)
{
    Platform::ModalAnswer yes;
    yes.cancelled = false;
    yes.choice = 0;
    system.scriptAnswer(yes);
    Platform::ModalRequest question;
    question.message = "Replace?";
    Platform::ModalAnswer answer;
    ASSERT_TRUE(system.answerModal(question, answer));
    EXPECT_FALSE(answer.cancelled);
    EXPECT_EQ(answer.choice, 0);
    // The single scripted answer is used up, so this call still returns true but overwrites the
    // earlier answer with a cancelled one. Both questions are recorded.
    ASSERT_TRUE(system.answerModal(question, answer));
    EXPECT_TRUE(answer.cancelled);
    ASSERT_EQ(system.getAskedQuestions().size(), 2u);
    EXPECT_EQ(system.getAskedQuestions()[1].message, "Replace?");
}

TEST_F(HeadlessWindows, NestedTurnsMoveTimeOnlyToTheNextTimer)
{
    int fired = 0;
    loop.addTimer(std::chrono::milliseconds(30), [&] { ++fired; });
    const auto start = loop.now();
    // Up to 1000 ms are allowed, but the turn moves the clock just to the timer due at 30 ms, runs
    // it and returns.
    system.processEvents(1000);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(loop.now() - start).count(), 30);
}
