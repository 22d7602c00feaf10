#pragma once

#include "ui/native/accessibility/AccessibleNode.h"

#include <memory>
#include <vector>

namespace UI::Native {

/// A node that owns the nodes below it. They are made once, on the first demand while the window is
/// visible, and kept until the tree is dropped, when they are detached with it.
class AccessibleContainer : public AccessibleNode {
public:
    using AccessibleNode::AccessibleNode;
    ~AccessibleContainer() override;

protected:
    /// Makes the child nodes, in the order a client sees them; called once.
    virtual void buildChildren(std::vector<std::unique_ptr<AccessibleNode>>& children) = 0;
    std::vector<AccessibleNode*> childNodes() override;
    /// Self for its own window, else the first child that finds the window.
    AccessibleNode* find(const Window* window) override;
    /// The first unignored child whose rectangle holds the point answers, else this node.
    AccessibleNode* hit(Point screenPoint) override;
    void detachNode() override;

    std::vector<std::unique_ptr<AccessibleNode>> children_;

private:
    bool childrenBuilt_ = false;
};

} // namespace UI::Native
