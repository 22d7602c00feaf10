/*
 * Exercises the palette editor against a small known palette: how entries are listed and selected,
 * how edits reach the canvas, and how reset, save, load, eyedropper and export behave. SetUp()
 * installs the palette before opening the editor, because the values present at opening are the
 * ones reset goes back to. Edits through parameters or picked colours change the canvas's live
 * palette at once, while save() puts them in the canvas's config file. The tests therefore read
 * results from the canvas and, for saving, from that file.
 */
#include "DesignFixture.h"

#include "base/Clipboard.h"
#include "controller/BoolParamMemory.h"
#include "controller/FloatParamMemory.h"
#include "ui/core/Palette.h"
#include "ui/design/PaletteEditor.h"
#include "ui/widgets/SimpleEdit.h"
#include "ui/widgets/SimplePushButton.h"
#include "ui/widgets/display/ListBox.h"
#include "ui/widgets/display/Text.h"

using namespace DesignTest;
using UI::PaletteEditor;

namespace {

class PaletteEditorTest : public DesignFixture {
protected:
    void SetUp() override
    {
        auto palette = std::make_unique<UI::Palette>();
        // "Back" exists both as a colour and as a bool to test which one is listed. Ring and Tick
        // share one colour exactly, while Glow differs from them in alpha alone, 0x80 against
        // 0xFF.
        palette->setColor("Back", 0xFF102030u);
        palette->setBool("Back", true);
        palette->setColor("Knob Ring", 0xFFAA0000u);
        palette->setColor("Knob Tick", 0xFFAA0000u);
        palette->setColor("Knob Glow", 0x80AA0000u);
        palette->setAlpha("Shade", 120);
        palette->setInt("Gap", 4);
        palette->setBool("Flat", false);
        canvas->setPalette(std::move(palette));
        // Settings saved earlier are removed before the editor opens, so that it starts from the
        // palette built above.
        PaletteEditor::clearPaletteSettings(
            canvas->configFile.get(), PaletteEditor::kDefaultEnableKey, PaletteEditor::kDefaultSection);
        canvas->showPaletteEditor(frame);
        ASSERT_NE(canvas->getPaletteEditorHost(), nullptr);
        editor = dynamic_cast<PaletteEditor*>(canvas->getPaletteEditorHost()->getFrame()->getRootWindow());
        ASSERT_NE(editor, nullptr);
    }

    std::vector<std::string> listed() const
    {
        std::vector<std::string> out;
        for (const String& text : editor->getList()->getItemTexts())
            out.push_back(text.ToStdString());
        return out;
    }
    // Replaces the whole selection: every listed item is cleared before the named ones are set.
    // Each name must be in the list as currently filtered, since the result of findItem() is used
    // unchecked. updateSelection() then makes the editor act on the new state.
    void select(std::initializer_list<const char*> names)
    {
        UI::ListBox* list = editor->getList();
        for (unsigned i = 0; i < list->getItemCount(); ++i)
            list->setItemSelected(i, false);
        for (const char* name : names)
            list->setItemSelected(list->findItem(String(name)).Value(), true);
        editor->updateSelection();
    }
    const PaletteEditor::PaletteEntry& entry(const char* name) const
    {
        for (const auto& e : editor->getEntries())
            if (e.name == name)
                return e;
        // An unknown name ends the test with that name as the message.
        throw std::runtime_error(name);
    }
    // Gives null when no child has the name or the child is of another type. enabled() and
    // countText() use the result directly, so their names must match the editor's controls
    // exactly.
    template <typename W> W* control(const char* name) { return dynamic_cast<W*>(editor->findChild(String(name))); }
    bool enabled(const char* name) { return control<Window>(name)->isEnabled(); }
    String countText() { return control<UI::Text>("Num Colors Label")->getText(); }

    PaletteEditor* editor = nullptr;
};

} // namespace

