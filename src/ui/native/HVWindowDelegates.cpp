/*
 * Carries what a native window reports over to its host window, and gives a frame view its frame,
 * host and code token. The window notices copy the host pointer, do nothing when it is null, and
 * otherwise run their work through `inTokenScope`, so signal handlers run with the token held. A
 * close takes two steps: `windowShouldClose` asks the handlers, then `windowWillClose` tears the
 * host down, along the same path as an embedded view that loses its window.
 */
#include "ui/native/HVWindowDelegates.h"

#include "base/CanvasUICodeToken.h"
#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/native/HVFrameView.h"
#include "ui/native/PlatformSupport.h"
#include "ui/native/SystemHostWindow.h"

namespace UI::Native {

HVDelegateBase::HVDelegateBase(SystemHostWindow* hostWindow)
    : hostWindow_(hostWindow)
{
    // Fetched once, here. Without a host the token stays empty, which is why callers of
    // `inTokenScope` check the host first.
    if (hostWindow_)
        token_ = hostWindow_->getCodeToken();
}

template <class Work> void HVDelegateBase::inTokenScope(Work&& work)
{
    // A copy of the token, so that it outlives a teardown that happens inside the work.
    const std::shared_ptr<CanvasUICodeToken> token = token_;
    // Declared after the copy, so it is destroyed first: the token is left while the copy still
    // keeps it alive.
    ScopedUICode scope(token.get());
    work();
}

void HVDelegateBase::hvFrameViewDidResize(HVFrameView&)
{
    if (hostWindow_)
        hostWindow_->updateGeometry();
}

Frame* HVDelegateBase::getFrame() { return hostWindow_ ? hostWindow_->getFrame() : nullptr; }

HostWindowBase* HVDelegateBase::getHostWindow() { return hostWindow_; }

void HVDelegateBase::destroyHostWindow()
{
    SystemHostWindow* host = hostWindow_;
    if (!host)
        return;
    inTokenScope([host] {
        // Set before the teardown, so that code running inside `destroy` can already see it.
        host->isClosing = true;
        host->destroy(false);
    });
}

void HVFrameDelegate::hvFrameViewWillDeallocate(HVFrameView&) { destroyHostWindow(); }

bool HVWindowDelegate::windowShouldClose()
{
    SystemHostWindow* host = hostWindow_;
    if (!host)
        return false;
    bool answer = false;
    inTokenScope([&] {
        // Cleared for each request, so a veto of an earlier close does not block this one. A
        // handler vetoes by setting it during the signal, and `answer` then stays false.
        host->closeVetoed = false;
        host->closeRequested.emit();
        if (host->closeVetoed)
            return;
        host->isClosing = true;
        host->closing.emit(host);
        // Read after the `closing` handlers, since they may have dropped the native view or set
        // `refuseClose`.
        answer = host->getNativeView() != nullptr && !host->refuseClose;
    });
    return answer;
}

void HVWindowDelegate::windowWillClose() { destroyHostWindow(); }

void HVWindowDelegate::windowDidResize()
{
    if (SystemHostWindow* host = hostWindow_)
        inTokenScope([host] { host->updateGeometry(); });
}

void HVWindowDelegate::windowDidMove()
{
    SystemHostWindow* host = hostWindow_;
    if (!host)
        return;
    inTokenScope([host] {
        // Copied before the update overwrites it; a report that leaves the stored corner where it
        // was emits nothing.
        const Point before = host->getStoredFrameRect().topLeft();
        host->updateGeometry();
        if (host->getStoredFrameRect().topLeft() != before)
            host->moved.emit();
    });
}

void HVWindowDelegate::windowDidBecomeKey()
{
    if (SystemHostWindow* host = hostWindow_)
        inTokenScope([host] { host->becameKey.emit(); });
}

void HVWindowDelegate::windowDidResignKey()
{
    if (SystemHostWindow* host = hostWindow_)
        inTokenScope([host] { host->resignedKey.emit(); });
}

void HVWindowDelegate::windowDidEnterFullScreen()
{
    // Handlers reach into the window tree, so these notices hold the token like every other entry.
    SystemHostWindow* host = hostWindow_;
    if (!host)
        return;
    inTokenScope([host] {
        if (Frame* frame = host->getFrame())
            frame->mouseEntered();
        host->fullScreenChanged.emit();
    });
}

void HVWindowDelegate::windowDidExitFullScreen()
{
    if (SystemHostWindow* host = hostWindow_)
        inTokenScope([host] { host->fullScreenChanged.emit(); });
}

Size HVWindowDelegate::windowWillResize(Size proposed)
{
    SystemHostWindow* host = hostWindow_;
    if (!host)
        return proposed;
    Size answer = proposed;
    inTokenScope([&] {
        if (!host->getStyle().resizable) {
            // A fixed-size window answers its present outer size, whatever was proposed.
            answer = host->getFrameRect().size();
            return;
        }
        const HostWindowStyle& style = host->getStyle();
        const String title = host->getTitle();
        // The limits apply to the content while the proposal is an outer size, hence the
        // conversion here and back at the end.
        Rect content = contentRectForFrameRect(Rect(Point(), proposed), false, style, title);
        // In this order, so that a maximum below the minimum wins.
        if (host->minWidth && content.width() < host->minWidth.m_val)
            content.right = content.left + host->minWidth.m_val - 1;
        if (host->minHeight && content.height() < host->minHeight.m_val)
            content.bottom = content.top + host->minHeight.m_val - 1;
        if (host->maxWidth && content.width() > host->maxWidth.m_val)
            content.right = content.left + host->maxWidth.m_val - 1;
        if (host->maxHeight && content.height() > host->maxHeight.m_val)
            content.bottom = content.top + host->maxHeight.m_val - 1;
        answer = frameRectForContentRect(content, false, style, title).size();
    });
    return answer;
}

bool HVWindowDelegate::forwardKeyEvent(const Platform::WindowEvent& key)
{
    SystemHostWindow* host = hostWindow_;
    if (!host || !host->getKeyForwardView())
        return false;
    HVFrameView* target = HVFrameView::fromNativeView(host->getKeyForwardView());
    HVFrameView* own = host->getView();
    // A target in the same native window would only hand the key back to where it came from.
    if (!target || !own || target == own || target->getNativeWindow() == own->getNativeWindow())
        return false;
    // The other window takes the key as if it had been typed there.
    target->handleEvent(key);
    return true;
}

} // namespace UI::Native
