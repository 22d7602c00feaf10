#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"
#include "ui/core/EnumPropertyTypes.h"
#include "ui/draw/Geometry.h"

#include <cstdint>

namespace UI {

class DrawContext;
class Window;

/// Paints a thin border of one of six styles around a rectangle, for widgets that draw their own frame
/// (edit fields, push buttons, scroll views). Not a window: its owner keeps it, updates its rectangle on
/// layout and calls `draw` from its own draw operation. The opacity comes from the owner's drawing alpha;
/// the colour may follow a named palette colour of the owner's canvas. Main thread only.
class Borders {
public:
    using BorderStyle = UI::BorderStyle;

    /// The rectangle defaults to (0, 99, 0, 99). A colour name the palette knows wins over `colour`. The
    /// first border made in a canvas registers the "Border Style" property type there.
    Borders(Window* owner, BorderStyle style, const checked_value<unsigned>& colour = {},
        const checked_value<Rect>& rect = {}, const checked_value<String>& colourName = {});
    virtual ~Borders() = default;
    Borders(const Borders&) = delete;
    Borders& operator=(const Borders&) = delete;

    /// Paints in the owner's drawing coordinates; nothing while the colour is unset.
    virtual void draw(DrawContext& context);
    /// Takes the named palette colour again, when there is a name and the palette holds it.
    virtual void refreshColor();

    // None of these redraws: the owner invalidates itself.
    void setRect(const Rect& rect) { rect_ = rect; }
    void setStyle(BorderStyle style) { style_ = style; }
    /// Keeps the colour name, so that `refreshColor` can bring the palette colour back.
    void setColor(const checked_value<unsigned>& colour) { colour_ = colour; }

    const Rect& getRect() const { return rect_; }
    BorderStyle getStyle() const { return style_; }
    const checked_value<unsigned>& getColor() const { return colour_; }

private:
    /// The alpha of a line drawn at `weight` out of 255 (255 is full weight), through the owner's alpha.
    std::uint8_t weightedAlpha(unsigned weight) const;
    std::uint8_t ownerAlpha() const;

    Window* owner_ = nullptr;
    Rect rect_{0, 99, 0, 99};
    checked_value<unsigned> colour_;
    BorderStyle style_ = BorderStyle::None;
    checked_value<String> colourName_;
};

} // namespace UI
