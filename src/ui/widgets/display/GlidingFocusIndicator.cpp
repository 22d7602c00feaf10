#include "ui/widgets/display/GlidingFocusIndicator.h"

#include "ui/core/Frame.h"

namespace UI {

GlidingFocusIndicator::GlidingFocusIndicator(Frame* frame, Window* parent)
    : FocusIndicator(frame, parent)
{
}

// The handler drops a deleted window's animations itself; the completion is never called then.
GlidingFocusIndicator::~GlidingFocusIndicator() = default;

AnimationHandler* GlidingFocusIndicator::animations() const
{
    return getFrame() ? getFrame()->getAnimationHandler() : nullptr;
}

void GlidingFocusIndicator::showAround(const Rect& rect, int style, bool immediate)
{
    // Ending the glide here leaves the ring where it is, so the next glide starts from that spot.
    endGlide();
    if (style != getStyle()) {
        setStyle(style);
        setRect(rect);
        return;
    }
    AnimationHandler* handler = animations();
    if (immediate || !handler || !handler->getAnimationsEnabled() || !handler->getAnimateFocusIndicator()) {
        setRect(rect);
        return;
    }
    gliding_ = true;
    glideId_ = handler->animateBounds(
        {}, this, kGlideMs, getRect(), rect, 0, AnimationCompletion([this] { onGlideDone(); }));
    // A glide that could not start has already been applied and completed.
    if (glideId_ == 0)
        gliding_ = false;
}

void GlidingFocusIndicator::endGlide()
{
    if (!gliding_)
        return;
    const AnimationHandler::Id id = glideId_;
    gliding_ = false;
    glideId_ = 0;
    if (AnimationHandler* handler = animations())
        handler->finish(id);
}

void GlidingFocusIndicator::onGlideDone()
{
    gliding_ = false;
    glideId_ = 0;
}

void GlidingFocusIndicator::draw(DrawContext&) { }

} // namespace UI
