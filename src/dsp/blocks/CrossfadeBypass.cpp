/*
 * Steps a state machine through each block so that a change runs while the output is silent or
 * replaced by the bypass signal. BeginChange and EndChange mostly leave flags in the Record;
 * processChanging reads them, cuts the block into segments where a phase ends, and calls the
 * change function between fade-out and hold. Until the first block, and again after Reset,
 * `direct` is set and BeginChange calls the function itself. The Record lives from Create to
 * Destroy; without it the calls have no effect.
 */
#include "dsp/blocks/CrossfadeBypass.h"

#include "dsp/blocks/Vector.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace DSP {
namespace {
constexpr float kPi = 3.1415927f;
}

struct CrossfadeBypass::Record {
    uint32_t channels = 0;
    State state = State::Idle;
    uint32_t fadeOutLength = 0;
    uint32_t gapLength = 0;
    uint32_t fadeInLength = 0;
    // Samples done in the current phase; it stays at 0 while the hold waits for its release.
    uint32_t position = 0;
    bool released = false;
    bool restartPending = false;
    // Release of the change queued by restartPending, kept apart because `released` still belongs
    // to the change now fading in.
    bool releasedAfterRestart = false;
    bool direct = true;
    ChangeFunction change;
    BypassFunction bypass;
};

CrossfadeBypass::CrossfadeBypass() = default;
CrossfadeBypass::~CrossfadeBypass() = default;

void CrossfadeBypass::Create(uint32_t channels, uint32_t fadeOutLength, uint32_t gapLength, uint32_t fadeInLength)
{
    auto record = std::make_unique<Record>();
    record->channels = channels;
    record->fadeOutLength = fadeOutLength;
    record->gapLength = gapLength;
    record->fadeInLength = fadeInLength;
    record_ = std::move(record);
    resting_ = false;
}

void CrossfadeBypass::Destroy() noexcept
{
    record_.reset();
    resting_ = false;
}

void CrossfadeBypass::SetChangeFunction(ChangeFunction function)
{
    // The function lives in the Record, so one set before Create is dropped, and each Create needs
    // it set again.
    if (record_)
        record_->change = std::move(function);
}

void CrossfadeBypass::SetBypassFunction(BypassFunction function)
{
    if (record_)
        record_->bypass = std::move(function);
}

CrossfadeBypass::State CrossfadeBypass::GetState() const noexcept { return record_ ? record_->state : State::Idle; }

void CrossfadeBypass::callChange()
{
    if (record_->change)
        record_->change(this);
}

void CrossfadeBypass::BeginChange()
{
    resting_ = false;
    if (!record_)
        return;
    Record& r = *record_;
    if (r.direct) {
        callChange();
        return;
    }
    switch (r.state) {
    case State::Idle:
        r.state = State::FadingOut;
        r.position = 0;
        r.released = false;
        break;
    case State::FadingOut:
        // The function set when the fade-out ends is the one called: changes made meanwhile go together.
        break;
    case State::Switched:
        // The output is already replaced, so the change runs at once; the gap starts over and
        // needs a new EndChange.
        r.position = 0;
        r.released = false;
        callChange();
        break;
    case State::FadingIn:
        // The running fade-in finishes first; processChanging then starts the new fade-out from
        // Idle.
        r.restartPending = true;
        break;
    }
}

void CrossfadeBypass::EndChange() noexcept
{
    // Leaves `resting_` as it is: it only releases a change already begun, and a begun change cleared it.
    if (!record_ || record_->direct)
        return;
    if (record_->restartPending)
        record_->releasedAfterRestart = true;
    else
        record_->released = true;
}

void CrossfadeBypass::Reset()
{
    // Left set, it would make Process skip its blocks, `direct` would stay true and the next
    // change would come without a fade.
    resting_ = false;
    if (!record_)
        return;
    Record& r = *record_;
    // A change begun during a fade-in is as pending as one whose fade-out is running: both are carried
    // out now rather than lost.
    if (r.state == State::FadingOut || r.restartPending)
        callChange();
    r.state = State::Idle;
    r.restartPending = false;
    r.releasedAfterRestart = false;
    r.direct = true;
}

