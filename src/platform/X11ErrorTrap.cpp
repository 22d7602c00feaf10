#include "platform/X11ErrorTrap.h"

#include <atomic>

namespace Platform {

namespace {

std::atomic<bool> requestFailed{false};

int noteError(Display*, XErrorEvent*) {
    requestFailed = true;
    return 0;
}

} // namespace

X11ErrorTrap::X11ErrorTrap(Display* display) : display_(display) {
    // Errors of earlier requests belong to whoever sent them.
    XSync(display_, False);
    requestFailed = false;
    previous_ = XSetErrorHandler(noteError);
}

X11ErrorTrap::~X11ErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
}

bool X11ErrorTrap::failed() {
    XSync(display_, False);
    return requestFailed;
}

} // namespace Platform
