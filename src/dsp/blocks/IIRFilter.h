#pragma once

#include "dsp/blocks/BiquadCoefficients.h"
#include "dsp/blocks/IIRCascade.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace DSP {

/// A multichannel recursive filter for float buffers: either one direct-form filter of any order
/// (one section) or a cascade of biquads (order 2, any number of sections). Coefficients use the general
/// layout, b0 ... bN then a0 ... aN per section. The state is kept in double precision unless single
/// precision is asked for. Any other shape, order 0 or no channels make a filter without effect.
///
/// Owned by one processor; the audio thread processes, and coefficients must not change during a
/// block. Processing allocates nothing.
class IIRFilter {
public:
    enum class Precision { Double = 0, Single = 1 };

    IIRFilter(unsigned order, const double* coefficients, unsigned sections, unsigned channels,
        Precision precision = Precision::Double);
    ~IIRFilter();
    IIRFilter(const IIRFilter&) = delete;
    IIRFilter& operator=(const IIRFilter&) = delete;

    /// Loads coefficients into every channel (null: pass-through), normalising each section by its a0.
    /// With keepState the filters run on from their present state, so a parameter move does not click.
    void SetCoefficients(const double* coefficients, bool keepState);
    void Reset();

    /// Channel 0, one sample.
    float ProcessSample(float x);
    /// Channel 0 from in to out, which may be the same buffer.
    void ProcessBlock(unsigned count, const float* in, float* out);
    /// Every channel c from in[c] to out[c].
    void Process(unsigned count, const float* const* in, float* const* out);
    void ProcessInPlace(unsigned count, float* buffer);
    void ProcessChannelsInPlace(unsigned count, float* const* buffers);

    unsigned GetOrder() const noexcept { return order_; }
    unsigned GetSectionCount() const noexcept { return sections_; }
    unsigned GetChannelCount() const noexcept { return channels_; }
    bool HasEffect() const noexcept { return !doubleCascades_.empty() || !floatCascades_.empty(); }
    /// Channel 0's state where the filter runs in double, for a caller that runs it beside other work
    /// with the vector layer's cascades; null otherwise.
    IPP::IIRState_Double* DoubleState() noexcept { return doubleCascades_.empty() ? nullptr : doubleCascades_[0]; }

private:
    void processChannel(unsigned channel, unsigned count, const float* in, float* out) noexcept;
    size_t coefficientCount() const noexcept { return size_t{sections_} * 2 * (order_ + 1); }

    Precision precision_ = Precision::Double;
    std::vector<IPP::IIRState_Double*> doubleCascades_;
    std::vector<IPP::IIRState_Float*> floatCascades_;
    unsigned order_ = 0;
    unsigned sections_ = 0;
    unsigned channels_ = 0;
    std::vector<double> coefficients_;
    std::vector<float> floatCoefficients_;
};

} // namespace DSP
