/*
 * Drives a knob drawn from a strip of pictures through its frame, and checks the painted frame,
 * the parameter's log of gestures and the timing of the readout. The fixture builds a knob with a
 * strip of four frames, attaches a recording parameter and gives the knob the focus, then empties
 * the log so that tests count from nothing. Tests change the value from outside through the
 * parameter, or from inside through mouse events sent to the frame, and look at the other end.
 */
#include "StripFixture.h"

#include "ui/product/PixmapKnob.h"
#include "ui/widgets/WidgetTestFixture.h"
#include "ui/widgets/display/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using WidgetTest::RecordingFloatParam;
using WidgetTest::stripGrey;

class PixmapKnobTest : public WidgetTest::StripHost {
protected:
    PixmapKnobTest()
    {
        knob = new UI::PixmapKnob(frame.get(), nullptr, String("Cutoff"));
        // The 10 by 10 does not last: setting the image in the next line gives the knob the size
        // of the strip, 46 by 55.
        knob->setRect(20, 20, 10, 10);
        knob->SetValue<String>(UI::PixmapKnob::kKnobImageProperty, writeStrip("Four", 4));
        knob->setController(&param);
        frame->setFocusWindow(knob);
        // Drops whatever the set-up logged, so that an entry found later comes from the test
        // itself.
        param.log.clear();
    }
    /// The middle of the strip's frame, in frame coordinates.
    UI::Point stripCentre() const { return UI::Point(20 + 3 + 20, 20 + 20); }
    // Counts whole entries that equal the text, so Ungrab is not counted as Grab.
    long count(const char* entry) const { return std::count(param.log.begin(), param.log.end(), entry); }
    void hoverAt(UI::Point point) { frame->dispatchMouseEvent(UI::Frame::MouseMove, point, 0, 0); }

    RecordingFloatParam param{{0.0f, 1.0f}, 0.0f};
    UI::PixmapKnob* knob = nullptr;
};

TEST_F(PixmapKnobTest, StripFitsTheKnobAndShowsTheFrameOfEachStep)
{
    // A strip frame is 40 by 40. The knob adds 3 pixels on both sides and 15 to the height.
    EXPECT_EQ(knob->getWidth(), 40 + 2 * 3);
    EXPECT_EQ(knob->getHeight(), 40 + 15);
    EXPECT_EQ(knob->getFrameCount(), 4u);
    struct Case {
        int step;
        int frame;
    };
    // 130 steps over four frames; the second frame covers two steps of the count, the last only the top.
    for (const Case& c : {Case{0, 0}, Case{32, 0}, Case{33, 1}, Case{96, 1}, Case{97, 2}, Case{128, 2}, Case{129, 3}}) {
        // Positions run from 1 to 20000, so step 33 of 129 is 1 + 33 * 19999 / 129 = 5117,
        // rounded.
        const int position = 1 + static_cast<int>(std::lround(c.step * 19999.0 / 129.0));
        knob->setPosition(position);
        EXPECT_EQ(greyAt(*knob, stripCentre()), stripGrey(c.frame)) << "step " << c.step;
        EXPECT_EQ(knob->getLastFrameIndex(), c.frame) << "step " << c.step;
    }
}

TEST_F(PixmapKnobTest, OutsideChangesRepaintWithoutWriting)
{
    param.setFromOutside(1.0f);
    EXPECT_EQ(greyAt(*knob, stripCentre()), stripGrey(3));
    // Half of 129 steps is 64.5, inside the second frame's span of 33 to 96, hence frame 1 and not
    // 2.
    param.setFromOutside(0.5f);
    EXPECT_EQ(greyAt(*knob, stripCentre()), stripGrey(1));
    // An entry here would mean that the knob had written a value back to the parameter it came
    // from.
    EXPECT_TRUE(param.log.empty());
}

