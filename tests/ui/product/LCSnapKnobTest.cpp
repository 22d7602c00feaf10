/*
 * Checks how a snap knob ties a choice among named values to the frames of an image strip shown by
 * its child knob. Each frame of the test strip has its own grey, so one painted pixel tells which
 * frame is up, and a recording parameter tells whether the control wrote anything. By default the
 * frames run against the index, so with seven values index k shows frame 6 - k; the inversion
 * property makes them run together.
 */
#include "StripFixture.h"

#include "controller/EnumParamMemory.h"
#include "ui/product/LCSnapKnob.h"
#include "ui/product/PixmapKnob.h"
#include "ui/widgets/display/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using WidgetTest::stripGrey;

/// A choice that writes down every call a control makes on it.
class RecordingChoice final : public Controller::EnumParamMemory {
public:
    // The base class is built first, before any member of this class exists, so names() is static
    // and touches no object.
    RecordingChoice(unsigned count, unsigned defaultValue)
        : EnumParamMemory(defaultValue, names(count))
    {
    }
    // Logs the call and then hands the value to the base class, so the change really happens.
    // setFromOutside() goes straight to the base and leaves no entry.
    void Set(const unsigned int& value) override
    {
        log.push_back("Set " + std::to_string(value));
        EnumParamMemory::Set(value);
    }
    void Grab() override { log.push_back("Grab"); }
    void Ungrab() override { log.push_back("Ungrab"); }
    /// A change from elsewhere: no log entry.
    void setFromOutside(unsigned value) { EnumParamMemory::Set(value); }

    std::vector<std::string> log;

private:
    // Names are powers of two: index 0 is "1/1", index 3 is "1/8".
    static std::vector<String> names(unsigned count)
    {
        std::vector<String> made;
        for (unsigned i = 0; i < count; ++i)
            made.push_back(String("1/%1").Arg(1u << i));
        return made;
    }
};

class LCSnapKnobTest : public WidgetTest::StripHost {
protected:
    // The strip has seven frames for the seven values of the choice. Focus goes to the child, so
    // keys reach it first, and the log is emptied last so that it starts after the set-up.
    LCSnapKnobTest()
    {
        snap = new UI::LCSnapKnob(frame.get(), nullptr, String("Rate"), String());
        snap->setRect(20, 20, 46, 55);
        snap->SetValue<String>(UI::LCSnapKnob::kImageProperty, writeStrip("Seven", 7));
        snap->setController(&choice);
        child = snap->getChildKnob();
        frame->setFocusWindow(child);
        choice.log.clear();
    }
    // Paints the knob and looks the grey up among the seven frames; -1 means that the pixel
    // matches none of them.
    int shownFrame()
    {
        // The knob starts at 20; a 40-pixel frame in a width of 46 leaves 3 on each side, and 20
        // more is the middle of the frame: (43, 40).
        const int grey = greyAt(*snap, UI::Point(20 + 3 + 20, 20 + 20));
        for (int frameIndex = 0; frameIndex < 7; ++frameIndex)
            if (grey == stripGrey(frameIndex))
                return frameIndex;
        return -1;
    }
    void hoverAt(UI::Point point) { frame->dispatchMouseEvent(UI::Frame::MouseMove, point, 0, 0); }

    // Seven values with index 2 as the default, which the restoring clicks below return to.
    RecordingChoice choice{7, 2};
    UI::LCSnapKnob* snap = nullptr;
    UI::PixmapKnob* child = nullptr;
};

TEST_F(LCSnapKnobTest, EachValueShowsItsFrameAgainstTheIndexUnlessInverted)
{
    EXPECT_EQ(child->getFrameHeight(), 40);
    EXPECT_EQ(child->getFrameCount(), 7u);
    for (unsigned index = 0; index < 7; ++index) {
        choice.setFromOutside(index);
        EXPECT_EQ(shownFrame(), 6 - static_cast<int>(index)) << index;
        EXPECT_EQ(child->getReadout()->getText(), choice.GetValueName(index));
    }
    snap->SetValue<bool>(UI::LCSnapKnob::kInvertParamsProperty, true);
    for (unsigned index = 0; index < 7; ++index) {
        choice.setFromOutside(index);
        EXPECT_EQ(shownFrame(), static_cast<int>(index)) << index;
    }
    // Neither the outside changes nor switching the inversion may write to the parameter.
    EXPECT_TRUE(choice.log.empty());
}

TEST_F(LCSnapKnobTest, AHoveredKnobFollowsOutsideChangesWithoutWriting)
{
    frame->mouseEntered();
    hoverAt(UI::Point(40, 40));
    // Hovering alone gives the child the capture, and this is the state in which the outside
    // change arrives.
    ASSERT_EQ(frame->getCaptureWindow(), child);
    choice.setFromOutside(5);
    // Index 5 shows frame 6 - 5 = 1.
    EXPECT_EQ(shownFrame(), 1);
    EXPECT_TRUE(choice.log.empty());
}

TEST_F(LCSnapKnobTest, WheelAndDragMoveTheChoiceAfterTheCaptureIsGone)
{
    choice.setFromOutside(3);
    click(UI::Point(40, 40));
    ASSERT_EQ(frame->getCaptureWindow(), nullptr);
    // A coarse notch raises the child's value a tenth: against the index, one value down.
    frame->dispatchMouseEvent(UI::Frame::MouseWheel, UI::Point(40, 40), UI::Frame::ShiftFlag, 120);
    // Index 3 puts the child halfway up. A tenth more is 0.6 of six steps, or 3.6, which is
    // nearest to frame 4, and 6 - 4 = 2.
    EXPECT_EQ(choice.Get(), 2u);
    EXPECT_EQ(shownFrame(), 4);

    press(UI::Point(40, 40));
    move(UI::Point(40, 40 - 250)); // the whole travel upwards
    release(UI::Point(40, 40 - 250));
    // The child ends at the top, frame 6, which is index 0 because the order is reversed.
    EXPECT_EQ(choice.Get(), 0u);
    EXPECT_EQ(shownFrame(), 6);
}

