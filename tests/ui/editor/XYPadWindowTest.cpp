/*
 * Follows a position on the XY pad to the parameters it drives. An enum parameter for each axis
 * names the target; the window binds that axis's AxisController to it, picks the taper, and greys
 * the target in the other axis's box. The controller then turns an evenly spread axis value into a
 * target value and back. Tests either set the enums and look at the plugin's parameters, or bind a
 * CountingParam to an axis by hand and see what arrives. Mouse events go in through the frame, in
 * frame coordinates.
 */
#include "PanelFixture.h"

#include "controller/FloatParamMemory.h"
#include "ui/editor/AxisController.h"
#include "ui/editor/XYPadWindow.h"
#include "ui/product/LCCombobox.h"
#include "ui/product/LCXYPad.h"

#include <cmath>

namespace {

using PanelTest::PanelHost;
using UI::AxisController;

TEST(AxisController, RootTapersSpreadThePadEvenlyOverTheRootOfTheTarget)
{
    // written and readBack lie on the axis, which spans lo to hi evenly; target is what the
    // parameter gets. 2056 is halfway from 16 to 4096, so it becomes the halfway root 5 and 5^4 =
    // 625, and 625 reads back as 2056. The last case writes 9000, above the range, and is held at
    // 4096.
    struct Case {
        int taper;
        float lo, hi, written, target, readBack;
    };
    // Fourth roots of 16 and 4096 are 2 and 8, their middle 5 (625); cube roots of 1 and 1000 are 1 and
    // 10, their middle 5.5 (166.375), read back as a whole number.
    for (const Case& c : {Case{AxisController::QuarticRoot, 16.0f, 4096.0f, 2056.0f, 625.0f, 2056.0f},
             {AxisController::CubeRoot, 1.0f, 1000.0f, 500.5f, 166.375f, 500.0f},
             {AxisController::Linear, 0.0f, 100.0f, 37.5f, 37.5f, 37.5f},
             {AxisController::QuarticRoot, 16.0f, 4096.0f, 9000.0f, 4096.0f, 4096.0f}}) {
        Controller::FloatParamMemory target(String(), c.lo, {c.lo, c.hi});
        AxisController axis(50.0f, {0.0f, 100.0f});
        axis.Bind(&target);
        axis.setTaper(c.taper);
        axis.Set(c.written);
        EXPECT_NEAR(target.Get(), c.target, 1e-2) << c.taper << " " << c.written;
        EXPECT_NEAR(axis.Get(), c.readBack, 1e-2) << c.taper << " " << c.written;
    }
}

TEST(AxisController, UnboundItDrivesItsOwnValueFromTheMiddle)
{
    AxisController axis(50.0f, {0.0f, 100.0f});
    EXPECT_EQ(axis.Get(), 50.0f);
    axis.Set(20.0f);
    EXPECT_EQ(axis.Get(), 20.0f);
}

class XYPad : public PanelHost {
protected:
    XYPad()
    {
        window = new UI::XYPadWindow(frame.get(), nullptr, String("XYPad Window"));
        window->setRect(0, 0, 300, 232);
        loadLayout(*window);
        xBox = dynamic_cast<UI::LCCombobox*>(window->findChild(String("XParameterCB")));
        yBox = dynamic_cast<UI::LCCombobox*>(window->findChild(String("YParameterCB")));
    }
    Controller::EnumParam& xTarget() { return param<Controller::EnumParam>("dsp.Loomcraft.XY Pad Target X"); }
    Controller::EnumParam& yTarget() { return param<Controller::EnumParam>("dsp.Loomcraft.XY Pad Target Y"); }
    /// Where the pad puts the middle of both axes' travel, in frame coordinates.
    UI::Point padMiddle() const
    {
        // The axis limits are offsets inside the pad, so its position is added. Limits of 10 and
        // 110 would give 60; an odd sum loses half a pixel.
        UI::LCXYPad* pad = window->getPad();
        const UI::Point at = pad->getAbsolutePosition();
        using Axis = UI::XYPad::Axis;
        return UI::Point(at.x + (pad->getAxisMin(Axis::X) + pad->getAxisMax(Axis::X)) / 2,
            at.y + (pad->getAxisMin(Axis::Y) + pad->getAxisMax(Axis::Y)) / 2);
    }

