#pragma once

#include <functional>

namespace UI {

/// What the software draw context does after each text that drew something: it tells the installed
/// observer (a test harness of the host) what was drawn, and marks the text's area when the repaint-debugging
/// aid asks for it. Both are process-wide and cost one check each while unset. Main thread only.
namespace TextHooks {

/// Called with (context, 0, length in bytes, text bytes).
using Observer = void (*)(void* context, int kind, unsigned lengthBytes, const char* text);

void setObserver(Observer observer, void* context);
Observer observer();
void* observerContext();

/// Installed by the frame layer, which owns the repaint-debugging settings: true while drawn texts are to be
/// marked. Empty means never.
void setMarkTextQuery(std::function<bool()> query);
bool shouldMarkText();

} // namespace TextHooks

} // namespace UI
