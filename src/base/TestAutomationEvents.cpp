/*
 * Forwards messages, key and mouse events, and the start and end of dialogs and events to an
 * automation server. All reports look up their target through ReportTarget, which gives null
 * unless automation is active and a server is set. The scope classes report once on construction
 * and once on destruction, looking the target up anew each time, so a server set in between
 * receives the end report alone.
 */
#include "base/TestAutomationEvents.h"

#include "base/AutomationServer.h"

#include <array>

namespace TestAutomation {

namespace {

struct AutomationState {
    bool active = false;
    AutomationServer* server = nullptr;
};

AutomationState& State()
{
    // Created at first use, so it does not depend on the order in which other files' statics are
    // initialised.
    static AutomationState state;
    return state;
}

// The one test every report begins with: normal use pays for nothing more.
AutomationServer* ReportTarget()
{
    const AutomationState& state = State();
    return state.active ? state.server : nullptr;
}

// Indexed by the event kind, so the order must follow the values of MouseKind.
constexpr std::array<const char*, 8> kMouseKindNames{
    "LeftDown", "LeftUp", "LeftDblClk", "RightDown", "RightUp", "RightDblClk", "Move", "Wheel"};

} // namespace

void setActive(bool active) { State().active = active; }
bool isActive() { return State().active; }
void setServer(AutomationServer* server) { State().server = server; }
AutomationServer* getServer() { return State().server; }

void logMessage(const char* category, const char* text, std::int32_t code)
{
    if (AutomationServer* server = ReportTarget())
        server->logMessage(category, text, code);
}

void logText(const String& category, const char* text)
{
    if (AutomationServer* server = ReportTarget())
        server->logMessage(category.c_str(), text, 0);
}

void logKeyEvent(
    std::int32_t kind, std::uint32_t virtualKey, std::int32_t /*character*/, std::uint32_t /*modifiers*/, bool handled)
{
    AutomationServer* server = ReportTarget();
    if (!server || !handled)
        return;
    // Any other kind is dropped silently. The code sent is the virtual key; character and
    // modifiers are not reported.
    if (kind == static_cast<std::int32_t>(KeyKind::Down))
        server->logMessage("KeyboardEvent", "KeyPress", static_cast<std::int32_t>(virtualKey));
    else if (kind == static_cast<std::int32_t>(KeyKind::Up))
        server->logMessage("KeyboardEvent", "KeyRelease", static_cast<std::int32_t>(virtualKey));
}

void logMouseEvent(std::int32_t kind, std::int32_t x, std::int32_t y, std::int32_t flags, bool handled,
    const FrameScreenPlacement& frame)
{
    AutomationServer* server = ReportTarget();
    // The range test must precede the lookup in kMouseKindNames, as kind arrives as a plain
    // integer.
    if (!server || !handled || kind < 0 || kind >= static_cast<std::int32_t>(kMouseKindNames.size()))
        return;
    // The client works in screen coordinates, one row lower than the frame's origin.
    std::int32_t screenX = 0;
    std::int32_t screenY = 0;
    // Point (10, 20) in a frame at (100, 200) is reported as (110, 221); without a host window
    // both stay 0.
    if (frame.inHostWindow) {
        screenX = x + frame.originX;
        screenY = y + frame.originY + 1;
    }
    const String text = String("%1(%2,%3)").Arg(kMouseKindNames[kind]).Arg(screenX).Arg(screenY);
    server->logMessage("MouseEvent", text.c_str(), flags);
}

void logEvent(const char* eventName, const String& firstText, const String& secondText)
{
    if (AutomationServer* server = ReportTarget())
        server->logWindowEvent(firstText.c_str(), secondText.c_str(), eventName);
}

DialogScope::DialogScope(const String& title, const String& text)
    : title_(title)
    , text_(text)
{
    // Only the opening report uses reportDialog; the dismissal goes out as an ordinary message.
    if (AutomationServer* server = ReportTarget())
        server->reportDialog(title_.c_str(), text_.c_str(), "Buttons");
}

DialogScope::~DialogScope() { logMessage("DLOG Dismissed", text_.IsEmpty() ? title_.c_str() : text_.c_str(), 0); }

EventScope::EventScope(const String& eventName, const String& startText, const String& endText, std::int32_t code)
    : eventName_(eventName)
    , startText_(startText)
    , endText_(endText)
    , code_(code)
{
    logMessage(eventName_.c_str(), startText_.c_str(), code_);
}

// Sends the same name and code as the start report, so the client can pair the two.
EventScope::~EventScope() { logMessage(eventName_.c_str(), endText_.c_str(), code_); }

} // namespace TestAutomation