// Raised-cosine gain over `length` samples; the caller advances position afterwards, so a fade
// continues across blocks. With length 4 the gains going out are 1, 0.854, 0.5, 0.146, and coming
// in 0, 0.146, 0.5, 0.854.
void CrossfadeBypass::fade(float* const* channels, uint32_t offset, uint32_t k, uint32_t length, bool out)
{
    Record& r = *record_;
    const float step = kPi / static_cast<float>(length);
    // The returned pointers start at this segment, so they are read from 0 while the output is
    // read from offset.
    const float* const* alternative = r.bypass ? r.bypass(this, offset, k) : nullptr;
    for (uint32_t c = 0; c < r.channels; ++c) {
        float* b = channels[c] + offset;
        const float* a = alternative ? alternative[c] : nullptr;
        for (uint32_t i = 0; i < k; ++i) {
            const float cosine = std::cos(static_cast<float>(r.position + i) * step);
            const float g = out ? 0.5f + 0.5f * cosine : 0.5f - 0.5f * cosine;
            b[i] = a ? (b[i] - a[i]) * g + a[i] : b[i] * g;
        }
    }
}

void CrossfadeBypass::processChanging(uint32_t frames, float* const* channels)
{
    if (!record_)
        return;
    Record& r = *record_;
    // Sampled once: a change released during this block keeps holding to the block's end.
    bool released = r.released;
    r.direct = false;
    uint32_t offset = 0;
    uint32_t remaining = frames;
    // Each pass uses up frames or changes state. With lengths 4, 2, 4, blocks of 8 and a function
    // that calls EndChange, the first block fades 4 and holds 4; the second spends 2 on the gap,
    // fades in over 4 and leaves its last 2 untouched.
    while (remaining > 0) {
        switch (r.state) {
        case State::Idle:
            if (!r.restartPending) {
                resting_ = true;
                return;
            }
            r.restartPending = false;
            // The block's copy is replaced too, or the previous change's release would end the new
            // hold early.
            r.released = released = r.releasedAfterRestart;
            r.releasedAfterRestart = false;
            r.state = State::FadingOut;
            r.position = 0;
            break;
        case State::FadingOut: {
            if (r.position < r.fadeOutLength) {
                const uint32_t k = std::min(remaining, r.fadeOutLength - r.position);
                fade(channels, offset, k, r.fadeOutLength, true);
                r.position += k;
                offset += k;
                remaining -= k;
            }
            // Tested after the segment, so the function is called in the pass that ends the fade;
            // a fade-out length of 0 gets here without calling fade.
            if (r.position >= r.fadeOutLength) {
                r.position = 0;
                r.state = State::Switched;
                callChange();
            }
            break;
        }
        case State::Switched: {
            uint32_t k = remaining;
            if (released) {
                if (r.position >= r.gapLength) {
                    r.position = 0;
                    r.state = State::FadingIn;
                    break;
                }
                k = std::min(remaining, r.gapLength - r.position);
            }
            const float* const* alternative = r.bypass ? r.bypass(this, offset, k) : nullptr;
            for (uint32_t c = 0; c < r.channels; ++c) {
                if (alternative)
                    IPP::Copy32(k, alternative[c], channels[c] + offset);
                else
                    IPP::Zero32(k, channels[c] + offset);
            }
            if (released)
                r.position += k;
            offset += k;
            remaining -= k;
            break;
        }
        case State::FadingIn: {
            // A fade-in that ends exactly with the block stays in this state until the next block
            // moves it to Idle.
            if (r.position >= r.fadeInLength) {
                r.state = State::Idle;
                break;
            }
            const uint32_t k = std::min(remaining, r.fadeInLength - r.position);
            fade(channels, offset, k, r.fadeInLength, false);
            r.position += k;
            offset += k;
            remaining -= k;
            break;
        }
        }
    }
}

} // namespace DSP
