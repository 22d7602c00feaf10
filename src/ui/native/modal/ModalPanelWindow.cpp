#include "ui/native/modal/ModalPanelWindow.h"

#include "platform/RunLoop.h"
#include "ui/draw/MemoryDrawContext.h"
#include "ui/native/accessibility/AccessibleBusBridge.h"

#include <algorithm>

namespace UI::Native {

namespace {
// How long one nested turn may wait for something to happen; the loop checks its end after each.
constexpr int kTurnMs = 50;
} // namespace

ModalPanelWindow::ModalPanelWindow(Platform::WindowSystem& system, Painter painter, Handler handler)
    : system_(system)
    , painter_(std::move(painter))
    , handler_(std::move(handler))
{
}

ModalPanelWindow::~ModalPanelWindow() { close(); }

bool ModalPanelWindow::open(const Rect& screenRect, bool grab)
{
    close();
    Platform::NativeWindow::Options options;
    options.kind = Platform::NativeWindow::Kind::Popup;
    options.rect = {screenRect.left, screenRect.top, std::max(1, screenRect.width()), std::max(1, screenRect.height())};
    options.resizable = false;
    options.acceptsFocus = false;
    window_ = system_.createWindow(options);
    if (!window_)
        return false;
    context_ = std::make_unique<MemoryDrawContext>(String("Modal Panel DrawContext"));
    open_ = std::make_shared<bool>(true);
    window_->setEventHandler([this](const Platform::WindowEvent& event) {
        if (event.type == Platform::WindowEvent::Type::Expose) {
            redraw();
            return;
        }
        const bool key
            = event.type == Platform::WindowEvent::Type::KeyDown || event.type == Platform::WindowEvent::Type::KeyUp;
        if (key
            && AccessibleBusBridge::holdKey(
                open_,
                [this](const Platform::WindowEvent& held) {
                    if (handler_)
                        handler_(held);
                },
                event))
            return;
        if (handler_)
            handler_(event);
    });
    window_->setVisible(true, false);
    window_->raise();
    redraw();
    // Held whether or not the server grants it at once: the window system keeps asking while it is refused.
    if (grab) {
        window_->grabInput();
        holdsInput_ = true;
    }
    return true;
}

void ModalPanelWindow::close()
{
    if (!window_)
        return;
    if (holdsInput_)
        window_->releaseInput();
    holdsInput_ = false;
    open_.reset();
    window_->setEventHandler({});
    window_->setVisible(false, false);
    window_.reset();
    context_.reset();
}

void ModalPanelWindow::regrab()
{
    if (window_ && holdsInput_) {
        window_->releaseInput();
        window_->grabInput();
    }
}

void ModalPanelWindow::redraw()
{
    if (!window_ || !context_)
        return;
    const Platform::WindowRect r = window_->getRect();
    const Size size(r.width, r.height);
    context_->resize(size, window_->getScaleFactor());
    context_->setClip(Rect(Point(0, 0), size));
    if (painter_)
        painter_(*context_, size);
    context_->present({Rect(Point(0, 0), size)}, static_cast<Platform::PixelSurface*>(window_.get()), nullptr);
}

Rect ModalPanelWindow::screenRect() const
{
    if (!window_)
        return Rect();
    const Platform::WindowPoint origin = window_->getScreenOrigin();
    const Platform::WindowRect r = window_->getRect();
    return Rect(Point(origin.x, origin.y), Size(r.width, r.height));
}

Point ModalPanelWindow::toScreen(const Platform::WindowEvent& event) const
{
    if (!window_)
        return Point(event.x, event.y);
    const Platform::WindowPoint origin = window_->getScreenOrigin();
    return Point(origin.x + event.x, origin.y + event.y);
}

namespace {
int panelDepth = 0;
}

ModalPanelScope::ModalPanelScope() { ++panelDepth; }
ModalPanelScope::~ModalPanelScope() { --panelDepth; }
bool ModalPanelScope::isAnyUp() { return panelDepth > 0; }

bool runModalLoop(
    Platform::WindowSystem& system, const std::function<bool()>& done, const std::function<bool()>& stillWanted)
{
    // A host that is closing down cannot wait for someone to answer: the pump it is inside must return to it.
    const Platform::RunLoop& loop = Platform::RunLoop::shared();
    const std::uint64_t mark = loop.nestedLoopMark();
    while (!done()) {
        if (stillWanted && !stillWanted())
            return false;
        if (loop.nestedLoopsEndRequestedSince(mark))
            return false;
        system.processEvents(kTurnMs);
    }
    return true;
}

Rect placeOnScreen(Platform::WindowSystem& system, Point at, Size size)
{
    const std::vector<Platform::ScreenInfo> screens = system.getScreens();
    Platform::WindowRect area
        = screens.empty() ? Platform::WindowRect{0, 0, 1 << 14, 1 << 14} : screens.front().workArea;
    for (const Platform::ScreenInfo& screen : screens)
        if (screen.bounds.contains(at.x, at.y)) {
            area = screen.workArea;
            break;
        }
    int x = at.x;
    int y = at.y;
    if (x + size.width > area.x + area.width)
        x = area.x + area.width - size.width;
    if (y + size.height > area.y + area.height)
        y = area.y + area.height - size.height;
    x = std::max(x, area.x);
    y = std::max(y, area.y);
    return Rect(Point(x, y), size);
}

} // namespace UI::Native
