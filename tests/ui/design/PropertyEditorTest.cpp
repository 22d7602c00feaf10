/*
 * Tests the property sheet that edits the properties of the windows selected in the design aid.
 * The fixture opens the editor in a host window of its own, while the windows being edited live in
 * the design fixture's frame; the shared link is the aid, whose selection decides which rows the
 * editor lists. Tests select windows, change a row by a scripted click, a drop-down, the colour
 * picker or a menu item, and then read the property back from the window itself. The later tests
 * cover the strip that names, loads and saves layout files.
 */
#include "DesignFixture.h"

#include "base/PropertySerializer.h"
#include "controller/BoolParamMemory.h"
#include "controller/FloatParamMemory.h"
#include "controller/KeyValueCoding.h"
#include "ui/core/Color.h"
#include "ui/core/PropertyTypes.h"
#include "ui/design/PropertyEditor.h"
#include "ui/native/PopupMenu.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/ScrollView.h"
#include "ui/widgets/SimpleEdit.h"
#include "ui/widgets/SimplePushButton.h"
#include "ui/widgets/buttons/PushButton.h"
#include "ui/widgets/color/ColorPicker.h"
#include "ui/widgets/controls/Knob.h"
#include "ui/widgets/display/Text.h"

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace DesignTest;
using UI::PropertyEditor;

namespace {

enum class Shade : unsigned { Light = 0, Dark = 1 };
// Indexed by the enum's value, so the order must match Shade: entry 1 is the text shown for Dark.
const char* const kShadeNames[] = {"Light", "Dark"};

/// A key-value object for the key-path menu: one float parameter, one bool parameter, and a branch of bools.
class ParamTree final : public Controller::KeyValueCoding {
public:
    // std::any gives a value back only for the exact type put in, so each pointer is cast to its
    // base class first; a FloatParamMemory pointer stored as it is would not be found by a cast to
    // FloatParam. An unknown key yields an empty any. The pointers lead to members, so they are
    // good only as long as the tree lives.
    std::any ValueForKey(const String& key) override
    {
        if (key == String("gain"))
            return std::any(static_cast<Controller::FloatParam*>(&gain));
        if (key == String("bypass"))
            return std::any(static_cast<Controller::BoolParam*>(&bypass));
        if (key == String("switches"))
            return std::any(static_cast<Controller::KeyValueCoding*>(&switches));
        return {};
    }
    std::set<String> Keys() override { return {String("bypass"), String("gain"), String("switches")}; }

    struct Switches final : Controller::KeyValueCoding {
        // Answers with the same bool whatever the key, which is enough because Keys offers just
        // one.
        std::any ValueForKey(const String&) override { return std::any(static_cast<Controller::BoolParam*>(&on)); }
        std::set<String> Keys() override { return {String("on")}; }
        Controller::BoolParamMemory on{false};
    };

    Controller::FloatParamMemory gain{String("dB"), 0.0f, {-24.0f, 12.0f}};
    Controller::BoolParamMemory bypass{false};
    Switches switches;
};

class PropertyEditorTest : public DesignFixture {
protected:
    // The enum type is registered before any test adds a Shade property under that name. The aid
    // gets its live frame before the editor is made, since the editor is built on both the aid and
    // the host's frame. The final pump lets events queued by opening the windows run before a test
    // starts.
    PropertyEditorTest()
    {
        canvas->propertySerializer->RegisterNamedEnumType<Shade>(
            String("Shade"), array_ref<const char* const>(kShadeNames, 2));
        aid = canvas->showDesignAid();
        aid->setLiveFrame(frame);
        host = UI::Native::createHostWindow(canvas.get(), String("Property Editor Host Window"), nullptr, &settings);
        editor = dynamic_cast<PropertyEditor*>(
            UI::DesignAid::getTools().makePropertyEditor(*host->getFrame(), *aid).release());
        pump();
    }
    ~PropertyEditorTest() override
    {
        // release() in the constructor left this pointer to the fixture. The editor sits in the
        // host's frame, so it is deleted before the host goes.
        delete editor;
        host.reset();
    }

