/*
 * Drives a live design session with simulated mouse, keys and modifiers, then checks window
 * rectangles, selection, guides, status text and painted pixels. Most tests build their windows
 * first, turn Caps Lock on to enter design mode and then send input, since the same input reaches
 * the ordinary widgets while the session is not live. Where no input event announces a change,
 * tick() gives the session its chance to notice it. Rectangles are given as left, right, top,
 * bottom with both ends included and relative to the parent window, so Rect(10, 39, 20, 59) is
 * reported as "[10,20 30x40]".
 */
#include "DesignFixture.h"

#include "ui/widgets/SimplePushButton.h"

using namespace DesignTest;
using UI::DesignSession;

namespace {

class DesignSessionTest : public DesignFixture { };

} // namespace

TEST_F(DesignSessionTest, GoesLiveOnlyWhenAllowedAndCapsLockIsOn)
{
    // An empty enable value means the key is absent from the preferences, which counts as not
    // enabled. Prevent wins over enable, as the third row shows, so just the last row goes live.
    const struct {
        checked_value<bool> enable;
        bool prevent;
        bool capsLock;
        bool live;
    } cases[] = {
        {{}, false, true, false},
        {false, false, true, false},
        {true, true, true, false},
        {true, false, false, false},
        {true, false, true, true},
    };
    for (const auto& c : cases) {
        // The lock is released before the settings change, so that each row starts outside design
        // mode and nothing carries over from the row before.
        setCapsLock(false);
        if (c.enable)
            preferences.SetBool(DesignSession::kEnableKey, c.enable.Value());
        else
            preferences.RemoveKey(DesignSession::kEnableKey);
        preferences.SetBool(DesignSession::kPreventKey, c.prevent);
        session().readSettings();
        setCapsLock(c.capsLock);
        EXPECT_EQ(session().isLive(), c.live) << "enable " << c.enable.IsValid() << c.enable.Value() << " prevent "
                                              << c.prevent << " caps " << c.capsLock;
    }
}

TEST_F(DesignSessionTest, FollowsTheLockItselfWhenNoEventOfOursReportsIt)
{
    setCapsLock(false);
    // Pressed while another program has the keyboard: our last event still says the lock is off.
    system.setModifiers(Platform::ModifierCapsLock);
    // setModifiers() sends the session no event, so the new lock state is found when tick() lets
    // it ask the system.
    tick();
    EXPECT_TRUE(session().isLive());
    system.setModifiers(0u);
    tick();
    EXPECT_FALSE(session().isLive());
}

TEST_F(DesignSessionTest, ToolFramesAndHiddenWindowsStayOutOfDesign)
{
    frame->setRuntimeDesignDisabled(true);
    setCapsLock(true);
    EXPECT_FALSE(session().isLive());
    frame->setRuntimeDesignDisabled(false);

    // Caps Lock is still down from above, so the hidden window alone accounts for the session not
    // being live, and showing it again is enough to bring design mode back.
    editor->hide();
    tick();
    EXPECT_FALSE(session().isLive()) << "a window of its own that is not shown";
    editor->show(true);
    tick();
    EXPECT_TRUE(session().isLive());

    // The aid's own frame is kept out for good.
    ASSERT_NE(canvas->getDesignAid(), nullptr);
    UI::Frame* aidFrame = canvas->getDesignAid()->getFrame();
    EXPECT_TRUE(aidFrame->isRuntimeDesignDisabled());
    EXPECT_FALSE(DesignSession::of(aidFrame)->isLive());
}

TEST_F(DesignSessionTest, SwallowsInputWhileLiveAndSelectsWhatWasClicked)
{
    auto* button = new UI::SimplePushButton(frame, root, String("OK Button"), String("OK"));
    button->setRect(Rect(10, 39, 20, 59));
    int clicks = 0;
    button->clickedSignal().connect([&clicks] { ++clicks; });

    click(20, 30, 0);
    EXPECT_EQ(clicks, 1) << "not live: the button works";

    setCapsLock(true);
    ASSERT_TRUE(session().isLive());
    // This is the same point as the earlier click that reached the button, so a count that stays
    // at 1 shows the press was taken before the widget saw it.
    click(20, 30);
    EXPECT_EQ(clicks, 1) << "live: the click goes to the designer";
    ASSERT_EQ(session().getSelection(), std::vector<Window*>{button});
    EXPECT_EQ(session().getStatusText(), "OK Button [10,20 30x40]");
    EXPECT_EQ(canvas->getDesignAid()->getStatusText(), "OK Button [10,20 30x40]");

    setCapsLock(false);
    EXPECT_TRUE(session().getSelection().empty()) << "leaving design empties the selection";
}

