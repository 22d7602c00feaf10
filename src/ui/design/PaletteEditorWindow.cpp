/*
 * Shows the canvas's palette as a searchable list and writes edits back to the canvas as they are
 * made. The constructor snapshots the current values into reference_, builds the child widgets,
 * and then turns the canvas's names into entries_, which the list rows refer to by name. Color
 * edits go through setEntryColor, while alpha, bool and int edits arrive as parameter changes in
 * entryParamChanged. Edits raise dirty_, and a timer later restyles the windows once for the whole
 * batch. The eyedropper is a small state machine: a button press captures the mouse, moves sample
 * the screen and the release ends it. openPaletteEditor creates the host window around the editor,
 * or brings up the one that is already open.
 */
#include "ui/design/PaletteEditor.h"

#include "base/Clipboard.h"
#include "base/SimpleTimer.h"
#include "controller/BoolParamMemory.h"
#include "controller/FloatParamMemory.h"
#include "controller/Param.h"
#include "ui/browser/ScopedCursor.h"
#include "ui/core/Canvas.h"
#include "ui/core/Cursor.h"
#include "ui/core/Frame.h"
#include "ui/core/HostWindow.h"
#include "ui/core/Palette.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/Screenshot.h"
#include "ui/native/HostWindowBase.h"
#include "ui/native/HostWindowStyle.h"
#include "ui/native/PlatformSupport.h"
#include "ui/widgets/Box.h"
#include "ui/widgets/SimpleEdit.h"
#include "ui/widgets/SimplePushButton.h"
#include "ui/widgets/buttons/CheckBox.h"
#include "ui/widgets/color/ColorPicker.h"
#include "ui/widgets/display/ListBox.h"
#include "ui/widgets/display/ListBoxItem.h"
#include "ui/widgets/display/Text.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace UI {

namespace {

constexpr std::uint32_t kTextColor = 0xFF000000;
constexpr std::uint32_t kListColor = 0xFFFFFFFF;
constexpr std::uint32_t kSelectedRowColor = 0xFFBBBBBB;
// Int entries are edited through a float parameter. A float represents whole numbers of this size
// exactly, so an int within the limit survives the trip to float and back through lround.
constexpr float kIntLimit = 8388607.0f;
constexpr int kSwatchSize = 25;
constexpr int kButtonWidth = 70;
constexpr int kButtonHeight = 20;
constexpr int kSearchFieldWidth = 108;
constexpr int kSearchFieldHeight = 20;

String lowerAscii(const String& text)
{
    // Only the letters A to Z change. Bytes of multi-byte characters lie outside that range and
    // pass through untouched, so matching ignores case for ASCII letters alone.
    std::string out(text.View());
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return String(out);
}

// The mask lets callers pass a shifted color without trimming it first: 0xFF336699 >> 8 is
// 0xFF3366, and the low byte gives "66".
String hexByte(unsigned value) { return String::Number(value & 0xFFu, 16, 2); }

} // namespace

// Gives an entry the parameter its list row is edited through. Color entries get none, and
// resetEntries relies on that to tell them from the other kinds.
void PaletteEditor::PaletteEntry::createParam()
{
    // Alpha and int entries share floatParam and differ only in range, so entryParamChanged has to
    // look at the entry's kind to know how to convert the value back.
    if (alpha)
        floatParam = std::make_shared<Controller::FloatParamMemory>(
            String(), float(alpha.Value()), value_range<float>{0.0f, 255.0f});
    else if (intValue)
        floatParam = std::make_shared<Controller::FloatParamMemory>(
            String(), float(intValue.Value()), value_range<float>{-kIntLimit, kIntLimit});
    else if (boolValue)
        boolParam = std::make_shared<Controller::BoolParamMemory>(boolValue.Value());
}

// ---- construction ---------------------------------------------------------------------------------

