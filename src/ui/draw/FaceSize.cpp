/*
 * Sets a size on a FreeType face unless the active size object already holds the same request.
 * Both entry points pack their request into one 64-bit word, and apply runs the library call only
 * when the stored word differs. Activation comes first, because the library's setters change
 * whichever size is active.
 */
#include "ui/draw/FaceSize.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H

#include <cstdint>

namespace UI::FaceSize {

namespace {

constexpr std::uint64_t kPixelRequest = std::uint64_t{1} << 63;

// The size object's free client field holds its request, packed; 0 means unknown.
template <typename Set> bool apply(FT_Face face, FT_Size size, std::uint64_t request, Set set)
{
    if (!face)
        return false;
    if (size && face->size != size && FT_Activate_Size(size) != 0)
        return false;
    FT_Size active = face->size;
    if (!active)
        return false;
    if (reinterpret_cast<std::uintptr_t>(active->generic.data) == request)
        return true;
    if (set() != 0) {
        // After a failed call the size is in doubt, so the memory is wiped and the next request
        // runs the call again.
        active->generic.data = nullptr;
        return false;
    }
    active->generic.data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(request));
    return true;
}

} // namespace

bool useCharSize(FT_FaceRec_* face, FT_SizeRec_* size, long height26, unsigned dpi)
{
    // Height 768 at 108 dpi packs as 768 in the upper word and 109 in the lower; the added 1 keeps
    // a request of two zeros from looking like the unknown value 0.
    const std::uint64_t request = ((static_cast<std::uint64_t>(height26) & 0x7FFFFFFFu) << 32) | (dpi + 1u);
    return apply(face, size, request, [&] { return FT_Set_Char_Size(face, 0, height26, dpi, dpi); });
}

bool usePixelSizes(FT_FaceRec_* face, FT_SizeRec_* size, unsigned widthPx, unsigned heightPx)
{
    const std::uint64_t request
        = kPixelRequest | ((static_cast<std::uint64_t>(widthPx) & 0x7FFFFFFFu) << 32) | (heightPx + 1u);
    return apply(face, size, request, [&] { return FT_Set_Pixel_Sizes(face, widthPx, heightPx); });
}

} // namespace UI::FaceSize
