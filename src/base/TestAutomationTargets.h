#pragma once

#include "base/String.h"

namespace UI {
class Canvas;
class Window;
} // namespace UI

namespace TestAutomation {

class AutomationResponse;

/// What the automation bridge asks of the editor's main window. The editor sits above the bridge, so its main
/// window registers itself through this interface. Editor (main) thread only.
class MainWindowTarget {
public:
    /// Answers a request addressed to the plug-in (no window) or to one of its widgets; true when handled.
    virtual bool answerAutomationRequest(const String& request, UI::Window* window, AutomationResponse& response) = 0;
    /// Runs one line as the debug console would.
    virtual void runAutomationConsoleCommand(const String& line) = 0;

protected:
    ~MainWindowTarget() = default;
};

// The editor that automation talks to. The module keeps one canvas and one main window for all instances, so
// registering replaces the previous one, and an editor going away clears only its own registration. While
// automation is inactive, registering does nothing. Editor (main) thread only; no lock.
void setCanvas(UI::Canvas* canvas);
void clearCanvas(const UI::Canvas* canvas);
UI::Canvas* getCanvas();
void setMainPluginWindow(MainWindowTarget* window);
void clearMainPluginWindow(const MainWindowTarget* window);
MainWindowTarget* getMainPluginWindow();

/// The server's turn on the editor's heartbeat; nothing while inactive.
void onIdle();

} // namespace TestAutomation