PaletteEditor::PaletteEditor(Frame* frame, Window* parent, Util::ConfigFile* configuration,
    const checked_value<String>& enableKey, const checked_value<String>& section)
    : Window(frame, parent, kWindowName)
    , configuration_(configuration)
    , enableKey_(enableKey ? enableKey.Value() : kDefaultEnableKey)
    , section_(section ? section.Value() : kDefaultSection)
{
    // With no canvas the reference palette stays empty and buildEntries adds no entries, but the
    // widgets are still created.
    Canvas* canvas = getCanvas();
    reference_ = std::make_unique<Palette>();
    if (canvas) {
        // The reference keeps the values the editor opened with, for "Reset item" and "Reset all".
        std::vector<String> names;
        canvas->listPaletteColorNames(names);
        for (const String& name : names)
            reference_->setColor(name, canvas->getPaletteColor(name).Value());
        names.clear();
        canvas->listPaletteAlphaNames(names);
        for (const String& name : names)
            reference_->setAlpha(name, canvas->getPaletteAlpha(name).Value());
        names.clear();
        canvas->listPaletteBoolNames(names);
        for (const String& name : names)
            reference_->setBool(name, canvas->getPaletteBool(name));
        names.clear();
        canvas->listPaletteIntNames(names);
        for (const String& name : names)
            reference_->setInt(name, canvas->getPaletteInt(name));
    }

    list_ = new ListBox(frame, this, String("Color ListBox"), checked_value<unsigned>(kTextColor), {}, {},
        checked_value<unsigned>(kSelectedRowColor), nullptr, nullptr, {}, {}, {});
    // Several rows must be selectable together, because setting, grabbing and resetting work on
    // the whole selection and updateSelection may extend it.
    list_->multiSelect = true;
    list_->setWheelAdjustEnabled(true);
    list_->SetValue<unsigned>(String("Color"), kListColor);
    list_->setColors(checked_value<unsigned>(kTextColor), {}, {}, checked_value<unsigned>(kSelectedRowColor), {}, {});
    // Selection changes by the user lead to updateSelection, which refreshes the revert snapshot,
    // the picker and the enabled state of the buttons.
    list_->selectionChangedSignal().connect(this, [this](checked_value<unsigned>) { updateSelection(); });
    list_->itemDoubleClickedSignal().connect(this, [this](unsigned) { editSelectedColor(); });

    searchField_ = new SimpleEdit(frame, this, String("Search Edit"), String());
    searchField_->textEnteredSignal().connect(this, [this] { searchTextChanged(); });
    searchLabel_ = new Text(frame, this, String("Search Label"), String("Show palette entries containing:"), {},
        DynamicLayout::Internal, {}, checked_value<unsigned>(kTextColor), {}, true);

    auto button = [&](const char* name, const char* caption, const char* tip) {
        auto* made = new SimplePushButton(frame, this, String(name), String(caption));
        made->setToolTip(String(tip));
        return made;
    };
    setButton_ = button("Color Set PushButton", "Set color", "Shows a dialog for setting selected palette entries");
    setButton_->clickedSignal().connect(this, [this] { editSelectedColor(); });
    resetItemButton_
        = button("Color Reset PushButton", "Reset item", "Resets selected palette entries to their default colors");
    resetItemButton_->clickedSignal().connect(this, [this] { resetSelected(); });
    findButton_ = button("Color Find PushButton", "Find color",
        "Click on this button and drag over the screen, to select palette entries matching the color "
        "under the cursor");
    // The eyedropper has to start on the press, not the release: the user drags with the button
    // held down, and letting go is what ends the sampling in mouseUp.
    findButton_->setMode(ButtonMode::EmitOnMousePress);
    findButton_->clickedSignal().connect(this, [this] { startFindColor(); });
    grabButton_ = button("Color Grab PushButton", "Grab color",
        "Click on this button and drag over the screen, to set selected palette entries to the color "
        "under the cursor");
    grabButton_->setMode(ButtonMode::EmitOnMousePress);
    grabButton_->clickedSignal().connect(this, [this] { startGrabColor(); });

    // The rectangle runs from 0 to 24 with both ends counted, which makes 25 pixels. The swatch
    // stays hidden until sampleScreen has a color to show.
    swatch_ = new Box(frame, this, String("Eyedropper Swatch"), false, DynamicLayout::Internal, {},
        checked_value<Rect>(Rect(0, kSwatchSize - 1, 0, kSwatchSize - 1)));
    swatch_->setSize(kSwatchSize, kSwatchSize);
    swatch_->hide();
    // The border is a child of the swatch rather than of the editor, so resized and the eyedropper
    // code only have to move, show and hide the swatch.
    swatchBorder_ = new Box(frame, swatch_, String("Swatch Border"), true, DynamicLayout::Internal, {},
        checked_value<Rect>(Rect(0, kSwatchSize - 1, 0, kSwatchSize - 1)));
    colorText_ = new Text(frame, this, String("Eyedropper Color Text"), String(), {}, DynamicLayout::Internal, {},
        checked_value<unsigned>(kTextColor), {}, true);
    countLabel_ = new Text(frame, this, String("Num Colors Label"), String(), {}, DynamicLayout::Internal, {},
        checked_value<unsigned>(kTextColor), {}, true);

    resetAllButton_ = button("Reset PushButton", "Reset all",
        "Resets all colors to their default values and clears any saved palette entries");
    resetAllButton_->clickedSignal().connect(this, [this] { resetAll(); });
    saveButton_ = button("Save PushButton", "Save",
        "Saves all palette entries, they will be automatically loaded at startup time in the future");
    // The right click leads to exportAsSourceText, which does nothing unless three modifier keys
    // are held as well.
    saveButton_->setRightClickEnabled(true);
    saveButton_->clickedSignal().connect(this, [this] { save(); });
    saveButton_->secondaryClickedSignal().connect(this, [this] { exportAsSourceText(); });
    loadButton_ = button("Load PushButton", "Load", "Reverts to currently saved palette entries");
    loadButton_->clickedSignal().connect(this, [this] { load(); });

    // The parameter must exist before the check box, which is handed the raw pointer. The shared
    // pointer kept in the editor owns it.
    autoSelectParam_ = std::make_shared<Controller::BoolParamMemory>(true);
    autoSelectBox_ = new CheckBox(frame, this, String("Auto-Select Similar CheckBox"),
        String("Automatically select identical colors"), autoSelectParam_.get());
    autoSelectBox_->setToolTip(
        String("When checked, automatically selects palette entries with the colors matching the current selection"));
    autoSelectBox_->SetValue<unsigned>(String("Color"), kTextColor);
    autoSelectBox_->setSize(14, 14);
    // Switching the option on extends the present selection at once. Switching it off only stops
    // further extension and leaves the selected rows as they are.
    autoSelectParam_->ValueChangedSignal().connect(this, [this](bool) { updateSelection(); });

    // This has to follow the creation of list_ and searchField_, because buildEntries ends in
    // fillList, which uses both.
    buildEntries();

    // Swatches: the colours the palette uses most come first.
    std::map<std::uint32_t, unsigned> counts;
    // Only color entries are counted, and two colors that differ just in their top byte are
    // counted separately.
    for (const PaletteEntry& entry : entries_)
        if (entry.color)
            ++counts[entry.color.Value()];
    // The map delivers colors in ascending numeric order and the stable sort keeps that order for
    // equal counts. With 0xFF000000 used twice, 0xFF112233 five times and 0xFFFFFFFF twice, the
    // swatches come out as 0xFF112233, 0xFF000000, 0xFFFFFFFF.
    std::vector<std::pair<std::uint32_t, unsigned>> byCount(counts.begin(), counts.end());
    std::stable_sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<ColorPicker::Swatch> swatches;
    for (const auto& [color, count] : byCount)
        swatches.push_back(ColorPicker::Swatch{color, 0});
    // The picker hands its host back through a raw pointer, and pickerHost_ takes ownership of it
    // right after the call. Either result may be null, so later uses test picker_ and pickerHost_
    // separately.
    Native::HostWindowBase* host = nullptr;
    ColorPicker::open(canvas, swatches, host, picker_);
    pickerHost_.reset(host);
    if (picker_) {
        // The picker works live: a color change is applied to the selection immediately, accepting
        // keeps it, and rejecting restores the snapshot in previousColors_.
        picker_->colorChangedSignal().connect(this, [this](unsigned color) { setSelectedColors(color); });
        picker_->acceptedSignal().connect(this, [this] { acceptColorChange(); });
        picker_->rejectedSignal().connect(this, [this] { revertColorChange(); });
    }
    // Closing the picker's window counts as accepting, so the colors applied so far stay.
    if (pickerHost_)
        pickerHost_->closeRequested.connect(this, [this] { acceptColorChange(); });

    // The callback captures this, which is why the destructor drops the timer before anything
    // else.
    refreshTimer_ = std::make_shared<SimpleTimer>([this] { refreshIfDirty(); }, kRefreshIntervalMs,
        SimpleTimer::LockMode::Wait, std::shared_ptr<CanvasUICodeToken>());
    // Nothing has been selected yet, so this first call puts the buttons and the count label into
    // their matching state.
    updateSelection();
}

