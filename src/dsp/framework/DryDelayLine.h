#pragma once

#include <vector>

namespace DSP {

/// Delays one channel of an element's dry signal by the element's latency, so that the bypassed
/// output lines up with the processed one. A change of delay while running is crossfaded between
/// the old and the new read position, so it does not click. Audio thread only after construction.
class DryDelayLine {
public:
    static constexpr unsigned kDefaultCrossfadeSamples = 128;

    explicit DryDelayLine(unsigned maxDelay, unsigned crossfadeSamples = kDefaultCrossfadeSamples);

    /// Ignored when not below the buffer length or equal to the current delay.
    void SetDelay(unsigned delay);
    void Process(unsigned frames, float* samples);
    /// Silence, keeping the current delay; the next change of delay applies at once.
    void Clear();

    unsigned GetDelay() const;
    unsigned GetLength() const { return static_cast<unsigned>(samples_.size()); }

private:
    unsigned Wrap(long long position) const;

    std::vector<float> samples_;
    float gain_ = 0.0f;
    float step_ = 1.0f / kDefaultCrossfadeSamples;
    unsigned pendingDelay_ = 0;
    bool pending_ = false;
    bool crossfading_ = false;
    unsigned writePosition_ = 0;
    unsigned readPosition_ = 0;
    unsigned oldReadPosition_ = 0;
};

} // namespace DSP
