/*
 * Exercises two bare sliders, one in each orientation, without the group that normally surrounds
 * them. The fixture loads the real artwork, since the handle's size decides the range of
 * positions, and writes every reset, double click and user move into one ordered list. Tests send
 * pointer input and compare that list, the readout text and the number of editors opened. The last
 * test paints the panel and compares pixels.
 */
#include "ui/widgets/PictureFile.h"
#include "ui/widgets/WidgetTestHost.h"

#include "base/Resources.h"
#include "support/SourceTree.h"
#include "ui/draw/Image.h"
#include "ui/product/LCSlider.h"
#include "ui/product/LoomcraftFonts.h"
#include "ui/widgets/display/Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using UI::LCSlider;
using UI::Orientation;
using UI::Point;

namespace {

/// The product's slider artwork from the source tree, a horizontal slider at (10, 10), 200 x 17, and a
/// vertical one at (230, 10), 21 x 131, inside a panel.
class ProductSliderTest : public WidgetTest::HeadlessWidgetHost {
protected:
    ProductSliderTest()
    {
        previous = Util::Resources::Instance().GetOverrideFolder();
        const std::filesystem::path resources = TestSupport::sourceTree() / "resources";
        Util::Resources::Instance().SetOverrideFolder({String((resources.string() + "/").c_str()), true});
        UI::setupLoomcraftFonts(*canvas);
        panel = new UI::Window(frame.get(), nullptr, String("panel"));
        panel->setRect(0, 0, 256, 256);
        // Rectangles are given as left, right, top, bottom with both ends included: 10 to 209 is
        // 200 pixels and 10 to 26 is 17.
        across = make(Orientation::Horizontal, "Horizontal", UI::Rect(10, 209, 10, 26));
        upright = make(Orientation::Vertical, "Vertical", UI::Rect(230, 250, 10, 140));
    }
    ~ProductSliderTest() override { Util::Resources::Instance().SetOverrideFolder(previous); }

    LCSlider* make(Orientation orientation, const std::string& look, UI::Rect rect)
    {
        auto* slider = new LCSlider(frame.get(), panel, String("slider"), orientation);
        // Images first: the range follows the handle's size.
        slider->SetValue<String>(
            LCSlider::kTrackImageProperty, String(("UI/png/Slider/Track " + look + ".png").c_str()));
        slider->SetValue<String>(
            LCSlider::kHandleDisabledImageProperty, String(("UI/png/Slider/Handle " + look + " Disabled.png").c_str()));
        slider->SetValue<String>(
            LCSlider::kHandleImageProperty, String(("UI/png/Slider/Handle " + look + ".png").c_str()));
        slider->setRect(rect);
        // All three signals go into the same list, so a test can check their order and number as
        // well as their kind.
        slider->resetRequestedSignal().connect(nullptr, [this] { heard.push_back("reset"); });
        slider->doubleClickedSignal().connect(nullptr, [this] { heard.push_back("double"); });
        slider->userPositionSignal().connect(
            nullptr, [this](unsigned p) { heard.push_back("user " + std::to_string(p)); });
        return slider;
    }
    std::size_t editorsOpened() const
    {
        std::size_t count = 0;
        // Counts inline editors among all questions asked so far. The count is never reset within
        // a test, so a later check that expects the same number shows that no further editor was
        // opened.
        for (const auto& asked : system.getAskedQuestions())
            count += asked.kind == Platform::ModalRequest::Kind::InlineEdit;
        return count;
    }