PaletteEditor::~PaletteEditor()
{
    // The timer goes first so that no refresh is started by it during teardown. picker_ is cleared
    // before its host is released, so the null checks on picker_ hold if an update runs while the
    // host closes.
    refreshTimer_.reset();
    picker_ = nullptr;
    pickerHost_.reset();
}

// ---- entries --------------------------------------------------------------------------------------

void PaletteEditor::buildEntries()
{
    // The order of steps matters: create the parameters, drop duplicate names, sort, and only then
    // connect the signals, since the handlers remember an entry by its position.
    entries_.clear();
    if (Canvas* canvas = getCanvas()) {
        // One kind after the other, each in the canvas's name order.
        auto add = [&](void (Canvas::*list)(std::vector<String>&) const, EntryKind kind, auto fill) {
            // The list function is passed as a member pointer and the getter as a callable, so the
            // four kinds share this loop although their value types differ.
            std::vector<String> names;
            (canvas->*list)(names);
            for (const String& name : names) {
                PaletteEntry entry;
                entry.kind = kind;
                entry.name = name;
                fill(entry, name);
                entries_.push_back(std::move(entry));
            }
        };
        add(&Canvas::listPaletteColorNames, KIND_COLOR,
            [canvas](PaletteEntry& e, const String& name) { e.color = canvas->getPaletteColor(name); });
        add(&Canvas::listPaletteAlphaNames, KIND_ALPHA,
            [canvas](PaletteEntry& e, const String& name) { e.alpha = canvas->getPaletteAlpha(name); });
        add(&Canvas::listPaletteBoolNames, KIND_BOOL,
            [canvas](PaletteEntry& e, const String& name) { e.boolValue = canvas->getPaletteBool(name); });
        add(&Canvas::listPaletteIntNames, KIND_INT,
            [canvas](PaletteEntry& e, const String& name) { e.intValue = canvas->getPaletteInt(name); });
    }
    for (PaletteEntry& entry : entries_)
        entry.createParam();
    // Rows are looked up by name, so a name may occur only once. Running this before the sort lets
    // the kind order decide which entry stays: color, then alpha, bool and int.
    removeDuplicateEntries();
    std::stable_sort(
        entries_.begin(), entries_.end(), [](const PaletteEntry& a, const PaletteEntry& b) { return a.name < b.name; });
    // The captured index stays correct only while entries_ keeps its order and size. Code that
    // inserts, removes or sorts entries later would have to reconnect these handlers.
    for (unsigned index = 0; index < entries_.size(); ++index) {
        if (entries_[index].floatParam)
            entries_[index].floatParam->ValueChangedSignal().connect(
                this, [this, index](float) { entryParamChanged(index); });
        if (entries_[index].boolParam)
            entries_[index].boolParam->ValueChangedSignal().connect(
                this, [this, index](bool) { entryParamChanged(index); });
    }
    fillList();
}

