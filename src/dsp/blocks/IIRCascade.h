#pragma once

// Recursive filter cascades of the vector layer, in double and single precision. Every section is a
// transposed direct form II of a given order; several sections run in series. The state records are
// made by an init function that writes the new record through an out pointer (left untouched on
// invalid arguments) and are destroyed by the matching free function, which accepts null.
// A state belongs to one thread at a time; filtering does not allocate.

#include <cstdint>
#include <vector>

namespace IPP {

template <typename T> struct IIRState {
    uint32_t order = 0;
    uint32_t sections = 1;
    /// Per section: b0 ... b_order, then a0 ... a_order. a0 is never read while filtering.
    std::vector<T> taps;
    /// Per section: its `order` delay elements.
    std::vector<T> delay;
};
using IIRState_Double = IIRState<double>;
using IIRState_Float = IIRState<float>;

/// One filter of arbitrary order; the taps are divided by a0 (taps[order + 1]).
void IIRInitDouble(IIRState_Double** state, const double* taps, uint32_t order, const double* initialDelay);
void IIRInitFloat(IIRState_Float** state, const float* taps, uint32_t order, const float* initialDelay);
/// A cascade of biquads {b0, b1, b2, a0, a1, a2} per section. Every tap is divided by the first
/// section's a0, so callers pass sections that share it.
void IIRInitBiquadDouble(IIRState_Double** state, const double* taps, uint32_t sections, const double* initialDelay);
void IIRInitBiquadFloat(IIRState_Float** state, const float* taps, uint32_t sections, const float* initialDelay);

/// Replaces all taps as given, without normalising.
void IIRSetTapsDouble(IIRState_Double* state, const double* taps) noexcept;
void IIRSetTapsFloat(IIRState_Float* state, const float* taps) noexcept;
/// Copies the delay line, or clears it for null.
void IIRSetDelayLineDouble(IIRState_Double* state, const double* delay) noexcept;
void IIRSetDelayLineFloat(IIRState_Float* state, const float* delay) noexcept;

double IIROneDouble(IIRState_Double* state, double x) noexcept;
void IIRInPlaceDouble(uint32_t n, double* x, IIRState_Double* state) noexcept;
void IIRInPlaceFloat(uint32_t n, float* x, IIRState_Float* state) noexcept;
void IIRFloat(uint32_t n, const float* src, float* dst, IIRState_Float* state) noexcept;
/// Float samples through a double cascade, src and dst possibly the same: each sample is widened, filtered
/// and rounded back as it passes, so the result is that of converting, filtering and converting the
/// block in three passes, without a buffer of doubles.
void IIRFloatThroughDouble(uint32_t n, const float* src, float* dst, IIRState_Double* state) noexcept;
/// IIRFloatThroughDouble of `n` (at least 2) samples through `first`, a cascade of two biquads, each output
/// then offset by `offsets[i]` into `dst` (src and dst possibly the same); and in the same pass
/// IIRFloatThroughDouble through `second`, one biquad, of the `ahead` samples at `chain` followed by the
/// first `fed` (at most `n`) outputs written to dst, into `chain` from its start. The bits are those of
/// the three passes one after another.
void IIRTwoBiquadsThenBiquadFloatThroughDouble(uint32_t n, const float* src, const float* offsets, float* dst,
    IIRState_Double* first, float* chain, uint32_t ahead, uint32_t fed, IIRState_Double* second) noexcept;
/// The general one-sample step of the float cascade.
float IIRStepFloat(IIRState_Float* state, float x) noexcept;

void IIRFreeDouble(IIRState_Double* state) noexcept;
void IIRFreeFloat(IIRState_Float* state) noexcept;

} // namespace IPP
