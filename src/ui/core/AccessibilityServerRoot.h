#pragma once

#include <functional>
#include <memory>

namespace UI {
class Frame;
class Window;
} // namespace UI

namespace UI::Native {

/// What an accessibility client sees of one frame. A frame makes it only when a client first asks (so
/// frames nobody inspects pay nothing) and tells it how its tree and focus change. Main thread.
class AccessibilityServerRoot {
public:
    virtual ~AccessibilityServerRoot() = default;
    /// The tree gained a window.
    virtual void windowAdded(Window* window) = 0;
    /// A window left its place in the tree: it left the frame or moved within it.
    virtual void windowRemoved(Window* window) = 0;
    virtual void focusChanged(Window* window) = 0;
    /// The frame is going, or its view no longer serves it.
    virtual void frameDetached() = 0;
    /// What the window shows changed: it was asked to draw again.
    virtual void windowChanged(Window*) { }

    using Factory = std::function<std::unique_ptr<AccessibilityServerRoot>(Frame&)>;
    /// The platform installs how roots are made; with none installed, no root is ever made.
    static void setFactory(Factory factory);
    static std::unique_ptr<AccessibilityServerRoot> create(Frame& frame);
};

} // namespace UI::Native