// Keeps the first entry of each name. If a color and an int are both called "Edge", the color is
// kept, because buildEntries adds colors first. The set's insert reports whether the name was new,
// which makes the test and the bookkeeping one step.
void PaletteEditor::removeDuplicateEntries()
{
    std::set<String> seen;
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                       [&seen](const PaletteEntry& entry) { return !seen.insert(entry.name).second; }),
        entries_.end());
}

// Rebuilds the rows from entries_ and the search text. Row numbers therefore differ from entry
// indexes whenever a filter is active, and code elsewhere must go through findItem to get from one
// to the other.
void PaletteEditor::fillList()
{
    list_->removeAllItems();
    const String wanted = lowerAscii(searchField_->getText());
    for (const PaletteEntry& entry : entries_) {
        // An empty search text admits each entry that has a name. Otherwise the text may occur
        // anywhere in the name, regardless of ASCII case: "BACK" finds "Menu Background".
        if (wanted.IsEmpty() ? entry.name.IsEmpty() : !lowerAscii(entry.name).FindString(wanted).IsValid())
            continue;
        list_->addItem(entry.name);
        // The new row is the last one, so a count of 3 after adding gives index 2.
        const unsigned index = static_cast<unsigned>(list_->getItemCount() - 1);
        if (entry.color)
            list_->setItemColor(index, entry.color);
        // The row edits the entry's own parameter, so a change made in the list reaches
        // entryParamChanged without passing through the selection code.
        if (ListBoxItem* item = list_->getItem(index)) {
            if (entry.floatParam)
                item->setScrubTextController(entry.floatParam);
            if (entry.boolParam)
                item->setCheckboxParam(entry.boolParam);
        }
    }
}

void PaletteEditor::searchTextChanged() { fillList(); }

// An entry that the search has filtered out has no row and counts as not selected. Operations on
// the selection thus touch only entries that are currently listed.
bool PaletteEditor::isEntrySelected(std::size_t index) const
{
    const checked_value<unsigned> item = list_->findItem(entries_[index].name);
    return item && list_->isItemSelected(item.Value());
}

// Does nothing for an entry without a row, so automatic selection cannot reach entries hidden by
// the search.
void PaletteEditor::setEntrySelected(std::size_t index, bool selected)
{
    if (const checked_value<unsigned> item = list_->findItem(entries_[index].name))
        list_->setItemSelected(item.Value(), selected);
}

