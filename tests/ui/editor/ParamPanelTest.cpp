/*
 * Builds a small DSP set, a host parameter list and a settings store, puts a ParamPanel over them
 * and drives it by calling its handlers directly. Tests change a row, then read the result back
 * from the widgets' own text through the fixture's helpers. A row is addressed by its index, which
 * stays valid through edits because a new order renumbers rows without moving them. Modal
 * questions and the in-place editor take scripted answers, which must be queued before the call
 * that asks.
 */
#include "support/TestElementHost.h"
#include "support/TestTransform.h"

#include "base/ConfigFile.h"
#include "dsp/framework/DSPSetImpl.h"
#include "dsp/framework/ElementDispatcher.h"
#include "plugin/ParamSetImpl.h"
#include "preset/PresetDSPInterfaceBase.h"
#include "preset/PresetMetadataBase.h"
#include "ui/core/Frame.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/MemoryDrawContext.h"
#include "ui/editor/ParamPanel.h"
#include "ui/editor/ParamPanelHostWindow.h"
#include "ui/native/HostWindowBase.h"
#include "ui/widgets/PictureFile.h"
#include "ui/widgets/SimpleComboBox.h"
#include "ui/widgets/SimplePushButton.h"
#include "ui/widgets/WidgetTestHost.h"
#include "ui/widgets/display/ListBox.h"
#include "ui/widgets/display/MultiText.h"
#include "ui/widgets/display/Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using UI::ParamPanel;

namespace {

/// An element whose state goes beyond its one parameter.
class StatefulElement final : public DSP::ElementDispatcher {
public:
    StatefulElement(DSP::ElementHost* host, float sampleRate, DSP::ChannelConfig config)
        : DSP::ElementDispatcher(host, String("Stateful Element"), sampleRate, config)
    {
        RegisterFloatParam(0, "Depth", {0.0f, 1.0f}, 0.5f, &depth);
        CompleteParamRegistration();
    }
    // Gives the element a second row in the panel, of type ExtraBytes and without a parameter
    // name, listed after Depth.
    bool HasExtraState() override { return true; }
    float depth = 0.5f;

protected:
    void processInPlace(unsigned int, float* const*) override { }
};

/// "Amp" and "Tone" (five parameters each, "Remembered" kept in the settings) and "Store" with extra state,
/// filed under two preset categories; the host sees four of the parameters, in an order of its own.
class PanelSet final : public DSP::DSPSetImpl {
public:
    explicit PanelSet(DSP::ElementHost* host)
        : DSP::DSPSetImpl(host)
    {
        SetAudioConfiguration(48000.0f, DSP::ChannelConfig{});
        // Added out of byte order, so the boxes show that sorting takes place: Colour ends up at
        // index 0, Levels at 1 and "< empty >" at 2.
        metadata.addCategory(String("Levels"));
        metadata.addCategory(String("Colour"));
        metadata.setParamEntry(String("Amp"), String("Gain"), checked_value<String>(String("Levels")));
        metadata.setParamEntry(String("Tone"), String("Shape"), checked_value<String>(String("Colour")));
        // No category called Unknown was added, so this row has to show "< empty >" and export an
        // empty category field.
        metadata.setParamEntry(String("Tone"), String("Gain"), checked_value<String>(String("Unknown")));
        metadata.setElementEntry(String("Store"), checked_value<String>(String("Colour")));
        presets = std::make_unique<Preset::PresetDSPSetInterface>(*this, metadata);
    }
    void SetAudioConfiguration(float sampleRate, DSP::ChannelConfig config) override
    {
        for (const char* key : {"Amp", "Tone"})
            AddElement(String(key),
                std::make_shared<TestSupport::TestGainElement>(GetHost(), String(key), sampleRate, config));
        AddElement(String("Store"), std::make_shared<StatefulElement>(GetHost(), sampleRate, config));
    }
    Preset::PresetDSPSetInterface* GetPresetDSPInterface() override { return presets.get(); }

