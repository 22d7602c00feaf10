#pragma once

#include "base/CanvasUICodeToken.h"

#include <atomic>
#include <functional>
#include <memory>

namespace Atomic {
class CriticalSection;
}
class Plugin;

/// The instance's UI code token: the outermost enter tells the host that UI code begins and takes the
/// instance's UI section; the last leave releases it and tells the host that it ended. While UI code
/// holds it, every host callback steps out through the hooks. It is shared with the instance's timers
/// and editor, so it may outlive the instance: once detached it only locks and unlocks.
/// Main thread.
class PluginUICodeToken final : public UI::CanvasUICodeToken {
public:
    PluginUICodeToken(std::shared_ptr<Atomic::CriticalSection> uiSection, Plugin* plugin);
    ~PluginUICodeToken() override;

    Atomic::CriticalSection* getLock() override { return uiSection_.get(); }

    /// The instance goes away: without running UI code the pointer is dropped; with it, the pending
    /// leave must not reach the instance either.
    void detach();
    bool isLocked() const { return locked_; }

    /// Around every host callback made while the token is locked.
    void beforeHostCallback();
    void afterHostCallback();

    std::function<void()> afterLockHook;
    std::function<void()> beforeUnlockHook;

protected:
    void onFirstEnter() override;
    void onLastLeave() override;

private:
    std::shared_ptr<Atomic::CriticalSection> uiSection_;
    Plugin* plugin_ = nullptr;
    bool goingAway_ = false;
    std::int32_t suspensions_ = 0;
    std::atomic<bool> locked_{false};
};
