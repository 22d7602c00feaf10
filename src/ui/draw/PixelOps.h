#pragma once

#include <cstdint>

// The per-pixel arithmetic every pixel routine is written in. Pixels are 0xAARRGGBB words with straight
// alpha. Red and blue travel together under 0x00FF00FF and green under 0x0000FF00; no intermediate sum
// leaves its 16-bit lane. Header-only so the inner loops inline it; safe from any thread.
namespace UI::PixelOps {

inline constexpr std::uint32_t kRedBlueMask = 0x00FF00FFu;
inline constexpr std::uint32_t kGreenMask = 0x0000FF00u;
inline constexpr std::uint32_t kAlphaMask = 0xFF000000u;

constexpr std::uint32_t alphaOf(std::uint32_t p) { return p >> 24; }

/// x*y/255 rounded to nearest, exactly.
constexpr std::uint32_t mul255(std::uint32_t x, std::uint32_t y) { return (x * y + 127u) / 255u; }

/// Blends the colour channels with weight w (1..254) out of 256 and makes the result opaque.
constexpr std::uint32_t blendOpaque(std::uint32_t s, std::uint32_t d, std::uint32_t w)
{
    const std::uint32_t iw = 255u - w;
    const std::uint32_t rb = (((s & kRedBlueMask) * w + (d & kRedBlueMask) * iw + 0x00800080u) >> 8) & kRedBlueMask;
    const std::uint32_t g = (((s & kGreenMask) * w + (d & kGreenMask) * iw + 0x00008000u) >> 8) & kGreenMask;
    return kAlphaMask | rb | g;
}

/// Weight 255 stores the whole source pixel, 0 keeps the destination, anything else blends opaquely.
constexpr std::uint32_t applyOpaque(std::uint32_t s, std::uint32_t d, std::uint32_t w)
{
    return w == 255u ? s : (w == 0u ? d : blendOpaque(s, d, w));
}

/// Straight-alpha source-over onto a destination that may itself be translucent, weight a (1..254).
/// Colour weights are normalised by the resulting alpha; the reciprocal comes from a table so the loop
/// never divides.
std::uint32_t composeOver(std::uint32_t s, std::uint32_t d, std::uint32_t a);

inline std::uint32_t applyOver(std::uint32_t s, std::uint32_t d, std::uint32_t w)
{
    return w == 255u ? s : (w == 0u ? d : composeOver(s, d, w));
}

} // namespace UI::PixelOps
