/*
 * Two raw pointers, a canvas and a main window, sit in one module-wide record that automation code
 * can look up. Registering writes only while automation is active, whereas clearing and reading
 * work regardless, so a pointer registered earlier can still be removed afterwards. Nothing here
 * owns the objects behind the pointers.
 */
#include "base/TestAutomationTargets.h"

#include "base/AutomationServer.h"
#include "base/TestAutomationEvents.h"

namespace TestAutomation {

namespace {

struct Registrations {
    UI::Canvas* canvas = nullptr;
    MainWindowTarget* mainWindow = nullptr;
};

Registrations& Registered()
{
    static Registrations registrations;
    return registrations;
}

} // namespace

void setCanvas(UI::Canvas* canvas)
{
    if (isActive())
        Registered().canvas = canvas;
}

void clearCanvas(const UI::Canvas* canvas)
{
    // If A registers and B then replaces it, A's late clear no longer matches and leaves B in
    // place.
    if (Registered().canvas == canvas)
        Registered().canvas = nullptr;
}

UI::Canvas* getCanvas() { return Registered().canvas; }

void setMainPluginWindow(MainWindowTarget* window)
{
    if (isActive())
        Registered().mainWindow = window;
}

void clearMainPluginWindow(const MainWindowTarget* window)
{
    if (Registered().mainWindow == window)
        Registered().mainWindow = nullptr;
}

MainWindowTarget* getMainPluginWindow() { return Registered().mainWindow; }

void onIdle()
{
    if (isActive())
        if (AutomationServer* server = getServer())
            server->onIdle();
}

} // namespace TestAutomation
