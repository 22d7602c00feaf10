/*
 * Drives a whole editor through the Editor fixture as a user would: clicks, console lines, keys
 * and scripted dialog answers go in, and parameters, window states, rendered audio and messages
 * are checked. Whatever the editor reads while opening, such as screens, folders and patch files,
 * has to be prepared before open(). Effects that arrive through the run loop or take time need
 * pump() or advance() before the check. Messages are found by noting the size of
 * system.getAskedQuestions() first and looking at what was added after it.
 */
#include "EditorFixture.h"

#include "base/Path.h"
#include "controller/Param.h"
#include "dsp/framework/Element.h"
#include "dsp/product/LoomcraftDSP.h"
#include "dsp/product/SynthPatch.h"
#include "ui/product/LCButton.h"
#include "ui/product/LCCombobox.h"
#include "ui/widgets/display/Text.h"

#include <cmath>

namespace EditorTest {

namespace {

// Presses and releases the left button at the window's centre, in frame coordinates. The flags
// tell which buttons are held, so the release passes 0.
void click(UI::Frame& frame, UI::Window* window)
{
    // An ASSERT in a helper leaves only the helper: the calling test records the failure and goes
    // on.
    ASSERT_NE(window, nullptr);
    const UI::Rect rect = window->getAbsoluteRect();
    const UI::Point centre((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    frame.dispatchMouseEvent(UI::Frame::LeftDown, centre, UI::Frame::LeftButtonFlag, 0);
    frame.dispatchMouseEvent(UI::Frame::LeftUp, centre, 0, 0);
}

// The type of the value picks the controller: a bool goes to the bool controller, anything else to
// the float one. A switch therefore has to be given true, not 1. The name has to exist on the
// element, as the controller is dereferenced at once.
template <class T> void setParam(DSP::Element& element, const char* name, T value)
{
    if constexpr (std::is_same_v<T, bool>)
        Controller::SetWithGesture(*element.GetBoolController(String(name)), value);
    else
        Controller::SetWithGesture(*element.GetFloatController(String(name)), value);
}

} // namespace

TEST_F(Editor, MonoAndPolyButtonsSetTheVoiceModeAndShowItTogether)
{
    ASSERT_TRUE(open());
    auto* mono = top<UI::LCButton>("Mono Toggle Button");
    auto* poly = top<UI::LCButton>("Poly Toggle Button");
    // Reads the parameter anew on each call, so the same lambda serves before and after every
    // click.
    auto monoMode = [&] { return set().getVocal()->GetBoolParamByName(DSP::kUIThread, String("Mono Mode")); };
    ASSERT_FALSE(monoMode());
    EXPECT_TRUE(poly->getState());
    // Mono is pressed twice in a row and has to stay on: the pair acts like radio buttons, where
    // pressing the lit one changes nothing.
    for (auto [button, wanted] : {std::pair{mono, true}, {mono, true}, {poly, false}, {mono, true}, {poly, false}}) {
        click(frame(), button);
        EXPECT_EQ(monoMode(), wanted) << button->getName().c_str();
        EXPECT_EQ(mono->getState(), wanted);
        // One button is lit and the other dark after every click, never both or neither.
        EXPECT_EQ(poly->getState(), !wanted);
    }
}

TEST_F(Editor, ConsoleWordsToggleTheDesignersAndTheFrameRate)
{
    ASSERT_TRUE(open());
    auto visible = [&](const char* name) { return frame().findTopWindow(String(name))->isVisible(); };
    struct Step {
        const char* line;
        const char* window;
        // Whether the window is to be visible once the line has run.
        bool shown;
    };
    // The steps share one editor, so each starts from what the last one left. Spaces around a word
    // and its case don't matter. "vocoder x" leaves the designer shown, while plain "vocoder"
    // hides it, so that word has to stand alone. "lcdelay" is found even inside "mylcdelayx", but
    // not in a line that begins with "fps", which leaves the delay designer as it was.
    for (const Step& step : {Step{"  VoCoder ", "Vocoder Designer", true}, Step{"vocoder x", "Vocoder Designer", true},
             Step{"vocoder", "Vocoder Designer", false}, Step{"talkbox", "Talkbox Designer", true},
             Step{"fps on", "FPS Text", true}, Step{"fps", "FPS Text", false}, Step{"fps none", "FPS Text", true},
             Step{"fps off", "FPS Text", false}, Step{"mylcdelayx", "Delay Designer", true},
             Step{"fps lcdelay", "Delay Designer", true}, Step{"lcdelay", "Delay Designer", false}}) {
        window().executeConsoleCommand(String(step.line));
        EXPECT_EQ(visible(step.window), step.shown) << step.line;
    }
    // The readout is filled when it is shown, not only on the next tick.
    auto* fps = dynamic_cast<UI::Text*>(frame().findTopWindow(String("FPS Text")));
    ASSERT_NE(fps, nullptr);
    window().executeConsoleCommand(String("fps on"));
    // Neither pump() nor advance() has run since the command, so the command itself must have set
    // the text.
    EXPECT_TRUE(fps->getText().StartsWith(String("FPS: "))) << fps->getText().c_str();
}

TEST_F(Editor, PickingAPatchLoadsItIntoItsMode)
{
    // Two vocoder patches in the user's folder, made before the editor lists them.
    const String folder = DSP::DSPSet::getPatchFolder(DSP::DSPSet::kVocoderMode);
    for (const char* title : {"Glass Choir", "Low Robot"}) {
        SynthPatch::Patch patch;
        patch.title = String(title);
        // One parameter is enough for a patch file; its key comes from the parameter table, so it
        // is a known one.
        patch.parameters[String(SynthPatch::ParameterRows()[0].key)] = 0.25f;
        const String path = Util::Path::Join(folder, String(title) + ".lcpatch");
        ASSERT_TRUE(TestSupport::writeFile(path.c_str(), SynthPatch::Patch::Write(patch).c_str()));
    }
    ASSERT_TRUE(open());
    auto* combo = dynamic_cast<UI::LCCombobox*>(
        frame().findTopWindow(String("Vocoder Window"))->findChild(String("Vocoder Synth Patch")));
    ASSERT_NE(combo, nullptr);
    // The list has to hold these two and nothing else, because the index used next depends on
    // their order.
    ASSERT_EQ(combo->getItems(), (std::vector<String>{String("Glass Choir"), String("Low Robot")}));
    // Index 1 is the second title, "Low Robot".
    combo->setSelectedIndex(checked_value<unsigned>(1u));
    // Emitted by hand, because the index was set from code and not by a user closing the list.
    combo->userSelectionEndedSignal().emit();
    EXPECT_EQ(set().getVocal()->GetPatchTitleForMode(DSP::DSPSet::kVocoderMode), String("Low Robot"));
}

TEST_F(Editor, PanicSilencesAHarmonyNote)
{
    ASSERT_TRUE(open());
    TessalyActivateBlock activate{1, 0};
    ASSERT_EQ(instance->call(TESSALY_OP_ACTIVATE, 1, &activate), TESSALY_OK);
    DSP::LoomcraftDSP& vocal = *set().getVocal();
    // Only the harmony voice that the MIDI note plays is heard; the lead voice is muted.
    setParam(vocal, "MIDI Mode", true);
    // The other two modes are switched off below, so that neither can add sound to the harmony
    // voice being measured.
    setParam(vocal, "Harmonizer Mode Enabled", true);
    setParam(vocal, "Harmonizer Mode Gain", 100.0f);
    setParam(vocal, "Vocoder Mode Enabled", false);
    setParam(vocal, "CompuSpeak Mode Enabled", false);
    setParam(vocal, "Lead Voice Wet Gain (how much of lead voice goes to wet signal)", 0.0f);
    setParam(vocal, "Lead Voice Wet/Dry (Lead Voice Gain In TDSP)", 100.0f);
    // Lets the parameter changes go through before the first audio block is rendered.
    pump();

    // A 150 Hz sawtooth voice, with a note held from the first block.
    constexpr std::uint32_t kFrames = 256;
    // Counts on across all calls of renderRms, so the sawtooth runs without a jump from one
    // measurement to the next.
    std::uint64_t sample = 0;
    // Renders the given number of blocks and returns the left channel's level in decibels, taken
    // from the mean square of its samples.
    auto renderRms = [&](int blocks) {
        double sum = 0.0;
        std::size_t count = 0;
        std::vector<float> left(kFrames), right(kFrames);
        for (int b = 0; b < blocks; ++b) {
            for (std::uint32_t i = 0; i < kFrames; ++i, ++sample) {
                // At 48000 samples a second a 150 Hz period is 320 samples long. Sample 160 has
                // phase 0.5 and so the value 0; the wave runs from -0.5 up to just under 0.5.
                const double phase = std::fmod(150.0 * static_cast<double>(sample) / 48000.0, 1.0);
                left[i] = right[i] = static_cast<float>(0.5 * (2.0 * phase - 1.0));
            }
            // The block has one set of channel pointers, so after the call the same buffers hold
            // the output. They must be filled again for each block.
            float* channels[2] = {left.data(), right.data()};
            TessalyTimeInfo time{};
            time.tempo = 120.0;
            TessalyProcessBlock block{};
            block.frames = kFrames;
            block.channels = channels;
            block.timeInfo = &time;
            EXPECT_EQ(instance->call(TESSALY_OP_PROCESS, 0, &block), TESSALY_OK);
            // A block of 256 samples lasts about 5.3 ms, so the editor's time keeps pace with the
            // audio.
            advance(5);
            // Only the second half is measured, so that fades and changes at the start don't
            // count: with 200 blocks, blocks 100 to 199.
            if (b >= blocks / 2)
                for (std::uint32_t i = 0; i < kFrames; ++i, ++count)
                    sum += static_cast<double>(left[i]) * left[i];
        }
        // The tiny addend keeps the logarithm finite: complete silence gives -300 dB.
        return 10.0 * std::log10(sum / static_cast<double>(count) + 1e-30);
    };
    // The level with the voice going in but no note held; the note has to rise clearly above it.
    const double noteless = renderRms(100);
    // A note-on for note 57 at velocity 100. No note-off is ever sent, so only the panic button
    // can end the note.
    const std::int32_t noteOn = TESSALY_MIDI_MESSAGE(0x90, 57, 100);
    const std::int32_t offset = 0;
    // The block only points at noteOn and offset, so both have to live until the call is done.
    TessalyEventsBlock events{1, 0, &noteOn, &offset};
    ASSERT_EQ(instance->call(TESSALY_OP_EVENTS, 0, &events), TESSALY_OK);
    const double sounding = renderRms(200);
    // 30 dB is a factor of 1000 in mean square, far more than the level could drift by itself.
    EXPECT_GT(sounding, noteless + 30.0) << "the held note sounds";

    click(frame(), top<UI::LCButton>("Panic Button"));
    const double afterPanic = renderRms(200);
    EXPECT_LT(afterPanic, sounding - 30.0) << "and panic silences it";
}

} // namespace EditorTest

#include "ui/editor/HiddenWaveWindow.h"
#include "ui/meters/WaveMeter.h"
#include "ui/native/SystemHostWindow.h"

namespace EditorTest {

TEST_F(Editor, ThreeQuickLogoPressesOpenTheLargeSpectrum)
{
    ASSERT_TRUE(open());
    struct Case {
        // Times of the presses, in milliseconds after the first one.
        std::vector<int> pressesMs;
        bool opens;
    };
    // The gap between presses decides, not the total: 900 and 900 open the window, while 1000 and
    // 500 don't, though they take less time in all. Two quick presses are too few.
    for (const Case& c : {Case{{0, 900, 1800}, true}, Case{{0, 1000, 1500}, false}, Case{{0, 500}, false}}) {
        // Each case needs a fresh editor, for a spectrum window opened by the case before would
        // still be there.
        close();
        ASSERT_TRUE(open());
        int last = 0;
        for (int at : c.pressesMs) {
            // The times count from the first press but the clock moves by steps, so the last time
            // is taken off: 0, 900, 1800 advances by 5000, 900 and 900. The extra 5000 sets the
            // first press well apart from anything earlier.
            clock.advanceMilliseconds(at - last + (at == 0 ? 5000 : 0));
            last = at;
            window().logoPressed();
        }
        EXPECT_EQ(window().getHiddenWaveHostWindow() != nullptr, c.opens) << c.pressesMs.size() << " presses";
    }
}

TEST_F(Editor, TheLargeSpectrumStaysTwiceAsWideAsHighAndCentred)
{
    ASSERT_TRUE(open());
    UI::HiddenWaveWindow wave(&frame(), nullptr, String("wave"), set().getSpectrum());
    // As wide as the window's smaller side, half as high.
    for (auto [w, h, rect] : {std::tuple{300, 200, UI::Rect(50, 249, 50, 149)}, {512, 512, UI::Rect(0, 511, 128, 383)},
             {512, 256, UI::Rect(128, 383, 64, 191)}, {600, 200, UI::Rect(200, 399, 50, 149)}}) {
        // For 300 x 200 the smaller side is 200, so the meter is 200 x 100. It starts at (300 -
        // 200) / 2 = 50 across and (200 - 100) / 2 = 50 down, which gives 50 to 249 and 50 to 149.
        wave.setRect(0, 0, w, h);
        EXPECT_EQ(wave.getMeter()->getRect(), rect) << w << " x " << h;
    }
}

TEST_F(Editor, TheLargeSpectrumOpensTitledOnScreenBesideTheEditor)
{
    Platform::ScreenInfo screen;
    screen.bounds = screen.workArea = {0, 0, 2400, 1200};
    // The screen has to be set before the editor opens, as both windows are placed on it.
    system.setScreens({screen});
    ASSERT_TRUE(open());
    window().openHiddenWaveWindow();
    pump();
    auto* host = dynamic_cast<UI::Native::SystemHostWindow*>(window().getHiddenWaveHostWindow());
    ASSERT_TRUE(host && host->getNativeWindow());
    EXPECT_EQ(host->getNativeWindow()->getTitle(), "Spectrum");
    // Its whole frame, title bar and all, lies on the screen and off the editor.
    const UI::Rect outer = host->getFrameRect();
    EXPECT_GE(outer.top, 0);
    EXPECT_GE(outer.left, 0);
    // Edges are inclusive, so the last column of a screen 2400 wide is 2399.
    EXPECT_LE(outer.right, 2399);
    // The editor's rectangle in screen coordinates, as the host's frame rectangle is; otherwise
    // the two could not be intersected.
    const UI::Rect editorRect(frame().getScreenOrigin(), frame().getSize());
    EXPECT_TRUE(UI::Rect::intersect(outer, editorRect).isEmpty()) << "beside the editor, not over it";
    // A square window with its meter across the middle.
    auto* wave = dynamic_cast<UI::HiddenWaveWindow*>(host->getFrame()->getRootWindow());
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->getWidth(), 512);
    EXPECT_EQ(wave->getHeight(), 512);
    // The smaller side is 512, so the meter is 512 x 256 and starts (512 - 256) / 2 = 128 down.
    EXPECT_EQ(wave->getMeter()->getRect(), UI::Rect(0, 511, 128, 383));
}

TEST_F(Editor, TheSelectorSwapsTheSpectrumAndThePadAndGivesTheSpectrumItsPlaceBack)
{
    ASSERT_TRUE(open());
    UI::Window* meter = window().getWaveMeter();
    // Taken before the switch, as the meter's own rectangle is about to be overwritten.
    const UI::Rect placed = window().getWaveMeterRect();
    EXPECT_EQ(meter->getRect(), placed);
    // 1 selects the pad and 0 the spectrum.
    window().setWaveOrXY(1);
    EXPECT_FALSE(meter->isVisible());
    EXPECT_EQ(meter->getRect(), UI::Rect(-1, -2, -1, -2)) << "0 x 0 at (-1, -1)";
    EXPECT_TRUE(window().getXYPadWindow()->isVisible());
    window().setWaveOrXY(0);
    EXPECT_TRUE(meter->isVisible());
    // The meter was shrunk to nothing in between, so its place must have been kept apart from its
    // own rectangle.
    EXPECT_EQ(meter->getRect(), placed);
    EXPECT_FALSE(window().getXYPadWindow()->isVisible());
}

} // namespace EditorTest

#include "base/SystemFolders.h"
#include "support/FakeOpener.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace EditorTest {

TEST_F(Editor, MissingContentFoldersEachRaiseTheirMessageInOrder)
{
    const std::string wavetables = DSP::DSPSet::getWavetablesFolder().c_str();
    const std::string impulses = DSP::DSPSet::getImpulsesFolder().c_str();
    const std::string wavetableMessage
        = "Essential Wavetable files are missing from the Tessaly directory. Please re-install.";
    const std::string impulseMessage
        = "Essential Impulse Response files are missing from the Tessaly directory. Please re-install.";
    const std::string patchMessage = "Essential patch files are missing from the Tessaly directory. Please re-install.";
    // Closes and reopens the editor and returns the texts of the "Unable to Run" messages this
    // added, in the order they were asked. Messages with another title are left out.
    auto messagesOnOpening = [&] {
        const std::size_t before = system.getAskedQuestions().size();
        close();
        EXPECT_TRUE(open());
        std::vector<std::string> messages;
        for (std::size_t i = before; i < system.getAskedQuestions().size(); ++i)
            if (system.getAskedQuestions()[i].title == "Unable to Run")
                messages.push_back(system.getAskedQuestions()[i].message);
        return messages;
    };
    // Removes the folder above the impulses, which takes the wavetables and patches with it, so
    // all three messages are due.
    std::filesystem::remove_all(std::filesystem::path(impulses).parent_path());
    EXPECT_EQ(messagesOnOpening(), (std::vector<std::string>{wavetableMessage, impulseMessage, patchMessage}));
    // Empty folders are enough to end the messages: no content file is put into them here.
    std::filesystem::create_directories(wavetables);
    std::filesystem::create_directories(impulses);
    EXPECT_EQ(messagesOnOpening(), std::vector<std::string>{});
    // With only the impulses gone, one message is due, so the folders are checked one by one.
    std::filesystem::remove_all(impulses);
    EXPECT_EQ(messagesOnOpening(), std::vector<std::string>{impulseMessage});
}

TEST_F(Editor, HelpOpensTheGuideOrSaysWhyNot)
{
    ASSERT_TRUE(open());
    TestSupport::FakeOpener opener(home);
    // The documents folder ends in a slash; the path the message shows must not double it.
    const std::string guide
        = (std::filesystem::path(Util::GetDocumentsFolder().c_str()) / "Halvorn/Tessaly/Tessaly Help.pdf").string();
    // Makes sure that no guide is there for the first request; removing a file that doesn't exist
    // is no error.
    std::filesystem::remove(guide);
    const std::size_t before = system.getAskedQuestions().size();
    window().helpRequestSignal().emit();
    // Without the file the opener is not even asked; the message names the installer.
    ASSERT_EQ(system.getAskedQuestions().size(), before + 1);
    EXPECT_EQ(system.getAskedQuestions().back().title, "Unable to Launch Help");
    EXPECT_EQ(system.getAskedQuestions().back().message,
        "Help documentation could not be found. Please run the Tessaly installer to restore it.");

    // The file now exists, so the next request gets as far as the opener.
    ASSERT_TRUE(TestSupport::writeFile(guide, "%PDF-1.4\n"));
    window().helpRequestSignal().emit();
    EXPECT_NE(opener.takeArguments().find("Help.pdf"), std::string::npos) << "the guide goes to the desktop's viewer";
    EXPECT_EQ(system.getAskedQuestions().size(), before + 1) << "no message when the viewer starts";

    // Without the desktop's opener on the path, no viewer can be started for the guide that is there.
    const char* const path = std::getenv("PATH");
    // Copied before setenv runs, since changing the environment may invalidate the pointer getenv
    // gave.
    const std::string savedPath = path ? path : "";
    ::setenv("PATH", home.dataFolder().c_str(), 1);
    // PATH is put back straight after this request, before an ASSERT could leave the test with it
    // still changed.
    window().helpRequestSignal().emit();
    ::setenv("PATH", savedPath.c_str(), 1);
    ASSERT_EQ(system.getAskedQuestions().size(), before + 2);
    EXPECT_EQ(system.getAskedQuestions().back().title, "Unable to Launch Help");
    EXPECT_EQ(system.getAskedQuestions().back().message,
        "An error occurred while trying to launch your pdf viewer to view the help documentation.  "
        "Please contact Halvorn support for assistance.");
}

TEST_F(Editor, HelpSaysSoWhenTheDesktopHasNoViewerForTheGuide)
{
    ASSERT_TRUE(open());
    const std::string guide
        = (std::filesystem::path(Util::GetDocumentsFolder().c_str()) / "Halvorn/Tessaly/Tessaly Help.pdf").string();
    ASSERT_TRUE(TestSupport::writeFile(guide, "%PDF-1.4\n"));
    const std::size_t before = system.getAskedQuestions().size();
    // The opener's end comes back through the run loop, some time after it was started.
    auto questionsWithin = [this](std::chrono::milliseconds wait, std::size_t enough) {
        // Waits in real time, pumping the run loop every 10 ms, and returns early once `enough`
        // questions were asked. A caller that expects no message asks for one more than it
        // expects, and so waits the whole time.
        const auto until = std::chrono::steady_clock::now() + wait;
        while (system.getAskedQuestions().size() < enough && std::chrono::steady_clock::now() < until) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return system.getAskedQuestions().size();
    };
    {
        // The block ends this opener's life before the failing one is made for the same home.
        TestSupport::FakeOpener viewer(home);
        window().helpRequestSignal().emit();
        EXPECT_NE(viewer.takeArguments().find("Help.pdf"), std::string::npos);
        // Waits the full 300 ms, so a message that comes late would still be counted.
        EXPECT_EQ(questionsWithin(std::chrono::milliseconds(300), before + 1), before) << "a viewer started";
    }

    constexpr int kNoProgramForTheFile = 3;
    // This opener does start, but reports code 3 for failure. The message can therefore come only
    // after it has ended, unlike in the test where no opener is found.
    TestSupport::FakeOpener noViewer(home, kNoProgramForTheFile);
    window().helpRequestSignal().emit();
    EXPECT_NE(noViewer.takeArguments().find("Help.pdf"), std::string::npos);
    // 5 seconds is the limit, not the usual wait: the loop ends as soon as the message arrives.
    ASSERT_EQ(questionsWithin(std::chrono::seconds(5), before + 1), before + 1) << "no viewer took the guide";
    EXPECT_EQ(system.getAskedQuestions().back().title, "Unable to Launch Help");
    EXPECT_EQ(system.getAskedQuestions().back().message,
        "An error occurred while trying to launch your pdf viewer to view the help documentation.  "
        "Please contact Halvorn support for assistance.");

    // An editor closed before the opener ends hears nothing of it.
    window().helpRequestSignal().emit();
    // Taking the arguments before closing shows that the opener had been started while the editor
    // was still open.
    EXPECT_NE(noViewer.takeArguments().find("Help.pdf"), std::string::npos);
    close();
    // The count stays at the one message from the failure above; asking for a second one makes
    // this wait its full time.
    EXPECT_EQ(questionsWithin(std::chrono::milliseconds(300), before + 2), before + 1);
}

} // namespace EditorTest