    Preset::PresetMetadataBase metadata;
    // Declared after metadata, so it is destroyed before the object it was built on.
    std::unique_ptr<Preset::PresetDSPSetInterface> presets;
};

// Member order matters: the element host is built before the set that uses it. The panel is a raw
// pointer deleted in the destructor body, while the set, the parameter list, the settings and the
// base class's frame are still alive.
class ParamPanelTest : public WidgetTest::HeadlessWidgetHost {
protected:
    ParamPanelTest()
    {
        // The host's order differs from the rows' order on purpose.
        for (const auto& [name, element, param] : {std::tuple{"Tone Shape", "Tone", "Shape"},
                 {"Amp Gain", "Amp", "Gain"}, {"Amp Mute", "Amp", "Mute"}, {"Tone Gain", "Tone", "Gain"}})
            params.GetAutomatableParams().push_back(entry(name, element, param));
        // Made after the list is filled, because the rows take their opening order from it: Tone
        // Shape 1, Amp Gain 2, Amp Mute 3 and Tone Gain 4.
        panel = new ParamPanel(frame.get(), nullptr, &set, &params, &settings);
    }
    ~ParamPanelTest() override { delete panel; }

    DSP::ParamSetEntry entry(const char* name, const char* element, const char* param)
    {
        return {String(name), 0, set.GetElement(String(element))->GetParamMap().at(String(param))};
    }
    /// The row of an element's parameter ("Amp", "Gain"), or of its extra state (param empty).
    unsigned row(const char* element, const char* param = "") const
    {
        // With param left empty the search is for the extra-state row, so row("Store") gives 6,
        // the ExtraBytes row, and passes over Depth at 5.
        const auto& rows = panel->getRows();
        for (unsigned i = 0; i < rows.size(); ++i)
            if (rows[i].elementIdText->getText() == element
                && (rows[i].isExtraBytes ? std::string(param).empty() : rows[i].paramIdText->getText() == param))
                return i;
        // Records the failure without stopping the test; row 0 gives the caller an index to go on
        // with.
        ADD_FAILURE() << "no row " << element << " " << param;
        return 0;
    }
    std::string order(unsigned r) const { return panel->getRows()[r].orderText->getText().c_str(); }
    std::string caption(unsigned r) const { return panel->getRows()[r].serializationButton->getCaptionText().c_str(); }
    std::vector<std::string> listed() const
    {
        std::vector<std::string> items;
        for (const String& item : panel->getAutomatableList()->getItemTexts())
            items.push_back(item.c_str());
        return items;
    }
    std::string differences() const { return panel->getDifferenceText()->getText().c_str(); }

    TestSupport::TestElementHost elements;
    PanelSet set{&elements};
    DSP::ParamSetImpl params;
    Util::ConfigFile settings{String("com.halvorn.test.ParamPanel")};
    ParamPanel* panel = nullptr;
};

} // namespace

TEST_F(ParamPanelTest, ListsEveryParameterInNameOrderWithTheHostsOrdersAndCategories)
{
    const auto& rows = panel->getRows();
    std::vector<std::string> names;
    for (const auto& r : rows)
        names.push_back(std::string(r.elementIdText->getText().c_str()) + "/"
            + (r.isExtraBytes ? "*" : r.paramIdText->getText().c_str()) + "/" + r.typeText->getText().c_str());
    EXPECT_EQ(names,
        (std::vector<std::string>{"Amp/Gain/Float", "Amp/Latency/Float", "Amp/Mute/Bool", "Amp/Remembered/Float",
            "Amp/Shape/Enum", "Store/Depth/Float", "Store/*/ExtraBytes", "Tone/Gain/Float", "Tone/Latency/Float",
            "Tone/Mute/Bool", "Tone/Remembered/Float", "Tone/Shape/Enum"}));

    // Each automated row opens at its position in the host's list, so an unedited export keeps the host's indices.
    EXPECT_EQ(order(row("Tone", "Shape")), "1");
    EXPECT_EQ(order(row("Amp", "Gain")), "2");
    EXPECT_EQ(order(row("Amp", "Mute")), "3");
    EXPECT_EQ(order(row("Tone", "Gain")), "4");
    EXPECT_EQ(order(row("Amp", "Latency")), "");
    EXPECT_EQ(panel->getAutomationCount(), 4);
    EXPECT_EQ(listed(), (std::vector<std::string>{"1  Tone Shape", "2  Amp Gain", "3  Amp Mute", "4  Tone Gain"}));
    EXPECT_EQ(caption(row("Amp", "Remembered")), "Config File");
    EXPECT_FALSE(rows[row("Amp", "Remembered")].categoryComboBox->isVisible());
    EXPECT_TRUE(rows[row("Amp", "Latency")].notAutomatableText->isVisible());

    // Categories in byte order, then "< empty >"; unknown names and unfiled parameters show it.
    EXPECT_EQ(panel->getEmptyCategory(), 2u);
    EXPECT_EQ(rows[row("Amp", "Gain")].categoryComboBox->getSelectedText(), String("Levels"));
    EXPECT_EQ(rows[row("Tone", "Shape")].categoryComboBox->getSelectedText(), String("Colour"));
    EXPECT_EQ(rows[row("Tone", "Gain")].categoryComboBox->getSelectedText(), String("< empty >"));
    EXPECT_EQ(rows[row("Store")].categoryComboBox->getSelectedText(), String("Colour"));
    EXPECT_EQ(differences(), "");
}

