/*
 * Shows the properties shared by the selected windows as a sheet of rows and writes edits back to
 * those windows. A change of selection runs updateSelection and then updateProperties, which
 * gathers the values through collectProperties, fills the rows and has layoutRows size them. Typed
 * texts, list choices, picked colours, key paths and images all go through applyProperty, which
 * writes to the edited windows and refreshes the sheet from what they now hold. The vectors
 * rowNames_ and rowTypes_ tie a row number to its property, so handlers check the row against
 * them. A colour edit spans several picker signals and remembers the row, property and windows it
 * began with.
 */
#include "ui/design/PropertyEditor.h"

#include "base/Path.h"
#include "base/PropertyHolder.h"
#include "base/PropertySerializer.h"
#include "base/Resources.h"
#include "controller/KeyValueCoding.h"
#include "ui/core/Canvas.h"
#include "ui/core/Color.h"
#include "ui/core/Frame.h"
#include "ui/core/HostWindow.h"
#include "ui/core/PropertyTypes.h"
#include "ui/design/DesignAid.h"
#include "ui/design/DesignSession.h"
#include "ui/design/ToolWindow.h"
#include "ui/draw/Font.h"
#include "ui/native/FilePanels.h"
#include "ui/native/HostWindowBase.h"
#include "ui/native/HostWindowStyle.h"
#include "ui/native/PlatformSupport.h"
#include "ui/native/PopupMenu.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/ComboBoxPopup.h"
#include "ui/widgets/ScrollView.h"
#include "ui/widgets/SimpleEdit.h"
#include "ui/widgets/SimplePushButton.h"
#include "ui/widgets/buttons/PushButton.h"
#include "ui/widgets/color/ColorPicker.h"
#include "ui/widgets/controls/ParamView.h"
#include "ui/widgets/display/Text.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

namespace UI {

namespace {

const String kColorProperty{"Color"};
const String kFillColorProperty{"Fill Color"};
constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kBackground = 0xFFDDDDDDu;
constexpr int kFirstRowY = 12;
constexpr int kCaptionPadding = 8;
constexpr int kButtonGap = 10;
constexpr int kMinimumColumnWidth = 50;
constexpr int kColumnPadding = 5;
constexpr int kExtraColumnWidth = 20;
constexpr int kNoExtraColumnWidth = 4;
// Both edges are included, so 300 to 499 is a content area 200 wide and 200 high.
const Rect kInitialContent(300, 499, 300, 499);
constexpr int kMinimumContentSize = 200;
constexpr int kKeyEditLeft = 72;
// Between a label and its field, right of the layout row and below the sheet.
constexpr int kFieldGap = 5;
constexpr int kRightMargin = 10;
constexpr int kBottomMargin = 10;
/// How many property rows the sheet shows when the editor first opens: more than most windows have (a knob
/// lists a dozen).
constexpr int kRowsShownAtFirst = 16;

// typeid on a reference to a polymorphic object gives the actual class, not Window. The readable
// name is allocated by __cxa_demangle and must be released with free, after it has been copied
// into the String; free accepts null, which covers a failed call. On failure the raw name is used.
String demangledTypeName(const Window& window)
{
    const char* raw = typeid(window).name();
    int status = 0;
    char* readable = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    String name(status == 0 && readable ? readable : raw);
    std::free(readable);
    return name;
}

// Properties in the order their holder registered them, so rows and serialisation agree with layout files.
std::vector<const Util::PropertyHolder::Entry*> entriesInOrder(const Window& window)
{
    // The pointers refer to entries inside the window's own property table, so the result is meant
    // for immediate use and must not be kept.
    std::vector<const Util::PropertyHolder::Entry*> entries;
    for (const auto& entry : window.GetProperties())
        entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(),
        [](const auto* a, const auto* b) { return a->second.orderIndex < b->second.orderIndex; });
    return entries;
}

// Gives 0 when there is no canvas or font, in which case the columns in layoutRows fall back to
// their minimum width.
int textWidth(Canvas* canvas, Frame* frame, const String& text)
{
    Font* font = canvas ? canvas->getFont({}) : nullptr;
    return font ? font->getTextWidth(text, frame ? frame->getScaleFactor() : 1.0f) : 0;
}

// An empty prefix counts as no match, so a caller with no folder to compare does not take the
// branch meant for a path inside that folder.
bool startsWithIgnoringCase(const String& text, const String& prefix)
{
    return !prefix.IsEmpty() && text.Length() >= prefix.Length()
        && text.Left(prefix.Length()).ToLower() == prefix.ToLower();
}

} // namespace

// ---- construction ---------------------------------------------------------------------------------

Text* PropertyEditor::makeText(const String& name, const String& text, Point at)
{
    return new Text(getFrame(), this, name, text, {}, DynamicLayout::Internal, checked_value<Point>(at),
        checked_value<unsigned>(kBlack), {}, true);
}

