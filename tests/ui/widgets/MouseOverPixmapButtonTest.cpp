/*
 * Checks which picture, tint, size and alpha a picture button shows, and when it writes to its
 * boolean parameter. The fixture writes small pictures of different widths, so a test can tell the
 * picture on show from its width alone. Options are set through the button's named properties,
 * while state arrives from the parameter, direct calls or simulated mouse input. The parameter
 * logs its writes, which separates changes the button makes from changes made outside. Pictures
 * are not assigned by the fixture's constructor; a test that needs all four calls the helper for
 * it first.
 */
#include "ButtonTestSupport.h"

#include "ui/draw/Image.h"
#include "ui/widgets/buttons/MouseOverPixmapButton.h"
#include "ui/widgets/display/MultiText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using UI::MouseOverPixmapButton;
using Mode = UI::Button::Mode;
using Names = UI::MouseOverPixmapButton::PropertyIndex;

namespace {

/// One button at (20, 20) whose four pictures tell themselves apart by width: 10 off, 11 off and hovered,
/// 12 on, 13 on and hovered.
class PixmapButtonTest : public WidgetTest::PictureHost {
protected:
    PixmapButtonTest()
    {
        // The off picture is filled with a known grey because the tint test compares its pixel
        // before and after an overlay.
        writePicture("b/off.png", 10, 8, 0x808080);
        writePicture("b/offOver.png", 11, 8);
        writePicture("b/on.png", 12, 8);
        writePicture("b/onOver.png", 13, 8);
        // The button starts without pictures, in its default mode and connected to the parameter.
        // At (20, 20) with a size of 30 by 30 it covers 20 to 49 both ways, so the clicks at (25,
        // 25) land inside it.
        button = new MouseOverPixmapButton(frame.get(), nullptr, String("button"));
        button->setRect(20, 20, 30, 30);
        button->setController(&param);
    }

    void setImages()
    {
        set(Names::kNotPressedImage, "b/off.png");
        set(Names::kNotPressedMouseOverImage, "b/offOver.png");
        set(Names::kPressedImage, "b/on.png");
        set(Names::kPressedMouseOverImage, "b/onOver.png");
    }
    void set(int index, const char* value)
    {
        button->SetValue<String>(MouseOverPixmapButton::propertyNames[index], String(value));
    }
    void setMode(Mode mode) { button->SetValue<Mode>(MouseOverPixmapButton::propertyNames[Names::kButtonMode], mode); }
    int shownWidth() const
    {
        // A width of 0 stands for no picture at all, so a missing image shows up as a failed
        // comparison rather than a crash.
        const auto& image = button->getInternalPixmap()->image;
        return image ? image->getWidth() : 0;
    }
    std::uint32_t shownPixel() const
    {
        // Needs a picture on show, since the image is used without a check. The mask drops the
        // alpha byte, so comparisons cover red, green and blue alone.
        const auto bits = button->getInternalPixmap()->image->getBitsForScale(1.0f);
        return bits->row(0)[0] & 0xFFFFFFu;
    }

    WidgetTest::RecordingBoolParam param;
    MouseOverPixmapButton* button = nullptr;
};

} // namespace

TEST_F(PixmapButtonTest, ShowsThePictureOfItsValueAndHoverAndFallsBackToTheOffPicture)
{
    setImages();
    struct Case {
        bool on, hovered, enabled;
        int width;
    };
    // The last two cases hover a disabled button: hovering is then ignored and the plain pictures
    // return, 12 instead of 13 and 10 instead of 11.
    for (const Case& c : {Case{false, false, true, 10}, Case{false, true, true, 11}, Case{true, false, true, 12},
             Case{true, true, true, 13}, Case{true, true, false, 12}, Case{false, true, false, 10}}) {
        param.setFromOutside(c.on);
        button->setEnabled(c.enabled);
        c.hovered ? button->mouseEnter() : button->mouseLeave();
        EXPECT_EQ(shownWidth(), c.width) << c.on << c.hovered << c.enabled;
    }
    // The pixmap takes the off picture's size; the others draw clipped to it.
    EXPECT_EQ(button->getInternalPixmap()->getWidth(), 10);
    EXPECT_EQ(button->getWidth(), 30);

    // With only the off picture, every state shows it.
    set(Names::kPressedImage, "");
    set(Names::kPressedMouseOverImage, "");
    set(Names::kNotPressedMouseOverImage, "");
    auto* lone = new MouseOverPixmapButton(frame.get(), nullptr, String("lone"));
    lone->SetValue<String>(MouseOverPixmapButton::propertyNames[Names::kNotPressedImage], String("b/off.png"));
    // The signal reports the state, not the picture: hovering and switching on must count as
    // changes although both show the same off picture.
    int stateChanges = 0;
    lone->stateChangedSignal().connect(lone, [&](MouseOverPixmapButton::State) { ++stateChanges; });
    for (bool on : {false, true}) {
        lone->setState(on);
        lone->mouseEnter();
        EXPECT_EQ(lone->getInternalPixmap()->image->getWidth(), 10);
    }
    EXPECT_GE(stateChanges, 2);
}