#include "ui/browser/LCPresetWindow.h"
#include "ui/browser/PresetExplorerViewBase.h"
#include "ui/editor/LCOptionsWindow.h"
#include "ui/editor/OptionsTab.h"
#include "ui/native/HostWindowBase.h"
#include "ui/native/SystemHostWindow.h"
#include "ui/widgets/Edit.h"
#include "ui/widgets/buttons/CheckBox.h"
#include "ui/widgets/buttons/PushButton.h"

namespace EditorTest {

TEST_F(Editor, PresetsAndOptionsOpenAsPopupsAndCloseAgain)
{
    ASSERT_TRUE(open());
    struct Case {
        const char* button;
        // A pointer to the getter lets the same steps run for both popups.
        UI::Native::HostWindowBase* (UI::MainWindow::*host)() const;
    };
    for (const Case& c : {Case{"Presets Button", &UI::MainWindow::getPresetHostWindow},
             Case{"Options Button", &UI::MainWindow::getOptionsHostWindow}}) {
        UI::Native::HostWindowBase* host = (window().*c.host)();
        // The host exists from the moment the editor opens, only hidden, so it can be asked before
        // the first click.
        ASSERT_NE(host, nullptr) << c.button;
        EXPECT_FALSE(host->isShowing());
        click(frame(), frame().findTopWindow(String(c.button)));
        pump();
        EXPECT_TRUE(host->isShowing()) << c.button;
        click(frame(), frame().findTopWindow(String(c.button)));
        // Closing is given a second of time, where opening needed only a pump: the popup may take
        // a while to go.
        advance(1000);
        EXPECT_FALSE(host->isShowing()) << c.button;
    }
}

TEST_F(Editor, ThePresetCommentReadsInTheListsColour)
{
    ASSERT_TRUE(open());
    UI::LCPresetWindow* presets = window().getPresetWindow();
    // The browser's windows are there without it ever having been shown.
    ASSERT_TRUE(presets && presets->getCommentEdit());
    const checked_value<unsigned> listText = presets->getExplorerView()->GetValue<unsigned>(String("Text Color"));
    // The colour comes as a checked value, so it has to be valid before m_val means anything.
    ASSERT_TRUE(listText.m_bValid);
    // The editor's windows start out red until their layout colours them; a comment is no error.
    EXPECT_EQ(presets->getCommentEdit()->getColor(), listText.m_val);
}

namespace {

/// Opens the browser, adds a preset under `name` and loads it, as a musician's clicks do.
UI::LCPresetWindow* addPresetAndLoadIt(Platform::HeadlessWindowSystem& system, UI::MainWindow& editor, const char* name)
{
    UI::Frame& frame = *editor.getRootFrame();
    click(frame, frame.findTopWindow(String("Presets Button")));
    // The browser has to be showing before its add button is clicked.
    Platform::RunLoop::shared().pump();
    UI::LCPresetWindow* presets = editor.getPresetWindow();
    Platform::ModalAnswer named;
    named.cancelled = false;
    named.text = name;
    // The answer is queued before the click, because the add button asks for the name as soon as
    // it is pressed.
    system.scriptAnswer(named);
    click(*presets->getFrame(), presets->getAddButton());
    Platform::RunLoop::shared().pump();
    // Adding leaves the new preset selected, so the first selected file is the one to load. If
    // nothing is selected, at() throws and the test fails here.
    presets->onFileSelected(presets->getExplorerView()->getSelectedFiles().at(0));
    Platform::RunLoop::shared().pump(100);
    return presets;
}

} // namespace

TEST_F(Editor, ThePresetReadoutNamesTheCurrentPresetAndMarksItWhileModified)
{
    ASSERT_TRUE(open());
    const auto readout = [&] { return std::string(window().getPresetReadout()->getText().c_str()); };
    // With no preset loaded the readout shows a plain "Presets".
    EXPECT_EQ(readout(), "Presets");
    addPresetAndLoadIt(system, window(), "Take");
    EXPECT_EQ(readout(), "Take");

    // Any changed parameter would do; it makes the current settings differ from the preset just
    // loaded.
    setParam(*set().getVocal(), "Harmonizer Mode Gain", 37.0f);
    advance(100);
    EXPECT_EQ(readout(), "*Take") << "the list marks it so";

    // A new editor over the same state, as after a restore: the name and the mark are there at once.
    close();
    ASSERT_TRUE(open());
    EXPECT_EQ(readout(), "*Take");
}

TEST_F(Editor, ThePresetReadoutStopsNamingAPresetDeletedInTheBrowser)
{
    ASSERT_TRUE(open());
    const auto readout = [&] { return std::string(window().getPresetReadout()->getText().c_str()); };
    UI::LCPresetWindow* presets = addPresetAndLoadIt(system, window(), "Take");
    ASSERT_EQ(readout(), "Take");

    // The browser now marks the working settings as current, and so does the readout, as a click on them
    // in the list would have it.
    Platform::ModalAnswer sure;
    sure.cancelled = false;
    // Choice 0 is the answer that confirms the deletion; it has to be queued before the delete
    // asks.
    sure.choice = 0;
    system.scriptAnswer(sure);
    presets->onDeleteClicked();
    advance(100);
    // Value() may be read only from a valid selection, so this has to stop the test otherwise.
    ASSERT_TRUE(presets->getExplorerView()->lastSelected().IsValid());
    EXPECT_EQ(std::string(presets->getExplorerView()->lastSelected().Value().c_str()), "<Working Settings>");
    EXPECT_EQ(readout(), "<Working Settings>");
    EXPECT_EQ(std::string(window().getPresetReadout()->getToolTip().c_str()),
        "currently selected preset: <Working Settings>");
}

TEST_F(Editor, OptionsCancelRestoresWhatTheDialogOpenedWithEvenDuringItsShowTransition)
{
    ASSERT_TRUE(open());
    UI::Dialog::LCOptionsWindow* dialog = window().getOptionsWindow();
    ASSERT_NE(dialog, nullptr);
    UI::Dialog::OptionTab::Options& options = *dialog->getOptionsTab();
    Controller::BoolParam* bypass = options.getTrueBypassParam();
    // Both states are noted before the dialog opens, as they are what Cancel has to bring back.
    const bool bypassBefore = bypass->Get();
    const bool analyticsBefore = dynamic_cast<UI::CheckBox*>(options.getAnalyticsCheckbox())->isChecked();
    click(frame(), frame().findTopWindow(String("Options Button")));
    UI::Frame& dialogFrame = *dialog->getFrame();
    // Two boxes clicked while the dialog is still coming in, as a quick musician does; time runs in
    // frames, as it does on screen.
    const auto run = [&](int milliseconds) {
        // The last step may overshoot: 600 ms takes 38 steps of 16, which is 608.
        for (int t = 0; t < milliseconds; t += 16)
            advance(16);
    };
    run(1200);
    click(dialogFrame, options.getTrueBypassCheckbox());
    run(600);
    click(dialogFrame, options.getAnalyticsCheckbox());
    run(2000);
    // Without this, a click that missed the box would let the later check pass with nothing to
    // restore.
    ASSERT_NE(bypass->Get(), bypassBefore) << "the click reached the box";
    click(dialogFrame, dialog->getCancelButton());
    advance(1000);
    // Each box was clicked at a different moment of the transition, and both have to return to the
    // state noted at the start.
    EXPECT_EQ(bypass->Get(), bypassBefore);
    EXPECT_EQ(dynamic_cast<UI::CheckBox*>(options.getAnalyticsCheckbox())->isChecked(), analyticsBefore);
}

TEST_F(Editor, KeysTypedInThePresetBrowserReachItsList)
{
    ASSERT_TRUE(open());
    click(frame(), frame().findTopWindow(String("Presets Button")));
    pump();
    UI::LCPresetWindow* presets = window().getPresetWindow();
    auto* host = dynamic_cast<UI::Native::SystemHostWindow*>(window().getPresetHostWindow());
    // Keys are typed into the native window, so the host has to have one.
    ASSERT_TRUE(presets && host && host->getNativeWindow());
    // A new preset, named as it is added; it stays selected.
    Platform::ModalAnswer named;
    named.cancelled = false;
    named.text = "Take";
    system.scriptAnswer(named);
    click(*presets->getFrame(), presets->getAddButton());
    pump();
    UI::PresetExplorerViewBase* list = presets->getExplorerView();
    ASSERT_EQ(list->getSelectedFiles().size(), 1u);
    // The user clicks the new row before typing, which gives the list the keyboard.
    const unsigned row = list->findRow(list->getSelectedFiles()[0]).ValueOr(0u) - list->getFirstVisibleRow();
    const UI::Point at = list->getAbsolutePosition();
    // 40 pixels in and 9 down from the row's top edge, to land on the row itself and not on its
    // border.
    const UI::Point onRow(at.x + 40, at.y + static_cast<int>(row) * UI::FileExplorerView::kRowHeight + 9);
    presets->getFrame()->dispatchMouseEvent(UI::Frame::LeftDown, onRow, UI::Frame::LeftButtonFlag, 0);
    presets->getFrame()->dispatchMouseEvent(UI::Frame::LeftUp, onRow, 0, 0);
    advance(1000);

    // The keypad's Enter renames the row; Return is not the list's and starts no rename.
    const std::size_t asked = system.getAskedQuestions().size();
    system.typeKey(*host->getNativeWindow(), Platform::KeyCharacter::Enter);
    pump();
    ASSERT_EQ(system.getAskedQuestions().size(), asked + 1) << "no rename started";
    // The rename edits in place and starts from the current name, with no dialog of its own.
    EXPECT_EQ(system.getAskedQuestions().back().kind, Platform::ModalRequest::Kind::InlineEdit);
    EXPECT_EQ(system.getAskedQuestions().back().text, "Take");
    EXPECT_TRUE(host->isShowing()) << "the browser closed";
    system.typeKey(*host->getNativeWindow(), Platform::KeyCharacter::Return);
    pump();
    // The count is still the one after Enter, so Return has added no question.
    EXPECT_EQ(system.getAskedQuestions().size(), asked + 1) << "Return started a rename";
}

TEST_F(Editor, PresetsAndOptionsOpenAtTheEditorsCornerAndAPressBringsACoveredOneForward)
{
    Platform::ScreenInfo wide;
    wide.bounds = wide.workArea = {-1200, 0, 3900, 1200};
    // The screen is set before opening and reaches left of zero, so the editor may stand anywhere
    // on a wide desktop.
    system.setScreens({wide});
    ASSERT_TRUE(open());
    UI::Native::HostWindowBase* presets = window().getPresetHostWindow();
    UI::Native::HostWindowBase* options = window().getOptionsHostWindow();
    // The order matters: the options are opened second and so end up over the browser, which the
    // second half relies on.
    click(frame(), frame().findTopWindow(String("Presets Button")));
    click(frame(), frame().findTopWindow(String("Options Button")));
    pump();
    ASSERT_TRUE(presets->isShowing() && options->isShowing());
    // Each one's content starts at the editor's own top-left corner, at its own size.
    const UI::Point origin = frame().getScreenOrigin();
    for (UI::Native::HostWindowBase* popup : {presets, options}) {
        // Both popups start at the same point, so the later one really does cover the earlier.
        EXPECT_EQ(popup->getFrame()->getScreenOrigin(), origin);
        const UI::Window* content = popup->getFrame()->getRootWindow();
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(popup->getFrame()->getSize(), UI::Size(content->getWidth(), content->getHeight()));
    }

    // The options opened last and lie over the browser: the browser's button brings it back with the
    // keys, and a second press, now that it is in front, closes it.
    ASSERT_TRUE(presets->isCovered());
    // Pressing the button of a covered popup raises it; only a popup already in front is closed.
    click(frame(), frame().findTopWindow(String("Presets Button")));
    advance(1000);
    EXPECT_TRUE(presets->isShowing());
    EXPECT_FALSE(presets->isCovered());
    EXPECT_TRUE(presets->isKeyWindow());
    click(frame(), frame().findTopWindow(String("Presets Button")));
    advance(1000);
    EXPECT_FALSE(presets->isShowing());
}

} // namespace EditorTest

