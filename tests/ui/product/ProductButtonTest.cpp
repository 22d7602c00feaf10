/*
 * Tests the product's push buttons, image button, check box, button group and toggle knob with the
 * artwork of the source tree. The fixture points the resource lookup at that artwork and puts the
 * earlier folder back when the test ends. Looks are checked by painting one window alone and
 * reading pixels, or by comparing picture objects; behaviour is checked by changing a parameter or
 * sending mouse events and reading the widget's state. One test expects nothing and paints the
 * states side by side into picture files for a person to judge.
 */
#include "ui/widgets/PictureFile.h"
#include "ui/widgets/WidgetTestHost.h"
#include "ui/widgets/WindowPicture.h"

#include "base/Resources.h"
#include "controller/BoolParamMemory.h"
#include "controller/EnumParamMemory.h"
#include "support/SourceTree.h"
#include "ui/core/Cursor.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/Font.h"
#include "ui/draw/MemoryDrawContext.h"
#include "ui/draw/PNGImage.h"
#include "ui/product/LCButton.h"
#include "ui/product/LCButtonGroupParamView.h"
#include "ui/product/LCCheckbox.h"
#include "ui/product/LCCombobox.h"
#include "ui/product/LCPushButton.h"
#include "ui/widgets/display/MultiText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using UI::LCPushButton;

namespace {

/// The source tree's artwork, and a real font 0.
class ProductButtonTest : public WidgetTest::WidgetHost {
protected:
    ProductButtonTest()
    {
        // The folder is a setting of a shared instance, so it is remembered here for the
        // destructor; otherwise tests that run later would look up their resources in this one's
        // folder.
        previous = Util::Resources::Instance().GetOverrideFolder();
        const std::filesystem::path resources = TestSupport::sourceTree() / "resources";
        Util::Resources::Instance().SetOverrideFolder({String((resources.string() + "/").c_str()), true});
        useTextFont(1);
    }
    ~ProductButtonTest() override { Util::Resources::Instance().SetOverrideFolder(previous); }

    /// The window alone on black, at a scale.
    std::shared_ptr<UI::DIBits> paint(UI::Window& window, float scale = 1.0f)
    {
        return WidgetTest::paintAlone(window, scale);
    }
    // Drops the alpha byte, so that comparisons look at colour alone. The point has to lie inside
    // the bitmap.
    static std::uint32_t rgb(const UI::DIBits& bits, int x, int y) { return bits.row(y)[x] & 0xFFFFFFu; }

    Util::Resources::OverrideFolder previous;
};

} // namespace

TEST_F(ProductButtonTest, PlainPushButtonIsAGreyRoundedRectangleThatDarkensWhenDown)
{
    auto* button = new LCPushButton(frame.get(), nullptr, String("apply"), String("Apply"), LCPushButton::None);
    button->setRect(10, 10, 80, 22);
    EXPECT_EQ(button->GetValue<unsigned>(LCPushButton::kCaptionColorProperty).m_val, 0xFF000000u);
    EXPECT_TRUE(button->getExecuteOnEnter());
    auto bits = paint(*button);
    // The painted window keeps its place, so with the button at 10, 10 this pixel is 4 to the
    // right and 3 below its corner.
    EXPECT_EQ(rgb(*bits, 14, 13), 0x838C88u) << "inside the rounded corner";
    EXPECT_EQ(rgb(*bits, 10, 10), 0x000000u) << "the corner itself stays clear";
    // The caption is black on the grey: somewhere along the middle row a pixel is near black.
    bool dark = false;
    // Row 21 is the button's top of 10 plus half its height of 22. The row is scanned because
    // where the strokes of the letters fall depends on the font.
    for (int x = 20; x < 80; ++x)
        dark = dark || rgb(*bits, x, 21) < 0x303030u;
    EXPECT_TRUE(dark);
    // Two passes: pressed without highlight, then highlighted without being pressed. Both give the
    // same darker grey.
    for (const bool pressed : {true, false}) {
        button->setPressed(pressed);
        button->setHighlighted(!pressed);
        EXPECT_EQ(rgb(*paint(*button), 14, 13), 0x6F7874u) << pressed;
    }
}

