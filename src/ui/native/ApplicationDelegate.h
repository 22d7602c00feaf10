#pragma once

#include "base/Signal.h"
#include "base/String.h"
#include "ui/core/Window.h"

#include <functional>
#include <memory>
#include <vector>

namespace Platform {
class RunLoop;
class WindowSystem;
} // namespace Platform

namespace UI::Native {

/// The main window of a standalone application: where files opened from outside arrive. Main thread.
class ApplicationMainWindow : public Window {
public:
    ApplicationMainWindow(Frame* frame, Window* parent, String name);

    /// The paths of files the desktop asked us to open, in the order asked.
    Signal<const std::vector<String>&> filesOpened;
};

/// What a standalone application (never the plug-in) installs between the desktop and the window tree:
/// files opened from outside, the commands of its menu bar, and quitting, which stops the application's
/// loop (`stopApplication`) and never ends the process by itself. Main thread.
class ApplicationDelegate {
public:
    ApplicationDelegate();
    ~ApplicationDelegate();
    ApplicationDelegate(const ApplicationDelegate&) = delete;
    ApplicationDelegate& operator=(const ApplicationDelegate&) = delete;

    /// The window that files go to; the caller clears it before the window goes.
    void setApplicationMainWindow(ApplicationMainWindow* window) { mainWindow_ = window; }
    ApplicationMainWindow* applicationMainWindow() const { return mainWindow_; }

    /// Hands the paths to the main window at once; before there is one, they wait, and the first such
    /// wait schedules one delivery on a later turn of the loop.
    void openFiles(const std::vector<String>& paths);
    /// Delivers what waits, when there is a main window to take it.
    void dealWithPendingOpenedFiles();
    const std::vector<String>& pendingOpenedPaths() const { return pending_; }

    /// Runs a command of the menu bar through the main window's host window; false without a main
    /// window, where nothing runs.
    bool invokeMenuCommand(unsigned id);
    /// Whether menu commands may run now: not while a modal panel is up.
    bool validateMenuItem() const;
    /// Tells whether a modal panel is up; none is, without one.
    void setModalPanelQuery(std::function<bool()> query) { modalPanelShowing_ = std::move(query); }

    /// The Quit command: stops the application when the application canvas lets it.
    void quit();
    /// The desktop asks to end the process: the same question and the same stop, and the answer is
    /// always no, since the application ends by returning from its loop.
    bool shouldTerminate();

private:
    ApplicationMainWindow* mainWindow_ = nullptr;
    std::vector<String> pending_;
    bool deliveryScheduled_ = false;
    std::function<bool()> modalPanelShowing_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

/// Ends `runApplication`: the application's loop returns at its next turn and the program cleans up.
void stopApplication();
/// Turns the window system's loop (or, without one, the platform run loop) until `stopApplication`;
/// a stop asked for before it starts is forgotten.
void runApplication();
/// True from `stopApplication` until the next `runApplication`.
bool isApplicationStopRequested();

} // namespace UI::Native
