#pragma once

#include "ui/native/accessibility/AccessibleNode.h"

namespace UI::Native {

/// The browser's file explorer: a client learns only that it is there, of no role it knows.
class AccessibleFileExplorer final : public AccessibleNode {
public:
    using AccessibleNode::AccessibleNode;

protected:
    AccessibleValue value(const String& attribute) override;
};

} // namespace UI::Native
