#pragma once

#include "base/CheckedValue.h"
#include "ui/draw/Geometry.h"

#include <cstdint>
#include <memory>

namespace UI {

/// The toolkit's bitmap: rows of 32-bit words 0xAARRGGBB (bytes in memory blue, green, red, alpha),
/// straight alpha, row 0 at the top, with the device-pixel scale it was made for. Decoded images,
/// rendered text, snapshots and screenshots are all held in one, usually through a shared pointer.
/// Main thread, like the rest of the drawing code; a buffer has no locking of its own.
class DIBits {
public:
    /// An empty buffer: no pixels, width and height -1.
    DIBits() = default;
    /// Deep copy: a new array of height x stride words.
    DIBits(const DIBits& other);
    DIBits& operator=(const DIBits& other);
    ~DIBits();

    /// A width x height buffer at scale 1 with stride = width. A valid fill sets every word; otherwise the
    /// content is undefined and the caller writes every pixel. A negative side gives an empty buffer.
    static std::shared_ptr<DIBits> create(Size size, checked_value<unsigned> fill);
    std::shared_ptr<DIBits> clone() const;

    /// Takes ownership of an array made with new[]; the caller then sets width, height and stride.
    void setPixels(std::uint32_t* pixels);

    float getScaleFactor() const { return scaleFactor; }
    void setScaleFactor(float scale) { scaleFactor = scale; }

    /// (0, width - 1, 0, height - 1), in pixels.
    Rect getBounds() const { return {0, width - 1, 0, height - 1}; }
    /// The bounds in logical units: each side times 1 / scale, rounded half away from zero.
    Rect getScaledBounds() const;
    float getLogicalWidth() const { return static_cast<float>(width) / scaleFactor; }
    float getLogicalHeight() const { return static_cast<float>(height) / scaleFactor; }

    /// Replaces red, green and blue by the colour's and keeps the alpha, scaled by the colour's alpha when
    /// asked. Used to colour monochrome artwork.
    void tint(std::uint32_t colour, bool useColourAlpha);
    DIBits tintedCopy(std::uint32_t colour, bool useColourAlpha) const;

    std::uint32_t* row(int y) { return pixels + static_cast<std::ptrdiff_t>(y) * stride; }
    const std::uint32_t* row(int y) const { return pixels + static_cast<std::ptrdiff_t>(y) * stride; }

    // Plain fields: the pixel routines walk them directly.
    std::uint32_t* pixels = nullptr; ///< owned, height x stride words
    int stride = 0; ///< words per row
    int width = -1;
    int height = -1;
    bool hasAlpha = false; ///< some pixel is not opaque, so blits must composite
    float scaleFactor = 1.0f;
};

} // namespace UI
