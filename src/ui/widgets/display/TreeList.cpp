/*
 * Keeps a tree of nodes and shows it as a flat column of equally high rows in a scroll view, with
 * an overlay spanning the content. The nodes hold the state (selected, collapsed, parent and
 * children), and each added one gets a row, found by ID. Changes to structure, filter or collapse
 * take effect in `relayout`, which rebuilds `shownRows_` from the nodes that pass the filter. A
 * row's index in that vector times `kRowPitch` is its vertical position, and removal and scrolling
 * rely on this. Clicks and keyboard-style steps change the nodes' flags and then emit the selected
 * IDs; the setters change the selection without emitting.
 */
#include "ui/widgets/display/TreeList.h"

#include "ui/core/Frame.h"
#include "ui/widgets/ScrollView.h"
#include "ui/widgets/display/TreeListItem.h"

#include <algorithm>

namespace UI {

namespace {
constexpr std::uint32_t kViewBorder = 0xFF000000u;
} // namespace

// The root node stands for no row: it has no item and starts expanded, so that top-level items
// have a parent like the others. The scroll view must exist before the overlay, which is created
// as its child.
TreeList::TreeList(Frame* frame, Window* parent, String name)
    : Window(frame, parent, std::move(name))
    , root_(std::make_shared<TreeNode>())
{
    root_->text = kRootText;
    root_->owner = this;
    root_->collapsed = false;
    scrollView_
        = new ScrollView(frame, this, String("Scroll View"), ScrollView::FreeLayout, 0, 0, nullptr, nullptr, {});
    lineOverlay_ = new TreeListLineOverlay(frame, scrollView_);
    scrollView_->setBorder(kViewBorder);
}

// Rows go with the scroll view; they hold their nodes only weakly, so the order does not matter.
TreeList::~TreeList() = default;

TreeNode* TreeList::findNode(const Window* window) const
{
    const auto found = nodesByWindow_.find(window);
    return found != nodesByWindow_.end() ? found->second : nullptr;
}

// Returns the new item's ID, or an unset value, with nothing changed, when `parentWindow` is given
// but not listed. Without a parent window the item goes under the root. To add many items, pass
// false for `relayoutNow` and lay out once at the end; until then the new rows stay hidden.
checked_value<unsigned> TreeList::addItem(const String& text, bool relayoutNow, Window* parentWindow, Window* window)
{
    TreeNode* parentNode = root_.get();
    if (parentWindow) {
        parentNode = findNode(parentWindow);
        if (!parentNode)
            return {};
    }
    auto node = std::make_shared<TreeNode>();
    node->text = text;
    node->window = window;
    node->depth = parentNode->depth + 1;
    // The counter is never reset, not even by `clear`, so an old ID held by a caller does not come
    // to mean a newer item.
    node->id = ++lastId_;
    node->owner = this;
    node->parent = parentNode;
    // A window listed twice is found at its newer item; items without a window are found by ID only.
    if (window)
        nodesByWindow_[window] = node.get();
    parentNode->children.push_back(node);

    auto* row = new TreeListItem(getFrame(), scrollView_, node);
    row->hide();
    itemsById_[node->id] = row;
    // The handlers capture the node by shared pointer, so it stays alive for as long as the row's
    // signals hold them.
    row->clickedSignal().connect(this, [this, node] { onItemClicked(node); });
    row->expanderClickedSignal().connect(this, [this, node] { onExpanderClicked(node); });
    node->item = row;

    if (relayoutNow)
        relayout();
    return node->id;
}

// The values are matched to the filter's fields by position. Two neighbouring ones are plain
// flags, so swapping them would still compile.
TreeNode::Filter TreeList::visibleFilter() const
{
    return {showSelectedOnly, filterText_, propertyFilterOn_, propertyValueFilterOn_, propertyValue_};
}

std::vector<std::shared_ptr<TreeNode>> TreeList::collectNodes() const
{
    std::vector<std::shared_ptr<TreeNode>> nodes;
    root_->collect(nodes, true, {});
    return nodes;
}

// The nodes in display order, or an empty list when nothing in the whole tree matches the filter.
std::vector<std::shared_ptr<TreeNode>> TreeList::collectVisibleNodes() const
{
    std::vector<std::shared_ptr<TreeNode>> nodes;
    const TreeNode::Filter filter = visibleFilter();
    if (root_->subtreeMatchesFilter(filter))
        root_->collect(nodes, false, filter);
    return nodes;
}

// Takes all rows out of the view and puts back those to be shown, one `kRowPitch` apart. Layout is
// suspended meanwhile, so that the view arranges itself once at the end instead of after each
// insertion.
void TreeList::relayout()
{
    ScrollView& view = *scrollView_;
    view.suspendLayout = true;
    // Read before the view is emptied and set again only after the new content size is known, so
    // that a rebuild keeps the user's place.
    const Point offset = view.getScrollOffset();
    view.removeAllChildren();
    for (const auto& [id, row] : itemsById_)
        row->hide();

    const std::vector<std::shared_ptr<TreeNode>> shown = collectVisibleNodes();
    shownRows_.clear();
    int y = 0;
    for (const auto& node : shown) {
        if (!node->item)
            continue;
        node->item->show();
        view.insertChild(static_cast<int>(view.getEntryCount()), node->item, Point(0, y), true);
        shownRows_.push_back(node->item);
        y += kRowPitch;
    }
    view.setContentSize(view.getWidth(), y);
    lineOverlay_->nodes = shown;
    lineOverlay_->invalidate();
    lineOverlay_->setRect(0, 0, view.getContentSize().width, view.getContentSize().height);
    // Inserted at index 0, ahead of the rows, and only now because its size follows from the
    // number of rows.
    view.insertChild(0, lineOverlay_, Point(0, 0), true);
    view.setScrollPosition(offset);
    view.suspendLayout = false;
    view.relayout();
    invalidate();
}

TreeListItem* TreeList::findItem(unsigned id) const
{
    const auto found = itemsById_.find(id);
    return found != itemsById_.end() ? found->second : nullptr;
}

void TreeList::removeItem(unsigned id)
{
    TreeListItem* row = findItem(id);
    const std::shared_ptr<TreeNode> node = row ? row->getNode() : nullptr;
    if (!node)
        return;
    // The local `node` keeps the item alive while it is erased from its parent's children.
    removeNode(node);
    lineOverlay_->nodes = collectVisibleNodes();
    lineOverlay_->invalidate();
}

// The node's own children are walked, not their window keys: a null or repeated key would otherwise leave
// orphan rows behind, or take away another item.
void TreeList::removeNode(const std::shared_ptr<TreeNode>& node)
{
    // A copy, because each recursive call erases its node from `node->children`.
    const std::vector<std::shared_ptr<TreeNode>> children = node->children;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        removeNode(*it);

    // Must come before the ID is erased, since it looks the row up by ID. With `showSelectedOnly`
    // it also runs a relayout, which is why the row's place in `shownRows_` is searched for only
    // afterwards.
    deselectItems({node->id});
    TreeListItem* row = node->item;
    itemsById_.erase(node->id);
    if (TreeNode* parent = node->parent) {
        auto& siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), node), siblings.end());
    }
    node->item = nullptr;
    if (node->window) {
        const auto key = nodesByWindow_.find(node->window);
        // When a window was listed twice, the entry belongs to the newer item and must survive the
        // removal of the older one.
        if (key != nodesByWindow_.end() && key->second == node.get())
            nodesByWindow_.erase(key);
    }
    if (!row)
        return;
    // The rows below move up into the gap; the content keeps its size until the next relayout.
    const auto shownAt = std::find(shownRows_.begin(), shownRows_.end(), row);
    if (shownAt != shownRows_.end()) {
        // The row is still in the vector here, hence the minus one: if the row at index 2 goes,
        // the one at index 3 moves to 2 * `kRowPitch`.
        for (auto later = shownAt + 1; later != shownRows_.end(); ++later)
            scrollView_->setChildPosition(
                *later, Point(0, kRowPitch * static_cast<int>(later - shownRows_.begin() - 1)));
        shownRows_.erase(shownAt);
    }
    delete row;
}

