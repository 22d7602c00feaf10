#pragma once

#include "ui/core/AnimationHandler.h"
#include "ui/core/FocusIndicator.h"

namespace UI {

/// The toolkit's focus indicator: an empty window that the frame keeps over the focused window's focus
/// rectangle while the keyboard is in use. It glides to each new rectangle in 125 ms on the frame's animation
/// handler, and jumps when the focus style changes, when asked to, or when the frame animates no focus moves.
/// It paints nothing: a product that wants a visible ring draws it in its own indicator. Main thread only.
class GlidingFocusIndicator : public FocusIndicator {
public:
    static constexpr std::uint32_t kGlideMs = 125;

    GlidingFocusIndicator(Frame* frame, Window* parent);
    ~GlidingFocusIndicator() override;

    void showAround(const Rect& rect, int style, bool immediate) override;
    void endGlide() override;

    bool isGliding() const { return gliding_; }

    void draw(DrawContext& context) override;

private:
    void onGlideDone();
    AnimationHandler* animations() const;

    AnimationHandler::Id glideId_ = 0;
    bool gliding_ = false;
};

} // namespace UI
