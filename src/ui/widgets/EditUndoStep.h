#pragma once

#include "base/String.h"

#include <functional>

namespace UI {

class Window;

/// Whether the host's undo step names the window's units after the value.
enum class UndoUnits { Shown, Left };

/// Announces an edit to the host's undo list through the window's undo signal, as "PREFIX: VALUE" and then
/// the window's "UndoUnits" when shown. A window without an "UndoPrefix" announces nothing, and its value
/// text is not even made. UI thread.
void announceEditUndoStep(Window& window, const std::function<String()>& valueText, UndoUnits units = UndoUnits::Shown);

/// The "UndoUnits" property of a window, empty when it is missing or not a text.
String getUndoUnits(const Window& window);

} // namespace UI
