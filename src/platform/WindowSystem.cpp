#include "platform/WindowSystem.h"

#include <atomic>

namespace Platform {

namespace {
// Read from the posting paths of other threads too, so the pointer itself is atomic.
std::atomic<WindowSystem*> installedSystem{nullptr};
} // namespace

WindowSystem* WindowSystem::get() { return installedSystem.load(std::memory_order_acquire); }

void WindowSystem::install(WindowSystem* system) { installedSystem.store(system, std::memory_order_release); }

} // namespace Platform