TEST_F(PixmapButtonTest, WritesItsParameterOnlyInThePressingModes)
{
    setImages();
    // The default mode: a click neither writes nor changes the picture; an "on" parameter shows "on".
    click({25, 25});
    EXPECT_TRUE(param.log.empty());
    param.setFromOutside(true);
    EXPECT_EQ(shownWidth(), 12);
    param.setFromOutside(false);

    setMode(Mode::ToggleOnMousePress);
    press({25, 25});
    // A write is wrapped in a grab and an ungrab, so one press leaves exactly three log entries.
    EXPECT_EQ(param.log, (std::vector<std::string>{"Grab", "Set 1", "Ungrab"}));
    release({25, 25});
    EXPECT_EQ(param.log.size(), 3u) << "the release writes nothing more";
    EXPECT_TRUE(param.Get());
    EXPECT_TRUE(button->isPressed());

    // Inverted, an "on" parameter shows the off pictures and the next press writes false.
    button->SetValue<bool>(MouseOverPixmapButton::kInvertProperty, true);
    // Inversion makes the state the opposite of the parameter. The parameter is still true from
    // the press above, so the state becomes false; the next press turns the state on, which writes
    // 0.
    EXPECT_FALSE(button->getState());
    EXPECT_EQ(shownWidth(), 10);
    param.log.clear();
    click({25, 25});
    EXPECT_EQ(param.log, (std::vector<std::string>{"Grab", "Set 0", "Ungrab"}));

    // Outside changes move the pressed flag of a pressing mode and write nothing.
    param.log.clear();
    // The click above left the parameter false, so this is a real change; through the inversion,
    // true means not pressed.
    param.setFromOutside(true);
    EXPECT_FALSE(button->isPressed());
    EXPECT_TRUE(param.log.empty());
}

TEST_F(PixmapButtonTest, SetStateWritesOnlyWhenThePictureDisagrees)
{
    setMode(Mode::Sticky);
    int stateChanges = 0;
    button->stateChangedSignal().connect(button, [&](MouseOverPixmapButton::State) { ++stateChanges; });
    param.setFromOutside(true);
    // The outside change may itself raise the signal, so the counter and the log are reset before
    // the call under test.
    stateChanges = 0;
    param.log.clear();
    button->setState(true);
    EXPECT_TRUE(param.log.empty());
    EXPECT_EQ(stateChanges, 0);

    // Here the requested state differs from the one on show, so the call goes through to the
    // parameter as one complete gesture.
    button->setState(false);
    EXPECT_EQ(param.log, (std::vector<std::string>{"Grab", "Set 0", "Ungrab"}));
    EXPECT_FALSE(button->isPressed());
}

TEST_F(PixmapButtonTest, DimsWhileDisabledByItsOwnAlpha)
{
    button->setEnabled(false);
    EXPECT_EQ(button->getAlpha(), 135);
    EXPECT_FALSE(button->getInternalPixmap()->isEnabled());
    // The property takes an unsigned number but the alpha keeps its low byte: 300 becomes 44. It
    // is applied at once, while the button is still disabled.
    button->SetValue<unsigned>(MouseOverPixmapButton::kDisabledAlphaProperty, 300u);
    EXPECT_EQ(button->getAlpha(), 300 % 256);
    button->setEnabled(true);
    EXPECT_EQ(button->getAlpha(), 255);
}

