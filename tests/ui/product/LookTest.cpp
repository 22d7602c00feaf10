/*
 * Checks the styling and enabling side of the product UI: that the font setup fills the default
 * font roles, that the palette's colours are known, opaque and contrasting enough, and that a
 * controller switches a window on or off from bool parameters. The font and palette tests build a
 * canvas of their own and read back what the setup left in it. The controller tests share a
 * fixture in which a path such as switch.on leads from the canvas to a parameter, and binding
 * means setting that path as a property of the window. There the canvas, the key, the frame, the
 * window and the controller are made in that order and taken down in reverse.
 */
#include "controller/BoolParamMemory.h"
#include "controller/KeyValueCoding.h"
#include "support/CommandOutput.h"
#include "ui/core/Canvas.h"
#include "ui/core/EnumPropertyTypes.h"
#include "ui/core/Frame.h"
#include "ui/core/Palette.h"
#include "ui/core/Window.h"
#include "ui/draw/Font.h"
#include "ui/draw/SystemFont.h"
#include "ui/product/EnabledController.h"
#include "ui/product/LoomcraftFonts.h"
#include "ui/product/LoomcraftPalette.h"

#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace {

using UI::DefaultFont;
using UI::LoomcraftPalette;

// A new canvas for each caller, so fonts, colours and keys put into it by one test are not found
// by the next.
std::unique_ptr<UI::Canvas> makeCanvas()
{
    return std::make_unique<UI::Canvas>(
        String("Tessaly"), 1000, 0, String(), String("UI/Layout"), UI::Canvas::WidthCacheOption{});
}

