#pragma once

#include "base/Signal.h"
#include "base/Trackable.h"
#include "ui/core/AccessibilityServerRoot.h"
#include "ui/native/accessibility/AccessibleNode.h"

#include <memory>
#include <vector>

namespace UI::Native {

/// What the tree tells a client without being asked.
enum class AccessibleNotification { FocusedElementChanged, ValueChanged };

/// The accessibility tree of one frame: one node per top-level window, built when a client first asks and
/// dropped whole whenever a window joins or leaves the frame (nodes are never patched). Dropped nodes are
/// detached at once and freed on a later turn of the run loop, so a node whose own action changed the
/// tree may still finish its call. Main thread, inside the frame's UI code.
class AccessibilityServer final : public AccessibilityServerRoot {
public:
    explicit AccessibilityServer(Frame& frame);
    ~AccessibilityServer() override;

    void windowAdded(Window* window) override;
    void windowRemoved(Window* window) override;
    void focusChanged(Window* window) override;
    void frameDetached() override;
    void windowChanged(Window* window) override;
    /// Drops the tree after a change nobody else reports.
    void treeChanged();

    /// The top-level nodes in the frame's order, built when absent. Valid until the next drop.
    std::vector<AccessibleNode*> getTopLevelNodes();
    bool isBuilt() const { return built_; }

    /// Everything the tree announces, from any frame: a bridge (or a test) listens here.
    static Signal<AccessibleNode*, AccessibleNotification>& notifications();
    /// Emitted after any frame's tree was dropped: the nodes a client saw may have other children now.
    static Signal<>& treeDropped();
    /// Emitted when a window of a frame with a tree was asked to draw again.
    static Signal<Window*>& windowsChanged();
    static void post(AccessibleNode* node, AccessibleNotification notification);

    /// Makes `AccessibilityServerRoot::create` give frames a server; done once at start-up.
    static void install();

private:
    void dropTree();

    Frame* frame_ = nullptr;
    std::vector<std::unique_ptr<AccessibleNode>> topLevel_;
    bool built_ = false;
};

/// Announces a new value of one node's widget: connected to the widget's change signal, it ends the
/// connection when it is destroyed with its node.
class AccessibilityValueChangedNotifier final : public Trackable {
public:
    explicit AccessibilityValueChangedNotifier(AccessibleNode* node)
        : node_(node)
    {
    }
    void valueChanged() { AccessibilityServer::post(node_, AccessibleNotification::ValueChanged); }
    AccessibleNode* node() const { return node_; }

private:
    AccessibleNode* node_;
};

/// Connects a widget's change signal to a notifier for as long as the notifier lives.
inline void connectValueChangedNotifier(Signal<>& signal, AccessibilityValueChangedNotifier* notifier)
{
    signal.connect(notifier, [notifier] { notifier->valueChanged(); });
}

} // namespace UI::Native