    Window* windowWith(const char* name, int count)
    {
        Window* window = panel(root, name, Rect(0, 9, 0, 9));
        // Count is the property most tests edit; its row is labelled "Count (Int)".
        window->AddProperty<int>(String("Count"), UI::PropertyType::kInt, count);
        return window;
    }
    void select(std::vector<Window*> windows) { aid->setSelectedWindows(windows); }
    std::vector<std::string> rows() const
    {
        std::vector<std::string> out;
        for (const String& name : editor->getRowNames())
            out.push_back(name.ToStdString());
        return out;
    }
    // Rows depend on the selection and are sorted by name, so tests look a row up after selecting
    // instead of fixing its number.
    unsigned rowOf(const char* name) const
    {
        const auto& names = editor->getRowNames();
        for (unsigned row = 0; row < names.size(); ++row)
            if (names[row] == String(name))
                return row;
        // A function that returns a value cannot use ASSERT, so a missing name records a failure
        // and falls back to row 0.
        ADD_FAILURE() << "no row " << name;
        return 0;
    }
    UI::Native::SystemHostWindow& editorHost() { return *dynamic_cast<UI::Native::SystemHostWindow*>(host.get()); }
    /// Types a value into a row's cell as the developer would: a click opens the inline editor, Enter commits.
    void commit(unsigned row, const std::string& text)
    {
        // The order matters here. Scrolling and showing come first, so that the cell is in view
        // and its rectangle, read afterwards, is where the click must land. The answer is queued
        // before the click because the click is what opens the inline editor that uses it.
        editor->getScrollView()->scrollToChild(editor->getValueCell(row));
        host->show(true);
        pump();
        Platform::ModalAnswer answer;
        answer.cancelled = false;
        answer.text = text;
        system.scriptAnswer(answer);
        const Rect cell = editor->getValueCell(row)->getAbsoluteRect();
        system.click(*editorHost().getNativeWindow(), cell.left + 3, cell.top + cell.height() / 2);
        pump();
    }
    std::string cellText(unsigned row) const { return editor->getValueCell(row)->getText().ToStdString(); }
    // Reads the window's own property and not the cell, so a test sees what was really written.
    static int count(const Window* window) { return window->GetValue<int>(String("Count")).m_val; }

    std::shared_ptr<UI::DesignAid> aid;
    std::unique_ptr<UI::Native::HostWindow> host;
    PropertyEditor* editor = nullptr;
};

TEST_F(PropertyEditorTest, WindowsThatDisagreeShowTheMarkerWhichIsNeverWrittenBack)
{
    Window* a = windowWith("A", 3);
    Window* b = windowWith("B", 5);
    a->AddProperty<int>(String("Only A"), UI::PropertyType::kInt, 1);
    b->AddProperty<int>(String("Only B"), UI::PropertyType::kInt, 1);
    select({a, b});

    // Only properties that every selected window has get a row, so each of the two extra
    // properties must be missing, whichever window comes first in the selection.
    const std::vector<std::string> listed = rows();
    EXPECT_NE(std::find(listed.begin(), listed.end(), "Count"), listed.end());
    EXPECT_EQ(std::find(listed.begin(), listed.end(), "Only A"), listed.end()) << "the second window lacks it";
    EXPECT_EQ(std::find(listed.begin(), listed.end(), "Only B"), listed.end()) << "the first window lacks it";
    const unsigned row = rowOf("Count");
    EXPECT_EQ(cellText(row), "[\xE2\x80\xA6]");
    EXPECT_EQ(editor->getLabelCell(row)->getText(), String("Count (Int)"));

    // Entering the marker unchanged stands for a user who opens the cell and presses Enter.
    // Written as a value it would wipe out the 3 and the 5; a real number such as 7 goes to both
    // windows.
    commit(row, "[\xE2\x80\xA6]");
    EXPECT_EQ(count(a), 3);
    EXPECT_EQ(count(b), 5);
    commit(row, "7");
    EXPECT_EQ(count(a), 7);
    EXPECT_EQ(count(b), 7);
    EXPECT_EQ(cellText(row), "7");
}

TEST_F(PropertyEditorTest, TheSelectionBoxChoosesOneWindowOrAll)
{
    Window* a = windowWith("A", 1);
    Window* b = windowWith("B", 2);
    Window* c = windowWith("C", 3);
    select({a, b, c});
    UI::ComboBox* box = editor->getSelectionBox();
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->getItems().front(), String("All selected windows (3)"));

    // Entry 0 stands for all selected windows and the windows follow in selection order, so entry
    // 2 is B. Commits then reach B alone, until entry 0 is chosen again.
    box->selectAndNotify(2);
    EXPECT_EQ(editor->getEditedWindows(), std::vector<Window*>{b});
    EXPECT_EQ(cellText(rowOf("Count")), "2");
    commit(rowOf("Count"), "9");
    EXPECT_EQ((std::vector<int>{count(a), count(b), count(c)}), (std::vector<int>{1, 9, 3}));