    UI::XYPadWindow* window = nullptr;
    UI::LCCombobox* xBox = nullptr;
    UI::LCCombobox* yBox = nullptr;
};

TEST_F(XYPad, ItsLayoutBindsBothBoxesToTheThirtyThreeTargets)
{
    ASSERT_NE(xBox, nullptr);
    ASSERT_NE(yBox, nullptr);
    EXPECT_EQ(xBox->getController(), &xTarget());
    EXPECT_EQ(yBox->getController(), &yTarget());
    EXPECT_EQ(xBox->getItems().size(), std::size_t(UI::XYPadWindow::kTargetCount));
    EXPECT_EQ(expectAllBound(*window), 2);
    for (const UI::XYPadWindow::Target& target : window->getTargets()) {
        // The pointer form of any_cast returns null for another type instead of throwing, so a
        // path that does not lead to a float parameter is reported and the loop goes on.
        const std::any found = canvas->ValueForKeyPath(target.keyPath);
        EXPECT_NE(std::any_cast<Controller::FloatParam*>(&found), nullptr) << target.keyPath.c_str();
    }
    picture(*window, "xy-pad");
}

TEST_F(XYPad, TheBoxesNameTheTargetsAsTheEditorsPanelsAndKnobsDo)
{
    ASSERT_NE(xBox, nullptr);
    ASSERT_NE(yBox, nullptr);
    // Each name is the panel's title and the knob's label in the main window.
    const std::pair<unsigned, const char*> names[] = {{0, "harmonizer gain"}, {1, "computer gain"},
        {12, "computer bytes"}, {17, "output mix"}, {27, "space spread"}, {31, "delay repeat"}};
    for (const auto& [index, name] : names) {
        EXPECT_EQ(xBox->getItems().at(index), String(name)) << index;
        EXPECT_EQ(yBox->getItems().at(index), String(name)) << index;
    }
    // Whichever target is picked, its name fits the box.
    EXPECT_LE(xBox->getPreferredWidth(), xBox->getWidth());
    EXPECT_LE(yBox->getPreferredWidth(), yBox->getWidth());
    // New names keep the selection the parameters hold, and it follows them.
    EXPECT_EQ(yBox->getSelectedText(), String("harmonizer gain"));
    EXPECT_EQ(xBox->getSelectedText(), String("vocoder gain"));
    xTarget().Set(18);
    EXPECT_EQ(xBox->getSelectedText(), String("filter cutoff"));
}

TEST_F(XYPad, TheMiddleOfThePadIsTheMiddleOfTheRootsOfCutoffAndDelay)
{
    xTarget().Set(18); // filter cutoff, 20 Hz to 18 kHz under a fourth root
    yTarget().Set(29); // delay time, 0.1 ms to 1 s under a cube root
    EXPECT_EQ(window->getXAxis().getTaper(), AxisController::QuarticRoot);
    EXPECT_EQ(window->getYAxis().getTaper(), AxisController::CubeRoot);
    auto& cutoff = param<Controller::FloatParam>("dsp.Filter.Cutoff Frequency");
    auto& delay = param<Controller::FloatParam>("dsp.Delay.Delay Time");

    // The pad writes the middle of each target's range there: ((20^(1/4) + 18000^(1/4)) / 2)^4 and
    // ((0.1^(1/3) + 1000^(1/3)) / 2)^3, from python.
    window->getXAxis().Set(0.5f * (cutoff.GetRange().min + cutoff.GetRange().max));
    window->getYAxis().Set(0.5f * (delay.GetRange().min + delay.GetRange().max));
    EXPECT_NEAR(cutoff.Get(), 2200.22f, 0.05f);
    EXPECT_NEAR(delay.Get(), 143.226f, 0.01f);

    // Dragged there by the mouse, the node lands within a pixel of it, both parameters held for the
    // length of the drag.
    const UI::Point middle = padMiddle();
    // The press is 30 left of the middle and 20 below it, so arriving there can only come from the
    // moves. LeftButtonFlag tells the frame that the button is still down.
    frame->dispatchMouseEvent(UI::Frame::LeftDown, UI::Point(middle.x - 30, middle.y + 20), 0, 0);
    frame->dispatchMouseEvent(
        UI::Frame::MouseMove, UI::Point(middle.x - 10, middle.y + 5), UI::Frame::LeftButtonFlag, 0);
    frame->dispatchMouseEvent(UI::Frame::MouseMove, middle, UI::Frame::LeftButtonFlag, 0);
    EXPECT_TRUE(cutoff.IsGrabbed());
    EXPECT_TRUE(delay.IsGrabbed());
    frame->dispatchMouseEvent(UI::Frame::LeftUp, middle, 0, 0);
    EXPECT_FALSE(cutoff.IsGrabbed());
    EXPECT_FALSE(delay.IsGrabbed());
    // Where the node stopped, as a fraction of each axis, through the same roots.
    using Axis = UI::XYPad::Axis;
    // The node stops on a whole pixel, so the last two checks start from where it is and not from
    // 0.5: being off by 0.01 already shifts the cutoff by about 120 Hz, far beyond the tolerance
    // of 1.
    const double fx = window->getPad()->percentOf(Axis::X) / 100.0;
    const double fy = window->getPad()->percentOf(Axis::Y) / 100.0;
    EXPECT_NEAR(fx, 0.5, 0.01);
    EXPECT_NEAR(fy, 0.5, 0.01);
    const double rx = std::pow(20.0, 0.25) + (std::pow(18000.0, 0.25) - std::pow(20.0, 0.25)) * fx;
    const double ry = std::cbrt(0.1) + (std::cbrt(1000.0) - std::cbrt(0.1)) * fy;
    EXPECT_NEAR(cutoff.Get(), rx * rx * rx * rx, 1.0);
    EXPECT_NEAR(delay.Get(), ry * ry * ry, 0.1);
}

/// Counts the gestures and writes that reach it.
class CountingParam final : public Controller::FloatParamMemory {
public:
    CountingParam()
        : FloatParamMemory(String(), 0.0f, {0.0f, 1.0f})
    {
    }
    // Grab and Ungrab only count. Set also passes the value on, so Get returns what the axis
    // wrote.
    void Grab() override { ++grabs; }
    void Ungrab() override { ++ungrabs; }
    void Set(const float& value) override
    {
        ++sets;
        FloatParamMemory::Set(value);
    }
    int grabs = 0;
    int ungrabs = 0;
    int sets = 0;
};

TEST_F(XYPad, OneDragIsOneGestureOnEachAxis)
{
    CountingParam x;
    CountingParam y;
    window->getXAxis().Bind(&x);
    window->getYAxis().Bind(&y);
    const UI::Point middle = padMiddle();
    frame->dispatchMouseEvent(UI::Frame::LeftDown, UI::Point(middle.x - 40, middle.y + 30), 0, 0);
    // Each step changes both coordinates, the last ending at the middle in x and 2 above it in y,
    // so each axis should get at least four writes. The press may add one, so the check is not for
    // an exact number.
    for (int step = 1; step <= 4; ++step)
        frame->dispatchMouseEvent(UI::Frame::MouseMove, UI::Point(middle.x - 40 + 10 * step, middle.y + 30 - 8 * step),
            UI::Frame::LeftButtonFlag, 0);
    frame->dispatchMouseEvent(UI::Frame::LeftUp, middle, 0, 0);
    for (const CountingParam* axis : {&x, &y}) {
        EXPECT_EQ(axis->grabs, 1);
        EXPECT_EQ(axis->ungrabs, 1);
        EXPECT_GE(axis->sets, 4);
    }
    // x and y live only as long as this test body, while the window lives on in the fixture, so
    // the axes must let go of them first.
    window->getXAxis().Bind(nullptr);
    window->getYAxis().Bind(nullptr);
}

TEST_F(XYPad, UpRaisesTheYTargetAndRightRaisesTheX)
{
    CountingParam x;
    CountingParam y;
    window->getXAxis().Bind(&x);
    window->getYAxis().Bind(&y);
    UI::LCXYPad* pad = window->getPad();
    const UI::Point at = pad->getAbsolutePosition();
    using Axis = UI::XYPad::Axis;
    // Screen y grows downwards and the Y target upwards, so the smallest y must give 1.
    struct Case {
        int x, y;
        float wantedX, wantedY;
    };
    // The pad's corners, top left and bottom right, by the travel the node has inside it.
    for (const Case& c : {Case{pad->getAxisMin(Axis::X), pad->getAxisMin(Axis::Y), 0.0f, 1.0f},
             {pad->getAxisMax(Axis::X), pad->getAxisMax(Axis::Y), 1.0f, 0.0f}}) {
        const UI::Point point(at.x + c.x, at.y + c.y);
        frame->dispatchMouseEvent(UI::Frame::LeftDown, point, 0, 0);
        frame->dispatchMouseEvent(UI::Frame::LeftUp, point, 0, 0);
        EXPECT_NEAR(x.Get(), c.wantedX, 0.01f) << c.x << "," << c.y;
        EXPECT_NEAR(y.Get(), c.wantedY, 0.01f) << c.x << "," << c.y;
    }
    window->getXAxis().Bind(nullptr);
    window->getYAxis().Bind(nullptr);
}

TEST_F(XYPad, TheOtherAxissTargetIsGreyedAndPickingItIsUndone)
{
    xTarget().Set(5);
    yTarget().Set(7);
    for (unsigned i = 0; i < UI::XYPadWindow::kTargetCount; ++i) {
        EXPECT_EQ(yBox->isItemEnabled(i), i != 5) << i;
        EXPECT_EQ(xBox->isItemEnabled(i), i != 7) << i;
    }
    // 7 belongs to Y, so this pick falls back to 5, in the parameter as well as in the axis.
    xBox->selectAndNotify(7);
    EXPECT_EQ(xTarget().Get(), 5u);
    EXPECT_EQ(window->getXAxis().getTargetKeyPath(), window->getTargets()[5].keyPath);
    // 12 is free, so this pick holds, and leaving 7 makes it available to X again.
    yBox->selectAndNotify(12);
    EXPECT_EQ(yTarget().Get(), 12u);
    EXPECT_TRUE(xBox->isItemEnabled(7));
}

TEST_F(XYPad, AnAxisOnTheDelayTimeMovesOverTheTempoDivisionsWhileTheHostTempoIsFollowed)
{
    auto& hostSync = param<Controller::BoolParam>("dsp.Delay.Use Host Sync Rate");
    auto& syncRate = param<Controller::EnumParam>("dsp.Delay.Delay Sync Rate");
    hostSync.Set(false);
    xTarget().Set(32);
    yTarget().Set(29);
    // Switched on while Y already sits on the delay time, so the window has to change an axis that
    // is in use.
    hostSync.Set(true);
    EXPECT_EQ(window->getYAxis().getTaper(), AxisController::Linear);
    EXPECT_EQ(window->getYAxis().GetRange().max, float(syncRate.GetRange().max));
    window->getYAxis().Set(3.4f);
    EXPECT_EQ(syncRate.Get(), 3u);
    // X is on another delay parameter and must keep its own target.
    EXPECT_EQ(window->getXAxis().getTaper(), AxisController::Linear);
    EXPECT_EQ(window->getXAxis().getTargetKeyPath(), String("dsp.Delay.Delay Wet Dry"));

    hostSync.Set(false);
    EXPECT_EQ(window->getYAxis().getTaper(), AxisController::CubeRoot);
    EXPECT_EQ(window->getYAxis().GetRange().max, 1000.0f);
}

TEST_F(XYPad, APadDeletedBeforeItsWindowIsLeftAlone)
{
    delete window->getPad();
    EXPECT_EQ(window->getPad(), nullptr);
    xTarget().Set(3);
    delete window;
    // The parameter outlives the window. A handler still connected here would run on a deleted
    // object.
    xTarget().Set(4);
}

TEST_F(XYPad, ApplyingTheLayoutAgainLeavesOneHandlerPerBox)
{
    // Counted after the fixture's own layout pass, so two more passes must add nothing.
    const std::size_t before = xTarget().ValueChangedSignal().connectionCount();
    window->layoutLoaded();
    window->layoutLoaded();
    EXPECT_EQ(xTarget().ValueChangedSignal().connectionCount(), before);
    xTarget().Set(21);
    EXPECT_EQ(window->getXAxis().getTargetKeyPath(), String("dsp.Distort.Drive"));
}

} // namespace
