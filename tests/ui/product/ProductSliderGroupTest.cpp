/*
 * Drives a slider group, made of a slider, a label and a value text, through hovering, dragging,
 * resetting, typing and deletion. The fixture points the global resource folder at the source tree
 * and replaces the global clock, then puts everything back at the end. Groups made by the fixture
 * report their undo texts and resets into its members, which the tests read beside the parameter's
 * log. Hover delays pass only when a test moves the manual clock, so each limit can be tried just
 * before and just at its time.
 */
#include "ui/widgets/WidgetTestFixture.h"
#include "ui/widgets/WidgetTestHost.h"

#include "base/Resources.h"
#include "base/Time.h"
#include "support/SourceTree.h"
#include "ui/core/WindowFactory.h"
#include "ui/product/LCSlider.h"
#include "ui/product/LCSliderGroup.h"
#include "ui/product/LoomcraftFonts.h"
#include "ui/product/LoomcraftWidgetKinds.h"
#include "ui/widgets/display/Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using UI::LCSliderGroup;
using UI::Orientation;
using UI::Point;
using WidgetTest::RecordingFloatParam;

namespace {

/// Product slider groups over the source tree's artwork, in a panel, on a manual clock.
class ProductSliderGroupTest : public WidgetTest::HeadlessWidgetHost {
protected:
    ProductSliderGroupTest()
    {
        // The folder in force is saved before it is replaced, because the destructor has to
        // restore it for whatever test runs next.
        previous = Util::Resources::Instance().GetOverrideFolder();
        const std::filesystem::path resources = TestSupport::sourceTree() / "resources";
        Util::Resources::Instance().SetOverrideFolder({String((resources.string() + "/").c_str()), true});
        Util::Time::OverrideClock(&clock);
        UI::setupLoomcraftFonts(*canvas);
        panel = new UI::Window(frame.get(), nullptr, String("panel"));
        panel->setRect(0, 0, 256, 256);
    }
    ~ProductSliderGroupTest() override
    {
        // The windows go while the manual clock and the artwork folder are still in force. The
        // clock override must then be dropped, since it holds a pointer to a clock that does not
        // outlive the fixture.
        delete panel;
        Util::Time::OverrideClock(nullptr);
        Util::Resources::Instance().SetOverrideFolder(previous);
    }
    LCSliderGroup* make(Controller::FloatParam* param)
    {
        // The group sits at (20, 40), 200 x 29, so tests write frame points as that corner plus an
        // offset: (20 + 100, 40 + 14) is the middle.
        auto* group = new LCSliderGroup(
            frame.get(), panel, String("gain"), String("Gain"), Orientation::Horizontal, param, false);
        UI::LCSlider* slider = group->getProductSlider();
        slider->SetValue<String>(UI::LCSlider::kTrackImageProperty, String("UI/png/Slider/Track Horizontal.png"));
        slider->SetValue<String>(
            UI::LCSlider::kHandleDisabledImageProperty, String("UI/png/Slider/Handle Horizontal Disabled.png"));
        slider->SetValue<String>(UI::LCSlider::kHandleImageProperty, String("UI/png/Slider/Handle Horizontal.png"));
        group->setRect(20, 40, 200, 29);
        group->SetValue<String>(String("UndoPrefix"), String("Gain"));
        // Connected after the set-up above, so nothing emitted by setting images, size or prefix
        // is counted.
        group->undoSignal().connect(nullptr, [this](String text) { undo.push_back(text.ToStdString()); });
        group->resetSignal().connect(nullptr, [this](UI::SliderGroup*) { ++resets; });
        return group;
    }
    /// A live loop passes at once after a timer starts, then as time goes by.
    void enter(LCSliderGroup& group)
    {
        group.mouseEnter();
        pump();
    }
    void leave(LCSliderGroup& group)
    {
        group.mouseLeave();
        pump();
    }
    void wait(int ms)
    {
        // No real time passes: the clock jumps, and the pump then lets timers that have come due
        // run.
        clock.advanceMilliseconds(ms);
        pump();
    }

