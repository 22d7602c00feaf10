/*
 * Builds nodes for a window's children and decides whether the group itself shows in the client's
 * tree. ignored() rests on the number of unignored nodes below, and unignoredChildren() puts those
 * nodes in the place of a group that is ignored. Focus is found by walking down from group to
 * child towards the focused window. A window stack also forces its page groups to be ignored as it
 * hands them out.
 */
#include "ui/native/accessibility/AccessibleGroup.h"

#include "ui/core/Frame.h"
#include "ui/core/Window.h"
#include "ui/native/accessibility/AccessibleWindowKind.h"

namespace UI::Native {

namespace A = AccessibleAttribute;

AccessibleGroup::~AccessibleGroup() = default;

void AccessibleGroup::buildChildren(std::vector<std::unique_ptr<AccessibleNode>>& children)
{
    const std::vector<Window*> windows = window_->getChildren();
    // A window for which makeAccessibleNode() gives null gets no node, so nodes and windows need
    // not match by index.
    for (Window* child : windows)
        if (auto node = makeAccessibleNode(child, this))
            children.push_back(std::move(node));
}

unsigned AccessibleGroup::unignoredChildCount()
{
    // Counting descends through ignored nodes and nested groups, so the first result is kept for
    // later calls.
    if (!unignoredCount_.m_bValid)
        unignoredCount_ = static_cast<unsigned>(unignoredChildren(childNodes()).size());
    return unignoredCount_.m_val;
}

bool AccessibleGroup::ignored()
{
    // A group with a single visible member adds nothing a client could use: the member stands in for it.
    if (!window_ || !window_->isVisible() || forceIgnored_)
        return true;
    // With one button inside, the count is 1: the group is ignored and the button moves up into
    // its parent's list. With two buttons the group stays.
    return unignoredChildCount() < 2;
}

std::vector<String> AccessibleGroup::names()
{
    std::vector<String> list;
    for (const char* name : {A::Role, A::Description, A::Parent, A::Position, A::Size, A::Help, A::Window,
             A::TopLevelUIElement, A::RoleDescription, A::Focused, A::Children})
        list.emplace_back(name);
    return list;
}

AccessibleValue AccessibleGroup::value(const String& attribute)
{
    if (auto role = accessibleRoleValue(attribute, AccessibleRole::Group))
        return *role;
    if (is(attribute, A::Children))
        return unignoredChildren(childNodes());
    return AccessibleNode::value(attribute);
}

AccessibleNode* AccessibleGroup::focused()
{
    if (!window_)
        return this;
    Window* focus = getAccessibleFocusWindow(window_->getFrame());
    if (focus == window_)
        return this;
    for (AccessibleNode* child : childNodes()) {
        Window* childWindow = child->uiwindow();
        if (!childWindow || !focus)
            continue;
        if (childWindow == focus)
            return child;
        // The focus lies deeper in this child's subtree, so the child continues the search. When
        // no child leads to the focus, the group answers for itself.
        if (childWindow->isAncestorOf(focus, false))
            return child->focusedElement();
    }
    return this;
}

void AccessibleGroup::appendChildDotData(String& out)
{
    const String self = "\"" + accessibleAddressText(this) + "\" -> \"";
    for (const auto& child : children_) {
        child->appendDotData(out);
        out += self + accessibleAddressText(child.get()) + "\";\n";
    }
    // Red edges lead to the children a client sees, the uncoloured ones above to the nodes as
    // held; a child can have both.
    const AccessibleValue shownChildren = value(A::Children);
    if (const auto* list = std::get_if<std::vector<AccessibleNode*>>(&shownChildren))
        for (AccessibleNode* child : *list)
            out += self + accessibleAddressText(child) + "\" [color=red];\n";
}

std::vector<AccessibleNode*> AccessibleWindowStack::childNodes()
{
    std::vector<AccessibleNode*> list = AccessibleGroup::childNodes();
    // The flag is set before the list is returned, so a page group is already ignored when
    // unignoredChildren() asks it. Pages that are not groups are left as they are.
    for (AccessibleNode* child : list)
        if (auto* group = dynamic_cast<AccessibleGroup*>(child))
            group->setForceIgnored(true);
    return list;
}

} // namespace UI::Native
