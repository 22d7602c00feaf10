#include "ui/native/accessibility/AccessibilityServer.h"

#include "platform/RunLoop.h"
#include "ui/core/Frame.h"
#include "ui/core/Window.h"
#include "ui/native/accessibility/AccessibleWindowKind.h"

namespace UI::Native {

AccessibilityServer::AccessibilityServer(Frame& frame)
    : frame_(&frame)
{
}

AccessibilityServer::~AccessibilityServer()
{
    // The frame has said `frameDetached` by now; what is left is only freed, its windows not touched.
    topLevel_.clear();
    frame_ = nullptr;
}

void AccessibilityServer::install()
{
    AccessibilityServerRoot::setFactory([](Frame& frame) { return std::make_unique<AccessibilityServer>(frame); });
}

Signal<AccessibleNode*, AccessibleNotification>& AccessibilityServer::notifications()
{
    static Signal<AccessibleNode*, AccessibleNotification> signal;
    return signal;
}

Signal<>& AccessibilityServer::treeDropped()
{
    static Signal<> signal;
    return signal;
}

Signal<Window*>& AccessibilityServer::windowsChanged()
{
    static Signal<Window*> signal;
    return signal;
}

void AccessibilityServer::windowChanged(Window* window) { windowsChanged().emit(window); }

void AccessibilityServer::post(AccessibleNode* node, AccessibleNotification notification)
{
    if (node)
        notifications().emit(node, notification);
}

void AccessibilityServer::windowAdded(Window*) { dropTree(); }
void AccessibilityServer::windowRemoved(Window*) { dropTree(); }
void AccessibilityServer::treeChanged() { dropTree(); }
void AccessibilityServer::frameDetached() { dropTree(); }

std::vector<AccessibleNode*> AccessibilityServer::getTopLevelNodes()
{
    if (!built_ && frame_) {
        built_ = true;
        // A copy: making a node must not be disturbed by the frame's list changing underneath.
        const std::vector<Window*> windows = frame_->getTopWindows();
        for (Window* window : windows)
            if (auto node = makeAccessibleNode(window, nullptr))
                topLevel_.push_back(std::move(node));
    }
    std::vector<AccessibleNode*> list;
    list.reserve(topLevel_.size());
    for (const auto& node : topLevel_)
        list.push_back(node.get());
    return list;
}

void AccessibilityServer::focusChanged(Window* window)
{
    window = getAccessibleWindow(window);
    const std::vector<AccessibleNode*> nodes = getTopLevelNodes();
    if (!window)
        return;
    for (AccessibleNode* node : nodes)
        if (AccessibleNode* found = node->findNodeForWindow(window)) {
            post(found, AccessibleNotification::FocusedElementChanged);
            return;
        }
}

void AccessibilityServer::dropTree()
{
    if (!built_ && topLevel_.empty())
        return;
    built_ = false;
    for (const auto& node : topLevel_)
        node->detach();
    // Freed on a later turn: the drop may come from inside a node's own action (a press that opens a
    // popup adds a window), and that call must be able to return through its node.
    auto retired = std::make_shared<std::vector<std::unique_ptr<AccessibleNode>>>(std::move(topLevel_));
    topLevel_.clear();
    Platform::RunLoop::shared().post([retired] { retired->clear(); });
    treeDropped().emit();
}

} // namespace UI::Native