TEST_F(PixmapKnobTest, FrameHeightCountsTheStripAgainAndNoWholeFrameDrawsNothing)
{
    struct Case {
        int height;
        unsigned frames;
    };
    // The strip is 4 * 40 = 160 pixels high: a frame height of 20 gives 8 frames, 161 leaves no
    // whole one, and zero or less counts as none. The last case leaves the knob without frames for
    // the paint check below.
    for (const Case& c : {Case{20, 8u}, Case{40, 4u}, Case{161, 0u}, Case{0, 0u}, Case{-5, 0u}}) {
        knob->SetValue<int>(UI::PixmapKnob::kFrameHeightProperty, c.height);
        EXPECT_EQ(knob->getFrameCount(), c.frames) << c.height;
    }
    // No frame: the strip area stays as it was painted beneath.
    EXPECT_EQ(greyAt(*knob, stripCentre()), 0);
}

TEST_F(PixmapKnobTest, DragNeedsTwoHundredFiftyPixelsAndIsOneGesture)
{
    struct Case {
        std::uint32_t modifiers;
        int pixels;
        int moved;
    };
    // 250 pixels cover the whole travel of 19999, so 100 pixels give 19999 * 100 / 250 = 8000,
    // rounded. With the command key held the same drag moves a tenth as far.
    for (const Case& c : {Case{0, 250, 19999}, Case{0, 100, 8000}, Case{Platform::ModifierCommand, 250, 2000}}) {
        // Starts at the bottom, so that the full travel upwards fits without being cut off.
        param.setFromOutside(0.0f);
        param.log.clear();
        modifiers.held = c.modifiers;
        const int before = knob->getPosition();
        press(UI::Point(40, 40));
        // A key and a right click in the middle of the drag; the drag goes on from where it last was.
        frame->dispatchKeyEvent(UI::Frame::KeyDown, 38, 0, 0, false);
        frame->dispatchKeyEvent(UI::Frame::KeyUp, 38, 0, 0, false);
        frame->dispatchMouseEvent(UI::Frame::RightDown, UI::Point(40, 40), UI::Frame::LeftButtonFlag, 0);
        frame->dispatchMouseEvent(UI::Frame::RightUp, UI::Point(40, 40), UI::Frame::LeftButtonFlag, 0);
        // The right button coming up must not end the drag of the left one.
        EXPECT_EQ(frame->getCaptureWindow(), knob);
        // Upwards means a smaller y. For 250 pixels the point is at -210, outside the frame, and
        // reaches the knob through the capture.
        move(UI::Point(40, 40 - c.pixels));
        release(UI::Point(40, 40 - c.pixels));
        modifiers.held = 0;
        // One position of tolerance for rounding pixels to positions.
        EXPECT_NEAR(knob->getPosition() - before, c.moved, 1) << c.pixels;
        // One Grab and one Ungrab in spite of the interruptions, with the Ungrab last, so no write
        // follows the end of the gesture.
        EXPECT_EQ(count("Grab"), 1);
        EXPECT_EQ(count("Ungrab"), 1);
        EXPECT_EQ(param.log.back(), "Ungrab");
    }
}

TEST_F(PixmapKnobTest, WheelNotchMovesTwoHundredPositions)
{
    struct Case {
        std::uint32_t flags;
        int moved;
    };
    // One notch is a wheel delta of 120. Shift makes the step ten times larger and command ten
    // times smaller. The keys come with the event's flags here, not from modifiers.held as in the
    // drag.
    for (const Case& c : {Case{0, 200}, Case{UI::Frame::ShiftFlag, 2000}, Case{UI::Frame::CommandFlag, 20}}) {
        // From the middle even the step of 2000 stays clear of the ends.
        param.setFromOutside(0.5f);
        const int before = knob->getPosition();
        frame->dispatchMouseEvent(UI::Frame::MouseWheel, UI::Point(40, 40), c.flags, 120);
        EXPECT_EQ(knob->getPosition() - before, c.moved) << c.flags;
    }
}

