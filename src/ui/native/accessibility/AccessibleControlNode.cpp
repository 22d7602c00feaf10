/*
 * Gives a node its value-change notifier and connects it to the widget's signal; with a null
 * signal the notifier stays unconnected.
 */
#include "ui/native/accessibility/AccessibleControlNode.h"

#include "ui/native/accessibility/AccessibilityServer.h"

namespace UI::Native {

void announceValueChanges(AccessibleNode& node, Signal<>* signal)
{
    auto notifier = std::make_unique<AccessibilityValueChangedNotifier>(&node);
    if (signal)
        connectValueChangedNotifier(*signal, notifier.get());
    node.setValueChangedNotifier(std::move(notifier));
}

} // namespace UI::Native
