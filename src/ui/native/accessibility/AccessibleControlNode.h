#pragma once

#include "base/Signal.h"
#include "ui/native/accessibility/AccessibleNode.h"

#include <memory>

namespace UI::Native {

// The control nodes reach their widgets through small views: the widget layers sit above this one, so each
// kind of widget has one, made by the kind that registers the widget (`AccessibleWindowKind`) and owned by
// its node. Nodes ask them only while attached. Main thread.

/// A node that answers for its widget through a `Control` view, which it owns.
template <class Control, class Base = AccessibleNode> class AccessibleControlNode : public Base {
public:
    AccessibleControlNode(Window* window, AccessibleNode* parent, std::unique_ptr<Control> control)
        : Base(window, parent)
        , control_(std::move(control))
    {
    }

    /// The widget's view while the node is attached; null once it is detached.
    Control* control() const { return this->window_ ? control_.get() : nullptr; }

protected:
    std::unique_ptr<Control> control_;
};

/// Makes the node announce every emission of `signal` (none when it is null) as a value change.
void announceValueChanges(AccessibleNode& node, Signal<>* signal);

} // namespace UI::Native
