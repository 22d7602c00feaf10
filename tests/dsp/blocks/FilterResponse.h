#pragma once

// Frequency responses of digital and analog filters, evaluated directly from their coefficients.

#include "dsp/blocks/BiquadCoefficients.h"

#include <cmath>
#include <complex>

namespace FilterResponse {

/// Magnitude of b0..bN over a0..aN at frequencyHz.
inline double Magnitude(const double* coefficients, unsigned order, double frequencyHz, double sampleRate)
{
    const std::complex<double> zInv = std::polar(1.0, -2.0 * M_PI * frequencyHz / sampleRate);
    std::complex<double> num = 0.0, den = 0.0, power = 1.0;
    for (unsigned k = 0; k <= order; ++k) {
        num += coefficients[k] * power;
        den += coefficients[order + 1 + k] * power;
        power *= zInv;
    }
    return std::abs(num / den);
}

inline double MagnitudeDb(const DSP::BiquadCoefficients& c, double frequencyHz, double sampleRate)
{
    return 20.0 * std::log10(Magnitude(c.data(), 2, frequencyHz, sampleRate));
}

inline double MagnitudeDb(
    const DSP::BiquadCoefficients* sections, unsigned count, double frequencyHz, double sampleRate)
{
    double db = 0.0;
    for (unsigned i = 0; i < count; ++i)
        db += MagnitudeDb(sections[i], frequencyHz, sampleRate);
    return db;
}

/// Geometric steps from lowHz to highHz, both included.
template <typename F> void ForEachFrequency(double lowHz, double highHz, unsigned steps, F&& f)
{
    for (unsigned i = 0; i <= steps; ++i)
        f(lowHz * std::pow(highHz / lowHz, double(i) / steps));
}

} // namespace FilterResponse
