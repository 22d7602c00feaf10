/*
 * Drives the synth designer page through its named child widgets and checks the outcome in the
 * widgets, in the DSP element behind them and in the files on disk. Wavetable names go from the
 * folder into four combo boxes, and a row the user picks goes on to the element. A patch goes from
 * the element and the name field into a file, and back when loaded. A test calls open() before it
 * touches the panel, and queues answers before the call that asks for them.
 */
#include "PanelFixture.h"

#include "dsp/product/LoomcraftDSP.h"
#include "dsp/product/SynthPatch.h"
#include "ui/editor/SynthDesignerPanel.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/Edit.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Designer : public PanelTest::PanelHost {
protected:
    Designer()
    {
        // File names are appended straight to this path, so the tests rely on its ending in a
        // separator.
        folder = DSP::DSPSet::getWavetablesFolder().ToStdString();
        // An ofstream does not make missing folders, so without this the tests' wavetable files
        // would not appear. A folder that already exists is no error.
        fs::create_directories(folder);
    }
    // Makes a page for the mode and lays it out. A second call only overwrites the pointer, so a
    // test that opens several pages deletes each one itself.
    UI::SynthDesignerPanel& open(unsigned mode)
    {
        panel = new UI::SynthDesignerPanel(frame.get(), nullptr, String("Designer"), &plugin(), mode);
        panel->setRect(0, 0, 816, 336);
        loadLayout(*panel);
        return *panel;
    }
    UI::ComboBox& box(const char* name)
    {
        auto* found = dynamic_cast<UI::ComboBox*>(panel->findChild(String(name)));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    UI::Edit& patchName() { return *dynamic_cast<UI::Edit*>(panel->findChild(String("Patch Name"))); }
    DSP::LoomcraftDSP& vocal() { return *set().getVocal(); }

    std::string folder;
    UI::SynthDesignerPanel* panel = nullptr;
};

TEST_F(Designer, EachModeLoadsItsOwnLayoutWithEveryNamedChild)
{
    for (auto [mode, key] : {std::pair{1u, "Layout_SynthDesigner_Vocoder"}, {2u, "Layout_SynthDesigner_Talkbox"},
             {3u, "Layout_SynthDesigner_CompuSpeak"}}) {
        UI::SynthDesignerPanel& page = open(mode);
        EXPECT_EQ(page.getLayoutKey(), String(key));
        EXPECT_NE(page.findChild(String("Background")), nullptr);
        for (const char* name :
            {"Oscillator 1 Wavetable", "Oscillator 2 Wavetable", "Oscillator 3 Wavetable", "LFO Wavetable"})
            EXPECT_NE(dynamic_cast<UI::ComboBox*>(page.findChild(String(name))), nullptr) << key << " " << name;
        for (const char* name : {"Rescan Wavetables", "Save Patch"})
            EXPECT_NE(dynamic_cast<UI::Button*>(page.findChild(String(name))), nullptr) << key << " " << name;
        EXPECT_NE(dynamic_cast<UI::Edit*>(page.findChild(String("Patch Name"))), nullptr) << key;
        // All forty synthesizer parameters of the mode have a control.
        EXPECT_EQ(expectAllBound(page), 40) << key;
        picture(page, std::string("designer-") + std::to_string(mode));
        // The next turn puts another page into the same frame. The panel member is stale from here
        // until open() sets it again.
        delete &page;
    }
}

TEST_F(Designer, ListsTheFoldersWavetablesInByteOrderAndShowsTheCurrentOnes)
{
    // The extension counts in either case; other extensions and the folder made below do not. In
    // byte order 'B' (0x42) comes before 'a' (0x61), which an order that ignores case would turn
    // round. Each temporary stream closes at the end of its statement, so the files are complete
    // before the page opens.
    for (const char* name : {"a.wavetable", "B.WAVETABLE", "c.txt"})
        std::ofstream(folder + name) << "x";
    fs::create_directories(folder + "d.wavetable");
    open(1);
    for (const char* name :
        {"Oscillator 1 Wavetable", "Oscillator 2 Wavetable", "Oscillator 3 Wavetable", "LFO Wavetable"}) {
        EXPECT_EQ(box(name).getItems(), (std::vector<String>{String("B.WAVETABLE"), String("a.wavetable")})) << name;
        // None of them is the element's current table: the first row stands in, and the element is not told.
        EXPECT_EQ(box(name).getSelectedIndex().m_val, 0u);
        EXPECT_TRUE(box(name).getSelectedIndex().m_bValid);
    }

    // Only a row the user picks reaches the element.
    box("Oscillator 3 Wavetable").selectAndNotify(1);
    EXPECT_EQ(vocal().GetOscillatorTableForMode(1, 2), String("a.wavetable"));
    EXPECT_NE(vocal().GetOscillatorTableForMode(1, 1), String("a.wavetable"));

    std::ofstream(folder + "A0.wavetable") << "x";
    dynamic_cast<UI::Button*>(panel->findChild(String("Rescan Wavetables")))->clickedSignal().emit();
    EXPECT_EQ(box("LFO Wavetable").getItems().size(), 3u);
    EXPECT_EQ(box("LFO Wavetable").getItems()[0], String("A0.wavetable"));
}