SimplePushButton* PropertyEditor::makeButton(const String& name, const String& caption, const String& toolTip)
{
    auto* button = new SimplePushButton(getFrame(), this, name, caption);
    if (!toolTip.IsEmpty())
        button->setToolTip(toolTip);
    return button;
}

// Moves the button and sizes it to its caption plus 8 pixels, keeping its height: a caption 20
// wide gives a button 28 wide.
void PropertyEditor::fitToCaption(SimplePushButton* button, int x, int y)
{
    button->setRect(x, y, button->getCaptionTextWidth() + kCaptionPadding, button->getRect().height());
}

PropertyEditor::PropertyEditor(Frame* frame, DesignAid* aid)
    : Window(frame, nullptr, String("PropertyEditor"))
    , aid_(aid)
{
    selectedText_ = makeText(String("Selected Window Text"), String(), Point(14, 12));
    dynamicLayoutText_ = makeText(String("Dynamic Layout Text"), String(), Point(14, 32));
    layoutEditText_ = makeText(String("Layout Edit Text"), String("Layout Key"), Point(14, 52));

    layoutKeyEdit_ = new SimpleEdit(frame, this, String("Layout Key Edit"), String());
    layoutKeyEdit_->SetValue<unsigned>(kColorProperty, kBlack);
    // Past the label's measured text: in a wider font than the one the places were chosen for, the field
    // would cover the end of "Layout Key".
    layoutKeyEdit_->setRect(std::max(kKeyEditLeft, columnPastLabel(*layoutEditText_, kFieldGap)), 50, 150,
        layoutKeyEdit_->getRect().height());
    layoutKeyEdit_->setToolTip(String("Layout File name"));

    // The buttons of this row are placed from left to right, each from the right edge of the one
    // before it, so they must be fitted in this order.
    layoutBrowseButton_ = makeButton(String("Layout Browse Button"), String("..."), String("Browse for Layout File"));
    fitToCaption(layoutBrowseButton_, layoutKeyEdit_->getRect().right + kButtonGap, 50);
    loadButton_
        = makeButton(String("Load Layout Button"), String("Load Layout"), String("Reload this and child layouts"));
    fitToCaption(loadButton_, layoutBrowseButton_->getRect().right + kButtonGap, 50);
    saveButton_ = makeButton(String("Save Layout Button"), String("Save Layout"), String());
    fitToCaption(saveButton_, loadButton_->getRect().right + kButtonGap, 50);

    parentButton_ = makeButton(String("Parent Text"), String(), String("Click to select this parent window"));
    parentButton_->SetValue<unsigned>(kColorProperty, kBlack);
    parentButton_->setRect(14, 72, std::max(parentButton_->getRect().width(), parentButton_->getCaptionTextWidth()),
        parentButton_->getRect().height());
    reparentButton_ = makeButton(String("Reparent Button"), String("Reparent"), String());
    reparentButton_->setRect(10, 92, 80, 20);

    noPropertiesText_
        = makeText(String("No Editable Properties Text"), String("(No editable properties)"), Point(14, 116));
    noPropertiesText_->hide();

    // Takes the same place as the selected-window text; updateSelection shows one and hides the
    // other. With PopupCreation::Caller the popup is made here, provided there is a host window to
    // put it in.
    selectionBox_ = new ComboBox(frame, this, String("Selected Windows ComboBox"), String(), nullptr,
        checked_value<unsigned>(kBlack), ComboBox::PopupCreation::Caller);
    selectionBox_->setRect(10, 10, 180, 18);
    if (selectionBox_->getPopupHostWindow())
        selectionBox_->setPopup(new ComboBoxPopup(selectionBox_->getPopupHostWindow(), selectionBox_));

    scrollView_ = new ScrollView(frame, this, String("PropertiesScrollView"), ScrollView::FreeLayout,
        ScrollView::WhenNeeded, ScrollView::WhenNeeded, nullptr, nullptr, {});
    scrollView_->setRect(10, 116, scrollView_->getRect().width(), scrollView_->getRect().height());

    // The controls for every row are made once, up front. Later updates fill, show, hide and move
    // them but do not create any, so the row number captured by each handler stays right for the
    // editor's life.
    for (unsigned row = 0; row < kRowCount; ++row) {
        const int y = kFirstRowY + kRowHeight * static_cast<int>(row);
        auto add = [this](Window* window, Point at) {
            scrollView_->insertChild(static_cast<int>(scrollView_->getEntryCount()), window, at, false);
        };
        auto* label = new SimpleEdit(frame, scrollView_, String("Property Edit Label %1").Arg(row), String());
        label->SetValue<unsigned>(kColorProperty, kBlack);
        // Shown at full strength but never editable: the label is only there to be read.
        label->dimWhenDisabled = false;
        label->setEnabled(false);
        add(label, Point(10, y - 2));
        labels_[row] = label;

        auto* value = new SimpleEdit(frame, scrollView_, String("Property Edit %1").Arg(row), String());
        value->editingStartedSignal().connect(this, [this] { cacheEditedWindows(); });
        // An empty second argument tells applyProperty to read the text from the row's own
        // control. Handlers that already know the new value pass it instead.
        value->textEnteredSignal().connect(this, [this, row] { applyProperty(row, {}); });
        add(value, Point(10, y - 2));
        values_[row] = value;

        auto* choices = new ComboBox(frame, scrollView_, String("Property ComboBox %1").Arg(row), String(), nullptr,
            checked_value<unsigned>(kBlack), ComboBox::PopupCreation::Caller);
        choices->setBorderColor(kBlack);
        if (choices->getPopupHostWindow())
            choices->setPopup(new ComboBoxPopup(choices->getPopupHostWindow(), choices));
        // The index in the signal is ignored, because applyProperty asks the combo box for its
        // selection.
        choices->userSelectedIndexSignal().connect(this, [this, row](unsigned) { applyProperty(row, {}); });
        add(choices, Point(10, y - 2));
        enums_[row] = choices;

        // The swatch, key path button and browse button belong to the same spot at the end of the
        // row. Which of them is visible is decided in updateProperties from the property's type.
        auto* swatch = new PushButton(frame, scrollView_, String("Color Swatch %1").Arg(row));
        swatch->setRect(0, 0, 16, 16);
        swatch->clickedSignal().connect(this, [this, row] { editColor(row); });
        add(swatch, Point(10, y));
        swatches_[row] = swatch;

        auto* keyPath = new SimplePushButton(frame, scrollView_, String("KVC Menu Button %1").Arg(row), String(">"));
        keyPath->setRect(0, 0, 16, 16);
        keyPath->clickedSignal().connect(this, [this, row] { showKeyPathMenu(row); });
        add(keyPath, Point(10, y));
        keyPathButtons_[row] = keyPath;

        auto* resource
            = new SimplePushButton(frame, scrollView_, String("Resource Browse Button %1").Arg(row), String("..."));
        resource->setRect(0, 0, resource->getCaptionTextWidth() + kCaptionPadding, resource->getRect().height());
        resource->clickedSignal().connect(this, [this, row] { browseImage(row); });
        add(resource, Point(10, y));
        resourceButtons_[row] = resource;
    }

    layoutKeyEdit_->editingStartedSignal().connect(this, [this] { cacheEditedWindows(); });
    layoutKeyEdit_->textEnteredSignal().connect(this, [this] { onLayoutKeyEdited(); });
    layoutBrowseButton_->clickedSignal().connect(this, [this] { browseLayoutFile(); });
    loadButton_->clickedSignal().connect(this, [this] { loadLayout(); });
    saveButton_->clickedSignal().connect(this, [this] { saveLayout(); });
    parentButton_->clickedSignal().connect(this, [this] { selectParent(); });
    reparentButton_->clickedSignal().connect(this, [this] { reparent(); });
    selectionBox_->userSelectedIndexSignal().connect(this, [this](unsigned) { updateProperties(); });

    // It opens wide enough for the layout row, whose controls keep their places whatever the width, and tall
    // enough for a sheet of rows; it may still be made as small as the minimum. The sheet takes whatever
    // width it is given, so it does not count.
    Rect content = kInitialContent;
    const int neededWidth = widthForChildren(*this, scrollView_, kRightMargin);
    const int neededHeight = scrollView_->getRect().top + kRowsShownAtFirst * kRowHeight + kBottomMargin;
    // The right edge is included, so a width of 200 from 300 ends at 300 + 200 - 1 = 499. The
    // needed size can enlarge the initial content but not shrink it.
    content.right = content.left + std::max(content.width(), neededWidth) - 1;
    content.bottom = content.top + std::max(content.height(), neededHeight) - 1;
    Canvas* canvas = frame->getCanvas();
    openToolWindow(*frame, *this,
        ToolWindowSpec{kHostWindowName, content, Size(kMinimumContentSize, kMinimumContentSize), kBackground});

    // The editor can be made without an aid; it then reports that no windows are selected and
    // applyProperty does nothing.
    if (aid_) {
        aid_->selectionChanged.connect(this, [this] { updateSelection(); });
        aid_->layoutLoaded.connect(this, [this] { updateProperties(); });
    }
    // The connections above report later changes only, so the selection that exists already is
    // read here once.
    updateSelection();
    if (aid_)
        aid_->overrideFolderChanged.connect(this, [this] { onOverrideFolderChanged(); });
    updateTabOrder();

    Native::HostWindowBase* pickerHost = nullptr;
    // open hands back the picker and its host window. The host is then owned by pickerHost_, while
    // picker_ is checked for null wherever it is used.
    ColorPicker::open(canvas, {}, pickerHost, picker_);
    pickerHost_.reset(pickerHost);
    if (picker_) {
        picker_->colorChangedSignal().connect(this, [this](unsigned) { onPickerColorChanged(); });
        picker_->acceptedSignal().connect(this, [this] { onPickerAccepted(); });
        picker_->rejectedSignal().connect(this, [this] { onPickerCancelled(); });
    }
    // Closing the picker's window counts as accepting the colour, not as cancelling it.
    if (pickerHost_)
        pickerHost_->closeRequested.connect(this, [this] { onPickerAccepted(); });
}

