#pragma once

#include <cstdint>

class String;

namespace UI {

/// Half away from zero: the rounding every scaled coordinate, size and interpolated value uses, so that
/// drawing, hit testing and animation agree on where a fractional pixel lands.
constexpr std::int32_t roundHalfAway(float v) { return static_cast<std::int32_t>(v >= 0.0f ? v + 0.5f : v - 0.5f); }

/// A position in pixels (mouse points, absolute window positions, view offsets). Plain value.
struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;

    constexpr Point() = default;
    constexpr Point(std::int32_t x_, std::int32_t y_)
        : x(x_)
        , y(y_)
    {
    }
    friend constexpr bool operator==(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }
    friend constexpr bool operator!=(const Point& a, const Point& b) { return !(a == b); }
};

/// A width and height in pixels. Plain value.
struct Size {
    std::int32_t width = 0;
    std::int32_t height = 0;

    constexpr Size() = default;
    constexpr Size(std::int32_t w, std::int32_t h)
        : width(w)
        , height(h)
    {
    }
    friend constexpr bool operator==(const Size& a, const Size& b)
    {
        return a.width == b.width && a.height == b.height;
    }
    friend constexpr bool operator!=(const Size& a, const Size& b) { return !(a == b); }
};

/// The host's editor rectangle: 16-bit, ordered top, left, bottom, right, with bottom and right one past
/// the last row and column.
struct ShortRect {
    std::int16_t top = 0;
    std::int16_t left = 0;
    std::int16_t bottom = 0;
    std::int16_t right = 0;
};

/// An area of pixels whose four edges are all inclusive: it covers columns left..right and rows
/// top..bottom. The default value (0, -1, 0, -1) has no area and stands for "no rectangle". Any thread;
/// it is a plain value.
struct Rect {
    std::int32_t left = 0;
    std::int32_t right = -1;
    std::int32_t top = 0;
    std::int32_t bottom = -1;

    constexpr Rect() = default;
    constexpr Rect(std::int32_t l, std::int32_t r, std::int32_t t, std::int32_t b)
        : left(l)
        , right(r)
        , top(t)
        , bottom(b)
    {
    }
    constexpr Rect(Point origin, Size size)
        : left(origin.x)
        , right(origin.x + size.width - 1)
        , top(origin.y)
        , bottom(origin.y + size.height - 1)
    {
    }

    constexpr std::int32_t width() const { return right - left + 1; }
    constexpr std::int32_t height() const { return bottom - top + 1; }
    constexpr Size size() const { return {width(), height()}; }
    constexpr Point topLeft() const { return {left, top}; }
    /// True when a width or height is 0 or less.
    constexpr bool isEmpty() const { return right < left || bottom < top; }
    constexpr bool contains(Point p) const { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; }
    constexpr Rect translated(Point by) const { return {left + by.x, right + by.x, top + by.y, bottom + by.y}; }

    friend constexpr bool operator==(const Rect& a, const Rect& b)
    {
        return a.left == b.left && a.right == b.right && a.top == b.top && a.bottom == b.bottom;
    }
    friend constexpr bool operator!=(const Rect& a, const Rect& b) { return !(a == b); }

    /// The common part. Disjoint rectangles give width or height 0 (never negative) at the larger left
    /// and top, so callers test the area rather than rely on a marker.
    static Rect intersect(const Rect& a, const Rect& b);
    /// The smallest rectangle holding both; an empty operand is ignored (a empty gives b as it is).
    static Rect united(const Rect& a, const Rect& b);
    /// Converts to device pixels (scale above 1) or down to a covering rectangle (below 1). An empty
    /// rectangle stays empty at every scale.
    static Rect scaled(const Rect& rect, float scale);
    static Rect fromShortRect(const ShortRect& rect);
    static ShortRect toShortRect(const Rect& rect);
    /// "[(left,top)-(right,bottom) WxH]", the form saved with window geometry.
    static String toString(const Rect& rect);
    /// Reads `toString`'s form; anything else, or sizes that disagree with the corners, gives the
    /// default rectangle and clears the flag.
    static Rect fromString(const String& text, bool* ok = nullptr);
};

} // namespace UI
