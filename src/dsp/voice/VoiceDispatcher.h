#pragma once

#include "base/CheckedValue.h"

#include <cstdint>
#include <vector>

namespace Instrument {

/// Hands out synthesizer voices: free voices first (the one freed last is reused first), then, when
/// stealing is on, it fades out the oldest releasing voice (or the oldest voice) and hands that one
/// out once it has gone silent. Audio thread only; nothing allocates after construction.
class VoiceDispatcher {
public:
    /// What the dispatcher asks of the voices' owner.
    class Delegate {
    public:
        virtual ~Delegate() = default;
        /// 0 while the voice sounds a held note, 1 while it releases, 2 once silent and free.
        virtual unsigned voiceState(unsigned voice) = 0;
        /// Ends the voice with a short fade.
        virtual void stealVoice(unsigned voice) = 0;
    };

    static constexpr unsigned kVoiceFree = 2;
    static constexpr unsigned kVoiceReleasing = 1;

    enum class StealMode : int { None = 0, OldestReleasingFirst = 1 };

    VoiceDispatcher(unsigned voiceCount, Delegate* delegate);

    void setStealMode(StealMode mode) { stealMode_ = mode; }
    /// A voice for a new note, or none yet (no voice free, or a stolen one still fading).
    checked_value<unsigned> allocate();

    unsigned voiceCount() const { return voiceCount_; }

private:
    struct ActiveVoice {
        unsigned voice = 0;
        bool releasing = false;
    };

    void RefreshActive();

    StealMode stealMode_ = StealMode::None;
    unsigned victim_ = 0;
    bool stealing_ = false;
    unsigned voiceCount_ = 0;
    std::vector<ActiveVoice> active_;
    std::vector<unsigned> free_;
    Delegate* delegate_ = nullptr;
};

} // namespace Instrument