PropertyEditor::~PropertyEditor()
{
    // Clearing picker_ before the host is destroyed means that an accept or colour signal sent
    // while it closes finds no picker and writes nothing.
    picker_ = nullptr;
    pickerHost_.reset();
}

// Passes the number of gathered properties, which may be larger than the number of rows in use;
// layoutRows limits it to kRowCount.
void PropertyEditor::resized() { layoutRows(static_cast<unsigned>(collectProperties().size())); }

bool PropertyEditor::isRowWindowShown(const Window* window) const { return scrollView_->isChildVisible(window); }

void PropertyEditor::updateTabOrder()
{
    // Tabbing moves through the value fields, in row order.
    if (Frame* frame = getFrame())
        frame->setTabOrder(std::vector<Window*>(values_.begin(), values_.end()));
}

// ---- what is edited -------------------------------------------------------------------------------

std::vector<Window*> PropertyEditor::getEditedWindows() const
{
    if (!aid_)
        return {};
    const std::vector<Window*>& selected = aid_->getSelectedWindows();
    // With no window or one window there is nothing to choose between, so the combo box, which may
    // still hold an old selection, is not consulted.
    if (selected.size() < 2)
        return selected;
    // Entry 0 stands for all selected windows and entry n for the nth, hence the - 1 at the end:
    // with three windows, index 2 means selected[1]. An index that is missing or beyond the list
    // falls back to the first window.
    const checked_value<unsigned> entry = selectionBox_->getSelectedIndex();
    if (!entry.m_bValid || entry.m_val > selected.size())
        return {selected.front()};
    if (entry.m_val == 0)
        return selected;
    return {selected[entry.m_val - 1]};
}

