#pragma once

#include "base/String.h"
#include "ui/draw/Bitmap.h"

#include <cstdint>
#include <vector>

namespace UI {

/// Settings of one PNG encoding. The two deflate match settings (`matchDistance` and the four tuning
/// values) are accepted for the optimiser's sake but the system's compression library offers no way to
/// pass them, so they do not change the file.
struct PNGEncodeOptions {
    std::int32_t filter = 5; ///< 0-4 one filter (None, Sub, Up, Average, Paeth), 5 all, above 5 raw flags
    std::int32_t strategy = 0; ///< 0 default, 1 filtered, 2 run-length
    std::int32_t matchDistance = 4096;
    std::int32_t memLevel = 9; ///< 1 to 9
    std::int32_t tuneGoodLength = -1;
    std::int32_t tuneMaxLazy = -1;
    std::int32_t tuneNiceLength = -1;
    std::int32_t tuneMaxChain = -1;
    bool reduceColors = true; ///< write a palette image when the picture allows it
    bool sortPalette = true; ///< palette entries in ascending brightness
};

/// Results of `encodePNG`.
enum PNGEncodeResult : int {
    kPNGWritten = 0,
    kPNGCannotOpen = 1,
    kPNGWriteFailed = 2, ///< set-up failed, the library reported an error, or the file could not be completed
    kPNGCancelled = 3,
};

/// Percentage done; return false to stop.
using PNGProgressFunction = bool (*)(void* data, float percent);

/// Writes `bitmap` as a PNG file at `path` and returns a `PNGEncodeResult`. With `sixteenBit` the colour
/// planes are written as 16-bit RGB (value x 256) without alpha. Otherwise the image is 8-bit RGB or RGBA,
/// or, when `reduceColors` finds at most 256 colours and all-or-nothing transparency, a palette image of
/// the smallest depth with one transparent entry; reduction may recolour the bitmap's fully transparent
/// pixels. With `optimize` the image is encoded about 37 times with different settings, reporting
/// progress, and the smallest successful variant is written last. Calling thread; no shared state.
int encodePNG(const String& path, Bmp::Bitmap& bitmap, bool sixteenBit, bool optimize, PNGProgressFunction progress,
    void* progressData, PNGEncodeOptions options);

/// One 8-bit encoding as `encodePNG` without optimising makes it, into `out` instead of a file (for the
/// clipboard). Returns `kPNGWritten` or `kPNGWriteFailed`; `out` is empty on failure.
int encodePNGBytes(Bmp::Bitmap& bitmap, PNGEncodeOptions options, std::vector<std::uint8_t>& out);

} // namespace UI