TEST_F(DesignSessionTest, ShiftResizeRoundsToTensAndUndoRestores)
{
    Window* box = panel(root, "Box", Rect(50, 144, 60, 102)); // 95 x 43
    setCapsLock(true);
    click(60, 70);
    ASSERT_EQ(session().getSelection(), std::vector<Window*>{box});

    // The bottom-right handle, dragged by (3, 3) with Shift: 98 rounds to 100 and 46 to 50.
    drag(Point(143, 101), Point(146, 104), Platform::ModifierShift);
    EXPECT_EQ(box->getWidth(), 100);
    EXPECT_EQ(box->getHeight(), 50);

    key('z', Platform::ModifierCommand);
    EXPECT_EQ(box->getRect(), Rect(50, 144, 60, 102));
    // Shift added to the undo key redoes, and it brings back the rounded size rather than the raw
    // 98 x 46.
    key('z', Platform::ModifierCommand | Platform::ModifierShift);
    EXPECT_EQ(box->getWidth(), 100);
    EXPECT_EQ(box->getHeight(), 50);
}

TEST_F(DesignSessionTest, DraggingKeepsAChildInsideItsParentUnlessAltIsHeld)
{
    Window* parent = panel(root, "Parent", Rect(100, 199, 100, 199));
    Window* child = panel(parent, "Child", Rect(10, 29, 10, 29));
    setCapsLock(true);
    click(115, 115);
    ASSERT_EQ(session().getSelection(), std::vector<Window*>{child});

    // The child covers 110 to 129 in the root, so (115, 115) is inside it. Moving by -100 would
    // put its left and top at -90, and both are held at 0 with the 20 x 20 size kept.
    drag(Point(115, 115), Point(15, 15));
    EXPECT_EQ(child->getRect(), Rect(0, 19, 0, 19)) << "stops at the parent's corner";

    // A Shift drag keeps to one axis, the horizontal one when the two distances are equal.
    drag(Point(105, 105), Point(125, 125), Platform::ModifierShift);
    EXPECT_EQ(child->getRect(), Rect(20, 39, 0, 19));
}

TEST_F(DesignSessionTest, LeftEdgeDraggedPastTheRightEdgeLeavesOnePixel)
{
    Window* box = panel(root, "Box", Rect(50, 89, 50, 89));
    setCapsLock(true);
    click(70, 70);
    // The press at x 51 takes the left edge. Moving it by 99 would put left at 149, beyond right
    // at 89, so left stops at 89 while the right edge stays where it was.
    drag(Point(51, 70), Point(150, 70));
    EXPECT_EQ(box->getRect(), Rect(89, 89, 50, 89));
}

TEST_F(DesignSessionTest, GuidesAreAddedHitAndMovedByTheMouse)
{
    setCapsLock(true);
    // Without Option the guide is vertical and sits at the x of the press, 100; with Option it is
    // horizontal and sits at the y, 80. A new guide is selected at once.
    send(WindowEvent::Type::ButtonDown, 100, 50, 0, 2);
    release(100, 50);
    send(WindowEvent::Type::ButtonDown, 30, 80, Platform::ModifierOption, 2);
    release(30, 80, Platform::ModifierOption);
    EXPECT_EQ(session().getGuides(DesignSession::Vertical), std::vector<int>{100});
    EXPECT_EQ(session().getGuides(DesignSession::Horizontal), std::vector<int>{80});
    EXPECT_EQ(session().getSelectedGuides(DesignSession::Horizontal), std::vector<int>{80});

    // Within four pixels a press takes the guide, and a drag moves it.
    drag(Point(104, 10), Point(150, 10));
    EXPECT_EQ(session().getGuides(DesignSession::Vertical), std::vector<int>{150});
    drag(Point(155, 10), Point(180, 10));
    EXPECT_EQ(session().getGuides(DesignSession::Vertical), std::vector<int>{150}) << "five pixels away misses";

    click(150, 10);
    key(Platform::KeyCharacter::Backspace);
    EXPECT_TRUE(session().getGuides(DesignSession::Vertical).empty());
}

