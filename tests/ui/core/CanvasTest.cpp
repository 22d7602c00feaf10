/*
 * Builds canvases on empty preferences and checks what they hand out and keep track of, from
 * fonts, caches and palette values to frames, commands and ticks. The preferences tested here take
 * effect when a canvas is constructed, so a test writes its settings first and calls makeCanvas
 * afterwards. Frames enter themselves in the canvas they are given and leave it when destroyed,
 * which is why they are declared after the canvas and go before it. The resource override sits in
 * a registry shared by the whole process, so the fixture resets it after each test.
 */
#include "ui/core/Canvas.h"
#include "base/ConfigFile.h"
#include "base/Resources.h"
#include "base/StyleSheet.h"
#include "support/TestHome.h"
#include "ui/core/CommandManager.h"
#include "ui/core/Frame.h"
#include "ui/core/Palette.h"
#include "ui/core/Window.h"
#include "ui/draw/StringWidthCache.h"
#include "ui/draw/TextBitmapCache.h"

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>

using UI::Canvas;

namespace {

// The name is also the last part of the preference key "ResourceOverridePath.Tessaly", so the
// literal keys below must change along with it.
const String kName("Tessaly");

std::unique_ptr<Canvas> makeCanvas(Canvas::WidthCacheOption option = {})
{
    return std::make_unique<Canvas>(kName, 1000, 0, String(), String("UI/Layout"), std::move(option));
}

UI::FontSpec specOfSize(float size)
{
    UI::FontSpec spec;
    spec.family = String("DejaVu Sans");
    spec.size = size;
    return spec;
}

/// Each test starts from empty preferences and leaves the resource registry without an override.
class CanvasTest : public ::testing::Test {
protected:
    ~CanvasTest() override { Util::Resources::Instance().SetOverrideFolder({}); }
    TestSupport::TestHome home;
};

} // namespace

TEST_F(CanvasTest, FontLookUpFallsBackToFontZeroUnlessTheExactIdIsAsked)
{
    auto canvas = makeCanvas();
    // With no fonts at all the fallback has nothing to fall back to, so callers must be ready for
    // null until font 0 exists.
    EXPECT_EQ(canvas->getFont(0u), nullptr);
    canvas->createFont(0, specOfSize(12));
    canvas->createFont(3, specOfSize(14));
    UI::Font* zero = canvas->getFont(0u);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(canvas->getFont({}), zero);
    EXPECT_EQ(canvas->getFont(3u)->getSpec().size, 14.0f);
    // The id 9 was never created, so font 0 answers for it. The true in the next call asks for
    // exactly that id and turns the miss into null.
    EXPECT_EQ(canvas->getFont(9u), zero);
    EXPECT_EQ(canvas->getFont(9u, true), nullptr);

    auto shared = std::make_shared<UI::Font>(*canvas, specOfSize(20));
    // This replaces the font created under id 3 by the very object passed in, as the pointer
    // comparison shows.
    canvas->setFont(3, shared);
    EXPECT_EQ(canvas->getFont(3u), shared.get());
}

TEST_F(CanvasTest, FallbackFontsAreMadeOnTheirFirstRequestOnly)
{
    auto canvas = makeCanvas();
    // Asking for kind 5 creates nothing. It gives null as long as kind 0 has not been made, and
    // the font of kind 0 from then on, so the answer depends on the order of requests.
    EXPECT_EQ(canvas->getFallbackFont(checked_value<unsigned>(5u)), nullptr);
    UI::Font* kind0 = canvas->getFallbackFont(checked_value<unsigned>(0u));
    ASSERT_NE(kind0, nullptr);
    EXPECT_EQ(kind0->getSpec().family, String("Arial Unicode MS"));
    EXPECT_EQ(kind0->getSpec().fallbackFamily, String("Arial"));
    EXPECT_EQ(kind0->getSpec().size, 11.0f);
    EXPECT_EQ(kind0->getSpec().antialiasMode, 1u);
    EXPECT_EQ(canvas->getFallbackFont(checked_value<unsigned>(5u)), kind0);
    EXPECT_EQ(canvas->getFallbackFont(checked_value<unsigned>(0u)), kind0);
    UI::Font* kind2 = canvas->getFallbackFont(2);
    ASSERT_NE(kind2, nullptr);
    EXPECT_NE(kind2, kind0);
    EXPECT_EQ(kind2->getSpec().family, String("Microsoft JhengHei"));
}

