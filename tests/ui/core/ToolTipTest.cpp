/*
 * Drives the tooltip logic of a real Canvas without a display or real time. FakeScreen answers the
 * pointer and view queries, while FakeHost and FakeToolTip record what they are told. A test moves
 * the pointer with mouse(), which sends an event, then calls rest(), which advances the clock and
 * ticks the canvas; the effects are read from toolTipHost and the canvas. The clock, the screen
 * queries and the window maker are global, so the fixture removes them again. The last test checks
 * dynamic help with the same fakes.
 */
#include "ui/core/ToolTip.h"
#include "base/Time.h"
#include "support/ManualClock.h"
#include "support/TestHome.h"
#include "ui/core/Canvas.h"
#include "ui/core/CommandManager.h"
#include "ui/core/Frame.h"
#include "ui/core/HostWindow.h"
#include "ui/core/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using UI::Point;
using UI::Rect;

namespace {

constexpr int kTickMs = 33;
constexpr int kMove = UI::Frame::MouseMove;
constexpr int kLeftDown = UI::Frame::LeftDown;

/// One 1920 x 1080 screen with a pointer the test moves, and whichever view it says lies under it.
class FakeScreen final : public UI::Native::ScreenQueries {
public:
    Point mouseScreenLocation() const override { return mouse; }
    bool isCapsLockOn() const override { return false; }
    void* viewAtScreenPoint(Point) const override
    {
        ++viewQueries;
        return viewUnderMouse;
    }
    // Shrinks the rectangle to the screen first, so that std::clamp gets a lower bound no greater
    // than its upper one. Edges are included: on a screen from 0 to 339, a width of 28 allows a
    // left edge of at most 339 - 28 + 1 = 312.
    Rect fitRectToScreen(const Rect& rect) const override
    {
        const int width = std::min(rect.width(), screen.width());
        const int height = std::min(rect.height(), screen.height());
        const int left = std::clamp(rect.left, screen.left, screen.right - width + 1);
        const int top = std::clamp(rect.top, screen.top, screen.bottom - height + 1);
        return Rect(Point{left, top}, UI::Size{width, height});
    }

    Point mouse;
    void* viewUnderMouse = nullptr;
    Rect screen{0, 1919, 0, 1079};
    mutable int viewQueries = 0;
};

/// A host window without a display that makes and owns its frame, placed at `origin` on the fake screen.
class FakeHost final : public UI::Native::HostWindow {
public:
    FakeHost(UI::Canvas* canvas, const FakeScreen& screen, Point origin, UI::Size size)
        : screen_(screen)
        , origin_(origin)
        , frame_(canvas, nullptr, nullptr, Point(), String("Frame"), Rect(Point(), size))
    {
        frame_.setHostWindow(this);
        frame_.setDrawContext(&view_, nullptr);
    }
    // Detaches the frame while view_ and the host still exist; frame_ itself is destroyed only
    // after this body.
    ~FakeHost() override
    {
        frame_.setDrawContext(nullptr, nullptr);
        frame_.setHostWindow(nullptr);
    }

    UI::Frame* getFrame() const override { return const_cast<UI::Frame*>(&frame_); }
    void* getNativeView() const override { return const_cast<int*>(&view_); }
    bool isShowing() const override { return showing; }
    float getBackingScaleFactor() const override { return 1.0f; }
    bool isMouseInside() const override { return true; }
    void update() override { }
    void invalidateRect(const Rect&) override { }
    void registerDragTypes(const std::set<String>&) override { }
    bool isKeyWindow() const override { return true; }
    void bringToFront() override { }
    Point mousePositionInView() const override { return {screen_.mouse.x - origin_.x, screen_.mouse.y - origin_.y}; }
    Point viewOriginOnScreen() const override { return origin_; }
    void createPopup(HostWindow*, const String&, const Rect&, const PopupOptions& options) override
    {
        popupOptions = options;
    }
    void setFrameRect(int left, int top, int width, int height) override
    {
        placed = Rect(Point{left, top}, UI::Size{width, height});
    }
    void show(bool makeKey) override
    {
        showing = true;
        shownAsKey = makeKey;
    }
    void hide() override { showing = false; }
    void setAccessible(bool value) override { accessible = value; }

