#pragma once

#include <vector>

namespace DSP {

/// Linear-prediction and reflection coefficients from an autocorrelation by the Levinson-Durbin
/// recursion, with a small regularisation of every step. Reserve once; Solve then stays within the
/// reserved room. One thread at a time.
class LpcCoeffs {
public:
    LpcCoeffs() = default;
    virtual ~LpcCoeffs();

    void Reserve(unsigned order);
    /// r: order + 1 autocorrelation values. lpc (order + 1 values, lpc[0] = 1, then the predictor
    /// coefficients of x[n] ~ sum lpc[j] x[n - j]), reflection (order values) and error may be null.
    void Solve(unsigned order, const float* r, float* lpc, float* reflection, float* error, double lambda);

private:
    std::vector<double> current_;
    std::vector<double> previous_;
};

} // namespace DSP
