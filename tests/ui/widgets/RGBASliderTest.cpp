/*
 * Checks the colour channel slider and the group that ties it to a float parameter, with no
 * screen: drawing goes to a recording context and input is sent through the frame. A test builds a
 * group with make(), then reads back the recorded draw calls, the slider's position or the value
 * that arrived in the parameter. make() puts the group at (30, 20) with 101 by 25 pixels, so the
 * expected pixels are that origin plus an offset inside the slider.
 */
#include "WidgetTestFixture.h"
#include "WidgetTestHost.h"

#include "ui/widgets/controls/RGBASlider.h"
#include "ui/widgets/display/Text.h"

#include <string>
#include <vector>

using UI::Point;
using UI::RGBASlider;
using UI::RGBASliderGroup;
using WidgetTest::RecordingFloatParam;

namespace {

class RGBASliderTest : public WidgetTest::HeadlessWidgetHost {
protected:
    RGBASliderTest()
    {
        panel = new UI::Window(frame.get(), nullptr, String("panel"));
        panel->setRect(0, 0, 256, 256);
    }
    RGBASliderGroup& make(unsigned channel, float value = 0.0f)
    {
        // The group gets only a raw pointer to the parameter, and this assignment destroys the
        // previous one. A test that calls make() twice therefore deletes its first group before
        // the second call.
        param = std::make_unique<RecordingFloatParam>(value_range<float>{0.0f, 255.0f}, value);
        group = new RGBASliderGroup(frame.get(), panel, String("channel"), channel, param.get());
        group->setRect(30, 20, 101, 25);
        return *group;
    }
    /// The colour of every gradient line, by column.
    std::vector<std::uint32_t> gradient(RGBASlider& slider)
    {
        // The context holds the calls of the latest drawing only, so the slider is drawn afresh
        // before its lines are read.
        drawWindow(slider);
        std::vector<std::uint32_t> colours;
        for (const WidgetTest::DrawCall& line : host->context.of("line"))
            colours.push_back(line.colour);
        return colours;
    }

