/*
 * Drives a slider group by mouse, keys, wheel, typed text, clipboard and menu, and compares what
 * reaches its parameter with what the slider and readout show. A test calls `make` to build
 * parameter and group on the shared panel, then acts through the frame in frame coordinates or
 * directly on the group in the group's own. Results come back through the parameter's call log,
 * the undo texts gathered by the fixture, and the readout. Log and undo keep growing within a
 * test, so later checks clear them first.
 */
#include "WidgetTestFixture.h"
#include "WidgetTestHost.h"

#include "base/Clipboard.h"
#include "ui/widgets/controls/Slider.h"
#include "ui/widgets/controls/SliderGroup.h"
#include "ui/widgets/display/Menu.h"
#include "ui/widgets/display/Text.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using UI::Orientation;
using UI::Point;
using UI::Rect;
using UI::SliderGroup;
using WidgetTest::RecordingFloatParam;

namespace {

/// The smallest skin: a plain 115-pixel slider (100 positions) with a label and units beside the group.
class BareSliderGroup final : public SliderGroup {
public:
    // The slider becomes a child of the group, but both texts are created under the group's
    // parent, which makes them its siblings. The children must be in place before they are
    // connected, and `refresh` comes last so that it finds them ready. As this runs in the derived
    // constructor, virtual calls already reach this class's `getLabelText`.
    BareSliderGroup(UI::Frame* frame, UI::Window* parent, Controller::FloatParam* param)
        : SliderGroup(frame, parent, String("group"), String(), Orientation::Horizontal, param)
    {
        auto* slider = new UI::Slider(frame, this, String("group Slider"), Orientation::Horizontal);
        slider->setRect(0, 0, 115, 15);
        setSliderWindow(slider);
        adoptLabel(text(frame, parent, "group Label", "Gain"));
        adoptUnits(text(frame, parent, "group Units", "dB"));
        connectChildren();
        refresh();
    }
    String getLabelText() override { return String("Gain"); }

private:
    static UI::Text* text(UI::Frame* frame, UI::Window* parent, const char* name, const char* shown)
    {
        return new UI::Text(frame, parent, String(name), String(shown), {}, DynamicLayout::Internal, {}, {}, {}, true);
    }
};

/// A group at (10, 10), 200 x 15, inside a panel; its parameter writes down every call.
class SliderGroupTest : public WidgetTest::HeadlessWidgetHost {
protected:
    SliderGroupTest() { panel = makePanel(); }
    UI::Window* makePanel()
    {
        auto* made = new UI::Window(frame.get(), nullptr, String("panel"));
        made->setRect(0, 0, 256, 256);
        return made;
    }
    BareSliderGroup* make(value_range<float> range, float value)
    {
        // The group gets a bare pointer to this parameter, so a second call in one test needs the
        // first group deleted beforehand: the assignment destroys the old parameter.
        param = std::make_unique<RecordingFloatParam>(range, value);
        auto* group = new BareSliderGroup(frame.get(), panel, param.get());
        group->setRect(10, 10, 200, 15);
        group->SetValue<String>(String("UndoPrefix"), String("Gain"));
        group->SetValue<String>(String("UndoUnits"), String(" dB"));
        group->undoSignal().connect(nullptr, [this](String text) { undo.push_back(text.ToStdString()); });
        return group;
    }
    std::string readout(SliderGroup& group) { return group.getSlider()->getReadoutText().ToStdString(); }
    void typed(SliderGroup& group, const char* text) { group.onReadoutTextEntered(String(text)); }

