/*
 * Runs the frame's periodic work: animations, the design's update, the focus indicator's timeout
 * and the window timers. timers_ stays sorted by id, and tick walks it by position while a
 * callback may add or remove entries. setTimer and removeTimerAt therefore shift
 * currentTimerPosition_ and nextTimerPosition_ so that both keep their place.
 */
#include "ui/core/Frame.h"

#include "ui/core/Design.h"
#include "ui/core/TickClock.h"
#include "ui/core/Window.h"

namespace UI {

namespace {

// Unsigned subtraction keeps this right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
// 0x20, so 32 ms have passed.
bool hasElapsed(std::uint32_t start, std::uint32_t now, std::uint32_t interval)
{
    return static_cast<std::uint32_t>(now - start) >= interval;
}

} // namespace

unsigned Frame::setTimer(Window* window, int intervalMs, bool oneShot)
{
    // Takes the lowest free id, which also keeps the list sorted: with ids 1, 2 and 4 the loop
    // stops at position 2 and the new timer gets id 3.
    std::size_t position = 0;
    while (position < timers_.size() && timers_[position].id == position + 1)
        ++position;
    Timer timer;
    timer.id = static_cast<unsigned>(position + 1);
    timer.intervalMs = intervalMs;
    timer.startTick = tickMilliseconds();
    timer.window = window;
    timer.oneShot = oneShot;
    timer.ready = !inTimerCallback_;
    timers_.insert(timers_.begin() + static_cast<std::ptrdiff_t>(position), timer);

    if (inTimerCallback_ && position <= currentTimerPosition_)
        ++currentTimerPosition_;
    if (iteratingTimers_ && position < nextTimerPosition_)
        ++nextTimerPosition_;
    return timer.id;
}

void Frame::killTimer(unsigned id)
{
    for (std::size_t position = 0; position < timers_.size(); ++position) {
        if (timers_[position].id == id) {
            removeTimerAt(position);
            return;
        }
    }
}

bool Frame::hasTimer(unsigned id) const
{
    for (const Timer& timer : timers_)
        if (timer.id == id)
            return true;
    return false;
}

void Frame::removeTimerAt(std::size_t position)
{
    if (position >= timers_.size())
        return;
    timers_.erase(timers_.begin() + static_cast<std::ptrdiff_t>(position));
    if (inTimerCallback_) {
        // The firing timer itself is going; clearing the flag tells tick not to touch its entry
        // after the callback.
        if (position == currentTimerPosition_) {
            currentTimerPosition_ = 0;
            inTimerCallback_ = false;
        } else if (position < currentTimerPosition_) {
            --currentTimerPosition_;
        }
    }
    if (iteratingTimers_ && position < nextTimerPosition_)
        --nextTimerPosition_;
}

void Frame::tick()
{
    tickAnimations();
    if (design_)
        design_->updateActive();

    const std::uint32_t now = tickMilliseconds();

    if (keyboardNavigation_ && focusIndicatorTimeoutEnabled_
        && hasElapsed(keyboardNavigationStart_, now, focusIndicatorTimeoutMs_) && !accessibilityRoot_) {
        keyboardNavigation_ = false;
        keyboardNavigationStart_ = 0;
        if (focusWindow_)
            focusWindow_->focusIndicatorChanged();
        updateFocusIndicator(false);
    }

    std::size_t position = 0;
    while (position < timers_.size()) {
        Timer& timer = timers_[position];
        if (!timer.ready || !hasElapsed(timer.startTick, now, static_cast<std::uint32_t>(timer.intervalMs))) {
            ++position;
            continue;
        }
        currentTimerPosition_ = position;
        inTimerCallback_ = true;
        nextTimerPosition_ = position + 1;
        iteratingTimers_ = true;
        // The callback may insert or erase timers, which can invalidate the reference, so the id
        // is copied first and the entry is looked up again by position afterwards.
        const unsigned id = timer.id;
        if (Window* window = timer.window)
            window->onTimer(id);
        if (inTimerCallback_) {
            Timer& fired = timers_[currentTimerPosition_];
            // Missed intervals are not made up: a 100 ms timer started at 0 and fired at 250 is
            // next due at 350.
            fired.startTick = now;
            if (fired.oneShot)
                removeTimerAt(currentTimerPosition_);
        }
        position = nextTimerPosition_;
        currentTimerPosition_ = 0;
        nextTimerPosition_ = 0;
        inTimerCallback_ = false;
        iteratingTimers_ = false;
    }

    for (Timer& timer : timers_)
        timer.ready = true;
}

} // namespace UI
