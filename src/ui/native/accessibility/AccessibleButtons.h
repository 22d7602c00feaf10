#pragma once

#include "ui/native/accessibility/AccessibleControlNode.h"

#include <memory>
#include <vector>

namespace UI::Native {

class AccessibleButtonControl {
public:
    virtual ~AccessibleButtonControl() = default;
    virtual bool isPressed() = 0;
    /// A press and release, as the user's click.
    virtual void click() = 0;
    /// True when a press leaves it down until something lets it go (a sticky or toggling button): being
    /// pressed is then a setting that it shows, not a passing moment.
    virtual bool latches() { return false; }
    /// The buttons of the one-of-several choice it is part of, itself among them; empty when it is in none.
    virtual std::vector<Window*> choiceGroup() { return {}; }
};

/// A check box or a radio button: a button with a selected state of its own.
class AccessibleCheckControl : public AccessibleButtonControl {
public:
    virtual bool isChecked() = 0;
};

class AccessibleTabControl {
public:
    virtual ~AccessibleTabControl() = default;
    virtual String caption() = 0;
    virtual bool isSelected() = 0;
    virtual void click() = 0;
};

class AccessibleButton : public AccessibleControlNode<AccessibleButtonControl> {
public:
    using AccessibleControlNode::AccessibleControlNode;

protected:
    std::vector<String> names() override;
    AccessibleValue value(const String& attribute) override;
    std::vector<String> actions() override;
    void perform(const String& action) override;
};

/// A button that toggles on press: a check box to a client, with a whole-number value.
class AccessibleToggleButton : public AccessibleButton {
public:
    using AccessibleButton::AccessibleButton;

protected:
    std::vector<String> names() override;
    AccessibleValue value(const String& attribute) override;
};

/// Check boxes and radio buttons: buttons whose value is 1.0 when selected, else 0.0.
class AccessibleCheckBox : public AccessibleButton {
public:
    AccessibleCheckBox(Window* window, AccessibleNode* parent, std::unique_ptr<AccessibleCheckControl> control);

protected:
    std::vector<String> names() override;
    AccessibleValue value(const String& attribute) override;

private:
    AccessibleCheckControl* check_;
};

class AccessibleRadioButton final : public AccessibleCheckBox {
public:
    using AccessibleCheckBox::AccessibleCheckBox;
};

class AccessibleTab final : public AccessibleControlNode<AccessibleTabControl> {
public:
    using AccessibleControlNode::AccessibleControlNode;

protected:
    std::vector<String> names() override;
    AccessibleValue value(const String& attribute) override;
    bool ignored() override;
    std::vector<String> actions() override;
    void perform(const String& action) override;
};

} // namespace UI::Native
