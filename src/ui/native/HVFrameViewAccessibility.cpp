#include "ui/native/HVFrameView.h"

#include "ui/core/Frame.h"
#include "ui/core/Window.h"
#include "ui/native/HostWindowBase.h"
#include "ui/native/accessibility/AccessibilityServer.h"
#include "ui/native/accessibility/AccessibleWindowKind.h"

namespace UI::Native {

namespace {

/// The frame's tree, unless its host window keeps clients away (a tool tip's, for one).
AccessibilityServer* serverOf(Frame* frame, HVFrameViewDelegate* delegate)
{
    HostWindowBase* host = delegate ? delegate->getHostWindow() : nullptr;
    if (!frame || (host && !host->isAccessible()))
        return nullptr;
    return dynamic_cast<AccessibilityServer*>(frame->getAccessibilityRoot());
}

} // namespace

std::vector<AccessibleNode*> HVFrameView::accessibilityChildren() const
{
    HeldFrame held = getFrame();
    AccessibilityServer* server = serverOf(held.frame, delegate_);
    if (!server)
        return {};
    // The view has no child views of its own, so its children are the frame's.
    return AccessibleNode::unignoredChildren(server->getTopLevelNodes());
}

AccessibleNode* HVFrameView::accessibilityHitTest(Point screenPoint) const
{
    HeldFrame held = getFrame();
    AccessibilityServer* server = serverOf(held.frame, delegate_);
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
    AccessibilityServer* server = serverOf(held.frame, delegate_);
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
