#pragma once

// For the platform's X11 sources only: the one way we put back-buffer pixels on an X11 drawable and read
// them back. Both the plain pixel window and the window system's windows use it.

#include "platform/PixelSurface.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <vector>

namespace Platform {

/// The depth of the visual that our pixel words match as they lie in memory.
constexpr int kX11PixelDepth = 24;

/// The display's 24-bit true-colour visual with red, green and blue where the back buffer keeps them;
/// false when the display has none (the words would need converting).
bool findX11PixelVisual(Display* display, int screen, XVisualInfo& info);

/// Fills an image header that describes the block's memory as it lies (no copy); false when Xlib refuses it.
bool describeX11Pixels(const PixelBlock& block, XImage& image);

/// Puts the span of the block (already cut to block and drawable) on the drawable as it lies in memory:
/// no conversion and no copy on our side. False when the server refused it.
bool putX11Pixels(Display* display, Drawable drawable, GC gc, const PixelBlock& block, const PixelSpan& span);

/// Reads (x, y, width, height) of a drawable as 0xFFRRGGBB words; the rectangle was checked by the caller.
bool readX11Pixels(
    Display* display, Drawable drawable, int x, int y, int width, int height, std::vector<std::uint32_t>& out);

} // namespace Platform
