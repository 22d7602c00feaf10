#include "platform/X11ErrorTrap.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace Platform {

namespace {

std::atomic<bool> requestFailed{false};

int noteError(Display*, XErrorEvent*)
{
    requestFailed = true;
    return 0;
}

// The connections whose errors we drop, and the handler that the host (or Xlib) had before us.
std::mutex guardMutex;
std::vector<Display*> adoptedDisplays;
int (*chainedHandler)(Display*, XErrorEvent*) = nullptr;
int (*chainedIOHandler)(Display*) = nullptr;
bool guardInstalled = false;

bool isAdopted(Display* display)
{
    return std::find(adoptedDisplays.begin(), adoptedDisplays.end(), display) != adoptedDisplays.end();
}

int dropOurErrors(Display* display, XErrorEvent* error)
{
    int (*next)(Display*, XErrorEvent*) = nullptr;
    {
        std::lock_guard lock(guardMutex);
        if (isAdopted(display))
            return 0;
        next = chainedHandler;
    }
    return next ? next(display, error) : 0;
}

// Xlib's own handler of a broken connection ends the process. For our connections it returns instead,
// and the connection's exit handler (set where the connection is opened) notes the loss.
int dropOurConnectionLoss(Display* display)
{
    int (*next)(Display*) = nullptr;
    {
        std::lock_guard lock(guardMutex);
        if (isAdopted(display))
            return 0;
        next = chainedIOHandler;
    }
    return next ? next(display) : 0;
}

} // namespace

X11ErrorTrap::X11ErrorTrap(Display* display)
    : display_(display)
{
    // Errors of earlier requests belong to whoever sent them.
    XSync(display_, False);
    requestFailed = false;
    previous_ = XSetErrorHandler(noteError);
}

X11ErrorTrap::~X11ErrorTrap()
{
    XSync(display_, False);
    XSetErrorHandler(previous_);
}

bool X11ErrorTrap::failed()
{
    XSync(display_, False);
    return requestFailed;
}

void X11ErrorTrap::adopt(Display* display)
{
    std::lock_guard lock(guardMutex);
    adoptedDisplays.push_back(display);
    if (!guardInstalled) {
        chainedHandler = XSetErrorHandler(dropOurErrors);
        chainedIOHandler = XSetIOErrorHandler(dropOurConnectionLoss);
        guardInstalled = true;
    }
}

void X11ErrorTrap::release(Display* display)
{
    std::lock_guard lock(guardMutex);
    std::erase(adoptedDisplays, display);
    if (!adoptedDisplays.empty() || !guardInstalled)
        return;
    // Give the process its handler back, unless someone installed one over ours since: theirs stays, and
    // ours keeps chaining to the one before it.
    int (*current)(Display*, XErrorEvent*) = XSetErrorHandler(chainedHandler);
    int (*currentIO)(Display*) = XSetIOErrorHandler(chainedIOHandler);
    if (current != dropOurErrors || currentIO != dropOurConnectionLoss) {
        XSetErrorHandler(current);
        XSetIOErrorHandler(currentIO);
        return;
    }
    guardInstalled = false;
}

} // namespace Platform
