/*
 * Shows every parameter of a DSP set as a row of editable widgets, marks what differs from the
 * state at opening, and exports the table as text. The widgets themselves hold the edited state:
 * captions and texts are read back whenever a value is needed, while each Row keeps the opening
 * values to compare with. An edit notes whether the row was automatable, changes a widget, and
 * lets followAutomatability renumber the rows, recolour them and rebuild the list. Order numbers
 * are meant to run from 1 to automationCount_ without gaps, so the count and the texts must change
 * together. Handlers know their row by its index, so rows must keep their places once made.
 */
#include "ui/editor/ParamPanel.h"

#include "base/ConfigFile.h"
#include "base/File.h"
#include "base/Path.h"
#include "dsp/framework/DSPSetImpl.h"
#include "dsp/framework/Element.h"
#include "dsp/framework/ElementParamHandleInfo.h"
#include "plugin/ParamSetImpl.h"
#include "preset/PresetDSPInterfaceBase.h"
#include "preset/PresetMetadataBase.h"
#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/draw/DrawContext.h"
#include "ui/native/Alerts.h"
#include "ui/native/FilePanels.h"
#include "ui/native/HostWindowBase.h"
#include "ui/widgets/ScrollView.h"
#include "ui/widgets/SimpleComboBox.h"
#include "ui/widgets/SimplePushButton.h"
#include "ui/widgets/display/ListBox.h"
#include "ui/widgets/display/MultiText.h"
#include "ui/widgets/display/Text.h"

#include <map>

