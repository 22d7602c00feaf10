/*
 * Fills a caller's flat coefficient array with a filter that returns its input unchanged.
 */
#include "dsp/blocks/BiquadCoefficients.h"

#include <algorithm>

namespace DSP {

void SetPassThrough(double* coefficients, unsigned order) noexcept
{
    if (order == 0 || !coefficients)
        return;
    std::fill(coefficients, coefficients + 2 * order + 2, 0.0);
    coefficients[0] = 1.0;
    // For order 2 this is index 3.
    coefficients[order + 1] = 1.0;
}

} // namespace DSP
