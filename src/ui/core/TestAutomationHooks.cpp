/*
 * Passes UI events on to one shared set of handlers, skipping those that are empty.
 */
#include "ui/core/TestAutomationHooks.h"

namespace TestAutomation {

namespace {
Hooks& hooks()
{
    // Built on first use, so even a call made during static initialisation finds it ready.
    static Hooks installed;
    return installed;
}
} // namespace

// Replaces the whole set: a handler left empty goes silent.
void installHooks(Hooks replacement) { hooks() = std::move(replacement); }

void logMouseEvent(int kind, UI::Point point, std::uint32_t flags, bool handled, UI::Frame* frame)
{
    if (hooks().mouseEvent)
        hooks().mouseEvent(kind, point, flags, handled, frame);
}

void logKeyEvent(int type, std::uint32_t key, char character, std::uint32_t flags, bool handled)
{
    if (hooks().keyEvent)
        hooks().keyEvent(type, key, character, flags, handled);
}

void onIdle()
{
    if (hooks().idle)
        hooks().idle();
}

void setCanvas(UI::Canvas* canvas)
{
    if (hooks().canvas)
        hooks().canvas(canvas);
}

} // namespace TestAutomation
