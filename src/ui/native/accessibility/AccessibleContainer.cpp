/*
 * Builds, lists, searches and detaches the child nodes that a container owns. Searches and hit
 * tests go through childNodes(), which makes the children on first use and gives none while the
 * window is hidden or gone.
 */
#include "ui/native/accessibility/AccessibleContainer.h"

#include "ui/core/Window.h"

namespace UI::Native {

AccessibleContainer::~AccessibleContainer() = default;

std::vector<AccessibleNode*> AccessibleContainer::childNodes()
{
    if (!window_ || !window_->isVisible())
        return {};
    // The flag is set before the build, so a call that comes back here meanwhile does not build a
    // second set.
    if (!childrenBuilt_) {
        childrenBuilt_ = true;
        buildChildren(children_);
    }
    std::vector<AccessibleNode*> list;
    list.reserve(children_.size());
    for (const auto& child : children_)
        list.push_back(child.get());
    return list;
}

AccessibleNode* AccessibleContainer::find(const Window* window)
{
    if (!window_)
        return nullptr;
    if (window == window_)
        return this;
    for (AccessibleNode* child : childNodes())
        if (AccessibleNode* found = child->findNodeForWindow(window))
            return found;
    return nullptr;
}

AccessibleNode* AccessibleContainer::hit(Point screenPoint)
{
    for (AccessibleNode* child : unignoredChildren(childNodes()))
        if (child->screenRect().contains(screenPoint))
            return child->hitTest(screenPoint);
    return this;
}

void AccessibleContainer::detachNode()
{
    // Walks children_ directly, since childNodes() could build nodes just to detach them, or skip
    // them under a hidden window.
    for (const auto& child : children_)
        child->detach();
    // Children leave with the tree (the server frees it later), not here: a client may be inside one.
    AccessibleNode::detachNode();
}

} // namespace UI::Native
