/*
 * Presents text widgets to an accessibility client: an edit field as a button that opens the
 * inline editor, a static text as a plain value. Both read the text from their control on each
 * request and leave other attributes to AccessibleNode.
 */
#include "ui/native/accessibility/AccessibleTexts.h"

#include "ui/core/Window.h"

namespace UI::Native {

namespace A = AccessibleAttribute;

AccessibleEdit::AccessibleEdit(Window* window, AccessibleNode* parent, std::unique_ptr<AccessibleEditControl> control)
    : AccessibleControlNode(window, parent, std::move(control))
{
    // Tests the member, not the parameter of nearly the same name, which has already been moved
    // into the base class.
    if (window_ && control_)
        announceValueChanges(*this, control_->textChangedSignal());
}

std::vector<String> AccessibleEdit::names() { return withAccessibleNames(AccessibleNode::names(), {A::Value}); }

AccessibleValue AccessibleEdit::value(const String& attribute)
{
    if (!window_ || !control_)
        return AccessibleNode::value(attribute);
    // A field a client presses to edit: a button, whose value is the text.
    if (auto role = accessibleRoleValue(attribute, AccessibleRole::Button))
        return *role;
    if (is(attribute, A::Value))
        return control_->text();
    return AccessibleNode::value(attribute);
}

void AccessibleEdit::perform(const String&)
{
    // The action's name is not looked at: whatever arrives counts as a press. A press while the
    // editor is open is dropped, so one field never starts a second edit inside the first.
    if (control_ && !control_->isInlineEditing())
        control_->runInlineEdit();
}

std::vector<String> AccessibleStaticText::names()
{
    return withAccessibleNames(AccessibleNode::names(), {A::Enabled, A::Value});
}

AccessibleValue AccessibleStaticText::value(const String& attribute)
{
    if (!window_ || !control_)
        return AccessibleNode::value(attribute);
    if (auto role = accessibleRoleValue(attribute, AccessibleRole::StaticText))
        return *role;
    if (is(attribute, A::Value))
        return control_->text();
    return AccessibleNode::value(attribute);
}

} // namespace UI::Native