void PropertyEditor::updateSelection()
{
    const std::vector<Window*> selected = aid_ ? aid_->getSelectedWindows() : std::vector<Window*>{};
    if (selected.empty()) {
        selectedText_->setText(String("No windows selected"));
    } else if (selected.size() == 1) {
        selectedText_->setText(
            selected.front()->getName() + String("  (Type: ") + demangledTypeName(*selected.front()) + String(")"));
    } else {
        // The first entry must stay the one for all windows and the names must follow in selection
        // order, because getEditedWindows turns the chosen index straight into a window.
        std::vector<String> entries{String("All selected windows (%1)").Arg(static_cast<unsigned>(selected.size()))};
        for (Window* window : selected)
            entries.push_back(window->getName());
        selectionBox_->setItems(entries);
        // A new selection starts with all of its windows being edited.
        selectionBox_->setSelectedIndex(checked_value<unsigned>(0u));
        const Rect& r = selectionBox_->getRect();
        selectionBox_->setRect(r.left, r.top, selectionBox_->getPreferredWidth(), r.height());
    }
    if (selected.size() < 2) {
        selectedText_->show();
        selectionBox_->hide();
    } else {
        selectedText_->hide();
        selectionBox_->show();
    }
    // Comes last because updateProperties asks getEditedWindows, which reads the combo box set up
    // above.
    updateProperties();
}

std::map<String, PropertyEditor::CommonProperty> PropertyEditor::collectProperties() const
{
    // Gathers one record per property name, with a count of the edited windows that have it with
    // the same type. A property is common when the count equals the number of edited windows: of
    // three windows, one found in all three reaches 3 and gets a row, one found in two stays at 2
    // and does not. The caller makes that check. Without a canvas or serializer the result is
    // empty.
    std::map<String, CommonProperty> common;
    Canvas* canvas = getCanvas();
    if (!canvas || !canvas->propertySerializer)
        return common;
    const Util::PropertySerializer& serializer = *canvas->propertySerializer;
    const std::vector<Window*> edited = getEditedWindows();
    for (std::size_t index = 0; index < edited.size(); ++index) {
        for (const Util::PropertyHolder::Entry* entry : entriesInOrder(*edited[index])) {
            String name;
            String type;
            String text;
            edited[index]->SerializeProperty(serializer, *entry, name, type, text);
            if (name.IsEmpty()) {
                // Nothing can write this type: show it, but as nothing that could be typed back.
                type = String();
                text = String("--");
            }
            auto found = common.find(entry->first);
            if (found == common.end()) {
                // A property that the first window lacks cannot be common to all, so later windows
                // add no new records.
                if (index != 0)
                    continue;
                CommonProperty record;
                record.type = type;
                // The type name declared by the property, where there is one, is what the label
                // shows and what marks key paths and images. The serializer's type is kept
                // separately, as it is needed for writing the value back.
                record.shownType = entry->second.typeName.m_bValid ? entry->second.typeName.m_val : type;
                record.text = text;
                record.count = 1;
                common.emplace(entry->first, std::move(record));
            } else if (found->second.type == type) {
                // A window with the same name but another type is not counted, which keeps the
                // property off the sheet. Texts that differ, such as "10" and "12", are replaced
                // by the mixed marker.
                ++found->second.count;
                if (found->second.text != text)
                    found->second.text = kMixedValue;
            }
        }
    }
    return common;
}

