/*
 * Moves the keyboard focus between a frame's windows and keeps the focus indicator in step with
 * it. Tab order walks pick a window and hand it to setFocusWindow, which tells the old and new
 * windows. The indicator shows only while keyboard navigation is on and a window has the focus.
 * Focus handlers can change the focus again, so the state is compared anew after they run.
 */
#include "ui/core/Frame.h"

#include "ui/core/AccessibilityServerRoot.h"
#include "ui/core/FocusIndicator.h"
#include "ui/core/HostWindow.h"
#include "ui/core/TickClock.h"
#include "ui/core/Window.h"

namespace UI {

namespace {

// Null is accepted because the tab order may hold null entries.
bool isFocusable(const Window* window)
{
    return window && window->isVisibleWithin(nullptr) && window->isEnabledWithin(nullptr);
}

} // namespace

void Frame::setFocusWindow(Window* window)
{
    Window* target = window;
    if (target)
        if (Window* proxy = target->getFocusProxy())
            target = proxy;
    // The proxy is resolved first, so asking for a window whose proxy already has the focus
    // changes nothing.
    if (target == focusWindow_)
        return;

    // While the host window is not key, the wanted window is only remembered as pending and no
    // window holds the focus. If the old window's handler moved the focus itself, that choice
    // stands.
    if (activateOnClick() && hostWindow_ && !hostWindow_->isKeyWindow()) {
        Window* const old = focusWindow_;
        if (old)
            old->setFocused(false);
        if (focusWindow_ == old) {
            pendingFocusWindow_ = target;
            focusWindow_ = nullptr;
            if (focusIndicator_)
                focusIndicator_->hide();
        }
        return;
    }

    pendingFocusWindow_ = nullptr;
    Window* const old = focusWindow_;
    focusWindow_ = target;
    if (target && accessibilityRoot_)
        accessibilityRoot_->focusChanged(target);
    if (old)
        old->setFocused(false);
    // A handler that moved the focus has already completed its own change; going on would focus a
    // window that is no longer current.
    if (focusWindow_ != target)
        return;
    if (target)
        target->setFocused(true);
    if (focusWindow_ == target)
        updateFocusIndicator(false);
}

void Frame::setTabOrder(const std::vector<Window*>& order)
{
    tabOrder_.clear();
    tabOrder_.reserve(order.size());
    for (Window* window : order) {
        // Proxies are stored because focusWindow_ holds the resolved window too, and
        // focusNextWindow compares the two.
        Window* proxy = window ? window->getFocusProxy() : nullptr;
        tabOrder_.push_back(proxy ? proxy : window);
    }
    if (focusWindow_ && !focusWindow_->isVisibleWithin(rootWindow_))
        setFocusWindow(nullptr);
}

void Frame::focusFirstWindow()
{
    if (tabOrder_.empty())
        return;
    Window* const first = tabOrder_.front();
    setFocusWindow(isFocusable(first) ? first : nullptr);
    if (keyboardNavigation_) {
        keyboardNavigationStart_ = tickMilliseconds();
        updateFocusIndicator(false);
    }
}

void Frame::startKeyboardNavigation(bool notifyWhenTurningOn)
{
    const bool wasOn = keyboardNavigation_;
    keyboardNavigation_ = true;
    keyboardNavigationStart_ = tickMilliseconds();
    if (!wasOn && notifyWhenTurningOn && focusWindow_)
        focusWindow_->focusIndicatorChanged();
}

void Frame::focusNextWindow(bool forwards)
{
    if (tabOrder_.empty())
        return;
    // The first Tab after mouse use only reveals where the focus is; the next one moves it.
    if (!keyboardNavigation_ && focusWindow_) {
        startKeyboardNavigation(true);
        updateFocusIndicator(false);
        return;
    }

    std::size_t count = tabOrder_.size();
    std::size_t current = 0;
    bool found = false;
    for (std::size_t index = 0; index < count; ++index) {
        if (focusWindow_ && tabOrder_[index] == focusWindow_) {
            current = index;
            found = true;
            break;
        }
    }
    // Start so that one step lands on an end: with three entries, forwards goes from 2 to 0 and
    // backwards from 0 to 2.
    if (!found)
        current = forwards ? count - 1 : 0;

    // Adding count before subtracting keeps the unsigned index from wrapping below zero: index 0
    // of 4 becomes 3.
    const auto step = [&](std::size_t index) { return forwards ? (index + 1) % count : (index + count - 1) % count; };
    std::size_t index = step(current);
    while (index != current && !isFocusable(tabOrder_[index])) {
        count = tabOrder_.size();
        if (count == 0)
            return;
        if (current >= count)
            current = count - 1;
        index = step(index % count);
    }
    if (index < tabOrder_.size() && isFocusable(tabOrder_[index]))
        setFocusWindow(tabOrder_[index]);

    startKeyboardNavigation(true);
    updateFocusIndicator(false);
}

void Frame::setFocusIndicator(FocusIndicator* indicator)
{
    if (focusIndicator_ && focusIndicator_ != indicator)
        focusIndicator_->hide();
    focusIndicator_ = indicator;
    if (indicator == nullptr)
        return;
    keepFocusIndicatorOnTop();
    updateFocusIndicator(true);
}

void Frame::updateFocusIndicator(bool immediate)
{
    FocusIndicator* const indicator = focusIndicator_;
    if (indicator == nullptr)
        return;
    if (keyboardNavigation_ && focusWindow_) {
        const Rect rect = indicator->adjustFocusRect(focusWindow_->getFocusRect());
        const int style = focusWindow_->getFocusIndicatorStyle();
        if (indicator->isVisible()) {
            indicator->showAround(rect, style, immediate);
        } else {
            // A hidden indicator gets its style and place before it is shown.
            indicator->setStyle(style);
            indicator->endGlide();
            indicator->setRect(rect);
            indicator->show();
        }
    } else {
        indicator->hide();
    }
}

} // namespace UI