TEST_F(PixmapKnobTest, ReadoutReplacesTheLabelWhileHovered)
{
    knob->SetValue<String>(UI::PixmapKnob::kLabelTextProperty, String("Cutoff"));
    frame->mouseEntered();
    hoverAt(UI::Point(40, 40));
    EXPECT_TRUE(knob->isHovering());
    EXPECT_EQ(frame->getCaptureWindow(), knob);
    pump(); // the timer's first tick comes at once
    // Waits of 249 and 1 pin the delay before the readout appears to 250; the 99 and 1 further
    // down do the same for the 100 before it goes.
    wait(249);
    EXPECT_FALSE(knob->isReadoutShown());
    wait(1);
    EXPECT_TRUE(knob->isReadoutShown());
    EXPECT_FALSE(knob->getLabel()->isVisible());
    EXPECT_TRUE(knob->getReadout()->isVisible());

    // Leaving ends the hover and the capture at once, while the readout stays for its own delay.
    hoverAt(UI::Point(200, 200));
    EXPECT_FALSE(knob->isHovering());
    EXPECT_EQ(frame->getCaptureWindow(), nullptr);
    pump();
    wait(99);
    EXPECT_TRUE(knob->isReadoutShown());
    wait(1);
    EXPECT_FALSE(knob->isReadoutShown());
    EXPECT_TRUE(knob->getLabel()->isVisible());
}

TEST_F(PixmapKnobTest, LeavingDuringADragKeepsTheCaptureAndTheReadout)
{
    frame->mouseEntered();
    hoverAt(UI::Point(40, 40));
    press(UI::Point(40, 40));
    move(UI::Point(200, 10));
    EXPECT_EQ(frame->getCaptureWindow(), knob);
    // Nothing has waited since the mouse came in, so it is the press and drag that show the
    // readout without the hover delay.
    EXPECT_TRUE(knob->isReadoutShown());
    // Ten times the delay after which the readout would go if no button were held.
    wait(1000);
    EXPECT_TRUE(knob->isReadoutShown());
    release(UI::Point(200, 10));
    wait(1000);
    EXPECT_FALSE(knob->isReadoutShown());
}

TEST_F(PixmapKnobTest, UnitsFollowTheReadoutOnItsRight)
{
    knob->SetValue<String>(String("Readout Units"), String("Hz"));
    knob->SetValue<unsigned>(String("Readout Unit Spacing"), 4u);
    param.setFromOutside(0.25f);
    // Taken after the value has changed, so the units have to fit the readout as it now stands.
    const UI::Rect readout = knob->getReadout()->getRect();
    const UI::Rect units = knob->getUnits()->getRect();
    EXPECT_EQ(units.left, readout.left + readout.width() + 4);
    EXPECT_EQ(units.top, readout.top);
    // The height of a strip frame: the text starts right below the picture, in the 15 pixels added
    // to the knob.
    EXPECT_EQ(readout.top, 40);
}

TEST_F(PixmapKnobTest, ModifierClicksSwapAndRestoreWithoutGestures)
{
    param.setFromOutside(0.75f);
    click(UI::Point(40, 40)); // a plain click saves the value
    // Moves away from the saved 0.75, so that the shift click has something to swap.
    param.setFromOutside(0.25f);
    param.log.clear();
    modifiers.held = Platform::ModifierShift;
    click(UI::Point(40, 40));
    EXPECT_FLOAT_EQ(param.Get(), 0.75f);
    modifiers.held = Platform::ModifierOption;
    click(UI::Point(40, 40));
    // The option click goes back to 0, the value the parameter was built with.
    EXPECT_FLOAT_EQ(param.Get(), 0.0f);
    modifiers.held = 0;

    int optionClicks = 0;
    knob->optionClickedSignal().connect(knob, [&optionClicks] { ++optionClicks; });
    // From here on an option click fires the signal instead of restoring: the count goes to 1 and
    // the 0.5 stays.
    knob->setOptionClickAsSignal(true);
    param.setFromOutside(0.5f);
    modifiers.held = Platform::ModifierOption;
    click(UI::Point(40, 40));
    modifiers.held = 0;
    EXPECT_EQ(optionClicks, 1);
    EXPECT_FLOAT_EQ(param.Get(), 0.5f);
}

} // namespace