    box->selectAndNotify(0);
    commit(rowOf("Count"), "4");
    EXPECT_EQ((std::vector<int>{count(a), count(b), count(c)}), (std::vector<int>{4, 4, 4}));
}

TEST_F(PropertyEditorTest, ATextCommittedAfterTheSelectionChangedIsDropped)
{
    Window* a = windowWith("A", 1);
    Window* b = windowWith("B", 2);
    select({a});
    const unsigned row = rowOf("Count");
    // The edit starts on A; before it is committed the selection moves to B.
    aid->selectionChanged.connect(editor, [] {});
    // The steps of an edit are driven by hand, because commit() would click the cell and begin a
    // new edit on B. The editor has to remember that the edit began on A: the 8 must reach neither
    // window, and the cell must go back to showing B's value.
    editor->getValueCell(row)->editingStartedSignal().emit();
    select({b});
    editor->getValueCell(row)->setText(String("8"));
    editor->applyProperty(row, {});
    EXPECT_EQ(count(a), 1);
    EXPECT_EQ(count(b), 2);
    EXPECT_EQ(cellText(row), "2") << "the rows show the new selection";
}

TEST_F(PropertyEditorTest, AtMostSixtyFourRowsInNameOrderAndAnEnumGetsADropDown)
{
    Window* many = panel(root, "Many", Rect(0, 9, 0, 9));
    // Starting at 100 gives every name three digits, so order by text equals order by number. With
    // 70 ints and the enum there are more properties than the 64 rows allowed.
    for (int n = 0; n < 70; ++n)
        many->AddProperty<int>(String("P%1").Arg(n + 100), UI::PropertyType::kInt, n);
    many->AddProperty<Shade>(String("A Shade"), String("Shade"), Shade::Dark);
    select({many});
    const std::vector<std::string> listed = rows();
    ASSERT_EQ(listed.size(), 64u);
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
    // The enum was added last but its name sorts first, so it must be in row 0 and not among the
    // rows cut off.
    EXPECT_EQ(listed.front(), "A Shade");

    UI::ComboBox* shade = editor->getEnumBox(0);
    EXPECT_TRUE(editor->isRowWindowShown(shade));
    // An enum row shows its drop-down in place of the text cell; the two are never up together
    // here.
    EXPECT_FALSE(editor->isRowWindowShown(editor->getValueCell(0)));
    EXPECT_EQ(shade->getSelectedText(), String("Dark"));
    shade->selectAndNotify(0);
    EXPECT_EQ(many->GetValue<Shade>(String("A Shade")).m_val, Shade::Light);
}

TEST_F(PropertyEditorTest, ColourRowsGetASwatchOnlyWhenTheTextIsAColour)
{
    Window* w = panel(root, "Swatched", Rect(0, 9, 0, 9));
    w->AddProperty<unsigned>(String("Tint"), UI::PropertyType::kColor, 0xFF112233u);
    // This property is declared a colour but holds the text x, so the row is treated as a colour
    // until its text fails to parse. It must then lose the swatch and keep the text cell.
    w->AddProperty<String>(String("Broken Tint"), checked_value<String>(UI::PropertyType::kColor, true), String("x"));
    w->AddProperty<checked_value<unsigned>>(
        String("Maybe Tint"), UI::PropertyType::kCheckedColor, checked_value<unsigned>(0xFF445566u, true));
    select({w});
    EXPECT_TRUE(editor->isRowWindowShown(editor->getSwatch(rowOf("Tint"))));
    EXPECT_FALSE(editor->isRowWindowShown(editor->getSwatch(rowOf("Broken Tint")))) << "no colour to show";
    EXPECT_TRUE(editor->isRowWindowShown(editor->getValueCell(rowOf("Broken Tint"))));
    EXPECT_FALSE(editor->isRowWindowShown(editor->getSwatch(rowOf("Maybe Tint"))))
        << "an optional colour is plain text";
    EXPECT_TRUE(editor->hasExtraColumn());
}

