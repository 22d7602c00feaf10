/*
 * Decides which nodes a tree list shows. collect() walks down from a node and keeps each child
 * whose subtree holds a match, relaxing the filter on the way once an ancestor has satisfied part
 * of it. The tests themselves only read the nodes, but collect() can also expand them.
 */
#include "ui/widgets/display/TreeNode.h"

#include "base/PropertySerializer.h"
#include "ui/core/Canvas.h"
#include "ui/core/Window.h"
#include "ui/widgets/display/TreeList.h"

namespace UI {

namespace {
const String kNoText("--");
} // namespace

// Unset and "--" differ for the filters: unset fails the property test, while "--" passes as
// present and can itself be the value looked for.
checked_value<String> TreeNode::getPropertyText() const
{
    if (!window || !owner || owner->getPropertyName().IsEmpty())
        return {};
    const Util::PropertyHolder::Entry* entry = window->FindEntry(owner->getPropertyName());
    if (!entry || !entry->second.typeName.IsValid() || entry->second.typeName.Value().IsEmpty())
        return {};
    const Canvas* canvas = window->getCanvas();
    if (!canvas || !canvas->propertySerializer)
        return kNoText;
    const checked_value<String> text
        = canvas->propertySerializer->Serialize(entry->second.typeName.Value(), entry->second.value);
    return text.IsValid() ? text.Value() : kNoText;
}

checked_value<unsigned> TreeNode::findFilterText(const String& filter) const
{
    if (filter.IsEmpty())
        return {};
    return text.ToLower().FindString(filter);
}

bool TreeNode::matchesFilter(const Filter& filter) const
{
    // The selection test decides alone; text and property count only once collect() has switched
    // it off below a selected node.
    if (filter.selectedOnly)
        return selected;
    if (!filter.text.IsEmpty() && !findFilterText(filter.text).IsValid())
        return false;
    if (!filter.propertyFilterOn)
        return true;
    const checked_value<String> property = getPropertyText();
    if (!property.IsValid())
        return false;
    return !filter.valueFilterOn || property.Value() == filter.value;
}

bool TreeNode::subtreeMatchesFilter(const Filter& filter) const
{
    if (matchesFilter(filter))
        return true;
    for (const auto& child : children)
        if (child->subtreeMatchesFilter(filter))
            return true;
    return false;
}

void TreeNode::collect(std::vector<std::shared_ptr<TreeNode>>& out, bool all, const Filter& filter)
{
    // A property filter looks into collapsed nodes too, and the walk then expands each node it
    // lists.
    if (!all && collapsed && !filter.propertyFilterOn)
        return;
    for (const auto& child : children) {
        // A child that fails by itself stays as the path to a match. With the text "ab" and open
        // nodes x > Cab > z, x is kept for Cab, and z because Cab matched.
        if (!child->subtreeMatchesFilter(filter))
            continue;
        out.push_back(child);
        if (filter.propertyFilterOn)
            child->collapsed = false;
        // A copy, since the siblings still to come need the filter unrelaxed.
        Filter below = filter;
        if (filter.selectedOnly) {
            // Below a selected node everything passes the selection test.
            below.selectedOnly = !child->selected;
            below.text = String();
        } else if (child->findFilterText(filter.text).IsValid()) {
            // Below a text match every descendant passes the text test.
            below.text = String();
        }
        child->collect(out, all, below);
    }
}

} // namespace UI
