#include "ui/native/accessibility/AccessibleNode.h"

#include "ui/core/Canvas.h"
#include "ui/core/CanvasUICodeToken.h"
#include "ui/core/Frame.h"
#include "ui/core/Window.h"
#include "ui/native/accessibility/AccessibilityServer.h"

#include <algorithm>
#include <cstdio>

namespace UI::Native {

namespace A = AccessibleAttribute;

// ---- window kinds ------------------------------------------------------------------------------

namespace {

std::vector<std::shared_ptr<AccessibleWindowKind>>& kinds()
{
    static std::vector<std::shared_ptr<AccessibleWindowKind>> registered;
    return registered;
}

/// A copy, so that a kind may register or unregister others while it is being asked.
std::vector<std::shared_ptr<AccessibleWindowKind>> kindsSnapshot() { return kinds(); }

bool is(const String& name, const char* constant) { return name == std::string_view(constant); }

String pointerText(const void* pointer)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", pointer);
    return String(buffer);
}

} // namespace

void registerAccessibleWindowKind(std::shared_ptr<AccessibleWindowKind> kind)
{
    if (kind)
        kinds().push_back(std::move(kind));
}

void unregisterAccessibleWindowKind(const AccessibleWindowKind* kind)
{
    auto& list = kinds();
    list.erase(std::remove_if(list.begin(), list.end(), [kind](const auto& k) { return k.get() == kind; }),
               list.end());
}

std::unique_ptr<AccessibleNode> makeAccessibleNode(Window* window, AccessibleNode* parent)
{
    if (!window)
        return nullptr;
    for (const auto& kind : kindsSnapshot())
        if (auto node = kind->makeNode(*window, parent))
            return node;
    return std::make_unique<AccessibleGroup>(window, parent);
}

String stripAccessibleSuffix(const String& text, const char* suffix)
{
    const String tail(suffix);
    if (tail.Length() > text.Length() || !text.EndsWith(tail, false))
        return text;
    return text.Left(text.Length() - tail.Length());
}

String getAccessibleTitle(Window* window)
{
    if (!window)
        return String();
    for (const auto& kind : kindsSnapshot())
        if (auto title = kind->title(*window); title.m_bValid)
            return title.m_val;
    return window->getName();
}

Rect getWindowScreenRect(Window* window)
{
    if (!window)
        return Rect();
    Rect rect(0, window->getWidth() - 1, 0, window->getHeight() - 1);
    for (const auto& kind : kindsSnapshot())
        if (auto hit = kind->hitRect(*window); hit.m_bValid) {
            if (hit.m_val.right >= hit.m_val.left && hit.m_val.bottom >= hit.m_val.top)
                rect = hit.m_val;
            break;
        }
    Point offset = window->getAbsolutePosition();
    if (Frame* frame = window->getFrame()) {
        const Point origin = frame->getScreenOrigin();
        offset.x += origin.x;
        offset.y += origin.y;
    }
    return Rect(rect.left + offset.x, rect.right + offset.x, rect.top + offset.y, rect.bottom + offset.y);
}

Window* getAccessibleWindow(Window* window)
{
    if (!window)
        return nullptr;
    for (const auto& kind : kindsSnapshot())
        if (Window* stand = kind->accessibleWindow(*window))
            return stand;
    return window;
}

Window* getAccessibleFocusWindow(Frame* frame)
{
    return frame ? getAccessibleWindow(frame->getFocusWindow()) : nullptr;
}

void setAccessibleValueFromString(Window* window, const String& text)
{
    if (!window)
        return;
    for (const auto& kind : kindsSnapshot())
        if (kind->setValueFromString(*window, text))
            return;
}

String accessibleRoleDescription(const char* role) { return String(role ? role : ""); }

std::optional<AccessibleValue> accessibleRoleValue(const String& attribute, const char* role,
                                                   const char* roleDescription)
{
    if (is(attribute, A::Role))
        return String(role);
    if (is(attribute, A::RoleDescription))
        return roleDescription ? String(roleDescription) : accessibleRoleDescription(role);
    return std::nullopt;
}

String accessibleNumberText(float value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
    return String(buffer);
}

// ---- entering the UI code --------------------------------------------------------------------------

/// Holds the UI code token of the node's canvas for one question from a client.
class AccessibleNode::Entry {
public:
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
        if (token_)
            token_->leave();
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

private:
    std::shared_ptr<CanvasUICodeToken> token_;
};

// ---- the base node -----------------------------------------------------------------------------

AccessibleNode::AccessibleNode(Window* window, AccessibleNode* parent)
    : window_(window), parent_(parent)
{
}

AccessibleNode::~AccessibleNode() = default;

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
    Entry entry(*this);
    detachNode();
}

bool AccessibleNode::isLeafNode()
{
    Entry entry(*this);
    return window_ && !window_->hasAccessibleChildren();
}

String AccessibleNode::description()
{
    Entry entry(*this);
    String text("<");
    text += String(typeid(*this).name());
    text += ": ";
    text += pointerText(this);
    text += ">: ";
    text += getAccessibleTitle(window_);
    return text;
}

std::vector<String> AccessibleNode::baseAttributeNamesFor(Window* window)
{
    std::vector<String> list;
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
    if (is(attribute, A::Parent))
        return unignoredAncestor(parent_);
    if (is(attribute, A::Position)) {
        const Rect rect = rectOnScreen();
        return Point(rect.left, rect.top);
    }
    if (is(attribute, A::Size)) {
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
        return text.IsEmpty() ? AccessibleValue() : AccessibleValue(std::move(text));
    }
    return {};
}

bool AccessibleNode::settable(const String& attribute) { return is(attribute, A::Focused) || is(attribute, A::Value); }

