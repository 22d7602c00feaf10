/*
 * Filters float audio with one IPP state per channel, held in either the double or the single
 * precision vector, never in both. The constructor fixes shape and precision; a shape it cannot
 * run leaves both vectors empty, which HasEffect reports and the other calls check before touching
 * a state. SetCoefficients loads new taps into the existing states, and the block calls all end in
 * processChannel.
 */
#include "dsp/blocks/IIRFilter.h"

#include "dsp/blocks/Vector.h"

#include <algorithm>

namespace DSP {

IIRFilter::IIRFilter(
    unsigned order, const double* coefficients, unsigned sections, unsigned channels, Precision precision)
    : precision_(precision)
    , order_(order)
    , sections_(sections)
    , channels_(channels)
{
    // Sized from the shape alone: order 2 with 3 sections takes 3 * 2 * 3 = 18 values.
    coefficients_.assign(coefficientCount(), 0.0);
    if (coefficients) {
        std::copy(coefficients, coefficients + coefficientCount(), coefficients_.begin());
    } else {
        for (unsigned s = 0; s < sections_; ++s)
            SetPassThrough(coefficients_.data() + size_t{s} * 2 * (order_ + 1), order_);
    }

    const bool direct = sections_ == 1;
    // One section of order 2 satisfies both tests and is set up as direct, since that is asked
    // first. Order 4 with 2 sections satisfies neither and gets no states.
    const bool cascade = order_ == 2 && sections_ >= 1;
    if (order_ == 0 || channels_ == 0 || !(direct || cascade))
        return;

    if (precision_ == Precision::Single) {
        // Filled before the states are made, because each initialisation reads its taps from this
        // array.
        floatCoefficients_.assign(coefficients_.begin(), coefficients_.end());
        floatCascades_.assign(channels_, nullptr);
        for (auto& state : floatCascades_) {
            if (direct)
                IPP::IIRInitFloat(&state, floatCoefficients_.data(), order_, nullptr);
            else
                IPP::IIRInitBiquadFloat(&state, floatCoefficients_.data(), sections_, nullptr);
        }
    } else {
        doubleCascades_.assign(channels_, nullptr);
        for (auto& state : doubleCascades_) {
            if (direct)
                IPP::IIRInitDouble(&state, coefficients_.data(), order_, nullptr);
            else
                IPP::IIRInitBiquadDouble(&state, coefficients_.data(), sections_, nullptr);
        }
    }
}

IIRFilter::~IIRFilter()
{
    for (auto* state : doubleCascades_)
        IPP::IIRFreeDouble(state);
    for (auto* state : floatCascades_)
        IPP::IIRFreeFloat(state);
}

void IIRFilter::SetCoefficients(const double* coefficients, bool keepState)
{
    // Without states the stored coefficients stay untouched too.
    if (!HasEffect())
        return;
    const size_t stride = 2 * (order_ + 1);
    if (coefficients) {
        std::copy(coefficients, coefficients + coefficientCount(), coefficients_.begin());
    } else {
        for (unsigned s = 0; s < sections_; ++s)
            SetPassThrough(coefficients_.data() + s * stride, order_);
    }
    // A section with a0 of 0 cannot be normalised; it stays as given and the others still are.
    for (unsigned s = 0; s < sections_; ++s) {
        double* section = coefficients_.data() + s * stride;
        // For order 2 a section holds six values and a0 is at index 3. It is copied out because
        // the loop below overwrites that element with 1 on its way to a1 and a2.
        const double a0 = section[order_ + 1];
        if (a0 != 0.0)
            for (size_t i = 0; i < stride; ++i)
                section[i] /= a0;
    }
    if (precision_ == Precision::Single) {
        // Needs no resizing: the constructor gave both arrays the same length.
        std::copy(coefficients_.begin(), coefficients_.end(), floatCoefficients_.begin());
        for (auto* state : floatCascades_)
            IPP::IIRSetTapsFloat(state, floatCoefficients_.data());
    } else {
        for (auto* state : doubleCascades_)
            IPP::IIRSetTapsDouble(state, coefficients_.data());
    }
    if (!keepState)
        Reset();
}

void IIRFilter::Reset()
{
    for (auto* state : doubleCascades_)
        IPP::IIRSetDelayLineDouble(state, nullptr);
    for (auto* state : floatCascades_)
        IPP::IIRSetDelayLineFloat(state, nullptr);
}

// Without effect the sample comes back unchanged, whereas the block calls then write nothing and
// leave the output as it was.
float IIRFilter::ProcessSample(float x)
{
    if (!doubleCascades_.empty())
        return static_cast<float>(IPP::IIROneDouble(doubleCascades_[0], x));
    if (!floatCascades_.empty())
        return IPP::IIRStepFloat(floatCascades_[0], x);
    return x;
}

void IIRFilter::processChannel(unsigned channel, unsigned count, const float* in, float* out) noexcept
{
    // The precision decides which vector is indexed, so callers must have checked HasEffect and
    // keep the channel below channels_.
    if (precision_ == Precision::Single) {
        IPP::IIRFloat(count, in, out, floatCascades_[channel]);
        return;
    }
    IPP::IIRFloatThroughDouble(count, in, out, doubleCascades_[channel]);
}

void IIRFilter::ProcessBlock(unsigned count, const float* in, float* out)
{
    if (HasEffect())
        processChannel(0, count, in, out);
}

void IIRFilter::Process(unsigned count, const float* const* in, float* const* out)
{
    if (!HasEffect())
        return;
    for (unsigned c = 0; c < channels_; ++c)
        processChannel(c, count, in[c], out[c]);
}

void IIRFilter::ProcessInPlace(unsigned count, float* buffer) { ProcessBlock(count, buffer, buffer); }

void IIRFilter::ProcessChannelsInPlace(unsigned count, float* const* buffers)
{
    if (!HasEffect())
        return;
    for (unsigned c = 0; c < channels_; ++c)
        processChannel(c, count, buffers[c], buffers[c]);
}

} // namespace DSP
