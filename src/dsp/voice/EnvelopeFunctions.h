#pragma once

#include <bit>
#include <cstdint>

namespace DSP::EnvelopeFunctions {

/// A straight segment: value(x) = x over the segment's fraction 0 to 1.
template <typename T> struct Linear {
    T operator()(T x) const { return x; }
};

/// An exponential segment (1 - e^(kx)) * scale, made from a fast exponential that writes the
/// exponent straight into a float's bits; k = 0 makes it linear. `n` is kept beside `scale`, which
/// the envelopes set to 1 / n.
template <typename T> struct VariableExp {
    T k = 0;
    T n = 1;
    T scale = 1;

    /// e^y to within a few percent: 2^23 / ln 2 scales y into the exponent field, 127 * 2^23 is the bias.
    static T FastExp(T y)
    {
        const std::int32_t bits = static_cast<std::int32_t>(y * T(12102203) + T(1065353216));
        return static_cast<T>(std::bit_cast<float>(bits));
    }

    T operator()(T x) const
    {
        if (k == T(0))
            return x;
        return (T(1) - FastExp(k * x)) * scale;
    }
};

} // namespace DSP::EnvelopeFunctions
