/*
 * Ties a frame to its canvas and its animation handler, mostly by forwarding calls to them. Both
 * pointers can be null and are tested first, so a frame without a canvas or handler does nothing
 * or answers false, null or an empty value. Joining the canvas can also give it its first font.
 * The design aid's hooks for keys and pointer entry are optional and are reached through a shared
 * link object.
 */
#include "ui/core/Frame.h"

#include "ui/core/AnimationHandler.h"
#include "ui/core/Canvas.h"
#include "ui/core/CommandInvocation.h"
#include "ui/core/Design.h"
#include "ui/core/FocusIndicator.h"
#include "ui/core/LayoutFile.h"
#include "ui/core/Window.h"
#include "ui/core/WindowCreators.h"
#include "ui/draw/Font.h"

#include <memory>

// The frame's links to the canvas and to the animation handler.

namespace UI {

// The delete needs the complete AnimationHandler type, so it belongs where AnimationHandler.h is
// included.
void Frame::AnimationHandlerDeleter::operator()(AnimationHandler* handler) const { delete handler; }

namespace {
const char* const kFirstFontFamily = "Arial";
constexpr float kFirstFontSize = 11.0f;
constexpr std::uint32_t kFirstFontIds[] = {0, 1, 2};
} // namespace

void Frame::registerWithCanvas()
{
    if (!canvas_)
        return;
    canvas_->addFrame(this);
    // The first frame of an editor that set up no fonts gives it one, so every window has something to draw
    // text with.
    if (!canvas_->hasFonts()) {
        FontSpec spec;
        spec.family = String(kFirstFontFamily);
        spec.size = kFirstFontSize;
        // Ids 0, 1 and 2 are all given the same shared pointer, so one Font is created, not three.
        auto font = std::make_shared<Font>(*canvas_, spec);
        for (std::uint32_t id : kFirstFontIds)
            canvas_->setFont(id, font);
    }
}

void Frame::unregisterFromCanvas()
{
    if (canvas_)
        canvas_->removeFrame(this);
}
// With a handler already present, the new one is built before reset deletes the old, so both exist
// for a moment.
void Frame::createAnimationHandler() { animationHandler_.reset(new AnimationHandler(this)); }
void Frame::destroyAnimationHandler() { animationHandler_.reset(); }
void Frame::tickAnimations()
{
    if (animationHandler_)
        animationHandler_->tick();
}
void Frame::removeAnimationsOf(Window* window)
{
    if (animationHandler_)
        animationHandler_->removeWindow(window);
}
FocusIndicator* Frame::createFocusIndicator()
{
    return canvas_ ? canvas_->windowCreators.createFocusIndicator(this, nullptr) : nullptr;
}

void Frame::noteWindowRemovedInCanvas(Window* window)
{
    if (canvas_)
        canvas_->windowRemoved(window);
}

void Frame::noteMouseEventInCanvas(int kind, Point point, std::uint32_t flags, int wheel)
{
    if (canvas_)
        canvas_->noteMouseEvent(this, kind, point);
}

bool Frame::activateOnClick() const { return canvas_ && canvas_->activateOnClick; }
Frame* Frame::keyFallbackFrame() const { return canvas_ ? canvas_->keyFallbackFrame : nullptr; }
bool Frame::designAidTakesKey(int type, std::uint32_t key, char character, std::uint32_t flags, bool repeat)
{
    const DesignAidLink& aid = DesignAidLink::get();
    // An unset hook means the key is not taken, and deliverKeyEvent goes on to the windows.
    return aid.freezeKey && aid.freezeKey(*this, type, key, character, flags, repeat);
}

void Frame::showDesignAidFor()
{
    const DesignAidLink& aid = DesignAidLink::get();
    if (aid.pointerEntered && !isRuntimeDesignDisabled())
        aid.pointerEntered(*this);
}

bool Frame::invokeCommand(Command::CommandInvocation& invocation)
{
    return canvas_ ? canvas_->invokeCommand(invocation) : false;
}

std::any Frame::ValueForKey(const String& key) { return canvas_ ? canvas_->ValueForKey(key) : std::any(); }
bool Frame::loadLayout() { return loadKeyedLayout(this, nullptr, layoutKey); }
bool Frame::saveLayout() { return saveKeyedLayout(this, nullptr, layoutKey, false); }

} // namespace UI
