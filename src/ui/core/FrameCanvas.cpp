#include "ui/core/Frame.h"

#include "ui/core/AnimationHandler.h"
#include "ui/core/CommandInvocation.h"
#include "ui/core/FocusIndicator.h"
#include "ui/core/Window.h"

// The frame's links to the canvas and to the animation handler.

namespace UI {

void Frame::AnimationHandlerDeleter::operator()(AnimationHandler* handler) const { delete handler; }

void Frame::registerWithCanvas() {}
void Frame::unregisterFromCanvas() {}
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
FocusIndicator* Frame::createFocusIndicator() { return nullptr; }
void Frame::noteWindowRemovedInCanvas(Window* window) {}
void Frame::noteMouseEventInCanvas(int kind, Point point, std::uint32_t flags, int wheel) {}
bool Frame::activateOnClick() const { return false; }
Frame* Frame::keyFallbackFrame() const { return nullptr; }
bool Frame::designAidTakesKey(int type, std::uint32_t key, char character, std::uint32_t flags, bool repeat)
{
    return false;
}
void Frame::showDesignAidFor() {}

bool Frame::invokeCommand(Command::CommandInvocation& invocation) { return false; }
std::any Frame::ValueForKey(const String& key) { return {}; }
bool Frame::loadLayout() { return false; }
bool Frame::saveLayout() { return false; }

} // namespace UI
