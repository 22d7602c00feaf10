#pragma once

// Coefficient records shared by the filter designers and the recursive filters.

namespace DSP {

/// One second-order section, y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2].
/// Every designer leaves a0 at 1.
struct BiquadCoefficients {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a0 = 1.0;
    double a1 = 0.0;
    double a2 = 0.0;

    static constexpr BiquadCoefficients PassThrough() noexcept { return {}; }
    double* data() noexcept { return &b0; }
    const double* data() const noexcept { return &b0; }
};
static_assert(sizeof(BiquadCoefficients) == 6 * sizeof(double));

/// An analog biquad in ascending powers of s (radians per second):
/// H(s) = (n0 + n1 s + n2 s^2) / (d0 + d1 s + d2 s^2).
struct AnalogBiquad {
    double n0 = 0.0;
    double n1 = 0.0;
    double n2 = 0.0;
    double d0 = 0.0;
    double d1 = 0.0;
    double d2 = 0.0;
};
static_assert(sizeof(AnalogBiquad) == 6 * sizeof(double));

/// The rate at which a design lays its frequency grid. When not set, the designer takes its own sample
/// rate and writes it back here.
struct DesignRate {
    double rate = 0.0;
    bool set = false;
};

/// General coefficients of order N are 2N + 2 doubles: b0 ... bN, then a0 ... aN. This writes the
/// pass-through filter of that order (b0 = a0 = 1); nothing for order 0.
void SetPassThrough(double* coefficients, unsigned order) noexcept;

} // namespace DSP
