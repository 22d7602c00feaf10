#pragma once

#include <cstdint>
#include <vector>

namespace UI::Bmp {

/// A bitmap of float colour planes on a 0 to 255 scale, one value per pixel and plane, with an optional
/// alpha plane. It is the PNG writer's source: its planes can carry more than 8 bits per channel and the
/// writer may rewrite them while it reduces colours. Not shared between threads.
class Bitmap {
public:
    Bitmap(unsigned width, unsigned height) { resize(width, height, false); }
    virtual ~Bitmap() = default;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    /// Keeps existing values where they still fit (by index); new values are 0. A zero side empties all.
    void resize(unsigned newWidth, unsigned newHeight, bool withAlpha);

    bool hasAlpha() const { return !alphaRows.empty(); }

    std::vector<float*> redRows, greenRows, blueRows, alphaRows; ///< row y starts at value y x width
    std::vector<float> red, green, blue, alpha; ///< width x height values in row order; alpha may be empty
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

} // namespace UI::Bmp
