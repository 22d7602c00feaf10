#pragma once

#include "dsp/blocks/Resampler.h"
#include "dsp/voice/Sample.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Instrument {

/// One band-limited variant of a waveform: one or more single-cycle shapes of `length()` samples
/// each, read at fractional positions through a windowed-sinc interpolator. Tables that share a
/// rate share one interpolation table. Built on the UI thread; afterwards the audio thread only reads.
class Wavetable {
public:
    static constexpr float kZeroCrossings = 8.0f;
    static constexpr int kPhases = 256;

    Wavetable(unsigned stride, float sampleRate);
    ~Wavetable();

    void setSample(std::shared_ptr<Sample> sample, int distinctShapes);
    unsigned length() const { return stride_; }
    unsigned shapeCount() const { return shapeCount_; }
    int distinctShapes() const { return distinctShapes_; }
    float sampleRate() const { return sampleRate_; }
    const std::shared_ptr<const DSP::Resampler>& interpolator() const { return interpolator_; }

    /// The value at `position` samples into the shape picked by `shapePosition` (0 the first shape,
    /// 1 the last); 0 outside the table or for a shape position above 1 or not a number.
    /// Inline: every oscillator of every voice reads one value per sample.
    float sampleAt(unsigned channel, double position, double shapePosition) const
    {
        const float* start = shapeStart(channel, position, shapePosition);
        return start ? interpolator_->InterpolateAt(start, stride_, position) : 0.0f;
    }

    /// What picking a shape needs of the table, taken once for a run of reads of one channel.
    struct ShapeIndex {
        const float* first = nullptr; ///< null where the table has no shape or no such channel
        double stride = 0.0;
        double lastShape = 0.0;
        std::int64_t strideSamples = 0; ///< from one shape's first sample to the next one's
        /// Samples before and after each shape that repeat it circularly, for Resampler::InterpolateEach.
        std::uint32_t guard = 0;

        /// The first sample of the shape that sampleAt reads for these arguments, or null where it gives 0.
        const float* start(double position, double shapePosition) const
        {
            // Negative positions are outside the table as well; callers stay within 0 to 1 and 0 to the stride.
            if (!(shapePosition <= 1.0) || shapePosition < 0.0)
                return nullptr;
            if (!(position < stride) || position < 0.0 || !first)
                return nullptr;
            // The nearest shape, rounding halves up as std::round does for these non-negative values; the
            // fraction below is exact, and this costs no library call.
            const double scaled = lastShape * shapePosition;
            auto shape = static_cast<std::int64_t>(scaled);
            if (scaled - static_cast<double>(shape) >= 0.5)
                ++shape;
            return first + shape * strideSamples;
        }
    };

    ShapeIndex shapeIndex(unsigned channel) const
    {
        ShapeIndex index;
        index.stride = static_cast<double>(stride_);
        index.strideSamples = stride_;
        if (shapeCount_ != 0 && sample_ && channel < sample_->getChannelCount()) {
            index.first = sample_->channel(channel);
            index.lastShape = static_cast<double>(shapeCount_ - 1);
        }
        return index;
    }

    /// What shapeIndex(0) gives, worked out when the sample is set: every oscillator call starts from it.
    /// Its shapes lie in a copy of the channel with the interpolator's guard around each, so that reads
    /// across a shape's end go together with the others; the values read are the same.
    const ShapeIndex& firstChannelShapes() const { return firstChannelShapes_; }

    /// As ShapeIndex::start, for a single read.
    const float* shapeStart(unsigned channel, double position, double shapePosition) const
    {
        return shapeIndex(channel).start(position, shapePosition);
    }

private:
    std::shared_ptr<Sample> sample_;
    std::shared_ptr<const DSP::Resampler> interpolator_;
    unsigned stride_ = 0;
    unsigned shapeCount_ = 0;
    int distinctShapes_ = 1;
    float sampleRate_ = 0.0f;
    ShapeIndex firstChannelShapes_;
    std::vector<float> guardedShapes_;
};

} // namespace Instrument
