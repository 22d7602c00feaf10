/*
 * Checks when a button changes its pressed state, when it signals a click and which events it
 * leaves to the windows beneath. A logging button writes its signals into the fixture's log as
 * words, so a test compares the order of events as well as their number. Input comes in as
 * simulated mouse events sent through the frame, or as direct key calls on the button. A further
 * button class records commands, which shows that a command runs before the click listeners.
 */
#include "WidgetTestHost.h"

#include "ui/core/CommandInvocation.h"
#include "ui/widgets/Button.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using UI::Button;
using UI::Point;
using UI::Window;
using Mode = UI::Button::Mode;

namespace {

/// The smallest drawable button; it logs its signals.
class LoggedButton : public Button {
public:
    LoggedButton(UI::Frame* frame, Mode mode, std::vector<std::string>& log)
        : Button(frame, nullptr, String("button"), mode)
    {
        // The button covers 10 to 49 across and 10 to 29 down, so the fixture's inside point (20,
        // 20) hits it and the outside point (120, 120) does not.
        setRect(10, 10, 40, 20);
        // These listeners connect during construction, so their entries come before those of
        // listeners that a test adds later.
        clickedSignal().connect(this, [&log] { log.push_back("clicked"); });
        doubleClickedSignal().connect(this, [&log] { log.push_back("double"); });
        secondaryClickedSignal().connect(this, [&log] { log.push_back("secondary"); });
        altClickedSignal().connect(this, [&log] { log.push_back("alt"); });
        pressStartedSignal().connect(this, [&log] { log.push_back("start"); });
        pressEndedSignal().connect(this, [&log] { log.push_back("end"); });
    }
    void draw(UI::DrawContext&) override { }
    void pressedChanged() override { ++pressedChanges; }
    int pressedChanges = 0;
};

/// Counts what the windows beneath a button receive.
class Beneath : public Window {
public:
    using Window::Window;
    // Consuming the press ends its way down, and the count tells how many presses the button let
    // through.
    bool mouseDown(Point, std::uint32_t) override
    {
        ++presses;
        return true;
    }
    bool keyDown(std::uint32_t, std::uint32_t, bool) override { return true; }
    int presses = 0;
};

/// Records the commands it would invoke instead of passing them to the frame.
class CommandButton : public LoggedButton {
public:
    CommandButton(UI::Frame* frame, Mode mode, std::vector<std::string>& log)
        : LoggedButton(frame, mode, log)
        , log_(log)
    {
    }
    bool invokeCommand(const String& id, void* argumentGiven) override
    {
        log_.push_back(std::string("command ") + id.c_str());
        // The argument is kept so that a test can check that the button passes itself.
        argument = argumentGiven;
        return true;
    }
    using Window::invokeCommand;
    void* argument = nullptr;

private:
    // The same log again, since the base class holds it only inside its listeners.
    std::vector<std::string>& log_;
};

class ButtonTest : public WidgetTest::WidgetHost {
protected:
    LoggedButton* make(Mode mode) { return new LoggedButton(frame.get(), mode, log); }
    static constexpr Point inside{20, 20};
    static constexpr Point outside{120, 120};
    std::vector<std::string> log;
};

} // namespace

TEST_F(ButtonTest, EachModeSetsThePressedStateAndClicksAtItsOwnMoment)
{
    struct Case {
        Mode mode;
        bool afterDown;
        bool afterUp;
        std::vector<std::string> logAfterDown;
        bool upConsumed;
    };
    // A default button is down only while held, and a sticky one stays down. The two modes that
    // act on the press have clicked before the release and do not consume it. A toggle on release
    // still shows its old state while the button is held.
    const Case cases[] = {
        {Mode::Default, true, false, {}, true},
        {Mode::Sticky, true, true, {}, true},
        {Mode::EmitOnMousePress, false, false, {"clicked"}, false},
        {Mode::ToggleOnMousePress, true, true, {"clicked"}, false},
        {Mode::ToggleOnMouseRelease, false, true, {}, true},
    };
    for (const Case& c : cases) {
        log.clear();
        LoggedButton* button = make(c.mode);
        EXPECT_TRUE(press(inside));
        EXPECT_EQ(button->isPressed(), c.afterDown) << int(c.mode);
        EXPECT_EQ(log, c.logAfterDown) << int(c.mode);
        EXPECT_EQ(release(inside), c.upConsumed) << int(c.mode);
        EXPECT_EQ(button->isPressed(), c.afterUp) << int(c.mode);
        // Whatever the moment, a press and release inside make exactly one click.
        EXPECT_EQ(log, std::vector<std::string>{"clicked"}) << int(c.mode);
        EXPECT_EQ(frame->getCaptureWindow(), nullptr);
        // Each case puts its button in the same place, so the old one has to go before the next
        // press.
        delete button;
    }
}

