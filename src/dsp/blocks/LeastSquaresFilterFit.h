#pragma once

class Fir;

namespace DSP {

/// Fits a recursive filter of the given order to a long magnitude target: the target's minimum-phase
/// impulse (length taps) is modelled by linear prediction, solved in the least-squares sense.
/// target: length/2 + 1 linear magnitudes from 0 Hz to half the sample rate. output: 2 x order + 2
/// doubles, b0 ... b_order then a0 = 1, a1 ... a_order. fftSize 0 means 2^18; designer, when given, is
/// prepared for (length, fftSize); beta is the Kaiser parameter of the impulse's taper.
/// A start-up cost: large transforms and an SVD. Not for the audio thread.
void LeastSquaresFilterFit(
    const float* target, unsigned order, unsigned length, double* output, unsigned fftSize, Fir* designer, float beta);

} // namespace DSP
