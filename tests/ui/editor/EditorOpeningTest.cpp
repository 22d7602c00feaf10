/*
 * Checks how the editor opens through the plugin's entry and how the open window then behaves,
 * from its size and typed parameter lookups to timing, gestures, rebuilding and notices. The tests
 * on the Editor fixture call open() first and step time by hand through its manual clock. The two
 * tests at the end need no open editor: one formats a text, the other passes a palette between two
 * canvases. What a test installs or saves outside its own objects, such as the screen queries and
 * the palette, it takes back itself.
 */
#include "EditorFixture.h"

#include "base/File.h"
#include "base/Path.h"
#include "controller/Param.h"
#include "dsp/product/LoomcraftDSP.h"
#include "support/AllocationCounter.h"
#include "ui/core/Canvas.h"
#include "ui/core/Palette.h"
#include "ui/design/PaletteEditor.h"
#include "ui/draw/StringWidthCache.h"
#include "ui/editor/DSPFrame.h"
#include "ui/editor/ProductEditor.h"

#include <filesystem>

namespace EditorTest {

TEST_F(Editor, OpensThroughTheEntryAtTheProductSizeWithoutLayoutComplaints)
{
    // Made before open(), so that complaints raised while the layouts are loaded are collected
    // too.
    UI::ScopedLayoutDiagnostics diagnostics;
    ASSERT_TRUE(open());
    ASSERT_NE(editor(), nullptr);
    EXPECT_NE(plugin().getEditorView(), nullptr);
    EXPECT_EQ(frame().getSize(), UI::Size(821, 641));
    EXPECT_EQ(diagnostics.messages(), std::vector<String>{});
}

TEST_F(Editor, KeepsTheTextWidthsItMeasuredInTheProductDataFolder)
{
    // Worked out while the instance is alive, because plugin() goes through it and it is reset
    // before the file is looked for.
    const String file = Util::Path::Join(plugin().getProductDataFolder(), String("stringCache.dat"));
    ASSERT_TRUE(open());
    UI::StringWidthCache* cache = window().getCanvas()->stringWidthCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_GT(cache->entryCount(), 0u);
    close();
    instance.reset();
    pump();
    // The header alone is 8 bytes; the editor's texts follow it.
    ASSERT_TRUE(Util::File::Exists(file));
    EXPECT_GT(std::filesystem::file_size(file.ToStdString()), 64u);
}

TEST_F(Editor, FrameHandsOutParametersOnlyOfTheTypeAsked)
{
    ASSERT_TRUE(open());
    // A cast to a reference throws when the frame is of another class, so the test fails here and
    // no null is carried on.
    auto& dspFrame = dynamic_cast<UI::DSPFrame&>(frame());
    struct Case {
        const char* path;
        bool asBool;
        bool asFloat;
        bool asEnum;
    };
    // The first three paths cover one parameter of each type and must answer to that type alone.
    // The last three have a wrong root, an unknown element and an empty parameter name; each must
    // give null from all three getters.
    for (const Case& c :
        {Case{"dsp.Loomcraft.MIDI Mode", true, false, false}, Case{"dsp.Loomcraft.XY Pad Target X", false, false, true},
            Case{"dsp.Gain Output.Gain", false, true, false}, Case{"nothing.Loomcraft.MIDI Mode", false, false, false},
            Case{"dsp.Nowhere.MIDI Mode", false, false, false}, Case{"dsp.Loomcraft.", false, false, false}}) {
        EXPECT_EQ(dspFrame.getBoolParam(String(c.path)) != nullptr, c.asBool) << c.path;
        EXPECT_EQ(dspFrame.getFloatParam(String(c.path)) != nullptr, c.asFloat) << c.path;
        EXPECT_EQ(dspFrame.getEnumParam(String(c.path)) != nullptr, c.asEnum) << c.path;
    }
    // Compares addresses: the frame has to hand out the very controller that the vocal holds.
    EXPECT_EQ(dspFrame.getBoolController(String("Loomcraft"), String("MIDI Mode")),
        set().getVocal()->GetBoolController(String("MIDI Mode")));
    EXPECT_EQ(dspFrame.getBoolController(String("Nowhere"), String("MIDI Mode")), nullptr);
}

TEST_F(Editor, PeriodicUpdatesKeepTheirSpacingAcrossTheClocksTopBit)
{
    ASSERT_TRUE(open());
    UI::MainWindow& main = window();
    // Start just below the 32-bit wrap and step over it; a signed comparison would stall here.
    for (std::uint64_t start : {0x7FFFFFF0ull, 0xFFFFFFF0ull}) {
        // Both readings are widened to signed 64 bits, so the step is the true distance from the
        // clock's present time to start. Each start lies 16 ms below its boundary, and the 33 ms
        // stepped below carry the clock across.
        clock.advance(std::chrono::milliseconds(
            static_cast<long long>(start) - static_cast<long long>(Util::Time::GetMilliseconds())));
        main.onHostTimer();
        const std::uint32_t first = main.getLastPeriodicUpdateMs();
        // One short of the spacing, so the timer call must leave the last update's time alone; the
        // single millisecond after it completes the 33.
        clock.advanceMilliseconds(32);
        main.onHostTimer();
        EXPECT_EQ(main.getLastPeriodicUpdateMs(), first) << "32 ms later";
        clock.advanceMilliseconds(1);
        main.onHostTimer();
        // The sum wraps in 32 bits like the clock: from 0xFFFFFFF0, 33 ms later is 0x11.
        EXPECT_EQ(main.getLastPeriodicUpdateMs(), static_cast<std::uint32_t>(first + 33)) << "33 ms later";
    }
}

TEST_F(Editor, AlphaPercentRoundsAndFallsBackToOpaque)
{
    ASSERT_TRUE(open());
    UI::MainWindow& main = window();
    // 50 percent of 255 is 127.5 and rounds to 128. The small negatives show that the range is
    // judged after rounding: -0.1 percent is -0.255, which rounds to 0 and is kept, while -0.2
    // percent is -0.51, which rounds to -1 and falls back to 255. 120 percent gives 306 and falls
    // back as well.
    for (auto [percent, alpha] : {std::pair{50.0f, 128}, {100.0f, 255}, {-0.1f, 0}, {-0.2f, 255}, {120.0f, 255}}) {
        main.setAlphaPercent(percent);
        EXPECT_EQ(main.getAlpha(), alpha) << percent;
    }
}

TEST_F(Editor, ActiveStateFromProcessingTakesNoMemory)
{
    ASSERT_TRUE(open());
    // Made after open(), so the memory taken by opening the editor does not count against the two
    // calls below.
    TestSupport::AllocationCounter counter;
    window().setActiveFromProcessing(false);
    window().setActiveFromProcessing(true);
    EXPECT_EQ(counter.allocations(), 0u);
}

} // namespace EditorTest

