#include "ui/core/WindowFactory.h"

#include "ui/core/Window.h"

namespace UI {

bool WindowFactory::registerType(const String& name, Creator creator, const std::type_info& windowClass)
{
    const std::type_index key(windowClass);
    if (creators_.count(name) != 0 || namesByClass_.count(key) != 0)
        return false;
    creators_.emplace(name, std::move(creator));
    namesByClass_.emplace(key, name);
    return true;
}

Window* WindowFactory::create(const String& typeName, Frame* frame, Window* parent, const String& windowName) const
{
    const auto found = creators_.find(typeName);
    if (found == creators_.end())
        return nullptr;
    Window* window = found->second(frame, parent, windowName);
    if (window == nullptr)
        return nullptr;
    // Whatever the widget's constructor chose, a window that exists only because a layout or the designer
    // asked for it must be written back whole, with its kind, or it would vanish on the next load.
    window->setCreatedByLayout(true);
    window->setDynamicLayout(Window::DynamicLayout::Full);
    return window;
}

checked_value<String> WindowFactory::getTypeName(const Window* window) const
{
    if (window == nullptr)
        return {};
    const auto found = namesByClass_.find(std::type_index(typeid(*window)));
    if (found == namesByClass_.end())
        return {};
    return checked_value<String>(found->second, true);
}

} // namespace UI
