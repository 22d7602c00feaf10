/*
 * Exercises a slider that runs from -1 to 1, with a label on its left and an editable number on
 * its right. The fixture points the resource lookup at the source tree's artwork, builds the
 * slider in a panel and records each value it announces. Tests then press the track, type into the
 * number, or paint the panel and compare single pixels. The pixel columns follow from the artwork:
 * 108 pixels of width less 93 positions leave a thumb 15 pixels wide.
 */
#include "PictureFile.h"
#include "WidgetTestHost.h"

#include "base/Resources.h"
#include "support/SourceTree.h"
#include "ui/widgets/SimpleSlider.h"
#include "ui/widgets/display/Text.h"

#include <filesystem>
#include <string>
#include <vector>

using UI::Point;
using UI::SimpleSlider;

namespace {

/// The plain slider over the source tree's artwork (108 pixels wide: 93 positions) at (60, 20) in a panel.
class SimpleSliderTest : public WidgetTest::HeadlessWidgetHost {
protected:
    SimpleSliderTest()
    {
        // The resource lookup is one shared instance, so its former folder is kept and put back by
        // the destructor; otherwise later tests would read from this one.
        previous = Util::Resources::Instance().GetOverrideFolder();
        const std::filesystem::path resources = TestSupport::sourceTree() / "resources";
        // Has to come before the slider is built, because the slider takes its size from its
        // background picture.
        Util::Resources::Instance().SetOverrideFolder({String((resources.string() + "/").c_str()), true});
        panel = new UI::Window(frame.get(), nullptr, String("panel"));
        panel->setRect(0, 0, 256, 256);
        slider = new SimpleSlider(frame.get(), panel, String("pan"), String("Pan"));
        slider->setRect(60, 20, slider->getWidth(), slider->getHeight());
        // Connected after construction, so heard holds only changes made by the test.
        slider->valueChangedSignal().connect(nullptr, [this](float v) { heard.push_back(v); });
    }
    ~SimpleSliderTest() override { Util::Resources::Instance().SetOverrideFolder(previous); }

    std::string readout() const { return slider->getValueReadout()->getText().ToStdString(); }

    Util::Resources::OverrideFolder previous;
    UI::Window* panel = nullptr;
    SimpleSlider* slider = nullptr;
    std::vector<float> heard;
};

TEST_F(SimpleSliderTest, StartsCentredAndMapsItsTravelOntoMinusOneToOne)
{
    ASSERT_EQ(slider->getWidth(), 108) << "sized by its background";
    EXPECT_EQ(slider->getPositionRange(), 93u);
    // The middle of 93 positions is 46.5, which rounds up to 47.
    EXPECT_EQ(slider->getPosition(), 47u) << "value 0 sits mid-travel";
    EXPECT_EQ(readout(), "0.0");

    press(Point(60 + 14, 25)); // position 0: the thumb's right edge under the pointer
    release(Point(74, 25));
    // The press puts the thumb's right edge under the pointer: column 107 less 14 is position 93,
    // the far end.
    press(Point(60 + 107, 25));
    release(Point(167, 25));
    EXPECT_EQ(heard, (std::vector<float>{-1.0f, 1.0f}));
    EXPECT_EQ(readout(), "1.0");
    EXPECT_EQ(slider->getLabel()->getRect().right, 60 - 4 - 1) << "the label ends 4 pixels left of the slider";
    // The slider's last column is 60 + 107 = 167, so the number starts after a gap of four pixels,
    // the same as on the label's side.
    EXPECT_EQ(slider->getValueReadout()->getRect().left, 60 + 107 + 5);
}

TEST_F(SimpleSliderTest, TypedNumbersAreClampedAndZeroCentres)
{
    struct Case {
        const char* text;
        float value;
        unsigned position;
        bool heard;
    };
    // The cases run in order on one slider: the refused texts expect the 0 left by the case before
    // them. Typing 7 twice is announced both times, although the value stays 1. The position for
    // 0.5 is 0.75 * 93 = 69.75, so 70.
    for (const Case c : {Case{"0.5", 0.5f, 70, true}, Case{"7", 1.0f, 93, true}, Case{"7", 1.0f, 93, true},
             Case{"0", 0.0f, 47, true}, Case{"pan", 0.0f, 47, false}, Case{"nan", 0.0f, 47, false}}) {
        heard.clear();
        // Set before the press, since the press on the number opens the editor and takes the
        // answer at once.
        answerEditor(c.text);
        ASSERT_TRUE(press(slider->getValueReadout()->getAbsoluteRect().topLeft()));
        release(slider->getValueReadout()->getAbsoluteRect().topLeft());
        EXPECT_FLOAT_EQ(slider->getValue(), c.value) << c.text;
        EXPECT_EQ(slider->getPosition(), c.position) << c.text;
        EXPECT_EQ(heard.size(), c.heard ? 1u : 0u) << c.text;
    }
}

TEST_F(SimpleSliderTest, TheOverlayGrowsFromTheCentreMarkAndDisablingDimsAllThree)
{
    const auto paintAt = [&](unsigned position, float scale) {
        slider->setPosition(position);
        UI::MemoryDrawContext context(String("paint"));
        context.resize(UI::Size(256, 60), scale);
        context.drawRect(UI::Rect(0, 255, 0, 59), 1, 0xFF1B1E23u, 255);
        UI::Window::paintWindow(context, panel);
        return context.copyToBitmap();
    };
    for (const float scale : {1.0f, 2.0f}) {
        // Takes a column relative to the slider and reads it seven pixels below the slider's top,
        // without the alpha byte.
        const auto at = [&](const UI::DIBits& bits, int column) {
            return bits.row(static_cast<int>((20 + 7) * scale))[static_cast<int>((60 + column) * scale)] & 0xFFFFFFu;
        };
        // The centred slider is the reference. Its thumb covers columns 47 to 61, clear of columns
        // 10, 30 and 70, which are compared with the other two pictures.
        const auto middle = paintAt(47, scale);
        const auto left = paintAt(0, scale);
        const auto right = paintAt(93, scale);
        for (const int column : {10, 30})
            EXPECT_NE(at(*left, column), at(*middle, column)) << "bar left of the mark, column " << column;
        EXPECT_EQ(at(*left, 70), at(*middle, 70)) << "nothing right of the mark";
        EXPECT_NE(at(*right, 70), at(*middle, 70));
        EXPECT_EQ(at(*right, 30), at(*middle, 30));
        WidgetTest::savePicture(*left, scale == 1.0f ? "plain-slider-1x" : "plain-slider-2x");
    }
    slider->setEnabled(false);
    for (UI::Window* w : {static_cast<UI::Window*>(slider), static_cast<UI::Window*>(slider->getLabel()),
             static_cast<UI::Window*>(slider->getValueReadout())})
        EXPECT_EQ(w->getAlpha(), 180);
    slider->setEnabled(true);
    EXPECT_EQ(slider->getLabel()->getAlpha(), 255);
    // The label and the number are placed in the panel's coordinates, so the empty child list
    // shows that the slider's destructor removed them too.
    delete slider;
    EXPECT_TRUE(panel->getChildren().empty()) << "label and readouts go with the slider";
}

} // namespace