TEST_F(ParamPanelTest, SteppingTheKindKeepsTheOrderDenseAndCountsWhatDiffers)
{
    const unsigned gain = row("Amp", "Gain");
    // Steps the kind from Session to Config File, which takes the row out of the automation list.
    // The rows behind it close the gap: Amp Mute goes from 3 to 2 and Tone Gain from 4 to 3, while
    // Tone Shape stays at 1.
    panel->onSerializationClicked(gain, true);
    EXPECT_EQ(caption(gain), "Config File");
    EXPECT_EQ(order(gain), "");
    EXPECT_EQ(panel->getAutomationCount(), 3);
    EXPECT_EQ(order(row("Amp", "Mute")), "2");
    EXPECT_EQ(order(row("Tone", "Gain")), "3");
    EXPECT_EQ(order(row("Tone", "Shape")), "1");
    const auto& r = panel->getRows()[gain];
    EXPECT_FALSE(r.automationNameText->isVisible());
    EXPECT_FALSE(r.categoryComboBox->isVisible());
    EXPECT_EQ(r.serializationButton->GetValue<unsigned>(String("Color")).m_val, ParamPanel::kChangedColour);
    // The changed kind counts once; losing the order along with it adds nothing.
    EXPECT_EQ(panel->getRows()[gain].differences, 1);
    EXPECT_EQ(differences(), "3 differences") << "its kind, and the orders of the two rows that moved up";

    // Back to "Session" by the other button: appended at the end, so its order still differs.
    panel->onSerializationClicked(gain, false);
    EXPECT_EQ(caption(gain), "Session");
    EXPECT_EQ(order(gain), "4");
    // The kind matches again, so what differs is the order, 4 against the opening 2. Amp Mute and
    // Tone Gain are still at 2 and 3 instead of 3 and 4, which makes three in all.
    EXPECT_EQ(panel->getRows()[gain].differences, 1);
    EXPECT_EQ(differences(), "3 differences");

    // Moving the row to position 2 pushes the rows at 2 and 3 down to 3 and 4, which restores the
    // opening order and clears the count.
    panel->setOrderFromEdit(gain, String("2"));
    EXPECT_EQ(order(gain), "2");
    EXPECT_EQ(order(row("Amp", "Mute")), "3");
    EXPECT_EQ(order(row("Tone", "Gain")), "4");
    EXPECT_EQ(differences(), "");
    EXPECT_EQ(listed(), (std::vector<std::string>{"1  Tone Shape", "2  Amp Gain", "3  Amp Mute", "4  Tone Gain"}));

    // Numbers outside the list are clamped to its ends: 0 becomes 1 and 99 becomes 4. Text that is
    // no number leaves the row at 4, where the entry before put it.
    for (const auto& [typed, wanted] : {std::pair{"0", "1"}, {"99", "4"}, {"two", "4"}}) {
        panel->setOrderFromEdit(gain, String(typed));
        EXPECT_EQ(order(gain), wanted) << typed;
    }
    // The same through the editor in place; a cancelled edit changes nothing.
    answerEditor("1");
    panel->onOrderDoubleClicked(gain);
    EXPECT_EQ(order(gain), "1");
    answerEditor(nullptr);
    panel->onOrderDoubleClicked(gain);
    EXPECT_EQ(order(gain), "1");
    answerEditor("Level");
    panel->onAutomationNameDoubleClicked(gain);
    EXPECT_EQ(panel->getRows()[gain].automationNameText->getText(), String("Level"));

    panel->reset();
    EXPECT_EQ(order(gain), "2");
    EXPECT_EQ(differences(), "");
}