TEST_F(ProductButtonTest, BuiltInLooksAndBitmapPropertiesReplaceEachOther)
{
    auto* button = new LCPushButton(frame.get(), nullptr, String("cancel"), String(), LCPushButton::Cancel);
    const auto cancelOff = UI::loadEmbeddedImage(String("UI/png/Options/Options BTN Cancel Off.png"));
    ASSERT_NE(cancelOff, nullptr);
    EXPECT_EQ(button->getWidth(), cancelOff->width);
    // Compares the picture objects, not their pixels: loading the same name again has to give the
    // same object.
    EXPECT_EQ(button->getNormalBits(), cancelOff);

    const auto checked = UI::loadEmbeddedImage(String("UI/png/Checkbox/Checked.png"));
    // Replaces the pressed picture alone. The normal one stays, yet the button takes the size of
    // the new picture.
    button->SetValue<String>(LCPushButton::kBitsPressedProperty, String("UI/png/Checkbox/Checked.png"));
    EXPECT_EQ(button->getPressedBits(), checked);
    EXPECT_EQ(button->getNormalBits(), cancelOff);
    EXPECT_EQ(button->getWidth(), checked->width);

    // A missing picture, like an empty name, brings the built-in look back; a type above the last is ignored.
    button->SetValue<String>(LCPushButton::kBitsPressedProperty, String("UI/png/nothing here.png"));
    EXPECT_EQ(button->getPressedBits(), UI::loadEmbeddedImage(String("UI/png/Options/Options BTN Cancel On.png")));
    EXPECT_EQ(button->getWidth(), cancelOff->width);
    button->setButtonType(7);
    EXPECT_EQ(button->getButtonType(), LCPushButton::Cancel);
}

TEST_F(ProductButtonTest, AFontChosenWithoutACaptionIsNotKept)
{
    UI::FontSpec spec;
    spec.family = String("DejaVu Sans");
    spec.size = 16.0f;
    // Id 4 is the font that DefaultFont::Large stands for, so the button should end up with it.
    canvas->createFont(4, spec);
    auto* button = new LCPushButton(frame.get(), nullptr, String("plain"), String(), LCPushButton::None);
    // Without a caption the choice is dropped and the id stays 0. Adding the caption afterwards
    // does not bring it back.
    button->SetValue<UI::DefaultFont>(LCPushButton::kFontProperty, UI::DefaultFont::Large);
    EXPECT_EQ(button->getFontId(), 0u);
    button->setCaptionText(String("Later"));
    EXPECT_EQ(button->getFontId(), 0u);
    // The same value as before, but now there is a caption to use it, so it is kept.
    button->SetValue<UI::DefaultFont>(LCPushButton::kFontProperty, UI::DefaultFont::Large);
    EXPECT_EQ(button->getFontId(), 4u);
}

TEST_F(ProductButtonTest, ImageButtonPointsOnlyWhileEnabled)
{
    auto* button = new UI::LCButton(frame.get(), nullptr, String("sync"));
    EXPECT_EQ(button->getLabel()->getFontId().m_val, 4u);
    // Cursors compare by what they are, so a hand made here can be held against the button's own.
    const UI::Cursor hand(UI::Cursor::Type::PointingHand);
    button->mouseEnter();
    EXPECT_EQ(button->getCursor(), hand);
    button->mouseLeave();
    EXPECT_NE(button->getCursor(), hand);
    // Disabled before the mouse enters, so the hand must not appear at all.
    button->setEnabled(false);
    button->mouseEnter();
    EXPECT_NE(button->getCursor(), hand);
    button->mouseLeave();
    // Its layout can enable it from parameters.
    EXPECT_TRUE(button->GetValue<String>(String("Enabled Controller")).m_bValid);
}