#include "base/AutomationServer.h"
#include "ui/core/HostWindow.h"
#include "ui/widgets/display/Text.h"

namespace EditorTest {

namespace {

/// Records the answer to an automation request in the order the fields are set.
class RecordingResponse final : public TestAutomation::AutomationResponse {
public:
    // Holds names only, the values are dropped. The test compares the whole list, so order, number
    // and spelling all have to agree.
    std::vector<std::string> fields;
    void setBool(bool, const char* name) override { fields.push_back(name); }
    void setInt(int, const char* name) override { fields.push_back(name); }
    void setUInt(unsigned, const char* name) override { fields.push_back(name); }
    void setFloat(float, const char* name) override { fields.push_back(name); }
    void setString(const char*, const char* name) override { fields.push_back(name); }
    void setError(const char*) override { }
    bool hasError() override { return false; }
};

/// Option held down, as the hot corner's gesture needs it.
class OptionHeld final : public UI::Native::ScreenQueries {
public:
    UI::Point mouseScreenLocation() const override { return {}; }
    bool isCapsLockOn() const override { return false; }
    bool isOptionKeyDown() const override { return held; }
    // Read afresh at each query, so a test can press or release the key between cases without
    // installing the object again.
    bool held = true;
};

} // namespace

TEST_F(Editor, AnswersOnlyThePluginInfoRequestWithItsSixFields)
{
    ASSERT_TRUE(open());
    RecordingResponse response;
    // The request's name is matched with its case. The refused one must leave the response
    // untouched, which lets the same object serve the request that follows.
    EXPECT_FALSE(window().handleAutomationRequest(String("getplugininfo"), response));
    EXPECT_TRUE(response.fields.empty());
    EXPECT_TRUE(window().handleAutomationRequest(String("GetPluginInfo"), response));
    EXPECT_EQ(response.fields,
        (std::vector<std::string>{
            "BuildNumber", "FullName", "ShortName", "VersionNumber", "DSP seconds", "UI seconds"}));
}

TEST_F(Editor, TheConsoleCornerTakesOnlyItsGesture)
{
    ASSERT_TRUE(open());
    OptionHeld option;
    // The address of a local object is installed, so it has to be taken out again before this test
    // returns. The loop uses EXPECT, which lets a failed case still reach that line.
    UI::Native::ScreenQueries::install(&option);
    const std::uint32_t keys = UI::Frame::CommandFlag | UI::Frame::ShiftFlag;
    struct Case {
        int kind;
        UI::Point point;
        std::uint32_t flags;
        bool optionDown;
        bool consumed;
    };
    // The corner reaches from 0 to 19 in both directions: {19, 19} is taken and {20, 0} is not.
    // Each of the last three cases lacks one part of the gesture: the Option key, the Command flag
    // or the double click.
    for (const Case& c : {Case{UI::Frame::LeftDoubleClick, {19, 19}, keys, true, true},
             Case{UI::Frame::RightDoubleClick, {0, 0}, keys, true, true},
             Case{UI::Frame::LeftDoubleClick, {20, 0}, keys, true, false},
             Case{UI::Frame::LeftDoubleClick, {5, 5}, keys, false, false},
             Case{UI::Frame::LeftDoubleClick, {5, 5}, UI::Frame::ShiftFlag, true, false},
             Case{UI::Frame::LeftDown, {5, 5}, keys, true, false}}) {
        option.held = c.optionDown;
        EXPECT_EQ(frame().filterMouseEvent(c.kind, c.point, c.flags, 0), c.consumed) << c.point.x << "," << c.point.y;
    }
    UI::Native::ScreenQueries::install(nullptr);
}

TEST_F(Editor, ALongPresetNameIsCutWhileItsToolTipKeepsItWhole)
{
    ASSERT_TRUE(open());
    const String name("A Very Long Preset Name For Choir Pads X");
    window().setPresetReadout(name);
    UI::Text* readout = window().getPresetReadout();
    ASSERT_NE(readout, nullptr);
    EXPECT_TRUE(readout->getText().View().ends_with(UI::Text::kEllipsis.View()));
    // The shortened text is measured together with its ellipsis, so both have to fit into the 160
    // px.
    EXPECT_LE(readout->measureWidth(readout->getText()), 160);
    EXPECT_EQ(readout->getToolTip(), String("currently selected preset: ") + name);
}

TEST_F(Editor, FollowSynthIsLookedUpAnewSoADeletedOneIsNoLongerTouched)
{
    ASSERT_TRUE(open());
    UI::Window* talkbox = frame().findTopWindow(String("Talkbox Window"));
    UI::Window* follow = talkbox->findChild(String("Follow Synth"));
    ASSERT_NE(follow, nullptr);
    auto* midi = UI::findParam<Controller::BoolParam>(*frame().getCanvas(), String("dsp.Loomcraft.MIDI Mode"));
    // The mode has to start switched off, or setting it to true below would be no change and would
    // prove nothing.
    ASSERT_FALSE(midi->Get());
    EXPECT_FALSE(follow->isEnabled()) << "without MIDI or side-chain input from the start, before any change";
    Controller::SetWithGesture(*midi, true);
    EXPECT_TRUE(follow->isEnabled());
    // Deleted directly while its parent lives on. The two mode changes that follow run the update
    // which would reach through a pointer kept from before, and the last lookup shows that the
    // parent has let go of the child. The local pointer must not be used from here on.
    delete follow;
    Controller::SetWithGesture(*midi, false);
    Controller::SetWithGesture(*midi, true);
    EXPECT_EQ(talkbox->findChild(String("Follow Synth")), nullptr);
}

} // namespace EditorTest