void PropertyEditor::updateProperties()
{
    // Must run before the row names are cleared, because it compares the name in the colour row
    // with the property the colour edit began with.
    endColorEditIfWindowsChanged();
    const std::map<String, CommonProperty> common = collectProperties();
    rowNames_.clear();
    rowTypes_.clear();
    extraColumn_ = false;
    const std::vector<Window*> edited = getEditedWindows();
    Canvas* canvas = getCanvas();
    const Util::PropertySerializer* serializer = canvas ? canvas->propertySerializer.get() : nullptr;

    unsigned row = 0;
    // Rows follow the order of the map's keys. The counter advances only for properties that are
    // shown, so rows have no gaps.
    for (const auto& [name, record] : common) {
        if (row >= kRowCount)
            break;
        if (record.count != edited.size())
            continue;
        // Both vectors grow in step with the row counter, so index row in them is the property
        // that row shows. applyProperty depends on this.
        rowNames_.push_back(name);
        rowTypes_.push_back(record.type);
        labels_[row]->setText(String("%1 (%2)").Arg(name).Arg(record.shownType));
        scrollView_->setChildVisible(labels_[row], true);

        const std::vector<String>* enumNames = serializer ? serializer->GetEnumNames(record.type) : nullptr;
        if (enumNames) {
            enums_[row]->setItems(*enumNames);
            if (record.text == kMixedValue) {
                enums_[row]->setNoSelectionText(kMixedValue);
            } else {
                const auto match = std::find(enumNames->begin(), enumNames->end(), record.text);
                if (match != enumNames->end())
                    enums_[row]->setSelectedIndex(
                        checked_value<unsigned>(static_cast<unsigned>(match - enumNames->begin())));
            }
        } else {
            values_[row]->setText(record.text);
        }
        // Remembers which control holds this row's value, so that applyProperty reads the visible
        // one and not the hidden one.
        enumRows_[row] = enumNames != nullptr;
        scrollView_->setChildVisible(enums_[row], enumNames != nullptr);
        scrollView_->setChildVisible(values_[row], enumNames == nullptr);
        values_[row]->setToolTip(values_[row]->getText());

        bool swatch = false;
        if (record.type == PropertyType::kColor) {
            extraColumn_ = true;
            // A text that is not a colour gets no swatch, and so cannot open the picker.
            const checked_value<unsigned> colour = Color::fromString(record.text);
            if (colour.m_bValid) {
                swatch = true;
                swatches_[row]->SetValue<unsigned>(kFillColorProperty, colour.m_val);
                // Keeps an open picker in step when the colour being edited is changed by other
                // means, for instance by typing it into the field.
                if (colorEditing_ && colorRow_ == row && picker_ && pickerHost_ && pickerHost_->isShowing())
                    picker_->setColor(colour.m_val);
            }
        }
        const bool keyPath = record.shownType == PropertyType::kKeyPath;
        const bool image = record.shownType == PropertyType::kImage;
        // One row with a button is enough to reserve the extra column for the whole sheet, so that
        // the columns stay aligned.
        extraColumn_ = extraColumn_ || keyPath || image;
        scrollView_->setChildVisible(swatches_[row], swatch);
        scrollView_->setChildVisible(keyPathButtons_[row], keyPath);
        scrollView_->setChildVisible(resourceButtons_[row], image);
        ++row;
    }

    // Sets the height from the rows in use. layoutRows comes next and replaces the width while
    // keeping this height.
    scrollView_->setContentSize(scrollView_->getRect().width(), kRowHeight * static_cast<int>(row));
    layoutRows(static_cast<unsigned>(common.size()));

    // Rows left over from a longer list are emptied and hidden.
    for (unsigned rest = row; rest < kRowCount; ++rest) {
        enumRows_[rest] = false;
        labels_[rest]->setText(String());
        values_[rest]->setText(String());
        for (Window* window : {static_cast<Window*>(labels_[rest]), static_cast<Window*>(values_[rest]),
                 static_cast<Window*>(enums_[rest]), static_cast<Window*>(swatches_[rest]),
                 static_cast<Window*>(keyPathButtons_[rest]), static_cast<Window*>(resourceButtons_[rest])})
            scrollView_->setChildVisible(window, false);
    }

    // There are three cases: with common properties the sheet is shown; with a selection but no
    // common property the message takes its place; with no selection the empty sheet stays and the
    // message is hidden.
    const bool anySelected = aid_ && !aid_->getSelectedWindows().empty();
    if (anySelected && row == 0)
        noPropertiesText_->show();
    else
        noPropertiesText_->hide();
    if (row > 0 || !anySelected)
        scrollView_->show();
    else
        scrollView_->hide();
    updateLayoutControls();
}

