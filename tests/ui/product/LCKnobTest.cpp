/*
 * Drives one vector knob through the frame's event dispatch and reads the result from its
 * parameter, its texts and its painted pixels. The knob sits at (20, 20) with a parameter from -50
 * to 50, so one percent of the range is one unit. The clipboard is shared with whatever else runs
 * in the process, so the fixture empties it before and after each test.
 */
#include "StripFixture.h"

#include "base/Clipboard.h"
#include "ui/native/PopupMenu.h"
#include "ui/product/LCKnob.h"
#include "ui/widgets/PictureFile.h"
#include "ui/widgets/WidgetTestFixture.h"
#include "ui/widgets/display/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using WidgetTest::RecordingFloatParam;

class LCKnobTest : public WidgetTest::StripHost {
protected:
    LCKnobTest()
    {
        knob = new UI::LCKnob(frame.get(), nullptr, String("Drive"), String("Drive"), 2, 2);
        knob->setRect(20, 20, 60, 70);
        knob->setController(&param);
        frame->setFocusWindow(knob);
        Util::Clipboard::Clear();
    }
    ~LCKnobTest() override { Util::Clipboard::Clear(); }
    // Sends the key down and up together, so that no key gesture is left open for the next step.
    void key(std::uint32_t code, std::uint32_t flags = 0)
    {
        frame->dispatchKeyEvent(UI::Frame::KeyDown, code, 0, flags, false);
        frame->dispatchKeyEvent(UI::Frame::KeyUp, code, 0, flags, false);
    }

    RecordingFloatParam param{{-50.0f, 50.0f}, 0.0f};
    UI::LCKnob* knob = nullptr;
};

TEST_F(LCKnobTest, KeysAndWheelStepInParameterUnits)
{
    // Codes 38 and 39 step up and 37 and 40 step down by one unit; Shift makes the step 10 and
    // Command makes it 0.1. Codes 33 and 34 step by 10 without a modifier.
    struct Case {
        std::uint32_t key;
        std::uint32_t flags;
        float change;
    };
    for (const Case& c : {Case{38, 0, 1.0f}, Case{39, 0, 1.0f}, Case{37, 0, -1.0f}, Case{40, 0, -1.0f},
             Case{38, UI::Frame::ShiftFlag, 10.0f}, Case{38, UI::Frame::CommandFlag, 0.1f}, Case{33, 0, 10.0f},
             Case{34, 0, -10.0f}}) {
        // Back to zero before each key, so the value afterwards is the step itself.
        param.setFromOutside(0.0f);
        key(c.key, c.flags);
        EXPECT_NEAR(param.Get(), c.change, 1e-5f) << c.key << " " << c.flags;
    }
    // Codes 36 and 35 jump to the top and the bottom of the range, whatever the value was.
    key(36);
    EXPECT_FLOAT_EQ(param.Get(), 50.0f);
    key(35);
    EXPECT_FLOAT_EQ(param.Get(), -50.0f);

    param.setFromOutside(0.0f);
    frame->dispatchMouseEvent(UI::Frame::MouseWheel, UI::Point(50, 40), 0, 120);
    EXPECT_FLOAT_EQ(param.Get(), 1.0f);
    // A notch with Shift counts ten units: 1 - 10 = -9.
    frame->dispatchMouseEvent(UI::Frame::MouseWheel, UI::Point(50, 40), UI::Frame::ShiftFlag, -120);
    EXPECT_FLOAT_EQ(param.Get(), -9.0f);
}

TEST_F(LCKnobTest, OutsideChangesMoveTheArcWithoutWriting)
{
    param.log.clear();
    param.setFromOutside(25.0f);
    EXPECT_EQ(knob->getReadout()->getText(), String("25.00"));
    // The position runs from 0 to 20000: 25 lies (25 + 50) / 100 = 0.75 of the way up the range,
    // which gives 15000.
    EXPECT_NEAR(knob->getPosition(), 15000, 1);
    EXPECT_TRUE(param.log.empty());
}

TEST_F(LCKnobTest, EachOffsetMovesItsOwnText)
{
    // Both rectangles are taken before any offset is set, and the later checks measure from them.
    // An offset is a shift from that place and does not add up with the other properties.
    const UI::Rect label = knob->getLabel()->getRect();
    const UI::Rect readout = knob->getReadout()->getRect();
    knob->SetValue<int>(UI::LCKnob::kLabelXOffsetProperty, 7);
    EXPECT_EQ(knob->getLabel()->getRect().left, label.left + 7);
    EXPECT_EQ(knob->getReadout()->getRect().left, readout.left);
    knob->SetValue<int>(UI::LCKnob::kReadoutXOffsetProperty, -4);
    EXPECT_EQ(knob->getReadout()->getRect().left, readout.left - 4);
    EXPECT_EQ(knob->getLabel()->getRect().left, label.left + 7);
    knob->SetValue<int>(UI::LCKnob::kLabelYOffsetProperty, 3);
    EXPECT_EQ(knob->getLabel()->getRect().top, label.top + 3);

    // With a label the circle leaves room under it: r from the height less nine pixels.
    EXPECT_FLOAT_EQ(knob->radius(), 24.0f); // min(60 / 2.5, (70 - 9) / 2.5)
    EXPECT_EQ(label.top, 2 * 24 + 6);
    // 3.92699 is five quarters of pi, or 225 degrees. Angles run counter-clockwise from the right,
    // so the arc begins at the lower left.
    EXPECT_FLOAT_EQ(knob->getZeroAngle(), 3.92699f);
}

