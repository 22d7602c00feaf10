/*
 * Checks how a slider group places its label, passes its state on to its texts and words its
 * readout. The groups are children of one panel, made through the layout factory, directly, or
 * through the canvas's default creators. The label shares the panel's coordinates with the group,
 * whereas the slider is placed inside the group, so positions are compared in two systems. The
 * last test swaps the parameter under one group to show where the readout's wording comes from.
 */
#include "WidgetTestFixture.h"
#include "WidgetTestHost.h"

#include "ui/core/WindowCreators.h"
#include "ui/core/WindowFactoryRegistration.h"
#include "ui/widgets/BasicWidgets.h"
#include "ui/widgets/SimpleSliderGroup.h"
#include "ui/widgets/controls/Slider.h"
#include "ui/widgets/display/Text.h"

#include <limits>

using UI::Orientation;
using UI::Point;
using UI::SimpleSliderGroup;

namespace {

class SimpleSliderGroupTest : public WidgetTest::HeadlessWidgetHost {
protected:
    SimpleSliderGroupTest()
    {
        // The basic widgets are registered before a test fills its factory or asks for the default
        // creators.
        UI::registerBasicWidgets();
        panel = new UI::Window(frame.get(), nullptr, String("panel"));
        panel->setRect(0, 0, 256, 256);
    }
    UI::Window* panel = nullptr;
};

TEST_F(SimpleSliderGroupTest, TheLayoutKindIsHorizontalWithItsLabelAboveTheLeftEnd)
{
    UI::WindowFactory factory;
    UI::registerCanvasWindowTypes(&factory);
    auto* group = dynamic_cast<SimpleSliderGroup*>(
        factory.create(String("SimpleSliderGroup Horizontal"), frame.get(), panel, String("level")));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(factory.getTypeName(group).m_val, "SimpleSliderGroup Horizontal");
    // Keeps the group's own size and only moves it, so the next line checks the default size of
    // 100 by 21.
    group->setRect(40, 60, group->getWidth(), group->getHeight());
    EXPECT_EQ(group->getRect().size(), UI::Size(100, 21));
    EXPECT_EQ(group->getOrientation(), Orientation::Horizontal);
    UI::Text* label = group->getLabelWindow();
    EXPECT_EQ(label->getText(), String("SimpleSliderGroup"));
    EXPECT_EQ(label->getRect().left, 40);
    // The label's middle starts at the group's middle, 60 + 10, and is lifted from there: a label
    // 14 high would have its middle at 70 - 16 = 54.
    EXPECT_EQ(label->getRect().top + label->getHeight() / 2, 60 + 10 - (label->getHeight() + 2))
        << "raised by its height + 2";
    EXPECT_EQ(group->getSlider()->getRect(), UI::Rect(0, 99, 0, 20)) << "the slider fills the group";

    // The kind's labels follow the group's colour; a style refresh makes them black again.
    group->SetValue<unsigned>(String("Color"), 0xFF336699u);
    EXPECT_EQ(label->GetValue<unsigned>(String("Color")).m_val, 0xFF336699u);
    EXPECT_EQ(group->getSlider()->GetValue<unsigned>(String("Color")).m_val, 0xFF336699u);
    group->reloadStyle();
    EXPECT_EQ(label->GetValue<unsigned>(String("Color")).m_val, 0xFF000000u);
}

TEST_F(SimpleSliderGroupTest, ALineFeedSplitsTheLabelAndTheTextsFollowTheGroup)
{
    auto* group
        = new SimpleSliderGroup(frame.get(), panel, String("mix"), String("Dry"), Orientation::Vertical, nullptr);
    EXPECT_EQ(group->getRect().size(), UI::Size(41, 100));
    EXPECT_EQ(group->getSecondLabel(), nullptr);
    // Only the first line feed splits. The remainder, with any further line feeds, goes to the
    // second label, while the bound parameter name keeps the whole string.
    group->SetValue<String>(SimpleSliderGroup::kLabelProperty, String("Dry\nWet\nMix"));
    ASSERT_NE(group->getSecondLabel(), nullptr);
    EXPECT_EQ(group->getLabelWindow()->getText(), String("Dry"));
    EXPECT_EQ(group->getSecondLabel()->getText(), String("Wet\nMix"));
    EXPECT_EQ(group->getBoundParameterName(), String("Dry\nWet\nMix"));
    // A text without a line feed removes the second label again, so a pointer to it must not be
    // kept across a change of this property.
    group->SetValue<String>(SimpleSliderGroup::kLabelProperty, String("Dry"));
    EXPECT_EQ(group->getSecondLabel(), nullptr);

    // The texts do not lie inside the group, so it has to pass hiding and showing on to them.
    group->hide();
    EXPECT_FALSE(group->getLabelWindow()->isVisible());
    EXPECT_FALSE(group->getUnitsText()->isVisible());
    group->show();
    EXPECT_TRUE(group->getLabelWindow()->isVisible());

    click(group->getLabelWindow()->getAbsoluteRect().topLeft());
    EXPECT_EQ(frame->getFocusWindow(), group->getSlider()) << "a click on the label focuses the slider";
}

TEST_F(SimpleSliderGroupTest, AMinusInfinityFloorReadsInfAtTheBottom)
{
    WidgetTest::MinusInfinityParam level;
    auto* group
        = new SimpleSliderGroup(frame.get(), panel, String("level"), String("Level"), Orientation::Horizontal, &level);
    // Compared without tolerance below: the bottom position must give the minimum itself, not a
    // value rounded near it.
    group->getSlider()->setPosition(0);
    EXPECT_EQ(level.Get(), -90.0f) << "position 0 is the range minimum exactly";
    EXPECT_EQ(group->getSlider()->getReadoutText(), String("-Inf"));
    group->getSlider()->setPosition(40);
    EXPECT_NE(group->getSlider()->getReadoutText(), String("-Inf"));

    // The same floor of -90 in an ordinary parameter reads as a number, so "-Inf" comes from the
    // parameter and not from the value or the slider.
    WidgetTest::RecordingFloatParam plain({-90.0f, 6.0f}, -90.0f);
    group->setController(&plain);
    EXPECT_EQ(group->getSlider()->getReadoutText(), String("-90.0")) << "an ordinary parameter has no such text";

    // The canvas's standard slider group is this one.
    canvas->windowCreators = UI::WindowCreators::getDefault();
    // The creator returns the base type, so a cast is needed to see which class it made.
    UI::SliderGroupBase* made = canvas->windowCreators.createSliderGroup(
        frame.get(), panel, String("made"), String(), Orientation::Vertical, &level);
    EXPECT_NE(dynamic_cast<SimpleSliderGroup*>(made), nullptr);
}

} // namespace