    bool showing = false;
    bool shownAsKey = false;
    bool accessible = true;
    Rect placed;
    PopupOptions popupOptions{};

private:
    const FakeScreen& screen_;
    Point origin_;
    int view_ = 0;
    UI::Frame frame_;
};

/// Sizes itself to its text as the product's tooltip does: 7 pixels a byte, one 16-pixel line.
class FakeToolTip final : public UI::ToolTip {
public:
    explicit FakeToolTip(UI::Frame* frame)
        : UI::ToolTip(frame, nullptr)
    {
    }
    String shownText;

private:
    void fitToLines() override
    {
        // Keeps the text as it was at the moment of sizing; "Gain" gives 4 * 7 = 28 pixels.
        shownText = getToolTipText();
        setSize(static_cast<int>(shownText.Length()) * 7, 16);
    }
};

class ToolTipTest : public ::testing::Test {
protected:
    // The maker must be in place before getToolTipFrame() is called, because it is what sets
    // toolTipHost, which showing() dereferences unchecked. That pointer is only borrowed; the host
    // belongs to whoever receives the unique_ptr.
    ToolTipTest()
    {
        Util::Time::OverrideClock(&clock);
        UI::Native::ScreenQueries::install(&screen);
        UI::Native::setHostWindowMaker(
            [this](UI::Canvas* owner, const String&, UI::Native::HostWindow*, Util::ConfigFile*) {
                auto host = std::make_unique<FakeHost>(owner, screen, Point(), UI::Size{1, 1});
                toolTipHost = host.get();
                return host;
            });
        tip = new FakeToolTip(canvas.getToolTipFrame());
        canvas.setToolTipWindow(tip);
        screen.viewUnderMouse = main.getNativeView();
        knob = makeWindow("Knob", Rect(10, 59, 10, 29), "Gain");
        slider = makeWindow("Slider", Rect(100, 199, 10, 29), "Pitch");
    }
    // This body runs before the members are destroyed, so the globals no longer point at clock and
    // screen when those go.
    ~ToolTipTest() override
    {
        UI::Native::setHostWindowMaker({});
        UI::Native::ScreenQueries::install(nullptr);
        Util::Time::OverrideClock(nullptr);
    }

    // The rectangle is relative to the parent, or to the frame when there is none. A null toolTip
    // leaves the text unset.
    UI::Window* makeWindow(const char* name, const Rect& rect, const char* toolTip, UI::Window* parent = nullptr)
    {
        auto* window = new UI::Window(&frame(), parent, String(name));
        window->setRect(rect);
        if (toolTip)
            window->setToolTip(String(toolTip));
        return window;
    }
    UI::Frame& frame() { return *main.getFrame(); }
    /// A mouse event at a point of the main frame, with the screen pointer there too.
    void mouse(Point at, int kind = kMove)
    {
        // The pointer moves before the event goes out, so code that asks the screen during
        // dispatch sees the same point.
        screen.mouse = {at.x + kOrigin.x, at.y + kOrigin.y};
        frame().dispatchMouseEvent(kind, at, 0, 0);
        if (kind == kLeftDown)
            frame().dispatchMouseEvent(UI::Frame::LeftUp, at, 0, 0);
    }
    /// Runs the heartbeat for about `ms`, a whole number of ticks.
    void rest(int ms)
    {
        // Rounds down to whole ticks: rest(750) would run 22 of them, 726 ms. The clock moves
        // before the tick, so the tick sees the new time.
        for (int elapsed = 0; elapsed + kTickMs <= ms; elapsed += kTickMs) {
            clock.advanceMilliseconds(kTickMs);
            canvas.tick();
        }
    }
    bool showing() const { return toolTipHost->showing; }