void TreeList::clear()
{
    // The lookup tables are emptied before the rows are deleted, so that none of them holds a
    // pointer to a deleted row.
    const std::map<unsigned, TreeListItem*> rows = std::move(itemsById_);
    itemsById_.clear();
    nodesByWindow_.clear();
    shownRows_.clear();
    lineOverlay_->nodes.clear();
    lineOverlay_->invalidate();
    for (const auto& [id, row] : rows)
        delete row;
    scrollView_->removeAllChildren();
    // Children first, so that no node outlives its parent's bookkeeping.
    const auto release = [](auto& self, TreeNode& node) -> void {
        for (const auto& child : node.children)
            self(self, *child);
        node.children.clear();
    };
    release(release, *root_);
    invalidate();
}

std::vector<unsigned> TreeList::selectedIds() const
{
    std::vector<unsigned> ids;
    for (const auto& node : collectNodes())
        if (node->selected)
            ids.push_back(node->id);
    return ids;
}

void TreeList::redrawRows()
{
    for (const auto& [id, row] : itemsById_)
        row->invalidate();
}

// A plain click leaves only this node selected, Shift adds it to the selection, and Command
// toggles it, also when Shift is held too. Shift selects no range.
void TreeList::onItemClicked(const std::shared_ptr<TreeNode>& node)
{
    // The press's own flags, so that injected events and the live keyboard agree.
    const std::uint32_t flags = node->item ? node->item->getClickFlags() : 0;
    const bool command = (flags & Frame::CommandFlag) != 0;
    const bool shift = (flags & Frame::ShiftFlag) != 0;
    if (!command && !shift) {
        for (const auto& other : collectNodes()) {
            if (other == node)
                continue;
            other->selected = false;
            if (other->item)
                other->item->invalidate();
        }
    }
    node->selected = command ? !node->selected : true;
    if (node->item)
        node->item->invalidate();
    selectionChanged_.emit(selectedIds());
}

