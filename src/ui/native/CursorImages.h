#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

/// The pictures of the cursors we draw ourselves, compiled in (made by
/// resources/tools/artwork/make_cursor_images.py). Constant data; any thread.
namespace UI::Native::CursorImages {

constexpr int kBitmapSize = 32;
constexpr std::size_t kPlaneBytes = 128;

/// Both planes of a bitmap, the transparent one first.
using Planes = std::array<std::uint8_t, 2 * kPlaneBytes>;

/// Builds a bitmap's planes from the rows that hold its art, one 32-bit word a row with the leftmost
/// pixel in the top bit; the rows below the art are transparent, and white rows left out are black.
constexpr Planes planesFromRows(
    std::initializer_list<std::uint32_t> transparentRows, std::initializer_list<std::uint32_t> whiteRows)
{
    constexpr std::size_t kRowBytes = kBitmapSize / 8;
    Planes planes{};
    for (std::size_t i = 0; i < kPlaneBytes; ++i)
        planes[i] = 0xFF;
    const auto spread = [&](std::initializer_list<std::uint32_t> rows, std::size_t planeStart) {
        std::size_t row = 0;
        for (const std::uint32_t word : rows) {
            for (std::size_t b = 0; b < kRowBytes; ++b)
                planes[planeStart + row * kRowBytes + b] = static_cast<std::uint8_t>(word >> (8 * (kRowBytes - 1 - b)));
            ++row;
        }
    };
    spread(transparentRows, 0);
    spread(whiteRows, kPlaneBytes);
    return planes;
}

/// A 32 x 32 two-plane bitmap: 128 bytes of the transparent plane, then 128 of the white plane.
struct Bitmap {
    const char* name;
    const std::uint8_t* planes;
    int hotX;
    int hotY;
    /// Where a plus or minus sign goes for modes 1 and 2.
    int overlayX;
    int overlayY;
};

/// An RGBA PNG for one mode.
struct Picture {
    const char* name;
    int mode;
    const std::uint8_t* png;
    std::size_t pngBytes;
    int width;
    int height;
    int hotX;
    int hotY;
};

extern const std::array<Bitmap, 8> kBitmaps;
extern const std::array<Picture, 6> kPictures;

} // namespace UI::Native::CursorImages