TEST(LoomcraftFonts, FillEveryRoleAndReplaceTheFramesFirstFonts)
{
    auto canvas = makeCanvas();
    auto frame = std::make_unique<UI::Frame>(
        canvas.get(), nullptr, nullptr, UI::Point(), String("main"), UI::Rect(0, 99, 0, 99));
    // Font 0 has size 11 once the frame exists. Checking that first shows that the sizes below
    // come from the setup and were not there already.
    ASSERT_EQ(canvas->getFont(0u, true)->getSpec().size, 11.0f);
    // Twice: a rebuilt editor dresses its canvas again.
    UI::setupLoomcraftFonts(*canvas);
    UI::setupLoomcraftFonts(*canvas);

    struct Row {
        DefaultFont id;
        float size;
        const char* family;
        bool italic, bold, underline;
    };
    // Large and Narrow are expected to equal Normal: size 13 and no style. Narrow is not a
    // condensed face either, as the condensed flag is checked to be false for all rows.
    const Row rows[] = {
        {DefaultFont::Normal, 13, "Arial", false, false, false},
        {DefaultFont::Small, 10, "Arial", false, false, false},
        {DefaultFont::Smaller, 9, "Arial", false, false, false},
        {DefaultFont::Tiny, 8, "Arial", false, false, false},
        {DefaultFont::Large, 13, "Arial", false, false, false},
        {DefaultFont::Larger, 14, "Arial", false, false, false},
        {DefaultFont::EvenLarger, 18, "Arial", false, false, false},
        {DefaultFont::Huge, 21, "Arial", false, false, false},
        {DefaultFont::SuperHuge, 35, "Arial", false, false, false},
        {DefaultFont::NormalItalic, 13, "Arial", true, false, false},
        {DefaultFont::NormalBold, 13, "Arial", false, true, false},
        {DefaultFont::LargerBold, 14, "Arial", false, true, false},
        {DefaultFont::NormalUnderline, 13, "Arial", false, false, true},
        {DefaultFont::Narrow, 13, "Arial", false, false, false},
        {DefaultFont::Unicode, 13, "Arial Unicode MS", false, false, false},
        {DefaultFont::UnicodeItalic, 13, "Arial Unicode MS", true, false, false},
    };
    for (const Row& row : rows) {
        const auto id = static_cast<unsigned>(row.id);
        UI::Font* font = canvas->getFont(id, true);
        // An assertion rather than an expectation, because the next line dereferences the font.
        ASSERT_NE(font, nullptr) << id;
        const UI::FontSpec& spec = font->getSpec();
        EXPECT_EQ(spec.size, row.size) << id;
        EXPECT_EQ(spec.family, row.family) << id;
        EXPECT_EQ(spec.fallbackFamily, "Arial") << id;
        EXPECT_EQ(std::tuple(spec.italic, spec.bold, spec.underline, spec.condensed),
            std::tuple(row.italic, row.bold, row.underline, false))
            << id;
        // Floats compared exactly: the spec has to hold these very values, not ones computed to
        // nearly the same.
        EXPECT_EQ(std::tuple(spec.weight, spec.slant, spec.tracking, spec.stretch), std::tuple(0.3f, 0.0f, 0.1f, 0.0f))
            << id;
        EXPECT_EQ(std::tuple(spec.antialiasMode, spec.rendererKind, spec.kerning), std::tuple(1u, 2u, true)) << id;
    }
    // Monospace stays out of the table because it departs from what the loop takes as common: it
    // has no fallback family, renderer kind 0 instead of 2, and no kerning.
    const UI::FontSpec& mono = canvas->getFont(static_cast<unsigned>(DefaultFont::Monospace), true)->getSpec();
    EXPECT_EQ(mono.family, "Menlo");
    EXPECT_TRUE(mono.fallbackFamily.IsEmpty());
    EXPECT_EQ(
        std::tuple(mono.size, mono.rendererKind, mono.antialiasMode, mono.kerning), std::tuple(14.0f, 0u, 1u, false));
    // The sixteen rows and Monospace make seventeen roles. Id 17 has no font, and the lookup
    // answers null instead of falling back to another one.
    EXPECT_EQ(canvas->getFont(17u, true), nullptr);
    // An unset font property means the normal font.
    EXPECT_EQ(canvas->getFont(checked_value<unsigned>()), canvas->getFont(0u));

    // The faces that serve the names hold the ellipsis and the minus sign, by fontconfig's account.
    const std::string covering = TestSupport::commandOutput("fc-list ':charset=2026 2212' file");
    for (DefaultFont id : {DefaultFont::Normal, DefaultFont::NormalBold, DefaultFont::NormalItalic,
             DefaultFont::Unicode, DefaultFont::Monospace}) {
        const UI::SystemFont* face = canvas->getFont(static_cast<unsigned>(id), true)->getNativeFont();
        ASSERT_NE(face, nullptr) << static_cast<int>(id);
        // The path is looked for as a substring of the fc-list output, so both sides have to spell
        // it the same way.
        EXPECT_NE(covering.find(face->filePath.ToStdString()), std::string::npos) << face->filePath.c_str();
    }
    // The frame was given a plain pointer to the canvas, so it has to go first. Reverse
    // destruction of the locals would do the same; the reset spells it out.
    frame.reset();
}

