/*
 * Takes the largest magnitude across the channels in each frame and outputs it, or the previous
 * output times a per-frame factor if that is larger, carrying the last value over to the next
 * block.
 */
#include "dsp/blocks/PeakDecayFollower.h"

#include <algorithm>
#include <cmath>

namespace DSP {

void PeakDecayFollower::SetDecay(float sampleRate, float seconds, float level) noexcept
{
    // Negated so that a NaN level is turned away too.
    if (!(level <= 1.0f))
        return;
    // Level 0.1 in 1 s at 48000 Hz gives 0.1^(1/48000), about 0.999952 per frame.
    decay_ = static_cast<float>(
        std::pow(static_cast<double>(level), 1.0 / (static_cast<double>(seconds) * static_cast<double>(sampleRate))));
}

void PeakDecayFollower::Process(uint32_t frames, const float* const* inputs, float* output) noexcept
{
    float value = value_;
    const float decay = decay_;
    for (uint32_t f = 0; f < frames; ++f) {
        float peak = 0.0f;
        for (uint32_t c = 0; c < channels_; ++c)
            peak = std::max(peak, std::fabs(inputs[c][f]));
        const float decayed = value * decay;
        value = peak > decayed ? peak : decayed;
        output[f] = value;
    }
    value_ = value;
}

} // namespace DSP
