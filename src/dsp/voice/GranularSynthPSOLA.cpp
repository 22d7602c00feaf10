/*
 * Turns an input ring into pitch-shifted audio per voice, one sample per tick, and buffers it in
 * output rings that render later copies out in blocks. tick places the heads, decides on jumps and
 * mixes the two reads during a fade. The voices share one write index and one read index, so their
 * outputs stay aligned. Nothing here checks that render stays behind tick: the caller must tick at
 * least as many samples as it renders.
 */
#include "dsp/voice/GranularSynthPSOLA.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace DSP::Synapse {

GranularSynthPSOLA::GranularSynthPSOLA(
    std::span<const float> inputRing, uint32_t voices, uint32_t minLag, uint32_t maxLag)
    : GranularSynth(inputRing, voices, minLag, maxLag)
    , period_(maxLag)
{
    // The fade lasts three quarters of the shortest lag, so a minLag of 40 gives 30 samples; the
    // floor of 1 keeps the table from being empty.
    const uint32_t w = std::max(1u, 3 * minLag / 4);
    crossfade_.resize(w);
    for (uint32_t j = 0; j < w; ++j)
        crossfade_[j] = float(0.5 + 0.5 * std::cos(std::numbers::pi * (j + 0.5) / w));
    voices_.resize(voices);
    const float length = float(ringLength());
    for (auto& voice : voices_) {
        voice.output.assign(kOutputRingLength, 0.0f);
        voice.fadeStart = length - float(w);
        voice.head = 0;
        voice.oldHead = 0;
    }
}

void GranularSynthPSOLA::setLagRange(uint32_t minLag, uint32_t maxLag)
{
    // The crossfade keeps the length it was built with.
    minLag_ = minLag;
    maxLag_ = maxLag;
}

void GranularSynthPSOLA::setPeriod(float periodSamples) noexcept
{
    // Zero, negative and NaN periods become 0, with which a jump leaves the head where it is.
    period_ = periodSamples > 0.0f ? uint32_t(std::lround(periodSamples)) : 0u;
}

void GranularSynthPSOLA::reset() noexcept
{
    // Gain, pitch ratio, delay and the active flag survive a reset.
    period_ = maxLag_;
    writeIndex_ = 0;
    readIndex_ = 0;
    const float length = float(ringLength());
    for (auto& voice : voices_) {
        std::fill(voice.output.begin(), voice.output.end(), 0.0f);
        voice.fadeStart = length - float(crossfade_.size());
        voice.head = 0;
        voice.oldHead = 0;
    }
    firstTick_ = true;
}

float GranularSynthPSOLA::wrap(float position) const noexcept
{
    const float length = float(ringLength());
    while (position >= length)
        position -= length;
    while (position < 0.0f)
        position += length;
    return position;
}

float GranularSynthPSOLA::distanceTo(float head, uint32_t o) const noexcept
{
    // Samples from the head forward to o, across the ring's end if need be: with a length of 1000,
    // head 990 and o 10 give -980 + 1000 = 20.
    float d = float(o) - head;
    if (head > float(o))
        d += float(ringLength());
    return d;
}

float GranularSynthPSOLA::crossfadeWeight(float offset) const noexcept
{
    const uint32_t w = uint32_t(crossfade_.size());
    // Written negated so that a NaN offset also gives 0.
    if (!(offset >= 0.0f) || offset >= float(w))
        return 0.0f;
    const uint32_t i = uint32_t(offset);
    const float t = offset - float(i);
    const float next = i + 1 < w ? crossfade_[i + 1] : 0.0f;
    return crossfade_[i] + (next - crossfade_[i]) * t;
}

void GranularSynthPSOLA::tick(uint32_t o) noexcept
{
    const uint32_t length = ringLength();
    const float w = float(crossfade_.size());
    const float reach = float(interpolatorLength());
    if (firstTick_) {
        firstTick_ = false;
        for (auto& voice : voices_) {
            // Adding the length first keeps the unsigned subtraction from going below zero when o
            // is small.
            const float start = float((o + length - interpolatorLength()) % length);
            voice.head = start;
            voice.oldHead = start;
            voice.fadeStart = wrap(start - w);
        }
    }
    const float period = float(period_);
    for (auto& voice : voices_) {
        if (!voice.active) {
            // An inactive voice still writes silence, since the shared write index moves on for it
            // too; its heads stand still.
            voice.output[writeIndex_] = 0.0f;
            continue;
        }
        const float toHead = distanceTo(voice.head, o);
        const float toFadeStart = distanceTo(voice.fadeStart, o);
        // True while the head is between fadeStart and fadeStart + w. With w 30, fadeStart 500,
        // head 510 and o 600 the distances are 100, 90 and 70, so the fade is still running.
        bool crossfading = toFadeStart > toHead && toHead > distanceTo(wrap(voice.fadeStart + w), o);
        if (!crossfading) {
            // The far bound includes the voice's delay: without it a delayed head is pushed back and forth
            // between the two bounds for ever.
            const bool tooClose = voice.delay + w > toHead;
            // The bounds lie more than a period apart, so a jump from one does not land beyond the
            // other.
            const bool tooFar = toHead > reach + period + w + 1.0f + voice.delay;
            if (tooClose || tooFar) {
                // Must be saved before the head moves, as the fade starts almost wholly on the old
                // position.
                voice.oldHead = voice.head;
                voice.head = wrap(tooClose ? voice.head - period : voice.head + period);
                voice.fadeStart = voice.head;
                crossfading = true;
            }
        }
        // Once a crossfade is over, its start follows the head, so that the next jump fades from there.
        if (distanceTo(voice.fadeStart, o) - distanceTo(voice.head, o) > w + 1.0f)
            voice.fadeStart = wrap(voice.head - w - 1.0f);
        float y = readSample(voice.head);
        if (crossfading) {
            float offset = voice.head - voice.fadeStart;
            if (offset < 0.0f)
                offset += float(length);
            y += (readSample(voice.oldHead) - y) * crossfadeWeight(offset);
        }
        // Both heads advance at the same rate, which keeps them one period apart throughout the
        // fade.
        voice.head = wrap(voice.head + voice.pitchRatio);
        voice.oldHead = wrap(voice.oldHead + voice.pitchRatio);
        voice.output[writeIndex_] = y * voice.gain;
    }
    writeIndex_ = (writeIndex_ + 1) % kOutputRingLength;
}

void GranularSynthPSOLA::render(uint32_t frames, float* const* voiceBuffers) noexcept
{
    // Frames beyond the limit are neither written to the buffers nor consumed from the rings.
    frames = std::min(frames, kMaxBlockFrames);
    for (size_t v = 0; v < voices_.size(); ++v) {
        const float* ring = voices_[v].output.data();
        float* out = voiceBuffers[v];
        uint32_t index = readIndex_;
        for (uint32_t i = 0; i < frames; ++i) {
            out[i] = ring[index];
            index = (index + 1) % kOutputRingLength;
        }
    }
    // Moved only after the loop, so that every voice is read from the same start.
    readIndex_ = (readIndex_ + frames) % kOutputRingLength;
}

} // namespace DSP::Synapse
