/*
 * Drives an on/off button, and briefly a plain picture button, through clicks, property writes and
 * outside changes to a bound parameter, then checks what they show, write and signal. The fixture
 * puts six pictures of different widths on disk and binds one button to one recording parameter.
 * Tests change the value from either end of that binding: clicks must reach the parameter's log,
 * and outside changes must reach the button's picture, caption colour and pulse.
 */
#include "ButtonTestSupport.h"

#include "ui/draw/Font.h"
#include "ui/draw/Image.h"
#include "ui/widgets/buttons/OnOffButton.h"
#include "ui/widgets/buttons/PixmapButton.h"
#include "ui/widgets/buttons/PulseOverlayTimer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using UI::OnOffButton;
using UI::PixmapButton;

namespace {

/// Pictures that tell themselves apart by width.
class OnOffButtonTest : public WidgetTest::PictureHost {
protected:
    OnOffButtonTest()
    {
        // The widths must stay distinct and above 0, because shownWidth() reports only a width and
        // uses 0 for no picture.
        for (const auto& [name, width] : std::vector<std::pair<std::string, unsigned>>{
                 {"on", 20}, {"off", 21}, {"onDown", 22}, {"offDown", 23}, {"disabled", 24}, {"disabledOff", 25}})
            writePicture("o/" + name + ".png", width, 16);
        button = new OnOffButton(frame.get(), nullptr, String("Bypass"), &param);
        // Covers x 10 to 39 and y 10 to 25, so the clicks at (15, 15) below land inside.
        button->setRect(10, 10, 30, 16);
    }
    void set(const String& property, const char* picture)
    {
        button->SetValue<String>(property, String(("o/" + std::string(picture) + ".png").c_str()));
    }
    int shownWidth()
    {
        const auto image = button->getImageForState();
        return image ? image->getWidth() : 0;
    }

    WidgetTest::RecordingBoolParam param;
    OnOffButton* button = nullptr;
};

} // namespace

TEST_F(OnOffButtonTest, PixmapButtonTakesTheSizeOfEachPictureAndCentresItsOverlay)
{
    auto* plain = new PixmapButton(frame.get(), nullptr, String("plain"));
    writePicture("p/normal.png", 24, 16);
    writePicture("p/big.png", 30, 20);
    writePicture("p/dot.png", 5, 3);
    plain->SetValue<String>(PixmapButton::kNormalImageProperty, String("p/normal.png"));
    EXPECT_EQ(plain->getWidth(), 24);
    EXPECT_EQ(plain->getHeight(), 16);
    // A pressed picture resizes the button as soon as it is set, although the normal one, 24 wide,
    // is still what it shows.
    plain->SetValue<String>(PixmapButton::kPressedImageProperty, String("p/big.png"));
    EXPECT_EQ(plain->getWidth(), 30);
    EXPECT_EQ(plain->getImageForState()->getWidth(), 24);
    plain->setPressed(true);
    EXPECT_EQ(plain->getImageForState()->getWidth(), 30);

    const auto dot = UI::Image::create(String("p/dot.png"));
    plain->setOverlayImages(dot, dot, UI::Point(2, 1), UI::Point(-3, 0));
    UI::Point at;
    ASSERT_NE(plain->getOverlayForState(at), nullptr);
    // The button is now 30 x 20 with its centre at (15, 10), and the 5 x 3 dot is moved back by
    // half its size, (2, 1) in whole pixels. Pressed gives (10, 10), released (15, 10).
    EXPECT_EQ(at, UI::Point(15 - 3 - 2, 10 + 0 - 1 + 1)) << "pressed: its own offset, a row lower";
    plain->setPressed(false);
    plain->getOverlayForState(at);
    EXPECT_EQ(at, UI::Point(15 + 2 - 2, 10 + 1 - 1));

    // The on/off button has no overlay.
    button->setOverlayImages(dot, dot, {}, {});
    EXPECT_EQ(button->getOverlayForState(at), nullptr);
}

TEST_F(OnOffButtonTest, ChoosesItsBitmapByValuePressAndEnabledWithoutBorrowing)
{
    set(OnOffButton::kOnBitsProperty, "on");
    set(OnOffButton::kOffBitsProperty, "off");
    EXPECT_EQ(button->getWidth(), 30) << "bitmaps do not resize the button";
    struct Case {
        bool on, pressed, enabled;
        int width;
    };
    // Each case sets all three inputs, so none is inherited from the case before.
    const auto check = [&](std::initializer_list<Case> cases) {
        for (const Case& c : cases) {
            param.setFromOutside(c.on);
            button->setPressed(c.pressed);
            button->setEnabled(c.enabled);
            EXPECT_EQ(shownWidth(), c.width) << c.on << c.pressed << c.enabled;
        }
    };
    // Without pressed bitmaps, a pressed button draws nothing; without disabled ones, the normal pair shows.
    check({{true, false, true, 20}, {false, false, true, 21}, {true, true, true, 0}, {false, false, false, 21}});
    // Reads the alpha of a disabled button, because the last case above left it disabled; a list
    // ending on an enabled case would change what this checks.
    EXPECT_EQ(button->getAlpha(), 135);
    set(OnOffButton::kOnPressedBitsProperty, "onDown");
    set(OnOffButton::kOffPressedBitsProperty, "offDown");
    set(OnOffButton::kDisabledBitsProperty, "disabled");
    // With a single disabled picture set, both values show it (24); the off value moves to 25 only
    // once its own picture exists.
    check({{true, true, true, 22}, {false, true, true, 23}, {true, false, false, 24}, {false, false, false, 24}});
    set(OnOffButton::kDisabledOffBitsProperty, "disabledOff");
    check({{true, false, false, 24}, {false, false, false, 25}});
}

