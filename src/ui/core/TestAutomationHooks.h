#pragma once

#include "base/String.h"
#include "ui/draw/Geometry.h"

#include <cstdint>
#include <functional>

namespace UI {
class Canvas;
class Frame;
} // namespace UI

/// The UI core's calls into test automation. The automation bridge sits above the UI core, so it installs
/// its handlers here when it becomes active; until then every call does nothing. Main thread.
namespace TestAutomation {

/// The answer a window gives to an automation query: named values the server reads back.
class Reply {
public:
    virtual ~Reply() = default;
    virtual void setInt(const String& name, int value) = 0;
    virtual void setBool(const String& name, bool value) = 0;
};

struct Hooks {
    std::function<void(int kind, UI::Point point, std::uint32_t flags, bool handled, UI::Frame* frame)> mouseEvent;
    std::function<void(int type, std::uint32_t key, char character, std::uint32_t flags, bool handled)> keyEvent;
    std::function<void()> idle;
    std::function<void(UI::Canvas* canvas)> canvas;
};

/// Replaces the installed handlers; default-constructed hooks switch automation off.
void installHooks(Hooks hooks);

void logMouseEvent(int kind, UI::Point point, std::uint32_t flags, bool handled, UI::Frame* frame);
void logKeyEvent(int type, std::uint32_t key, char character, std::uint32_t flags, bool handled);
/// The automation server's periodic turn.
void onIdle();
/// Registers the editor's canvas, or clears it with null.
void setCanvas(UI::Canvas* canvas);

} // namespace TestAutomation