TEST_F(PaletteEditorTest, OneEntryPerNameSortedAndFilteredWithoutCase)
{
    EXPECT_EQ(
        listed(), (std::vector<std::string>{"Back", "Flat", "Gap", "Knob Glow", "Knob Ring", "Knob Tick", "Shade"}));
    EXPECT_EQ(entry("Back").kind, PaletteEditor::KIND_COLOR) << "the colour wins over the bool of the same name";

    control<UI::SimpleEdit>("Search Edit")->setText(String("KNOB"));
    editor->searchTextChanged();
    EXPECT_EQ(listed(), (std::vector<std::string>{"Knob Glow", "Knob Ring", "Knob Tick"}));
}

TEST_F(PaletteEditorTest, SelectionDecidesButtonsCountAndIdenticalColours)
{
    select({"Knob Ring"});
    // Auto-select takes the other entry of exactly that colour, not the one that differs in alpha.
    EXPECT_TRUE(editor->getList()->isItemSelected(editor->getList()->findItem(String("Knob Tick")).Value()));
    EXPECT_FALSE(editor->getList()->isItemSelected(editor->getList()->findItem(String("Knob Glow")).Value()));
    // The count takes in the entry that was selected automatically, so choosing one name gives 2.
    // A single colour, as with "Back" below, shows no text.
    EXPECT_EQ(countText(), "2 colors selected");
    EXPECT_TRUE(enabled("Color Set PushButton"));
    EXPECT_TRUE(enabled("Color Grab PushButton"));

    select({"Back"});
    EXPECT_EQ(countText(), "");
    // A bool has no colour to set or grab, so those two buttons go off, while resetting it and
    // finding a colour remain possible.
    select({"Flat"});
    EXPECT_FALSE(enabled("Color Set PushButton"));
    EXPECT_FALSE(enabled("Color Grab PushButton"));
    EXPECT_TRUE(enabled("Color Reset PushButton"));
    EXPECT_TRUE(enabled("Color Find PushButton"));
}

TEST_F(PaletteEditorTest, ParameterMovesRoundHalfAwayFromZeroIntoTheLivePalette)
{
    const struct {
        const char* name;
        float moved;
        int stored;
    } cases[] = {{"Gap", 2.5f, 3}, {"Gap", -2.5f, -3}, {"Shade", 254.5f, 255}, {"Shade", 0.4f, 0}};
    // The halves tell this rounding from others: 2.5 would give 2 if cut off or rounded to even,
    // and -2.5 would give -2. The Shade rows do the same near the ends of the alpha range, where
    // 254.5 must become 255.
    for (const auto& c : cases) {
        entry(c.name).floatParam->Set(c.moved);
        const int live = std::string(c.name) == "Gap" ? canvas->getPaletteInt(c.name).Value()
                                                      : canvas->getPaletteAlpha(c.name).Value();
        EXPECT_EQ(live, c.stored) << c.name << " " << c.moved;
    }
    entry("Flat").boolParam->Set(true);
    EXPECT_EQ(canvas->getPaletteBool("Flat"), checked_value<bool>(true));
    EXPECT_TRUE(editor->isDirty());
    // Changing a parameter marks the editor dirty, and the mark stays until this call has brought
    // the editor up to date.
    editor->refreshIfDirty();
    EXPECT_FALSE(editor->isDirty());
}

TEST_F(PaletteEditorTest, PickedColoursReachSelectedEntriesAndRevertOnCancel)
{
    select({"Back"});
    editor->setSelectedColors(0xFF00FF00u);
    EXPECT_EQ(canvas->getPaletteColor("Back"), checked_value<unsigned>(0xFF00FF00u));
    editor->revertColorChange();
    EXPECT_EQ(canvas->getPaletteColor("Back"), checked_value<unsigned>(0xFF102030u));

    // The same colour is applied again, but accepting it ends the pending change, so the revert
    // that follows has nothing to take back.
    editor->setSelectedColors(0xFF00FF00u);
    editor->acceptColorChange();
    editor->revertColorChange();
    EXPECT_EQ(canvas->getPaletteColor("Back"), checked_value<unsigned>(0xFF00FF00u)) << "accepted stays";
}