namespace EditorTest {

TEST_F(Editor, ARebuildKeepsTheHostWindowItsFlagsAndTheCanvas)
{
    ASSERT_TRUE(open());
    window().setHostFlags(0x5A, false);
    // The view and canvas pointers are kept only to be compared after the rebuild.
    void* view = plugin().getEditorView();
    UI::Canvas* canvas = window().getCanvas();
    bool oldOneGone = false;
    // Connected to the old button itself. A lookup by name after the rebuild finds its successor,
    // so only this signal can show that the first window was destroyed.
    frame().findTopWindow(String("Panic Button"))->destroyedSignal().connect([&] { oldOneGone = true; });
    plugin().rebuildUI();
    pump();
    ASSERT_NE(editor(), nullptr);
    EXPECT_TRUE(oldOneGone) << "a new editor with a new frame";
    EXPECT_EQ(plugin().getEditorView(), view) << "in the same host window";
    EXPECT_EQ(window().getCanvas(), canvas);
    EXPECT_EQ(window().getHostFlags(), 0x5Au);
    EXPECT_EQ(frame().getSize(), UI::Size(821, 641));
    EXPECT_NE(frame().findTopWindow(String("Panic Button")), nullptr) << "with its layout again";
}

TEST_F(Editor, AnOverriddenResourceFolderIsAnnouncedAtTheFirstOpeningOnly)
{
    // Reads the window system's list anew at each call and keeps the requests with this title.
    // That list belongs to the fixture and outlives an instance, so the answer covers the whole
    // test so far and has to be empty before the second instance is made.
    const auto notices = [this] {
        std::vector<std::string> messages;
        for (const Platform::ModalRequest& request : system.getAskedQuestions())
            if (request.title == "Resource Directory")
                messages.push_back(request.message);
        return messages;
    };
    ASSERT_TRUE(open());
    close();
    EXPECT_EQ(notices(), std::vector<std::string>{}) << "no override, no notice";

    // A new instance with the override set, as the console's "resourcedir" leaves it.
    instance = std::make_unique<InstanceTest::Instance>(48000.0f, TESSALY_CHANNELS_STEREO, true);
    const std::string folder = sourceDir() + "/resources";
    plugin().setResourceOverridePath(String(folder.c_str()));
    // The notice shows the normalized path, so the expected text is built from that form and not
    // from the folder as it was set.
    const std::string shown = Util::Path::Normalize(String(folder.c_str())).ToStdString();
    ASSERT_TRUE(open());
    EXPECT_NE(editor(), nullptr) << "the editor opens behind the notice";
    close();
    ASSERT_TRUE(open());
    EXPECT_EQ(notices(),
        std::vector<std::string>{"The resource directory is overridden, so resources will be loaded "
                                 "from \""
            + shown
            + "\" rather than from the resource bundle. To "
              "clear this, type \"resourcedir\" with no additional arguments "
              "into the plugin console, and press enter."})
        << "once, at the first opening";
    plugin().setResourceOverridePath(String());
}

} // namespace EditorTest

