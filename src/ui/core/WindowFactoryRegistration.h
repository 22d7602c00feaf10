#pragma once

#include "base/String.h"
#include "ui/core/WindowFactory.h"

#include <span>
#include <typeinfo>
#include <vector>

namespace UI {

/// One kind of window that a factory can be given: its layout name, how to make it and the class it makes.
/// `order` places it in the standard table, which registers in ascending order.
struct WindowKind {
    int order = 0;
    String typeName;
    WindowFactory::Creator creator;
    const std::type_info* windowClass = nullptr;
};

/// Registers each kind in turn, skipping names the factory knows already, so that whoever registered a
/// name first keeps it. Main thread.
void registerWindowKinds(WindowFactory& factory, std::span<const WindowKind> kinds);

/// The toolkit's standard kinds that every editor canvas offers to layout files and the designer, in
/// registration order. This layer supplies the plain "Window"; the widget library adds its own kinds
/// while the program sets itself up, before the first canvas is made. Main thread.
const std::vector<WindowKind>& standardWindowKinds();
/// Adds a kind to the standard table at its place by `order` (after kinds of equal order). False, and
/// nothing added, for a kind without a creator or class, or whose name or class the table has already.
bool addStandardWindowKind(WindowKind kind);

/// Fills a canvas's factory with the standard kinds, before the product registers its own. Names taken
/// earlier (by the product, or by an earlier call) stay as they are. Main thread.
void registerCanvasWindowTypes(WindowFactory* factory);

} // namespace UI
