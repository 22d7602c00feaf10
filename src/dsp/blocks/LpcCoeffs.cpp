/*
 * Turns an autocorrelation into predictor and reflection coefficients in double precision, raising
 * the predictor order by one per pass. The two member vectors are scratch for a single call: Solve
 * refills both, so no result carries over.
 */
#include "dsp/blocks/LpcCoeffs.h"

#include <algorithm>
#include <cmath>

namespace DSP {

LpcCoeffs::~LpcCoeffs() = default;

void LpcCoeffs::Reserve(unsigned order)
{
    current_.reserve(order + 1);
    previous_.reserve(order + 1);
}

void LpcCoeffs::Solve(unsigned order, const float* r, float* lpc, float* reflection, float* error, double lambda)
{
    current_.assign(order + 1, 0.0);
    previous_.assign(order + 1, 0.0);
    // With zero energy the first step could divide 0 by 0, so the trivial predictor 1, 0, 0, ...
    // is written instead.
    if (r[0] == 0.0f) {
        if (lpc) {
            lpc[0] = 1.0f;
            std::fill(lpc + 1, lpc + order + 1, 0.0f);
        }
        if (reflection)
            std::fill(reflection, reflection + order, 0.0f);
        if (error)
            *error = 0.0f;
        return;
    }

    auto& a = previous_;
    auto& next = current_;
    a[0] = 1.0;
    double energy = r[0];
    for (unsigned i = 1; i <= order; ++i) {
        double e = r[i];
        for (unsigned j = 1; j < i; ++j)
            e -= a[j] * r[i - j];
        // The regularisation keeps k below 1 in magnitude when the energy runs out.
        const double k = energy >= 0.0 ? e / (energy + lambda * std::fabs(e)) : e / (energy - lambda * std::fabs(e));
        next[0] = 1.0;
        next[i] = k;
        for (unsigned j = 1; j < i; ++j)
            next[j] = a[j] - k * a[i - j];
        if (reflection)
            reflection[i - 1] = float(k);
        // With r = {1, 0.5} and lambda 0, k is 0.5 and the energy drops to 0.75.
        energy *= 1.0 - k * k;
        // Puts the newest predictor behind `a`, where the next pass and the final copy read it.
        std::swap(a, next);
    }
    if (lpc)
        for (unsigned j = 0; j <= order; ++j)
            lpc[j] = float(a[j]);
    if (error)
        *error = float(energy);
}

} // namespace DSP
