#pragma once

#include "base/CheckedValue.h"
#include "ui/native/accessibility/AccessibleContainer.h"

namespace UI::Native {

/// A container window: its child windows become child nodes. A group stands in the tree only when it
/// holds two or more visible nodes; with fewer it steps aside and its child takes its place.
class AccessibleGroup : public AccessibleContainer {
public:
    using AccessibleContainer::AccessibleContainer;
    ~AccessibleGroup() override;

    bool isForceIgnored() const { return forceIgnored_; }
    void setForceIgnored(bool ignored) { forceIgnored_ = ignored; }
    unsigned unignoredChildCount();

protected:
    std::vector<String> names() override;
    AccessibleValue value(const String& attribute) override;
    bool ignored() override;
    AccessibleNode* focused() override;
    void buildChildren(std::vector<std::unique_ptr<AccessibleNode>>& children) override;
    void appendChildDotData(String& out) override;

private:
    checked_value<unsigned> unignoredCount_;
    bool forceIgnored_ = false;
};

/// A stack of pages, of which one shows at a time: the stack itself never appears, and neither do its
/// pages as groups; their contents appear directly.
class AccessibleWindowStack : public AccessibleGroup {
public:
    using AccessibleGroup::AccessibleGroup;

protected:
    bool ignored() override { return true; }
    std::vector<AccessibleNode*> childNodes() override;
};

} // namespace UI::Native
