/*
 * Feeds mouse and keyboard events to a horizontal and a vertical slider and checks both the
 * position and the messages sent. The fixture connects both sliders to one list of short texts, so
 * order counts and a text does not tell which slider sent it. Positions set from code add nothing
 * to that list, because they are announced by a separate signal that one test connects for itself.
 * The later tests cover the readout beside the slider, its inline editor, deletion and painting.
 */
#include "PictureFile.h"
#include "WidgetTestHost.h"

#include "ui/widgets/controls/Slider.h"
#include "ui/widgets/display/Text.h"

#include <string>
#include <vector>

using UI::Orientation;
using UI::Point;
using UI::Slider;

namespace {

/// A panel filling the frame with a horizontal slider at (10, 10), 115 x 15, and a vertical one at
/// (150, 10), 15 x 115: both have a range of 100 positions under a 15-pixel thumb.
class SliderTest : public WidgetTest::HeadlessWidgetHost {
protected:
    SliderTest()
    {
        panel = new UI::Window(frame.get(), nullptr, String("panel"));
        panel->setRect(0, 0, 256, 256);
        across = make(Orientation::Horizontal, UI::Rect(10, 124, 10, 24));
        upright = make(Orientation::Vertical, UI::Rect(150, 164, 10, 124));
    }
    Slider* make(Orientation orientation, UI::Rect rect)
    {
        auto* slider = new Slider(frame.get(), panel, String("slider"), orientation);
        slider->setRect(rect);
        slider->userPositionSignal().connect(
            nullptr, [this](unsigned p) { heard.push_back("user " + std::to_string(p)); });
        slider->fineDragSignal().connect(nullptr, [this](unsigned start, int delta) {
            heard.push_back("fine " + std::to_string(start) + " " + std::to_string(delta));
        });
        // An invalid step count means going to the end of the range and is written as `end`.
        slider->keyStepSignal().connect(nullptr, [this](bool up, const checked_value<unsigned>& steps, bool) {
            heard.push_back(std::string(up ? "up " : "down ") + (steps.m_bValid ? std::to_string(steps.m_val) : "end"));
        });
        slider->readoutTextEnteredSignal().connect(
            nullptr, [this](String text) { heard.push_back("typed " + text.ToStdString()); });
        slider->resetRequestedSignal().connect(nullptr, [this] { heard.push_back("reset"); });
        slider->editRequestedSignal().connect(nullptr, [this] { heard.push_back("edit asked"); });
        return slider;
    }

