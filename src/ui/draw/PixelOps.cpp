#include "ui/draw/PixelOps.h"

#include <array>
#include <cmath>

namespace UI::PixelOps {

namespace {

// 255 / n for every sum of source and covered destination weights (1 to 509), formed once so that the
// per-pixel path multiplies instead of dividing; the values equal the single-precision quotients.
struct ReciprocalTable {
    std::array<float, 512> values{};
    ReciprocalTable()
    {
        values[0] = 0.0f;
        for (unsigned n = 1; n < values.size(); ++n)
            values[n] = 255.0f / static_cast<float>(n);
    }
};

const ReciprocalTable kReciprocals;

// Rounds to nearest with ties to even, as the default floating-point mode does.
std::uint32_t roundEven(float v) { return static_cast<std::uint32_t>(std::nearbyint(v)); }

std::uint32_t channel(std::uint32_t p, int shift) { return (p >> shift) & 0xFFu; }

} // namespace

std::uint32_t composeOver(std::uint32_t s, std::uint32_t d, std::uint32_t a)
{
    const std::uint32_t dA = alphaOf(d);
    const std::uint32_t c = mul255(255u - a, dA);
    const float x = kReciprocals.values[a + c];
    const std::uint32_t wd = roundEven(static_cast<float>(c) * x);
    const std::uint32_t ws = roundEven(static_cast<float>(a) * x);
    std::uint32_t out = (255u - mul255(255u - dA, 255u - a)) << 24;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= (((channel(d, shift) * wd + channel(s, shift) * ws + 128u) >> 8) & 0xFFu) << shift;
    return out;
}

} // namespace UI::PixelOps
