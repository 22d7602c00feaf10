/*
 * Keeps one process-wide table of window kinds, sorted by order, and copies it into a canvas's
 * factory on request. The table starts with the plain window alone, and filling a factory walks it
 * from front to back. A kind added after a factory was filled reaches that factory only when it is
 * filled again.
 */
#include "ui/core/WindowFactoryRegistration.h"

#include "ui/core/Window.h"

#include <algorithm>
#include <typeindex>

namespace UI {

namespace {

// Its place among the standard kinds: the widget library's plain widgets come before and after it.
constexpr int kPlainWindowOrder = 4;

std::vector<WindowKind>& kindTable()
{
    static std::vector<WindowKind> table{
        WindowKind{kPlainWindowOrder, String("Window"),
            [](Frame* frame, Window* parent, const String& name) { return new Window(frame, parent, name); },
            &typeid(Window)},
    };
    return table;
}

} // namespace

void registerWindowKinds(WindowFactory& factory, std::span<const WindowKind> kinds)
{
    for (const WindowKind& kind : kinds) {
        if (kind.windowClass == nullptr || factory.isRegistered(kind.typeName))
            continue;
        factory.registerType(kind.typeName, kind.creator, *kind.windowClass);
    }
}

const std::vector<WindowKind>& standardWindowKinds() { return kindTable(); }

bool addStandardWindowKind(WindowKind kind)
{
    if (!kind.creator || kind.windowClass == nullptr)
        return false;
    std::vector<WindowKind>& table = kindTable();
    const std::type_index windowClass(*kind.windowClass);
    const bool taken = std::any_of(table.begin(), table.end(), [&](const WindowKind& existing) {
        return existing.typeName == kind.typeName || std::type_index(*existing.windowClass) == windowClass;
    });
    if (taken)
        return false;
    // upper_bound finds the first entry with a larger order, so equal orders keep the sequence in
    // which they came: a new kind of order 4 joining orders 2, 4 and 7 goes in at index 2.
    const auto place = std::upper_bound(table.begin(), table.end(), kind.order,
        [](int order, const WindowKind& existing) { return order < existing.order; });
    table.insert(place, std::move(kind));
    return true;
}

void registerCanvasWindowTypes(WindowFactory* factory)
{
    if (factory != nullptr)
        registerWindowKinds(*factory, kindTable());
}

} // namespace UI