TEST_F(DesignSessionTest, RubberBandSelectsWhatItTouchesButNeverInternalWindows)
{
    Window* a = panel(root, "A", Rect(10, 29, 10, 29));
    Window* b = panel(root, "B", Rect(50, 69, 10, 29));
    Window* inner = panel(root, "Inner", Rect(40, 45, 40, 45));
    inner->setDynamicLayout(Window::DynamicLayout::Internal);
    panel(root, "Far", Rect(200, 219, 200, 219));
    setCapsLock(true);
    // Holding Option starts the band on empty root space. It spans (5, 5) to (60, 50): A lies
    // wholly inside, B is only cut at x 60 yet counts, Far is out of reach, and Inner is inside
    // but left out as internal.
    press(5, 5, Platform::ModifierOption);
    moveTo(60, 50, Platform::ModifierOption);
    release(60, 50, Platform::ModifierOption);
    EXPECT_EQ(session().getSelection(), (std::vector<Window*>{a, b}));
}

TEST_F(DesignSessionTest, DeletingAParentWithItsChildSelectedDestroysEachOnce)
{
    Window* parent = panel(root, "Parent", Rect(100, 199, 100, 199));
    Window* child = panel(parent, "Child", Rect(10, 29, 10, 29));
    Window* fixed = new Window(frame, root, String("Fixed"));
    fixed->setRect(Rect(300, 319, 10, 29));
    int destroyed = 0;
    child->destroyedSignal().connect([&destroyed] { ++destroyed; });
    setCapsLock(true);
    // The child is selected along with its parent, so it could be reached twice: once through the
    // parent's destruction and once by its own place in the selection. The counter on its
    // destroyed signal would then differ from 1.
    session().setSelectedWindows({parent, child, fixed});

    key(Platform::KeyCharacter::Backspace);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(root->findChild(String("Parent")), nullptr);
    EXPECT_EQ(session().getSelection(), std::vector<Window*>{fixed}) << "a window made in code is never deleted";
    // Deleting leaves no undo step, so nothing on the undo list can refer to the destroyed
    // windows.
    EXPECT_EQ(session().getUndoDepth(), 0u);
}

TEST_F(DesignSessionTest, ArrowKeysNudgeAndControlGrows)
{
    Window* box = panel(root, "Box", Rect(50, 69, 50, 69));
    setCapsLock(true);
    click(60, 60);
    key(Platform::KeyCharacter::Right);
    // A plain arrow moves by 1 and Shift makes it 10, so top goes from 50 to 60. Control below
    // moves just the right edge, from 70 to 71.
    key(Platform::KeyCharacter::Down, Platform::ModifierShift);
    EXPECT_EQ(box->getRect(), Rect(51, 70, 60, 79));
    key(Platform::KeyCharacter::Right, Platform::ModifierControl);
    EXPECT_EQ(box->getRect(), Rect(51, 71, 60, 79));
}

TEST_F(DesignSessionTest, StatusLineNamesSeveralWindowsRelativeToTheirCommonParent)
{
    Window* parent = panel(root, "Parent", Rect(100, 299, 100, 199));
    Window* a = panel(parent, "A", Rect(10, 29, 10, 29));
    Window* b = panel(parent, "B", Rect(50, 69, 40, 59));
    setCapsLock(true);
    session().setSelectedWindows({a, b});
    session().updateStatusText();
    // The two rectangles join to 10..69 by 10..59. The origin is counted from Parent, so it reads
    // 10,10 and not the 110,110 it would be in the root.
    EXPECT_EQ(session().getStatusText(), "2 windows [10,10 60x50]");
}

