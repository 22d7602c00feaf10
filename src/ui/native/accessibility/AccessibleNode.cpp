/*
 * Implements the base accessibility node: public questions enter the canvas's UI code token, then
 * call a protected hook that subclasses override. The default hooks answer from the window, and a
 * null window_ marks a detached node throughout. unignoredChildren() and unignoredAncestor()
 * derive the tree a client sees from the fuller tree that is held, by skipping ignored nodes
 * downwards and upwards. The free functions at the top build the texts and name lists that the
 * node classes share.
 */
#include "ui/native/accessibility/AccessibleNode.h"

#include "base/CanvasUICodeToken.h"
#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/core/Window.h"
#include "ui/native/accessibility/AccessibilityServer.h"
#include "ui/native/accessibility/AccessibleWindowKind.h"

#include <cstdio>

namespace UI::Native {

namespace A = AccessibleAttribute;

String accessibleRoleDescription(const char* role) { return String(role ? role : ""); }

// The outer optional separates "not a role attribute" from an answer, so a caller can return the
// result when it is set and otherwise go on to its own attributes.
std::optional<AccessibleValue> accessibleRoleValue(
    const String& attribute, const char* role, const char* roleDescription)
{
    if (AccessibleNode::is(attribute, A::Role))
        return String(role);
    if (AccessibleNode::is(attribute, A::RoleDescription))
        return roleDescription ? String(roleDescription) : accessibleRoleDescription(role);
    return std::nullopt;
}

std::vector<String> withAccessibleNames(std::vector<String> names, std::initializer_list<const char*> more)
{
    for (const char* name : more)
        names.emplace_back(name);
    return names;
}

String accessibleAddressText(const void* node)
{
    // The text serves as the node's identifier in the DOT output, so a node must be printed the
    // same way wherever it appears. The form of %p, also for null, depends on the platform.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", node);
    return String(buffer);
}

String accessibleNumberText(float value)
{
    char buffer[32];
    // %g keeps six significant digits and drops trailing zeros: 0.48f gives "0.48", 12 gives "12",
    // and 1234567 gives "1.23457e+06".
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
    return String(buffer);
}

// ---- entering the UI code --------------------------------------------------------------------------

/// Holds the UI code token of the node's canvas for one question from a client.
class AccessibleNode::Entry {
public:
    // Without a window or canvas there is no token, and the question runs without one. Hooks call
    // public methods of this and other nodes, so the token is entered again while already held and
    // has to allow nesting.
    explicit Entry(const AccessibleNode& node)
    {
        if (node.window_)
            if (Canvas* canvas = node.window_->getCanvas())
                token_ = canvas->getUICodeToken();
        if (token_)
            token_->enter();
    }
    ~Entry()
    {
        // The token is kept here and not fetched again, because detach() clears window_ during the
        // call; leave() must reach the token that was entered.
        if (token_)
            token_->leave();
    }
    // A copy would call leave() a second time for one enter().
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

private:
    std::shared_ptr<CanvasUICodeToken> token_;
};

// ---- the base node -----------------------------------------------------------------------------

AccessibleNode::AccessibleNode(Window* window, AccessibleNode* parent)
    : window_(window)
    , parent_(parent)
{
}

// Defined here because the header only declares the notifier type, and unique_ptr needs the
// complete type to delete it.
AccessibleNode::~AccessibleNode() = default;

// Takes ownership and destroys any earlier notifier, so pointers from getValueChangedNotifier()
// end with this call.
void AccessibleNode::setValueChangedNotifier(std::unique_ptr<AccessibilityValueChangedNotifier> notifier)
{
    notifier_ = std::move(notifier);
}

std::vector<String> AccessibleNode::attributeNames()
{
    Entry entry(*this);
    return names();
}

AccessibleValue AccessibleNode::attributeValue(const String& attribute)
{
    Entry entry(*this);
    return value(attribute);
}

bool AccessibleNode::isAttributeSettable(const String& attribute)
{
    Entry entry(*this);
    return settable(attribute);
}

void AccessibleNode::setAttributeValue(const String& attribute, const AccessibleValue& newValue)
{
    Entry entry(*this);
    // Hooks for setting and acting run with a window present; setValue() relies on this and uses
    // window_ unchecked.
    if (window_)
        setValue(attribute, newValue);
}

bool AccessibleNode::isIgnored()
{
    Entry entry(*this);
    return ignored();
}

std::vector<String> AccessibleNode::actionNames()
{
    Entry entry(*this);
    return window_ ? actions() : std::vector<String>();
}

void AccessibleNode::performAction(const String& action)
{
    Entry entry(*this);
    if (window_)
        perform(action);
}

AccessibleNode* AccessibleNode::hitTest(Point screenPoint)
{
    Entry entry(*this);
    return hit(screenPoint);
}

AccessibleNode* AccessibleNode::focusedElement()
{
    Entry entry(*this);
    return focused();
}

AccessibleNode* AccessibleNode::findNodeForWindow(const Window* window)
{
    Entry entry(*this);
    return window ? find(window) : nullptr;
}

Rect AccessibleNode::screenRect()
{
    Entry entry(*this);
    return rectOnScreen();
}

std::vector<AccessibleNode*> AccessibleNode::children()
{
    Entry entry(*this);
    return window_ ? childNodes() : std::vector<AccessibleNode*>();
}

void AccessibleNode::detach()
{
    // The entry comes first, while window_ can still lead to the token, so the token is held while
    // the links are cut.
    Entry entry(*this);
    detachNode();
}

bool AccessibleNode::isLeafNode()
{
    Entry entry(*this);
    // A detached node is not a leaf.
    return window_ && !window_->hasAccessibleChildren();
}

String AccessibleNode::description()
{
    Entry entry(*this);
    String text("<");
    text += String(typeid(*this).name());
    text += ": ";
    text += accessibleAddressText(this);
    text += ">: ";
    text += getAccessibleTitle(window_);
    return text;
}

std::vector<String> AccessibleNode::baseAttributeNamesFor(Window* window)
{
    std::vector<String> list;
    // Room for the ten fixed names and the two optional ones. A null window yields the fixed ten.
    list.reserve(12);
    for (const char* name : {A::Role, A::Description, A::Parent, A::Position, A::Size, A::Help, A::Window,
             A::TopLevelUIElement, A::RoleDescription, A::Focused})
        list.emplace_back(name);
    if (window && !window->getBoundParameterName().IsEmpty())
        list.emplace_back(A::BoundParameter);
    if (window && !window->getTypeName().IsEmpty())
        list.emplace_back(A::WindowType);
    return list;
}

std::vector<String> AccessibleNode::names() { return baseAttributeNamesFor(window_); }

AccessibleHostView AccessibleNode::hostView() const
{
    Frame* frame = window_ ? window_->getFrame() : nullptr;
    return {frame ? frame->getNativeView() : nullptr};
}

// Role and RoleDescription have no case here, so a node class that has a role must answer them
// itself, usually through accessibleRoleValue().
AccessibleValue AccessibleNode::value(const String& attribute)
{
    // A detached node answers nothing but "disabled": its window may be gone.
    if (!window_)
        return is(attribute, A::Enabled) ? AccessibleValue(false) : AccessibleValue();
    if (is(attribute, A::Description))
        return getAccessibleTitle(window_);
    if (is(attribute, A::Help)) {
        String tip = window_->getToolTip();
        return tip.IsEmpty() ? AccessibleValue() : AccessibleValue(std::move(tip));
    }
    // A null node pointer here means that the host view is the parent, which differs from the
    // empty value given for "no answer".
    if (is(attribute, A::Parent))
        return unignoredAncestor(parent_);
    if (is(attribute, A::Position)) {
        const Rect rect = rectOnScreen();
        return Point(rect.left, rect.top);
    }
    if (is(attribute, A::Size)) {
        // Size comes from the window while Position comes from rectOnScreen(). A subclass that
        // overrides rectOnScreen() for part of a window must therefore answer Size as well.
        const Rect& rect = window_->getRect();
        return Size(rect.width(), rect.height());
    }
    if (is(attribute, A::Focused))
        return getAccessibleFocusWindow(window_->getFrame()) == window_;
    if (is(attribute, A::Enabled))
        return window_->isEnabled();
    if (is(attribute, A::Window) || is(attribute, A::TopLevelUIElement))
        return hostView();
    if (is(attribute, A::BoundParameter) || is(attribute, A::WindowType)) {
        String text = is(attribute, A::BoundParameter) ? window_->getBoundParameterName() : window_->getTypeName();
        // An empty text becomes "no value", in step with baseAttributeNamesFor(), which leaves out
        // the name in that case.
        return text.IsEmpty() ? AccessibleValue() : AccessibleValue(std::move(text));
    }
    return {};
}

bool AccessibleNode::settable(const String& attribute) { return is(attribute, A::Focused) || is(attribute, A::Value); }

void AccessibleNode::setValue(const String& attribute, const AccessibleValue& newValue)
{
    if (is(attribute, A::Focused)) {
        // Only true acts: a client can give the focus but not take it away by writing false.
        if (const bool* on = std::get_if<bool>(&newValue); on && *on)
            window_->setFocus();
        return;
    }
    if (!is(attribute, A::Value))
        return;
    // Values arrive as text, the way a user types them; anything else is made text first.
    String text;
    // The int 12 becomes "12" and true becomes "true". An empty value leaves the text empty and is
    // still written, while points, sizes, nodes and host views return without a change.
    if (const String* s = std::get_if<String>(&newValue))
        text = *s;
    else if (const bool* b = std::get_if<bool>(&newValue))
        text = *b ? "true" : "false";
    else if (const int* i = std::get_if<int>(&newValue))
        text = String(std::to_string(*i).c_str());
    else if (const float* f = std::get_if<float>(&newValue))
        text = accessibleNumberText(*f);
    else if (!std::holds_alternative<std::monostate>(newValue))
        return;
    setAccessibleValueFromString(window_, text);
}

// By default a node shows when its window is visible and has no accessible children; containers
// that should appear override this.
bool AccessibleNode::ignored() { return !window_ || !window_->isVisible() || !isLeafNode(); }

AccessibleNode* AccessibleNode::find(const Window* window) { return window_ && window == window_ ? this : nullptr; }

Rect AccessibleNode::rectOnScreen() { return getWindowScreenRect(window_); }

void AccessibleNode::detachNode()
{
    // Both pointers are weak, so nothing is freed. The cleared window_ is what the other methods
    // test to recognise a detached node.
    window_ = nullptr;
    parent_ = nullptr;
}

std::vector<AccessibleNode*> AccessibleNode::unignoredChildren(const std::vector<AccessibleNode*>& nodes)
{
    std::vector<AccessibleNode*> result;
    for (AccessibleNode* node : nodes) {
        if (!node)
            continue;
        if (!node->isIgnored()) {
            result.push_back(node);
            continue;
        }
        // The nodes below take the ignored node's position, so order is kept: A, an ignored group
        // of B and C, then D gives A, B, C, D. A detached node has no children and simply drops
        // out.
        for (AccessibleNode* below : unignoredChildren(node->children()))
            result.push_back(below);
    }
    return result;
}

AccessibleNode* AccessibleNode::unignoredAncestor(AccessibleNode* node)
{
    // The test starts with the node itself, so callers wanting a true ancestor pass parent_.
    while (node && node->isIgnored())
        node = node->parent();
    return node;
}

void AccessibleNode::appendDotData(String& out)
{
    Entry entry(*this);
    const String self = accessibleAddressText(this);
    const bool shown = !ignored();
    out += "\"" + self + "\" [label=\"" + getAccessibleTitle(window_) + "\\n" + self
        + "\" color=" + (shown ? "red" : "black") + "];\n";
    // The red dotted edge leads to the parent a client sees, the plain dotted one below to the
    // parent as held. For a top-level node both end at the text of a null pointer.
    if (shown)
        out += "\"" + self + "\" -> \"" + accessibleAddressText(unignoredAncestor(parent_))
            + "\" [color=red style=dotted];\n";
    out += "\"" + self + "\" -> \"" + accessibleAddressText(parent_) + "\" [style=dotted];\n";
    // The base adds nothing here; containers override this hook to write their children, which
    // carries the output down the subtree.
    appendChildDotData(out);
}

} // namespace UI::Native