TEST_F(LCKnobTest, PasteIsOfferedOnlyForSomethingToPaste)
{
    struct Case {
        const char* text;
        bool offered;
    };
    for (const Case& c : {Case{nullptr, false}, Case{"hello", false}, Case{"12.5", true}}) {
        Util::Clipboard::Clear();
        // A null text leaves the clipboard empty, which is a different case from text that is no
        // number.
        if (c.text)
            Util::Clipboard::SetData({}, {}, String(c.text));
        std::unique_ptr<UI::Native::PopupMenu> menu(UI::Native::createPopupMenu());
        ASSERT_TRUE(menu);
        knob->fillContextMenu(*menu);
        // Item 0 stays enabled throughout; item 1 is the paste entry and depends on the clipboard.
        ASSERT_EQ(menu->getItems().size(), 2u);
        EXPECT_TRUE(menu->getItems()[0].enabled);
        EXPECT_EQ(menu->getItems()[1].enabled, c.offered) << (c.text ? c.text : "empty");
    }
    param.setFromOutside(3.25f);
    // Command 0 belongs to the first item, and the paste entry must be on offer after it.
    knob->handleMenuCommand(0);
    std::unique_ptr<UI::Native::PopupMenu> menu(UI::Native::createPopupMenu());
    knob->fillContextMenu(*menu);
    EXPECT_TRUE(menu->getItems()[1].enabled);
}

TEST_F(LCKnobTest, DoubleClickOnTheReadoutOpensTheEditor)
{
    // The answer is laid down before the double click, because the value is checked straight after
    // the event.
    answerEditor("12.5");
    const UI::Point readout = knob->getReadout()->getAbsolutePosition();
    frame->dispatchMouseEvent(
        UI::Frame::LeftDoubleClick, UI::Point(readout.x + 2, readout.y + 2), UI::Frame::LeftButtonFlag, 0);
    EXPECT_FLOAT_EQ(param.Get(), 12.5f);
    // 99 is above the maximum, so the parameter ends at 50.
    answerEditor("99");
    knob->editValueInline();
    EXPECT_FLOAT_EQ(param.Get(), 50.0f);
}

TEST_F(LCKnobTest, ADragBegunOnTheReadoutInsideTheCircleTurnsTheKnob)
{
    // A 100-pixel drag covers the range of 100 units: 20 pixels down take 20 units off.
    const UI::Point readout = knob->getReadout()->getAbsolutePosition();
    const UI::Point press(readout.x + 2, readout.y + 2);
    frame->dispatchMouseEvent(UI::Frame::LeftDown, press, UI::Frame::LeftButtonFlag, 0);
    // Four moves of 5 pixels with the button flag set; the release below carries no flag.
    for (int step = 1; step <= 4; ++step)
        frame->dispatchMouseEvent(
            UI::Frame::MouseMove, UI::Point(press.x, press.y + 5 * step), UI::Frame::LeftButtonFlag, 0);
    frame->dispatchMouseEvent(UI::Frame::LeftUp, UI::Point(press.x, press.y + 20), 0, 0);
    EXPECT_NEAR(param.Get(), -20.0f, 0.5f);
    EXPECT_EQ(frame->getCaptureWindow(), nullptr) << "the release ends the drag";
}

TEST_F(LCKnobTest, PaintsTheValueArcInEachState)
{
    struct State {
        float value;
        bool enabled;
        const char* name;
    };
    for (float scale : {1.0f, 2.0f}) {
        for (const State& s : {State{-50.0f, true, "min"}, State{10.0f, true, "mid"}, State{50.0f, true, "max"},
                 State{10.0f, false, "disabled"}}) {
            param.setFromOutside(s.value);
            // Set in each round, since the disabled state comes last and the second scale starts
            // with an enabled one.
            knob->setEnabled(s.enabled);
            const auto bits = paint(*knob, scale);
            // The middle of the value arc, between the track's start and the value, is the bright ring colour.
            const UI::Point c = knob->centre();
            // Halfway between the two angles lies inside the arc for any value above the minimum,
            // so the sample keeps clear of its ends.
            const float theta = 0.5f * (knob->angleForPosition(knob->getPosition()) + knob->getZeroAngle());
            const float r = knob->radius();
            // 20 is the knob's place in the frame. The sine is subtracted because y grows
            // downwards, and the scale turns the point into a bitmap pixel.
            const int x = static_cast<int>(std::lround((20 + c.x + std::cos(theta) * r) * scale));
            const int y = static_cast<int>(std::lround((20 + c.y - std::sin(theta) * r) * scale));
            const int grey = static_cast<int>(bits->row(y)[x] & 0xFFu);
            // Disabled, the arc fades to about a third with the texts.
            if (s.enabled)
                EXPECT_GT(grey, 120) << s.name << " @" << scale;
            else
                EXPECT_LT(grey, 120) << s.name << " @" << scale;
            WidgetTest::savePicture(*bits, std::string("lcknob-") + s.name + "@" + std::to_string(int(scale)) + "x");
        }
    }
}

} // namespace