TEST_F(ProductButtonTest, EveryStateOnOneSheet)
{
    // Every product button in every state, at 1x and 2x, for a person to look at.
    using Names = UI::MouseOverPixmapButton::PropertyIndex;
    for (const float scale : {1.0f, 2.0f}) {
        UI::MemoryDrawContext sheet(String("sheet"));
        sheet.resize(UI::Size(320, 200), scale);
        sheet.drawRect(UI::Rect(0, 319, 0, 199), 1, 0xFF1B1D1Fu, 255);
        int x = 8;
        int y = 8;
        // Paints a widget at the running position and moves x on by its width and the gap. x and y
        // are captured by reference, so the code below starts a new row by changing them.
        const auto place = [&](UI::Window* window, int gap = 8) {
            // Keeps the size the widget already has, so that has to be settled before the call.
            window->setRect(x, y, window->getWidth(), window->getHeight());
            UI::Window::paintWindow(sheet, window);
            x += window->getWidth() + gap;
        };
        // Walks the types as consecutive numbers. Type 0 is the one with a caption; the others
        // show their pictures.
        for (int type = LCPushButton::None; type <= LCPushButton::Help; ++type) {
            for (const bool pressed : {false, true}) {
                auto* button = new LCPushButton(frame.get(), nullptr, String("b"), String(type ? "" : "Apply"), type);
                // A plain button has no picture to take a size from, so it is given one.
                if (type == LCPushButton::None)
                    button->setSize(70, 22);
                button->setPressed(pressed);
                place(button);
                // The sheet already holds the painted pixels, so the widget can go, and the next
                // one starts in an otherwise unchanged frame.
                delete button;
            }
            // A row ends after an even type: type 0 stands alone, then 1 and 2 share a row, then 3
            // and 4, with two pictures for each type.
            if (type % 2 == 0) {
                x = 8;
                y += 30;
            }
        }
        Controller::BoolParamMemory flag(false);
        for (const bool enabled : {true, false})
            for (const bool on : {false, true}) {
                flag.Set(on);
                auto* box = new UI::LCCheckbox(frame.get(), nullptr, String("c"), String(), &flag);
                box->setEnabled(enabled);
                place(box, 16);
                delete box;
            }
        // State 0 is off, 1 is on, 2 is on with the mouse over it, and 3 is off and disabled.
        for (const int state : {0, 1, 2, 3}) {
            flag.Set(state == 1 || state == 2);
            auto* sync = new UI::LCButton(frame.get(), nullptr, String("sync"));
            // One picture is set for all the states below; the overlay colours are what tells them
            // apart.
            sync->SetValue<bool>(UI::MouseOverPixmapButton::propertyNames[Names::kUseOverlays], true);
            for (auto [index, colour] : {std::pair{Names::kNotPressedOverlay, 0xFF8A9099u},
                     std::pair{Names::kNotPressedMouseOverOverlay, 0xFFC8CDD4u},
                     std::pair{Names::kPressedOverlay, 0xFF4FB3E8u},
                     std::pair{Names::kPressedMouseOverOverlay, 0xFF8FD0F2u}})
                sync->SetValue<checked_value<unsigned>>(
                    UI::MouseOverPixmapButton::propertyNames[index], checked_value<unsigned>(colour));
            sync->SetValue<String>(UI::MouseOverPixmapButton::propertyNames[Names::kNotPressedImage],
                String("UI/png/Button/ICO Sync.png"));
            sync->setController(&flag);
            // The size comes from the loaded picture, so the image property has to be set before
            // this.
            sync->setSize(sync->getInternalPixmap()->getWidth(), sync->getInternalPixmap()->getHeight());
            if (state == 2)
                sync->mouseEnter();
            if (state == 3)
                sync->setEnabled(false);
            place(sync, 16);
            delete sync;
        }
        x = 8;
        y += 34;
        // The range 0 to 2 matches the three names, one for each value.
        Controller::EnumParamMemory mode(0, {0, 2}, {String("Major"), String("Minor"), String("Blues")});
        auto* combo = new UI::LCCombobox(frame.get(), nullptr, String("scale"), String(), &mode);
        combo->setSize(120, 22);
        combo->SetValue<unsigned>(String("Color"), 0xFFC8CDD4u);
        place(combo);
        delete combo;
        // A name for each scale, so that the second pass does not overwrite the picture of the
        // first.
        WidgetTest::savePicture(*sheet.copyToBitmap(), scale == 1.0f ? "product-buttons-1x" : "product-buttons-2x");
    }
}

TEST_F(ProductButtonTest, CheckBoxShowsTheSkinPictureOfItsState)
{
    Controller::BoolParamMemory flag(false);
    auto* box = new UI::LCCheckbox(frame.get(), nullptr, String("box"), String(), &flag);
    const auto checked = UI::loadEmbeddedImage(String("UI/png/Checkbox/Checked.png"));
    ASSERT_NE(checked, nullptr);
    EXPECT_EQ(box->getWidth(), checked->width);
    EXPECT_EQ(box->getHeight(), checked->height);
    // At 0, 0 a pixel of the painted box has the same coordinates as in the picture, which the
    // comparison below relies on.
    box->setRect(0, 0, box->getWidth(), box->getHeight());
    // Counts the picture's fully opaque pixels that were painted in another colour. Translucent
    // ones are left out because they mix with the black behind them and would differ even when
    // drawn correctly.
    const auto samePicture = [&](const char* name) {
        const auto want = UI::loadEmbeddedImage(String(name));
        const auto got = paint(*box);
        int differing = 0;
        for (int y = 0; y < want->height; ++y)
            for (int x = 0; x < want->width; ++x)
                if ((want->row(y)[x] >> 24) == 255 && rgb(*got, x, y) != (want->row(y)[x] & 0xFFFFFFu))
                    ++differing;
        return differing;
    };
    struct Case {
        bool on, enabled;
        const char* picture;
    };
    for (const Case& c :
        {Case{true, true, "UI/png/Checkbox/Checked.png"}, Case{false, true, "UI/png/Checkbox/Unchecked.png"},
            Case{true, false, "UI/png/Checkbox/CheckedDisabled.png"},
            Case{false, false, "UI/png/Checkbox/UncheckedDisabled.png"}}) {
        flag.Set(c.on);
        box->setEnabled(c.enabled);
        // Full alpha after the change of state, so that the disabled pictures are compared
        // undimmed.
        box->setAlpha(255);
        EXPECT_EQ(samePicture(c.picture), 0) << c.picture;
    }
}