    std::unique_ptr<RecordingFloatParam> param;
    UI::Window* panel = nullptr;
    std::vector<std::string> undo;
};

TEST_F(SliderGroupTest, ADragIsOneGestureAndOutsideChangesOnlyMoveTheThumb)
{
    SliderGroup& group = *make({0.0f, 10.0f}, 2.5f);
    EXPECT_EQ(group.getSlider()->getPosition(), 25u);
    EXPECT_FLOAT_EQ(group.positionToValue(50), 5.0f);
    EXPECT_EQ(readout(group), "2.5");

    press(Point(10 + 40, 15)); // on the thumb (25..39)
    // Movement counts from the press at 40: 5 pixels take the thumb from 25 to 30, which is 3.0,
    // and 25 pixels take it to 50, which is 5.0.
    move(Point(10 + 45, 15));
    move(Point(10 + 65, 15));
    release(Point(75, 15));
    EXPECT_EQ(param->log, (std::vector<std::string>{"Grab", "Set 3.000000", "Set 5.000000", "Ungrab"}));
    EXPECT_EQ(undo, std::vector<std::string>{"Gain: 5.0 dB"});

    param->log.clear();
    // 7.5 of 10 puts the thumb at 75. That movement must not be taken for a user's, or the value
    // would be written back to the parameter it came from.
    param->setFromOutside(7.5f);
    EXPECT_EQ(group.getSlider()->getPosition(), 75u);
    EXPECT_EQ(readout(group), "7.5");
    EXPECT_TRUE(param->log.empty()) << "the thumb's echo writes nothing back";
}

TEST_F(SliderGroupTest, SnappingRoundsTheValueAndPutsTheThumbOnIt)
{
    SliderGroup& group = *make({0.0f, 10.0f}, 0.0f);
    group.SetValue<bool>(SliderGroup::kSnapToIntegerProperty, true);
    // Position 46 stands for 4.6, which rounds to 5; the thumb then has to move on to 50 to agree
    // with the value.
    group.getSlider()->setPosition(46);
    EXPECT_FLOAT_EQ(param->Get(), 5.0f);
    EXPECT_EQ(group.getSlider()->getPosition(), 50u);
}

TEST_F(SliderGroupTest, TheFloorReadsItsTextAndStepsOutToPositionOne)
{
    const float minusInfinity = -std::numeric_limits<float>::infinity();
    SliderGroup& group = *make({-60.0f, 0.0f}, -30.0f);
    group.setMinimumReadoutText(checked_value<float>(minusInfinity), String("-Inf"));
    typed(group, "  -INF\t");
    EXPECT_EQ(param->Get(), minusInfinity);
    EXPECT_EQ(group.getSlider()->getPosition(), 0u);
    EXPECT_EQ(readout(group), "-Inf");

    group.onKeyStep(false, checked_value<unsigned>(1u), false);
    EXPECT_EQ(param->Get(), minusInfinity) << "nothing below the floor";
    // Adding a step to minus infinity would give minus infinity again, so the way out goes by
    // position: -60 + 60 / 100 = -59.4.
    group.onKeyStep(true, checked_value<unsigned>(1u), false);
    EXPECT_FLOAT_EQ(param->Get(), group.positionToValue(1));
    EXPECT_FLOAT_EQ(param->Get(), -59.4f);
}

TEST_F(SliderGroupTest, RatiosReadAndStepOnTheReciprocalBelowOne)
{
    SliderGroup& group = *make({0.25f, 4.0f}, 0.5f);
    group.SetValue<UI::SliderScaleType>(SliderGroup::kScaleTypeProperty, UI::SliderScaleType::RatioLinear);
    group.refresh();
    EXPECT_EQ(readout(group), "(2.0)");
    // Brackets and a minus sign both mean one over the number, so either text gives 1/4, starting
    // from 1.0 both times.
    for (const char* text : {"(4)", "-4"}) {
        param->setFromOutside(1.0f);
        typed(group, text);
        EXPECT_FLOAT_EQ(param->Get(), 0.25f) << text;
    }
    param->setFromOutside(0.5f);
    // Below one the steps count in the denominator: 1/2 goes up to 1/1, back down to 1/2 and then
    // to 1/3. Subtracting 1 from the value itself would give 0 at the first step down.
    group.onKeyStep(true, checked_value<unsigned>(1u), false);
    EXPECT_FLOAT_EQ(param->Get(), 1.0f);
    group.onKeyStep(false, checked_value<unsigned>(1u), false);
    EXPECT_FLOAT_EQ(param->Get(), 0.5f);
    group.onKeyStep(false, checked_value<unsigned>(1u), false);
    EXPECT_FLOAT_EQ(param->Get(), 1.0f / 3.0f);
    group.onKeyReleased();
}

TEST_F(SliderGroupTest, TypedTextsParseOrChangeNothing)
{
    SliderGroup& group = *make({-60.0f, 0.0f}, -6.0f);
    struct Case {
        const char* text;
        float wanted;
    };
    // The order matters, because a refused text is expected to leave the -3.5 of the case before.
    // `12` becomes -12 since the range has no positive values, and `-100` is held at the lower
    // end, -60.
    for (const Case c : {Case{"12", -12.0f}, Case{"-3.5", -3.5f}, Case{"nan", -3.5f}, Case{"loud", -3.5f},
             Case{"", -3.5f}, Case{"-100", -60.0f}}) {
        typed(group, c.text);
        EXPECT_FLOAT_EQ(param->Get(), c.wanted) << '"' << c.text << '"';
    }
    EXPECT_EQ(undo, (std::vector<std::string>{"Gain: -12.0 dB", "Gain: -3.5 dB", "Gain: -60.0 dB"}));

    param->setFromOutside(-0.0f);
    EXPECT_EQ(readout(group), "0.0");
}

TEST_F(SliderGroupTest, KeysWheelAndShiftClicksStepByTheReadoutsDecimals)
{
    SliderGroup& group = *make({0.0f, 100.0f}, 50.0f);
    UI::Slider& slider = *group.getSlider();
    struct Case {
        std::uint32_t key, flags;
        float wanted;
    };
    // The rows build on one another: 50 + 1, + 10, - 0.1, + 10, then the two ends of the range.
    // With one decimal shown, the step sizes are 0.1, 1 and 10.
    for (const Case c : {Case{38, 0, 51.0f}, Case{38, UI::Frame::ShiftFlag, 61.0f},
             Case{40, UI::Frame::CommandFlag, 60.9f}, Case{33, 0, 70.9f}, Case{35, 0, 100.0f}, Case{36, 0, 0.0f}}) {
        slider.keyDown(c.key, c.flags, false);
        EXPECT_NEAR(param->Get(), c.wanted, 1e-4f) << "key " << c.key << " flags " << c.flags;
    }
    slider.keyUp(36, 0);
    EXPECT_EQ(std::count(param->log.begin(), param->log.end(), "Grab"), 1) << "held keys are one gesture";
    EXPECT_EQ(param->log.back(), "Ungrab");
    EXPECT_EQ(undo, std::vector<std::string>{"Gain: 0.0 dB"});

    // Focus moving away while a key is held ends its gesture too.
    param->log.clear();
    slider.keyDown(38, 0, false);
    slider.focusLost();
    EXPECT_EQ(param->log, (std::vector<std::string>{"Grab", "Set 1.000000", "Ungrab"}));
    undo.clear();

    param->setFromOutside(50.0f);
    for (const auto& [flags, wanted] :
        {std::pair{0u, 51.0f}, {UI::Frame::CommandFlag, 51.1f}, {UI::Frame::ShiftFlag, 61.1f}}) {
        EXPECT_TRUE(group.mouseWheel(Point(5, 5), 120, flags));
        EXPECT_NEAR(param->Get(), wanted, 1e-4f) << "flags " << flags;
    }

    // A plain press remembers the value; Shift-clicks then swap back and forth.
    group.mouseDown(Point(150, 5), 0);
    // The change from outside gives the swap something to do: the first Shift-click brings back
    // 61.1 and remembers 20, the second brings back 20.
    param->setFromOutside(20.0f);
    EXPECT_TRUE(group.mouseDown(Point(150, 5), UI::Frame::ShiftFlag));
    EXPECT_NEAR(param->Get(), 61.1f, 1e-4f);
    group.mouseDown(Point(150, 5), UI::Frame::ShiftFlag);
    EXPECT_FLOAT_EQ(param->Get(), 20.0f);
}

TEST_F(SliderGroupTest, CopyAndPasteRestoreTheValueExactlyAndRefuseNaN)
{
    SliderGroup& group = *make({0.0f, 1.0f}, 0.123456789f);
    const float original = param->Get();
    group.onMenuAction(SliderGroup::Copy);
    // The text is rounded to five decimals and would not give the same float again, so the exact
    // value has to travel by another way.
    EXPECT_EQ(Util::Clipboard::GetText(), String("0.12346"));
    param->setFromOutside(0.9f);
    group.onMenuAction(SliderGroup::Paste);
    // `memcmp` needs an address, and the temporary holding the float lives until the end of the
    // full expression. `EXPECT_FLOAT_EQ` would accept neighbouring values too.
    EXPECT_EQ(std::memcmp(&original, &*std::make_unique<float>(param->Get()), sizeof(float)), 0) << "bit for bit";

    for (const auto& [text, wanted] : {std::pair{"nan", 0.5f}, {"0.25", 0.25f}, {"7", 1.0f}, {"words", 0.5f}}) {
        param->setFromOutside(0.5f);
        Util::Clipboard::SetData({}, {}, String(text));
        // Counted before pasting: Copy, Paste and Edit make three items, and without a usable text
        // Paste is missing.
        const bool offered = group.contextMenuItems().size() == 3;
        group.onMenuAction(SliderGroup::Paste);
        EXPECT_FLOAT_EQ(param->Get(), wanted) << text;
        EXPECT_EQ(offered, std::string(text) != "nan" && std::string(text) != "words") << text;
    }
    EXPECT_FALSE(group.rightMouseDown(Point(50, 5), 0)) << "this frame has no menu window";
}

TEST_F(SliderGroupTest, ARightClickPopsTheFramesMenuAtTheClick)
{
    SliderGroup& group = *make({0.0f, 1.0f}, 0.25f);
    auto* menu = new UI::Menu(frame.get(), nullptr, String("Menu"), UI::MenuStyle::Plain);
    frame->setMenuWindow(menu);
    Util::Clipboard::SetData({}, {}, String("words"));
    const auto rightClick = [this](Point p) { return frame->dispatchMouseEvent(UI::Frame::RightDown, p, 0, 0); };

    EXPECT_FALSE(group.rightMouseDown(Point(195, 5), 0)) << "beside the slider, its readout and the label";
    ASSERT_TRUE(rightClick(Point(10 + 30, 15)));
    ASSERT_TRUE(menu->isPopped());
    ASSERT_EQ(menu->getItemCount(), 2u) << "no value to paste";
    EXPECT_EQ(menu->getItemText(0)->getText(), String("Copy"));
    EXPECT_EQ(menu->getItemText(1)->getText(), String("Edit"));
    EXPECT_EQ(menu->getRect().left, 40);
    EXPECT_EQ(menu->getRect().top, 15);

    // Choosing Copy copies; the next menu offers Paste.
    const Rect copyRow = menu->getItemRect(0).translated(menu->getAbsolutePosition());
    press(Point(copyRow.left + 2, copyRow.top + 2));
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(Util::Clipboard::GetText(), String("0.25000"));
    ASSERT_TRUE(rightClick(Point(10 + 100, 20)));
    ASSERT_EQ(menu->getItemCount(), 3u);
    EXPECT_EQ(menu->getItemText(1)->getText(), String("Paste"));
    EXPECT_LE(menu->getRect().right, 255) << "kept inside the frame";

    // While something holds the mouse the click is taken and does nothing.
    menu->close();
    frame->setCaptureWindow(panel);
    EXPECT_TRUE(group.rightMouseDown(Point(30, 5), 0));
    EXPECT_FALSE(menu->isVisible());
    frame->clearCaptureWindow();
    // The frame was given this pointer and has to let go of it before the menu is deleted.
    frame->setMenuWindow(nullptr);
    delete menu;
}

TEST_F(SliderGroupTest, TheGroupDeletesItsTextsOnceInEitherOrder)
{
    make({0.0f, 1.0f}, 0.5f);
    EXPECT_EQ(panel->getChildren().size(), 4u) << "group, label, units and the slider's readout";
    delete panel; // the texts go first
    panel = makePanel();
    SliderGroup* group = make({0.0f, 1.0f}, 0.5f);
    // Now the group goes first and has to take along the label, the units and the readout,
    // although they are the panel's children.
    delete group;
    EXPECT_TRUE(panel->getChildren().empty());
}

} // namespace
