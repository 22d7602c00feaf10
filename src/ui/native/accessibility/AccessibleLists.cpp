/*
 * Exposes a list box and its rows, with the list's control supplying the items and each row's
 * control its text and selected state. The list reports its selection by asking the rows for their
 * Value. In the other direction a row selects or clicks itself through its parent list node,
 * finding its index by its window. A node without a window or control falls back to the base
 * class's answers.
 */
#include "ui/native/accessibility/AccessibleLists.h"

#include "ui/core/Window.h"
#include "ui/native/accessibility/AccessibleWindowKind.h"

#include <algorithm>

namespace UI::Native {

namespace A = AccessibleAttribute;

AccessibleListBox::~AccessibleListBox() = default;

void AccessibleListBox::buildChildren(std::vector<std::unique_ptr<AccessibleNode>>& children)
{
    if (!control_)
        return;
    const unsigned count = control_->itemCount();
    for (unsigned index = 0; index < count; ++index)
        if (auto node = makeAccessibleNode(control_->item(index), this))
            children.push_back(std::move(node));
}

std::vector<AccessibleNode*> AccessibleListBox::visibleChildren()
{
    std::vector<AccessibleNode*> result;
    // children() gives an empty list for a detached node, so this method needs no window check of
    // its own.
    for (AccessibleNode* child : children())
        if (child->uiwindow() && child->uiwindow()->isVisible())
            result.push_back(child);
    return result;
}

unsigned AccessibleListBox::arrayAttributeCount(const String& attribute)
{
    // The count comes from the control, which spares building the child nodes.
    if (is(attribute, A::Children))
        return control() ? control_->itemCount() : 0u;
    if (is(attribute, A::VisibleChildren))
        return static_cast<unsigned>(visibleChildren().size());
    return 0;
}

std::vector<AccessibleNode*> AccessibleListBox::arrayAttributeValues(
    const String& attribute, unsigned index, unsigned maxCount)
{
    std::vector<AccessibleNode*> all;
    if (is(attribute, A::Children))
        all = children();
    else if (is(attribute, A::VisibleChildren))
        all = visibleChildren();
    else
        return {};
    // This test keeps the subtraction below from wrapping around when index lies past the end.
    if (index >= all.size())
        return {};
    // Clipping to what remains also avoids overflow for a huge maxCount. With 10 nodes, index 8
    // and maxCount 5, min(5, 2) is 2, so end is 10 and nodes 8 and 9 are returned.
    const std::size_t end = index + std::min<std::size_t>(maxCount, all.size() - index);
    return std::vector<AccessibleNode*>(all.begin() + index, all.begin() + static_cast<std::ptrdiff_t>(end));
}

std::vector<String> AccessibleListBox::names()
{
    return withAccessibleNames(AccessibleNode::names(), {A::Enabled, A::Children, A::VisibleChildren, A::Orientation});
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
    // The type of the answer follows the number of selected rows: no value for none, a single node
    // for one, a vector for more. Callers must handle all three.
    if (is(attribute, A::Value)) {
        std::vector<AccessibleNode*> selected;
        for (AccessibleNode* child : unignoredChildren(childNodes())) {
            const AccessibleValue own = child->attributeValue(String(A::Value));
            // A row counts as selected when its Value is a bool and true; a Value of another type
            // is passed over.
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
    return withAccessibleNames(AccessibleNode::names(), {A::Value, A::Enabled, A::Title});
}

AccessibleValue AccessibleListBoxItem::value(const String& attribute)
{
    if (!window_ || !control_)
        return AccessibleNode::value(attribute);
    if (auto role = accessibleRoleValue(attribute, AccessibleRole::RadioButton))
        return *role;
    if (is(attribute, A::Value))
        return control_->isSelected();
    // The base would take Description from the window's title, so both names are answered here
    // with the item's text.
    if (is(attribute, A::Title) || is(attribute, A::Description))
        return control_->text();
    return AccessibleNode::value(attribute);
}

checked_value<unsigned> AccessibleListBoxItem::select()
{
    auto* listNode = dynamic_cast<AccessibleListBox*>(parent_);
    AccessibleListControl* list = listNode ? listNode->control() : nullptr;
    if (!list)
        return {};
    const unsigned count = list->itemCount();
    // The index is looked up by window at each call instead of being stored, so it stays right
    // when items are added or removed above this row.
    for (unsigned index = 0; index < count; ++index)
        if (list->item(index) == window_) {
            list->selectItem(index);
            return index;
        }
    return {};
}

void AccessibleListBoxItem::setValue(const String& attribute, const AccessibleValue& newValue)
{
    // Giving a row the focus also selects it. A false value selects nothing, and the base ignores
    // it as well.
    if (is(attribute, A::Focused))
        if (const bool* on = std::get_if<bool>(&newValue); on && *on)
            (void)select();
    AccessibleNode::setValue(attribute, newValue);
}

std::vector<String> AccessibleListBoxItem::actions() { return withAccessibleNames({}, {AccessibleAction::Press}); }

// Press is the sole action offered, so its name is not checked. The row is selected first, and the
// index found there is the one clicked; when select() returns unset, nothing is clicked.
void AccessibleListBoxItem::perform(const String&)
{
    const checked_value<unsigned> index = select();
    auto* listNode = dynamic_cast<AccessibleListBox*>(parent_);
    // The selection may have rebuilt the list; click only a row that is still there.
    if (index.m_bValid && window_ && listNode && listNode->control())
        listNode->control()->clickItem(index.m_val);
}

} // namespace UI::Native
