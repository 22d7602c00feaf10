#pragma once

#include <cstdint>

// Window functions of the vector layer: each multiplies n samples in place by w(i), i = 0 ... n-1,
// with t = i / (n - 1). They need n >= 2 (the Kaiser window also accepts 1).

namespace IPP {

void WindowBartlett(uint32_t n, float* x) noexcept;
void WindowHann(uint32_t n, float* x) noexcept;
void WindowHamming(uint32_t n, float* x) noexcept;
/// (alpha + 1)/2 - 0.5 cos(2 pi t) - (alpha/2) cos(4 pi t); alpha = -0.16 is the classic window.
void WindowBlackman(uint32_t n, float* x, float alpha) noexcept;
/// I0(alpha sqrt(a^2 - (i - a)^2)) / I0(alpha a) with a = (n - 1)/2.
void WindowKaiser(uint32_t n, float* x, float alpha) noexcept;

} // namespace IPP
