/*
 * Checks radio buttons that share one enum parameter: a button is selected while the parameter
 * holds its number, so the buttons act as a group through that value alone. A click travels
 * through the frame to the button and ends as a grab, a write and an ungrab in the parameter's
 * log. Further tests cover Shift clicks, drawing with and without pictures, and the caption label,
 * which is a window of its own beside the button.
 */
#include "ButtonTestSupport.h"

#include "ui/draw/Font.h"
#include "ui/widgets/buttons/RadioButton.h"
#include "ui/widgets/display/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using UI::RadioButton;
using UI::Rect;

namespace {

/// Shift held or not, as the platform reports it.
class ShiftScreen final : public UI::Native::ScreenQueries {
public:
    // Widgets ask whichever object is installed, so this one registers itself for its lifetime,
    // and the destructor clears the entry before the object is gone.
    ShiftScreen() { install(this); }
    ~ShiftScreen() override { install(nullptr); }
    UI::Point mouseScreenLocation() const override { return {}; }
    bool isCapsLockOn() const override { return false; }
    bool isOptionKeyDown() const override { return false; }
    bool isShiftKeyDown() const override { return shiftDown; }
    bool shiftDown = false;
};

class RadioButtonTest : public WidgetTest::PictureHost {
protected:
    RadioButtonTest()
    {
        useTextFont();
        panel = new UI::Window(frame.get(), nullptr, String("panel"));
        panel->setRect(0, 0, 256, 256);
    }
    RadioButton* make(const char* name, unsigned number, int top)
    {
        auto* button = new RadioButton(frame.get(), panel, String(name), String());
        button->setRect(10, top, 16, 16);
        button->SetValue<unsigned>(RadioButton::kButtonNumberProperty, number);
        // From here the button follows the shared parameter; number 1 stands for its second value,
        // "Chorus".
        button->setController(&param);
        return button;
    }

    ShiftScreen shift;
    WidgetTest::RecordingEnumParam param{{"Off", "Chorus", "Flanger"}};
    UI::Window* panel = nullptr;
};

} // namespace

TEST_F(RadioButtonTest, ButtonsOnOneParameterActAsAGroup)
{
    auto* lone = new RadioButton(frame.get(), panel, String("lone"), String());
    // Neither a number nor a controller is set on this button, so being selected shows that its
    // number starts at 0 as well.
    EXPECT_TRUE(lone->isSelected()) << "the fallback parameter holds 0";

    RadioButton* chorus = make("chorus", 1, 10);
    RadioButton* flanger = make("flanger", 2, 40);
    // setFromOutside leaves no entry in the log, so the log checked after the first click holds
    // that click alone.
    param.setFromOutside(1);
    EXPECT_TRUE(chorus->isSelected());
    int refreshed = 0;
    int byUser = 0;
    flanger->selectionRefreshedSignal().connect(flanger, [&] { ++refreshed; });
    flanger->selectedByUserSignal().connect(flanger, [&] { ++byUser; });
    std::vector<std::string> edits;
    chorus->undoSignal().connect(chorus, [&](String text) { edits.push_back(text.c_str()); });
    ASSERT_TRUE(chorus->SetValue<String>(String("UndoPrefix"), String("Mode")));

    click({15, 45});
    EXPECT_EQ(param.Get(), 2u);
    EXPECT_EQ(param.log, (std::vector<std::string>{"Grab", "Set 2", "Ungrab"}));
    EXPECT_FALSE(chorus->isSelected());
    EXPECT_TRUE(flanger->isSelected());
    EXPECT_EQ(byUser, 1);
    EXPECT_GE(refreshed, 1);

    param.log.clear();
    click({15, 45});
    EXPECT_TRUE(param.log.empty()) << "a selected button does nothing";
    click({15, 15});
    // The text is the UndoPrefix, a colon and a space, then the name of the chosen value.
    EXPECT_EQ(edits, (std::vector<std::string>{"Mode: Chorus"}));

    // Deselecting is the parameter's business; selecting writes.
    chorus->setSelected(false);
    // The parameter still holds 1, so chorus still counts as selected.
    EXPECT_TRUE(chorus->isSelected());
    param.log.clear();
    flanger->setSelected(true);
    EXPECT_EQ(param.log, (std::vector<std::string>{"Grab", "Set 2", "Ungrab"}));
    EXPECT_TRUE(edits.size() == 1u) << "no edit description for code";
}