    UI::Window* panel = nullptr;
    RGBASliderGroup* group = nullptr;
    std::unique_ptr<RecordingFloatParam> param;
};

TEST_F(RGBASliderTest, TheGradientVariesOnlyItsChannelOverTheBaseColour)
{
    struct Case {
        unsigned channel;
        std::uint32_t first, middle, last; // columns 0, 50 and 100 of 101
    };
    // round(50 / 101 * 255) = 126, round(100 / 101 * 255) = 252.
    for (const Case c : {Case{0, 0xFF002030u, 0xFF7E2030u, 0xFFFC2030u}, Case{1, 0xFF100030u, 0xFF107E30u, 0xFF10FC30u},
             Case{2, 0xFF102000u, 0xFF10207Eu, 0xFF1020FCu}, Case{3, 0x00102030u, 0x7E102030u, 0xFC102030u}}) {
        RGBASliderGroup& made = make(c.channel);
        RGBASlider& slider = *made.getRGBASlider();
        // The base has alpha 0x80, yet channels 0 to 2 expect 0xFF in the top byte and channel 3
        // expects a ramp from 0: the base's own alpha must not show in the gradient.
        slider.baseColor = 0x80102030u;
        const std::vector<std::uint32_t> colours = gradient(slider);
        ASSERT_EQ(colours.size(), 101u) << "channel " << c.channel;
        EXPECT_EQ(colours[0], c.first) << "channel " << c.channel;
        EXPECT_EQ(colours[50], c.middle) << "channel " << c.channel;
        EXPECT_EQ(colours[100], c.last) << "channel " << c.channel;
        const WidgetTest::DrawCall line = host->context.of("line")[50];
        EXPECT_EQ(line.alpha, c.middle >> 24);
        // Rect takes left, right, top, bottom, all inclusive. Column 50 is one pixel wide at x =
        // 80, and rows 3 to 22 of the 25 become y = 23 to 42.
        EXPECT_EQ(line.rect, UI::Rect(30 + 50, 30 + 50, 20 + 3, 20 + 22)) << "rows 3 to H - 3";
        delete group;
    }
}

TEST_F(RGBASliderTest, TheAlphaTrackLiesOverACheckerboardOnlyWhereItFits)
{
    RGBASlider& slider = *make(3).getRGBASlider();
    slider.baseColor = 0xFF336699u;
    drawWindow(slider);
    std::vector<WidgetTest::DrawCall> cells = host->context.of("fill");
    // Cells are 5 pixels square and come column by column. 101 / 5 leaves one pixel over, which
    // starts a 21st column; rows 3 to 22 hold 20 / 5 = 4 cells, so cells[4] is the top of the
    // second column.
    ASSERT_EQ(cells.size(), 21u * 4u) << "21 columns of 4 cells in 101 x 25";
    const UI::Point o(30, 20);
    EXPECT_EQ(cells[0].rect, UI::Rect(0, 4, 3, 7).translated(o));
    EXPECT_EQ(cells[0].colour, RGBASlider::kCheckerDark);
    EXPECT_EQ(cells[1].rect, UI::Rect(0, 4, 8, 12).translated(o));
    EXPECT_EQ(cells[1].colour, RGBASlider::kCheckerLight);
    EXPECT_EQ(cells[4].rect, UI::Rect(5, 9, 3, 7).translated(o));
    EXPECT_EQ(cells[4].colour, RGBASlider::kCheckerLight) << "each column starts on the other colour";
    EXPECT_EQ(gradient(slider)[0] >> 24, 0u) << "fully transparent at the left end";

    // At height 6 the track shrinks to row 3 alone, less than one 5-pixel cell.
    group->setRect(30, 20, 101, 6);
    drawWindow(*group->getRGBASlider());
    EXPECT_TRUE(host->context.of("fill").empty()) << "no room for a cell";
    delete group;

    RGBASlider& red = *make(0).getRGBASlider();
    drawWindow(red);
    EXPECT_TRUE(host->context.of("fill").empty()) << "only the alpha channel has a checkerboard";
}

TEST_F(RGBASliderTest, OnePositionPerColumnAndPressesNearTheMarkerGrabIt)
{
    RGBASliderGroup& made = make(0);
    RGBASlider& slider = *made.getRGBASlider();
    // A width of 101 gives positions 0 to 100, so a position equals the pointer's x inside the
    // slider.
    ASSERT_EQ(slider.getPositionRange(), 100u);
    slider.setPosition(50);

    // Frame coordinates: the slider's left edge is at x = 30.
    press(Point(30 + 51, 30));
    EXPECT_EQ(slider.getPosition(), 50u) << "within a pixel of the marker: a grab, not a jump";
    move(Point(30 + 60, 30));
    // The press was 1 pixel right of the marker and the drag keeps that distance: 60 - 1 = 59.
    EXPECT_EQ(slider.getPosition(), 59u);
    release(Point(30 + 60, 30));

    press(Point(30 + 70, 30));
    EXPECT_EQ(slider.getPosition(), 70u) << "elsewhere the marker jumps to the pointer";
    move(Point(30 + 180, 30));
    EXPECT_EQ(slider.getPosition(), 100u);
    release(Point(30 + 180, 30));

    slider.setPosition(50);
    made.setRect(30, 20, 201, 25);
    EXPECT_EQ(slider.getPositionRange(), 200u);
    // The marker keeps its proportion: 50 of 100 becomes 100 of 200.
    EXPECT_EQ(slider.getPosition(), 100u);
    made.setRect(30, 20, 2, 25);
    EXPECT_EQ(slider.getPositionRange(), 200u) << "too narrow to measure: the range stays";
}

TEST_F(RGBASliderTest, TheGroupStepsInWholeNumbersAndTakesTypedValuesWithinTheRange)
{
    RGBASliderGroup& made = make(1, 128.0f);
    RGBASlider& slider = *made.getRGBASlider();
    EXPECT_EQ(slider.getReadoutText().ToStdString(), "128");
    struct Case {
        std::uint32_t key, flags;
        float wanted;
    };
    // Each case starts from the value the last one left, so their order matters. Keys 39 and 37
    // step up and down by 10, by 1 with CommandFlag and by 100 with ShiftFlag; key 34 goes down
    // 100 without a flag. The step from 247 would give 257 and stops at 255.
    for (const Case c : {Case{39, 0, 138.0f}, Case{37, UI::Frame::CommandFlag, 137.0f},
             Case{39, UI::Frame::ShiftFlag, 237.0f}, Case{39, 0, 247.0f}, Case{39, 0, 255.0f}, Case{34, 0, 155.0f}}) {
        slider.keyDown(c.key, c.flags, false);
        EXPECT_FLOAT_EQ(param->Get(), c.wanted) << "key " << c.key << " flags " << c.flags;
    }
    slider.keyUp(34, 0);
    EXPECT_TRUE(made.mouseWheel(Point(5, 5), -120, 0));
    EXPECT_FLOAT_EQ(param->Get(), 145.0f);

    // A double click on the readout opens the editor over the readout area; 300 is limited to 255.
    answerEditor("300");
    UI::Text& readout = *slider.getReadout();
    // The answer has to be in place before this emit, because the edit runs to its end inside it.
    readout.doubleClickSignal().emit();
    EXPECT_FLOAT_EQ(param->Get(), 255.0f);
    int width = 0;
    Point centre;
    slider.getInlineEditGeometry(width, centre);
    EXPECT_EQ(width, 50);
    const UI::Rect area = slider.getReadoutRectHorizontal();
    EXPECT_EQ(centre, Point(area.left + 25, area.top + area.height() / 2));
}

TEST_F(RGBASliderTest, TheLetterStandsLeftOfTheGroupAndFocusesTheSlider)
{
    RGBASliderGroup& made = make(3);
    UI::Text& label = *made.getLabelWindow();
    EXPECT_EQ(label.getText().ToStdString(), "A");
    // The label is a sibling of the group, so its rectangle is in the panel's coordinates: it
    // starts at x = 15 and is centred on the group's 25 rows.
    EXPECT_EQ(label.getParent(), panel);
    EXPECT_EQ(label.getRect().left, 30 - 15);
    EXPECT_EQ(label.getRect().top, 20 + (25 - label.getHeight()) / 2);
    EXPECT_EQ(made.getRGBASlider()->getReadout()->getColorProperty(), 0xFFFFFFFFu) << "values read in white";
    press(Point(label.getRect().left + 1, label.getRect().top + 1));
    EXPECT_EQ(frame->getFocusWindow(), made.getRGBASlider());
}

} // namespace
