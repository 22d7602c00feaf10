#pragma once

#include <cstdint>

namespace DSP {

enum class KaiserNormalisation : int {
    UnitRms = 0, ///< the window's root-mean-square becomes 1
    UnitMean = 1, ///< its mean becomes 1
    None = 2,
};

/// Multiplies n values (at least 2) in place by a Kaiser window of the given beta, optionally normalised.
/// Used on tap and frame arrays while filters and analysers are designed; any thread.
void KaiserWindow(float* values, uint32_t n, KaiserNormalisation mode, double beta) noexcept;

/// The modified Bessel function I0 by a rational approximation: accurate to double rounding up to x = 15,
/// which covers the betas windows use; its error grows quickly beyond.
double BesselI0(double x) noexcept;

} // namespace DSP
