#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "ui/core/Window.h"
#include "ui/widgets/display/TreeNode.h"

#include <map>
#include <memory>
#include <vector>

namespace UI {

class ScrollView;
class TreeListItem;
class TreeListLineOverlay;

/// A tree of one-line items in a scrolling view, joined by dotted lines. Items collapse and expand, are
/// selected singly or several at once (Command toggles, Shift adds), and the shown set can be narrowed by a
/// text, by the selection and its lineage, by a window property's presence and by its value. Items that stand
/// for windows are found by their window. IDs run from 1 and are never reused. Main thread only.
class TreeList : public Window {
public:
    static constexpr int kRowPitch = 18;
    static inline const String kRootText{"----TreeList Root Node----"};

    TreeList(Frame* frame, Window* parent, String name);
    ~TreeList() override;

    /// Under the node of `parentWindow` (null: the top level). Unset, with nothing added, when that window
    /// has no node.
    checked_value<unsigned> addItem(const String& text, bool relayoutNow, Window* parentWindow, Window* window);
    /// Removes the item and everything below it.
    void removeItem(unsigned id);
    void clear();
    void relayout();
    TreeListItem* findItem(unsigned id) const;
    /// Every node below the root in display order, collapsed or not.
    std::vector<std::shared_ptr<TreeNode>> collectNodes() const;
    /// The nodes shown under the collapse state and the filters, in display order.
    std::vector<std::shared_ptr<TreeNode>> collectVisibleNodes() const;

    void setFilterText(const String& text);
    void setFilterOptions(bool valueFilterOn, const String& value);
    void setSecondaryFilter(const String& propertyName);
    void setSelectedIDs(const std::vector<unsigned>& ids);
    void deselectItems(const std::vector<unsigned>& ids);
    void selectNext();
    void selectPrevious();
    void setSelectedExpanded(bool expand);
    void revealSelection();
    void invalidateSelection();

    const String& getFilterText() const { return filterText_; }
    const String& getPropertyName() const { return propertyName_; }
    ScrollView* getScrollView() const { return scrollView_; }
    TreeListLineOverlay* getLineOverlay() const { return lineOverlay_; }
    const std::shared_ptr<TreeNode>& getRoot() const { return root_; }
    /// The node of a window key, or null.
    TreeNode* findNode(const Window* window) const;

    Signal<std::vector<unsigned>>& selectionChangedSignal() { return selectionChanged_; }

    /// Shows only the selected items, their ancestors and their descendants.
    bool showSelectedOnly = false;

    void resized() override;

private:
    void onItemClicked(const std::shared_ptr<TreeNode>& node);
    void onExpanderClicked(const std::shared_ptr<TreeNode>& node);
    void removeNode(const std::shared_ptr<TreeNode>& node);
    void moveSelection(bool forwards);
    std::vector<unsigned> selectedIds() const;
    TreeNode::Filter visibleFilter() const;
    void scrollRowIntoView(const TreeNode& node);
    void redrawRows();

    Signal<std::vector<unsigned>> selectionChanged_;
    std::shared_ptr<TreeNode> root_;
    ScrollView* scrollView_ = nullptr;
    TreeListLineOverlay* lineOverlay_ = nullptr;
    unsigned lastId_ = 0;
    String filterText_;
    String propertyValue_;
    String propertyName_;
    bool propertyValueFilterOn_ = false;
    bool propertyFilterOn_ = false;
    std::map<unsigned, TreeListItem*> itemsById_;
    std::map<const Window*, TreeNode*> nodesByWindow_;
    /// The rows as the scroll view lists them after the overlay, top to bottom.
    std::vector<TreeListItem*> shownRows_;
};

} // namespace UI
