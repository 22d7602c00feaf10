#pragma once

#include "ui/draw/Geometry.h"

#include <cstdint>

// Flat shapes drawn straight into 32-bit pixels. Every function takes the destination's first pixel,
// its stride and a clip in device pixels that the caller guarantees lies inside the buffer; nothing
// outside the clip is read or written. Colours are pixel words, alpha a separate 0..255. Reentrant,
// no allocation; the caller's thread.
namespace UI {

/// Alpha 255 stores the colour word; lower alphas darken the target and add the weighted colour with
/// saturation (alpha 0 keeps the colour channels and only makes the pixels opaque).
void fillRectPixels(
    std::uint32_t* pixels, int stride, const Rect& clip, const Rect& rect, std::uint32_t colour, std::uint8_t alpha);
/// One-pixel outline; an edge that lies outside the clip is not drawn.
void frameRectPixels(
    std::uint32_t* pixels, int stride, const Rect& clip, const Rect& rect, std::uint32_t colour, std::uint8_t alpha);
/// A band of width `radius` with smooth quarter-disc corners; with `fillCentre` the middle too.
void fillRoundRectPixels(std::uint32_t* pixels, int stride, const Rect& clip, const Rect& rect, int radius,
    bool fillCentre, std::uint32_t colour, std::uint8_t alpha);
/// Straight edges `thickness` pixels wide joined by one-pixel smooth arcs; radius 0 draws nothing.
void frameRoundRectPixels(std::uint32_t* pixels, int stride, const Rect& clip, const Rect& rect, int radius,
    int thickness, std::uint32_t colour, std::uint8_t alpha);

enum class LineMode { Solid = 0, Antialiased = 1 };

/// Both end points included.
void drawLinePixels(std::uint32_t* pixels, int stride, const Rect& clip, int x0, int y0, int x1, int y1,
    std::uint32_t colour, std::uint8_t alpha, LineMode mode);
void drawSolidLinePixels(std::uint32_t* pixels, int stride, const Rect& clip, int x0, int y0, int x1, int y1,
    std::uint32_t colour, std::uint8_t alpha);
void drawSmoothLinePixels(std::uint32_t* pixels, int stride, const Rect& clip, int x0, int y0, int x1, int y1,
    std::uint32_t colour, std::uint8_t alpha);

} // namespace UI