/// WCAG 2 relative luminance and contrast ratio.
double luminance(std::uint32_t argb)
{
    // Takes an 8-bit channel to linear light. Channels up to 10 (10 / 255 = 0.0392) use the
    // straight segment, those from 11 on the power curve.
    auto linear = [](unsigned channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so white gives 1 and black 0. The alpha byte is ignored, which is
    // why the palette test also asks for opaque colours.
    return 0.2126 * linear((argb >> 16) & 0xFF) + 0.7152 * linear((argb >> 8) & 0xFF) + 0.0722 * linear(argb & 0xFF);
}
double contrast(std::uint32_t a, std::uint32_t b)
{
    // The lighter colour goes on top, so the order of the arguments does not matter. The ratio
    // runs from 1 for equal colours to 1.05 / 0.05 = 21 for black on white.
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(LoomcraftPalette, DeclaresReadableOpaqueColoursUnderTheMenuNames)
{
    auto canvas = makeCanvas();
    // Set twice, like the fonts above: the names have to resolve after one palette has replaced
    // another.
    canvas->setPalette(std::make_unique<LoomcraftPalette>());
    canvas->setPalette(std::make_unique<LoomcraftPalette>());
    // Looks a colour up and checks it on the way: the name must be known and the top byte, alpha,
    // must be 0xFF. These are expectations, so a bad name is reported and the remaining colours
    // are still examined.
    auto colour = [&](const String& name) {
        const checked_value<unsigned> value = canvas->getPaletteColor(name);
        EXPECT_TRUE(value.m_bValid) << name.c_str();
        EXPECT_EQ(value.m_val >> 24, 0xFFu) << name.c_str();
        return value.m_val;
    };
    // Text on its row, as menus and the combo box's popup draw it: at least the 4.5 : 1 of normal text.
    EXPECT_GE(
        contrast(colour(LoomcraftPalette::kMenuTextUnselectedColor), colour(LoomcraftPalette::kMenuUnselectedColor)),
        4.5);
    EXPECT_GE(
        contrast(colour(LoomcraftPalette::kMenuTextSelectedColor), colour(LoomcraftPalette::kMenuSelectedColor)), 4.5);
    EXPECT_GE(
        contrast(colour(LoomcraftPalette::kMenuTextUnselectedColor), colour(LoomcraftPalette::kDialogBackgroundColor)),
        4.5);
    // The highlight and the frame stand out from the rows: 1.5 : 1, as non-text parts need to be seen.
    EXPECT_GE(
        contrast(colour(LoomcraftPalette::kMenuSelectedColor), colour(LoomcraftPalette::kMenuUnselectedColor)), 1.5);
    EXPECT_GE(
        contrast(colour(LoomcraftPalette::kMenuFrameColor), colour(LoomcraftPalette::kDialogBackgroundColor)), 1.5);
    // No contrast is asked of the separator; the call is made for the checks inside the lambda.
    colour(LoomcraftPalette::kComboBoxPopupSeparatorColor);
    // Each mode's accent reads on the background (3 : 1, large text and graphics), and no two are alike.
    const std::uint32_t accents[]
        = {colour(LoomcraftPalette::kAccentLeadColor), colour(LoomcraftPalette::kAccentVocoderColor),
            colour(LoomcraftPalette::kAccentTalkboxColor), colour(LoomcraftPalette::kAccentComputerVoiceColor)};
    // The background is passed as a colour number, while the accents were looked up by name.
    for (std::uint32_t accent : accents)
        EXPECT_GE(contrast(accent, LoomcraftPalette::kBackground), 3.0) << std::hex << accent;
    // Starting j after i compares each pair once, six comparisons for four accents.
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = i + 1; j < 4; ++j)
            EXPECT_NE(accents[i], accents[j]);
    // Saved entries loaded later still win.
    canvas->setPaletteColor(LoomcraftPalette::kMenuFrameColor, 0xFF00FF00u);
    EXPECT_EQ(canvas->getPaletteColor(LoomcraftPalette::kMenuFrameColor).m_val, 0xFF00FF00u);
}

// The far end of the bound paths: for switch.on the canvas knows the object as switch, and the
// rest, on, arrives here as the key. An unknown key gives an empty any.
class Switches final : public Controller::KeyValueCoding {
public:
    std::any ValueForKey(const String& key) override
    {
        // The casts matter because std::any remembers the exact type put in: a reader asking for a
        // BoolParam pointer would not find a BoolParamMemory pointer.
        if (key == "on")
            return static_cast<Controller::BoolParam*>(&on);
        if (key == "off")
            return static_cast<Controller::BoolParam*>(&off);
        // Once spare has been reset, its key answers like an unknown one and not with a null
        // pointer.
        if (key == "spare" && spare)
            return static_cast<Controller::BoolParam*>(spare.get());
        return {};
    }
    Controller::BoolParamMemory on{true};
    Controller::BoolParamMemory off{false};
    // Held by pointer so that a test can destroy the parameter while a path is still bound to it.
    std::unique_ptr<Controller::BoolParamMemory> spare = std::make_unique<Controller::BoolParamMemory>(false);
};

class EnabledControllerTest : public ::testing::Test {
protected:
    EnabledControllerTest()
    {
        canvas->addKeyValue(String("switch"), static_cast<Controller::KeyValueCoding*>(&switches));
        frame = std::make_unique<UI::Frame>(
            canvas.get(), nullptr, nullptr, UI::Point(), String("main"), UI::Rect(0, 99, 0, 99));
        // Not deleted in this class: the window is left to the frame it was made in.
        window = new UI::Window(frame.get(), nullptr, String("control"));
        controller = std::make_unique<UI::EnabledController>(window);
    }
    ~EnabledControllerTest() override
    {
        // The controller works on the window, so it goes before the frame that takes the window
        // down.
        controller.reset();
        frame.reset();
    }
    // Sets the path on the window, not on the controller. The controller picks the change up
    // during the call, so tests can look at the window right afterwards.
    void bind(const String& property, const char* path) { window->SetValue<String>(property, String(path)); }

    // Declared first and therefore destroyed last, since the canvas and the controller were led to
    // this object and its parameters.
    Switches switches;
    std::unique_ptr<UI::Canvas> canvas = makeCanvas();
    std::unique_ptr<UI::Frame> frame;
    UI::Window* window = nullptr;
    std::unique_ptr<UI::EnabledController> controller;
};

TEST_F(EnabledControllerTest, FollowsEitherParameterAndBothTogether)
{
    // An empty optional leaves that property unbound. With both bound the window is enabled only
    // for true and false, that is, when the first parameter allows it and the second does not
    // forbid it.
    struct Case {
        std::optional<bool> enabledParam;
        std::optional<bool> disabledParam;
        bool enabled;
    };
    const Case cases[] = {
        {true, std::nullopt, true},
        {false, std::nullopt, false},
        {std::nullopt, false, true},
        {std::nullopt, true, false},
        {true, false, true},
        {true, true, false},
        {false, false, false},
        {false, true, false},
    };
    for (const Case& c : cases) {
        // Clears the paths of the previous case, so that setting the switches below does not yet
        // move the window.
        bind(UI::EnabledController::kEnabledProperty, "");
        bind(UI::EnabledController::kDisabledProperty, "");
        // Starts from the opposite state: the expectation holds only if the binding itself changed
        // the window.
        window->setEnabled(!c.enabled);
        switches.on.Set(c.enabledParam.value_or(true));
        switches.off.Set(c.disabledParam.value_or(false));
        if (c.enabledParam)
            bind(UI::EnabledController::kEnabledProperty, "switch.on");
        if (c.disabledParam)
            bind(UI::EnabledController::kDisabledProperty, "switch.off");
        EXPECT_EQ(window->isEnabled(), c.enabled) << c.enabledParam.value_or(2) << " " << c.disabledParam.value_or(2);
    }
    // Changes of the parameters drive the window from then on.
    switches.off.Set(false);
    // Both bindings of the last case are still in place, so this completes the one combination
    // that enables the window.
    switches.on.Set(true);
    EXPECT_TRUE(window->isEnabled());
    switches.off.Set(true);
    EXPECT_FALSE(window->isEnabled());
}

TEST_F(EnabledControllerTest, UnboundPathsLeaveTheWindowAsItIs)
{
    bind(UI::EnabledController::kEnabledProperty, "switch.off");
    EXPECT_FALSE(window->isEnabled());
    // A path to nothing and a cleared path keep the last state, and the old parameter is no longer heard.
    bind(UI::EnabledController::kEnabledProperty, "switch.nothing");
    EXPECT_FALSE(window->isEnabled());
    // If the old binding were still heard, this change to true would enable the window.
    switches.off.Set(true);
    EXPECT_FALSE(window->isEnabled());
    // Enabled by hand, so that a cleared path which disabled the window would show.
    window->setEnabled(true);
    bind(UI::EnabledController::kEnabledProperty, "");
    EXPECT_TRUE(window->isEnabled());

    // A parameter that goes away is forgotten: the other binding works on alone.
    bind(UI::EnabledController::kEnabledProperty, "switch.spare");
    // The off parameter is still true from above and holds the window disabled, which makes its
    // later change to false visible.
    bind(UI::EnabledController::kDisabledProperty, "switch.off");
    switches.spare.reset();
    EXPECT_EQ(controller->getEnabledParam(), nullptr);
    // The lost parameter last held false. Were that still counted, the window would stay disabled
    // here.
    switches.off.Set(false);
    EXPECT_TRUE(window->isEnabled());
    // Once the controller is gone, the window keeps its state.
    controller.reset();
    // With the controller alive this would disable the window.
    switches.off.Set(true);
    EXPECT_TRUE(window->isEnabled());
}

} // namespace