void TreeList::onExpanderClicked(const std::shared_ptr<TreeNode>& node)
{
    node->collapsed = !node->collapsed;
    relayout();
}

void TreeList::setFilterText(const String& text)
{
    // Stored trimmed and in lower case, so " Foo " becomes "foo".
    filterText_ = text.ToLower().Trimmed();
    relayout();
}

void TreeList::setFilterOptions(bool valueFilterOn, const String& value)
{
    const bool unchanged = value == propertyValue_ && valueFilterOn == propertyValueFilterOn_;
    propertyValue_ = value;
    propertyValueFilterOn_ = valueFilterOn;
    if (!unchanged)
        relayout();
}

void TreeList::scrollRowIntoView(const TreeNode& node)
{
    // A node that is filtered out or under a collapsed parent has no entry here, and the call does
    // nothing.
    const auto at = std::find(shownRows_.begin(), shownRows_.end(), node.item);
    if (at == shownRows_.end())
        return;
    const int top = kRowPitch * static_cast<int>(at - shownRows_.begin());
    scrollView_->scrollRectIntoView(0, 0, top, top + kRowPitch - 1);
}

void TreeList::setSecondaryFilter(const String& propertyName)
{
    if (propertyName == propertyName_)
        return;
    propertyName_ = propertyName;
    propertyFilterOn_ = !propertyName.IsEmpty();
    relayout();
    // Runs after the relayout because it needs the new row positions. With several selected rows
    // the last one scrolled to decides the final position.
    for (const auto& node : collectNodes())
        if (node->selected)
            scrollRowIntoView(*node);
}

// Replaces the whole selection: nodes not in `ids` are deselected, and unknown or repeated IDs
// have no effect.
void TreeList::setSelectedIDs(const std::vector<unsigned>& ids)
{
    for (const auto& node : collectNodes())
        node->selected = std::find(ids.begin(), ids.end(), node->id) != ids.end();
    redrawRows();
    if (showSelectedOnly)
        relayout();
}

void TreeList::deselectItems(const std::vector<unsigned>& ids)
{
    bool found = false;
    for (const unsigned id : ids) {
        TreeListItem* row = findItem(id);
        const std::shared_ptr<TreeNode> node = row ? row->getNode() : nullptr;
        if (!node)
            continue;
        found = true;
        node->selected = false;
        row->invalidate();
    }
    if (found && showSelectedOnly)
        relayout();
}

// Moves the selection by one visible row. The walk runs against the direction of the step, so the
// last unselected node met before the selected one is the target. With rows A, B, C and B
// selected, a forward step walks C, B, A, remembers C and selects it. At the end of the list there
// is nothing to remember and the node stays selected.
void TreeList::moveSelection(bool forwards)
{
    std::vector<std::shared_ptr<TreeNode>> shown = collectVisibleNodes();
    if (forwards)
        std::reverse(shown.begin(), shown.end());
    std::shared_ptr<TreeNode> remembered;
    bool moved = false;
    for (const auto& node : shown) {
        if (node->selected) {
            node->selected = false;
            (remembered ? remembered : node)->selected = true;
            moved = true;
        } else if (!moved) {
            remembered = node;
        }
    }
    // Nothing was selected: start at the end the step comes from.
    if (!moved && !shown.empty())
        shown.back()->selected = true;
    redrawRows();
    if (showSelectedOnly)
        relayout();
    // Only the first selected visible node is reported, unlike a click, which reports all selected
    // ones.
    std::vector<unsigned> first;
    for (const auto& node : collectVisibleNodes()) {
        if (node->selected) {
            first.push_back(node->id);
            break;
        }
    }
    selectionChanged_.emit(first);
}

void TreeList::selectNext() { moveSelection(true); }

void TreeList::selectPrevious() { moveSelection(false); }

void TreeList::setSelectedExpanded(bool expand)
{
    for (const auto& node : collectNodes())
        if (node->selected)
            node->collapsed = !expand;
    relayout();
}

void TreeList::revealSelection()
{
    std::shared_ptr<TreeNode> firstSelected;
    for (const auto& node : collectNodes()) {
        if (!node->selected)
            continue;
        if (!firstSelected)
            firstSelected = node;
        // Opens the ancestors up to the root but leaves the selected node's own collapsed state
        // alone.
        for (TreeNode* up = node->parent; up; up = up->parent)
            up->collapsed = false;
    }
    if (!firstSelected)
        return;
    relayout();
    scrollRowIntoView(*firstSelected);
}

void TreeList::invalidateSelection()
{
    for (const auto& node : collectNodes())
        if (node->selected && node->item)
            node->item->invalidate();
}

void TreeList::resized() { scrollView_->setRect(0, 0, getWidth(), getHeight()); }

} // namespace UI
