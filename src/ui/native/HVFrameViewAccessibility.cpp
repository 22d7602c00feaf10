#include "ui/native/HVFrameView.h"

#include "ui/core/Frame.h"
#include "ui/core/Window.h"
#include "ui/native/accessibility/AccessibilityServer.h"

namespace UI::Native {

namespace {

AccessibilityServer* serverOf(Frame* frame)
{
    return frame ? dynamic_cast<AccessibilityServer*>(frame->getAccessibilityRoot()) : nullptr;
}

} // namespace

std::vector<AccessibleNode*> HVFrameView::accessibilityChildren() const
{
    HeldFrame held = getFrame();
    AccessibilityServer* server = serverOf(held.frame);
    if (!server)
        return {};
    // The view has no child views of its own, so its children are the frame's.
    return AccessibleNode::unignoredChildren(server->getTopLevelNodes());
}

AccessibleNode* HVFrameView::accessibilityHitTest(Point screenPoint) const
{
    HeldFrame held = getFrame();
    AccessibilityServer* server = serverOf(held.frame);
    if (!server)
        return nullptr;
    // Later windows lie above earlier ones, so the last one under the point answers.
    AccessibleNode* answer = nullptr;
    for (AccessibleNode* node : server->getTopLevelNodes())
        if (getWindowScreenRect(node->uiwindow()).contains(screenPoint))
            answer = node->hitTest(screenPoint);
    return answer;
}

AccessibleNode* HVFrameView::accessibilityFocusedElement() const
{
    HeldFrame held = getFrame();
    AccessibilityServer* server = serverOf(held.frame);
    if (!server)
        return nullptr;
    Window* focus = getAccessibleFocusWindow(held.frame);
    if (!focus)
        return nullptr;
    for (AccessibleNode* node : server->getTopLevelNodes())
        if (AccessibleNode* found = node->findNodeForWindow(focus))
            return found->focusedElement();
    return nullptr;
}

} // namespace UI::Native