void PropertyEditor::layoutRows(unsigned count)
{
    Canvas* canvas = getCanvas();
    Frame* frame = getFrame();
    // Works in two passes: the first finds the widest label and value, the second places the rows
    // with those shared widths.
    const unsigned rows = std::min(count, kRowCount);
    int valueWidth = kMinimumColumnWidth;
    int labelWidth = kMinimumColumnWidth;
    for (unsigned row = 0; row < rows; ++row) {
        valueWidth = std::max(valueWidth, textWidth(canvas, frame, values_[row]->getText()) + kColumnPadding);
        if (!enums_[row]->getItems().empty())
            valueWidth = std::max(valueWidth, enums_[row]->getPreferredWidth() + kColumnPadding);
        labelWidth = std::max(labelWidth, textWidth(canvas, frame, labels_[row]->getText()) + kColumnPadding);
    }
    const Rect& view = scrollView_->getRect();
    // Fits the sheet to the window, 20 pixels narrower than it and ending 10 above its bottom
    // edge: a window 400 high with the sheet at 116 gives a height of 274.
    scrollView_->setRect(view.left, view.top, getRect().width() - 20, getRect().height() - 10 - view.top);
    const int extra = extraColumn_ ? kExtraColumnWidth : kNoExtraColumnWidth;
    // The value column takes what its widest text needs, up to the room left beside the labels.
    // With a sheet 300 wide, labels 90 and no buttons, the room is 300 - 90 - 4 = 206: a need of
    // 60 gives 60, a need of 250 gives 206.
    const int valueColumn = std::min(valueWidth, scrollView_->getRect().width() - labelWidth - extra);
    scrollView_->setContentSize(valueColumn + labelWidth + extra, scrollView_->getContentSize().height);

    for (unsigned row = 0; row < rows; ++row) {
        const int y = kRowHeight * static_cast<int>(row);
        auto place = [this](Window* window, int x, int y, int width) {
            // The size is set through setRect with the old corner, and the position through the
            // scroll view, which manages where its children lie.
            window->setRect(window->getRect().left, window->getRect().top, width, window->getRect().height());
            scrollView_->setChildPosition(window, Point(x, y));
        };
        place(labels_[row], 0, y, labelWidth);
        // Starts on the label's last pixel column, so that neighbouring boxes share one edge
        // instead of showing two.
        place(values_[row], labelWidth - 1, y, valueColumn);
        place(enums_[row], labelWidth - 1, y, valueColumn);
        const int buttonsX = labelWidth + valueColumn + kColumnPadding;
        for (Window* button : {static_cast<Window*>(swatches_[row]), static_cast<Window*>(keyPathButtons_[row]),
                 static_cast<Window*>(resourceButtons_[row])})
            place(button, buttonsX, y, button->getRect().width());
    }
}

void PropertyEditor::applyProperty(unsigned row, const checked_value<String>& given)
{
    // Rows beyond rowNames_ show no property, so an event from such a row is dropped.
    if (!aid_ || aid_->getSelectedWindows().empty() || row >= rowNames_.size())
        return;
    String text;
    // A given text comes from the picker, the key path menu or the image browser and is used as it
    // is. The check for a changed selection below applies to typed text.
    if (given.m_bValid) {
        text = given.m_val;
    } else if (!enumRows_[row]) {
        // A text typed for windows that are no longer the edited ones would land on the wrong windows.
        if (!editedWindowsUnchanged()) {
            updateProperties();
            return;
        }
        text = values_[row]->getText();
    } else {
        text = enums_[row]->getSelectedText();
        // The item list is preferred to the displayed text whenever there is a valid selection;
        // the displayed text covers the case of none.
        const checked_value<unsigned> index = enums_[row]->getSelectedIndex();
        if (index.m_bValid && index.m_val < enums_[row]->getItems().size())
            text = enums_[row]->getItems()[index.m_val];
    }
    // The mixed marker is a display text, not a value. Entering an untouched field with it
    // therefore leaves the differing values alone.
    if (text == kMixedValue)
        return;

    Canvas* canvas = getCanvas();
    if (!canvas || !canvas->propertySerializer)
        return;
    DesignSession* session = aid_->getLiveSession();
    // Copies, so that name and type stay valid in the loop even if a listener reached by Fire or
    // propertiesChanged causes the rows to be rebuilt.
    const String name = rowNames_[row];
    const String type = rowTypes_[row];
    for (Window* window : getEditedWindows()) {
        // The marks are invalidated before and after the write, because the property may move or
        // resize the window: once for the place it had and once for the place it has now.
        if (session)
            session->invalidateWindowMarks(window);
        Util::PropertyHolder::PendingChange change
            = window->DeserializeProperty(*canvas->propertySerializer, name, type, text);
        // Writing the property returns a pending change, and Fire is what announces it, after the
        // value has been stored.
        change.Fire();
        if (session)
            session->invalidateWindowMarks(window);
        aid_->propertiesChanged.emit();
    }
    // Reads the values back, so the row shows what the windows now hold, which may be spelt
    // differently from what was typed or may be the old value if the text was not accepted.
    updateProperties();
}

