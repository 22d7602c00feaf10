/*
 * Turns the rows of a file explorer into child nodes that hold an index and leave the row's state
 * to the control. childNodes() matches the node list to the current row count, and detachNode()
 * cuts the rows loose along with the explorer node. A row reaches the control through explorer(),
 * which gives null once the row is gone. Rows share the explorer's window, so answers that would
 * describe the whole window, such as its size, are given per row instead.
 */
#include "ui/native/accessibility/AccessibleFileExplorer.h"

#include "ui/core/Window.h"
#include "ui/native/accessibility/AccessibleWindowKind.h"

namespace UI::Native {

namespace A = AccessibleAttribute;

AccessibleFileExplorer::AccessibleFileExplorer(
    Window* window, AccessibleNode* parent, std::unique_ptr<AccessibleFileExplorerControl> control)
    : AccessibleControlNode(window, parent, std::move(control))
{
}

AccessibleFileExplorer::~AccessibleFileExplorer() = default;

AccessibleValue AccessibleFileExplorer::value(const String& attribute)
{
    if (window_ && is(attribute, A::Role))
        return String(AccessibleRole::Unknown);
    return AccessibleNode::value(attribute);
}

std::vector<AccessibleNode*> AccessibleFileExplorer::childNodes()
{
    const unsigned count = control() ? control_->rowCount() : 0u;
    // Rows past the end are detached before they go, as a dropped tree's nodes are.
    for (std::size_t index = count; index < rows_.size(); ++index)
        rows_[index]->detach();
    if (rows_.size() > count)
        rows_.resize(count);
    // A node's slot equals its row index, so the list changes at its tail alone: going from 5 rows
    // to 3 drops slots 3 and 4, and a later count of 4 adds a new node for row 3.
    while (rows_.size() < count)
        rows_.push_back(
            std::make_unique<AccessibleFileExplorerRow>(window_, this, static_cast<unsigned>(rows_.size())));
    std::vector<AccessibleNode*> list;
    list.reserve(rows_.size());
    for (const auto& row : rows_)
        list.push_back(row.get());
    return list;
}

void AccessibleFileExplorer::detachNode()
{
    for (const auto& row : rows_)
        row->detach();
    AccessibleNode::detachNode();
}

AccessibleFileExplorerRow::AccessibleFileExplorerRow(Window* explorer, AccessibleFileExplorer* parent, unsigned row)
    : AccessibleNode(explorer, parent)
    , row_(row)
{
}

AccessibleFileExplorerControl* AccessibleFileExplorerRow::explorer()
{
    // A detached row has a null parent_, which casts to null. The count is asked again below
    // because a folder may close before childNodes() drops this node.
    auto* node = dynamic_cast<AccessibleFileExplorer*>(parent_);
    AccessibleFileExplorerControl* control = window_ && node ? node->control() : nullptr;
    return control && row_ < control->rowCount() ? control : nullptr;
}

std::vector<String> AccessibleFileExplorerRow::names()
{
    return withAccessibleNames(AccessibleNode::names(), {A::Title, A::Selected});
}

AccessibleValue AccessibleFileExplorerRow::value(const String& attribute)
{
    AccessibleFileExplorerControl* control = explorer();
    if (!control)
        return is(attribute, A::Enabled) ? AccessibleValue(false) : AccessibleValue();
    if (is(attribute, A::Title) || is(attribute, A::Description))
        return control->rowName(row_);
    if (is(attribute, A::Selected))
        return control->isRowSelected(row_);
    // The base compares windows, so it would report the rows as focused whenever the explorer is.
    if (is(attribute, A::Focused))
        return false;
    // The base would give the whole window's size; Position needs no case, as the base takes it
    // from rectOnScreen().
    if (is(attribute, A::Size)) {
        const Rect rect = rectOnScreen();
        return Size(rect.width(), rect.height());
    }
    return AccessibleNode::value(attribute);
}

std::vector<String> AccessibleFileExplorerRow::actions() { return withAccessibleNames({}, {AccessibleAction::Press}); }

void AccessibleFileExplorerRow::perform(const String&)
{
    if (AccessibleFileExplorerControl* control = explorer())
        control->clickRow(row_);
}

Rect AccessibleFileExplorerRow::rectOnScreen()
{
    AccessibleFileExplorerControl* control = explorer();
    if (!control)
        return Rect();
    const Rect row = control->rowRect(row_);
    if (row.right < row.left)
        return Rect();
    // Rect takes left, right, top, bottom. With the window at (100, 50), a row spanning x 0 to 200
    // and y 40 to 60 becomes Rect(100, 300, 90, 110).
    const Rect screen = getWindowScreenRect(window_);
    return Rect(screen.left + row.left, screen.left + row.right, screen.top + row.top, screen.top + row.bottom);
}

} // namespace UI::Native
