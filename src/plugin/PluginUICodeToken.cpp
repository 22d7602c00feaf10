/*
 * Ties the outermost enter and last leave to the UI section and the host's begin and end notices.
 * Entering notifies, locks, then runs afterLockHook; leaving goes through the reverse order. Host
 * callbacks in between run the same hooks, but the section itself stays locked.
 */
#include "plugin/PluginUICodeToken.h"

#include "base/CriticalSection.h"
#include "plugin/Plugin.h"

PluginUICodeToken::PluginUICodeToken(std::shared_ptr<Atomic::CriticalSection> uiSection, Plugin* plugin)
    : uiSection_(std::move(uiSection))
    , plugin_(plugin)
{
}

PluginUICodeToken::~PluginUICodeToken() = default;

void PluginUICodeToken::detach()
{
    if (getNestingCount() == 0)
        plugin_ = nullptr;
    else
        goingAway_ = true;
}

void PluginUICodeToken::onFirstEnter()
{
    if (plugin_ && !goingAway_)
        plugin_->notifyHostUIBegin();
    uiSection_->Lock();
    if (afterLockHook)
        afterLockHook();
    suspensions_ = 0;
    locked_ = true;
}

void PluginUICodeToken::onLastLeave()
{
    locked_ = false;
    if (beforeUnlockHook)
        beforeUnlockHook();
    uiSection_->Unlock();
    // A token whose instance went away while UI code ran must not reach the destroyed instance.
    if (plugin_ && !goingAway_)
        plugin_->notifyHostUIEnd();
    // The leave that detach() had to wait for is done, so the pointer is dropped now.
    if (goingAway_)
        plugin_ = nullptr;
}

void PluginUICodeToken::beforeHostCallback()
{
    if (!locked_)
        return;
    ++suspensions_;
    if (beforeUnlockHook)
        beforeUnlockHook();
}

void PluginUICodeToken::afterHostCallback()
{
    // A count of zero means no step out was recorded, as when the callback began before the token
    // was locked.
    if (!locked_ || suspensions_ == 0)
        return;
    // With two nested callbacks the count goes 2, 1, 0, and only the last return runs the hook.
    if (--suspensions_ == 0 && afterLockHook)
        afterLockHook();
}
