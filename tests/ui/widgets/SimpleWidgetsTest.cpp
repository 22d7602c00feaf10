/*
 * Checks the looks and behaviour of the plain push button, check box and banner, and that layouts
 * and toolkit code receive these classes. Drawing is examined in two ways: paintOver() renders one
 * window into a bitmap for checks of colour and blending, while drawWindow() leaves a record of
 * drawing calls that gives exact rectangles, colours and alphas. The banner tests extend the
 * fixture with a temporary picture folder. The final test compares the factory's registered kinds
 * with a fixed list.
 */
#include "WidgetTestHost.h"

#include "base/Resources.h"
#include "ui/core/WindowCreators.h"
#include "ui/core/WindowFactoryRegistration.h"
#include "ui/draw/Bitmap.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/PNGEncoder.h"
#include "ui/widgets/BasicWidgets.h"
#include "ui/widgets/Borders.h"
#include "ui/widgets/ButtonWidgets.h"
#include "ui/widgets/DisplayWidgets.h"
#include "ui/widgets/SimpleBannerBG.h"
#include "ui/widgets/SimpleCheckBox.h"
#include "ui/widgets/SimplePushButton.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

using UI::BorderStyle;
using UI::Point;
using UI::Rect;

namespace {

class SimpleWidgetsTest : public WidgetTest::WidgetHost {
protected:
    /// Paints one window alone over `background` and hands back the pixels (window coordinates).
    std::shared_ptr<UI::DIBits> paintOver(UI::Window& window, std::uint32_t background)
    {
        UI::MemoryDrawContext context(String("paint"));
        context.resize(UI::Size(window.getWidth(), window.getHeight()), 1.0f);
        // Fills the backdrop first, so translucent parts have a known colour to blend with.
        // Rectangles include their last row and column, hence the -1.
        context.drawRect(Rect(0, window.getWidth() - 1, 0, window.getHeight() - 1), 1, background, 255);
        // Draws with the window's own top left corner as the origin, wherever it lies in the
        // frame.
        window.draw(context);
        return context.copyToBitmap();
    }
    static unsigned red(const UI::DIBits& bits, int x, int y) { return (bits.row(y)[x] >> 16) & 0xFFu; }
    /// `over` at `alpha` on top of `under`, one channel.
    static double blend(double over, double under, int alpha) { return under + (over - under) * alpha / 255.0; }
};

TEST_F(SimpleWidgetsTest, ThePushButtonFaceBrightensAndItsShadowGoesWhilePressed)
{
    auto* button = new UI::SimplePushButton(frame.get(), nullptr, String("button"));
    button->setRect(10, 10, 60, 20);
    const std::uint32_t white = 0xFFFFFFFFu;

    auto bits = paintOver(*button, white);
    // Worked through: 255 + (136 - 255) * 191 / 255 is about 166. The tolerance of 1 leaves room
    // for rounding in the blend.
    EXPECT_NEAR(red(*bits, 20, 8), blend(0x88, 255, 255 - 64), 1.0) << "the fill colour faded by 64";
    EXPECT_EQ(red(*bits, 0, 10), 0u) << "black outline";
    EXPECT_EQ(button->getBorder().getStyle(), BorderStyle::RoundedRectShadowBottomRight);
    EXPECT_EQ(button->getBorder().getRect(), Rect(0, 59, 0, 19));

    button->setPressed(true);
    bits = paintOver(*button, white);
    EXPECT_NEAR(red(*bits, 20, 8), 0x88, 1.0) << "the fill colour at full strength";
    EXPECT_EQ(button->getBorder().getStyle(), BorderStyle::RoundedRect);
    // Without its shadow the border gives up two pixels at the right and bottom, so column 59
    // shows the white backdrop.
    EXPECT_EQ(button->getBorder().getRect(), Rect(0, 57, 0, 17));
    EXPECT_EQ(red(*bits, 59, 10), 255u) << "no shadow at the right";

    // A colour of its own wins at the plain drawing alpha, for its look only.
    button->SetValue<unsigned>(UI::SimplePushButton::kFillOnProperty, 0xFF2040FFu);
    bits = paintOver(*button, white);
    EXPECT_EQ(red(*bits, 20, 8), 0x20u);
    button->setPressed(false);
    bits = paintOver(*button, white);
    EXPECT_NEAR(red(*bits, 20, 8), blend(0x88, 255, 255 - 64), 1.0);

    // The look sets the border's style at every draw.
    button->SetValue<BorderStyle>(UI::SimplePushButton::kBorderTypeProperty, BorderStyle::Outline);
    EXPECT_EQ(button->getBorder().getStyle(), BorderStyle::Outline);
    paintOver(*button, white);
    EXPECT_EQ(button->getBorder().getStyle(), BorderStyle::RoundedRectShadowBottomRight);
}

TEST_F(SimpleWidgetsTest, ThePushButtonLooksPressedWhileItHoldsTheMouse)
{
    auto* button = new UI::SimplePushButton(frame.get(), nullptr, String("button"));
    button->setRect(10, 10, 60, 20);
    press(Point(20, 15));
    ASSERT_EQ(frame->getCaptureWindow(), button);
    // The pointer is now far outside, but the button still has the capture, and the look follows
    // that.
    frame->dispatchMouseEvent(UI::Frame::MouseMove, Point(200, 200), UI::Frame::LeftButtonFlag, 0);
    EXPECT_TRUE(button->looksPressed()) << "dragged outside, still held";
    // In this mode the look follows the pressed state instead of the capture.
    button->setMode(UI::ButtonMode::ToggleOnMousePress);
    EXPECT_EQ(button->looksPressed(), button->isPressed());
    release(Point(200, 200));
}

TEST_F(SimpleWidgetsTest, ThePushButtonCentresItsCaptionInTheFaceAboveTheShadow)
{
    useTextFont();
    UI::Font& font = *canvas->getFont(0u);
    for (const char* caption : {"OK", "A caption far wider than the button", ""}) {
        auto* button = new UI::SimplePushButton(frame.get(), nullptr, String("button"), String(caption));
        button->setRect(10, 10, 60, 20);
        drawWindow(*button);
        const auto texts = host->context.of("text");
        // An empty caption must cause no text call at all, not a call with an empty string.
        if (*caption == 0) {
            EXPECT_TRUE(texts.empty());
        } else {
            ASSERT_EQ(texts.size(), 1u) << caption;
            const int width = font.getTextWidth(String(caption), 1.0f);
            // Centred in the 58 pixels left beside the shadow. A wider caption gets a negative
            // offset and starts left of the button: a width of 100 gives 10 - 21 = -11.
            EXPECT_EQ(texts[0].rect.left, 10 + (60 - 2 - width) / 2) << caption;
            EXPECT_EQ(texts[0].rect.top, 10 + (20 - 2 - font.getHeight()) / 2) << caption;
            EXPECT_EQ(texts[0].colour, 0xFF000000u);
        }
        delete button;
    }
}

TEST_F(SimpleWidgetsTest, TheCheckBoxDrawsTwoSquaresAndIgnoresTheKeyboard)
{
    auto* box = new UI::SimpleCheckBox(frame.get(), nullptr, String("box"), String());
    box->setRect(20, 20, 12, 12);
    box->SetValue<unsigned>(String("Color"), 0xFF00FF00u);
    drawWindow(*box);
    auto rims = host->context.of("rect");
    ASSERT_EQ(rims.size(), 1u);
    // The rim is the full 12 by 12 square, and the checked fill below sits one pixel inside it.
    EXPECT_EQ(rims[0].rect, Rect(20, 31, 20, 31));
    EXPECT_TRUE(host->context.of("fill").empty());

    click(Point(25, 25));
    ASSERT_TRUE(box->isChecked());
    drawWindow(*box);
    auto fills = host->context.of("fill");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].rect, Rect(21, 30, 21, 30));
    EXPECT_EQ(fills[0].colour, 0xFF00FF00u);

    box->setEnabled(false);
    drawWindow(*box);
    const unsigned a = box->getDrawAlpha();
    EXPECT_EQ(a, 135u);
    // Disabled, the rim is drawn 80 above the window's alpha, capped at 255: 135 + 80 = 215. The
    // fill stays at full strength.
    EXPECT_EQ(host->context.of("rect")[0].alpha, std::min(255u, a + 80));
    EXPECT_EQ(host->context.of("fill")[0].alpha, 255u);
    // A right edge one less than the left makes the rectangle empty, so there is no area for a
    // focus mark.
    EXPECT_EQ(box->getFocusRect(), Rect(0, -1, 0, -1));

    // Enabled and focused again, so the keys are ignored by the box itself and not because it is
    // disabled.
    box->setEnabled(true);
    frame->setFocusWindow(box);
    for (std::uint32_t key : {4096u, 13u, 32u})
        keyDown(key);
    frame->dispatchKeyEvent(UI::Frame::KeyChar, ' ', ' ', 0, false);
    EXPECT_TRUE(box->isChecked()) << "only clicks change it";
}