// Keeps the three copies of a color in step: the entry, its row if there is one, and the canvas.
// It leaves dirty_ alone, so the caller has to set it after its loop for the windows to be
// restyled.
void PaletteEditor::setEntryColor(std::size_t index, std::uint32_t color)
{
    PaletteEntry& entry = entries_[index];
    entry.color = color;
    if (const checked_value<unsigned> item = list_->findItem(entry.name))
        list_->setItemColor(item.Value(), entry.color);
    if (Canvas* canvas = getCanvas())
        canvas->setPaletteColor(entry.name, color);
}

// ---- selection ------------------------------------------------------------------------------------

void PaletteEditor::updateSelection()
{
    // The snapshot belongs to one selection. It is rebuilt here so that a later revert restores
    // the colors these entries had when they were selected.
    previousColors_.clear();
    if (autoSelectParam_->Get()) {
        std::set<std::uint32_t> chosen;
        // The chosen colors are collected completely before any row is selected. The comparison
        // covers all 32 bits, so selecting an entry with 0xFF336699 also selects other listed
        // entries of that value, but not one with 0x80336699.
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].color && isEntrySelected(i))
                chosen.insert(entries_[i].color.Value());
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].color && chosen.count(entries_[i].color.Value()))
                setEntrySelected(i, true);
    }
    unsigned selected = 0;
    unsigned selectedColors = 0;
    // Counting needs its own pass after the extension above, so that automatically selected rows
    // are included in the totals and in the snapshot.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (!isEntrySelected(i))
            continue;
        ++selected;
        if (entries_[i].color) {
            previousColors_[static_cast<unsigned>(i)] = entries_[i].color.Value();
            // The picker receives the selected colors in turn and is left showing the last one in
            // entry order.
            if (picker_)
                picker_->setColor(entries_[i].color.Value());
            ++selectedColors;
        }
    }
    // Setting and grabbing need at least one color in the selection, whereas a reset also applies
    // to alpha, bool and int entries.
    setButton_->setEnabled(selectedColors > 0);
    grabButton_->setEnabled(selectedColors > 0);
    resetItemButton_->setEnabled(selected > 0);
    // The label stays empty for zero or one color; with three it reads "3 colors selected".
    countLabel_->setText(selectedColors < 2 ? String() : String("%1 colors selected").Arg(selectedColors));
}

// Opens the picker on the first selected color in entry order and stops there. The chosen color
// still goes to the whole selection through setSelectedColors. Without a selected color the picker
// is not shown.
void PaletteEditor::editSelectedColor()
{
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (!entries_[i].color || !isEntrySelected(i))
            continue;
        if (picker_)
            picker_->setColor(entries_[i].color.Value());
        if (pickerHost_)
            pickerHost_->show(true);
        return;
    }
}

void PaletteEditor::setSelectedColors(std::uint32_t color)
{
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].color && isEntrySelected(i))
            setEntryColor(i, color);
    // Set once after the loop, so recoloring many entries leads to a single restyle on the next
    // timer tick.
    dirty_ = true;
}

// The colors were already written while the user was choosing, so accepting only has to forget the
// values a revert would bring back.
void PaletteEditor::acceptColorChange() { previousColors_.clear(); }

// Writes back the colors recorded by updateSelection. It goes by entry index, not by what is
// selected now, and does nothing when the snapshot is empty.
void PaletteEditor::revertColorChange()
{
    for (const auto& [index, color] : previousColors_)
        if (index < entries_.size())
            setEntryColor(index, color);
    dirty_ = true;
}

// ---- values ---------------------------------------------------------------------------------------

void PaletteEditor::entryParamChanged(unsigned index)
{
    if (index >= entries_.size())
        return;
    PaletteEntry& entry = entries_[index];
    Canvas* canvas = getCanvas();
    if (entry.kind == KIND_INT && entry.floatParam) {
        // lround rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
        entry.intValue = static_cast<int>(std::lround(entry.floatParam->Get()));
        if (canvas)
            canvas->setPaletteInt(entry.name, entry.intValue);
    } else if (entry.kind == KIND_BOOL && entry.boolParam) {
        entry.boolValue = entry.boolParam->Get();
        if (canvas)
            canvas->setPaletteBool(entry.name, entry.boolValue);
    } else if (entry.kind == KIND_ALPHA && entry.floatParam) {
        // The value is limited before it is narrowed to a byte, since narrowing alone would wrap
        // around: 256 would turn into 0. The bounds are written as long because std::clamp needs
        // the same type as lround returns.
        const long rounded = std::clamp(std::lround(entry.floatParam->Get()), 0L, 255L);
        entry.alpha = static_cast<unsigned char>(rounded);
        if (canvas)
            canvas->setPaletteAlpha(entry.name, entry.alpha.Value());
    }
    dirty_ = true;
}

