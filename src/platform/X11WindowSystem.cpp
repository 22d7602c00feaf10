#include "platform/WindowSystem.h"

namespace Platform {

// No X11 window system yet: the module runs without windows until one is written here.
std::unique_ptr<WindowSystem> openX11WindowSystem(RunLoop&) { return nullptr; }

} // namespace Platform
