/*
 * Presses and drags on an XY pad, and changes its parameters from elsewhere, then checks the
 * node's pixel, the percentages the pad reports and what it writes to its parameters. The node
 * keeps 8 pixels from the edges, so on the 200-pixel width it travels 183 pixels, from 8 to 191.
 * Both axes are reported for a change of either one, X first and then Y, and the tests rely on
 * that order.
 */
#include "ui/product/LCXYPad.h"
#include "ui/widgets/PictureFile.h"
#include "ui/widgets/WidgetTestFixture.h"
#include "ui/widgets/WidgetTestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using WidgetTest::RecordingFloatParam;
using Axis = UI::XYPad::Axis;

/// A 200 x 100 pad at (20, 20) with both axes bound directly, writing down each percentage it reports.
class LCXYPadTest : public WidgetTest::WidgetHost {
protected:
    LCXYPadTest()
    {
        pad = new UI::LCXYPad(frame.get(), nullptr, String("XYPad"));
        pad->setRect(20, 20, 200, 100);
        pad->SetAxisController(0, &x);
        pad->SetAxisController(1, &y);
        pad->xPercentChanged().connect(pad, [this](float p) { reported.push_back({'x', p}); });
        pad->yPercentChanged().connect(pad, [this](float p) { reported.push_back({'y', p}); });
    }
    // Takes a point inside the pad and adds the pad's own place, (20, 20), to get a point in the
    // frame.
    bool mouse(int kind, int px, int py)
    {
        return frame->dispatchMouseEvent(kind, UI::Point(20 + px, 20 + py), UI::Frame::LeftButtonFlag, 0);
    }

    struct Report {
        char axis;
        float percent;
    };
    RecordingFloatParam x{{0.0f, 1.0f}, 0.5f};
    RecordingFloatParam y{{0.0f, 1.0f}, 0.5f};
    UI::LCXYPad* pad = nullptr;
    std::vector<Report> reported;
};

TEST_F(LCXYPadTest, ReportsBothPercentagesOfTheNodesPixel)
{
    mouse(UI::Frame::LeftDown, 99, 8);
    mouse(UI::Frame::LeftUp, 99, 8);
    // A press and release on one spot give one report for each axis; the release adds none.
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0].axis, 'x');
    // Pixel 99 is 91 pixels past the margin of 8.
    EXPECT_NEAR(reported[0].percent, 91.0f / 183.0f * 100.0f, 1e-4f); // 49.73
    EXPECT_EQ(reported[1].axis, 'y');
    EXPECT_FLOAT_EQ(reported[1].percent, 0.0f);

    pad->SetValue<bool>(String("Invert Y Control"), true);
    // Cleared after the inversion is set, so that only reports of the change below are counted.
    reported.clear();
    x.log.clear();
    y.setFromOutside(1.0f); // the maximum is at the top now
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(pad->getNodePosition().y, 8);
    EXPECT_FLOAT_EQ(reported[1].percent, 100.0f);
    EXPECT_TRUE(x.log.empty()); // a change of Y alone writes nothing to X
}

TEST_F(LCXYPadTest, AnUnboundAxisStopsFollowingButStillReports)
{
    pad->SetAxisController(0, nullptr);
    reported.clear();
    x.setFromOutside(1.0f);
    EXPECT_TRUE(reported.empty());
    // The node is still where 0.5 put it: 8 + 0.5 * 183 = 99.5, shown at pixel 99.
    EXPECT_EQ(pad->getNodePosition().x, 99);
    x.log.clear();
    mouse(UI::Frame::LeftDown, 150, 50);
    mouse(UI::Frame::LeftUp, 150, 50);
    EXPECT_TRUE(x.log.empty());
    ASSERT_EQ(reported.size(), 2u);
    // 142 of 183 pixels, about 77.6 percent: the report comes from the node, not from a parameter.
    EXPECT_NEAR(reported[0].percent, (150.0f - 8.0f) / 183.0f * 100.0f, 1e-4f);
}

TEST_F(LCXYPadTest, PaintsARingAtRestAndADiscWhileDragging)
{
    // The lowest byte of this colour is 0x24, or 36, far below the 200 that separates the ring
    // from the disc.
    pad->SetValue<unsigned>(String("Color"), 0xFF1C1F24u);
    for (float scale : {1.0f, 2.0f}) {
        for (bool dragging : {false, true}) {
            if (dragging)
                mouse(UI::Frame::LeftDown, 99, 49);
            UI::MemoryDrawContext context(String("pad"));
            // The picture leaves a 20-pixel border on each side of the 200 x 100 pad.
            context.resize(UI::Size(240, 140), scale);
            context.drawRect(UI::Rect(0, 239, 0, 139), 1, 0xFF000000u, 255);
            UI::Window::paintWindow(context, pad);
            const auto bits = context.copyToBitmap();
            const int s = static_cast<int>(scale);
            const UI::Point node = pad->getNodePosition();
            // The node's centre: filled while dragging, the pad's colour inside the ring at rest.
            const int centre = static_cast<int>(bits->row((20 + node.y) * s)[(20 + node.x) * s] & 0xFFu);
            EXPECT_EQ(centre > 200, dragging) << scale;
            WidgetTest::savePicture(
                *bits, std::string("xypad-") + (dragging ? "drag" : "rest") + "@" + std::to_string(s) + "x");
            // The button is let go here, so the next scale starts with a pad at rest.
            if (dragging)
                mouse(UI::Frame::LeftUp, 99, 49);
        }
    }
}

} // namespace
