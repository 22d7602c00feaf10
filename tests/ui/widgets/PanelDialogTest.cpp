/*
 * Steps panel dialogs through showing and hiding on a hand-moved clock and checks their states,
 * events, input and layout. The state numbers are the dialog's transition: 0 hidden, 1 showing, 2
 * shown, 3 hiding. Time stands still unless a test calls advance() or timeUntil(), so whatever is
 * expected straight after show() or hide() must have happened inside that call. The fixture owns
 * the dialogs and destroys them before it gives the clock back.
 */
#include "PictureFile.h"
#include "WidgetTestHost.h"

#include "base/Time.h"
#include "support/ManualClock.h"
#include "ui/core/AnimationHandler.h"
#include "ui/widgets/Box.h"
#include "ui/widgets/dialog/PanelDialog.h"
#include "ui/widgets/display/Line.h"
#include "ui/widgets/display/Text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using UI::Dialog::PanelDialog;

// Logs what the dialog reports, in order, so a test can tell didShow() from the shown signal and
// see which state held at the time. The optional control gives the last stage of showing something
// to fade in.
class TestDialog final : public PanelDialog {
public:
    TestDialog(UI::Frame* frame, int mode, bool withControl, const char* name = "Test")
        : PanelDialog(frame, nullptr, String(name), String("Options"), mode, false, false)
    {
        if (withControl) {
            control = new UI::Text(frame, this, String("Label"), String("Gain"), checked_value<unsigned>(0u),
                DynamicLayout::Internal, {}, {}, {}, true);
            control->setRect(20, 40, 50, 14);
        }
        shownSignal().connect(nullptr, [this] { events.push_back("shown"); });
        hiddenSignal().connect(nullptr, [this] { events.push_back("hidden"); });
    }
    void getTabOrder(std::vector<UI::Window*>& order) override
    {
        if (control)
            order.push_back(control);
    }
    void didShow() override { events.push_back(std::string("didShow state ") + std::to_string(stateNow())); }
    int stateNow() const { return static_cast<int>(getTransition()); }

    UI::Text* control = nullptr;
    std::vector<std::string> events;
};

class PanelDialogTest : public WidgetTest::WidgetHost {
protected:
    PanelDialogTest()
    {
        Util::Time::OverrideClock(&clock);
        useTextFont();
    }
    ~PanelDialogTest() override
    {
        // The dialogs go while the manual clock is still in force. The override must then be
        // lifted here, because the clock member dies after this body and would leave the override
        // pointing at a dead object.
        dialogs.clear();
        Util::Time::OverrideClock(nullptr);
    }
    // The reference outlives later make() calls, since the vector moves the pointers and not the
    // dialogs, but it ends with dialogs.clear().
    TestDialog& make(int mode, bool withControl, const char* name = "Test")
    {
        dialogs.push_back(std::make_unique<TestDialog>(frame.get(), mode, withControl, name));
        return *dialogs.back();
    }
    /// Moves the clock on and lets the animations catch up.
    void advance(int ms)
    {
        clock.advanceMilliseconds(ms);
        frame->getAnimationHandler()->tick();
    }
    /// Milliseconds, in ticks of 10, until the dialog reaches the state; -1 when it never does within 2 s.
    int timeUntil(const TestDialog& dialog, int state)
    {
        // The state is tested before the clock moves, so a dialog already there gives 0. Waiting
        // really moves the clock, for everything else on the frame too.
        for (int ms = 0; ms <= 2000; ms += 10) {
            if (dialog.stateNow() == state)
                return ms;
            advance(10);
        }
        return -1;
    }

    TestSupport::ManualClock clock;
    std::vector<std::unique_ptr<TestDialog>> dialogs;
};

