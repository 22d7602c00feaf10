/*
 * Checks a two-axis pad from both sides: mouse and key events go in through the frame, and the
 * effect is read from the node's pixel position and from two recording parameters. The parameters'
 * logs show which calls the pad made on them, so the tests can tell a write by the pad from a
 * change made outside it.
 */
#include "WidgetTestFixture.h"
#include "WidgetTestHost.h"

#include "ui/widgets/controls/XYPad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using WidgetTest::RecordingFloatParam;
using Axis = UI::XYPad::Axis;

/// A 200 x 100 pad at (20, 20) whose axes the frame finds under "params.x" and "params.y".
class XYPadTest : public WidgetTest::WidgetHost {
protected:
    // The parameters are published on the canvas before the key paths are set, so the paths have
    // something to resolve to. Clearing the logs last keeps entries made while binding out of the
    // tests' counts.
    XYPadTest()
    {
        canvas->addKeyValue(String("params"), static_cast<Controller::KeyValueCoding*>(&params));
        params.values["x"] = static_cast<Controller::FloatParam*>(&x);
        params.values["y"] = static_cast<Controller::FloatParam*>(&y);
        pad = new UI::XYPad(frame.get(), nullptr, String("pad"));
        pad->setRect(20, 20, 200, 100);
        pad->SetValue<String>(String("X Controller"), String("params.x"));
        pad->SetValue<String>(String("Y Controller"), String("params.y"));
        frame->setFocusWindow(pad);
        x.log.clear();
        y.log.clear();
    }
    // Takes pad coordinates and adds the pad's corner: (50, 50) reaches the frame as (70, 70).
    bool mouse(int kind, int px, int py)
    {
        return frame->dispatchMouseEvent(kind, UI::Point(20 + px, 20 + py), UI::Frame::LeftButtonFlag, 0);
    }
    void keyDownOn(std::uint32_t key, std::uint32_t flags)
    {
        frame->dispatchKeyEvent(UI::Frame::KeyDown, key, 0, flags, false);
        frame->dispatchKeyEvent(UI::Frame::KeyUp, key, 0, flags, false);
    }
    static long count(const RecordingFloatParam& p, const char* entry)
    {
        return std::count(p.log.begin(), p.log.end(), entry);
    }

    WidgetTest::ParamNode params;
    RecordingFloatParam x{{0.0f, 1.0f}, 0.5f};
    RecordingFloatParam y{{0.0f, 1.0f}, 0.5f};
    UI::XYPad* pad = nullptr;
};

TEST_F(XYPadTest, TravelKeepsTheNodeInsideAndMapsTheEnds)
{
    // The travel stops 8 pixels from each edge: columns run 0 to 199, so 199 - 8 = 191, and rows 0
    // to 99, so 99 - 8 = 91.
    EXPECT_EQ(pad->getAxisMin(Axis::X), 8);
    EXPECT_EQ(pad->getAxisMax(Axis::X), 191);
    EXPECT_EQ(pad->getAxisMin(Axis::Y), 8);
    EXPECT_EQ(pad->getAxisMax(Axis::Y), 91);

    struct Case {
        UI::Point press;
        float x, y;
    };
    // Presses outside the travel clamp to it; y grows downwards, so the top is the Y minimum.
    for (const Case& c : {Case{{0, 0}, 0.0f, 0.0f}, Case{{199, 99}, 1.0f, 1.0f}, Case{{8, 91}, 0.0f, 1.0f}}) {
        mouse(UI::Frame::LeftDown, c.press.x, c.press.y);
        mouse(UI::Frame::LeftUp, c.press.x, c.press.y);
        EXPECT_FLOAT_EQ(x.Get(), c.x) << c.press.x;
        EXPECT_FLOAT_EQ(y.Get(), c.y) << c.press.y;
    }
    pad->SetValue<bool>(String("Invert X Control"), true);
    EXPECT_EQ(pad->getNodePosition().x, 191); // x is 0, now at the right end
}

TEST_F(XYPadTest, DragIsOneGesturePerAxisEvenWithASecondPress)
{
    mouse(UI::Frame::LeftDown, 50, 50);
    mouse(UI::Frame::MouseMove, 60, 40);
    mouse(UI::Frame::LeftDown, 60, 40); // a second press while the first is held
    mouse(UI::Frame::MouseMove, 70, 30);
    mouse(UI::Frame::LeftUp, 70, 30);
    // One Grab at the front and one Ungrab at the back mean that whatever else the drag logged
    // lies inside the gesture.
    for (const RecordingFloatParam* p : {&x, &y}) {
        EXPECT_EQ(count(*p, "Grab"), 1);
        EXPECT_EQ(count(*p, "Ungrab"), 1);
        EXPECT_EQ(p->log.front(), "Grab");
        EXPECT_EQ(p->log.back(), "Ungrab");
    }
    // The pad's own writes do not round the node back onto a value's pixel.
    EXPECT_EQ(pad->getNodePosition(), UI::Point(70, 30));
}

TEST_F(XYPadTest, KeysStepByTheCountsAndOutsideChangesMoveOneAxis)
{
    const UI::Point start = pad->getNodePosition();
    keyDownOn(39, 0);
    EXPECT_EQ(pad->getNodePosition().x, start.x + 37); // 184 / 5 = 36.8
    keyDownOn(39, UI::Frame::ShiftFlag);
    EXPECT_EQ(pad->getNodePosition().x, start.x + 37 + 12); // 184 / 15
    // A count of 1 makes the step the whole travel of 184 pixels, so the node stops at the end,
    // 191.
    keyDownOn(39, UI::Frame::CommandFlag);
    EXPECT_EQ(pad->getNodePosition().x, 191); // the fine count of 1 crosses the pad
    EXPECT_FALSE(frame->dispatchKeyEvent(UI::Frame::KeyDown, 65, 0, 0, false));

    x.log.clear();
    y.log.clear();
    // The node follows the outside change, but nothing may be written back: an echo would show up
    // in a log.
    x.setFromOutside(0.0f);
    EXPECT_EQ(pad->getNodePosition().x, 8);
    EXPECT_TRUE(x.log.empty());
    EXPECT_TRUE(y.log.empty());

    // Both values leave 0 first, so that the reset has something to change. The point is in frame
    // coordinates and lies at (20, 20) on the pad, inside the travel; a plain press there would
    // not give 0.
    x.setFromOutside(0.3f);
    y.setFromOutside(0.3f);
    frame->dispatchMouseEvent(UI::Frame::LeftDoubleClick, UI::Point(40, 40), UI::Frame::LeftButtonFlag, 0);
    frame->dispatchMouseEvent(UI::Frame::LeftUp, UI::Point(40, 40), 0, 0);
    EXPECT_FLOAT_EQ(x.Get(), 0.0f);
    EXPECT_FLOAT_EQ(y.Get(), 0.0f);
    EXPECT_EQ(pad->getNodePosition(), UI::Point(8, 8));
}

TEST_F(XYPadTest, ABadKeyPathUnbindsTheAxisQuietly)
{
    pad->SetValue<String>(String("X Controller"), String("params.nothing"));
    EXPECT_EQ(pad->getAxis(Axis::X).param, nullptr);
    x.setFromOutside(1.0f);
    // The node still follows the mouse on the unbound axis, while x hears nothing. Its log was
    // last cleared in the fixture, so the check covers the unbinding as well.
    mouse(UI::Frame::LeftDown, 100, 50);
    mouse(UI::Frame::LeftUp, 100, 50);
    EXPECT_TRUE(x.log.empty());
    EXPECT_EQ(pad->getNodePosition(), UI::Point(100, 50));
}

} // namespace