TEST_F(ButtonTest, ADefaultButtonFollowsThePointerAndClicksOnlyWhenReleasedInside)
{
    LoggedButton* button = make(Mode::Default);
    press(inside);
    move(outside);
    // Leaving the button releases it visibly while the press is still going on, and coming back
    // presses it again, as the second half shows.
    EXPECT_FALSE(button->isPressed());
    release(outside);
    EXPECT_FALSE(button->isPressed());
    EXPECT_TRUE(log.empty());

    press(inside);
    move(outside);
    move(inside);
    EXPECT_TRUE(button->isPressed());
    release(inside);
    EXPECT_EQ(log, std::vector<std::string>{"clicked"});
}

TEST_F(ButtonTest, AStickyButtonIgnoresPressesUntilReleasedFromOutside)
{
    LoggedButton* button = make(Mode::Sticky);
    click(inside);
    click(inside);
    // The second click finds the button already down and is ignored, so the log holds a single
    // entry.
    EXPECT_TRUE(button->isPressed());
    EXPECT_EQ(log, std::vector<std::string>{"clicked"});
    // Only code lets a sticky button up again; after that the next click counts.
    button->setPressed(false);
    click(inside);
    EXPECT_EQ(log, (std::vector<std::string>{"clicked", "clicked"}));
}

// A release inside inverts the state the press started from, whatever moves came between; a release
// outside leaves that state as it was and clicks nothing.
TEST_F(ButtonTest, AToggleOnReleaseDecidesOnTheStateAtThePress)
{
    struct Case {
        bool initially;
        std::vector<Point> moves;
        Point releaseAt;
        bool expected;
        bool clicked;
    };
    // Moves alone must not flip anything: the second row moves twice within the button and ends
    // on, just as the first does without moves. In the last row the pointer leaves a button that
    // was on, and it stays on without a click.
    const Case cases[] = {
        {false, {}, inside, true, true},
        {false, {{22, 22}, {25, 21}}, inside, true, true},
        {true, {{22, 22}}, inside, false, true},
        {false, {outside, inside}, inside, true, true},
        {false, {outside}, outside, false, false},
        {true, {outside}, outside, true, false},
        {true, {inside, outside}, outside, true, false},
    };
    for (const Case& c : cases) {
        log.clear();
        LoggedButton* button = make(Mode::ToggleOnMouseRelease);
        // Setting the state from code signals no click, otherwise the rows that expect an empty
        // log would fail.
        button->setPressed(c.initially);
        press(inside);
        for (Point p : c.moves)
            move(p);
        release(c.releaseAt);
        EXPECT_EQ(button->isPressed(), c.expected) << c.initially << " " << c.moves.size();
        EXPECT_EQ(log.size(), c.clicked ? 1u : 0u) << c.initially << " " << c.moves.size();
        delete button;
    }
}

TEST_F(ButtonTest, AnOptionClickOnlySignalsAltClicked)
{
    LoggedButton* button = make(Mode::Default);
    screen.optionDown = true;
    // The press is consumed although the button neither goes down nor captures the mouse, so it
    // does not fall through to a window beneath.
    EXPECT_TRUE(press(inside));
    release(inside);
    EXPECT_FALSE(button->isPressed());
    EXPECT_EQ(frame->getCaptureWindow(), nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"alt"});
}

TEST_F(ButtonTest, PressSignalsBracketAPressOnceEnabled)
{
    LoggedButton* button = make(Mode::Default);
    click(inside);
    button->setPressSignalsEnabled(true);
    click(inside);
    // The first click ran with the press signals still off and left only its own entry. Once they
    // are on, the end of the press is signalled before the click.
    EXPECT_EQ(log, (std::vector<std::string>{"clicked", "start", "end", "clicked"}));
}

TEST_F(ButtonTest, TheEnterKeyActivatesAndReturnOnlyOnceThePropertyChanges)
{
    LoggedButton* button = make(Mode::Default);
    // Return is refused at first, so it stays available to other windows.
    EXPECT_FALSE(button->keyDown(Button::kReturnKey, 0, false));
    EXPECT_TRUE(button->keyDown(Button::kEnterKey, 0, false));
    EXPECT_TRUE(button->isHighlighted());
    // On a default button a key shows as the highlight, not as the pressed state.
    EXPECT_FALSE(button->isPressed());
    EXPECT_TRUE(button->keyDown(Button::kEnterKey, 0, true)); // every repeat acts again
    // With Shift held the key gives the secondary click instead of the normal one, as the last log
    // entry shows.
    EXPECT_TRUE(button->keyDown(Button::kEnterKey, UI::Frame::ShiftFlag, false));
    EXPECT_TRUE(button->keyUp(Button::kEnterKey, 0));
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_EQ(log, (std::vector<std::string>{"clicked", "clicked", "secondary"}));

    ASSERT_TRUE(button->SetValue<bool>(String("Execute on Enter/Return Keypress"), true));
    EXPECT_TRUE(button->keyDown(Button::kReturnKey, 0, false));
    EXPECT_EQ(log.back(), "clicked");

    // Keys toggle the toggling modes and show the new state as the highlight.
    LoggedButton* toggle = make(Mode::ToggleOnMouseRelease);
    toggle->keyDown(Button::kEnterKey, 0, false);
    EXPECT_TRUE(toggle->isPressed());
    // For toggles the highlight follows the state, not the key: it is on after the first key press
    // and off after the second, with no key release in between.
    EXPECT_TRUE(toggle->isHighlighted());
    toggle->keyDown(Button::kEnterKey, 0, false);
    EXPECT_FALSE(toggle->isPressed());
    EXPECT_FALSE(toggle->isHighlighted());
}