TEST_F(Designer, ASavedPatchCarriesTheTypedTitleAndReloadsWithEqualValues)
{
    open(2);
    auto& drive = param<Controller::FloatParam>("dsp.Loomcraft.Talkbox Mode Oscillator 2 Gain");
    // A quarter of the way up the range. The reload below proves something only while this differs
    // from the parameter's default.
    drive.Set(drive.GetRange().min + 0.25f * (drive.GetRange().max - drive.GetRange().min));
    const float saved = drive.Get();
    patchName().setText(String("My Pad"));
    const std::string path = home.root() + "My Pad.lcpatch";
    std::ofstream(path) << "an older patch of that name";
    // The file already there makes the save ask a second thing besides the path, so two answers
    // are queued.
    answerSavePath(path);
    answerChoice(1); // replace the older file
    ASSERT_TRUE(panel->savePatch());

    const std::optional<SynthPatch::Patch> read = SynthPatch::Patch::Read(readText(path));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->title, String("My Pad"));
    EXPECT_NE(readText(path).find("\"version\""), std::string::npos);
    // The saved title comes from the name field, so it is put into the expected copy by hand.
    // Whatever else is compared must match the element as it stands.
    SynthPatch::Patch expected = vocal().GetPatchForMode(2);
    expected.title = String("My Pad");
    EXPECT_EQ(*read, expected);
    // The text is first written to this hidden neighbour, which must be gone after a successful
    // save.
    EXPECT_FALSE(fs::exists(home.root() + ".My Pad.lcpatch.saving"));

    // Loaded again after a change, the patch brings the saved value back to the sound.
    drive.Set(drive.GetDefault());
    vocal().LoadPatchForMode_UIThread(2, *read);
    // One block is processed between the load and the read, so that the DSP side has had its turn
    // to take the values over.
    std::vector<std::vector<float>> buffers(2);
    instance->processOnes(buffers, 512);
    const unsigned index = vocal().ParamIndex(String("Talkbox Mode Oscillator 2 Gain"));
    EXPECT_FLOAT_EQ(vocal().GetFloatParamValue(DSP::kDSPThread, index), saved);
    EXPECT_EQ(vocal().GetPatchTitleForMode(2), String("My Pad"));

    // Shown again, the page shows the element's title, not what was typed.
    patchName().setText(String("Typed"));
    panel->hide();
    panel->show();
    EXPECT_EQ(patchName().getText(), vocal().GetPatchTitleForMode(2));
}

TEST_F(Designer, CancelledOrImpossibleSavesWriteNothing)
{
    open(3);
    EXPECT_FALSE(panel->savePatch()) << "nothing scripted: the panel was cancelled";
    patchName().setText(String("Named"));
    const std::string nowhere = home.root() + "missing/folder/x.lcpatch";
    answerSavePath(nowhere);
    EXPECT_FALSE(panel->savePatch());
    EXPECT_FALSE(fs::exists(home.root() + "missing"));
    // A write that fails leaves the older patch of that name whole: here the file beside it that the
    // new text goes to first cannot be made.
    const std::string older = home.root() + "Kept.lcpatch";
    std::ofstream(older) << "an older patch";
    // A folder under the temporary file's name cannot be opened for writing, even by a user whom
    // file permissions would not stop.
    fs::create_directory(home.root() + ".Kept.lcpatch.saving");
    EXPECT_FALSE(panel->writePatch(String(older.c_str())));
    EXPECT_EQ(readText(older), "an older patch");
    patchName().setText(String());
    // Without a name the patch could never be loaded again: refused with a message, before any file panel,
    // and nothing is written.
    for (const bool throughPanel : {true, false}) {
        const std::string path = home.root() + "untitled.lcpatch";
        const std::size_t asked = system.getAskedQuestions().size();
        if (throughPanel) {
            // The path is queued although it should not be used: if the file panel were reached,
            // the save could go on and the check for the file would fail.
            answerSavePath(path);
            EXPECT_FALSE(panel->savePatch());
        } else {
            EXPECT_FALSE(panel->writePatch(String(path.c_str())));
        }
        EXPECT_FALSE(fs::exists(path));
        ASSERT_EQ(system.getAskedQuestions().size(), asked + 1) << throughPanel;
        EXPECT_EQ(system.getAskedQuestions().back().title, "Patch Not Saved");
        EXPECT_NE(system.getAskedQuestions().back().message.find("name"), std::string::npos);
    }
}

TEST_F(Designer, ApplyingTheLayoutAgainConnectsEachChildOnce)
{
    open(1);
    reapplyLayout(*panel);
    reapplyLayout(*panel);
    int refreshes = 0;
    auto& lfo = box("LFO Wavetable");
    const ScopedConnection counting = panel->visibilitySignal().connect([&](bool) { ++refreshes; });
    std::ofstream(folder + "late.wavetable") << "x";
    const std::size_t listed = lfo.getItems().size();
    panel->hide();
    EXPECT_EQ(lfo.getItems().size(), listed + 1);
    // A layout pass must not add to the connections of the one before. If the two extra passes
    // did, there would be 2 * 3 + 1 = 7.
    EXPECT_EQ(panel->visibilitySignal().connectionCount(), 3u) << "lists, title and this test";
    EXPECT_EQ(refreshes, 1);
}

} // namespace

namespace {

TEST_F(Designer, ALayoutWithoutSomeNamedChildrenSkipsWhatNeedsThem)
{
    open(1);
    // Deleted after the panel was wired, as the layout designer may do, and again laid out without them.
    for (const char* name : {"Patch Name", "LFO Wavetable", "Rescan Wavetables", "Oscillator 2 Wavetable"})
        delete panel->findChild(String(name));
    // This first round runs the handlers wired while the children existed; the round after
    // layoutLoaded() runs what is wired without them.
    panel->hide();
    panel->show();
    panel->layoutLoaded();
    panel->hide();
    panel->show();
    panel->refreshWavetableLists();
    const std::string path = home.root() + "plain.lcpatch";
    // Without the name field the sound is saved under the title it has, and loads again.
    ASSERT_TRUE(panel->writePatch(String(path.c_str())));
    const std::optional<SynthPatch::Patch> read = SynthPatch::Patch::Read(readText(path));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->title, vocal().GetPatchForMode(1).title);
}

} // namespace
