#pragma once

#include "base/String.h"

#include <cstdint>

namespace TestAutomation {

class AutomationServer;

/// The module's automation state, shared by every instance. The bridge that loads the automation library marks
/// automation active and hands over its server (it keeps ownership); everything else only reads. While the
/// marker is off, or no server is set, every report below returns after one test. Editor (main) thread only;
/// no lock.
void setActive(bool active);
bool isActive();
/// The server reports go to; null for none. Not owned.
void setServer(AutomationServer* server);
AutomationServer* getServer();

/// Mouse events as the frame dispatches them; other kinds are not reported.
enum class MouseKind : std::int32_t {
    LeftDown = 0,
    LeftUp = 1,
    LeftDoubleClick = 2,
    RightDown = 3,
    RightUp = 4,
    RightDoubleClick = 5,
    Move = 6,
    Wheel = 7,
};

enum class KeyKind : std::int32_t { Down = 0, Up = 1 };

/// Where a frame sits on the screen. A frame without a host window reports its mouse events at (0, 0).
struct FrameScreenPlacement {
    bool inHostWindow = false;
    std::int32_t originX = 0;
    std::int32_t originY = 0;
};

// ---- Reports. Each one goes to the server synchronously, on the caller's (editor) thread. ----

void logMessage(const char* category, const char* text, std::int32_t code);
void logText(const String& category, const char* text);
/// Reports only keys the frame handled.
void logKeyEvent(
    std::int32_t kind, std::uint32_t virtualKey, std::int32_t character, std::uint32_t modifiers, bool handled);
/// Reports only events the frame handled; the point is in frame coordinates and is reported on the screen.
void logMouseEvent(std::int32_t kind, std::int32_t x, std::int32_t y, std::int32_t flags, bool handled,
    const FrameScreenPlacement& frame);
void logEvent(const char* eventName, const String& firstText, const String& secondText);

/// Reports a modal message box, question or file panel while it is up: its title and text when it appears, and
/// its dismissal (with the text, or the title when there is none) however the scope is left.
class DialogScope {
public:
    DialogScope(const String& title, const String& text);
    ~DialogScope();
    DialogScope(const DialogScope&) = delete;
    DialogScope& operator=(const DialogScope&) = delete;

private:
    String title_;
    String text_;
};

/// Reports the start and the end of handling one event (a menu command, say). The end report says what
/// `setText` last gave, and is made however the scope is left.
class EventScope {
public:
    EventScope(const String& eventName, const String& startText, const String& endText, std::int32_t code);
    ~EventScope();
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;

    void setText(const String& endText) { endText_ = endText; }

private:
    String eventName_;
    String startText_;
    String endText_;
    std::int32_t code_ = 0;
};

} // namespace TestAutomation
