#pragma once

#include "base/CheckedValue.h"
#include "ui/core/Window.h"

namespace UI {

/// A passive one-pixel line from the top-left to the bottom-right corner of its rectangle, in its "Color":
/// horizontal in a window one pixel high, vertical in one a pixel wide. A palette colour name, when given,
/// overrides the colour (and its alpha) whenever the style is reloaded. Takes no input. Main thread only.
class Line : public Window {
public:
    /// Without a rectangle the line is 100 x 100 at (0, 0).
    Line(Frame* frame, Window* parent, String name, DynamicLayout layout, const checked_value<Rect>& rect,
        const checked_value<unsigned>& colour, const checked_value<String>& paletteColorName);

    /// Tells toolkit code that asks that this window is a line.
    virtual bool lineQuery() { return true; }

    void draw(DrawContext& context) override;
    void reloadStyle() override;
    bool isAdjustable() override { return true; }

private:
    checked_value<String> paletteColorName_;
};

} // namespace UI