TEST_F(PropertyEditorTest, CancellingThePickerRestoresTheColourFromBeforeTheEdit)
{
    Window* w = panel(root, "Tinted", Rect(0, 9, 0, 9));
    w->AddProperty<unsigned>(String("Tint"), UI::PropertyType::kColor, 0xFF112233u);
    select({w});
    UI::ColorPicker* picker = editor->getColorPicker();
    ASSERT_NE(picker, nullptr);
    editor->editColor(rowOf("Tint"));
    EXPECT_TRUE(editor->isColorEditing());
    // Each step writes straight to the window, so three values pass through the property.
    // Cancelling has to go back to 0xFF112233, the value from before the first step, and not to
    // the step before the last.
    for (unsigned colour : {0xFFFF0000u, 0x8000FF00u, 0xFF0000FFu})
        picker->applyColor(colour, true);
    EXPECT_EQ(w->GetValue<unsigned>(String("Tint")).m_val, 0xFF0000FFu) << "the picker writes as it moves";
    picker->rejectedSignal().emit();
    EXPECT_EQ(w->GetValue<unsigned>(String("Tint")).m_val, 0xFF112233u);
    EXPECT_FALSE(editor->isColorEditing());
}

TEST_F(PropertyEditorTest, ThePickerNeverWritesIntoWindowsItWasNotOpenedFor)
{
    Window* first = panel(root, "First", Rect(0, 9, 0, 9));
    first->AddProperty<unsigned>(String("Tint"), UI::PropertyType::kColor, 0xFF112233u);
    Window* second = panel(root, "Second", Rect(0, 9, 0, 9));
    second->AddProperty<unsigned>(String("Tint"), UI::PropertyType::kColor, 0xFFABCDEFu);

    select({second});
    // No picker edit has begun, so there is no remembered colour to put back. A cancel that wrote
    // anyway would overwrite the tint of whatever is selected.
    editor->onPickerCancelled();
    EXPECT_EQ(second->GetValue<unsigned>(String("Tint")).m_val, 0xFFABCDEFu) << "no edit was active";

    select({first});
    editor->editColor(rowOf("Tint"));
    editor->getColorPicker()->applyColor(0xFF00FF00u, true);
    // Changing the selection ends the edit. The picker may still send colours, a cancel or an
    // accept afterwards, and none of them may touch either window.
    select({second});
    EXPECT_FALSE(editor->isColorEditing());
    editor->getColorPicker()->applyColor(0xFFFF00FFu, true);
    editor->onPickerCancelled();
    editor->onPickerAccepted();
    EXPECT_EQ(second->GetValue<unsigned>(String("Tint")).m_val, 0xFFABCDEFu);
    // First keeps the last colour written while it was being edited; moving the selection away
    // does not roll it back.
    EXPECT_EQ(first->GetValue<unsigned>(String("Tint")).m_val, 0xFF00FF00u);
}

TEST_F(PropertyEditorTest, KeyPathMenuOffersOnlyKeysOfTheTypeTheControlTakes)
{
    ParamTree tree;
    // The tree is registered as a KeyValueCoding pointer under the name rig, which becomes the
    // first part of the paths offered and the text of the submenu looked up below.
    canvas->addKeyValue(String("rig"), static_cast<Controller::KeyValueCoding*>(&tree));
    auto* knob = new UI::Knob(frame, root, String("Knob"), String("Gain"), 1);
    select({knob});
    const unsigned row = rowOf("Controller Key Path");
    std::shared_ptr<UI::Native::PopupMenu> menu = editor->buildKeyPathMenu(canvas.get(), row, String());
    ASSERT_NE(menu, nullptr);
    std::shared_ptr<UI::Native::PopupMenu> rig;
    // The menu may hold other entries as well, so the submenu is found by its text and not by
    // position.
    for (const auto& item : menu->getItems())
        if (item.text == String("rig"))
            rig = item.submenu;
    ASSERT_NE(rig, nullptr);
    std::vector<std::string> offered;
    for (const auto& item : rig->getItems())
        offered.push_back(item.text.ToStdString());
    // A knob takes a float parameter, so bypass is dropped for its type. The branch switches is
    // dropped as a whole, since nothing below it would fit either.
    EXPECT_EQ(offered, std::vector<std::string>{"gain"}) << "a bool and a branch of bools are left out";

    // Emitting the item's signal stands for choosing it. That must store the full path from the
    // registered name down, rig.gain, and also connect the knob to the parameter itself, which the
    // pointer comparison checks.
    rig->getItems().front().signal->emit();
    EXPECT_EQ(knob->GetValue<String>(String("Controller Key Path")).m_val, String("rig.gain"));
    EXPECT_EQ(knob->getController(), &tree.gain);
}