    // Not zero, so that mixing up screen and frame coordinates gives a wrong result.
    static constexpr Point kOrigin{300, 200};
    // Members are built in this order and destroyed in reverse: main refers to the canvas and the
    // screen, so both come before it.
    TestSupport::TestHome home;
    TestSupport::ManualClock clock;
    FakeScreen screen;
    UI::Canvas canvas{String("Tessaly"), 1000, 0, String(), String("UI/Layout"), {}};
    FakeHost main{&canvas, screen, kOrigin, UI::Size{400, 300}};
    FakeHost* toolTipHost = nullptr;
    FakeToolTip* tip = nullptr;
    UI::Window* knob = nullptr;
    UI::Window* slider = nullptr;
};

// 23 ticks of 33 ms are the first to reach 750 ms.
constexpr int kJustBeforeDelay = 22 * kTickMs;

} // namespace

TEST_F(ToolTipTest, ShowsAfterTheMouseRestsBelowAndRightOfThePointerAcrossAClockWrap)
{
    EXPECT_EQ(toolTipHost->popupOptions, (UI::Native::HostWindow::PopupOptions{1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(toolTipHost->accessible);
    // Start 400 ms before the 32-bit millisecond reading wraps, so the delay straddles it.
    const auto nowMs = static_cast<long long>(Util::Time::GetMonotonicMilliseconds());
    // The twelfth tick comes at 396 ms, before the wrap, and the thirteenth at 429 ms, after it. A
    // plain comparison of the two readings would go wrong there.
    clock.advanceMilliseconds((1ll << 32) - 400 - nowMs);

    mouse({20, 20});
    rest(kJustBeforeDelay);
    EXPECT_FALSE(showing());
    rest(kTickMs);
    ASSERT_TRUE(showing());
    EXPECT_FALSE(toolTipHost->shownAsKey);
    EXPECT_EQ(canvas.getToolTipSubject(), knob);
    EXPECT_EQ(tip->shownText, String("Gain"));
    // The tip starts at the pointer's x and 20 pixels below its y.
    EXPECT_EQ(toolTipHost->placed, Rect(Point{kOrigin.x + 20, kOrigin.y + 20 + 20}, UI::Size{28, 16}));
}

TEST_F(ToolTipTest, NearTheScreenEdgeItMovesBackOntoTheScreen)
{
    // The pointer is at (330, 225) on the screen, so the tip would start at (330, 245) and stick
    // out to the right and below; a tip of 28 by 16 has to move back to (312, 224).
    screen.screen = Rect(0, 339, 0, 239);
    mouse({30, 25});
    rest(kJustBeforeDelay + kTickMs);
    ASSERT_TRUE(showing());
    EXPECT_EQ(toolTipHost->placed, Rect(Point{340 - 28, 240 - 16}, UI::Size{28, 16}));
}

TEST_F(ToolTipTest, ReshowsAtOnceSoonAfterAHideUntilAClick)
{
    mouse({20, 20});
    rest(kJustBeforeDelay + kTickMs);
    ASSERT_TRUE(showing());
    // Leaving the subject hides it; the next window qualifies on the first tick of rest.
    mouse({150, 20});
    EXPECT_FALSE(showing());
    rest(kTickMs);
    EXPECT_TRUE(showing());
    EXPECT_EQ(canvas.getToolTipSubject(), slider);

    // A click hides it and ends the quick period: the knob needs the whole delay again.
    mouse({150, 20}, kLeftDown);
    EXPECT_FALSE(showing());
    mouse({25, 20});
    rest(kJustBeforeDelay);
    EXPECT_FALSE(showing());
    rest(kTickMs);
    EXPECT_TRUE(showing());
}

TEST_F(ToolTipTest, AShownWindowWaitsUntilTheMouseHasLeftIt)
{
    mouse({20, 20});
    rest(kJustBeforeDelay + kTickMs);
    ASSERT_TRUE(showing());
    // The click is at another point of the same window, so the knob has not been left, and even 66
    // ticks, 2178 ms, bring nothing.
    mouse({21, 20}, kLeftDown);
    EXPECT_FALSE(showing());
    rest(3 * kJustBeforeDelay);
    EXPECT_FALSE(showing());

    // This point lies outside the knob, so the return counts as a fresh hover.
    mouse({80, 80});
    mouse({20, 20});
    rest(kJustBeforeDelay + kTickMs);
    EXPECT_TRUE(showing());
}

TEST_F(ToolTipTest, OnlyAMoveToAnotherPointRestartsTheDelay)
{
    mouse({20, 20});
    rest(12 * kTickMs);
    // The event repeats the same point, so the 12 ticks before it and the 11 after it add up to
    // the needed 23.
    mouse({20, 20});
    rest(11 * kTickMs);
    EXPECT_TRUE(showing());

    mouse({150, 20});
    mouse({300, 200});
    rest(60 * kTickMs);
    mouse({20, 20}, kLeftDown);
    rest(12 * kTickMs);
    // A shift of two pixels counts as a move: the 11 ticks that follow are too few, and 12 more
    // make 23.
    mouse({22, 21});
    rest(11 * kTickMs);
    EXPECT_FALSE(showing());
    rest(12 * kTickMs);
    EXPECT_TRUE(showing());
}

TEST_F(ToolTipTest, VisibleLaterSiblingsCoverOnlyWhereTheyLie)
{
    // Child rectangles are relative to the panel, so the control lies at y 100 to 149 in the
    // frame. The cover starts at x 50: of the two, (20, 110) hits only the control, while (70,
    // 110) lies in both.
    UI::Window* panel = makeWindow("Panel", Rect(0, 299, 100, 199), nullptr);
    UI::Window* control = makeWindow("Control", Rect(0, 99, 0, 49), "Cutoff", panel);
    UI::Window* cover = makeWindow("Cover", Rect(50, 149, 0, 49), nullptr, panel);
    struct Case {
        bool coverVisible;
        Point at;
        bool shows;
    };
    for (const Case& c : {Case{true, {20, 110}, true}, Case{true, {70, 110}, false}, Case{false, {70, 110}, true}}) {
        cover->setVisible(c.coverVisible);
        // A click on an empty spot hides the tip and ends the quick period, so that each case
        // starts alike and needs the whole delay.
        mouse({350, 290}, kLeftDown);
        mouse(c.at);
        rest(kJustBeforeDelay + kTickMs);
        EXPECT_EQ(showing(), c.shows) << c.at.x << (c.coverVisible ? " under a visible cover" : "");
        EXPECT_EQ(canvas.getToolTipSubject(), c.shows ? control : nullptr);
    }
}

TEST_F(ToolTipTest, TheToolTipSignalMayFillTheTextHideTheTipOrDeleteTheWindow)
{
    // The signal is sent before the text is taken, so a handler can still change what is shown.
    knob->toolTipSignal().connect([&](UI::Window* window) { window->setToolTip(String("Gain: -3 dB")); });
    mouse({20, 20});
    rest(kJustBeforeDelay + kTickMs);
    EXPECT_EQ(tip->shownText, String("Gain: -3 dB"));

    // An emptied text hides the widget, yet the window is the subject.
    slider->toolTipSignal().connect([](UI::Window* window) { window->setToolTip(String()); });
    mouse({150, 20});
    // One tick is enough, because the knob's tip was showing just before.
    rest(kTickMs);
    EXPECT_EQ(canvas.getToolTipSubject(), slider);
    EXPECT_FALSE(tip->isVisible());

    // A hide during the signal stops the show; so does the window's deletion.
    UI::Window* hiding = makeWindow("Hiding", Rect(10, 59, 100, 119), "Hidden");
    hiding->toolTipSignal().connect([&](UI::Window*) { canvas.hideTooltip(); });
    mouse({20, 110});
    rest(kJustBeforeDelay + kTickMs);
    EXPECT_EQ(canvas.getToolTipSubject(), nullptr);
    UI::Window* leaving = makeWindow("Leaving", Rect(100, 199, 100, 119), "Gone");
    // The window is deleted inside its own signal, so the canvas must not touch it once the signal
    // returns.
    leaving->toolTipSignal().connect([&](UI::Window* window) { delete window; });
    mouse({150, 110}, kLeftDown);
    rest(kJustBeforeDelay + kTickMs);
    EXPECT_EQ(canvas.getToolTipSubject(), nullptr);
    EXPECT_EQ(frame().findTopWindow(String("Leaving")), nullptr);
}

TEST_F(ToolTipTest, OverAnotherProgramsWindowThePendingHoverIsUsedUp)
{
    // No view of the program is under the pointer when the delay ends. Putting the view back later
    // does not help without a new mouse move.
    screen.viewUnderMouse = nullptr;
    mouse({20, 20});
    rest(kJustBeforeDelay + kTickMs);
    EXPECT_FALSE(showing());
    screen.viewUnderMouse = main.getNativeView();
    rest(3 * kJustBeforeDelay);
    EXPECT_FALSE(showing());
}

TEST_F(ToolTipTest, TheSubjectCheckHidesTheTipWhenThePointerSlipsAwayUnseen)
{
    mouse({20, 20});
    rest(kJustBeforeDelay + kTickMs);
    ASSERT_TRUE(showing());
    // Only the screen pointer moves and no event is sent, so the canvas has to notice by itself
    // during the 31 ticks, 1023 ms.
    screen.mouse = {kOrigin.x + 90, kOrigin.y + 90};
    rest(31 * kTickMs);
    EXPECT_FALSE(showing());
}

TEST_F(ToolTipTest, ASubjectOrWidgetThatGoesIsForgotten)
{
    mouse({20, 20});
    rest(kJustBeforeDelay + kTickMs);
    ASSERT_TRUE(showing());
    delete knob;
    EXPECT_FALSE(showing());
    EXPECT_EQ(canvas.getToolTipSubject(), nullptr);
    // The host must outlive its widget here, since showing() still reads it below.
    delete tip;
    EXPECT_EQ(canvas.getToolTipWindow(), nullptr);
    mouse({150, 20});
    rest(2 * kJustBeforeDelay);
    EXPECT_FALSE(showing());
}

TEST(DynamicHelp, TellsTheRegisteredOwnerOnlyWhenTheHelpWindowChanges)
{
    TestSupport::TestHome home;
    FakeScreen screen;
    UI::Native::ScreenQueries::install(&screen);
    {
        // The inner scope destroys the canvas and the host before the screen queries are removed.
        UI::Canvas canvas{String("Tessaly"), 1000, 0, String(), String("UI/Layout"), {}};
        FakeHost host(&canvas, screen, Point(), UI::Size{400, 300});
        screen.viewUnderMouse = host.getNativeView();
        UI::Frame& frame = *host.getFrame();
        auto makeHelpWindow = [&](const char* name, Rect rect, const char* key) {
            auto* window = new UI::Window(&frame, nullptr, String(name));
            window->setRect(rect);
            window->SetValue(String("HelpLayoutKey"), String(key));
            return window;
        };
        makeHelpWindow("A", Rect(0, 49, 0, 49), "Help A");
        makeHelpWindow("B", Rect(100, 149, 0, 49), "Help B");

        std::vector<String> keys;
        struct Owner : Trackable {
        } owner;
        // No mouse event is sent; the help window is found from the pointer position on the tick
        // alone.
        auto visit = [&](Point at) {
            screen.mouse = at;
            canvas.tick();
        };
        visit({10, 10});
        EXPECT_TRUE(keys.empty());
        // Nobody listens yet: the window system is not asked what lies under the pointer on each tick.
        EXPECT_EQ(screen.viewQueries, 0);

        Command::CommandManager::connectCommand(
            canvas.commandManager->registerCommand(Command::SetDynamicHelpLayoutCommand::kCommandID), &owner,
            [&](const Command::CommandInvocation& invocation) {
                if (const auto* help = dynamic_cast<const Command::SetDynamicHelpLayoutCommand*>(&invocation))
                    keys.push_back(help->layoutKey);
                return true;
            });
        // B is reported, then A. Moving within A changes nothing, and empty space is neither
        // reported nor makes the canvas forget A, so coming back to A stays quiet.
        for (Point at : {Point{110, 10}, Point{10, 10}, Point{12, 10}, Point{300, 200}, Point{10, 10}})
            visit(at);
        EXPECT_EQ(keys, (std::vector<String>{String("Help B"), String("Help A")}));
    }
    UI::Native::ScreenQueries::install(nullptr);
}