// ---- colours --------------------------------------------------------------------------------------

void PropertyEditor::endColorEditIfWindowsChanged()
{
    // The row the picker writes to belongs to the windows it was opened for; once they change, a later
    // colour or Cancel would land on whatever property now sits in that row.
    const bool sameRow = colorRow_ < rowNames_.size() && rowNames_[colorRow_] == colorProperty_;
    // The list of windows is compared in order, so a reordered selection also ends the edit. The
    // three picker handlers call this first and then test colorEditing_.
    if (colorEditing_ && (colorWindows_ != getEditedWindows() || !sameRow)) {
        colorEditing_ = false;
        colorWindows_.clear();
    }
}

void PropertyEditor::writeColorToRow(unsigned color)
{
    // Expects a running colour edit with a valid colorRow_; the callers make sure of both. The
    // swatch and field are updated first, then the same text goes to applyProperty as a given
    // value.
    swatches_[colorRow_]->SetValue<unsigned>(kFillColorProperty, color);
    const String text = Color::toString(color, false);
    values_[colorRow_]->setText(text);
    applyProperty(colorRow_, checked_value<String>(text, true));
}

void PropertyEditor::editColor(unsigned row)
{
    if (row >= kRowCount)
        return;
    const checked_value<unsigned> current = swatches_[row]->GetValue<unsigned>(kFillColorProperty);
    // The row, windows and property are recorded before the picker gets its colour. If setColor
    // reports a change, onPickerColorChanged then finds the new row and writes that row's own
    // colour to it, not to the row edited before.
    colorRow_ = row;
    colorEditing_ = true;
    colorWindows_ = getEditedWindows();
    // A row without a property gets an empty name. endColorEditIfWindowsChanged then finds no
    // matching row and ends the edit before anything is written.
    colorProperty_ = row < rowNames_.size() ? rowNames_[row] : String();
    colorBeforeEdit_ = current.m_bValid ? current.m_val : 0u;
    if (picker_)
        picker_->setColor(colorBeforeEdit_);
    if (pickerHost_)
        pickerHost_->bringToFront(true, true);
}

void PropertyEditor::onPickerColorChanged()
{
    // Colours are written while the user is still choosing, so the windows show them at once. This
    // is why cancelling has to write the earlier colour back.
    endColorEditIfWindowsChanged();
    if (colorEditing_ && picker_)
        writeColorToRow(picker_->getColor());
}

void PropertyEditor::onPickerAccepted()
{
    endColorEditIfWindowsChanged();
    if (!colorEditing_ || !picker_)
        return;
    writeColorToRow(picker_->getColor());
    // Cleared after the write, because the refresh inside applyProperty still looks at the running
    // edit. A second accept, such as closing the window after confirming, then does nothing.
    colorEditing_ = false;
}

void PropertyEditor::onPickerCancelled()
{
    endColorEditIfWindowsChanged();
    if (!colorEditing_)
        return;
    // Restores the colour the swatch had when the edit was opened, through the same route as any
    // other colour.
    writeColorToRow(colorBeforeEdit_);
    colorEditing_ = false;
}

// ---- key paths ------------------------------------------------------------------------------------

void PropertyEditor::showKeyPathMenu(unsigned row)
{
    // The canvas is the root of the key tree, and the empty prefix makes the first keys stand
    // alone in their paths.
    std::shared_ptr<Native::PopupMenu> menu = buildKeyPathMenu(getCanvas(), row, String());
    if (menu && getFrame())
        menu->popUp(getFrame()->getNativeView(), Native::getMouseScreenLocation());
}