TEST_F(PropertyEditorTest, EmptySelectionShowsAnEmptySheetWithoutTheNotice)
{
    select({});
    EXPECT_TRUE(rows().empty());
    // An empty selection is not the same as a window without editable properties: the sheet stays
    // visible with no rows, and the notice stays hidden.
    EXPECT_TRUE(editor->getScrollView()->isVisible());
    EXPECT_FALSE(editor->findChild(String("No Editable Properties Text"))->isVisible());
    EXPECT_EQ(dynamic_cast<UI::Text*>(editor->findChild(String("Selected Window Text")))->getText(),
        String("No windows selected"));
}

TEST_F(PropertyEditorTest, OpensWithTheLayoutRowWholeAndADozenRowsInView)
{
    // The layout row's controls keep their places whatever the width, so a window narrower than the row cuts
    // the key field's buttons off; and a sheet a few rows tall hides most of what a selected window holds.
    const Rect whole = editor->getAbsoluteRect();
    auto* label = dynamic_cast<UI::Text*>(editor->findChild(String("Layout Edit Text")));
    ASSERT_NE(label, nullptr);
    // Measures the text and not the label's window, because the window's width says nothing about
    // where the words end. Edges are inclusive, hence the 1 taken off.
    const int labelRight = label->getAbsoluteRect().left + label->measureWidth(label->getText()) - 1;
    EXPECT_LT(labelRight, editor->findChild(String("Layout Key Edit"))->getAbsoluteRect().left)
        << "the key field covers its label";
    for (const char* name : {"Layout Key Edit", "Layout Browse Button", "Load Layout Button", "Save Layout Button"})
        EXPECT_LE(editor->findChild(String(name))->getAbsoluteRect().right, whole.right)
            << name << " is cut at the window's edge, " << whole.width() << " wide";
    // The height is compared in whole rows of kRowHeight, so the requirement holds if the row
    // height changes.
    const Rect sheet = editor->getScrollView()->getAbsoluteRect();
    EXPECT_LE(sheet.bottom, whole.bottom);
    EXPECT_GE(sheet.height(), 12 * PropertyEditor::kRowHeight)
        << sheet.height() / PropertyEditor::kRowHeight << " rows in view";
}

// ---- the layout strip ------------------------------------------------------------------------------

TEST_F(PropertyEditorTest, ChosenLayoutFilesBecomeKeys)
{
    struct Case {
        const char* chosen;
        const char* initial;
        const char* base;
        const char* key;
    };
    // The extension always goes. Below the initial folder, the base and UI/Layout are cut as well:
    // with base Skin/, the second path leaves just Main. A path outside that folder loses only its
    // leading slash. The last case has no initial folder but contains the base as a folder, so
    // everything up to and including Skin is cut and Layouts/Main remains.
    for (const Case& c : {Case{"/Dev/Res/UI/Layout/Panels/Main.layout", "/Dev/Res/", "", "Panels/Main"},
             Case{"/Dev/Res/Skin/UI/Layout/Main.layout", "/Dev/Res/", "Skin/", "Main"},
             Case{"/Elsewhere/Main.layout", "/Dev/Res/", "", "Elsewhere/Main"},
             Case{"/Elsewhere/Main.layout", "", "", "Elsewhere/Main"},
             Case{"/opt/Skin/Layouts/Main.layout", "", "Skin", "Layouts/Main"}})
        EXPECT_EQ(
            PropertyEditor::layoutKeyForFile(String(c.chosen), String(c.initial), String(c.base), String("UI/Layout")),
            String(c.key))
            << c.chosen;
}

