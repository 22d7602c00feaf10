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

    /// Ignored when above the longest delay or equal to the current delay.
    void SetDelay(unsigned delay)
    {
        // A line of one sample, that of an element without latency, can only delay by none.
        if (samples_.size() > 1)
            setDelay(delay);
    }
    void Process(unsigned frames, float* samples)
    {
        if (samples_.size() > 1) {
            process(frames, samples);
            return;
        }
        // The line of an element without latency: its only delay is none, so the block passes as it is
        // and the ring keeps the block's last sample, where the steady path would put it.
        if (frames != 0)
            samples_[0] = samples[frames - 1];
        writePosition_ = 0;
        readPosition_ = 0;
        oldReadPosition_ = 0;
    }
    /// True while no change of delay is pending or being crossfaded: the delay holds through the next block.
    bool Steady() const { return !pending_ && !crossfading_; }
    /// Takes a block in as `Process` would, leaving the ring and its positions as `Process` leaves them, but
    /// gives nothing out: for a block whose delayed signal nobody reads. Steady lines only.
    void TakeIn(unsigned frames, const float* samples);
    /// Silence, keeping the current delay; the next change of delay applies at once.
    void Clear();

    unsigned GetDelay() const;
    /// A steady delay of none, no change pending: `Process` then leaves the block as it is and only
    /// keeps its last samples for a later delay to read.
    bool DelaysNothing() const { return !pending_ && !crossfading_ && writePosition_ == readPosition_; }
    /// One more than the longest delay: 1 for a line that can only delay by none.
    unsigned GetLength() const { return maxDelay_ + 1; }

private:
    void setDelay(unsigned delay);
    void process(unsigned frames, float* samples);
    unsigned Wrap(long long position) const;

    std::vector<float> samples_;
    unsigned maxDelay_ = 0;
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