namespace UI {

namespace {

const String kColorProperty("Color");
// Indexed by the kind values. The button captions are made from these names and turned back into
// kinds by kindOf, so the names must differ from one another.
const char* const kKindNames[] = {"Session", "Config File", "None"};
constexpr int kKindCount = 3;

// Columns of a row, and the titles drawn 5 pixels right of each (the scroll view starts at x 5).
constexpr int kParamIdX = 110;
constexpr int kTypeX = 220;
constexpr int kSerializationX = 290;
constexpr int kOrderX = 390;
constexpr int kNameX = 430;
constexpr int kCategoryX = 570;
// The list is a child of the panel, not of the scroll view, so its title is drawn at this x
// without the shift of 5.
constexpr int kListX = 700;
constexpr int kTitleY = 5;
constexpr int kHeaderLineY = 25;
constexpr int kFooterHeight = 40;
constexpr int kContentTop = 30;
constexpr int kMargin = 5;
constexpr int kButtonMargin = 10;
constexpr int kOrderEditorWidth = 40;
constexpr int kNameEditorWidth = 200;
constexpr int kCentredText = 1;

MultiText* makeText(Frame* frame, Window* parent, const String& name, const String& text)
{
    return new MultiText(
        frame, parent, name, text, {}, true, Justification::Left, Window::DynamicLayout::Internal, {}, false);
}

String typeName(const DSP::ElementParamHandle& handle)
{
    // Goes by the position of the held type in the handle: the first is a float, the second a
    // bool, and anything later is shown as an enum. Reordering the handle's types would mislabel
    // the rows.
    switch (handle.index()) {
    case 0:
        return String("Float");
    case 1:
        return String("Bool");
    default:
        return String("Enum");
    }
}

const Preset::PresetMetadataBase* metadataOf(DSP::DSPSetImpl* set)
{
    // Both a null set and a set without a preset interface give null, and callers then work
    // without categories.
    Preset::PresetDSPSetInterface* presets = set ? set->GetPresetDSPInterface() : nullptr;
    return presets ? &presets->getMetadata() : nullptr;
}

} // namespace

// ---- names and paths ------------------------------------------------------------------------------------

String ParamPanel::kindName(int kind) { return String(kKindNames[(kind >= 0 && kind < kKindCount) ? kind : None]); }

int ParamPanel::kindOf(const String& caption)
{
    // The reverse of kindName. A caption that matches neither name counts as None, just as
    // kindName turns a kind out of range into "None".
    if (caption == kKindNames[Session])
        return Session;
    if (caption == kKindNames[ConfigFile])
        return ConfigFile;
    return None;
}

String ParamPanel::withExtension(const String& chosen)
{
    const String normalised = Util::Path::NormalizeFile(chosen);
    if (normalised.EndsWith(kExtension, false))
        return normalised;
    // The extension is appended, not swapped: a name that ends in some other extension keeps it
    // and gets this one after it.
    return Util::Path::MakeAbsolute(normalised + kExtension);
}

// ---- construction ---------------------------------------------------------------------------------------

ParamPanel::ParamPanel(
    Frame* frame, Window* parent, DSP::DSPSetImpl* dspSet, DSP::ParamSetBase* paramSet, Util::ConfigFile* configFile)
    : Window(frame, parent, String("Param Panel"))
    , dspSet_(dspSet)
    , paramSet_(paramSet)
    , configFile_(configFile)
{
    // The number of categories serves as the index of the "no category" item, which
    // makeCategoryBox adds after the real ones. With 3 categories, 0 to 2 are real and 3 means
    // none. It must be set before the first row is made, because rows take it as their starting
    // category.
    const Preset::PresetMetadataBase* metadata = metadataOf(dspSet_);
    if (metadata)
        emptyCategory_ = static_cast<unsigned>(metadata->getCategories().size());

    scrollView_ = new ScrollView(frame, this, String("ParamPanel ScrollView"), ScrollView::VerticalStack,
        ScrollView::WhenNeeded, ScrollView::WhenNeeded, nullptr, nullptr, {});
    automatableList_
        = new ListBox(frame, this, String("Automatable Params ListBox"), {}, {}, {}, {}, nullptr, nullptr, {}, {}, {});
    automatableList_->scrollOnly = true;
    resetButton_
        = new SimplePushButton(frame, this, String("Reset PushButton"), checked_value<String>(String("Reset")));
    resetButton_->clickedSignal().connect(this, [this] { reset(); });
    exportButton_ = new SimplePushButton(
        frame, this, String("Export File PushButton"), checked_value<String>(String("Export to File...")));
    exportButton_->clickedSignal().connect(this, [this] { exportToFile(); });
    differenceText_ = new Text(frame, this, String("Difference Count Text"), String(), {}, DynamicLayout::Internal, {},
        checked_value<unsigned>(kChangedColour), {}, true);

    if (metadata) {
        // The metadata keeps its categories in byte order already.
        for (const String& category : metadata->getCategories()) {
            // The size is read before the push, so the first category gets 0. Each combo box adds
            // the categories in this same order, which is what lets an index from this map be used
            // as a selection.
            categoryIndex_[category] = static_cast<unsigned>(categories_.size());
            categories_.push_back(category);
        }
    }

    // One counter serves both sorts of row. It has to equal the row's position in rows_, so each
    // add function must push exactly one row per call.
    unsigned index = 0;
    if (dspSet_) {
        for (const auto& [elementName, element] : dspSet_->GetElements()) {
            if (!element)
                continue;
            for (const auto& entry : element->GetParamMap())
                addParamRow(elementName, entry.first, index++);
            if (element->HasExtraState())
                addExtraBytesRow(elementName, index++);
        }
    }
    // Puts the opening values into the widgets and gives the rows their first colours and counts,
    // so it must come after all rows exist.
    reset();
    // Not fixed: the host window sizes the panel to its content area afterwards.
    setRect(getRect().left, getRect().top, kPanelWidth, kPanelHeight);
}

ParamPanel::~ParamPanel() = default;

SimpleComboBox* ParamPanel::makeCategoryBox(Window* rowWindow, unsigned index)
{
    auto* box = new SimpleComboBox(getFrame(), rowWindow, String("Param %1 Preset Category ComboBox").Arg(int(index)),
        String(), ComboBox::PopupCreation::Caller);
    // Without a host window for the popup, the box is left without one.
    if (auto* host = box->getPopupHostWindow())
        box->setPopup(new SimpleComboBoxPopup(host, box));
    for (const String& category : categories_)
        box->addItem(category);
    // Must stay last: its position is compared with emptyCategory_.
    box->addItem(kEmptyCategory);
    box->moveTo(kCategoryX, 0);
    return box;
}

void ParamPanel::addParamRow(const String& elementName, const String& paramName, unsigned index)
{
    Frame* frame = getFrame();
    const int n = static_cast<int>(index);
    auto* rowWindow = new Window(frame, scrollView_, String("Param %1 Window").Arg(n));
    rows_.push_back(Row{});
    // Used only within this call, before the next push could move the rows.
    Row& row = rows_.back();

    row.elementIdText = makeText(frame, rowWindow, String("Param %1 Element ID Text").Arg(n), elementName);
    row.paramIdText = makeText(frame, rowWindow, String("Param %1 Param ID Text").Arg(n), paramName);
    row.paramIdText->moveTo(kParamIdX, 0);
    row.typeText = makeText(frame, rowWindow, String("Param %1 Type Text").Arg(n), String());
    row.typeText->moveTo(kTypeX, 0);
    row.serializationButton
        = new SimplePushButton(frame, rowWindow, String("Param %1 Serialization Type Button").Arg(n));
    // The secondary click steps through the kinds backwards; see connectRow.
    row.serializationButton->setRightClickEnabled(true);
    row.serializationButton->setRect(kSerializationX, 0, 60, 20);
    row.orderText = makeText(frame, rowWindow, String("Param %1 Automation Order Text").Arg(n), String());
    // This text and the name text are enabled, unlike the others in the row, because they are the
    // two that answer double clicks.
    row.orderText->setEnabled(true);
    row.orderText->setRect(kOrderX, 0, 30, row.orderText->getHeight());
    row.automationNameText = makeText(frame, rowWindow, String("Param %1 Automation Name Text").Arg(n), String());
    row.automationNameText->setEnabled(true);
    row.automationNameText->setRect(kNameX, 0, 130, row.automationNameText->getHeight());
    row.notAutomatableText = makeText(frame, rowWindow, String("Param %1 No Automation Text").Arg(n), kNotAutomatable);
    row.notAutomatableText->SetValue<unsigned>(kColorProperty, kNoCategoryColour);
    // Placed at the same x as the automation name; updateRow shows it only while that name is
    // empty, so the two do not overlap.
    row.notAutomatableText->moveTo(kNameX, 0);
    row.categoryComboBox = makeCategoryBox(rowWindow, index);

    rowWindow->setSize(kRowWidth, kRowHeight);
    // The current entry count as position puts the row at the end, which keeps the view in the
    // order of rows_.
    scrollView_->insertSizedChild(static_cast<int>(scrollView_->getEntryCount()), rowWindow, {}, {});

    // Both names must come from the set's own maps, as they do in the constructor, since neither
    // lookup result is tested before use.
    const std::shared_ptr<DSP::Element> element = dspSet_->GetElement(elementName);
    const auto found = element->GetParamMap().find(paramName);
    const DSP::ElementParamHandle handle = found->second;
    row.typeText->setText(typeName(handle));
    row.typeText->fitWidthToLines({});
    row.openingKind = DSP::InfoOf(handle).GetKind();

    if (paramSet_) {
        const DSP::ParamSetBase::Entries& entries = paramSet_->GetAutomatableParams();
        for (std::size_t position = 0; position < entries.size(); ++position) {
            // Parameters are matched by handle, not by name, so the automation name may differ
            // freely from the parameter's own.
            if (entries[position].handle != handle)
                continue;
            // The host's automation index: an unedited export must give every parameter the index it has now.
            row.openingAutomationName = entries[position].name;
            // Positions count from 0 and shown orders from 1: the entry at position 4 becomes
            // order 5.
            row.openingOrder = static_cast<int>(position) + 1;
            row.openingAutomatable = true;
            // Counted here while the rows are built; reset counts again from the opening values.
            ++automationCount_;
            row.orderText->setText(String::Number(row.openingOrder));
            break;
        }
    }

    row.openingCategory = checked_value<unsigned>(emptyCategory_);
    // Only a Session parameter is looked up in the preset metadata; the others keep the empty
    // category.
    if (row.openingKind == Session) {
        if (const Preset::PresetMetadataBase* metadata = metadataOf(dspSet_)) {
            const checked_value<String> category = metadata->getParamEntry(elementName, paramName);
            // A parameter without an entry and one whose category is not in the list both end at
            // the end iterator and so stay without a category.
            const auto known = category.m_bValid ? categoryIndex_.find(category.m_val) : categoryIndex_.end();
            if (known != categoryIndex_.end())
                row.openingCategory = checked_value<unsigned>(known->second);
        }
    }
    connectRow(index);
}

void ParamPanel::addExtraBytesRow(const String& elementName, unsigned index)
{
    Frame* frame = getFrame();
    const int n = static_cast<int>(index);
    auto* rowWindow = new Window(frame, scrollView_, String("ExtraBytes %1 Window").Arg(n));
    rows_.push_back(Row{});
    Row& row = rows_.back();
    // Such a row has no parameter text, serialization button, order or name widgets. Code that
    // handles rows must test this flag before it touches them.
    row.isExtraBytes = true;
    row.elementIdText = makeText(frame, rowWindow, String("Param %1 Element ID Text").Arg(n), elementName);
    row.typeText = makeText(frame, rowWindow, String("Param %1 Type Text").Arg(n), String("ExtraBytes"));
    row.typeText->moveTo(kTypeX, 0);
    row.categoryComboBox = makeCategoryBox(rowWindow, index);
    rowWindow->setSize(kRowWidth, kRowHeight);
    scrollView_->insertSizedChild(static_cast<int>(scrollView_->getEntryCount()), rowWindow, {}, {});

    row.openingCategory = checked_value<unsigned>(emptyCategory_);
    if (const Preset::PresetMetadataBase* metadata = metadataOf(dspSet_)) {
        // Extra bytes belong to the element as a whole, so the lookup takes no parameter name.
        const checked_value<String> category = metadata->getElementEntry(elementName);
        const auto known = category.m_bValid ? categoryIndex_.find(category.m_val) : categoryIndex_.end();
        if (known != categoryIndex_.end())
            row.openingCategory = checked_value<unsigned>(known->second);
    }
    connectRow(index);
}

void ParamPanel::connectRow(unsigned index)
{
    Row& row = rows_[index];
    // The handlers capture the index, not the Row, so they do not depend on where the row lies in
    // memory. The index the signal passes is ignored because updateRow reads the selection from
    // the box.
    row.categoryComboBox->userSelectedIndexSignal().connect(this, [this, index](unsigned) { onCategoryChosen(index); });
    if (row.isExtraBytes)
        return;
    row.serializationButton->clickedSignal().connect(this, [this, index] { onSerializationClicked(index, true); });
    row.serializationButton->secondaryClickedSignal().connect(
        this, [this, index] { onSerializationClicked(index, false); });
    row.orderText->doubleClickSignal().connect(this, [this, index] { onOrderDoubleClicked(index); });
    row.automationNameText->doubleClickSignal().connect(this, [this, index] { onAutomationNameDoubleClicked(index); });
}

// ---- row state ------------------------------------------------------------------------------------------

int ParamPanel::rowKind(unsigned row) const
{
    const Row& r = rows_[row];
    // Extra bytes count as Session; for a parameter the caption on the button is the only record
    // of the edited kind.
    return r.isExtraBytes ? Session : kindOf(r.serializationButton->getCaptionText());
}

checked_value<unsigned> ParamPanel::rowOrder(unsigned row) const
{
    const Row& r = rows_[row];
    // There are two ways to have no order: a row of extra bytes, and an empty text.
    if (r.isExtraBytes)
        return {};
    const String text = r.orderText->getText();
    return text.IsEmpty() ? checked_value<unsigned>() : text.ToUInt();
}

void ParamPanel::setOrderText(unsigned row, checked_value<unsigned> order)
{
    rows_[row].orderText->setText(order.m_bValid ? String::Number(order.m_val) : String());
}

bool ParamPanel::isAutomatable(unsigned row) const
{
    if (row >= rows_.size())
        return false;
    const Row& r = rows_[row];
    // Both conditions are needed: the kind must be Session and the name must not be empty.
    // Changing either one can therefore move a row into or out of the automation order.
    return !r.isExtraBytes && r.serializationButton->getCaptionText() == kKindNames[Session]
        && !r.automationNameText->getText().IsEmpty();
}

void ParamPanel::reset()
{
    for (unsigned i = 0; i < rows_.size(); ++i) {
        Row& row = rows_[i];
        if (!row.isExtraBytes) {
            row.serializationButton->setCaptionText(kindName(row.openingKind));
            // A row that was not automatable gets an empty text, not a 0, because an empty text is
            // what rowOrder takes as "no order".
            setOrderText(i,
                row.openingAutomatable ? checked_value<unsigned>(static_cast<unsigned>(row.openingOrder))
                                       : checked_value<unsigned>());
            row.automationNameText->setText(row.openingAutomationName);
        }
        row.categoryComboBox->setSelectedIndex(row.openingCategory);
        updateRow(i);
    }
    // Edits may have raised or lowered the count, so it is rebuilt from the opening values. This
    // must come before the list is refreshed, which runs only up to this count.
    automationCount_ = 0;
    for (const Row& row : rows_)
        automationCount_ += row.openingAutomatable ? 1 : 0;
    updateAutomatableList();
}

void ParamPanel::updateRow(unsigned row)
{
    Row& r = rows_[row];
    const checked_value<unsigned> selected = r.categoryComboBox->getSelectedIndex();
    // Two selections are equal when both are missing, or when both are present with the same
    // index. The value is compared only if it is valid.
    const bool categoryUnchanged = selected.m_bValid == r.openingCategory.m_bValid
        && (!selected.m_bValid || selected.m_val == r.openingCategory.m_val);
    // The fill colour tells whether a category is chosen; the border below tells whether the
    // choice has changed.
    r.categoryComboBox->SetValue<unsigned>(
        kColorProperty, (selected.m_bValid && selected.m_val != emptyCategory_) ? kCategoryColour : kNoCategoryColour);
    r.categoryComboBox->setBorderColor(categoryUnchanged ? kUnchangedBorderColour : kChangedColour);

    // Only the category can change here, and the return keeps the rest of the function away from
    // widgets this row does not have.
    if (r.isExtraBytes) {
        r.differences = categoryUnchanged ? 0 : 1;
        updateDifferenceCount();
        return;
    }

    const int kind = rowKind(row);
    const String name = r.automationNameText->getText();
    // Without a name an order means nothing, so it is treated as absent.
    const checked_value<unsigned> order = name.IsEmpty() ? checked_value<unsigned>() : rowOrder(row);
    const bool kindUnchanged = kind == r.openingKind;
    const bool nameUnchanged = name == r.openingAutomationName;
    // An order is unchanged if the row had none and has none, or had one and has the same number.
    // Opening with 3 and now showing 4 is a change, even if it was another row's move that shifted
    // this one.
    const bool orderUnchanged = order.m_bValid == r.openingAutomatable
        && (!order.m_bValid || static_cast<int>(order.m_val) == r.openingOrder);

    const std::uint32_t buttonColour = kindUnchanged ? kUnchangedButtonColour : kChangedColour;
    r.serializationButton->SetValue<unsigned>(kColorProperty, buttonColour);
    // The plain button paints its face from its fill colours.
    r.serializationButton->SetValue<unsigned>(SimplePushButton::kFillOffProperty, buttonColour);
    r.serializationButton->SetValue<unsigned>(SimplePushButton::kFillOnProperty, buttonColour);
    r.automationNameText->SetValue<unsigned>(kColorProperty, nameUnchanged ? kUnchangedTextColour : kChangedColour);
    r.orderText->SetValue<unsigned>(kColorProperty, orderUnchanged ? kUnchangedTextColour : kChangedColour);

    // Outside Session the name, order and category are hidden but not cleared, so they return when
    // the kind is turned back. While hidden they do not count: a row whose name, category and kind
    // were all changed adds 1 here, not 3.
    if (kind != Session) {
        for (Window* window :
            std::initializer_list<Window*>{r.automationNameText, r.orderText, r.notAutomatableText, r.categoryComboBox})
            window->hide();
        r.differences = kindUnchanged ? 0 : 1;
    } else {
        r.automationNameText->show();
        r.orderText->show();
        r.notAutomatableText->setVisible(name.IsEmpty());
        r.categoryComboBox->show();
        // A Session row can add up to 4, one for each property that differs.
        r.differences = (kindUnchanged ? 0 : 1) + (nameUnchanged ? 0 : 1) + (orderUnchanged ? 0 : 1)
            + (categoryUnchanged ? 0 : 1);
    }
    // The total is summed from the stored numbers, so the row's own must be set first.
    updateDifferenceCount();
}

void ParamPanel::updateDifferenceCount()
{
    int sum = 0;
    for (const Row& row : rows_)
        sum += row.differences;
    // Nothing is shown for 0; 1 gives "1 difference" and 3 gives "3 differences".
    differenceText_->setText(
        sum == 0 ? String() : String("%1 difference%2").Arg(sum).Arg(sum == 1 ? String() : String("s")));
}

void ParamPanel::updateAutomatableList()
{
    automatableList_->removeAllItems();
    // Rows lie in element order, so names are first gathered by number and then listed by counting
    // upwards.
    std::map<unsigned, String> byOrder;
    for (unsigned i = 0; i < rows_.size(); ++i) {
        if (!isAutomatable(i))
            continue;
        if (const checked_value<unsigned> order = rowOrder(i); order.m_bValid)
            byOrder[order.m_val] = rows_[i].automationNameText->getText();
    }
    // Numbers above the count are not listed, so automationCount_ has to be up to date before this
    // runs. A number that no row holds is passed over.
    for (int j = 1; j <= automationCount_; ++j) {
        const auto found = byOrder.find(static_cast<unsigned>(j));
        if (found != byOrder.end())
            automatableList_->addItem(String("%1  %2").Arg(j).Arg(found->second));
    }
}

// ---- editing --------------------------------------------------------------------------------------------

void ParamPanel::onSerializationClicked(unsigned row, bool forward)
{
    if (row >= rows_.size() || rows_[row].isExtraBytes)
        return;
    const int kind = rowKind(row);
    // Must be read before the caption changes, because isAutomatable looks at the caption.
    const bool before = isAutomatable(row);
    // Adding 2 modulo 3 is one step back without going negative: kind 0 goes back to 2, and 2 goes
    // forward to 0.
    rows_[row].serializationButton->setCaptionText(kindName((kind + (forward ? 1 : 2)) % kKindCount));
    followAutomatability(row, before);
}

bool ParamPanel::editInPlace(MultiText* text, int width, String& typed)
{
    // Centred on the text, in the panel's coordinates.
    const Point at(text->getAbsolutePosition().x - getAbsolutePosition().x + text->getWidth() / 2,
        text->getAbsolutePosition().y - getAbsolutePosition().y + text->getHeight() / 2);
    // The editor starts with the current text. Callers use the result only when the return value
    // is true, so an edit that was given up changes nothing.
    typed = text->getText();
    return Native::runInlineEditorForWindow(getFrame(), at, typed, checked_value<int>(width), {}, false, kCentredText);
}

void ParamPanel::followAutomatability(unsigned row, bool wasAutomatable)
{
    // Compares the state before the edit with the one after it. Only a crossing renumbers rows; a
    // plain rename keeps its order.
    const bool isNow = isAutomatable(row);
    if (wasAutomatable && !isNow)
        removeFromAutomation(row);
    else if (isNow && !wasAutomatable)
        appendToAutomation(row);
    // Comes after the renumbering because it judges the order text that was just written.
    updateRow(row);
    updateAutomatableList();
}

void ParamPanel::onOrderDoubleClicked(unsigned row)
{
    // A row without an order has nothing to move; it gets one by becoming automatable.
    if (row >= rows_.size() || !rowOrder(row).m_bValid)
        return;
    String typed;
    if (editInPlace(rows_[row].orderText, kOrderEditorWidth, typed))
        setOrderFromEdit(row, typed);
}

void ParamPanel::setOrderFromEdit(unsigned row, const String& typed)
{
    if (row >= rows_.size() || !rowOrder(row).m_bValid)
        return;
    const checked_value<unsigned> value = typed.ToUInt();
    // Input that is not a number leaves the order as it was.
    if (!value.m_bValid)
        return;
    // Keeps the target between 1 and the count, which moveAutomationOrder relies on to leave no
    // gaps. With 5 automatable rows, 0 becomes 1 and 99 becomes 5.
    const unsigned target = value.m_val == 0 ? 1u : std::min(value.m_val, static_cast<unsigned>(automationCount_));
    moveAutomationOrder(row, target);
    setOrderText(row, checked_value<unsigned>(target));
    updateAutomatableList();
}

void ParamPanel::onAutomationNameDoubleClicked(unsigned row)
{
    if (row >= rows_.size() || rows_[row].isExtraBytes)
        return;
    String typed;
    if (editInPlace(rows_[row].automationNameText, kNameEditorWidth, typed))
        setAutomationNameFromEdit(row, typed);
}

void ParamPanel::setAutomationNameFromEdit(unsigned row, const String& typed)
{
    if (row >= rows_.size() || rows_[row].isExtraBytes)
        return;
    const bool before = isAutomatable(row);
    // Clearing the name of a Session row takes it out of the order, and naming an unnamed one adds
    // it at the end. On a row of another kind the text changes but the order does not.
    rows_[row].automationNameText->setText(typed);
    followAutomatability(row, before);
}

void ParamPanel::onCategoryChosen(unsigned row)
{
    if (row < rows_.size())
        updateRow(row);
}

// ---- automation order -----------------------------------------------------------------------------------

void ParamPanel::appendToAutomation(unsigned row)
{
    if (row >= rows_.size() || rows_[row].isExtraBytes)
        return;
    // The count goes up first and is then the new number: with 5 rows already in order, this one
    // becomes 6. A row that leaves Session and comes back therefore ends up last, not in its old
    // place.
    ++automationCount_;
    setOrderText(row, checked_value<unsigned>(static_cast<unsigned>(automationCount_)));
}

void ParamPanel::removeFromAutomation(unsigned row)
{
    if (row >= rows_.size() || rows_[row].isExtraBytes || automationCount_ == 0)
        return;
    // The old number must be read before the text is cleared, since the text is its only store.
    const checked_value<unsigned> old = rowOrder(row);
    if (!old.m_bValid)
        return;
    --automationCount_;
    setOrderText(row, {});
    for (unsigned i = 0; i < rows_.size(); ++i) {
        const checked_value<unsigned> v = i == row ? checked_value<unsigned>() : rowOrder(i);
        // Closes the gap. With orders 1 to 5 and row 2 removed, 3, 4 and 5 become 2, 3 and 4. Each
        // shifted row is refreshed here, the removed one by followAutomatability.
        if (v.m_bValid && v.m_val > old.m_val) {
            setOrderText(i, checked_value<unsigned>(v.m_val - 1));
            updateRow(i);
        }
    }
}

void ParamPanel::moveAutomationOrder(unsigned row, unsigned newOrder)
{
    if (row >= rows_.size() || rows_[row].isExtraBytes)
        return;
    const checked_value<unsigned> old = rowOrder(row);
    // Only a row already in the order can be moved.
    if (!old.m_bValid)
        return;
    for (unsigned i = 0; i < rows_.size(); ++i) {
        if (i == row)
            continue;
        const checked_value<unsigned> v = rowOrder(i);
        if (!v.m_bValid)
            continue;
        // Moving up the list: the rows from the target to just before the old place go down by
        // one. From 4 to 2, the rows at 2 and 3 become 3 and 4.
        if (newOrder < old.m_val && v.m_val >= newOrder && v.m_val + 1 <= old.m_val) {
            setOrderText(i, checked_value<unsigned>(v.m_val + 1));
            updateRow(i);
        } else if (newOrder >= old.m_val && v.m_val >= old.m_val + 1 && v.m_val <= newOrder) {
            // Moving down the list: the rows after the old place, up to the target, go up by one.
            // From 2 to 4, the rows at 3 and 4 become 2 and 3. If the target equals the old place,
            // no other row matches.
            setOrderText(i, checked_value<unsigned>(v.m_val - 1));
            updateRow(i);
        }
    }
    // Written last, because the loop compares the others with the old number and skips this row.
    setOrderText(row, checked_value<unsigned>(newOrder));
    updateRow(row);
}

// ---- export ---------------------------------------------------------------------------------------------

String ParamPanel::exportText() const
{
    std::string text;
    for (unsigned i = 0; i < rows_.size(); ++i) {
        const Row& row = rows_[i];
        const checked_value<unsigned> selected = row.categoryComboBox->getSelectedIndex();
        // The item for "no category" is exported as an empty field, not by its caption.
        const bool hasCategory = selected.m_bValid && selected.m_val != emptyCategory_;
        // The columns are element, parameter, type, kind, order, name and category. Fields not set
        // below stay empty but keep their place.
        String fields[7];
        fields[0] = row.elementIdText->getText();
        if (row.isExtraBytes) {
            fields[2] = String("ExtraBytes");
            fields[3] = String("0");
            if (hasCategory)
                fields[6] = row.categoryComboBox->getSelectedText();
        } else {
            const int kind = rowKind(i);
            const String name = row.automationNameText->getText();
            fields[1] = row.paramIdText->getText();
            fields[2] = row.typeText->getText();
            // The kind is written as a number, not as the caption on the button.
            fields[3] = String::Number(kind);
            // The hidden widgets of other kinds may still hold a name or category, so these are
            // left out here and the last three fields stay empty.
            if (kind == Session) {
                if (!name.IsEmpty())
                    fields[4] = row.orderText->getText();
                fields[5] = name;
                if (hasCategory)
                    fields[6] = row.categoryComboBox->getSelectedText();
            }
        }
        // The tab goes before each field but the first, so every line has exactly six tabs even
        // when its last fields are empty. There is no heading line.
        for (int f = 0; f < 7; ++f) {
            if (f > 0)
                text += '\t';
            text += fields[f].ToStdString();
        }
        text += '\n';
    }
    return String(text);
}

bool ParamPanel::writeTable(const String& path) const
{
    // Beside the old file first: a failed write must leave what was there whole.
    const std::string text = exportText().ToStdString();
    return Util::File::WriteReplacing(path, text.data(), static_cast<std::uint32_t>(text.size())).IsOk();
}

void ParamPanel::exportToFile()
{
    const String folder = Util::Path::MakeAbsolute(
        (configFile_ ? configFile_->GetString(kLastFolderKey, String()) : String()).Simplified());
    const String pattern = String("*%1").Arg(kExtension);
    Frame* frame = getFrame();
    void* owner = frame ? frame->getNativeView() : nullptr;
    const String chosen = Native::saveFileDialog(
        folder, String(), pattern, pattern, 0, String("Select an output file"), owner, nullptr, nullptr, nullptr);
    // An empty path means there is no file to write, so the export ends here.
    if (chosen.IsEmpty())
        return;
    // The extension is settled before the check for an existing file, so the question asked below
    // is about the very file that would be replaced.
    const String path = withExtension(chosen);
    if (Util::File::Exists(path)) {
        const String question = String("The file %1 already exists, are you sure you want to overwrite it?")
                                    .Arg(Util::Path::FileName(path));
        if (!Native::askYesNo(owner, String("Confirm Overwrite"), question, false, 0, 0))
            return;
    }
    writeTable(path);
}

// ---- drawing and layout ---------------------------------------------------------------------------------

void ParamPanel::draw(DrawContext& context)
{
    const int w = getWidth();
    const int h = getHeight();
    context.drawRect(Rect(0, w - 1, 0, h - 1), 1, kBackgroundColour, 255);
    if (Canvas* canvas = getCanvas()) {
        // Only the titles need a font; the lines below are drawn without one too.
        if (Font* font = canvas->getFont({})) {
            const std::pair<int, const char*> titles[] = {{kMargin, "Element ID"}, {kParamIdX + kMargin, "Param ID"},
                {kTypeX + kMargin, "Type"}, {kSerializationX + kMargin, "Serialization"}, {kOrderX + kMargin, "Order"},
                {kNameX + kMargin, "Automation Name"}, {kCategoryX + kMargin, "Preset Category"},
                {kListX, "Automatable Params"}};
            for (const auto& [x, title] : titles)
                context.drawText(*font, Point(x, kTitleY), String(title), kLineColour, 255);
        }
    }
    context.drawLine(Point(0, kHeaderLineY), Point(w, kHeaderLineY), kLineColour, false, 255);
    context.drawLine(
        Point(kSerializationX, kHeaderLineY + 1), Point(kSerializationX, h - kFooterHeight), kLineColour, false, 255);
    context.drawLine(Point(0, h - kFooterHeight), Point(w, h - kFooterHeight), kLineColour, false, 255);
    // Comes last, so that the background filled above does not cover what the base class draws.
    Window::draw(context);
}

void ParamPanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // Until the scroll view has been made there is nothing to lay out.
    if (!scrollView_)
        return;
    // The 70 is kContentTop plus kFooterHeight, 30 and 40, which leaves the view between the
    // header and the footer line. Its width is fixed and does not follow the panel.
    scrollView_->setRect(kMargin, kContentTop, kPanelWidth, h - 70);
    // Narrower than the list's column, the list keeps a sliver rather than a negative width.
    automatableList_->setRect(kListX, kContentTop, std::max(1, w - kListX), h - 70);
    // Buttons keep their own size and are placed from the bottom edge, 10 pixels above it.
    resetButton_->setRect(kButtonMargin, h - resetButton_->getHeight() - kButtonMargin, resetButton_->getWidth(),
        resetButton_->getHeight());
    exportButton_->setRect(kButtonMargin + resetButton_->getWidth() + 20,
        h - exportButton_->getHeight() - kButtonMargin, exportButton_->getWidth(), exportButton_->getHeight());
    // Reads the export button's new right edge, so it has to come after that button is placed.
    differenceText_->setRect(exportButton_->getRect().right + 31, h - differenceText_->getHeight() - 15,
        differenceText_->getWidth(), differenceText_->getHeight());
}

} // namespace UI