TEST_F(ParamPanelTest, NamingARowAutomatesItAndClearingTheNameRemovesIt)
{
    const unsigned latency = row("Amp", "Latency");
    // Naming a row that was not automated appends it, so it gets 5 after the four opening entries.
    // The other orders stay put, so both differences come from this row: its name and its order.
    panel->setAutomationNameFromEdit(latency, String("Amp Latency"));
    EXPECT_EQ(order(latency), "5");
    EXPECT_FALSE(panel->getRows()[latency].notAutomatableText->isVisible());
    EXPECT_EQ(listed().back(), "5  Amp Latency");
    EXPECT_EQ(differences(), "2 differences");

    const unsigned shape = row("Tone", "Shape");
    // An empty name takes the row out of the list. Tone Shape held position 1, so the others move
    // up: Amp Gain from 2 to 1, and the newly added Amp Latency from 5 to 4.
    panel->setAutomationNameFromEdit(shape, String());
    EXPECT_EQ(order(shape), "");
    EXPECT_TRUE(panel->getRows()[shape].notAutomatableText->isVisible());
    EXPECT_EQ(order(row("Amp", "Gain")), "1");
    EXPECT_EQ(order(latency), "4");

    // A category picked and put back counts, then stops counting.
    const auto& combo = *panel->getRows()[row("Amp", "Mute")].categoryComboBox;
    const_cast<UI::SimpleComboBox&>(combo).selectAndNotify(0);
    EXPECT_EQ(combo.getSelectedText(), String("Colour"));
    const std::string withCategory = differences();
    // Index 2 is "< empty >", which Amp Mute opened with because the metadata has no entry for it.
    const_cast<UI::SimpleComboBox&>(combo).selectAndNotify(2);
    EXPECT_NE(withCategory, differences());

    panel->reset();
    EXPECT_EQ(order(shape), "1");
    EXPECT_EQ(order(latency), "");
    EXPECT_EQ(panel->getAutomationCount(), 4);
    EXPECT_EQ(differences(), "");
}

TEST_F(ParamPanelTest, ExportsSevenFieldsARowAndAsksBeforeReplacingAFile)
{
    panel->onSerializationClicked(row("Amp", "Latency"), true);
    const std::string text = panel->exportText().c_str();
    std::vector<std::string> lines;
    // Collects lines that end in a newline, so a last line without one would be missing and the
    // count below would fail.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    ASSERT_EQ(lines.size(), panel->getRows().size());
    // The fields are element, parameter, type, kind, order, automation name and category. Lines
    // are found by row index, so the table must follow the rows and not the automation order.
    EXPECT_EQ(lines[row("Amp", "Gain")], "Amp\tGain\tFloat\t0\t2\tAmp Gain\tLevels");
    EXPECT_EQ(lines[row("Amp", "Latency")], "Amp\tLatency\tFloat\t1\t\t\t");
    EXPECT_EQ(lines[row("Amp", "Shape")], "Amp\tShape\tEnum\t0\t\t\t");
    EXPECT_EQ(lines[row("Store")], "Store\t\tExtraBytes\t0\t\t\tColour");
    // A row showing "< empty >" exports an empty last field, not that caption.
    EXPECT_EQ(lines[row("Tone", "Gain")], "Tone\tGain\tFloat\t0\t4\tTone Gain\t");

    for (const auto& [chosen, wanted] :
        {std::pair{"/a/b/list", "/a/b/list.paramsettings"}, {"/a/b/LIST.ParamSettings", "/a/b/LIST.ParamSettings"}})
        EXPECT_EQ(ParamPanel::withExtension(String(chosen)), String(wanted)) << chosen;

    // Through the save panel: the extension is added, an existing file is replaced only on Yes.
    const std::string path = home.tempFolder() + "exported.paramsettings";
    // The existing file has the extension while the scripted path lacks it, so the clash appears
    // once the extension has been added.
    ASSERT_TRUE(TestSupport::writeFile(path, "kept"));
    Platform::ModalAnswer save;
    save.cancelled = false;
    save.paths = {home.tempFolder() + "exported"};
    // The save panel confirms the replacement itself ("No", "Yes"), then the panel asks ("Yes", "No").
    Platform::ModalAnswer replace;
    replace.cancelled = false;
    replace.choice = 1;
    // The same answer accepts and then refuses: index 1 is "Yes" in the first question and "No" in
    // the second, which lists its buttons the other way round.
    Platform::ModalAnswer no = replace;
    system.scriptAnswer(save);
    system.scriptAnswer(replace);
    system.scriptAnswer(no);
    panel->exportToFile();
    EXPECT_EQ(TestSupport::readFile(path), "kept");
    bool asked = false;
    // Each alert overwrites the result, so the last one in the list decides.
    for (const Platform::ModalRequest& request : system.getAskedQuestions())
        if (request.kind == Platform::ModalRequest::Kind::Alert)
            asked = request.message.find("The file exported.paramsettings already exists") != std::string::npos;
    EXPECT_TRUE(asked);

    Platform::ModalAnswer yes = no;
    yes.choice = 0;
    system.scriptAnswer(save);
    system.scriptAnswer(replace);
    system.scriptAnswer(yes);
    panel->exportToFile();
    EXPECT_EQ(TestSupport::readFile(path), text);
    // The sibling that the table is written to before it takes the target's place.
    const std::string beside = home.tempFolder() + ".exported.paramsettings.saving";
    EXPECT_FALSE(std::filesystem::exists(beside)) << "nothing is left beside it";

    EXPECT_TRUE(panel->writeTable(String(home.tempFolder() + "direct.paramsettings")));
    EXPECT_EQ(TestSupport::readFile(home.tempFolder() + "direct.paramsettings"), text);
    // A file that cannot be written leaves the old one whole.
    EXPECT_FALSE(panel->writeTable(String(home.tempFolder() + "missing/folder/list.paramsettings")));
    // Nor does a write that fails beside an existing table: the file the text goes to first cannot be made.
    ASSERT_TRUE(TestSupport::writeFile(path, "an older table"));
    // A directory under the sibling's name keeps that file from being created, so the write fails
    // before the target is touched.
    ASSERT_TRUE(std::filesystem::create_directory(beside));
    EXPECT_FALSE(panel->writeTable(String(path)));
    EXPECT_EQ(TestSupport::readFile(path), "an older table");
}

