#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// The composition under the smooth rasterizer's coverage, inline so that the span loops of the shape and
// outline-text renderers do not call out for every pixel. Safe from any thread.
namespace UI::AGGCompose {

inline constexpr unsigned kSourceOver = 3;
inline constexpr unsigned kStraightSourceOver = 26;
inline constexpr unsigned kBoostedCoverage = 27;

// Byte offsets of a pixel word in memory.
inline constexpr int kB = 0, kG = 1, kR = 2, kA = 3;

/// x / 255 rounded to nearest. x / 255 never ends in exactly one half, so adding 127 before the integer
/// division rounds as the floating-point division and rint would.
constexpr unsigned roundDiv255(unsigned x) { return (x + 127u) / 255u; }

/// Operation 3 is premultiplied source-over, 26 straight-alpha source-over, 27 source-over with the
/// coverage boosted over translucent pixels; others leave the pixel. `p` points at blue, green, red,
/// alpha bytes.
inline void composePixel(
    unsigned operation, std::uint8_t* p, unsigned r, unsigned g, unsigned b, unsigned a, unsigned coverage)
{
    if (operation == kSourceOver) {
        // Premultiplied by >> 8, hence opaque white at full coverage comes out 254.
        unsigned pr = (r * a) >> 8, pg = (g * a) >> 8, pb = (b * a) >> 8, pa = a;
        if (coverage < 255) {
            pr = (pr * coverage) >> 8;
            pg = (pg * coverage) >> 8;
            pb = (pb * coverage) >> 8;
            pa = (pa * coverage) >> 8;
        }
        const unsigned keep = 255 - pa;
        p[kR] = static_cast<std::uint8_t>(((p[kR] * keep) >> 8) + pr);
        p[kG] = static_cast<std::uint8_t>(((p[kG] * keep) >> 8) + pg);
        p[kB] = static_cast<std::uint8_t>(((p[kB] * keep) >> 8) + pb);
        const unsigned da = p[kA];
        p[kA] = static_cast<std::uint8_t>(da + pa - ((pa * da + 255) >> 8));
        return;
    }
    if (operation == kStraightSourceOver) {
        const unsigned w = roundDiv255(a * coverage);
        const unsigned da = p[kA];
        if (w == 255 || da == 0) {
            p[kR] = static_cast<std::uint8_t>(r);
            p[kG] = static_cast<std::uint8_t>(g);
            p[kB] = static_cast<std::uint8_t>(b);
            p[kA] = static_cast<std::uint8_t>(w);
            return;
        }
        if (w == 0)
            return;
        if (da == 255) {
            // Over an opaque pixel the destination keeps 255 - w exactly, the weights need no
            // normalising and the pixel stays opaque: the general formula below with m = 1.
            const unsigned keep = 255 - w;
            p[kR] = static_cast<std::uint8_t>((r * w + p[kR] * keep + 128) >> 8);
            p[kG] = static_cast<std::uint8_t>((g * w + p[kG] * keep + 128) >> 8);
            p[kB] = static_cast<std::uint8_t>((b * w + p[kB] * keep + 128) >> 8);
            return;
        }
        const unsigned l = roundDiv255(da * (255 - w));
        const double m = 255.0 / static_cast<double>(w + l);
        const auto ws = static_cast<unsigned>(std::rint(w * m));
        const auto wd = static_cast<unsigned>(std::rint(l * m));
        p[kR] = static_cast<std::uint8_t>(std::min(255u, (r * ws + p[kR] * wd + 128) >> 8));
        p[kG] = static_cast<std::uint8_t>(std::min(255u, (g * ws + p[kG] * wd + 128) >> 8));
        p[kB] = static_cast<std::uint8_t>(std::min(255u, (b * ws + p[kB] * wd + 128) >> 8));
        p[kA] = static_cast<std::uint8_t>(std::rint(255.0 - (255.0 - da) * (255.0 - w) / 255.0));
        return;
    }
    if (operation == kBoostedCoverage) {
        const unsigned w = roundDiv255(a * coverage);
        if (w == 0)
            return;
        const unsigned da = p[kA];
        if (da == 0) {
            p[kR] = static_cast<std::uint8_t>(r);
            p[kG] = static_cast<std::uint8_t>(g);
            p[kB] = static_cast<std::uint8_t>(b);
            p[kA] = static_cast<std::uint8_t>(w);
            return;
        }
        const unsigned boost = static_cast<unsigned>(
            std::clamp(3 * static_cast<int>(w) - static_cast<int>(da), static_cast<int>(w), 255));
        p[kR] = static_cast<std::uint8_t>((p[kR] * (255 - boost) + r * boost + 128) >> 8);
        p[kG] = static_cast<std::uint8_t>((p[kG] * (255 - boost) + g * boost + 128) >> 8);
        p[kB] = static_cast<std::uint8_t>((p[kB] * (255 - boost) + b * boost + 128) >> 8);
        p[kA] = static_cast<std::uint8_t>(std::max(w, da));
    }
    // Other operations are not used by the drawing code and leave the pixel.
}

} // namespace UI::AGGCompose
