#pragma once

#include "dsp/blocks/MultichannelBufferView.h"
#include "dsp/blocks/PolyphaseTable.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace DSP {

/// Reads signals at fractional positions through a polyphase windowed-sinc table: pitch-shifted grains
/// and wavetables, decimated waveform views, converted impulses. Inputs are circular buffers. Init
/// builds the table (allocates, off the audio path); reads never allocate. The owner sets the phase
/// count before Init. A table must not be rebuilt while another thread reads it.
class Resampler {
public:
    /// Phase count of the next Init.
    int32_t phaseCount = 256;

    /// Builds the table for reading a signal of rateIn at rateOut, with `crossings` zero crossings of
    /// the sinc on each side. `direct` computes every sine instead of using the recurrence. Does nothing
    /// unless all three numbers are positive.
    void Init(bool direct, float crossings, float rateIn, float rateOut);

    /// Writes out[c][outputOffset + k] = input c read at position + k step, for k below count.
    void Interpolate(const float* const* inputs, uint32_t channels, uint32_t inputLength, float* const* outputs,
                     uint32_t outputOffset, double position, double step, uint32_t count, bool allowCopy) const noexcept;
    /// One value of a circular buffer.
    float InterpolateAt(const float* buffer, uint32_t length, double position) const noexcept;

    /// Reads every output frame of every channel without checking for wrap: the caller guarantees that
    /// the taps stay inside the input. Returns position + frames step.
    double ReadInterior(const MultichannelBufferView<const float>& input, const MultichannelBufferView<float>& output,
                        double position, double step) const noexcept;
    /// As ReadInterior, reading the inputs as circular; returns the next position, reduced into the input.
    double ReadWrapping(const MultichannelBufferView<const float>& input, const MultichannelBufferView<float>& output,
                        double position, double step) const noexcept;

    /// About the number of samples a read reaches on either side of its position.
    uint32_t GetReach() const noexcept;
    const PolyphaseTable& GetTable() const noexcept { return table_; }

private:
    struct Phase {
        const PolyphaseBranch* branch;
        int64_t index;
    };
    Phase locate(double position) const noexcept;
    float readDirect(const float* x, double position) const noexcept;
    float readWrapped(const float* x, uint32_t length, double position) const noexcept;
    /// True when the taps of a read at `position` lie inside [0, length).
    bool fitsInside(double position, uint32_t length) const noexcept;
    void readEdge(const float* x, uint32_t length, float* out, double position, double step,
                  uint32_t count) const noexcept;

    PolyphaseTable table_;
    double halfPhase_ = 0.0;
};

/// Converts a whole signal from rateIn to rateOut (impulse loading; allocates, not for the audio thread).
/// Outside the input the signal counts as silence. Quality 0 to 1 picks 4 to 28 zero crossings; 16
/// without one.
void ResampleBuffer(uint32_t rateIn, uint32_t rateOut, uint32_t count, const float* input, std::vector<float>& output,
                    std::optional<float> quality = std::nullopt);

} // namespace DSP
