#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"
#include "ui/draw/Geometry.h"

#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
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
    /// Whether an attribute or action name a client gave is `constant`.
    static bool is(const String& name, const char* constant) { return name == std::string_view(constant); }

protected:
    virtual std::vector<String> names();
    virtual AccessibleValue value(const String& attribute);
    virtual bool settable(const String& attribute);
    virtual void setValue(const String& attribute, const AccessibleValue& value);
    virtual bool ignored();
    virtual std::vector<String> actions() { return {}; }
    virtual void perform(const String&) { }
    virtual AccessibleNode* hit(Point) { return this; }
    virtual AccessibleNode* focused() { return this; }
    virtual AccessibleNode* find(const Window* window);
    virtual Rect rectOnScreen();
    virtual std::vector<AccessibleNode*> childNodes() { return {}; }
    virtual void detachNode();
    virtual void appendChildDotData(String&) { }

    /// The host view of the window's frame, as the Window attribute reports it.
    AccessibleHostView hostView() const;

    Window* window_ = nullptr;
    AccessibleNode* parent_ = nullptr;

private:
    class Entry;
    std::unique_ptr<AccessibilityValueChangedNotifier> notifier_;
};

/// Role descriptions are the role words themselves unless a node says otherwise.
String accessibleRoleDescription(const char* role);
/// A node's answer to the Role and RoleDescription attributes (the role's own description unless one is
/// given); unset for any other attribute.
std::optional<AccessibleValue> accessibleRoleValue(
    const String& attribute, const char* role, const char* roleDescription = nullptr);
/// A number as a client reads it and as values are typed ("0.48", "12").
String accessibleNumberText(float value);
/// `names` with `more` appended: how a node adds its own attributes to its base's.
std::vector<String> withAccessibleNames(std::vector<String> names, std::initializer_list<const char*> more);
/// A node's address as the debugging texts show it.
String accessibleAddressText(const void* node);

} // namespace UI::Native
