/*
 * Presents a closed combo box as a pop-up button and its open list as a set of item nodes. The
 * list node makes one item per entry of the box, and each item keeps just its index. An item
 * reaches the widget through its parent, first the list's control and then the box, and looks both
 * up again for each question because either may have gone. Choosing an item goes to the list's
 * control, which is then told to close if it is still there.
 */
#include "ui/native/accessibility/AccessibleComboBoxes.h"

#include "ui/core/Window.h"
#include "ui/native/accessibility/AccessibleWindowKind.h"

namespace UI::Native {

namespace A = AccessibleAttribute;

AccessibleComboBox::AccessibleComboBox(
    Window* window, AccessibleNode* parent, std::unique_ptr<AccessibleComboControl> control)
    : AccessibleControlNode(window, parent, std::move(control))
{
    // Reads the member and not the parameter, which is empty once the base has taken it.
    if (window_ && control_)
        announceValueChanges(*this, control_->choiceSignal());
}

std::vector<String> AccessibleComboBox::names()
{
    return withAccessibleNames(AccessibleNode::names(), {A::Enabled, A::Value, A::Children});
}

AccessibleValue AccessibleComboBox::value(const String& attribute)
{
    if (!window_ || !control_)
        return AccessibleNode::value(attribute);
    if (auto role = accessibleRoleValue(attribute, AccessibleRole::PopUpButton))
        return *role;
    if (is(attribute, A::Value)) {
        const checked_value<unsigned> selected = control_->selectedIndex();
        // The index can be valid and still lie past the end: with 3 items, index 3 reads as no
        // selection, while 2 gives the last item's text.
        if (!selected.m_bValid || selected.m_val >= control_->itemCount())
            return String(kNoSelection);
        return control_->itemText(selected.m_val);
    }
    // The box itself reports no children; the items belong to the node of the open list.
    if (is(attribute, A::Children))
        return std::vector<AccessibleNode*>();
    if (is(attribute, A::Title))
        return control_->labelText();
    // A box without items is reported as disabled whatever its window says; one with items gets
    // the base class's answer.
    if (is(attribute, A::Enabled) && control_->itemCount() == 0)
        return false;
    return AccessibleNode::value(attribute);
}

std::vector<String> AccessibleComboBox::actions()
{
    return withAccessibleNames({}, {AccessibleAction::Press, AccessibleAction::ShowMenu});
}

// Press and ShowMenu do the same thing, so the action name is not looked at.
void AccessibleComboBox::perform(const String&)
{
    if (control_)
        control_->performPress();
}

AccessibleComboBoxPopup::~AccessibleComboBoxPopup() = default;

// The number of items is fixed when the nodes are made, so later code must check an index against
// the box again. A box that has gone gives an empty list.
void AccessibleComboBoxPopup::buildChildren(std::vector<std::unique_ptr<AccessibleNode>>& children)
{
    AccessibleComboControl* combo = control_ ? control_->combo() : nullptr;
    const unsigned count = combo ? combo->itemCount() : 0u;
    for (unsigned index = 0; index < count; ++index)
        children.push_back(std::make_unique<AccessibleComboBoxPopupItem>(window_, this, index));
}

std::vector<String> AccessibleComboBoxPopup::names()
{
    return withAccessibleNames(
        AccessibleNode::names(), {A::Enabled, A::Children, A::VisibleChildren, A::SelectedChildren});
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

// Every item stands on the list's window, so window rectangles could not tell them apart; each
// item's own rectangle is tested instead. The cast holds because buildChildren() makes no other
// kind of child.
AccessibleNode* AccessibleComboBoxPopup::hit(Point screenPoint)
{
    for (AccessibleNode* child : childNodes())
        if (static_cast<AccessibleComboBoxPopupItem*>(child)->itemScreenRect().contains(screenPoint))
            return child;
    return this;
}

AccessibleComboBoxPopupItem::AccessibleComboBoxPopupItem(
    Window* popup, AccessibleComboBoxPopup* parent, unsigned itemIndex)
    : AccessibleNode(popup, parent)
    , itemIndex_(itemIndex)
{
}

// Null once the item or its list is detached; callers must check it each time.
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
    // Rect takes left, right, top, bottom. With the list at left 100, top 200 and an item spanning
    // 0 to 80 across and 20 to 40 down, the result is 100, 180, 220, 240.
    return Rect(screen.left + item.left, screen.left + item.right, screen.top + item.top, screen.top + item.bottom);
}

bool AccessibleComboBoxPopupItem::isHighlighted()
{
    AccessiblePopupControl* list = popup();
    const checked_value<unsigned> highlighted = list ? list->highlightedIndex() : checked_value<unsigned>();
    return highlighted.m_bValid && highlighted.m_val == itemIndex_;
}

std::vector<String> AccessibleComboBoxPopupItem::names()
{
    return withAccessibleNames(AccessibleNode::names(), {A::Selected});
}

AccessibleValue AccessibleComboBoxPopupItem::value(const String& attribute)
{
    AccessiblePopupControl* list = popup();
    // A detached item says it is disabled and answers nothing else.
    if (!list)
        return is(attribute, A::Enabled) ? AccessibleValue(false) : AccessibleValue();
    AccessibleComboControl* combo = list->combo();
    if (auto role = accessibleRoleValue(attribute, AccessibleRole::Button, "menu item"))
        return *role;
    if (is(attribute, A::Help)) {
        String tip = window_->getToolTip();
        return tip.IsEmpty() ? AccessibleValue() : AccessibleValue(std::move(tip));
    }
    if (is(attribute, A::Enabled))
        return true;
    if (is(attribute, A::Selected)) {
        const checked_value<unsigned> selected = combo ? combo->selectedIndex() : checked_value<unsigned>();
        return selected.m_bValid && selected.m_val == itemIndex_;
    }
    if (is(attribute, A::Size)) {
        const Rect item = list->itemRect(itemIndex_);
        return Size(item.width(), item.height());
    }
    if (is(attribute, A::Position))
        return itemScreenRect().topLeft();
    // The box may have fewer items now than when this node was made, hence the range check; the
    // text is then empty.
    if (is(attribute, A::Title) || is(attribute, A::Description))
        return combo && itemIndex_ < combo->itemCount() ? AccessibleValue(combo->itemText(itemIndex_))
                                                        : AccessibleValue(String());
    if (is(attribute, A::Window) || is(attribute, A::TopLevelUIElement))
        return hostView();
    if (is(attribute, A::Parent))
        return unignoredAncestor(parent_);
    // The focus is compared with the list's window, so all items of one list give the same answer.
    if (is(attribute, A::Focused))
        return getAccessibleFocusWindow(window_->getFrame()) == window_;
    return {};
}

std::vector<String> AccessibleComboBoxPopupItem::actions()
{
    return withAccessibleNames({}, {AccessibleAction::Press});
}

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

} // namespace UI::Native