    Util::Resources::OverrideFolder previous;
    UI::Window* panel = nullptr;
    LCSlider* across = nullptr;
    LCSlider* upright = nullptr;
    std::vector<std::string> heard;
};

TEST_F(ProductSliderTest, PositionsFollowTheHandleSizedGeometry)
{
    ASSERT_EQ(across->getHandleImage()->getWidth(), 41);
    EXPECT_EQ(across->getPositionRange(), 159u) << "200 − 41";
    EXPECT_EQ(upright->getPositionRange(), 100u) << "131 − 31";
    // A press centres the handle on the pointer: 120 pixels into the slider, less half the handle
    // (41 / 2 = 20), gives position 100.
    press(Point(10 + 120, 18));
    release(Point(130, 18));
    // Vertical positions count up from the bottom. The press is 30 pixels down, half the handle is
    // 15, so the handle's top is at 15 and the position is 100 - 15 = 85.
    press(Point(240, 10 + 30));
    release(Point(240, 40));
    EXPECT_EQ(heard, (std::vector<std::string>{"user 100", "user 85"}));
    EXPECT_EQ(across->getPosition(), 100u);
    EXPECT_EQ(upright->getPosition(), 85u);
    EXPECT_FALSE(across->isPressed());
}

TEST_F(ProductSliderTest, AVerticalReadoutShowsTheWholePartOnly)
{
    // The text is cut at the decimal point, not rounded, and a unit behind it goes too: "-3.75 dB"
    // gives "-3". Without a point the text stays whole, unit included.
    for (const auto& [shown, wanted] : {std::pair{"12.5", "12"}, {"-3.75 dB", "-3"}, {"40 Hz", "40 Hz"}, {"", ""}}) {
        upright->setReadoutText(String(shown));
        EXPECT_EQ(upright->getReadoutText(), String(wanted)) << shown;
    }
    // The horizontal slider keeps its decimals, so the cut depends on orientation.
    across->setReadoutText(String("12.5"));
    EXPECT_EQ(across->getReadoutText(), String("12.5"));
}

TEST_F(ProductSliderTest, DoubleClicksResetOnTheTrackAndEditOnTheReadout)
{
    across->setReadoutText(String("0.75"));
    EXPECT_TRUE(across->mouseDoubleClick(Point(100, 8), 0));
    EXPECT_EQ(heard, (std::vector<std::string>{"double", "double"})) << "the reset is asked twice";
    EXPECT_EQ(editorsOpened(), 0u);

    // Cleared so that the list checked at the end covers the editing as well: it holds the two
    // resets alone, so opening the editor sent no signal.
    heard.clear();
    answerEditor("0.75");
    across->getReadout()->doubleClickSignal().emit();
    EXPECT_EQ(editorsOpened(), 1u);
    int width = 0;
    Point centre;
    // Both arguments are filled in by the call. Halves are rounded down, so a box 25 x 10 has its
    // centre at (12, 5) from its corner.
    across->getInlineEditGeometry(width, centre);
    const UI::Rect area = across->getReadoutRectHorizontal();
    EXPECT_EQ(width, 25);
    EXPECT_EQ(centre, Point(area.left + 12, area.top + 5)) << "centred on the 25 x 10 readout box";

    // With Option: a reset, and neither a drag nor an editor.
    holdOption(true);
    // Each of these two Option gestures asks for one reset, which makes the pair expected below.
    across->getReadout()->doubleClickSignal().emit();
    EXPECT_FALSE(across->mouseDown(Point(100, 8), 0)) << "the group sees an Option-press too";
    holdOption(false);
    EXPECT_EQ(heard, (std::vector<std::string>{"reset", "reset"}));
    EXPECT_EQ(editorsOpened(), 1u);
    EXPECT_FALSE(across->isDragging());
    EXPECT_TRUE(across->rightMouseDown(Point(100, 8), 0)) << "no menu, but the click is taken";
}

TEST_F(ProductSliderTest, ADisabledSliderShowsTheDisabledHandleAndFadesOnlyItsReadout)
{
    // The handle has to stand at 80, because the pixel read below is worked out from that
    // position.
    across->setPosition(80);
    upright->setPosition(50);
    across->setReadoutText(String("-6.0 dB"));
    upright->setReadoutText(String("440.0"));
    // Paints the whole panel over a plain background and returns one pixel. In unscaled units it
    // is x = 10 (slider) + 80 (position) + 6 (offset) + 10 = 106 and y = 10 + 1 + 4 = 15; at scale
    // 2 that is (212, 30).
    const auto handlePixel = [&](float scale) {
        UI::MemoryDrawContext context(String("paint"));
        context.resize(UI::Size(256, 180), scale);
        context.drawRect(UI::Rect(0, 255, 0, 179), 1, 0xFF1E2127u, 255);
        UI::Window::paintWindow(context, panel);
        auto bits = context.copyToBitmap();
        // The name carries state and scale, so the four paintings are saved as four separate
        // pictures.
        WidgetTest::savePicture(*bits,
            std::string("product-slider-") + (across->isEnabled() ? "on-" : "off-") + (scale == 1.0f ? "1x" : "2x"));
        // The middle of the horizontal handle's body, beside its mark: corner (80, 1) + offset (6, 0).
        return bits->row(static_cast<int>((10 + 1 + 4) * scale))[static_cast<int>((10 + 80 + 6 + 10) * scale)];
    };
    for (const float scale : {1.0f, 2.0f}) {
        // Switched on again at the start of each pass, because the pass before left both sliders
        // disabled.
        across->setEnabled(true);
        upright->setEnabled(true);
        const std::uint32_t enabled = handlePixel(scale);
        across->setEnabled(false);
        upright->setEnabled(false);
        EXPECT_NE(handlePixel(scale), enabled) << "at " << scale << "x";
    }
    // Fading the slider here as well would dim it twice inside a disabled group, so its own alpha
    // stays full and the readout alone drops to 120.
    EXPECT_EQ(across->getAlpha(), 255) << "the group dims the whole";
    EXPECT_EQ(across->getReadout()->getLocalAlpha(), 120);
    EXPECT_FALSE(across->getReadout()->isEnabled());
}

} // namespace
