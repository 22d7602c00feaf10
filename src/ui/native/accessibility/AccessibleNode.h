#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"
#include "ui/draw/Geometry.h"

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace UI {
class Frame;
class Window;
} // namespace UI

namespace UI::Native {

class AccessibleNode;
class AccessibilityValueChangedNotifier;

/// Names a screen reader bridge asks for. The tree is our own model, so these are plain words.
namespace AccessibleAttribute {
inline constexpr const char* Role = "Role";
inline constexpr const char* Description = "Description";
inline constexpr const char* Parent = "Parent";
inline constexpr const char* Position = "Position";
inline constexpr const char* Size = "Size";
inline constexpr const char* Help = "Help";
inline constexpr const char* Window = "Window";
inline constexpr const char* TopLevelUIElement = "TopLevelUIElement";
inline constexpr const char* RoleDescription = "RoleDescription";
inline constexpr const char* Focused = "Focused";
inline constexpr const char* Enabled = "Enabled";
inline constexpr const char* Value = "Value";
inline constexpr const char* Title = "Title";
inline constexpr const char* Children = "Children";
inline constexpr const char* VisibleChildren = "VisibleChildren";
inline constexpr const char* SelectedChildren = "SelectedChildren";
inline constexpr const char* Selected = "Selected";
inline constexpr const char* Orientation = "Orientation";
inline constexpr const char* MinValue = "MinValue";
inline constexpr const char* MaxValue = "MaxValue";
inline constexpr const char* ValueDescription = "ValueDescription";
inline constexpr const char* BoundParameter = "HVBoundParameter";
inline constexpr const char* WindowType = "HVWindowType";
} // namespace AccessibleAttribute

namespace AccessibleRole {
inline constexpr const char* Group = "group";
inline constexpr const char* Button = "button";
inline constexpr const char* CheckBox = "check box";
inline constexpr const char* RadioButton = "radio button";
inline constexpr const char* Slider = "slider";
inline constexpr const char* StaticText = "text";
inline constexpr const char* List = "list";
inline constexpr const char* PopUpButton = "pop up button";
inline constexpr const char* Unknown = "unknown";
} // namespace AccessibleRole

namespace AccessibleAction {
inline constexpr const char* Press = "Press";
inline constexpr const char* Increment = "Increment";
inline constexpr const char* Decrement = "Decrement";
inline constexpr const char* ShowMenu = "ShowMenu";
} // namespace AccessibleAction

namespace AccessibleOrientation {
inline constexpr const char* Horizontal = "horizontal";
inline constexpr const char* Vertical = "vertical";
inline constexpr const char* Unknown = "unknown";
} // namespace AccessibleOrientation

/// The window a bridge would report for a node: the frame's host view.
struct AccessibleHostView {
    void* view = nullptr;
    friend bool operator==(const AccessibleHostView&, const AccessibleHostView&) = default;
};

/// One answer to an attribute question; `std::monostate` is "no value".
using AccessibleValue = std::variant<std::monostate, bool, int, float, String, Point, Size, AccessibleNode*,
                                     std::vector<AccessibleNode*>, AccessibleHostView>;

/// Stands for one `UI::Window` before an accessibility client: attributes, actions, hit testing and focus,
/// answered from the window. Nodes hold their window and parent weakly; `detach` cuts both when the tree
/// is dropped, and a detached node answers as an ignored node without values. A top-level node's parent
/// is null: above it is the frame's host view.
///
/// Main thread. Every public question enters the UI code token of the window's canvas first, so a client
/// never reaches the window tree outside it; the protected hooks run inside it.
class AccessibleNode {
public:
    AccessibleNode(Window* window, AccessibleNode* parent);
    virtual ~AccessibleNode();
    AccessibleNode(const AccessibleNode&) = delete;
    AccessibleNode& operator=(const AccessibleNode&) = delete;

    Window* uiwindow() const { return window_; }
    AccessibleNode* parent() const { return parent_; }

    std::vector<String> attributeNames();
    AccessibleValue attributeValue(const String& attribute);
    bool isAttributeSettable(const String& attribute);
    void setAttributeValue(const String& attribute, const AccessibleValue& value);
    bool isIgnored();
    std::vector<String> actionNames();
    void performAction(const String& action);
    /// The deepest node under a point in screen coordinates (top left origin, y down).
    AccessibleNode* hitTest(Point screenPoint);
    AccessibleNode* focusedElement();
    AccessibleNode* findNodeForWindow(const Window* window);
    /// Where the window is on screen.
    Rect screenRect();
    /// The nodes below this one as the tree holds them, ignored ones included.
    std::vector<AccessibleNode*> children();
    /// Forgets the window and the parent, through the whole subtree.
    void detach();
    bool isLeafNode();
    /// "<node: address>: description", for logs.
    String description();
    /// Appends this subtree as DOT graph statements (a debugging aid).
    void appendDotData(String& out);