TEST_F(ProductButtonTest, GroupOverABoolMakesTwoLabelledImageButtons)
{
    Controller::BoolParamMemory flag(true);
    auto* panel = new UI::Window(frame.get(), nullptr, String("panel"));
    auto* group
        = new UI::LCButtonGroupParamView(frame.get(), panel, String("Range"), &flag, String("Wide"), String("Narrow"));
    // A missing button, or one of another type, gives the text none, so it shows up as a wrong
    // label and not as a crash.
    const auto textOf = [&](unsigned id) {
        auto* button = dynamic_cast<UI::LCButton*>(group->findButton(id));
        return button ? button->getLabel()->getText() : String("none");
    };
    // The ids are the values of the bool: 0 carries the second text passed to the group, 1 the
    // first.
    EXPECT_EQ(textOf(0), String("Narrow"));
    EXPECT_EQ(textOf(1), String("Wide"));
    // The unchecked cast relies on ids 0 and 1 being LCButtons, which textOf has just tested.
    const auto shown = [&](unsigned id) { return static_cast<UI::LCButton*>(group->findButton(id))->getState(); };
    EXPECT_TRUE(shown(1));
    EXPECT_FALSE(shown(0));
    // No click is involved: the group has to follow the parameter when it changes elsewhere.
    flag.Set(false);
    EXPECT_TRUE(shown(0));
    EXPECT_FALSE(shown(1));
}

#include "ui/product/LCSnapKnob.h"
#include "ui/product/LCToggleKnob.h"
#include "ui/product/PixmapKnob.h"
#include "ui/widgets/Bitmap.h"

TEST_F(ProductButtonTest, ToggleKnobShowsTheKnobOfTheSyncStateHoweverItChanges)
{
    using Names = UI::MouseOverPixmapButton::PropertyIndex;
    Controller::BoolParamMemory sync(true);
    auto* knob = new UI::LCToggleKnob(frame.get(), nullptr, String("rate"));
    knob->setRect(0, 0, 80, 80);
    UI::LCButton* toggle = knob->getHostSyncToggle();
    // Sets another mode first, as a layout could, so that layoutLoaded has something to override.
    toggle->SetValue<UI::Button::Mode>(
        UI::MouseOverPixmapButton::propertyNames[Names::kButtonMode], UI::Button::Mode::Default);
    toggle->setController(&sync);
    // Called by hand, because no layout is loaded here. The mode has to be set before it and
    // checked after it.
    knob->layoutLoaded();
    EXPECT_EQ(toggle->getMode(), UI::Button::Mode::ToggleOnMousePress) << "the layout's mode is overridden";
    EXPECT_GT(toggle->getWidth(), 0);
    // One knob and its ring are visible and the other pair is hidden, depending on the sync state.
    // The shadow is shown in both.
    const auto expectSync = [&](bool on) {
        EXPECT_EQ(knob->getHostSyncRateKnob()->isVisible(), on);
        EXPECT_EQ(knob->getSyncRing()->isVisible(), on);
        EXPECT_EQ(knob->getRateKnob()->isVisible(), !on);
        EXPECT_EQ(knob->getNonSyncRing()->isVisible(), !on);
        EXPECT_TRUE(knob->getShadow()->isVisible());
    };
    expectSync(true);
    // The knob sits at 0, 0 and the toggle covers this corner, so the click lands on the toggle
    // and turns sync off.
    click({2, 2});
    EXPECT_FALSE(sync.Get());
    expectSync(false);
    // Automation and presets switch the knobs too.
    sync.Set(true);
    expectSync(true);

    knob->setEnabled(false);
    // The list's type is written out because the children are pointers to different classes, from
    // which no common type would be deduced.
    for (UI::Window* child : std::initializer_list<UI::Window*>{
             knob->getHostSyncRateKnob(), knob->getRateKnob(), knob->getSyncRing(), knob->getNonSyncRing(), toggle})
        EXPECT_FALSE(child->isEnabled()) << child->getName().c_str();
    // The shadow is measured against a newly made bitmap, not a fixed value: disabling the knob is
    // expected to leave it in a bitmap's initial state.
    EXPECT_EQ(knob->getShadow()->isEnabled(), UI::Bitmap(frame.get(), nullptr, String("plain")).isEnabled());
}