    UI::Window* panel = nullptr;
    Slider* across = nullptr;
    Slider* upright = nullptr;
    std::vector<std::string> heard;
};

TEST_F(SliderTest, ATrackPressPutsTheThumbsFarEdgeUnderThePointer)
{
    ASSERT_EQ(across->getPositionRange(), 100u);
    // Local x is 60; the 15-pixel thumb ends there, so it starts at 60 - 14 = 46.
    press(Point(10 + 60, 15));
    EXPECT_EQ(across->getPosition(), 46u) << "thumb covers x 46..60";
    release(Point(70, 15));
    press(Point(10 + 114, 15));
    release(Point(124, 15));
    EXPECT_EQ(across->getPosition(), 100u) << "clamped";

    // From the top the thumb starts at 50, and as positions count upwards the result is 115 - 15 -
    // 50 = 50.
    press(Point(150 + 7, 10 + 50));
    EXPECT_EQ(upright->getPosition(), 50u) << "the top edge is under the pointer; 0 is at the bottom";
    release(Point(157, 60));
    EXPECT_EQ(heard, (std::vector<std::string>{"user 46", "user 100", "user 50"}));
}

TEST_F(SliderTest, DraggingTheThumbKeepsTheGrabPointAndCommandDragsFinely)
{
    across->setPosition(46);
    // The thumb covers 46..60, so 50 is on it, and the press alone neither moves it nor sends a
    // message.
    press(Point(10 + 50, 15));
    EXPECT_TRUE(across->isDragging());
    EXPECT_EQ(frame->getCaptureWindow(), across);
    move(Point(10 + 60, 15));
    EXPECT_EQ(across->getPosition(), 56u) << "+10 pixels, +10 positions";
    frame->dispatchMouseEvent(UI::Frame::MouseMove, Point(10 + 65, 15), UI::Frame::CommandFlag, 0);
    EXPECT_EQ(across->getPosition(), 56u) << "a fine drag leaves the thumb to the owner";
    release(Point(75, 15));
    EXPECT_FALSE(across->isDragging());
    EXPECT_EQ(frame->getCaptureWindow(), nullptr);

    upright->setPosition(50); // thumb y 50..64
    press(Point(157, 10 + 55));
    // Ten pixels up take the thumb's top from 50 to 40, which is position 100 - 40 = 60.
    move(Point(157, 10 + 45));
    EXPECT_EQ(upright->getPosition(), 60u) << "dragging up raises a vertical slider";
    release(Point(157, 55));
    // The fine step reports the distance from the drag's start: 65 − 0 + 10 − 15 − 1 = 59 positions, i.e. 3 past 56.
    EXPECT_EQ(heard, (std::vector<std::string>{"user 56", "fine 56 3", "user 60"}));
}

TEST_F(SliderTest, RangeFollowsTheSizeAndNeverWrapsBelowZero)
{
    across->setPosition(50);
    // The range is the width less the thumb, 215 - 15 = 200, and 50 of 100 becomes 100 of 200.
    across->setRect(10, 10, 215, 15);
    EXPECT_EQ(across->getPositionRange(), 200u);
    EXPECT_EQ(across->getPosition(), 100u) << "the same fraction of the new range";

    // Shorter than its thumb: nowhere to go, rather than a range of four thousand million.
    across->setRect(10, 10, 10, 15);
    EXPECT_EQ(across->getPositionRange(), 0u);
    // With a range of 0 a position of 7 is cut to 0. The earlier fraction is lost as well: going
    // back to the old width does not restore it.
    across->setPosition(7);
    EXPECT_EQ(across->getPosition(), 0u);
    across->setRect(10, 10, 115, 15);
    EXPECT_EQ(across->getPosition(), 0u) << "from range 0 the position starts at 0";
    press(Point(10 + 5, 15));
    release(Point(15, 15));

    std::vector<unsigned> changes;
    across->positionChangedSignal().connect(nullptr, [&](unsigned p) { changes.push_back(p); });
    // 1000 is stored and announced as 100, so the second call meets an equal position.
    across->setPosition(1000);
    across->setPosition(100);
    EXPECT_EQ(changes, std::vector<unsigned>{100u}) << "beyond the range stores the range; the same position is quiet";
}

TEST_F(SliderTest, StepKeysReportDirectionAndSteps)
{
    struct Case {
        Slider* Slider_;
        std::uint32_t key, flags;
        bool option;
        const char* wanted;
    };
    const std::uint32_t shift = UI::Frame::ShiftFlag;
    const std::uint32_t command = UI::Frame::CommandFlag;
    // Keys 37 and 38 count 1, keys 33 and 34 count 2; Shift adds one, Command takes one away, and
    // Option takes back what Shift added. So key 34 with Shift gives 2 + 1 = 3. The number ranks
    // the step size and is not an amount, which is why 0 is a valid step. The end keys 35 and 36
    // swap direction on the vertical slider.
    for (const Case c : {Case{across, 38, 0, false, "up 1"}, Case{across, 38, shift, false, "up 2"},
             Case{across, 38, command, false, "up 0"}, Case{across, 38, shift, true, "up 1"},
             Case{across, 38, shift | command, false, "up 1"}, Case{across, 33, 0, false, "up 2"},
             Case{across, 34, shift, false, "down 3"}, Case{across, 37, 0, false, "down 1"},
             Case{across, 35, 0, false, "up end"}, Case{across, 36, 0, false, "down end"},
             Case{upright, 35, 0, false, "down end"}, Case{upright, 36, 0, false, "up end"}}) {
        heard.clear();
        // Option is not part of the key flags, so it is set separately, and anew for each case.
        holdOption(c.option);
        EXPECT_TRUE(c.Slider_->keyDown(c.key, c.flags, false));
        EXPECT_EQ(heard, std::vector<std::string>{c.wanted}) << "key " << c.key << " flags " << c.flags;
    }
    holdOption(true);
    EXPECT_FALSE(across->keyDown(113, 0, false)) << "F2 with Option is no edit and no step";
    EXPECT_FALSE(across->keyDown(65, 0, false));
    holdOption(false);
}

TEST_F(SliderTest, TheInlineEditorWritesOnlyAChangedText)
{
    across->setReadoutText(String("0.75"));
    heard.clear();
    // The answer is laid ready first, and the editor opened by the key then returns it; null
    // stands for a cancelled edit.
    answerEditor("0.75");
    EXPECT_TRUE(across->keyDown(113, 0, false));
    EXPECT_TRUE(heard.empty()) << "confirmed unchanged";
    answerEditor(nullptr);
    across->keyDown(4096, 0, false);
    EXPECT_TRUE(heard.empty()) << "cancelled";
    answerEditor("-12.5");
    // The readout area lies outside the window; owners that cover it pass the events on.
    EXPECT_TRUE(across->mouseDoubleClick(Point(115 + 5 + 10, 7), 0));
    EXPECT_EQ(heard, std::vector<std::string>{"typed -12.5"}) << "a double click on the readout edits it";

    // Without a readout area the owner is asked instead.
    across->setReadoutWidth(checked_value<unsigned>(0u));
    heard.clear();
    across->keyDown(113, 0, false);
    EXPECT_EQ(heard, std::vector<std::string>{"edit asked"});

    const std::vector<char> rejected = across->getRejectedEditCharacters();
    EXPECT_EQ(rejected.size(), 176u);
    const auto refuses = [&](char c) { return std::find(rejected.begin(), rejected.end(), c) != rejected.end(); };
    for (char c : {'a', ' ', '+', 'Z', '\t'})
        EXPECT_TRUE(refuses(c)) << c;
    // The text mixes accepted characters with one blank, so the same line checks both outcomes.
    for (char c : std::string("-12.5 3,5"))
        EXPECT_EQ(refuses(c), c == ' ') << c;
}

TEST_F(SliderTest, PressesHonourOptionShiftAndTheReadoutArea)
{
    holdOption(true);
    EXPECT_TRUE(press(Point(70, 15)));
    holdOption(false);
    release(Point(70, 15));
    EXPECT_EQ(heard, std::vector<std::string>{"reset"});
    EXPECT_EQ(across->getPosition(), 0u) << "an Option-click resets and does not drag";

    across->setIgnoreMouseWithShift(true);
    // Refusing the press lets an owner such as the slider group use Shift-clicks for itself.
    EXPECT_FALSE(across->mouseDown(Point(60, 5), UI::Frame::ShiftFlag)) << "left to the parent";

    across->claimPressOutside = false;
    // y = 40 lies below the 15-pixel slider, so this press is outside it.
    EXPECT_FALSE(across->mouseDown(Point(60, 40), 0));
}

TEST_F(SliderTest, TheReadoutSitsBesideTheSliderAndGoesWithIt)
{
    across->setReadoutText(String("12 dB"));
    UI::Text* readout = across->getReadout();
    ASSERT_NE(readout, nullptr);
    EXPECT_EQ(readout->getParent(), panel) << "a sibling, so it may lie outside the slider";
    EXPECT_EQ(readout->getRect().left, 10 + 115 + 5);
    EXPECT_EQ(readout->getRect().top + readout->getHeight() / 2, 10 + 7);
    across->SetValue<unsigned>(Slider::kReadoutTextColorProperty, 0xFF123456u);
    EXPECT_EQ(readout->GetValue<unsigned>(String("Color")).m_val, 0xFF123456u);

    across->setReadoutHeightHorizontal(checked_value<unsigned>(0u));
    EXPECT_FALSE(across->isReadoutVisible());

    const std::size_t before = panel->getChildren().size();
    // The slider must take its sibling readout along. `across` is dangling from here on, so
    // nothing below may use it.
    delete across;
    EXPECT_EQ(panel->getChildren().size(), before - 2) << "slider and readout both gone";
    delete panel; // the vertical slider and its readout go with the panel, in the other order
}

TEST_F(SliderTest, PaintsTrackAndThumbAtBothScales)
{
    across->setPosition(30);
    upright->setPosition(70);
    for (const float scale : {1.0f, 2.0f}) {
        UI::MemoryDrawContext context(String("paint"));
        context.resize(UI::Size(200, 140), scale);
        context.drawRect(UI::Rect(0, 199, 0, 139), 1, 0xFF303030u, 255);
        UI::Window::paintWindow(context, panel);
        auto bits = context.copyToBitmap();
        // Takes unscaled coordinates and picks the matching device pixel; masking drops the alpha
        // byte so that just the colour is compared.
        const auto at = [&](int x, int y) {
            return bits->row(static_cast<int>(y * scale))[static_cast<int>(x * scale)] & 0xFFFFFFu;
        };
        EXPECT_EQ(at(10 + 37, 17), 0xAAAAAAu) << "thumb x 30..44";
        EXPECT_EQ(at(10 + 80, 17), 0x888888u) << "track";
        // Position 70 puts the top at 100 - 70 = 30, so the thumb covers 30..44 and the sampled
        // local y, 37, is its middle.
        EXPECT_EQ(at(157, 10 + 115 - 70 - 8), 0xAAAAAAu) << "vertical thumb counts from the bottom";
        WidgetTest::savePicture(*bits, scale == 1.0f ? "slider-1x" : "slider-2x");
    }
}

} // namespace