    Util::Resources::OverrideFolder previous;
    UI::Window* panel = nullptr;
    std::vector<std::string> undo;
    int resets = 0;
};

TEST_F(ProductSliderGroupTest, LayoutKindsTakeTheirSizesAndRaiseTheLabel)
{
    UI::WindowFactory factory;
    UI::registerLoomcraftWidgetKinds(factory);
    for (const auto& [kind, size] :
        {std::pair{"LCSlider (Horizontal)", UI::Size(100, 29)}, {"LCSlider (Vertical)", UI::Size(29, 100)}}) {
        auto* group = dynamic_cast<LCSliderGroup*>(factory.create(String(kind), frame.get(), panel, String("g")));
        ASSERT_NE(group, nullptr) << kind;
        // Passing the group's own width and height back moves it while keeping the size its kind
        // gave it, which is what the next check reads.
        group->setRect(10, 20, group->getWidth(), group->getHeight());
        EXPECT_EQ(group->getRect().size(), size) << kind;
        EXPECT_EQ(factory.getTypeName(group).m_val, String(kind));
        if (group->getOrientation() == Orientation::Horizontal) {
            // The label is centred on the group's middle (29 / 2 = 14) and then raised by its
            // height plus 2. A label 12 high has offset -14 and top 20 + 14 - 14 - 6 = 14.
            const int h = group->getLabelWindow()->getHeight();
            EXPECT_EQ(group->GetValue<int>(UI::SliderGroup::kLabelYOffsetProperty).m_val, -(h + 2));
            EXPECT_EQ(group->getLabelWindow()->getRect().top, 20 + 14 - (h + 2) - h / 2);
        }
    }
}

TEST_F(ProductSliderGroupTest, TheValueReplacesTheLabelWhileThePointerRests)
{
    RecordingFloatParam param({0.0f, 1.0f}, 0.5f);
    LCSliderGroup* group = make(&param);
    EXPECT_FALSE(group->isShowingValue());
    enter(*group);
    // 200 ms is still short of the 250 ms delay; the 50 ms below reach it exactly. After leaving,
    // 40 + 60 ms reach the 100 ms limit in the same way.
    wait(200);
    EXPECT_FALSE(group->isShowingValue());
    wait(50);
    EXPECT_TRUE(group->isShowingValue()) << "a quarter of a second after entering";
    leave(*group);
    wait(40);
    EXPECT_TRUE(group->isShowingValue());
    wait(60);
    EXPECT_FALSE(group->isShowingValue()) << "a tenth of a second after leaving";

    // The same hover again, but with a press and release in it: this time the value lasts 1000 ms
    // after leaving instead of 100.
    enter(*group);
    wait(250);
    press(Point(20 + 100, 40 + 14));
    release(Point(120, 54));
    leave(*group);
    wait(900);
    EXPECT_TRUE(group->isShowingValue()) << "a slider that was used keeps its value up longer";
    wait(100);
    EXPECT_FALSE(group->isShowingValue());

    // Moving the thumb shows the value at once.
    press(Point(20 + 60, 40 + 14));
    EXPECT_TRUE(group->isShowingValue());
    release(Point(80, 54));
}

TEST_F(ProductSliderGroupTest, ResetsSetTheDefaultOnceWithoutAnUndoText)
{
    RecordingFloatParam param({0.0f, 1.0f}, 0.5f);
    LCSliderGroup* group = make(&param);
    undo.clear();
    EXPECT_TRUE(group->getProductSlider()->mouseDoubleClick(Point(100, 14), 0));
    // The reset is signalled at least twice, yet the parameter may be set to its default just
    // once. That default is 0, not the 0.5 it started with.
    EXPECT_EQ(std::count(param.log.begin(), param.log.end(), "Set 0.000000"), 1);
    EXPECT_GE(resets, 2);
    EXPECT_TRUE(undo.empty());

    // A value set from outside the slider is taken as if typed: held to the range and described.
    group->setParamValue(7.0f);
    EXPECT_FLOAT_EQ(param.Get(), 1.0f);
    EXPECT_EQ(undo.size(), 1u);

    // The value is 1 here, so falling to 0 proves the reset. Option has to be let go before the
    // next double click, which would otherwise reset again instead of editing.
    holdOption(true);
    group->getLabelWindow()->doubleClickSignal().emit();
    holdOption(false);
    EXPECT_FLOAT_EQ(param.Get(), 0.0f) << "Option on the label resets";
    // The answer is prepared first, because the value is checked as soon as the double click has
    // been handled.
    answerEditor("0.25");
    group->getLabelWindow()->doubleClickSignal().emit();
    EXPECT_FLOAT_EQ(param.Get(), 0.25f) << "a double click on the label edits the value";
}

TEST_F(ProductSliderGroupTest, AMinusInfinityFloorReadsInfAtTheBottom)
{
    WidgetTest::MinusInfinityParam level;
    LCSliderGroup* group = make(&level);
    group->getSlider()->setPosition(0);
    EXPECT_EQ(level.Get(), -90.0f);
    EXPECT_EQ(group->getSlider()->getReadoutText(), String("-Inf"));
    // Same floor and same value, but an ordinary parameter: "-Inf" comes from the kind of
    // parameter, not from the number -90.
    RecordingFloatParam plain({-90.0f, 6.0f}, -90.0f);
    group->setController(&plain);
    EXPECT_EQ(group->getSlider()->getReadoutText(), String("-90.0"));
}

} // namespace

namespace {

// Deleting a control in the middle of what it does must leave nothing behind that still points at it.
TEST_F(ProductSliderGroupTest, GoingMidGestureOrMidHoverLeavesNothingBehind)
{
    RecordingFloatParam param({0.0f, 1.0f}, 0.5f);
    LCSliderGroup* dragged = make(&param);
    press(Point(20 + 60, 40 + 14));
    move(Point(20 + 80, 40 + 14));
    delete dragged;
    EXPECT_EQ(frame->getCaptureWindow(), nullptr);
    EXPECT_EQ(param.log.back(), "Ungrab") << "the gesture ends with its control";
    // These events arrive after the dragged group is gone, so a pointer to it kept by the frame
    // would be used here.
    move(Point(20 + 90, 40 + 14));
    release(Point(110, 54));

    LCSliderGroup* hovered = make(&param);
    enter(*hovered);
    leave(*hovered);
    // Deleted with the clock unmoved since the hover, so its delays have not run out. The full
    // second that follows is longer than the quarter and tenth of a second they take.
    delete hovered;
    wait(1000);
    EXPECT_TRUE(panel->getChildren().empty()) << "the texts beside the group went with it";
}

} // namespace
