#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/// The pictures of the cursors we draw ourselves, compiled in (made by
/// resources/tools/artwork/make_cursor_images.py). Constant data; any thread.
namespace UI::Native::CursorImages {

constexpr int kBitmapSize = 32;
constexpr std::size_t kPlaneBytes = 128;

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
