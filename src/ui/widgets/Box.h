#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"
#include "ui/core/Window.h"

namespace UI {

/// A rectangle filled with one colour, or outlined in it: backgrounds, frames and colour swatches. The
/// colour lives in the window's "Color" property; a palette colour name, when given, sets both that
/// colour and the window's local alpha each time the style is reloaded. Main thread only.
class Box : public Window {
public:
    /// Without a rectangle the box keeps its position and measures 100 x 100.
    Box(Frame* frame, Window* parent, String name, bool outline, DynamicLayout layout,
        const checked_value<unsigned>& colour = {}, const checked_value<Rect>& rect = {},
        const checked_value<String>& colourName = {});

    bool isFilled() const { return filled_; }
    void draw(DrawContext& context) override;
    void reloadStyle() override;

private:
    bool filled_ = true;
    checked_value<String> colourName_;
};

} // namespace UI
