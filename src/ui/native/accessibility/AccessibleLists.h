#pragma once

#include "base/CheckedValue.h"
#include "ui/native/accessibility/AccessibleContainer.h"
#include "ui/native/accessibility/AccessibleControlNode.h"

#include <memory>
#include <vector>

namespace UI::Native {

class AccessibleListControl {
public:
    virtual ~AccessibleListControl() = default;
    virtual unsigned itemCount() = 0;
    virtual Window* item(unsigned index) = 0;
    /// Makes the item the selection and scrolls it into view.
    virtual void selectItem(unsigned index) = 0;
    /// A press and release at the item's centre.
    virtual void clickItem(unsigned index) = 0;
};

class AccessibleListItemControl {
public:
    virtual ~AccessibleListItemControl() = default;
    virtual bool isSelected() = 0;
    virtual String text() = 0;
};

/// A list box: its rows are its children (the list itself steps aside, being no leaf).
class AccessibleListBox final : public AccessibleControlNode<AccessibleListControl, AccessibleContainer> {
public:
    using AccessibleControlNode::AccessibleControlNode;
    ~AccessibleListBox() override;

    std::vector<AccessibleNode*> visibleChildren();
    /// How many children an array attribute has, and a part of them (clipped to what there is).
    unsigned arrayAttributeCount(const String& attribute);
    std::vector<AccessibleNode*> arrayAttributeValues(const String& attribute, unsigned index, unsigned maxCount);

protected:
    std::vector<String> names() override;
    AccessibleValue value(const String& attribute) override;
    void buildChildren(std::vector<std::unique_ptr<AccessibleNode>>& children) override;
};

/// A row of a list box; its parent is the list box node, through which it selects and clicks itself.
class AccessibleListBoxItem final : public AccessibleControlNode<AccessibleListItemControl> {
public:
    using AccessibleControlNode::AccessibleControlNode;

protected:
    std::vector<String> names() override;
    AccessibleValue value(const String& attribute) override;
    void setValue(const String& attribute, const AccessibleValue& value) override;
    bool ignored() override { return false; }
    std::vector<String> actions() override;
    void perform(const String& action) override;

private:
    /// Selects the row in its list box; the index, or unset when the list box does not hold it.
    checked_value<unsigned> select();
};

} // namespace UI::Native
