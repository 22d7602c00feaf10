/*
 * Holds the paths of opened files until a main window can take them, passes menu commands to the
 * menu of that window's host window, and runs the application's loop. Both ways of quitting ask
 * the canvas first and then reach stopApplication, which sets a flag that runApplication tests
 * between turns.
 */
#include "ui/native/ApplicationDelegate.h"

#include "platform/RunLoop.h"
#include "platform/WindowSystem.h"
#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/native/HostWindowBase.h"
#include "ui/native/Menu.h"
#include "ui/native/PlatformSupport.h"

#include <poll.h>

namespace UI::Native {

namespace {

// How long one turn of the application's loop may wait for something to happen.
constexpr int kTurnMs = 100;

bool stopRequested = false;

// Without a canvas there is nobody to ask, and quitting goes ahead.
bool mayQuit() { return !applicationCanvas || applicationCanvas->requestQuit(); }

} // namespace

ApplicationMainWindow::ApplicationMainWindow(Frame* frame, Window* parent, String name)
    : Window(frame, parent, std::move(name))
{
}

ApplicationDelegate::ApplicationDelegate() = default;

// A posted delivery may run after the delegate is gone; it holds only a weak reference to this
// flag and then does nothing.
ApplicationDelegate::~ApplicationDelegate() { *alive_ = false; }

void ApplicationDelegate::openFiles(const std::vector<String>& paths)
{
    if (mainWindow_) {
        mainWindow_->filesOpened.emit(paths);
        return;
    }
    pending_.insert(pending_.end(), paths.begin(), paths.end());
    // The delivery already posted takes these paths too, since it reads the list only when it
    // runs.
    if (deliveryScheduled_)
        return;
    // Files that arrive while the application starts wait for its main window; one later turn tries.
    deliveryScheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    Platform::RunLoop::shared().post([this, alive] {
        if (auto still = alive.lock(); still && *still) {
            // Cleared first, so that files opened from now on can schedule another delivery. If
            // there is still no main window, the paths stay in the list.
            deliveryScheduled_ = false;
            dealWithPendingOpenedFiles();
        }
    });
}

void ApplicationDelegate::dealWithPendingOpenedFiles()
{
    if (!mainWindow_ || pending_.empty())
        return;
    // The list is emptied before the signal goes out, so a handler that calls back into the
    // delegate does not get the same paths twice.
    const std::vector<String> paths = std::move(pending_);
    pending_.clear();
    mainWindow_->filesOpened.emit(paths);
}

bool ApplicationDelegate::invokeMenuCommand(unsigned id)
{
    if (!mainWindow_)
        return false;
    Frame* frame = mainWindow_->getFrame();
    // The cast gives null for a missing host window as well as for one of another type, and both
    // end as false.
    auto* host = dynamic_cast<HostWindowBase*>(frame ? frame->getHostWindow() : nullptr);
    Menu* menu = host ? host->getMenu() : nullptr;
    return menu && menu->invoke(id);
}

bool ApplicationDelegate::validateMenuItem() const { return !(modalPanelShowing_ && modalPanelShowing_()); }

void ApplicationDelegate::quit()
{
    if (mayQuit())
        stopApplication();
}

bool ApplicationDelegate::shouldTerminate()
{
    quit();
    return false;
}

void stopApplication()
{
    stopRequested = true;
    // Wake the loop so that it notices without waiting out its turn.
    Platform::RunLoop::shared().post([] {});
}

void runApplication()
{
    stopRequested = false;
    Platform::RunLoop& loop = Platform::RunLoop::shared();
    while (!stopRequested) {
        if (Platform::WindowSystem* system = Platform::WindowSystem::get()) {
            system->processEvents(kTurnMs);
        } else {
            // Sleeps until the run loop's descriptor is readable or the turn is over; the loop is
            // pumped either way.
            pollfd due{loop.descriptor(), POLLIN, 0};
            ::poll(&due, 1, kTurnMs);
            loop.pump();
        }
    }
}

bool isApplicationStopRequested() { return stopRequested; }

} // namespace UI::Native