/// The banner's pictures come from a scratch resource folder.
class SimpleBannerTest : public SimpleWidgetsTest {
protected:
    SimpleBannerTest()
    {
        // The shared resource lookup gets its former folder back in the destructor, whose body
        // runs before the host below it is torn down.
        previous = Util::Resources::Instance().GetOverrideFolder();
        folder = home.root() + "resources/";
        std::filesystem::create_directories(folder);
        Util::Resources::Instance().SetOverrideFolder({String(folder.c_str()), true});
        UI::Bmp::Bitmap picture(4, 3);
        picture.resize(4, 3, true);
        // The planes hold floats from 0 to 255. An opaque red of 200 cannot be mistaken for the
        // banner colour, whose red is 0x10.
        std::fill(picture.red.begin(), picture.red.end(), 200.0f);
        std::fill(picture.alpha.begin(), picture.alpha.end(), 255.0f);
        // Written while the fixture is built, so the file exists before a banner asks for it by
        // name.
        EXPECT_EQ(UI::encodePNG(String((folder + "Logo.png").c_str()), picture, false, false, nullptr, nullptr, {}),
            UI::kPNGWritten);
    }
    ~SimpleBannerTest() override { Util::Resources::Instance().SetOverrideFolder(previous); }

    std::string folder;
    Util::Resources::OverrideFolder previous;
};

