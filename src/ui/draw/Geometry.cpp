#include "ui/draw/Geometry.h"

#include "base/String.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace UI {

Rect Rect::intersect(const Rect& a, const Rect& b)
{
    Rect r;
    r.left = std::max(a.left, b.left);
    r.top = std::max(a.top, b.top);
    r.right = std::max(std::min(a.right, b.right), r.left - 1);
    r.bottom = std::max(std::min(a.bottom, b.bottom), r.top - 1);
    return r;
}

Rect Rect::united(const Rect& a, const Rect& b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return {std::min(a.left, b.left), std::max(a.right, b.right), std::min(a.top, b.top), std::max(a.bottom, b.bottom)};
}

Rect Rect::scaled(const Rect& rect, float scale)
{
    if (scale == 1.0f)
        return rect;
    if (scale > 1.0f) {
        // Widths of 0 (or less) scale to 0 (or less), so empty stays empty here by construction.
        Rect r;
        r.left = roundHalfAway(static_cast<float>(rect.left) * scale);
        r.right = r.left + roundHalfAway(static_cast<float>(rect.width()) * scale) - 1;
        r.top = roundHalfAway(static_cast<float>(rect.top) * scale);
        r.bottom = r.top + roundHalfAway(static_cast<float>(rect.height()) * scale) - 1;
        return r;
    }
    // Scaling down covers the source generously: the rounded-up far edge is taken as inclusive. On an
    // axis without extent that would invent a pixel, and text that drew nothing would report bounds, so
    // such an axis keeps no extent.
    auto axis = [scale](std::int32_t from, std::int32_t to, std::int32_t& lo, std::int32_t& hi) {
        const auto a = static_cast<std::int32_t>(std::floor(static_cast<float>(from) * scale));
        if (to < from) {
            lo = a;
            hi = a - 1;
            return;
        }
        const auto b = static_cast<std::int32_t>(std::ceil(static_cast<float>(to + 1) * scale));
        lo = std::min(a, b);
        hi = std::max(a, b);
    };
    Rect r;
    axis(rect.left, rect.right, r.left, r.right);
    axis(rect.top, rect.bottom, r.top, r.bottom);
    return r;
}

Rect Rect::fromShortRect(const ShortRect& rect) { return {rect.left, rect.right - 1, rect.top, rect.bottom - 1}; }

ShortRect Rect::toShortRect(const Rect& rect)
{
    ShortRect r;
    r.top = static_cast<std::int16_t>(rect.top);
    r.left = static_cast<std::int16_t>(rect.left);
    r.bottom = static_cast<std::int16_t>(rect.bottom + 1);
    r.right = static_cast<std::int16_t>(rect.right + 1);
    return r;
}

String Rect::toString(const Rect& rect)
{
    return String("[(%1,%2)-(%3,%4) %5x%6]")
        .Arg(rect.left)
        .Arg(rect.top)
        .Arg(rect.right)
        .Arg(rect.bottom)
        .Arg(rect.width())
        .Arg(rect.height());
}

Rect Rect::fromString(const String& text, bool* ok)
{
    if (ok)
        *ok = false;
    if (text.IsEmpty())
        return {};
    int l = 0, t = 0, r = 0, b = 0, w = 0, h = 0;
    if (std::sscanf(text.c_str(), "[(%d,%d)-(%d,%d) %dx%d]", &l, &t, &r, &b, &w, &h) != 6)
        return {};
    if (w != r - l + 1 || h != b - t + 1)
        return {};
    if (ok)
        *ok = true;
    return Rect(Point(l, t), Size(w, h));
}

} // namespace UI
