/*
 * Covers a host view with a modal panel that repaints the view's own pixels and waits for one key
 * or click. run takes the snapshot, opens the panel and loops until handle sets done_; gotKey_
 * then tells a key from the other endings. Clicks are passed on through handClickOn, which the
 * inline editor uses as well.
 */
#include "ui/native/modal/KeyWaitSession.h"

#include "platform/RunLoop.h"
#include "ui/draw/DIBSection.h"
#include "ui/draw/MemoryDrawContext.h"
#include "ui/native/HVFrameView.h"
#include "ui/native/Keyboard.h"
#include "ui/native/modal/PanelLook.h"

#include <algorithm>

namespace UI::Native {

namespace {
using Type = Platform::WindowEvent::Type;
constexpr int kCardWidthPx = 180;
constexpr int kCardHeightPx = 44;
} // namespace

// Looks the window up when the posted task runs, not now, so that the panel that took the click
// can be gone by then. The event is copied because the reference may not last that long; the
// window system is held by pointer and must still exist.
void handClickOn(Platform::WindowSystem& system, const Platform::WindowEvent& event, Point screenPoint)
{
    Platform::WindowEvent click = event;
    Platform::WindowSystem* target = &system;
    Platform::RunLoop::shared().post([target, click, screenPoint]() mutable {
        HVFrameView* view = HVFrameView::fromNativeWindow(target->windowAt({screenPoint.x, screenPoint.y}));
        if (!view)
            return;
        // Rebases the point from the screen to the view found: screen x 650 over a view at 600
        // becomes 50.
        const Platform::WindowPoint origin = view->getNativeWindow()->getScreenOrigin();
        click.x = screenPoint.x - origin.x;
        click.y = screenPoint.y - origin.y;
        view->handleEvent(click);
    });
}

KeyWaitSession::KeyWaitSession(Platform::WindowSystem& system, void* view)
    : system_(system)
    , view_(view)
{
}

KeyWaitSession::~KeyWaitSession() = default;

bool KeyWaitSession::run(Key& key)
{
    HVFrameView* frameView = HVFrameView::fromNativeView(view_);
    Platform::NativeWindow* host = frameView ? frameView->getNativeWindow() : nullptr;
    if (!host)
        return false;
    // The snapshot has to come before the panel opens, since the panel covers the view. A failed
    // read leaves it empty, and paint then draws the card without it.
    behindWidth_ = host->getWidth();
    behindHeight_ = host->getHeight();
    if (!host->readPixels(0, 0, behindWidth_, behindHeight_, behind_))
        behind_.clear();
    const Platform::WindowPoint origin = host->getScreenOrigin();
    const Platform::WindowRect rect = host->getRect();
    window_ = std::make_unique<ModalPanelWindow>(
        system_, [this](DrawContext& context, Size size) { paint(context, size); },
        [this](const Platform::WindowEvent& event) { handle(event); });
    if (!window_->open(Rect(Point(origin.x, origin.y), Size(rect.width, rect.height)), true))
        return false;
    void* const view = view_;
    const bool ended = runModalLoop(
        system_, [this] { return done_; }, [view] { return HVFrameView::fromNativeView(view) != nullptr; });
    window_->close();
    // key is written only on success, so the caller's value survives a click or a lost view.
    if (!ended || !gotKey_)
        return false;
    key = key_;
    return true;
}

void KeyWaitSession::paint(DrawContext& context, Size size)
{
    // What the view showed stays in sight under the card.
    if (auto* memory = dynamic_cast<MemoryDrawContext*>(&context)) {
        const std::shared_ptr<DIBSection>& buffer = memory->getDIBSection();
        if (buffer && buffer->getPixels() && !behind_.empty()) {
            // Panel and snapshot can differ in size, so only the shared part is copied: 400
            // against 380 copies 380 pixels per row. Going row by row lets the two strides differ.
            const int width = std::min(buffer->getSize().width, behindWidth_);
            const int height = std::min(buffer->getSize().height, behindHeight_);
            for (int y = 0; y < height; ++y)
                std::copy_n(behind_.data() + static_cast<std::size_t>(y) * behindWidth_, width,
                    buffer->getPixels() + static_cast<std::ptrdiff_t>(y) * buffer->getStride());
        }
    }
    const Rect card(
        Point((size.width - kCardWidthPx) / 2, (size.height - kCardHeightPx) / 2), Size(kCardWidthPx, kCardHeightPx));
    context.drawRoundedRect(card, 6, 1, PanelLook::kBackground, 255);
    context.drawRoundedRect(card, 6, 0, PanelLook::kRim, 255);
    context.drawTextAligned(
        PanelLook::get().font(), card, Point(0, 0), String("Press a key"), PanelLook::kText, 255, 1, 1);
}

void KeyWaitSession::handle(const Platform::WindowEvent& event)
{
    // Ignoring events that arrive after the end keeps the first key from being overwritten.
    if (done_)
        return;
    if (event.type == Type::KeyDown && event.character != 0) {
        const unsigned virtualKey = Keyboard::characterToVirtualKey(event.character);
        if (virtualKey == 0)
            return;
        key_.control = (event.modifiers & Platform::ModifierControl) != 0;
        key_.shift = (event.modifiers & Platform::ModifierShift) != 0;
        key_.alt = (event.modifiers & Platform::ModifierOption) != 0;
        key_.command = (event.modifiers & Platform::ModifierCommand) != 0;
        key_.virtualKey = virtualKey;
        gotKey_ = true;
        done_ = true;
        return;
    }
    if (event.type == Type::ButtonDown
        && (event.button == Platform::WindowEvent::LeftButton || event.button == Platform::WindowEvent::RightButton)) {
        // gotKey_ stays false, so run reports that no key came.
        done_ = true;
        handClickOn(system_, event, window_->toScreen(event));
        return;
    }
    if (event.type == Type::ParentDestroyed || event.type == Type::CloseRequest)
        done_ = true;
}

} // namespace UI::Native
