#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"
#include "ui/draw/Geometry.h"

#include <memory>

namespace UI {
class Frame;
class Window;
} // namespace UI

namespace UI::Native {

class AccessibleNode;

/// What accessibility knows of particular widget kinds. The widget layers sit above this one, so they
/// register their knowledge here; the first registered kind that answers wins, and a window no kind claims
/// is described from its name and becomes a group. Main thread.
class AccessibleWindowKind {
public:
    virtual ~AccessibleWindowKind() = default;
    /// A node for the window, or null to leave it to the next kind.
    virtual std::unique_ptr<AccessibleNode> makeNode(Window&, AccessibleNode*) { return nullptr; }
    /// The spoken title, or unset to leave it to the next kind.
    virtual checked_value<String> title(Window&) { return {}; }
    /// The part of the window that reacts to the pointer, in its own coordinates, when it is not the
    /// whole window (a button's hit rectangle).
    virtual checked_value<Rect> hitRect(Window&) { return {}; }
    /// The window that stands for `window` before a client (a slider inside a slider group is the group);
    /// null leaves it to the next kind.
    virtual Window* accessibleWindow(Window&) { return nullptr; }
    /// Applies a value a client typed; true when this kind handled the window (also when the text did not
    /// parse and nothing changed).
    virtual bool setValueFromString(Window&, const String&) { return false; }
};

void registerAccessibleWindowKind(std::shared_ptr<AccessibleWindowKind> kind);
void unregisterAccessibleWindowKind(const AccessibleWindowKind* kind);

/// The node for `window` from the registered kinds, else a group; null for a null window.
std::unique_ptr<AccessibleNode> makeAccessibleNode(Window* window, AccessibleNode* parent);
/// The object name with the kind's suffix removed ("Reverb Mix PushButton" says "Reverb Mix").
String getAccessibleTitle(Window* window);
/// The window's reacting area in screen coordinates: frame position plus the frame's screen origin.
Rect getWindowScreenRect(Window* window);
Window* getAccessibleWindow(Window* window);
/// The frame's focus window as a client sees it; null without a frame or focus.
Window* getAccessibleFocusWindow(Frame* frame);
void setAccessibleValueFromString(Window* window, const String& text);
/// `text` without `suffix` at its end (ASCII case ignored); unchanged when it does not end so.
String stripAccessibleSuffix(const String& text, const char* suffix);

} // namespace UI::Native
