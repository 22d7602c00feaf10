#include "ui/native/accessibility/AccessibleWindowKind.h"

#include "ui/core/Frame.h"
#include "ui/core/Window.h"
#include "ui/native/accessibility/AccessibleGroup.h"

#include <algorithm>
#include <vector>

namespace UI::Native {

namespace {

std::vector<std::shared_ptr<AccessibleWindowKind>>& kinds()
{
    // Built on first use, so a kind registered during static initialisation elsewhere finds the
    // list ready.
    static std::vector<std::shared_ptr<AccessibleWindowKind>> registered;
    return registered;
}

/// A copy, so that a kind may register or unregister others while it is being asked.
std::vector<std::shared_ptr<AccessibleWindowKind>> kindsSnapshot() { return kinds(); }

} // namespace

void registerAccessibleWindowKind(std::shared_ptr<AccessibleWindowKind> kind)
{
    if (kind)
        kinds().push_back(std::move(kind));
}

void unregisterAccessibleWindowKind(const AccessibleWindowKind* kind)
{
    auto& list = kinds();
    // Removes every entry for this pointer, even if it was registered twice. A search already
    // under way holds its own shared pointers, so a kind may unregister itself while being asked
    // and still live until that search ends.
    list.erase(std::remove_if(list.begin(), list.end(), [kind](const auto& k) { return k.get() == kind; }), list.end());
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
    // The suffix includes any space before it: removing " PushButton" (11 characters) from "Reverb
    // Mix PushButton" (21) leaves the 10 of "Reverb Mix".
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
    // Edges are inclusive, so a window 100 wide runs from 0 to 99.
    Rect rect(0, window->getWidth() - 1, 0, window->getHeight() - 1);
    for (const auto& kind : kindsSnapshot())
        if (auto hit = kind->hitRect(*window); hit.m_bValid) {
            // An inverted rectangle is not used and the whole window stands, yet later kinds are
            // still not asked.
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

} // namespace UI::Native