TEST_F(CanvasTest, PreferencesDecideTheWidthCacheAndTheResourceOverride)
{
    // With empty preferences the option alone decides whether there is a width cache.
    EXPECT_NE(makeCanvas({true, {}})->stringWidthCache(), nullptr);
    EXPECT_EQ(makeCanvas({false, {}})->stringWidthCache(), nullptr);

    Util::ConfigFile settings(Canvas::kPreferencesDomain);
    // The forced system renderer overrules the option: the canvas below asks for a width cache
    // with true and still gets none.
    settings.SetBool(Canvas::kForceSystemFontRendererKey, true);
    const std::string overrideFolder = home.root() + "override/";
    settings.SetString(String("ResourceOverridePath.Tessaly"), String(overrideFolder.c_str()));
    // A style sheet in the override folder, ending in a NUL byte as some editors leave it.
    const std::string sheet = R"({"Classes": [{"ClassName": "Window", "Properties": [)"
                              R"({"PropertyName": "Caption", "PropertyType": "String", "Value": "From the sheet"}]}]})";
    // The text after the NUL is not valid JSON, so the caption can be found only if reading ends
    // at the NUL.
    ASSERT_TRUE(TestSupport::writeFile(overrideFolder + "UI/StyleSheet.json", sheet + std::string(1, '\0') + "junk"));

    // Constructed after both settings are written, since the renderer choice, the override folder
    // and the style sheet are all taken up during construction.
    auto canvas = makeCanvas({true, {}});
    EXPECT_EQ(canvas->resourceOverrideKey, String("ResourceOverridePath.Tessaly"));
    EXPECT_EQ(canvas->stringWidthCache(), nullptr);
    const auto folder = Util::Resources::Instance().GetOverrideFolder();
    EXPECT_TRUE(folder.enabled);
    EXPECT_EQ(folder.folder, String(overrideFolder.c_str()));
    EXPECT_EQ(canvas->styleSheet->GetProperty<String>(String("Window"), String("Caption")).ValueOr(String()),
        String("From the sheet"));

    // With the key empty, an override someone else set (the instance's own) stays as it was.
    const String instanceFolder((home.root() + "instance/").c_str());
    Util::Resources::Instance().SetOverrideFolder({instanceFolder, true});
    // The null entry stands for a key that is removed, the other for a key that is present without
    // text. The casts give both entries the same type, which the braced list needs in order to be
    // iterated.
    for (const char* empty : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
        if (empty)
            settings.SetString(String("ResourceOverridePath.Tessaly"), String(empty));
        else
            settings.RemoveKey(String("ResourceOverridePath.Tessaly"));
        // The canvas is gone at the end of this statement. What is checked next is the shared
        // registry, which must still hold the folder set before the loop.
        makeCanvas({true, {}});
        const auto kept = Util::Resources::Instance().GetOverrideFolder();
        EXPECT_TRUE(kept.enabled) << (empty ? "an empty key" : "no key");
        EXPECT_EQ(kept.folder, instanceFolder) << (empty ? "an empty key" : "no key");
    }
}

TEST_F(CanvasTest, KeyValuesKeepTheirFirstValue)
{
    auto canvas = makeCanvas();
    canvas->addKeyValue(String("dsp"), 1);
    canvas->addKeyValue(String("dsp"), 2);
    canvas->addKeyValue(String("meter"), 3);
    // Removing a key that was never added is allowed and leaves the others alone.
    canvas->removeKeyValue(String("absent"));
    EXPECT_EQ(std::any_cast<int>(canvas->ValueForKey(String("dsp"))), 1);
    // The keys come back as a sorted set, so the order in which they were added cannot be seen
    // here.
    EXPECT_EQ(canvas->Keys(), (std::set<String>{String("dsp"), String("meter")}));
    canvas->removeKeyValue(String("dsp"));
    EXPECT_FALSE(canvas->ValueForKey(String("dsp")).has_value());
}

TEST_F(CanvasTest, PaletteCallsForwardAndDoNothingWithoutAPalette)
{
    auto canvas = makeCanvas();
    canvas->setPaletteColor(String("Back"), 0xFF102030u);
    canvas->setPaletteInt(String("Gap"), 4);
    EXPECT_EQ(canvas->getPaletteColor(String("Back")).ValueOr(0), 0xFF102030u);
    std::vector<String> names;
    canvas->listPaletteIntNames(names);
    EXPECT_EQ(names, (std::vector<String>{String("Gap")}));

    // Without a palette, writes are dropped and reads give an invalid value instead of failing, so
    // callers have to check validity before using a colour.
    canvas->setPalette(nullptr);
    canvas->setPaletteColor(String("Back"), 1);
    EXPECT_FALSE(canvas->getPaletteColor(String("Back")).IsValid());
    EXPECT_FALSE(canvas->getPaletteBool(String("Flag")).IsValid());
}

TEST_F(CanvasTest, FramesRegisterThemselvesAndClearTheMainFrameAsTheyGo)
{
    auto canvas = makeCanvas();
    auto main = std::make_unique<UI::Frame>(
        canvas.get(), nullptr, nullptr, UI::Point(), String("Main"), UI::Rect(0, 99, 0, 99));
    auto popup = std::make_unique<UI::Frame>(
        canvas.get(), nullptr, nullptr, UI::Point(), String("Popup"), UI::Rect(0, 9, 0, 9));
    EXPECT_EQ(canvas->frames, (std::vector<UI::Frame*>{main.get(), popup.get()}));
    canvas->mainFrame = main.get();
    canvas->keyFallbackFrame = main.get();
    // The canvas keeps plain pointers to its frames. The departing frame must therefore clear both
    // of these roles and its entry in the list, or they would dangle.
    main.reset();
    EXPECT_EQ(canvas->mainFrame, nullptr);
    EXPECT_EQ(canvas->keyFallbackFrame, nullptr);
    EXPECT_EQ(canvas->frames, (std::vector<UI::Frame*>{popup.get()}));
    EXPECT_EQ(canvas->getActiveNativeView(), nullptr);
}

