#pragma once

#include "ui/native/accessibility/AccessibleControlNode.h"

#include <memory>
#include <vector>

namespace UI::Native {

class AccessibleEditControl {
public:
    virtual ~AccessibleEditControl() = default;
    virtual String text() = 0;
    virtual bool isInlineEditing() = 0;
    virtual void runInlineEdit() = 0;
    /// Emitted whenever the text changes; null when the widget has none.
    virtual Signal<>* textChangedSignal() = 0;
};

class AccessibleTextControl {
public:
    virtual ~AccessibleTextControl() = default;
    virtual String text() = 0;
};

/// An edit field: pressed, it opens the inline editor; its text changes are announced.
class AccessibleEdit final : public AccessibleControlNode<AccessibleEditControl> {
public:
    AccessibleEdit(Window* window, AccessibleNode* parent, std::unique_ptr<AccessibleEditControl> control);

protected:
    std::vector<String> names() override;
    AccessibleValue value(const String& attribute) override;
    void perform(const String& action) override;
};

class AccessibleStaticText final : public AccessibleControlNode<AccessibleTextControl> {
public:
    using AccessibleControlNode::AccessibleControlNode;

protected:
    std::vector<String> names() override;
    AccessibleValue value(const String& attribute) override;
};

} // namespace UI::Native