TEST_F(OnOffButtonTest, ClicksToggleAndOptionClicksReset)
{
    std::vector<std::string> edits;
    int toggles = 0;
    button->undoSignal().connect(button, [&](String text) { edits.push_back(text.c_str()); });
    button->toggledSignal().connect(button, [&] { ++toggles; });
    ASSERT_TRUE(button->SetValue<String>(String("UndoPrefix"), String("Bypass")));
    click({15, 15});
    EXPECT_TRUE(param.Get());
    click({15, 15});
    EXPECT_FALSE(param.Get());
    EXPECT_EQ(toggles, 2);
    EXPECT_EQ(edits, (std::vector<std::string>{"Bypass: On", "Bypass: Off"}));
    // Each click is one complete gesture: a single Set between Grab and Ungrab.
    EXPECT_EQ(param.log, (std::vector<std::string>{"Grab", "Set 1", "Ungrab", "Grab", "Set 0", "Ungrab"}));

    // Option-click writes the default (off) even when it is held already, but describes only a change.
    param.log.clear();
    screen.optionDown = true;
    click({15, 15});
    EXPECT_EQ(param.log, (std::vector<std::string>{"Grab", "Set 0", "Ungrab"}));
    EXPECT_EQ(edits.size(), 2u);
    // Turns the value on without the button, so that the next reset is a real change and adds an
    // edit text; the reset before it met a value that was already off.
    param.setFromOutside(true);
    click({15, 15});
    EXPECT_FALSE(param.Get());
    EXPECT_EQ(edits.back(), "Bypass: Off");
    EXPECT_EQ(toggles, 2) << "a reset is not a toggle";
    screen.optionDown = false;

    // Asking for the state already held writes nothing and counts no toggle; a differing state
    // does count, taking the total from 2 to 3.
    param.log.clear();
    button->setState(false);
    EXPECT_TRUE(param.log.empty());
    EXPECT_EQ(toggles, 2);
    button->setState(true);
    EXPECT_EQ(toggles, 3);
}

TEST_F(OnOffButtonTest, CaptionTakesTheColourOfTheValueElseTheWindowColour)
{
    useTextFont();
    button->setCaption(String("Hold"));
    EXPECT_EQ(button->getBoundParameterName(), String("Hold"));
    button->SetValue<unsigned>(String("Color"), 0xFF445566u);
    drawWindow(*button);
    ASSERT_EQ(host->context.of("text").size(), 1u);
    EXPECT_EQ(host->context.of("text")[0].colour, 0xFF445566u);
    button->setCaptionColors(0xFF00FF00u, 0xFFFF0000u);
    for (const auto& [on, colour] : {std::pair{true, 0xFF00FF00u}, std::pair{false, 0xFFFF0000u}}) {
        param.setFromOutside(on);
        drawWindow(*button);
        // Index 0 is this round's caption only because drawWindow() starts a fresh record;
        // otherwise the first draw's 0xFF445566 would still be there.
        EXPECT_EQ(host->context.of("text").at(0).colour, colour);
    }
}

TEST_F(OnOffButtonTest, PulsesWhileOnAndLeavesThePulseWhenOffOrGone)
{
    auto* pulse = new UI::PulseOverlayTimer(frame.get(), nullptr, String("pulse"));
    button->setPulseTimer(pulse);
    EXPECT_EQ(pulse->getPhase(), 0u);
    param.setFromOutside(true);
    EXPECT_EQ(pulse->getPhase(), 1u);
    param.setFromOutside(false);
    EXPECT_EQ(pulse->getPhase(), 0u);
    // On again, so that the button is deleted while it takes part in the pulse.
    param.setFromOutside(true);
    delete button;
    EXPECT_EQ(pulse->getPhase(), 0u) << "a deleted button leaves the pulse";

    // The pulse may also go first.
    auto* other = new OnOffButton(frame.get(), nullptr, String("other"), &param);
    other->setPulseTimer(pulse);
    // The parameter is still on here. Switching it off and deleting the button both come after the
    // pulse is gone, so neither may reach for it; no expectation follows, since the check is that
    // these lines run through.
    delete pulse;
    param.setFromOutside(false);
    delete other;
}

#include "ui/core/WindowFactory.h"
#include "ui/core/WindowFactoryRegistration.h"
#include "ui/widgets/ButtonWidgets.h"

TEST_F(OnOffButtonTest, LayoutsMakeEveryButtonKindAndNameItBack)
{
    // Called twice to check that registration can be repeated: the kinds must still be made and
    // named below.
    UI::registerButtonWidgets();
    UI::registerButtonWidgets();
    UI::WindowFactory factory;
    UI::registerCanvasWindowTypes(&factory);
    for (const char* kind : {"PushButton", "RadioButton", "PixmapButton", "OnOffButton", "MouseOverPixmapButton"}) {
        UI::Window* made = factory.create(String(kind), frame.get(), nullptr, String("made"));
        ASSERT_NE(made, nullptr) << kind;
        EXPECT_EQ(factory.getTypeName(made).m_val, kind);
    }
}