TEST_F(SimpleBannerTest, TheBannerShowsItsColourAndItsPictureAtTheTopLeft)
{
    auto* banner = new UI::SimpleBannerBG(frame.get(), nullptr, String("banner"), checked_value<unsigned>(0xFF102030u),
        checked_value<String>(String("Missing.png")));
    banner->setRect(0, 0, 10, 8);
    // A picture that cannot be found leaves the image null, and the banner shows its colour alone.
    EXPECT_EQ(banner->getImage(), nullptr);
    auto bits = paintOver(*banner, 0xFFFFFFFFu);
    EXPECT_EQ(bits->row(0)[0] & 0xFFFFFFu, 0x102030u);

    banner->SetValue<String>(UI::SimpleBannerBG::kImageProperty, String("Logo.png"));
    ASSERT_NE(banner->getImage(), nullptr);
    bits = paintOver(*banner, 0xFFFFFFFFu);
    // The first and last pixels of the 4 by 3 picture; column 4, row 3 lies just outside it.
    // Centred in 10 by 8, the picture would start at (3, 2) and cover that pixel, as it would if
    // it were scaled up.
    EXPECT_EQ(red(*bits, 0, 0), 200u);
    EXPECT_EQ(red(*bits, 3, 2), 200u);
    EXPECT_EQ(bits->row(3)[4] & 0xFFFFFFu, 0x102030u) << "neither scaled nor centred";
}

TEST_F(SimpleWidgetsTest, LayoutsAndToolkitCodeGetThePlainWidgets)
{
    UI::registerBasicWidgets();
    UI::registerButtonWidgets();
    UI::registerDisplayWidgets();
    UI::WindowFactory factory;
    UI::registerCanvasWindowTypes(&factory);
    // The whole standard table that layouts may name.
    const char* const standard[] = {"CanvasSimpleSlider_Horizontal", "SimplePushButton", "SimpleEdit", "Window",
        "SimpleComboBox", "Text", "MultiText", "PushButton", "RadioButton", "PixmapButton", "SimpleBannerBG",
        "SimpleCheckBox", "SimpleSliderGroup Horizontal", "Bitmap", "OnOffButton", "MouseOverPixmapButton"};
    // The count must match as well, so a newly registered kind fails here until it is added to the
    // list.
    EXPECT_EQ(factory.size(), std::size(standard));
    for (const char* kind : standard)
        EXPECT_TRUE(factory.isRegistered(String(kind))) << kind;
    for (const char* kind : {"SimplePushButton", "SimpleCheckBox", "SimpleBannerBG"}) {
        UI::Window* made = factory.create(String(kind), frame.get(), nullptr, String(kind));
        ASSERT_NE(made, nullptr) << kind;
        // A created window can be traced back to the name it was made from.
        EXPECT_EQ(factory.getTypeName(made).m_val, kind);
    }
    const UI::WindowCreators& creators = UI::WindowCreators::getDefault();
    // The test owns these two widgets, and they are destroyed at its end, before the fixture's
    // frame.
    std::unique_ptr<UI::PushButton> button(
        creators.createPushButton(frame.get(), nullptr, String("made"), String("Go"), String()));
    ASSERT_NE(dynamic_cast<UI::SimplePushButton*>(button.get()), nullptr);
    EXPECT_EQ(button->getCaptionText().ToStdString(), "Go");
    std::unique_ptr<UI::CheckBox> box(creators.createCheckBox(frame.get(), nullptr, String("made box"), String("On")));
    EXPECT_NE(dynamic_cast<UI::SimpleCheckBox*>(box.get()), nullptr);
}

} // namespace
