#include "dsp/framework/DryDelayLine.h"

namespace DSP {

DryDelayLine::DryDelayLine(unsigned maxDelay, unsigned crossfadeSamples)
    : samples_(static_cast<std::size_t>(maxDelay) + 1, 0.0f)
    , step_(1.0f / static_cast<float>(crossfadeSamples == 0 ? 1 : crossfadeSamples))
    // The old read position sits at the length until the line first runs: that is how a line
    // that has not run yet is told apart, so that its first delay applies at once.
    , oldReadPosition_(static_cast<unsigned>(samples_.size()))
{
}

unsigned DryDelayLine::Wrap(long long position) const
{
    const long long length = static_cast<long long>(samples_.size());
    position %= length;
    if (position < 0)
        position += length;
    return static_cast<unsigned>(position);
}

unsigned DryDelayLine::GetDelay() const
{
    if (pending_)
        return pendingDelay_;
    return Wrap(static_cast<long long>(writePosition_) - readPosition_);
}

void DryDelayLine::SetDelay(unsigned delay)
{
    if (delay >= samples_.size() || delay == GetDelay())
        return;
    if (oldReadPosition_ == samples_.size()) {
        readPosition_ = Wrap(static_cast<long long>(writePosition_) - delay);
        pending_ = false;
        return;
    }
    pendingDelay_ = delay;
    pending_ = true;
}

void DryDelayLine::Process(unsigned frames, float* samples)
{
    const unsigned length = static_cast<unsigned>(samples_.size());
    if (oldReadPosition_ == length)
        oldReadPosition_ = readPosition_;
    if (!pending_ && !crossfading_) {
        // Steady delay, the usual case: the positions live in registers for the whole block.
        float* ring = samples_.data();
        unsigned write = writePosition_;
        unsigned read = readPosition_;
        for (unsigned i = 0; i < frames; ++i) {
            ring[write] = samples[i];
            samples[i] = ring[read];
            if (++write == length)
                write = 0;
            if (++read == length)
                read = 0;
        }
        writePosition_ = write;
        readPosition_ = read;
        oldReadPosition_ = static_cast<unsigned>((static_cast<unsigned long long>(oldReadPosition_) + frames) % length);
        return;
    }
    for (unsigned i = 0; i < frames; ++i) {
        if (pending_ && !crossfading_) {
            oldReadPosition_ = readPosition_;
            readPosition_ = Wrap(static_cast<long long>(writePosition_) - pendingDelay_);
            gain_ = step_;
            pending_ = false;
            crossfading_ = true;
        }
        samples_[writePosition_] = samples[i];
        if (crossfading_) {
            samples[i] = gain_ * samples_[readPosition_] + (1.0f - gain_) * samples_[oldReadPosition_];
            gain_ += step_;
            if (gain_ >= 1.0f) {
                crossfading_ = false;
                gain_ = 0.0f;
            }
        } else {
            samples[i] = samples_[readPosition_];
        }
        // Positions wrap by comparison, not by a modulo per sample.
        if (++writePosition_ == length)
            writePosition_ = 0;
        if (++readPosition_ == length)
            readPosition_ = 0;
        if (++oldReadPosition_ == length)
            oldReadPosition_ = 0;
    }
}

void DryDelayLine::Clear()
{
    const unsigned delay = GetDelay();
    std::fill(samples_.begin(), samples_.end(), 0.0f);
    gain_ = 0.0f;
    crossfading_ = false;
    pending_ = false;
    writePosition_ = 0;
    const unsigned length = static_cast<unsigned>(samples_.size());
    readPosition_ = delay == 0 ? 0 : length - delay;
    oldReadPosition_ = length;
}

} // namespace DSP