#include "dsp/effects/Convolve.h"

#include <fstream>

namespace EditorTest {

TEST_F(Editor, ADamagedImpulseFileIsReportedOverTheEditorOnly)
{
    // "bright" (index 6) reads "Radio.wav"; text is no audio format.
    const std::string damaged = std::string(DSP::DSPSet::getImpulsesFolder().c_str()) + "Convolve/Radio.wav";
    std::filesystem::create_directories(std::filesystem::path(damaged).parent_path());
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // anything loads it.
    std::ofstream(damaged) << "not a sound";
    auto alertsAfter = [&](unsigned impulse) {
        const std::size_t before = system.getAskedQuestions().size();
        set().getConvolve()->SetParamValue(DSP::kUIThread, String("Impulse"), impulse);
        // The request reaches the audio side with a block and comes back to be loaded on the main thread.
        std::vector<std::vector<float>> buffers(2);
        // Four rounds of audio and time let the request go over to the audio side and back, and
        // the load finish.
        for (int i = 0; i < 4; ++i) {
            instance->processOnes(buffers, 512);
            advance(50);
        }
        std::vector<std::string> titles;
        for (std::size_t i = before; i < system.getAskedQuestions().size(); ++i)
            titles.push_back(system.getAskedQuestions()[i].title);
        return titles;
    };
    // With no editor open the file fails to load without any message.
    EXPECT_EQ(alertsAfter(6), std::vector<std::string>{});
    ASSERT_TRUE(open());
    // Going back to impulse 0 makes the next choice of 6 a real change, so the file is loaded
    // again.
    EXPECT_EQ(alertsAfter(0), std::vector<std::string>{});
    EXPECT_EQ(alertsAfter(6), std::vector<std::string>{"Invalid Audio File"});
    EXPECT_EQ(system.getAskedQuestions().back().message, "The format of file 'Radio.wav' is not supported.");
}

} // namespace EditorTest
