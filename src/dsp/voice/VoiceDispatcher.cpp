/*
 * Tracks which voices are free and which are in use, asking the delegate for the state of those in
 * use at every allocation. With none free, one call starts the fade of a victim and returns
 * nothing, and a later call collects it once silent, so the caller has to retry. Only one steal
 * runs at a time.
 */
#include "dsp/voice/VoiceDispatcher.h"

#include <algorithm>

namespace Instrument {

VoiceDispatcher::VoiceDispatcher(unsigned voiceCount, Delegate* delegate)
    : voiceCount_(voiceCount)
    , delegate_(delegate)
{
    active_.reserve(voiceCount);
    free_.reserve(voiceCount);
    for (unsigned v = 0; v < voiceCount; ++v)
        free_.push_back(v);
}

void VoiceDispatcher::RefreshActive()
{
    auto keep = active_.begin();
    for (auto it = active_.begin(); it != active_.end(); ++it) {
        const unsigned state = delegate_->voiceState(it->voice);
        if (state == kVoiceFree) {
            // The victim of a steal in progress is handed out by the steal itself, not freed.
            if (!(stealing_ && it->voice == victim_))
                free_.push_back(it->voice);
            continue;
        }
        it->releasing = state == kVoiceReleasing;
        *keep++ = *it;
    }
    active_.erase(keep, active_.end());
}

checked_value<unsigned> VoiceDispatcher::allocate()
{
    RefreshActive();
    if (!free_.empty()) {
        const unsigned voice = free_.back();
        free_.pop_back();
        // Appending keeps active_ in start order. The caller must start the voice before
        // allocating again, or RefreshActive finds it silent and frees it.
        active_.push_back({voice, false});
        return voice;
    }
    if (stealMode_ != StealMode::OldestReleasingFirst)
        return {};
    if (!stealing_) {
        if (active_.empty())
            return {};
        // The first match is the releasing voice that started earliest, not the one released
        // earliest.
        auto chosen = std::find_if(active_.begin(), active_.end(), [](const ActiveVoice& a) { return a.releasing; });
        if (chosen == active_.end())
            chosen = active_.begin();
        victim_ = chosen->voice;
        stealing_ = true;
        delegate_->stealVoice(victim_);
        return {};
    }
    if (delegate_->voiceState(victim_) != kVoiceFree)
        return {};
    stealing_ = false;
    active_.erase(
        std::remove_if(active_.begin(), active_.end(), [&](const ActiveVoice& a) { return a.voice == victim_; }),
        active_.end());
    active_.push_back({victim_, false});
    return victim_;
}

} // namespace Instrument