TEST_F(CanvasTest, TextCacheWindowsAreFoundFromTheirDescendants)
{
    auto canvas = makeCanvas();
    UI::Frame frame(canvas.get(), nullptr, nullptr, UI::Point(), String("Frame"), UI::Rect(0, 99, 0, 99));
    auto* dialog = new UI::Window(&frame, nullptr, String("Dialog"));
    auto* button = new UI::Window(&frame, dialog, String("Button"));
    auto* other = new UI::Window(&frame, nullptr, String("Other"));

    // Switching off a window that was never registered is harmless.
    canvas->registerTextCacheWindow(other, false);
    EXPECT_FALSE(canvas->getDialogTextCache().isWindowEnabled(other));
    canvas->registerTextCacheWindow(dialog, true);
    // Registrations are not counted: the single call with false further down undoes both of these.
    canvas->registerTextCacheWindow(dialog, true);
    UI::Window* found = nullptr;
    // The button itself is not registered, so the search climbs to its parent and reports the
    // dialog.
    EXPECT_TRUE(canvas->findTextCacheWindow(button, found));
    EXPECT_EQ(found, dialog);
    EXPECT_FALSE(canvas->findTextCacheWindow(other, found));

    canvas->pushPaintWindow(dialog);
    canvas->pushPaintWindow(button);
    // The button is on top of the paint stack, but the answer is the registered window it belongs
    // to.
    EXPECT_EQ(canvas->currentTextCacheWindow(), dialog);
    // The dialog is not on top, so this call is ignored and both entries stay. Windows must be
    // popped in the reverse order of their pushing.
    canvas->popPaintWindow(dialog);
    EXPECT_EQ(canvas->getPaintStack().size(), 2u);
    canvas->popPaintWindow(button);
    canvas->popPaintWindow(dialog);

    canvas->registerTextCacheWindow(dialog, false);
    EXPECT_FALSE(canvas->getDialogTextCache().isWindowEnabled(dialog));
    EXPECT_FALSE(canvas->findTextCacheWindow(button, found));
    delete dialog;
    delete other;
}

TEST_F(CanvasTest, CommandsGoThroughTheManager)
{
    auto canvas = makeCanvas();
    struct Owner : Trackable {
    } owner;
    bool enabled = false;
    Command::CommandManager::connectCommand(
        canvas->commandManager->registerCommand(Command::EnableAnalyticsCommand::kCommandID), &owner,
        [&](const Command::CommandInvocation& invocation) {
            const auto* command = dynamic_cast<const Command::EnableAnalyticsCommand*>(&invocation);
            if (command)
                enabled = command->enable;
            // The answer tells whether the invocation had the expected type, and invokeCommand
            // passes it on to the caller.
            return command != nullptr;
        });
    EXPECT_TRUE(canvas->invokeCommand(Command::EnableAnalyticsCommand(true)));
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(canvas->invokeCommand(Command::PostEventCommand(String("Opened"))));
}

TEST_F(CanvasTest, AFrameOpenedDuringTheTickIsTickedInTheSamePass)
{
    auto canvas = makeCanvas();
    struct Counter : UI::Window {
        using UI::Window::Window;
        void onTimer(unsigned) override { ++fired; }
        int fired = 0;
    };
    struct Opener : UI::Window {
        using UI::Window::Window;
        void onTimer(unsigned) override
        {
            // The popup is opened once. A later timer call would otherwise replace it and leave
            // counter pointing to a window of the old frame.
            if (popup)
                return;
            popup = std::make_unique<UI::Frame>(
                getCanvas(), nullptr, nullptr, UI::Point(), String("Popup"), UI::Rect(0, 9, 0, 9));
            counter = new Counter(popup.get(), nullptr, String("Counter"));
            popup->setTimer(counter, 0, true);
        }
        std::unique_ptr<UI::Frame> popup;
        Counter* counter = nullptr;
    };
    UI::Frame frame(canvas.get(), nullptr, nullptr, UI::Point(), String("Main"), UI::Rect(0, 99, 0, 99));
    auto* opener = new Opener(&frame, nullptr, String("Opener"));
    frame.setTimer(opener, 0, true);
    // The popup joins the canvas's list of frames while the list is being walked, so the walk has
    // to cope with a list that grows and still reach the new entry. The counter then fires exactly
    // once.
    canvas->tick();
    ASSERT_NE(opener->counter, nullptr);
    EXPECT_EQ(opener->counter->fired, 1);
    // The popup frame is owned by a window of another frame, so it is released here while the
    // canvas and that frame are both intact.
    opener->popup.reset();
}
