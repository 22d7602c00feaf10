/*
 * Holds the accessibility nodes for the common widgets: buttons, tabs, sliders, knobs, text, list
 * boxes and combo boxes. A node keeps no copy of the widget's state; value() reads it through the
 * control view when asked and passes unknown attributes to the base class. Attribute tests run in
 * order, so a more specific answer has to stand before the base call. Actions go back through the
 * same control view, and because they may change or close the widget, code that continues after
 * one looks up its control again. Detached nodes have no window and fall back to the base class or
 * to empty answers.
 */
#include "ui/native/accessibility/AccessibleControls.h"

#include "ui/core/Frame.h"
#include "ui/core/Window.h"
#include "ui/native/accessibility/AccessibilityServer.h"

#include <algorithm>
#include <cmath>

namespace UI::Native {

namespace A = AccessibleAttribute;

namespace {

// Compares the characters, not the pointers.
bool is(const String& name, const char* constant) { return name == std::string_view(constant); }

// Takes the list by value, so a base class's temporary result is extended in place of being
// copied; the added names follow the base's.
std::vector<String> plus(std::vector<String> names, std::initializer_list<const char*> more)
{
    for (const char* name : more)
        names.emplace_back(name);
    return names;
}

std::vector<String> list(std::initializer_list<const char*> names) { return plus({}, names); }

/// Makes the node announce every emission of `signal` as a value change.
void announceValueChanges(AccessibleNode& node, Signal<>* signal)
{
    // The notifier is connected while this function still holds it, since the local pointer is
    // null after the move. From then on the node owns it.
    auto notifier = std::make_unique<AccessibilityValueChangedNotifier>(&node);
    if (signal)
        connectValueChangedNotifier(*signal, notifier.get());
    node.setValueChangedNotifier(std::move(notifier));
}

} // namespace

// ---- buttons -----------------------------------------------------------------------------------

std::vector<String> AccessibleButton::names() { return plus(AccessibleNode::names(), {A::Enabled}); }

AccessibleValue AccessibleButton::value(const String& attribute)
{
    // After a detach the window is null even if the control object still exists, so both are
    // tested.
    if (!window_ || !control_)
        return AccessibleNode::value(attribute);
    if (auto role = accessibleRoleValue(attribute, AccessibleRole::Button))
        return *role;
    if (is(attribute, A::Value))
        return control_->isPressed();
    // An empty value given on purpose at this level: the base class is not asked for a title.
    if (is(attribute, A::Title))
        return {};
    return AccessibleNode::value(attribute);
}

std::vector<String> AccessibleButton::actions() { return list({AccessibleAction::Press}); }

void AccessibleButton::perform(const String&)
{
    if (control_)
        control_->click();
}

std::vector<String> AccessibleToggleButton::names() { return plus(AccessibleButton::names(), {A::Value}); }

AccessibleValue AccessibleToggleButton::value(const String& attribute)
{
    if (!window_ || !control_)
        return AccessibleButton::value(attribute);
    // Tested before the base call, which would report this node as a plain button.
    if (auto role = accessibleRoleValue(attribute, AccessibleRole::CheckBox))
        return *role;
    // A whole number here, where AccessibleButton gives a bool and AccessibleCheckBox a float. The
    // value's type is part of the answer, so keep it when changing this line.
    if (is(attribute, A::Value))
        return control_->isPressed() ? 1 : 0;
    return AccessibleButton::value(attribute);
}

// check_ is a typed view of the object that control_ owns. The base is constructed first, so it is
// given null; had it taken `control`, check_ would have been read from an emptied pointer. The
// body then moves the ownership into control_.
AccessibleCheckBox::AccessibleCheckBox(Window* window, AccessibleNode* parent,
                                       std::unique_ptr<AccessibleCheckControl> control)
    : AccessibleButton(window, parent, nullptr), check_(control.get())
{
    control_ = std::move(control);
}

std::vector<String> AccessibleCheckBox::names() { return plus(AccessibleButton::names(), {A::Value}); }

AccessibleValue AccessibleCheckBox::value(const String& attribute)
{
    // check_ is not cleared here on detach, so the window test is what sends a detached node to
    // the base class.
    if (window_ && check_ && is(attribute, A::Value))
        return check_->isChecked() ? 1.0f : 0.0f;
    return AccessibleButton::value(attribute);
}

// ---- tabs --------------------------------------------------------------------------------------

std::vector<String> AccessibleTab::names() { return plus(AccessibleNode::names(), {A::Enabled, A::Title, A::Value}); }

AccessibleValue AccessibleTab::value(const String& attribute)
{
    if (!window_ || !control_)
        return AccessibleNode::value(attribute);
    if (auto role = accessibleRoleValue(attribute, AccessibleRole::RadioButton))
        return *role;
    if (is(attribute, A::Title))
        return control_->caption();
    if (is(attribute, A::Value))
        return control_->isSelected();
    return AccessibleNode::value(attribute);
}

// Visibility alone decides whether a tab is left out, so an unselected tab is still presented.
bool AccessibleTab::ignored() { return !window_ || !window_->isVisible(); }

std::vector<String> AccessibleTab::actions() { return list({AccessibleAction::Press}); }

void AccessibleTab::perform(const String&)
{
    if (control_)
        control_->click();
}

// ---- sliders and knobs -------------------------------------------------------------------------

AccessibleSlider::AccessibleSlider(Window* window, AccessibleNode* parent,
                                   std::unique_ptr<AccessibleSliderControl> control)
    : AccessibleNode(window, parent), control_(std::move(control))
{
}

// Leaves the slider's control_ null. Such a node still reports the slider role, but this class's
// value() takes everything else from AccessibleNode and its perform() does nothing, so a subclass
// has to supply the rest.
AccessibleSlider::AccessibleSlider(Window* window, AccessibleNode* parent)
    : AccessibleNode(window, parent)
{
}

std::vector<String> AccessibleSlider::names()
{
    return plus(AccessibleNode::names(),
                {A::Orientation, A::Enabled, A::Value, A::MinValue, A::MaxValue, A::ValueDescription});
}

AccessibleValue AccessibleSlider::value(const String& attribute)
{
    if (!window_)
        return AccessibleNode::value(attribute);
    if (auto role = accessibleRoleValue(attribute, AccessibleRole::Slider))
        return *role;
    // Comes after the role test so that a slider made without a control still has its role.
    if (!control_)
        return AccessibleNode::value(attribute);
    if (is(attribute, A::Orientation))
        return String(control_->isVertical() ? AccessibleOrientation::Vertical : AccessibleOrientation::Horizontal);
    // Positions start at 0, matching the lower bound that perform() clamps to.
    if (is(attribute, A::MinValue))
        return 0.0f;
    if (is(attribute, A::MaxValue))
        return static_cast<float>(control_->maxPosition());
    if (is(attribute, A::Value))
        return static_cast<float>(control_->position());
    // The same position as Value, given as text.
    if (is(attribute, A::ValueDescription))
        return accessibleNumberText(static_cast<float>(control_->position()));
    return AccessibleNode::value(attribute);
}

std::vector<String> AccessibleSlider::actions() { return list({AccessibleAction::Increment, AccessibleAction::Decrement}); }

void AccessibleSlider::perform(const String& action)
{
    if (!control_)
        return;
    // Signed 64-bit arithmetic lets a step below 0 be a real negative number before it is clamped.
    // At position 0 a decrement gives -1, which becomes 0; in unsigned arithmetic it would wrap to
    // a huge position and end up at the maximum.
    const long long position = control_->position();
    // Any action other than Increment counts as a decrement.
    const long long step = is(action, AccessibleAction::Increment) ? 1 : -1;
    const long long moved = std::clamp(position + step, 0LL, static_cast<long long>(control_->maxPosition()));
    // Announced as a user move even at an end, where nothing moved: listeners rely on hearing it.
    control_->moveByUser(static_cast<unsigned>(moved));
}

// Replaces the slider's position-based range and value with the control's own float values. The
// role is not handled here: it comes from AccessibleSlider::value(), as does everything asked
// while there is no control.
AccessibleValue AccessibleSliderGroup::value(const String& attribute)
{
    if (!window_ || !control_)
        return AccessibleSlider::value(attribute);
    if (is(attribute, A::Orientation))
        return String(AccessibleOrientation::Horizontal);
    if (is(attribute, A::MinValue))
        return control_->minValue();
    if (is(attribute, A::MaxValue))
        return control_->maxValue();
    if (is(attribute, A::Value))
        return control_->value();
    if (is(attribute, A::ValueDescription))
        return accessibleNumberText(control_->value());
    return AccessibleSlider::value(attribute);
}

void AccessibleSliderGroup::perform(const String& action)
{
    if (!control_)
        return;
    const double value = control_->value();
    const double low = control_->minValue();
    const double high = control_->maxValue();
    // A reversed range has no span, so the step is 0 and the value stays where it is.
    const double span = high >= low ? high - low : 0.0;
    const double direction = is(action, AccessibleAction::Increment) ? 1.0 : -1.0;
    // One step is the span divided by kStepsPerRange: in a range from 2 to 12 it is 10 /
    // kStepsPerRange, added for Increment and subtracted otherwise. The sum is made in double and
    // narrowed once at the end.
    float moved = static_cast<float>(value + direction * span / kStepsPerRange);
    const float lowest = control_->minValue();
    const float highest = control_->maxValue();
    // std::clamp is undefined when the low bound exceeds the high one, so a reversed range skips
    // it. Otherwise it keeps a step near an end, or one rounded by the narrowing, inside the
    // range.
    if (highest >= lowest)
        moved = std::clamp(moved, lowest, highest);
    control_->setValue(moved);
}

// Starts from AccessibleNode's names; unlike a slider, a knob lists no value description.
std::vector<String> AccessibleKnob::names()
{
    return plus(AccessibleNode::names(), {A::Orientation, A::Enabled, A::Value, A::MinValue, A::MaxValue});
}

AccessibleValue AccessibleKnob::value(const String& attribute)
{
    if (!window_ || !control_)
        return AccessibleNode::value(attribute);
    // Shares the slider role and is told apart by the text "knob".
    if (auto role = accessibleRoleValue(attribute, AccessibleRole::Slider, "knob"))
        return *role;
    if (is(attribute, A::Orientation))
        return String(AccessibleOrientation::Unknown);
    // The lower end comes from the control, so it need not be 0 as it is for a slider.
    if (is(attribute, A::MinValue))
        return static_cast<float>(control_->minPosition());
    if (is(attribute, A::MaxValue))
        return static_cast<float>(control_->maxPosition());
    if (is(attribute, A::Value))
        return static_cast<float>(control_->position());
    return AccessibleNode::value(attribute);
}

std::vector<String> AccessibleKnob::actions() { return list({AccessibleAction::Increment, AccessibleAction::Decrement}); }

void AccessibleKnob::perform(const String& action)
{
    if (!control_)
        return;
    const int low = control_->minPosition();
    const int high = control_->maxPosition();
    // Works in whole positions: the division drops any fraction of a step.
    const int step = (high - low) / kStepsPerRange;
    const int position = control_->position();
    int moved = is(action, AccessibleAction::Increment) ? position + step : position - step;
    // Bounds must be in order for std::clamp. With a range of 0 to 100, a move that would reach
    // 103 stops at 100; a reversed range is passed on without a clamp.
    if (high >= low)
        moved = std::clamp(moved, low, high);
    control_->moveTo(moved);
}

// ---- text ----------------------------------------------------------------------------------------

AccessibleEdit::AccessibleEdit(Window* window, AccessibleNode* parent, std::unique_ptr<AccessibleEditControl> control)
    : AccessibleControlNode(window, parent, std::move(control))
{
    // Connected in the body because the base must own the control first; the parameter is already
    // empty here.
    if (window_ && control_)
        announceValueChanges(*this, control_->textChangedSignal());
}

std::vector<String> AccessibleEdit::names() { return plus(AccessibleNode::names(), {A::Value}); }

AccessibleValue AccessibleEdit::value(const String& attribute)
{
    if (!window_ || !control_)
        return AccessibleNode::value(attribute);
    // A field a client presses to edit: a button, whose value is the text.
    if (auto role = accessibleRoleValue(attribute, AccessibleRole::Button))
        return *role;
    if (is(attribute, A::Value))
        return control_->text();
    return AccessibleNode::value(attribute);
}

void AccessibleEdit::perform(const String&)
{
    // A press during an edit is ignored, so a second editor is not started on the same field.
    if (control_ && !control_->isInlineEditing())
        control_->runInlineEdit();
}

std::vector<String> AccessibleStaticText::names() { return plus(AccessibleNode::names(), {A::Enabled, A::Value}); }

AccessibleValue AccessibleStaticText::value(const String& attribute)
{
    if (!window_ || !control_)
        return AccessibleNode::value(attribute);
    if (auto role = accessibleRoleValue(attribute, AccessibleRole::StaticText))
        return *role;
    if (is(attribute, A::Value))
        return control_->text();
    return AccessibleNode::value(attribute);
}

// ---- list boxes ----------------------------------------------------------------------------------

AccessibleListBox::~AccessibleListBox() = default;

// Rows for which no node can be made are skipped, so a child's place in the list may differ from
// its item index. Code that needs the index has to look it up by window, as
// AccessibleListBoxItem::select() does.
void AccessibleListBox::buildChildren(std::vector<std::unique_ptr<AccessibleNode>>& children)
{
    if (!control_)
        return;
    const unsigned count = control_->itemCount();
    for (unsigned index = 0; index < count; ++index)
        if (auto node = makeAccessibleNode(control_->item(index), this))
            children.push_back(std::move(node));
}

// Filters on each call, since rows can be shown or hidden after their nodes were made.
std::vector<AccessibleNode*> AccessibleListBox::visibleChildren()
{
    std::vector<AccessibleNode*> result;
    for (AccessibleNode* child : children())
        if (child->uiwindow() && child->uiwindow()->isVisible())
            result.push_back(child);
    return result;
}

unsigned AccessibleListBox::arrayAttributeCount(const String& attribute)
{
    // Counts the widget's items, so asking for the number does not build the nodes. control()
    // gives null after a detach, and the count is then 0.
    if (is(attribute, A::Children))
        return control() ? control_->itemCount() : 0u;
    if (is(attribute, A::VisibleChildren))
        return static_cast<unsigned>(visibleChildren().size());
    return 0;
}

std::vector<AccessibleNode*> AccessibleListBox::arrayAttributeValues(const String& attribute, unsigned index,
                                                                     unsigned maxCount)
{
    std::vector<AccessibleNode*> all;
    if (is(attribute, A::Children))
        all = children();
    else if (is(attribute, A::VisibleChildren))
        all = visibleChildren();
    else
        return {};
    // A start at or past the end gives an empty page. It also keeps the subtraction below from
    // going under zero.
    if (index >= all.size())
        return {};
    // Cuts the page at the end of the list. With 10 children, index 8 and maxCount 5, min(5, 2) is
    // 2, so end is 10 and children 8 and 9 are returned. Taking the minimum before adding also
    // avoids an overflow when maxCount is very large.
    const std::size_t end = index + std::min<std::size_t>(maxCount, all.size() - index);
    return std::vector<AccessibleNode*>(all.begin() + index, all.begin() + static_cast<std::ptrdiff_t>(end));
}

std::vector<String> AccessibleListBox::names()
{
    return plus(AccessibleNode::names(), {A::Enabled, A::Children, A::VisibleChildren, A::Orientation});
}

AccessibleValue AccessibleListBox::value(const String& attribute)
{
    if (!window_ || !control_)
        return AccessibleNode::value(attribute);
    if (auto role = accessibleRoleValue(attribute, AccessibleRole::List))
        return *role;
    if (is(attribute, A::Children))
        return unignoredChildren(childNodes());
    if (is(attribute, A::VisibleChildren))
        return unignoredChildren(visibleChildren());
    if (is(attribute, A::Orientation))
        return String(AccessibleOrientation::Vertical);
    // The list's value is its selected children, and its form depends on their number: empty for
    // none, the node itself for one, a vector of nodes for more.
    if (is(attribute, A::Value)) {
        std::vector<AccessibleNode*> selected;
        for (AccessibleNode* child : unignoredChildren(childNodes())) {
            const AccessibleValue own = child->attributeValue(String(A::Value));
            // Only a bool that is true counts as selected. AccessibleListBoxItem answers Value
            // with a bool; a child that answers with a number or a text is passed over.
            if (const bool* on = std::get_if<bool>(&own); on && *on)
                selected.push_back(child);
        }
        if (selected.empty())
            return {};
        if (selected.size() == 1)
            return selected.front();
        return selected;
    }
    return AccessibleNode::value(attribute);
}

std::vector<String> AccessibleListBoxItem::names()
{
    return plus(AccessibleNode::names(), {A::Value, A::Enabled, A::Title});
}

AccessibleValue AccessibleListBoxItem::value(const String& attribute)
{
    if (!window_ || !control_)
        return AccessibleNode::value(attribute);
    if (auto role = accessibleRoleValue(attribute, AccessibleRole::RadioButton))
        return *role;
    if (is(attribute, A::Value))
        return control_->isSelected();
    // Both attributes give the row's text, so a client that reads either one hears the same.
    if (is(attribute, A::Title) || is(attribute, A::Description))
        return control_->text();
    return AccessibleNode::value(attribute);
}

// Finds this row's index by comparing windows at the time of the call, so the index fits the list
// as it stands then. The result is invalid when the parent is no attached list or the row is no
// longer in it. The index was found before selectItem() ran, so callers must check that the row
// still exists before using it.
checked_value<unsigned> AccessibleListBoxItem::select()
{
    auto* listNode = dynamic_cast<AccessibleListBox*>(parent_);
    AccessibleListControl* list = listNode ? listNode->control() : nullptr;
    if (!list)
        return {};
    const unsigned count = list->itemCount();
    for (unsigned index = 0; index < count; ++index)
        if (list->item(index) == window_) {
            list->selectItem(index);
            return index;
        }
    return {};
}

void AccessibleListBoxItem::setValue(const String& attribute, const AccessibleValue& newValue)
{
    // Giving a row the focus also selects it; setting the focus to false selects nothing. Either
    // way the base class then handles the attribute as usual.
    if (is(attribute, A::Focused))
        if (const bool* on = std::get_if<bool>(&newValue); on && *on)
            (void)select();
    AccessibleNode::setValue(attribute, newValue);
}

std::vector<String> AccessibleListBoxItem::actions() { return list({AccessibleAction::Press}); }

// Selects first and clicks second, using the index that select() found. If the row was not found
// there is no click.
void AccessibleListBoxItem::perform(const String&)
{
    const checked_value<unsigned> index = select();
    auto* listNode = dynamic_cast<AccessibleListBox*>(parent_);
    // The selection may have rebuilt the list; click only a row that is still there.
    if (index.m_bValid && window_ && listNode && listNode->control())
        listNode->control()->clickItem(index.m_val);
}

// ---- combo boxes ---------------------------------------------------------------------------------

AccessibleComboBox::AccessibleComboBox(Window* window, AccessibleNode* parent,
                                       std::unique_ptr<AccessibleComboControl> control)
    : AccessibleControlNode(window, parent, std::move(control))
{
    // Lets a user's new choice be announced as a value change. A control without such a signal
    // returns null, which announceValueChanges() accepts.
    if (window_ && control_)
        announceValueChanges(*this, control_->choiceSignal());
}

std::vector<String> AccessibleComboBox::names()
{
    return plus(AccessibleNode::names(), {A::Enabled, A::Value, A::Children});
}

AccessibleValue AccessibleComboBox::value(const String& attribute)
{
    if (!window_ || !control_)
        return AccessibleNode::value(attribute);
    if (auto role = accessibleRoleValue(attribute, AccessibleRole::PopUpButton))
        return *role;
    if (is(attribute, A::Value)) {
        const checked_value<unsigned> selected = control_->selectedIndex();
        // Covers both no selection and an index that no longer fits: with 4 items, index 4 reads
        // as no selection and itemText() is not called.
        if (!selected.m_bValid || selected.m_val >= control_->itemCount())
            return String(kNoSelection);
        return control_->itemText(selected.m_val);
    }
    // Always empty, because the items are children of the popup's node and not of the box.
    if (is(attribute, A::Children))
        return std::vector<AccessibleNode*>();
    if (is(attribute, A::Title))
        return control_->labelText();
    // Only the empty box is decided here; otherwise the base class says whether the control is
    // enabled.
    if (is(attribute, A::Enabled) && control_->itemCount() == 0)
        return false;
    return AccessibleNode::value(attribute);
}

std::vector<String> AccessibleComboBox::actions() { return list({AccessibleAction::Press, AccessibleAction::ShowMenu}); }

void AccessibleComboBox::perform(const String&)
{
    if (control_)
        control_->performPress();
}

AccessibleComboBoxPopup::~AccessibleComboBoxPopup() = default;

// Makes one node per item the box has at this moment. The nodes hold an index and no text, so
// changed texts are picked up, but a changed count is not.
void AccessibleComboBoxPopup::buildChildren(std::vector<std::unique_ptr<AccessibleNode>>& children)
{
    AccessibleComboControl* combo = control_ ? control_->combo() : nullptr;
    const unsigned count = combo ? combo->itemCount() : 0u;
    for (unsigned index = 0; index < count; ++index)
        children.push_back(std::make_unique<AccessibleComboBoxPopupItem>(window_, this, index));
}

std::vector<String> AccessibleComboBoxPopup::names()
{
    return plus(AccessibleNode::names(), {A::Enabled, A::Children, A::VisibleChildren, A::SelectedChildren});
}

AccessibleValue AccessibleComboBoxPopup::value(const String& attribute)
{
    if (!window_ || !control_)
        return AccessibleNode::value(attribute);
    if (auto role = accessibleRoleValue(attribute, AccessibleRole::List, "popup menu"))
        return *role;
    if (is(attribute, A::Children) || is(attribute, A::VisibleChildren) || is(attribute, A::SelectedChildren))
        return unignoredChildren(childNodes());
    return AccessibleNode::value(attribute);
}

// Items have no windows of their own, so the test uses their computed rectangles. A point between
// or outside them is answered by the list node. The static_cast relies on buildChildren() making
// nothing but popup items.
AccessibleNode* AccessibleComboBoxPopup::hit(Point screenPoint)
{
    for (AccessibleNode* child : childNodes())
        if (static_cast<AccessibleComboBoxPopupItem*>(child)->itemScreenRect().contains(screenPoint))
            return child;
    return this;
}

AccessibleComboBoxPopupItem::AccessibleComboBoxPopupItem(Window* popup, AccessibleComboBoxPopup* parent,
                                                         unsigned itemIndex)
    : AccessibleNode(popup, parent), itemIndex_(itemIndex)
{
}

// The way from an item to its widget: through the parent node, whose control() is null once it is
// detached. Nothing is cached, so a closed list is noticed on the next call.
AccessiblePopupControl* AccessibleComboBoxPopupItem::popup()
{
    auto* node = dynamic_cast<AccessibleComboBoxPopup*>(parent_);
    return window_ && node ? node->control() : nullptr;
}

Rect AccessibleComboBoxPopupItem::itemScreenRect()
{
    AccessiblePopupControl* list = popup();
    if (!list)
        return Rect();
    const Rect item = list->itemRect(itemIndex_);
    const Rect screen = rectOnScreen();
    // Moves the item from list to screen coordinates; the arguments are left, right, top, bottom.
    // A list at 50, 300 with an item 0 to 120 across and 16 to 32 down gives 50, 170, 316, 332.
    return Rect(screen.left + item.left, screen.left + item.right, screen.top + item.top, screen.top + item.bottom);
}

std::vector<String> AccessibleComboBoxPopupItem::names() { return plus(AccessibleNode::names(), {A::Selected}); }

AccessibleValue AccessibleComboBoxPopupItem::value(const String& attribute)
{
    AccessiblePopupControl* list = popup();
    // Without its list the item reports itself disabled and leaves every other attribute empty.
    if (!list)
        return is(attribute, A::Enabled) ? AccessibleValue(false) : AccessibleValue();
    AccessibleComboControl* combo = list->combo();
    if (auto role = accessibleRoleValue(attribute, AccessibleRole::Button, "menu item"))
        return *role;
    if (is(attribute, A::Help)) {
        // The tip is that of the list's window, shared by its items; an empty tip is answered as
        // no value.
        String tip = window_->getToolTip();
        return tip.IsEmpty() ? AccessibleValue() : AccessibleValue(std::move(tip));
    }
    if (is(attribute, A::Enabled))
        return true;
    if (is(attribute, A::Selected)) {
        // This is the box's current choice, not the item under the pointer or keys. With the box
        // gone, nothing is selected.
        const checked_value<unsigned> selected = combo ? combo->selectedIndex() : checked_value<unsigned>();
        return selected.m_bValid && selected.m_val == itemIndex_;
    }
    // The size and position come from the item's rectangle, since the window here is the whole
    // list's.
    if (is(attribute, A::Size)) {
        const Rect item = list->itemRect(itemIndex_);
        return Size(item.width(), item.height());
    }
    if (is(attribute, A::Position))
        return itemScreenRect().topLeft();
    // The index is checked again because the box may have lost items since the nodes were made.
    if (is(attribute, A::Title) || is(attribute, A::Description))
        return combo && itemIndex_ < combo->itemCount() ? AccessibleValue(combo->itemText(itemIndex_))
                                                         : AccessibleValue(String());
    if (is(attribute, A::Window) || is(attribute, A::TopLevelUIElement))
        return hostView();
    if (is(attribute, A::Parent))
        return unignoredAncestor(parent_);
    if (is(attribute, A::Focused))
        return getAccessibleFocusWindow(window_->getFrame()) == window_;
    // Attributes not handled above are left empty and do not go on to AccessibleNode, which would
    // answer for the list's window.
    return {};
}

std::vector<String> AccessibleComboBoxPopupItem::actions() { return list({AccessibleAction::Press}); }

void AccessibleComboBoxPopupItem::perform(const String&)
{
    AccessiblePopupControl* list = popup();
    if (!list)
        return;
    list->itemChosen(itemIndex_);
    // The choice may have closed the list already.
    if (AccessiblePopupControl* still = popup())
        still->dismiss();
}

// Only the role differs from a plain node: it is reported as unknown while the window is attached.
AccessibleValue AccessibleFileExplorer::value(const String& attribute)
{
    if (window_ && is(attribute, A::Role))
        return String(AccessibleRole::Unknown);
    return AccessibleNode::value(attribute);
}

} // namespace UI::Native
