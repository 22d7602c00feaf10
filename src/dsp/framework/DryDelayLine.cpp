#include "dsp/framework/DryDelayLine.h"

#include <algorithm>
#include <cstring>

namespace DSP {

namespace {
// Below this, copying a piece costs more than moving its samples one by one.
constexpr unsigned kShortestCopiedPiece = 16;
} // namespace

// The ring is longer than the longest delay needs by a copied piece: at the longest delay, that of an
// element's own latency, the steady path then still copies. A delay reads the sample written that many
// samples before, whatever the ring's length, so the longer ring gives the same output.
DryDelayLine::DryDelayLine(unsigned maxDelay, unsigned crossfadeSamples)
    : samples_(maxDelay == 0 ? std::size_t(1) : std::size_t(maxDelay) + 1 + kShortestCopiedPiece, 0.0f)
    , maxDelay_(maxDelay)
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

void DryDelayLine::setDelay(unsigned delay)
{
    if (delay > maxDelay_ || delay == GetDelay())
        return;
    if (oldReadPosition_ == samples_.size()) {
        readPosition_ = Wrap(static_cast<long long>(writePosition_) - delay);
        pending_ = false;
        return;
    }
    pendingDelay_ = delay;
    pending_ = true;
}

void DryDelayLine::process(unsigned frames, float* samples)
{
    const unsigned length = static_cast<unsigned>(samples_.size());
    if (oldReadPosition_ == length)
        oldReadPosition_ = readPosition_;
    // An empty block moves nothing on, and its pointer may be null, which no copy may be handed.
    if (frames == 0)
        return;
    if (!pending_ && !crossfading_) {
        // Steady delay, the usual case.
        float* ring = samples_.data();
        unsigned write = writePosition_;
        unsigned read = readPosition_;
        const unsigned delay = write >= read ? write - read : write + length - read;
        // Most pieces do not wrap: the copy of the part past the ring's end is left out then.
        const auto copyIntoRing = [&](unsigned at, const float* from, unsigned n) {
            const unsigned first = std::min(n, length - at);
            std::memcpy(ring + at, from, first * sizeof(float));
            if (first != n)
                std::memcpy(ring, from + first, (n - first) * sizeof(float));
        };
        if (delay == 0) {
            // The block passes unchanged; the ring only has to hold what a new delay would read, which is
            // the last of the block's samples at the places they would have been written.
            const unsigned kept = std::min(frames, length);
            copyIntoRing(static_cast<unsigned>((static_cast<unsigned long long>(write) + frames - kept) % length),
                samples + frames - kept, kept);
            write = static_cast<unsigned>((static_cast<unsigned long long>(write) + frames) % length);
            read = write;
        } else if (length - delay >= kShortestCopiedPiece) {
            // Pieces no longer than the length less the delay never overwrite a sample before it is read,
            // so copying each piece in and then out gives what the sample-by-sample ring gives.
            const unsigned piece = length - delay;
            for (unsigned done = 0; done < frames;) {
                const unsigned n = std::min(frames - done, piece);
                copyIntoRing(write, samples + done, n);
                const unsigned readFirst = std::min(n, length - read);
                std::memcpy(samples + done, ring + read, readFirst * sizeof(float));
                if (readFirst != n)
                    std::memcpy(samples + done + readFirst, ring, (n - readFirst) * sizeof(float));
                write = write + n >= length ? write + n - length : write + n;
                read = read + n >= length ? read + n - length : read + n;
                done += n;
            }
        } else {
            for (unsigned i = 0; i < frames; ++i) {
                ring[write] = samples[i];
                samples[i] = ring[read];
                if (++write == length)
                    write = 0;
                if (++read == length)
                    read = 0;
            }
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

void DryDelayLine::TakeIn(unsigned frames, const float* samples)
{
    const unsigned length = static_cast<unsigned>(samples_.size());
    if (length == 1) {
        if (frames != 0)
            samples_[0] = samples[frames - 1];
        writePosition_ = 0;
        readPosition_ = 0;
        oldReadPosition_ = 0;
        return;
    }
    if (oldReadPosition_ == length)
        oldReadPosition_ = readPosition_;
    if (frames == 0)
        return;
    // Of a block longer than the ring only the last samples stay, each where it would have been written.
    const unsigned kept = std::min(frames, length);
    const unsigned at
        = static_cast<unsigned>((static_cast<unsigned long long>(writePosition_) + frames - kept) % length);
    const unsigned first = std::min(kept, length - at);
    std::memcpy(samples_.data() + at, samples + frames - kept, first * sizeof(float));
    if (first != kept)
        std::memcpy(samples_.data(), samples + frames - kept + first, (kept - first) * sizeof(float));
    const auto advance = [&](unsigned position) {
        return static_cast<unsigned>((static_cast<unsigned long long>(position) + frames) % length);
    };
    writePosition_ = advance(writePosition_);
    readPosition_ = advance(readPosition_);
    oldReadPosition_ = advance(oldReadPosition_);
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