namespace EditorTest {

TEST(FrameRateText, FillsItsPlacesInOrderAndRoundsTheRate)
{
    struct Case {
        double fps;
        const char* text;
    };
    // The rate is rounded to a whole number, 59.5 up to 60 and 59.4 down to 59. Times go in as
    // seconds and come out as milliseconds with one decimal: 0.0123 becomes 12.3ms.
    for (const Case& c : {Case{59.5, "FPS: 60  Update: 12.3ms Draw: 4.5ms ProcessResults: 0.7ms Smoothing: 3"},
             Case{59.4, "FPS: 59  Update: 12.3ms Draw: 4.5ms ProcessResults: 0.7ms Smoothing: 3"}})
        EXPECT_EQ(UI::MainWindow::formatFpsText(c.fps, 0.0123, 0.0045, 0.0007, 3), String(c.text)) << c.fps;
}

} // namespace EditorTest

TEST(ProductCanvas, TakesTheCustomPaletteThePaletteEditorSaved)
{
    // The palette editor saves through the canvas's own settings; the product canvas of the next opening
    // must read those same settings.
    const String enable("Palette/CustomPaletteEnable");
    const String section("Palette");
    // Both canvases are made with the same arguments, so the second one reads the settings that
    // were saved through the first.
    auto makeCanvas = [] {
        return std::make_unique<UI::Canvas>(
            String("Product Palette Test"), 1000, 0, String(), String("UI/Layout"), UI::Canvas::WidthCacheOption{});
    };
    auto editing = makeCanvas();
    editing->setPalette(std::make_unique<UI::Palette>());
    editing->setPaletteColor("Saved Accent", 0xFF00AA55u);
    UI::PaletteEditor::savePaletteSettings(editing.get(), editing->configFile.get(), enable, section);

    // Made after the saving, and the test sets no colour on it, so the accent can reach it only
    // through the settings that prepareProductCanvas() reads.
    auto opening = makeCanvas();
    UI::prepareProductCanvas(*opening);
    EXPECT_EQ(opening->getPaletteColor("Saved Accent"), checked_value<unsigned>(0xFF00AA55u));
    // Removes the saved palette again, so that a later canvas with the same settings does not pick
    // it up. The check above is an EXPECT, so this runs even when the colour is wrong.
    UI::PaletteEditor::clearPaletteSettings(editing->configFile.get(), enable, section);
}
