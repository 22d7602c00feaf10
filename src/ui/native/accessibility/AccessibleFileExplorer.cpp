#include "ui/native/accessibility/AccessibleFileExplorer.h"

namespace UI::Native {

namespace A = AccessibleAttribute;

AccessibleValue AccessibleFileExplorer::value(const String& attribute)
{
    if (window_ && is(attribute, A::Role))
        return String(AccessibleRole::Unknown);
    return AccessibleNode::value(attribute);
}

} // namespace UI::Native