TEST_F(LCSnapKnobTest, KeysStepTheChoiceAndClicksRestoreItsDefault)
{
    // Codes 40 and 37 raise the index, 38 and 39 lower it. At either end the value stays put and
    // does not wrap round, and code 65 does nothing.
    struct Case {
        unsigned from;
        std::uint32_t key;
        unsigned to;
    };
    for (const Case& c : {Case{3, 40, 4}, Case{3, 37, 4}, Case{3, 38, 2}, Case{3, 39, 2}, Case{6, 40, 6},
             Case{0, 38, 0}, Case{3, 65, 3}}) {
        choice.setFromOutside(c.from);
        frame->dispatchKeyEvent(UI::Frame::KeyDown, c.key, 0, 0, false);
        frame->dispatchKeyEvent(UI::Frame::KeyUp, c.key, 0, 0, false);
        EXPECT_EQ(choice.Get(), c.to) << c.from << " key " << c.key;
    }
    EXPECT_FALSE(child->isKeyGestureActive()); // the child's own step keys never ran

    choice.setFromOutside(6);
    modifiers.held = Platform::ModifierOption;
    click(UI::Point(40, 40));
    // The held modifier is a shared setting, so it is cleared before the double click, which must
    // restore the default without it.
    modifiers.held = 0;
    EXPECT_EQ(choice.Get(), 2u);
    EXPECT_EQ(shownFrame(), 4);

    choice.setFromOutside(6);
    frame->dispatchMouseEvent(UI::Frame::LeftDoubleClick, UI::Point(40, 40), UI::Frame::LeftButtonFlag, 0);
    release(UI::Point(40, 40));
    EXPECT_EQ(choice.Get(), 2u);
    EXPECT_EQ(shownFrame(), 4);
}

TEST_F(LCSnapKnobTest, FrameBlocksSitAroundTheCentreFrame)
{
    // The first frame is the centre less half the number of values, rounded down: 3 - 4 / 2 = 1, 3
    // - 7 / 2 = 0 and 5 - 3 / 2 = 4.
    struct Case {
        unsigned values;
        unsigned centre;
        int firstShown; // frame of index 0, inverted so that index k is first + k; -1 for an unset block
    };
    snap->SetValue<bool>(UI::LCSnapKnob::kInvertParamsProperty, true);
    for (const Case& c : {Case{4, 3, 1}, Case{7, 3, 0}, Case{3, 5, 4}}) {
        RecordingChoice other(c.values, 0);
        snap->setController(&other);
        snap->SetValue<unsigned>(UI::LCSnapKnob::kCenterFrameProperty, c.centre);
        other.setFromOutside(0);
        EXPECT_EQ(shownFrame(), c.firstShown) << c.values;
        other.setFromOutside(c.values - 1);
        EXPECT_EQ(shownFrame(), c.firstShown + static_cast<int>(c.values) - 1) << c.values;
    }
    // Eight values around frame 3 would start below frame 0: the child shows frames by its position.
    RecordingChoice eight(8, 0);
    snap->setController(&eight);
    snap->SetValue<unsigned>(UI::LCSnapKnob::kCenterFrameProperty, 3u);
    eight.setFromOutside(7);
    // 3 - 8 / 2 = -1 gives no usable block. The last of eight values still lands on frame 6, the
    // last of the strip's seven.
    EXPECT_EQ(shownFrame(), 6); // the child at the top of its travel
    // The local choice ends with this body while the knob lives on in the fixture, so the
    // fixture's own choice is bound again.
    snap->setController(&choice);
}

TEST_F(LCSnapKnobTest, OnlySquareFramedImagesAreTaken)
{
    snap->SetValue<String>(UI::LCSnapKnob::kImageProperty, writeStrip("Ten", 10));
    EXPECT_EQ(child->getFrameCount(), 10u);
    // Frames of 40 by 30 are not square, so the image is refused and the strip of ten stays. A
    // missing file is treated alike.
    snap->SetValue<String>(UI::LCSnapKnob::kImageProperty, writeStrip("Ragged", 9, 40, 30));
    EXPECT_EQ(child->getFrameCount(), 10u);
    snap->SetValue<String>(UI::LCSnapKnob::kImageProperty, String("UI/png/Test/Missing.png"));
    EXPECT_EQ(child->getFrameCount(), 10u);
}

TEST_F(LCSnapKnobTest, LabelShowsTheNameOrAFixedText)
{
    choice.setFromOutside(4);
    EXPECT_EQ(child->getLabel()->getText(), choice.GetValueName(4));
    snap->SetValue<String>(UI::LCSnapKnob::kLabelProperty, String("Rate"));
    // With this property off the label keeps the fixed text, even when the value changes
    // afterwards.
    snap->SetValue<bool>(UI::LCSnapKnob::kOverrideLabelProperty, false);
    EXPECT_EQ(child->getLabel()->getText(), String("Rate"));
    choice.setFromOutside(5);
    EXPECT_EQ(child->getLabel()->getText(), String("Rate"));
}

} // namespace