std::shared_ptr<Native::PopupMenu> PropertyEditor::buildKeyPathMenu(
    Controller::KeyValueCoding* object, unsigned row, const String& prefix)
{
    if (!object)
        return nullptr;
    std::shared_ptr<Native::PopupMenu> menu(Native::createPopupMenu());
    if (!menu)
        return nullptr;
    const String property = row < rowNames_.size() ? rowNames_[row] : String();
    for (const String& key : object->Keys()) {
        // Paths are joined with dots on the way down: key "b" under prefix "a" becomes "a.b", and
        // a key "c" below that becomes "a.b.c".
        const String path = prefix.IsEmpty() ? key : prefix + String(".") + key;
        const std::any value = object->ValueForKey(key);
        Signal<>* chosen = nullptr;
        // The pointer form of any_cast gives null for another type instead of throwing, which
        // separates branches from plain values. A branch that is null, or has nothing to offer for
        // this property, is left out of the menu.
        if (const auto* branch = std::any_cast<Controller::KeyValueCoding*>(&value)) {
            std::shared_ptr<Native::PopupMenu> submenu = buildKeyPathMenu(*branch, row, path);
            if (!submenu || submenu->getItems().empty())
                continue;
            chosen = menu->addItem(false, key, false, 0, 0, submenu, {}, {});
        } else {
            // Each selected window may name the one type its property accepts.
            std::vector<String> required;
            if (aid_)
                for (Window* window : aid_->getSelectedWindows()) {
                    if (!window->FindEntry(property)) {
                        required.push_back(String());
                        continue;
                    }
                    const checked_value<String> tag = FloatParamView::getKeyPathTypeTag(*window, property);
                    if (tag.m_bValid)
                        required.push_back(tag.m_val);
                }
            // With several requirements there is no one type to filter by: offer what has been found so far.
            if (required.size() > 1)
                return menu;
            // The tag must equal the type name as typeid reports it. With no requirement the key
            // is offered whatever its type; an empty requirement, from a window without the
            // property, matches no type and leaves the key out.
            if (required.size() == 1 && required.front() != String(value.type().name()))
                continue;
            chosen = menu->addItem(false, key, false, 0, 0, nullptr, {}, {});
            menu->setItemEnabled(static_cast<unsigned>(menu->getItems().size() - 1), true);
        }
        // Row and path are captured by value, since the handler runs after this loop has ended.
        if (chosen)
            chosen->connect(this, [this, row, path] { applyProperty(row, checked_value<String>(path, true)); });
    }
    return menu;
}

// ---- images ---------------------------------------------------------------------------------------

String PropertyEditor::overrideFolderForPanels() const
{
    // An unusable override folder is reported as an empty string, which makes resourceRelativePath
    // skip its comparison with the initial folder.
    if (!overrideFolderUsable_)
        return String();
    return Util::Path::FoldDots(Util::Resources::Instance().GetOverrideFolder().folder);
}

String PropertyEditor::resourceRelativePath(const String& chosen, const String& initialFolder, const String& baseFolder)
{
    if (!initialFolder.IsEmpty() && startsWithIgnoringCase(chosen, initialFolder)) {
        String rest = chosen.Mid(initialFolder.Length());
        if (startsWithIgnoringCase(rest, baseFolder))
            rest = rest.Mid(baseFolder.Length());
        return rest;
    }
    // Outside the initial folder, the part after the first occurrence of the base folder is taken,
    // ignoring case. With base "img" and "/app/img/a.png" the match is at 5, the skip is 5 + 3 + 1
    // = 9 to pass the separator too, and "a.png" remains. A path without the base folder is
    // returned whole.
    const std::string lowered = chosen.ToLower().ToStdString();
    const std::size_t at = lowered.find(baseFolder.ToLower().ToStdString());
    if (at == std::string::npos)
        return chosen;
    const std::size_t skip = at + baseFolder.Length() + 1;
    // A path that ends with the base folder itself has nothing left after it and gives an empty
    // text.
    return skip >= chosen.Length() ? String("") : chosen.Mid(static_cast<unsigned>(skip));
}

String PropertyEditor::chooseFile(
    const String& folder, const String& description, const String& extension, const String& title)
{
    Native::OpenPanelOptions options;
    options.folder = Util::Path::MakeFolder(folder);
    options.filterDescription = description;
    // The extension is expected with its dot: ".png" gives the filter "*.png" and the list entry
    // ".png" followed by a line break.
    options.filter = String("*") + extension;
    options.extensions = extension + String("\n");
    options.title = title;
    const String chosen = Native::openFileDialog(options);
    // An empty result means that no file was chosen and is passed on as it is, so callers can test
    // for it; a chosen path is normalised before it is compared with folders.
    return chosen.IsEmpty() ? chosen : Util::Path::NormalizeFile(chosen);
}

void PropertyEditor::browseImage(unsigned row)
{
    if (row >= rowNames_.size())
        return;
    const String initial = overrideFolderForPanels();
    const String chosen = chooseFile(initial, String("Images"), String(".png"), String("Select Image file"));
    if (chosen.IsEmpty())
        return;
    Canvas* canvas = getCanvas();
    const String relative = resourceRelativePath(chosen, initial, canvas ? canvas->fileBaseFolder : String());
    // The field shows the relative path, and the same text is then written as a given value, so
    // applyProperty does not depend on a typing session in that field.
    values_[row]->setText(relative);
    applyProperty(row, checked_value<String>(relative, true));
}

// ---- installation ---------------------------------------------------------------------------------

void installPropertyEditor()
{
    // Changes one maker in a copy of the present tools and puts it back, which keeps the makers
    // that were installed before. The new editor is handed to the caller as its owner.
    DesignAid::Tools tools = DesignAid::getTools();
    tools.makePropertyEditor = [](Frame& frame, DesignAid& aid) -> std::unique_ptr<Window> {
        return std::make_unique<PropertyEditor>(&frame, &aid);
    };
    DesignAid::setTools(std::move(tools));
}

} // namespace UI