TEST_F(ButtonTest, ADoubleClickPressesAgainButIsAlsoOfferedBeneath)
{
    auto* beneath = new Beneath(frame.get(), nullptr, String("beneath"));
    beneath->setRect(0, 0, 100, 100);
    // Puts the counting window at the bottom, so that the button lies above it and is offered
    // events first.
    beneath->moveBelow(nullptr);
    LoggedButton* button = make(Mode::Default);
    click(inside);
    frame->dispatchMouseEvent(UI::Frame::LeftDoubleClick, inside, 0, 0);
    EXPECT_TRUE(button->isPressed());
    // Without double click handling the button goes down for the second press but does not claim
    // it, so the window beneath counts one too.
    EXPECT_EQ(beneath->presses, 1);
    release(inside);
    EXPECT_EQ(log, (std::vector<std::string>{"clicked", "clicked"}));

    log.clear();
    button->setDoubleClickEnabled(true);
    click(inside);
    frame->dispatchMouseEvent(UI::Frame::LeftDoubleClick, inside, 0, 0);
    release(inside);
    EXPECT_EQ(log, (std::vector<std::string>{"clicked", "double", "clicked"}));
    // With double clicks enabled the button consumes the event, and the count stays at the one
    // from the first half.
    EXPECT_EQ(beneath->presses, 1);
}

TEST_F(ButtonTest, RightClicksAndHitRectsLeaveUnclaimedPressesToTheWindowsBeneath)
{
    auto* beneath = new Beneath(frame.get(), nullptr, String("beneath"));
    beneath->setRect(0, 0, 100, 100);
    beneath->moveBelow(nullptr);
    LoggedButton* button = make(Mode::Default);

    // The button is asked directly, since through the frame the window beneath could have hidden
    // its refusal.
    EXPECT_FALSE(button->rightMouseDown(inside, 0));
    button->setRightClickEnabled(true);
    EXPECT_TRUE(frame->dispatchMouseEvent(UI::Frame::RightDown, inside, 0, 0));
    EXPECT_TRUE(button->isRightPressed());
    EXPECT_TRUE(frame->dispatchMouseEvent(UI::Frame::RightUp, inside, 0, 0));
    EXPECT_FALSE(button->isRightPressed());
    EXPECT_EQ(log, std::vector<std::string>{"secondary"});

    button->setHitRect(UI::Rect(0, 9, 0, 9)); // the button's top-left corner only
    // The hit rectangle is relative to the button at (10, 10). This point is (15, 15) inside it
    // and misses the area that ends at 9, while (12, 12) below is (2, 2) and hits.
    click({25, 25});
    EXPECT_EQ(beneath->presses, 1);
    click({12, 12});
    EXPECT_EQ(beneath->presses, 1);
    EXPECT_EQ(log.back(), "clicked");
}

TEST_F(ButtonTest, DisablingClearsTheHighlightAndDimsTheButton)
{
    LoggedButton* button = make(Mode::Default);
    auto* child = new Beneath(frame.get(), button, String("child"));
    // The key goes down and is never released, so the highlight can only be cleared by disabling
    // the button.
    button->keyDown(Button::kEnterKey, 0, false);
    button->setEnabled(false);
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_EQ(button->getAlpha(), 135);
    // The child is dimmed through its parent, without any alpha of its own being set.
    EXPECT_EQ(child->getEffectiveAlpha(), 135);
    button->setEnabled(true);
    EXPECT_EQ(button->getAlpha(), 255);
}

TEST_F(ButtonTest, AClickRunsItsCommandBeforeOtherListenersAndOnlyWithAnId)
{
    auto* button = new CommandButton(frame.get(), Mode::Default, log);
    button->clickedSignal().connect(nullptr, [&] { log.push_back("listener"); });
    button->click();
    EXPECT_EQ(log, (std::vector<std::string>{"clicked", "listener"})); // no id, no command

    log.clear();
    ASSERT_TRUE(button->SetValue<String>(String("CommandID"), String("Open Thing")));
    button->click();
    // The command comes first even though the logging listener was connected in the constructor,
    // so the command is not just one more listener in the queue.
    EXPECT_EQ(log, (std::vector<std::string>{"command Open Thing", "clicked", "listener"}));
    EXPECT_EQ(button->argument, button);
}