TEST_F(ParamPanelTest, DrawsItsColumnsAndLaysItsChildrenOut)
{
    panel->setRect(0, 0, 900, 510);
    EXPECT_EQ(panel->getAutomatableList()->getRect().left, 700);
    EXPECT_EQ(panel->getAutomatableList()->getWidth(), 200);
    // The bottom edge is inclusive: with a margin of 10 in a height of 510, the button's last
    // pixel row is 499.
    EXPECT_EQ(panel->getResetButton()->getRect().bottom, 510 - 10 - 1);
    EXPECT_EQ(panel->getExportButton()->getRect().left, panel->getResetButton()->getRect().right + 21);
    drawWindow(*panel);
    const auto texts = host->context.of("text");
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front().text, "Element ID");
    EXPECT_EQ(host->context.of("fill").front().colour, ParamPanel::kBackgroundColour);

    panel->onSerializationClicked(row("Amp", "Gain"), true);
    UI::MemoryDrawContext picture(String("panel"));
    picture.resize(UI::Size(900, 510), 1.0f);
    UI::Window::paintWindow(picture, panel);
    const auto bits = picture.copyToBitmap();
    ASSERT_TRUE(bits);
    // Column 695 lies just left of the list, which starts at 700. The mask drops the top byte and
    // compares the three colour bytes.
    EXPECT_EQ(bits->row(300)[695] & 0xFFFFFFu, ParamPanel::kBackgroundColour & 0xFFFFFFu);
    WidgetTest::savePicture(*bits, "param-panel");
}

TEST_F(ParamPanelTest, TheConsolesWindowShowsOnePanelAndKeepsItsEditsAcrossClosing)
{
    ConsoleCommand::ParamPanelStyle style;
    for (int flag : {1, 2, 4, 5})
        style.flags[flag] = true;
    style.minimumWidth = 400;
    style.minimumHeight = 300;
    auto window = UI::ParamPanelHostWindow::create(canvas.get(), nullptr, style, set, params, settings);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->getPanel(), nullptr);
    EXPECT_EQ(window->getHostWindow()->getFrame()->getRootWindow(), window->getPanel());
    EXPECT_FALSE(window->isOpen());

    ConsoleCommand::ParamPanelWindow::OpenRequest request;
    request.title = "Param Panel";
    request.left = 100;
    request.right = 899;
    request.top = 100;
    request.bottom = 699;
    window->open(request);
    EXPECT_TRUE(window->isOpen());
    // Kept to tell after reopening whether the same panel is still there; a rebuilt one would have
    // lost the edit to row 0, Amp Gain.
    UI::ParamPanel* shown = window->getPanel();
    shown->onSerializationClicked(0, true);

    window->close();
    EXPECT_FALSE(window->isOpen());
    window->open(request);
    EXPECT_TRUE(window->isOpen());
    EXPECT_EQ(window->getPanel(), shown);
    EXPECT_EQ(shown->getRows()[0].serializationButton->getCaptionText(), String("Config File"));
    window.reset();
    // Lets anything still queued run while the set and the other objects given to the window
    // exist.
    pump();
}
