#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"
#include "base/Trackable.h"

#include <memory>
#include <vector>

namespace UI {

class TreeList;
class TreeListItem;
class Window;

/// One item of a tree list: its text, the window it stands for (if any), its place in the tree and its
/// selection and collapse state. A parent owns its children; the tree list's root owns the top level. The
/// filters that decide what the tree list shows are answered here. Main thread only.
class TreeNode : public Trackable {
public:
    /// What a walk of the tree lets through.
    struct Filter {
        bool selectedOnly = false;
        String text; ///< lower-case; empty lets every text through
        bool propertyFilterOn = false;
        bool valueFilterOn = false;
        String value;
    };

    String text;
    Window* window = nullptr;
    int depth = 0;
    unsigned id = 0;
    TreeList* owner = nullptr;
    TreeNode* parent = nullptr;
    std::vector<std::shared_ptr<TreeNode>> children;
    TreeListItem* item = nullptr;
    bool selected = false;
    bool collapsed = true;

    /// The text of the owner's chosen property of the window; unset without a window, a property name, or
    /// such a property. "--" for a value that has no text form.
    checked_value<String> getPropertyText() const;
    bool matchesFilter(const Filter& filter) const;
    /// This node or any node below it (collapsed or not) passes.
    bool subtreeMatchesFilter(const Filter& filter) const;
    /// Appends the children that pass (and what passes below them) in display order. `all` walks collapsed
    /// nodes too.
    void collect(std::vector<std::shared_ptr<TreeNode>>& out, bool all, const Filter& filter);
    /// The byte position of the lower-case filter in the lower-cased text, if it is there.
    checked_value<unsigned> findFilterText(const String& filter) const;
};

} // namespace UI
