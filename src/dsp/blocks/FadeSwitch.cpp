/*
 * Runs a four-state machine that crossfades between destination and source. SetOn stores the
 * target and lets transition pick the next state; ProcessMoving then walks the block in runs,
 * blends up to the end of the ramp and calls transition after each run, so one block can finish a
 * fade and go on in the resting state. The state, the fading flag and the ramp position have to
 * change together.
 */
#include "dsp/blocks/FadeSwitch.h"

#include "dsp/blocks/Vector.h"

#include <algorithm>
#include <cmath>

namespace DSP {
namespace {
constexpr float kPi = 3.1415927f;
}

FadeSwitch::FadeSwitch(uint32_t channels, uint32_t length)
    : channels_(channels)
    , length_(std::max(length, 1u))
{
    buildRamp();
}

void FadeSwitch::buildRamp()
{
    // Rises from exactly 0 and stays below 1: the last step of a fade lands on the end state itself.
    const float step = kPi / static_cast<float>(length_);
    ramp_.resize(length_);
    for (uint32_t i = 0; i < length_; ++i)
        ramp_[i] = 0.5f - 0.5f * std::cos(static_cast<float>(i) * step);
}

void FadeSwitch::SetLength(uint32_t length)
{
    length_ = std::max(length, 1u);
    buildRamp();
    if (fading_ && position_ >= length_) {
        state_ = target_ ? State::On : State::Off;
        fading_ = false;
        position_ = 0;
    }
}

void FadeSwitch::SetOn(bool on)
{
    if (on == target_)
        return;
    target_ = on;
    transition();
}

void FadeSwitch::Jump() noexcept
{
    // The position may stay stale here: startFade sets it back to 0 before the next fade reads the
    // ramp.
    immediate_ = true;
    state_ = target_ ? State::On : State::Off;
    fading_ = false;
}

void FadeSwitch::startFade() noexcept
{
    if (fading_)
        return;
    position_ = 0;
    fading_ = true;
}

// With length 100 and position 30, a fade-in turned back goes on at 69. The source weight there is
// 1 - ramp[69], which equals ramp[31], right beside the weight the fade-in had reached.
void FadeSwitch::reverse() noexcept
{
    // Mirroring the position keeps the blend continuous when a fade turns back half-way.
    if (fading_)
        position_ = length_ - 1 - std::min(position_, length_ - 1);
    else
        startFade();
}

void FadeSwitch::transition() noexcept
{
    // A fade ends only once its whole ramp has been used; until then the startFade calls in the
    // fading states change nothing, because a fade is already running.
    const bool ended = fading_ && position_ >= length_;
    switch (state_) {
    case State::Off:
        if (target_) {
            state_ = immediate_ ? State::On : State::FadingIn;
            if (!immediate_)
                startFade();
        }
        break;
    case State::FadingIn:
        if (!target_) {
            state_ = State::FadingOut;
            reverse();
        } else if (ended) {
            state_ = State::On;
            fading_ = false;
        } else {
            startFade();
        }
        break;
    case State::On:
        if (!target_) {
            state_ = immediate_ ? State::Off : State::FadingOut;
            if (!immediate_)
                startFade();
        }
        break;
    case State::FadingOut:
        if (target_) {
            state_ = State::FadingIn;
            reverse();
        } else if (ended) {
            state_ = State::Off;
            fading_ = false;
        } else {
            startFade();
        }
        break;
    }
}

void FadeSwitch::ProcessMoving(uint32_t frames, const float* const* source, float* const* destination) noexcept
{
    // From here on target changes fade, until Jump sets the flag again.
    immediate_ = false;
    uint32_t offset = 0;
    uint32_t remaining = frames;
    while (remaining > 0) {
        switch (state_) {
        case State::Off:
            // Reached within a block when a fade-out has just ended: the remaining destination
            // samples are already the wanted output.
            transition();
            return;
        case State::On:
            for (uint32_t c = 0; c < channels_; ++c)
                IPP::Copy32(remaining, source[c] + offset, destination[c] + offset);
            transition();
            return;
        case State::FadingIn:
        case State::FadingOut: {
            const bool fadingIn = state_ == State::FadingIn;
            // A run stops at the block's or the ramp's end. With length 64, position 48 and 100
            // frames, 16 samples are blended, transition moves on to On, and the next pass copies
            // the other 84.
            const uint32_t k = std::min(remaining, length_ - std::min(position_, length_));
            for (uint32_t c = 0; c < channels_; ++c) {
                const float* s = source[c] + offset;
                float* d = destination[c] + offset;
                const float* r = ramp_.data() + position_;
                if (fadingIn)
                    for (uint32_t i = 0; i < k; ++i)
                        d[i] = r[i] * s[i] + (1.0f - r[i]) * d[i];
                else
                    for (uint32_t i = 0; i < k; ++i)
                        d[i] = (1.0f - r[i]) * s[i] + r[i] * d[i];
            }
            position_ += k;
            transition();
            offset += k;
            remaining -= k;
            break;
        }
        }
    }
}

} // namespace DSP