TEST_F(PanelDialogTest, ShowsInThreeStagesAndDropsInputMeanwhile)
{
    TestDialog& dialog = make(0, true);
    dialog.show();
    EXPECT_EQ(dialog.stateNow(), 1);
    EXPECT_EQ(dialog.events, (std::vector<std::string>{"didShow state 1", "shown"}));
    EXPECT_EQ(frame->getDialog(), &dialog);
    EXPECT_FALSE(keyDown(PanelDialog::kEscapeKey)); // dropped while showing
    EXPECT_EQ(dialog.control->getLocalAlpha(), 0);

    // Three stages of 155 ms make 465; each may overrun by up to one 10 ms tick, hence the 30.
    EXPECT_NEAR(timeUntil(dialog, 2), 3 * 155, 30);
    EXPECT_EQ(dialog.control->getLocalAlpha(), 255);
    EXPECT_EQ(frame->getTabOrder(), (std::vector<UI::Window*>{dialog.control}));
    EXPECT_EQ(dialog.getCaptionText()->getText(), String("Options"));
    for (int scale : {1, 2}) {
        UI::MemoryDrawContext context(String("dialog picture"));
        context.resize(UI::Size(400, 200), static_cast<float>(scale));
        context.drawRect(UI::Rect(0, 399, 0, 199), 1, 0xFF1A1A1Au, 255);
        UI::Window::paintWindow(context, &dialog);
        const auto bits = context.copyToBitmap();
        ASSERT_TRUE(bits);
        // The border's bottom row stays visible under the interior.
        EXPECT_EQ(bits->row(150 * scale - 1)[200 * scale] & 0xFFu, 0x91u);
        WidgetTest::savePicture(*bits, "dialog@" + std::to_string(scale) + "x");
    }

    // Escape cancels: the steps run backwards and the frame lets the dialog go.
    EXPECT_TRUE(keyDown(PanelDialog::kEscapeKey));
    EXPECT_EQ(dialog.stateNow(), 3);
    EXPECT_NEAR(timeUntil(dialog, 0), 3 * 155, 30);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.events.back(), "hidden");
    EXPECT_EQ(frame->getDialog(), nullptr);
}

TEST_F(PanelDialogTest, ADialogWithNothingToFadeStillFinishesShowing)
{
    struct Case {
        int mode;
        int stages; // the caption takes no time in mode 1
    };
    // Without a control there is one stage less to wait for: mode 0 takes 2 x 155 = 310 ms, mode 1
    // only 155. The tolerance is again one tick a stage.
    for (const Case& c : {Case{0, 2}, Case{1, 1}, Case{2, 2}, Case{3, 2}}) {
        TestDialog& dialog = make(c.mode, false, std::to_string(c.mode).c_str());
        dialog.show();
        EXPECT_NEAR(timeUntil(dialog, 2), c.stages * 155, 10 * c.stages) << "mode " << c.mode;
        EXPECT_TRUE(keyDown(PanelDialog::kEscapeKey)) << "mode " << c.mode;
        EXPECT_NE(timeUntil(dialog, 0), -1) << "mode " << c.mode;
        dialogs.clear();
    }
}

TEST_F(PanelDialogTest, InterruptionsRestartOrEndAtOnce)
{
    TestDialog& dialog = make(0, true);
    dialog.show();
    dialog.show(); // showing: nothing
    EXPECT_EQ(dialog.events.size(), 2u);
    dialog.hide(true); // hiding while showing ends at once
    EXPECT_EQ(dialog.stateNow(), 0);
    EXPECT_EQ(dialog.events.back(), "hidden");
    dialog.hide(true); // hidden: nothing
    EXPECT_EQ(std::count(dialog.events.begin(), dialog.events.end(), "hidden"), 1);

    dialog.show();
    ASSERT_NE(timeUntil(dialog, 2), -1);
    dialog.hide(true);
    // 100 ms is less than one 155 ms stage, so the hide is still under way when show() cuts in.
    // The new showing then takes its full three stages.
    advance(100);
    dialog.show(); // back from hiding: the hide's completion never runs
    EXPECT_EQ(dialog.stateNow(), 1);
    EXPECT_NEAR(timeUntil(dialog, 2), 3 * 155, 30);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.getInteriorBox()->getRect(), UI::Rect(1, 298, 7, 98));

    // A second dialog takes over: the first hides at once.
    TestDialog& second = make(4, false, "Second");
    second.show();
    EXPECT_EQ(dialog.stateNow(), 0);
    EXPECT_EQ(second.stateNow(), 2);
    EXPECT_EQ(frame->getDialog(), &second);
}