    /// Owned here; set by nodes that announce their widget's value changes.
    void setValueChangedNotifier(std::unique_ptr<AccessibilityValueChangedNotifier> notifier);
    AccessibilityValueChangedNotifier* getValueChangedNotifier() const { return notifier_.get(); }

    /// The children a client sees: ignored nodes are replaced by their own unignored children.
    static std::vector<AccessibleNode*> unignoredChildren(const std::vector<AccessibleNode*>& nodes);
    /// The nearest node at or above `node` that is not ignored; null means the host view.
    static AccessibleNode* unignoredAncestor(AccessibleNode* node);
    static std::vector<String> baseAttributeNamesFor(Window* window);

protected:
    virtual std::vector<String> names();
    virtual AccessibleValue value(const String& attribute);
    virtual bool settable(const String& attribute);
    virtual void setValue(const String& attribute, const AccessibleValue& value);
    virtual bool ignored();
    virtual std::vector<String> actions() { return {}; }
    virtual void perform(const String&) {}
    virtual AccessibleNode* hit(Point) { return this; }
    virtual AccessibleNode* focused() { return this; }
    virtual AccessibleNode* find(const Window* window);
    virtual Rect rectOnScreen();
    virtual std::vector<AccessibleNode*> childNodes() { return {}; }
    virtual void detachNode();
    virtual void appendChildDotData(String&) {}

    /// The host view of the window's frame, as the Window attribute reports it.
    AccessibleHostView hostView() const;

    Window* window_ = nullptr;
    AccessibleNode* parent_ = nullptr;

private:
    class Entry;
    std::unique_ptr<AccessibilityValueChangedNotifier> notifier_;
};

/// A node that owns the nodes below it. They are made once, on the first demand while the window is
/// visible, and kept until the tree is dropped, when they are detached with it.
class AccessibleContainer : public AccessibleNode {
public:
    using AccessibleNode::AccessibleNode;
    ~AccessibleContainer() override;

protected:
    /// Makes the child nodes, in the order a client sees them; called once.
    virtual void buildChildren(std::vector<std::unique_ptr<AccessibleNode>>& children) = 0;
    std::vector<AccessibleNode*> childNodes() override;
    /// Self for its own window, else the first child that finds the window.
    AccessibleNode* find(const Window* window) override;
    /// The first unignored child whose rectangle holds the point answers, else this node.
    AccessibleNode* hit(Point screenPoint) override;
    void detachNode() override;

    std::vector<std::unique_ptr<AccessibleNode>> children_;

private:
    bool childrenBuilt_ = false;
};

/// A container window: its child windows become child nodes. A group stands in the tree only when it
/// holds two or more visible nodes; with fewer it steps aside and its child takes its place.
class AccessibleGroup : public AccessibleContainer {
public:
    using AccessibleContainer::AccessibleContainer;
    ~AccessibleGroup() override;

    bool isForceIgnored() const { return forceIgnored_; }
    void setForceIgnored(bool ignored) { forceIgnored_ = ignored; }
    unsigned unignoredChildCount();

protected:
    std::vector<String> names() override;
    AccessibleValue value(const String& attribute) override;
    bool ignored() override;
    AccessibleNode* focused() override;
    void buildChildren(std::vector<std::unique_ptr<AccessibleNode>>& children) override;
    void appendChildDotData(String& out) override;

private:
    checked_value<unsigned> unignoredCount_;
    bool forceIgnored_ = false;
};

/// A stack of pages, of which one shows at a time: the stack itself never appears, and neither do its
/// pages as groups; their contents appear directly.
class AccessibleWindowStack : public AccessibleGroup {
public:
    using AccessibleGroup::AccessibleGroup;

protected:
    bool ignored() override { return true; }
    std::vector<AccessibleNode*> childNodes() override;
};

/// Role descriptions are the role words themselves unless a node says otherwise.
String accessibleRoleDescription(const char* role);
/// A node's answer to the Role and RoleDescription attributes (the role's own description unless one is
/// given); unset for any other attribute.
std::optional<AccessibleValue> accessibleRoleValue(const String& attribute, const char* role,
                                                   const char* roleDescription = nullptr);
/// A number as a client reads it and as values are typed ("0.48", "12").
String accessibleNumberText(float value);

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