// Returns entries to their starting values, either the selected ones or the whole list including
// rows hidden by the search. Parameter-backed entries are reset through their parameter, whose
// change signal lets entryParamChanged update the canvas. Colors have no parameter and are written
// here directly.
void PaletteEditor::resetEntries(bool selectedOnly)
{
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (selectedOnly && !isEntrySelected(i))
            continue;
        PaletteEntry& entry = entries_[i];
        if (entry.floatParam) {
            Controller::SetWithGesture<float>(*entry.floatParam, entry.floatParam->GetDefault());
        } else if (entry.boolParam) {
            Controller::SetWithGesture<bool>(*entry.boolParam, entry.boolParam->GetDefault());
        } else if (entry.color) {
            // The starting color comes from the snapshot taken in the constructor, not from the
            // saved configuration. The canvas is written only if the snapshot knows the name.
            const checked_value<unsigned> original = reference_->getColor(entry.name);
            entry.color = original;
            if (const checked_value<unsigned> item = list_->findItem(entry.name))
                list_->setItemColor(item.Value(), original);
            if (original)
                if (Canvas* canvas = getCanvas())
                    canvas->setPaletteColor(entry.name, original.Value());
        }
    }
    // An open picker would still show the color from before the reset, so it is loaded again from
    // the first selected color.
    if (pickerHost_ && pickerHost_->isShowing())
        editSelectedColor();
    dirty_ = true;
}

void PaletteEditor::resetSelected() { resetEntries(true); }

void PaletteEditor::resetAll()
{
    // The named object keeps the wait cursor up until the function returns; an unnamed temporary
    // would end at once.
    const ScopedCursor waiting = ScopedCursor::wait();
    resetEntries(false);
    // Removing the saved entries also switches the enable key off, so loadPaletteSettings stops at
    // its first check from then on.
    clearPaletteSettings(configuration_, enableKey_, section_);
}

// The values are read from the canvas rather than from entries_. That works because edits are
// written to the canvas as they happen, without waiting for the timer.
void PaletteEditor::save() { savePaletteSettings(getCanvas(), configuration_, enableKey_, section_); }

void PaletteEditor::load()
{
    loadPaletteSettings(getCanvas(), configuration_, enableKey_, section_);
    fillList();
    // The restyle is done right here instead of through dirty_, so the loaded palette does not
    // wait for the next timer tick.
    restyleCanvas();
}

void PaletteEditor::exportAsSourceText()
{
    // Ctrl, Shift and Alt must all be down, so an ordinary right click on the Save button leaves
    // the clipboard untouched.
    if (!Keyboard::isControlDown() || !Keyboard::isShiftDown() || !Keyboard::isAltDown())
        return;
    if (Canvas* canvas = getCanvas())
        Util::Clipboard::SetData({}, {}, paletteSourceText(*canvas));
}

void PaletteEditor::restyleCanvas()
{
    Canvas* canvas = getCanvas();
    if (!canvas)
        return;
    // The loops run over copies of the frame list and of each frame's window list, so a change to
    // the live lists during refreshStyle cannot invalidate the iteration.
    const std::vector<Frame*> frames = canvas->frames;
    for (Frame* frame : frames)
        if (frame)
            for (Window* top : std::vector<Window*>(frame->getTopWindows()))
                if (top)
                    top->refreshStyle(true);
}

// Runs on the timer and merges edits: twenty color changes from one drag in the picker between two
// ticks cost one restyle of the windows instead of twenty.
void PaletteEditor::refreshIfDirty()
{
    if (!dirty_)
        return;
    restyleCanvas();
    dirty_ = false;
}

// ---- eyedropper -----------------------------------------------------------------------------------

void PaletteEditor::startEyedropper(EyedropperMode mode, SimplePushButton* button)
{
    // Refuses to start while a sampling is in progress or another window holds the mouse capture,
    // since taking the capture over would cut that window's drag short.
    Frame* frame = getFrame();
    if (eyedropperMode_ != EYEDROPPER_NONE || !frame || frame->getCaptureWindow())
        return;
    eyedropperMode_ = mode;
    // The button is held down visually by hand because the editor, not the button, takes the
    // capture. mouseUp releases it again.
    button->setPressed(true);
    frame->setCaptureWindow(this);
    setCursor(Cursor(Cursor::Type::Crosshair));
}

void PaletteEditor::startFindColor() { startEyedropper(EYEDROPPER_FIND, findButton_); }

void PaletteEditor::startGrabColor() { startEyedropper(EYEDROPPER_GRAB, grabButton_); }

