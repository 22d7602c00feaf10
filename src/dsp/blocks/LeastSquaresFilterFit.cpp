/*
 * Turns a magnitude target into an impulse response, fits the feedback coefficients to its tail by
 * least squares, then derives the numerator so that the filter reproduces the first order + 1
 * samples.
 */
#include "dsp/blocks/LeastSquaresFilterFit.h"

#include "dsp/blocks/BiquadCoefficients.h"
#include "dsp/blocks/Fir.h"

#include <Eigen/Dense>

#include <algorithm>
#include <vector>

namespace DSP {

void LeastSquaresFilterFit(
    const float* target, unsigned order, unsigned length, double* output, unsigned fftSize, Fir* designer, float beta)
{
    constexpr unsigned kDefaultFftSize = 1u << 18;
    const unsigned transformSize = fftSize == 0 ? kDefaultFftSize : std::max(fftSize, length);

    std::vector<float> impulse(length, 0.0f);
    if (designer) {
        designer->DesignMinimumPhase(target, length, impulse.data(), transformSize, beta);
    } else {
        Fir temporary(length, transformSize);
        temporary.DesignMinimumPhase(target, length, impulse.data(), transformSize, beta);
    }

    // Too short an impulse leaves no equation to solve.
    if (length < order + 3) {
        // The unsigned row count below would otherwise be 0 or wrap round to a huge number.
        SetPassThrough(output, order);
        return;
    }

    // Linear prediction: every sample from the order samples before it.
    const unsigned rows = length - order - 2;
    // Rows start where the numerator no longer contributes: with order 2, row 0 predicts sample 3
    // from samples 2 and 1.
    Eigen::MatrixXd past(rows, order);
    Eigen::VectorXd next(rows);
    for (unsigned i = 0; i < rows; ++i) {
        for (unsigned k = 0; k < order; ++k)
            past(i, k) = impulse[i + order - k];
        next(i) = impulse[i + order + 1];
    }
    // The SVD also copes with dependent columns; an impulse that is zero after its first sample
    // gives a zero predictor.
    const Eigen::BDCSVD<Eigen::MatrixXd> svd(past, Eigen::ComputeThinU | Eigen::ComputeThinV);
    const Eigen::VectorXd predictor = svd.solve(next);

    double* b = output;
    double* a = output + order + 1;
    a[0] = 1.0;
    // The sign flips because the prediction moves to the output's side of the difference equation.
    for (unsigned k = 1; k <= order; ++k)
        a[k] = -predictor(k - 1);
    // The numerator is the head of the impulse filtered by the denominator.
    for (unsigned i = 0; i <= order; ++i) {
        double sum = impulse[i];
        for (unsigned k = 1; k <= i; ++k)
            sum -= predictor(k - 1) * impulse[i - k];
        b[i] = sum;
    }
}

} // namespace DSP
