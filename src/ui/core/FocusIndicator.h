#pragma once

#include "ui/core/Window.h"

namespace UI {

/// The ring a frame shows around the focused window while the keyboard is in use. The frame makes it at
/// construction through the canvas's window creators, keeps it topmost and drives it; the drawing and the
/// glide between rectangles are the implementation's. Main thread.
class FocusIndicator : public Window {
public:
    FocusIndicator(Frame* frame, Window* parent, String name = String("FocusIndicator"))
        : Window(frame, parent, std::move(name))
    {
        setDynamicLayout(DynamicLayout::Internal);
    }

    /// Moves to the rectangle (frame coordinates): jumps when the style changes, when `immediate`, or when
    /// gliding is switched off; glides otherwise.
    virtual void showAround(const Rect& rect, int style, bool immediate) = 0;
    /// Ends a glide that is still running.
    virtual void endGlide() { }
    /// Lets an indicator enlarge or shrink the focus rectangle it is given.
    virtual Rect adjustFocusRect(const Rect& rect) { return rect; }

    int getStyle() const { return style_; }
    void setStyle(int style) { style_ = style; }

private:
    int style_ = 0;
};

} // namespace UI