TEST_F(DesignSessionTest, OverlayMarksSelectionGuidesAndBand)
{
    // A known background colour lets the probe inside a window tell untouched pixels from overlay
    // ones.
    frame->setBackgroundColor(checked_value<std::uint32_t>(0xFF202020u));
    Window* made = panel(root, "Made", Rect(40, 79, 40, 69));
    Window* coded = new Window(frame, root, String("Coded"));
    coded->setRect(Rect(150, 189, 40, 69));
    setCapsLock(true);
    session().setSelectedWindows({made, coded});
    // The last argument decides whether the guide starts out selected, which is what sets its
    // colour in the checks below.
    session().addGuide(DesignSession::Vertical, 250, true);
    session().addGuide(DesignSession::Horizontal, 200, false);
    frame->invalidate(Rect(0, frame->getSize().width - 1, 0, frame->getSize().height - 1), false);
    pump();

    auto* headless = system.findWindow(native().getHandle());
    std::vector<std::uint32_t> shown;
    const UI::Size size = frame->getSize();
    ASSERT_TRUE(headless->readPixels(0, 0, size.width, size.height, shown));
    auto at = [&](int x, int y) { return shown[static_cast<std::size_t>(y * size.width + x)]; };
    // One pixel outside each window: cyan for a window the factory made, yellow for one made in code.
    EXPECT_EQ(at(39, 55), 0xFF00FFFFu);
    EXPECT_EQ(at(149, 55), 0xFFFFFF00u);
    EXPECT_EQ(at(60, 39), 0xFF00FFFFu) << "the top edge's middle handle";
    EXPECT_EQ(at(60, 55), 0xFF202020u) << "the inside is left alone";
    EXPECT_EQ(at(250, 150), 0xFF00FFFFu) << "a selected guide";
    EXPECT_EQ(at(248, 2), 0xFF00FFFFu) << "its tab";
    EXPECT_EQ(at(10, 200), 0xFFFFFFFFu) << "an unselected guide";
}

TEST_F(DesignSessionTest, AHiddenAidStaysHiddenUntilH)
{
    {
        // This frame is built and destroyed without entering design mode. The file is then read
        // afresh with false as the fallback, so a stored true would show up.
        UI::Frame passing(canvas.get(), nullptr, nullptr, Point(), String("Passing"), Rect(0, 9, 0, 9));
    }
    Util::ConfigFile reread{UI::Canvas::kPreferencesDomain};
    EXPECT_FALSE(reread.GetBool(DesignSession::kAidVisibleKey, false)) << "a frame that never took part writes nothing";

    // The stored choice has to be in place before design mode starts, because the aid takes it up
    // when it appears.
    preferences.SetBool(DesignSession::kAidVisibleKey, false);
    setCapsLock(true);
    ASSERT_NE(canvas->getDesignAid(), nullptr);
    EXPECT_EQ(canvas->getDesignAid()->getLiveFrame(), frame);
    EXPECT_FALSE(canvas->getDesignAid()->isShown());
    key('h');
    EXPECT_TRUE(canvas->getDesignAid()->isShown());
    EXPECT_EQ(session().getStatusText(), "Design Aid shown");
    key('h');
    EXPECT_FALSE(canvas->getDesignAid()->isShown());
    EXPECT_EQ(session().getStatusText(), "Design Aid hidden (press H to show)");
}

TEST_F(DesignSessionTest, CommandHoverNamesTheWindowUnderThePointer)
{
    Window* knob = panel(root, "Knob", Rect(10, 39, 20, 59));
    setCapsLock(true);
    moveTo(20, 30, Platform::ModifierCommand);
    EXPECT_EQ(session().getHoverWindow(), knob);
    EXPECT_EQ(session().getStatusText(), "Knob [10,20 30x40]");
    // The hover timer keeps asking while design mode is live.
    Platform::RunLoop::shared().pump(250);
    EXPECT_EQ(session().getHoverWindow(), knob);
    // Moving without Command ends the hover, and the status line falls back to describing the
    // selection, which is empty here.
    moveTo(200, 200);
    EXPECT_EQ(session().getHoverWindow(), nullptr);
    EXPECT_EQ(session().getStatusText(), "No windows selected");
}