// Handles one eyedropper step. Grabbing gives the selection the color under the cursor; finding
// replaces the selection with the entries that have this color.
void PaletteEditor::sampleScreen()
{
    const Point at = Native::getMouseScreenLocation();
    // The top byte is forced to 0xFF so that screen pixels compare on their color bytes alone:
    // 0x00336699 becomes 0xFF336699.
    const std::uint32_t sample = getScreenPixelColor(at) | 0xFF000000u;
    std::uint32_t shown = sample;
    if (eyedropperMode_ == EYEDROPPER_GRAB) {
        setSelectedColors(sample);
        if (pickerHost_ && pickerHost_->isShowing() && picker_)
            picker_->setColor(sample);
    } else {
        // The pixel under the cursor is tried first, then its eight neighbors, which helps when
        // the cursor is a pixel off a thin line. The first probe with a listed match wins.
        static const Point kOffsets[] = {{0, 0}, {-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
        checked_value<unsigned> firstItem;
        for (const Point& offset : kOffsets) {
            const std::uint32_t probe = getScreenPixelColor(Point(at.x + offset.x, at.y + offset.y)) | 0xFF000000u;
            firstItem = {};
            for (std::size_t i = 0; i < entries_.size(); ++i) {
                // The entry's top byte is forced in the same way, so a half-transparent 0x80336699
                // matches a screen pixel of 0xFF336699.
                const bool match = entries_[i].color && (entries_[i].color.Value() | 0xFF000000u) == probe;
                // Rows that do not match are deselected as well, so a probe leaves nothing behind
                // from the one before. If none of the nine matches, the listed entries end up
                // deselected.
                setEntrySelected(i, match);
                // findItem yields nothing for an entry hidden by the search, so firstItem stays
                // empty until a listed match turns up. A color found only in hidden entries does
                // not end the probing.
                if (match && !firstItem)
                    firstItem = list_->findItem(entries_[i].name);
            }
            if (firstItem) {
                shown = probe;
                break;
            }
        }
        // Without a match the list scrolls back to its first row.
        list_->scrollToItem(firstItem ? firstItem : checked_value<unsigned>(0u));
    }
    swatch_->SetValue<unsigned>(String("Color"), shown);
    // Only the lower three bytes are printed, so 0xFF336699 reads "0x336699".
    colorText_->setText(String("0x") + hexByte(shown >> 16) + hexByte(shown >> 8) + hexByte(shown));
    swatch_->show();
}

bool PaletteEditor::mouseMove(Point position, std::uint32_t flags)
{
    // Outside a sampling the move is reported as unhandled, and any leftover swatch and color text
    // are cleared.
    if (eyedropperMode_ == EYEDROPPER_NONE) {
        swatch_->hide();
        colorText_->setText(String());
        return false;
    }
    sampleScreen();
    return true;
}

bool PaletteEditor::mouseUp(Point position, std::uint32_t flags)
{
    if (eyedropperMode_ == EYEDROPPER_NONE)
        return false;
    // The mode is cleared before the capture is given up, so a mouse move arriving during the
    // cleanup no longer samples the screen. Both buttons are released because the mode that told
    // them apart is gone.
    eyedropperMode_ = EYEDROPPER_NONE;
    findButton_->setPressed(false);
    grabButton_->setPressed(false);
    swatch_->hide();
    colorText_->setText(String());
    if (Frame* frame = getFrame())
        frame->clearCaptureWindow();
    resetCursor();
    return true;
}

// ---- drawing and layout ---------------------------------------------------------------------------

void PaletteEditor::draw(DrawContext& context)
{
    // Rectangles include their last pixel, hence the minus one. The background has to be drawn
    // before the base class draws, or it would cover that output.
    context.drawRect(Rect(0, getWidth() - 1, 0, getHeight() - 1), 1, kBackgroundColor, getEffectiveAlpha());
    Window::draw(context);
}

void PaletteEditor::resized()
{
    Window::resized();
    // A resize that comes before the buttons exist must stop here, as the layout below
    // dereferences them.
    if (!loadButton_)
        return;
    const int w = getWidth();
    const int h = getHeight();
    // The 120 pixels kept free below hold the search row, the buttons and the check box. At a
    // height of 250 the list gets 130, and the lower bound of 1 keeps the size positive in a tiny
    // window.
    list_->setRect(10, 10, std::max(1, w - 20), std::max(1, h - 120));
    const Rect& list = list_->getRect();
    // From here on a control is placed from the rectangle of one laid out before it, so these
    // calls cannot be reordered freely.
    searchLabel_->setRect(list.left, list.bottom + 8, searchLabel_->getWidth(), searchLabel_->getHeight());
    const Rect& label = searchLabel_->getRect();
    searchField_->setRect(label.right + 5, label.top - 3, kSearchFieldWidth, kSearchFieldHeight);
    setButton_->setRect(list.left, searchField_->getRect().bottom + 6, kButtonWidth, kButtonHeight);
    SimplePushButton* row[] = {setButton_, resetItemButton_, findButton_, grabButton_};
    // Position and size are handed along the row from the left neighbor, so only the first
    // button's rectangle is set explicitly.
    for (int i = 1; i < 4; ++i) {
        const Rect& previous = row[i - 1]->getRect();
        row[i]->setRect(previous.right + 6, previous.top, previous.width(), previous.height());
    }
    const Rect& grab = grabButton_->getRect();
    // Centers the swatch on the button row: with a 20 pixel button and a 25 pixel swatch the
    // offset is 10 - 12, so the swatch starts 2 pixels higher than the button.
    swatch_->setRect(grab.right + 6, grab.top + grab.height() / 2 - kSwatchSize / 2, kSwatchSize, kSwatchSize);
    const Rect& swatch = swatch_->getRect();
    colorText_->setRect(swatch.right + 6, swatch.top + swatch.height() / 2 - colorText_->getHeight() / 2,
        swatch.width(), colorText_->getHeight());
    autoSelectBox_->setRect(
        list.left, setButton_->getRect().bottom + 11, autoSelectBox_->getWidth(), autoSelectBox_->getHeight());
    const Rect& box = autoSelectBox_->getRect();
    countLabel_->setRect(box.left, box.bottom + 16, box.width(), box.height());
    // The bottom row is built from the right edge inwards. At a width of 410 the left edges are
    // 330 for Load, 255 for Save and 180 for Reset all, which leaves 5 pixels between the 70 pixel
    // buttons.
    loadButton_->setRect(w - 80, h - 25, kButtonWidth, kButtonHeight);
    saveButton_->setRect(loadButton_->getRect().left - 75, loadButton_->getRect().top, kButtonWidth, kButtonHeight);
    resetAllButton_->setRect(saveButton_->getRect().left - 75, saveButton_->getRect().top, kButtonWidth, kButtonHeight);
}

// ---- opening --------------------------------------------------------------------------------------

void openPaletteEditor(Canvas& canvas, Frame* caller, std::unique_ptr<Native::HostWindow>& host)
{
    // A host whose native window the user closed is replaced, editor and all; an open one is only brought up.
    if (!host || !host->getNativeView()) {
        // The old host is destroyed before a new one is created, so two editors never exist side
        // by side through the same host pointer.
        host.reset();
        Native::HostWindow* parent = caller ? caller->getHostWindow() : nullptr;
        // The canvas flag is off only while the host is being created and then returns to its
        // former value, so the setting for the canvas's other windows is unchanged.
        const bool allowed = canvas.runtimeDesignAllowed;
        canvas.runtimeDesignAllowed = false;
        host = Native::createHostWindow(&canvas, String("PaletteEditor Host Window"), parent, canvas.configFile.get());
        canvas.runtimeDesignAllowed = allowed;
        // The cast also yields null when no host was created, so one check covers both failures.
        // The host pointer is left empty, and a later call starts over.
        auto* base = dynamic_cast<Native::HostWindowBase*>(host.get());
        if (!base || !base->getFrame()) {
            host.reset();
            return;
        }
        Frame* frame = base->getFrame();
        frame->setRuntimeDesignDisabled(true);
        frame->setPaintEnabled(true);
        // The two empty arguments make the editor fall back to its default enable key and section,
        // the same ones loadCustomPalette reads.
        auto* editor = new PaletteEditor(frame, nullptr, canvas.configFile.get(), {}, {});
        frame->setRootWindow(editor);
        Native::HostWindowStyle style;
        style.panel = true;
        base->minWidth = 410;
        base->minHeight = 250;
        // The content area spans 100 to 509 and 100 to 499, ends included, so it is 410 by 400
        // pixels. The conversion adds the window frame around it.
        const Rect outer
            = Native::frameRectForContentRect(Rect(100, 509, 100, 499), false, style, String("Palette Editor"));
        // Owned by the editor's window, so it stays above it; without a main frame it stands alone.
        void* owner = canvas.mainFrame ? canvas.mainFrame->getNativeView() : nullptr;
        base->open(owner, nullptr, String("Palette Editor"), outer, false, false, style, false, true);
        base->setTitle(String("Palette Editor"), false);
    }
    // Reached for a new host and for one that was already open, so calling the function again
    // simply brings the editor up.
    host->show(true);
}

} // namespace UI
