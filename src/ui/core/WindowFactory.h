#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"

#include <functional>
#include <map>
#include <typeindex>
#include <typeinfo>
#include <utility>

namespace UI {

class Frame;
class Window;

/// Makes windows by type name. Layout files name the kind of every window they add, the layout writer
/// asks under which name a window's class was registered, and the layout designer lists the kinds it can
/// offer. Each canvas owns one; kinds are only ever added, and a name and a class are registered together
/// or not at all, so the first registration of either always stays in force. The factory owns nothing it
/// makes: a new window joins its parent like any other. Main thread only.
class WindowFactory {
public:
    /// Makes a window of one kind for (frame, parent, window name); null when it declines.
    using Creator = std::function<Window*(Frame* frame, Window* parent, const String& name)>;
    using Creators = std::map<String, Creator>;
    using const_iterator = Creators::const_iterator;

    WindowFactory() = default;
    WindowFactory(const WindowFactory&) = delete;
    WindowFactory& operator=(const WindowFactory&) = delete;

    /// Adds a kind made by `creator`, whose windows have the most-derived class `windowClass`. False, with
    /// nothing changed, when the name or the class is registered already.
    bool registerType(const String& name, Creator creator, const std::type_info& windowClass);
    template <typename W> bool registerType(const String& name, Creator creator)
    {
        return registerType(name, std::move(creator), typeid(W));
    }

    /// Names are exact: letter case counts.
    bool isRegistered(const String& name) const { return creators_.count(name) != 0; }

    /// A new window of the named kind, marked as made by a layout and written in full by the layout
    /// writer, whatever its constructor chose. Null for an unknown kind or when the creator declines. An
    /// empty creator throws std::bad_function_call: registration code never stores one.
    Window* create(const String& typeName, Frame* frame, Window* parent, const String& windowName) const;

    /// The name under which the window's most-derived class is registered; invalid for a null window or
    /// an unregistered class (a subclass of a registered class has no name of its own).
    checked_value<String> getTypeName(const Window* window) const;

    /// Every kind, in name order (byte order of the names).
    std::pair<const_iterator, const_iterator> entries() const { return {creators_.begin(), creators_.end()}; }
    std::size_t size() const { return creators_.size(); }

private:
    Creators creators_;
    std::map<std::type_index, String> namesByClass_;
};

} // namespace UI