TEST_F(PaletteEditorTest, ResetReturnsToWhatTheEditorOpenedWith)
{
    entry("Shade").floatParam->Set(10.0f);
    select({"Back"});
    editor->setSelectedColors(0xFF00FF00u);
    // Selecting Shade drops Back from the selection, so the reset restores 120 for Shade and
    // leaves the green in place.
    select({"Shade"});
    editor->resetSelected();
    EXPECT_EQ(canvas->getPaletteAlpha("Shade"), checked_value<unsigned char>(120));
    EXPECT_EQ(canvas->getPaletteColor("Back"), checked_value<unsigned>(0xFF00FF00u)) << "not selected";

    editor->save();
    Util::ConfigFile* settings = canvas->configFile.get();
    EXPECT_TRUE(settings->GetBool(PaletteEditor::kDefaultEnableKey, false));
    // Back returns to its colour from when the editor opened, not to the green that was just
    // saved. The saved settings are withdrawn too.
    editor->resetAll();
    EXPECT_EQ(canvas->getPaletteColor("Back"), checked_value<unsigned>(0xFF102030u));
    // The fallbacks are the opposite of what is expected: true here proves that false was really
    // stored, and "gone" below proves that the colour's key was removed.
    EXPECT_FALSE(settings->GetBool(PaletteEditor::kDefaultEnableKey, true));
    EXPECT_EQ(settings->GetString("Palette/Color.Back", String("gone")), "gone");
}

TEST_F(PaletteEditorTest, LoadBringsBackTheSavedPalette)
{
    select({"Back"});
    editor->setSelectedColors(0xFF0000FFu);
    editor->save();
    // White is never saved, so load() has to replace it with the blue from the file.
    editor->setSelectedColors(0xFFFFFFFFu);
    editor->load();
    EXPECT_EQ(canvas->getPaletteColor("Back"), checked_value<unsigned>(0xFF0000FFu));
}

TEST_F(PaletteEditorTest, EyedropperModesDoNotOverlap)
{
    editor->startGrabColor();
    EXPECT_EQ(editor->getEyedropperMode(), PaletteEditor::EYEDROPPER_GRAB);
    editor->startFindColor();
    EXPECT_EQ(editor->getEyedropperMode(), PaletteEditor::EYEDROPPER_GRAB) << "a press during a grab is ignored";
    // Releasing the button ends the grab and must also give up the mouse capture, or later mouse
    // input would keep going to the editor.
    editor->mouseUp(Point(0, 0), 0);
    EXPECT_EQ(editor->getEyedropperMode(), PaletteEditor::EYEDROPPER_NONE);
    EXPECT_EQ(editor->getFrame()->getCaptureWindow(), nullptr);
}

TEST_F(PaletteEditorTest, ExportNeedsControlShiftAndOptionOnTheSaveButton)
{
    // Known text is put on the clipboard first, so the first click can be shown to leave it alone.
    Util::Clipboard::SetData({}, {}, String("before"));
    auto* save = control<UI::SimplePushButton>("Save PushButton");
    auto* host = dynamic_cast<UI::Native::SystemHostWindow*>(canvas->getPaletteEditorHost());
    ASSERT_NE(host, nullptr);
    host->show(true);
    pump();
    // The host is shown and pumped before the button's position is read, and the clicks go through
    // the native window, five pixels in from the button's corner. Both are right clicks, and
    // Control is all that differs between them.
    const Rect r = save->getAbsoluteRect();
    system.click(*host->getNativeWindow(), r.left + 5, r.top + 5, WindowEvent::RightButton,
        Platform::ModifierShift | Platform::ModifierOption);
    pump();
    EXPECT_EQ(Util::Clipboard::GetText(), "before");
    system.click(*host->getNativeWindow(), r.left + 5, r.top + 5, WindowEvent::RightButton,
        Platform::ModifierControl | Platform::ModifierShift | Platform::ModifierOption);
    pump();
    EXPECT_EQ(Util::Clipboard::GetText(), PaletteEditor::paletteSourceText(*canvas));
}