TEST_F(PixmapButtonTest, TintsOnlyWithOverlaysOnAndNeverOnTopOfAnEarlierTint)
{
    setImages();
    const String overlay = MouseOverPixmapButton::propertyNames[Names::kNotPressedOverlay];
    button->SetValue<checked_value<unsigned>>(overlay, checked_value<unsigned>(0x80FF0000u));
    EXPECT_EQ(shownPixel(), 0x808080u) << "overlays are off";
    button->SetValue<bool>(MouseOverPixmapButton::propertyNames[Names::kUseOverlays], true);
    // An even blend of this red over the grey would give about 0xC04040. Full red is expected
    // instead, so the overlay's alpha of 0x80 does not mix the grey into the colour channels.
    EXPECT_EQ(shownPixel(), 0xFF0000u);
    button->SetValue<checked_value<unsigned>>(overlay, checked_value<unsigned>(0xFF00FF00u));
    EXPECT_EQ(shownPixel(), 0x00FF00u);
    // An empty checked value means no overlay. Getting the exact grey back shows that the untinted
    // pixels are still available after two tints.
    button->SetValue<checked_value<unsigned>>(overlay, checked_value<unsigned>());
    EXPECT_EQ(shownPixel(), 0x808080u);
    // The cache's copy stays untouched for everyone else.
    EXPECT_EQ(UI::Image::create(String("b/off.png"))->getBitsForScale(1.0f)->row(0)[0] & 0xFFFFFFu, 0x808080u);
}

TEST_F(PixmapButtonTest, ResizesTheButtonToTheOffPictureOnlyWhenAsked)
{
    set(Names::kNotPressedImage, "b/off.png");
    EXPECT_EQ(button->getWidth(), 30);
    button->SetValue<bool>(MouseOverPixmapButton::propertyNames[Names::kAutoResize], true);
    writePicture("b/wide.png", 40, 20);
    set(Names::kNotPressedImage, "b/wide.png");
    // Rect lists left, right, top, bottom inclusively: 40 by 20 pixels from (20, 20) end at 59 and
    // 39. The position stays, and the 12 pixel wide on picture set afterwards does not shrink the
    // button, since the off picture alone decides its size.
    EXPECT_EQ(button->getRect(), UI::Rect(20, 59, 20, 39));
    EXPECT_EQ(button->getInternalPixmap()->getWidth(), 40);
    set(Names::kPressedImage, "b/on.png");
    EXPECT_EQ(button->getWidth(), 40);
}

TEST_F(PixmapButtonTest, HoverReachesTheButtonThroughTheFrame)
{
    setImages();
    hover({25, 25});
    EXPECT_EQ(shownWidth(), 11);
    // Leaving the frame must end the hover too; otherwise the button would keep its hover picture
    // with the mouse gone.
    frame->mouseExited();
    EXPECT_EQ(shownWidth(), 10);
}

TEST_F(PixmapButtonTest, LabelTakesTheTintOfTheStateOnShowWhateverTheOverlaySwitch)
{
    auto* labelled = new UI::LabeledMouseOverPixmapButton(frame.get(), nullptr, String("labelled"), {});
    labelled->setController(&param);
    UI::MultiText* label = labelled->getLabel();
    // Reads the colour anew on each call, so the same expression serves before and after a change
    // of state.
    const auto colourOf = [&] { return label->GetValue<unsigned>(String("Color")).m_val; };
    const auto overlay = [&](int index, unsigned colour) {
        labelled->SetValue<checked_value<unsigned>>(
            MouseOverPixmapButton::propertyNames[index], checked_value<unsigned>(colour));
    };
    // The overlay switch is left untouched here: the label follows the overlay colour even though
    // a picture would need the switch to be tinted.
    overlay(Names::kNotPressedOverlay, 0xFF112233u);
    EXPECT_EQ(colourOf(), 0xFF112233u);
    overlay(Names::kPressedMouseOverOverlay, 0xFF445566u);
    EXPECT_EQ(colourOf(), 0xFF112233u) << "not the state on show";
    // Both steps are needed to reach the on and hovered state, whose overlay colour was stored
    // earlier without any visible effect.
    param.setFromOutside(true);
    labelled->mouseEnter();
    EXPECT_EQ(colourOf(), 0xFF445566u);
    // Constructed without applying options, everything keeps the window defaults.
    auto* plain = new UI::LabeledMouseOverPixmapButton(frame.get(), nullptr, String("plain"), {});
    // A plain window serves as the reference, so the default rectangle is not written into the
    // test as numbers.
    auto* bare = new UI::Window(frame.get(), nullptr, String("bare"));
    EXPECT_EQ(plain->getRect(), bare->getRect());
    EXPECT_EQ(plain->getInternalPixmap()->getRect(), bare->getRect());
}