TEST_F(PanelDialogTest, WithoutAnimationsEveryStepEndsDuringShow)
{
    frame->getAnimationHandler()->setAnimationsEnabled(false);
    TestDialog& dialog = make(0, true);
    dialog.show();
    EXPECT_EQ(dialog.events, (std::vector<std::string>{"didShow state 2", "shown"}));
    dialog.hide(true);
    EXPECT_EQ(dialog.stateNow(), 0);

    TestDialog& instant = make(4, false, "Instant");
    // Animations are back on before this show, so finishing at once is due to frame mode 4 and not
    // to the switch.
    frame->getAnimationHandler()->setAnimationsEnabled(true);
    instant.show();
    EXPECT_EQ(instant.events, (std::vector<std::string>{"didShow state 2", "shown"}));
    instant.hide(true);
    EXPECT_EQ(instant.events.back(), "hidden");
}

TEST_F(PanelDialogTest, ThePanelIsLaidOutByFrameModeInThePalettesGreys)
{
    struct Case {
        int mode;
        UI::Rect top, interior; // dialog coordinates, at 300 x 100
    };
    // Edges are inclusive and run left, right, top, bottom. Inside a one-pixel border, the bar
    // takes six rows at the top in mode 0 and at the bottom in mode 1, and the interior gets the
    // rest. Mode 2 has no bar: right is left - 1, an empty rectangle.
    for (const Case& c : {Case{0, {1, 298, 1, 6}, {1, 298, 7, 98}}, Case{1, {1, 298, 93, 98}, {1, 298, 1, 92}},
             Case{2, {0, -1, 0, -1}, {1, 298, 1, 98}}}) {
        TestDialog& dialog = make(c.mode, false);
        EXPECT_EQ(dialog.getName(), String("Dialog Test"));
        EXPECT_EQ(dialog.getRect(), UI::Rect(50, 349, 50, 149));
        EXPECT_EQ(dialog.getBorderBox()->getRect(), UI::Rect(0, 299, 0, 99));
        EXPECT_EQ(dialog.getTopBox()->getRect(), c.top) << c.mode;
        EXPECT_EQ(dialog.getInteriorBox()->getRect(), c.interior) << c.mode;
        EXPECT_EQ(dialog.getCaptionLine()->getRect().left, 13);
        EXPECT_EQ(dialog.getCaptionLine()->getRect().top, dialog.getCaptionText()->getRect().bottom + 1);
        EXPECT_EQ(dialog.getCaptionText()->isVisible(), c.mode == 0);
        EXPECT_EQ(dialog.getInteriorBox()->GetValue<unsigned>(String("Color")).m_val, 0xE1505050u);
        // 225 is 0xE1, the alpha byte of the interior colour just checked.
        EXPECT_EQ(dialog.getInteriorBox()->getLocalAlpha(), 225);
        EXPECT_EQ(dialog.getBorderBox()->GetValue<unsigned>(String("Color")).m_val, 0xFF919191u);
        dialogs.clear();
    }
    // Frame mode 3 zooms from the mouse, or from the centre when the mouse is outside the usual area.
    struct Zoom {
        UI::Point mouse; // in the frame
        UI::Point origin; // in the dialog
    };
    // The dialog sits at (50, 50), so a mouse at (100, 80) becomes (50, 30); the other three fall
    // back to the centre of 300 x 100, (150, 50).
    for (const Zoom& z : {Zoom{{100, 80}, {50, 30}}, Zoom{{600, 20}, {150, 50}}, Zoom{{-1, 20}, {150, 50}},
             Zoom{{100, 346}, {150, 50}}}) {
        TestDialog& zoom = make(3, false);
        // The mouse must be in place before show(), because the origin is read back with no tick
        // in between.
        host->mouse = z.mouse;
        zoom.show();
        EXPECT_EQ(zoom.getZoomOrigin(), checked_value<UI::Point>(z.origin)) << z.mouse.x << "," << z.mouse.y;
        dialogs.clear();
    }
}

} // namespace