void AccessibleNode::setValue(const String& attribute, const AccessibleValue& newValue)
{
    if (is(attribute, A::Focused)) {
        if (const bool* on = std::get_if<bool>(&newValue); on && *on)
            window_->setFocus();
        return;
    }
    if (!is(attribute, A::Value))
        return;
    // Values arrive as text, the way a user types them; anything else is made text first.
    String text;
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

bool AccessibleNode::ignored() { return !window_ || !window_->isVisible() || !isLeafNode(); }

AccessibleNode* AccessibleNode::find(const Window* window) { return window_ && window == window_ ? this : nullptr; }

Rect AccessibleNode::rectOnScreen() { return getWindowScreenRect(window_); }

void AccessibleNode::detachNode()
{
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
        for (AccessibleNode* below : unignoredChildren(node->children()))
            result.push_back(below);
    }
    return result;
}

AccessibleNode* AccessibleNode::unignoredAncestor(AccessibleNode* node)
{
    while (node && node->isIgnored())
        node = node->parent();
    return node;
}

void AccessibleNode::appendDotData(String& out)
{
    Entry entry(*this);
    const String self = pointerText(this);
    const bool shown = !ignored();
    out += "\"" + self + "\" [label=\"" + getAccessibleTitle(window_) + "\\n" + self + "\" color=" +
           (shown ? "red" : "black") + "];\n";
    if (shown)
        out += "\"" + self + "\" -> \"" + pointerText(unignoredAncestor(parent_)) + "\" [color=red style=dotted];\n";
    out += "\"" + self + "\" -> \"" + pointerText(parent_) + "\" [style=dotted];\n";
    appendChildDotData(out);
}

// ---- containers and groups --------------------------------------------------------------------

AccessibleContainer::~AccessibleContainer() = default;

std::vector<AccessibleNode*> AccessibleContainer::childNodes()
{
    if (!window_ || !window_->isVisible())
        return {};
    if (!childrenBuilt_) {
        childrenBuilt_ = true;
        buildChildren(children_);
    }
    std::vector<AccessibleNode*> list;
    list.reserve(children_.size());
    for (const auto& child : children_)
        list.push_back(child.get());
    return list;
}

AccessibleNode* AccessibleContainer::find(const Window* window)
{
    if (!window_)
        return nullptr;
    if (window == window_)
        return this;
    for (AccessibleNode* child : childNodes())
        if (AccessibleNode* found = child->findNodeForWindow(window))
            return found;
    return nullptr;
}

AccessibleNode* AccessibleContainer::hit(Point screenPoint)
{
    for (AccessibleNode* child : unignoredChildren(childNodes()))
        if (child->screenRect().contains(screenPoint))
            return child->hitTest(screenPoint);
    return this;
}

void AccessibleContainer::detachNode()
{
    for (const auto& child : children_)
        child->detach();
    // Children leave with the tree (the server frees it later), not here: a client may be inside one.
    AccessibleNode::detachNode();
}

AccessibleGroup::~AccessibleGroup() = default;

void AccessibleGroup::buildChildren(std::vector<std::unique_ptr<AccessibleNode>>& children)
{
    const std::vector<Window*> windows = window_->getChildren();
    for (Window* child : windows)
        if (auto node = makeAccessibleNode(child, this))
            children.push_back(std::move(node));
}

unsigned AccessibleGroup::unignoredChildCount()
{
    if (!unignoredCount_.m_bValid)
        unignoredCount_ = static_cast<unsigned>(unignoredChildren(childNodes()).size());
    return unignoredCount_.m_val;
}

bool AccessibleGroup::ignored()
{
    // A group with a single visible member adds nothing a client could use: the member stands in for it.
    if (!window_ || !window_->isVisible() || forceIgnored_)
        return true;
    return unignoredChildCount() < 2;
}

std::vector<String> AccessibleGroup::names()
{
    std::vector<String> list;
    for (const char* name : {A::Role, A::Description, A::Parent, A::Position, A::Size, A::Help, A::Window,
                             A::TopLevelUIElement, A::RoleDescription, A::Focused, A::Children})
        list.emplace_back(name);
    return list;
}

AccessibleValue AccessibleGroup::value(const String& attribute)
{
    if (auto role = accessibleRoleValue(attribute, AccessibleRole::Group))
        return *role;
    if (is(attribute, A::Children))
        return unignoredChildren(childNodes());
    return AccessibleNode::value(attribute);
}

AccessibleNode* AccessibleGroup::focused()
{
    if (!window_)
        return this;
    Window* focus = getAccessibleFocusWindow(window_->getFrame());
    if (focus == window_)
        return this;
    for (AccessibleNode* child : childNodes()) {
        Window* childWindow = child->uiwindow();
        if (!childWindow || !focus)
            continue;
        if (childWindow == focus)
            return child;
        if (childWindow->isAncestorOf(focus, false))
            return child->focusedElement();
    }
    return this;
}

void AccessibleGroup::appendChildDotData(String& out)
{
    const String self = "\"" + pointerText(this) + "\" -> \"";
    for (const auto& child : children_) {
        child->appendDotData(out);
        out += self + pointerText(child.get()) + "\";\n";
    }
    const AccessibleValue shownChildren = value(A::Children);
    if (const auto* list = std::get_if<std::vector<AccessibleNode*>>(&shownChildren))
        for (AccessibleNode* child : *list)
            out += self + pointerText(child) + "\" [color=red];\n";
}

std::vector<AccessibleNode*> AccessibleWindowStack::childNodes()
{
    std::vector<AccessibleNode*> list = AccessibleGroup::childNodes();
    for (AccessibleNode* child : list)
        if (auto* group = dynamic_cast<AccessibleGroup*>(child))
            group->setForceIgnored(true);
    return list;
}

} // namespace UI::Native