TEST_F(RadioButtonTest, ShiftClickPassesThroughWhenAskedTo)
{
    RadioButton* chorus = make("chorus", 1, 10);
    shift.shiftDown = true;
    chorus->SetValue<bool>(RadioButton::kIgnoreShiftClickProperty, true);
    // The false result says that the button did not take the click.
    EXPECT_FALSE(click({15, 15}));
    EXPECT_EQ(param.Get(), 0u);
    chorus->SetValue<bool>(RadioButton::kIgnoreShiftClickProperty, false);
    // Shift is still down, so the property alone decides that this click reaches the parameter.
    EXPECT_TRUE(click({15, 15}));
    EXPECT_EQ(param.Get(), 1u);
}

TEST_F(RadioButtonTest, DrawsASquareUnlessItHasBothPictures)
{
    RadioButton* chorus = make("chorus", 1, 10);
    drawWindow(*chorus);
    // This is a copy, since the next drawing replaces the recorded calls.
    auto calls = host->context.calls;
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].what, "fill");
    EXPECT_EQ(calls[0].rect, Rect(10, 25, 10, 25));
    EXPECT_EQ(calls[0].colour, 0xFF000000u);
    EXPECT_EQ(calls[1].what, "rect");
    EXPECT_EQ(calls[1].colour, 0xFFEEEEEEu);

    param.setFromOutside(1);
    writePicture("r/on.png", 16, 16);
    writePicture("r/off.png", 16, 16);
    chorus->SetValue<String>(RadioButton::kOnBitsProperty, String("r/on.png"));
    drawWindow(*chorus);
    calls = host->context.calls;
    ASSERT_EQ(calls.size(), 3u) << "one picture is not enough";
    // The selected mark is the button's square drawn 2 pixels in on each side: 10 + 2 = 12 and 25
    // - 2 = 23.
    EXPECT_EQ(calls[2].rect, Rect(12, 23, 12, 23));

    chorus->SetValue<String>(RadioButton::kOffBitsProperty, String("r/off.png"));
    drawWindow(*chorus);
    EXPECT_TRUE(host->context.of("fill").empty());
}

TEST_F(RadioButtonTest, SizesItselfToItsCaptionBesideIt)
{
    auto* button = new RadioButton(frame.get(), panel, String("sorted"), String());
    button->setRect(30, 50, 16, 16);
    button->SetValue<String>(RadioButton::kButtonTextProperty, String("By name"));
    UI::Text* label = button->getLabel();
    // The label hangs on the panel, not on the button, so the button has to pass on its own
    // position, visibility and enabled state. The checks below follow each of them.
    EXPECT_EQ(label->getParent(), panel);
    EXPECT_EQ(label->getName(), String("RadioButton sorted Label Text"));
    const int w = label->getWidth();
    const int h = label->getHeight();
    ASSERT_GT(w, 0);
    // The 16 is the side of the square set above, while the label's left edge uses the new height.
    // With h = 12 and w = 40 the width is 60 and the label starts at 30 + 12 + 4 = 46.
    EXPECT_EQ(button->getWidth(), 16 + 4 + w);
    EXPECT_EQ(button->getHeight(), h);
    // Re-placed for the new height: beside the square of side h, centred one row low.
    EXPECT_EQ(label->getRect().left, 30 + h + 4);
    EXPECT_EQ(label->getRect().top, 50 + h / 2 - h / 2 + 1);
    EXPECT_EQ(button->getLabelText(), String("By name"));

    button->hide();
    EXPECT_FALSE(label->isVisible());
    button->setEnabled(false);
    EXPECT_EQ(label->getAlpha(), 135);
}