TEST_F(PropertyEditorTest, ParentAndSaveModeReadOuts)
{
    Window* group = panel(root, "Group", Rect(0, 99, 0, 99));
    Window* inside = panel(group, "Inside", Rect(0, 9, 0, 9));
    Window* beside = panel(root, "Beside", Rect(0, 9, 0, 9));
    auto* parentButton = dynamic_cast<UI::SimplePushButton*>(editor->findChild(String("Parent Text")));
    auto* readout = dynamic_cast<UI::Text*>(editor->findChild(String("Dynamic Layout Text")));
    Window* reparent = editor->findChild(String("Reparent Button"));
    Window* keyEdit = editor->findChild(String("Layout Key Edit"));

    // Inside has Group as its parent and Beside has the root, so there is no single parent to name
    // or select. The key field is disabled too, since one key cannot serve two windows.
    select({inside, beside});
    EXPECT_EQ(parentButton->getCaptionText(), String("Multiple parents"));
    EXPECT_FALSE(parentButton->isEnabled());
    EXPECT_FALSE(keyEdit->isEnabled());
    EXPECT_EQ(editor->getSaveToolTip(), String("Cannot Save layout with multiple windows selected"));

    select({root});
    EXPECT_EQ(parentButton->getCaptionText(), String("Select Parent: none"));
    // The signal is emitted directly, so the handler itself has to cope with a window that has no
    // parent.
    parentButton->clickedSignal().emit();
    EXPECT_FALSE(session().isSelected(group)) << "a top-level window has no parent to select";

    inside->setDynamicLayout(Window::DynamicLayout::Full);
    select({inside});
    EXPECT_EQ(readout->getText(), String("Dynamic layout: Save : Created From Layout"));
    EXPECT_TRUE(reparent->isEnabled());
    // The same click with Inside selected moves the selection up to Group.
    parentButton->clickedSignal().emit();
    EXPECT_TRUE(session().isSelected(group));

    // A window made directly, not from a layout, saves only its children and cannot be reparented,
    // so the button that was enabled for Inside must now be off.
    auto* plain = new Window(frame, root, String("Plain"));
    select({plain});
    EXPECT_EQ(readout->getText(), String("Dynamic layout: Save children only"));
    EXPECT_FALSE(reparent->isEnabled());
}

TEST_F(PropertyEditorTest, SavingWritesTheNearestKeyedAncestorAndRefusesKeysThatLeaveTheFolder)
{
    namespace fs = std::filesystem;
    const std::string folder = home.root() + "override/";
    fs::create_directories(folder + "UI/Layout");
    Util::Resources::Instance().SetOverrideFolder({String(folder), true});
    // The editor was built in the fixture's constructor, before this folder was set, so it has to
    // be told that the folder changed.
    aid->overrideFolderChanged.emit();

    Window* group = panel(root, "Group", Rect(0, 99, 0, 99));
    Window* inside = panel(group, "Inside", Rect(5, 14, 5, 14));
    select({group});
    auto* keyEdit = dynamic_cast<UI::SimpleEdit*>(editor->findChild(String("Layout Key Edit")));
    // Follows the order of a user's edit: the start signal, then the text, then Enter. Entering a
    // key also turns the window into a sublayout, which is what enables saving.
    keyEdit->editingStartedSignal().emit();
    keyEdit->setText(String("Panels/Group"));
    keyEdit->textEnteredSignal().emit();
    EXPECT_EQ(group->getLayoutKey(), String("Panels/Group"));
    EXPECT_EQ(group->getDynamicLayout(), Window::DynamicLayout::SubLayout);
    EXPECT_TRUE(editor->findChild(String("Save Layout Button"))->isEnabled());

    fs::create_directories(folder + "UI/Layout/Panels");
    select({inside});
    // Inside has had no key entered, so the save climbs to Group and writes the file under Group's
    // key. The Panels folder was created beforehand to give that file a place.
    editor->saveLayout();
    EXPECT_TRUE(fs::exists(folder + "UI/Layout/Panels/Group.layout")) << "the parent's file, not the window's";

    // The key is set on the window directly, past the edit field, so the refusal has to come from
    // the save. Two steps up from UI/Layout lead to the override folder itself, the first place
    // checked below; the second check looks one level higher.
    group->setLayoutKey(String("../../Escaped"));
    select({inside});
    editor->saveLayout();
    EXPECT_FALSE(fs::exists(folder + "Escaped.layout"));
    EXPECT_FALSE(fs::exists(home.root() + "Escaped.layout"));

    select({group});
    keyEdit->editingStartedSignal().emit();
    // An empty key undoes the sublayout: the window is saved in full with its parent again, and
    // with no file of its own there is nothing to load or save, so both buttons go off.
    keyEdit->setText(String());
    keyEdit->textEnteredSignal().emit();
    EXPECT_EQ(group->getDynamicLayout(), Window::DynamicLayout::Full);
    EXPECT_FALSE(editor->findChild(String("Save Layout Button"))->isEnabled());
    EXPECT_FALSE(editor->findChild(String("Load Layout Button"))->isEnabled());
}

} // namespace
