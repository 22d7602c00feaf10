/*
 * Turns MIDI notes and the sustain pedal into start, release and stop calls on the voices' owner,
 * under one of two interchangeable sets of rules. The public note and pedal methods forward to
 * whichever logic the mode selects, while wheel messages go straight to the delegate. A note that
 * cannot sound at once is queued inside its logic, and resume starts it in a later slice. The
 * polyphonic logic asks the dispatcher for a voice and queues the note when it gets none; the mono
 * logic drives voice 0 without the dispatcher.
 */
#include "dsp/voice/SynthVoiceController.h"

#include "dsp/voice/VoiceDispatcher.h"

#include <algorithm>
#include <bitset>
#include <vector>

namespace Instrument {

namespace {

constexpr unsigned kNoteCount = 128;
constexpr unsigned kMonoVoice = 0;

class SynthVoiceControllerModeLogic {
public:
    virtual ~SynthVoiceControllerModeLogic() = default;
    virtual void noteOn(MIDINote note, unsigned offset) = 0;
    virtual void noteOff(MIDINote note, unsigned offset) = 0;
    virtual void setSustain(bool on, unsigned offset) = 0;
    virtual void allNotesOff() = 0;
    virtual void resume(unsigned frames) = 0;
};

/// Voice 0 follows the most recent held note; releasing it falls back to the previous one.
class MonoMostRecentModeLogic final : public SynthVoiceControllerModeLogic {
public:
    explicit MonoMostRecentModeLogic(SynthVoiceController::Delegate* delegate)
        : delegate_(delegate)
    {
        // noteOn removes a note before adding it, so with note numbers 0 to 127 neither list
        // outgrows 128 entries.
        held_.reserve(kNoteCount);
        waiting_.reserve(kNoteCount);
    }

    void noteOn(MIDINote n, unsigned offset) override
    {
        RemoveHeld(n.note);
        held_.push_back(n.note);
        if (waitingForRelease_) {
            // The voice was released in this slice: the note sounds at the start of the next one.
            RemoveWaiting(n.note);
            waiting_.push_back({n, 0});
            return;
        }
        Start(n, offset);
    }

    void noteOff(MIDINote n, unsigned offset) override
    {
        // A waiting note has not reached the voice yet, so dropping it from both lists is enough
        // and no release is sent.
        if (IsWaiting(n.note)) {
            RemoveWaiting(n.note);
            RemoveHeld(n.note);
            return;
        }
        if (held_.empty())
            return;
        // Read before the removal, because only releasing the newest note changes what the voice
        // plays; releasing an older one just forgets it.
        const unsigned top = held_.back();
        RemoveHeld(n.note);
        if (n.note != top)
            return;
        if (!held_.empty()) {
            // The fallback happens even with the pedal down and reuses the velocity of the last
            // started note: with 60 held at 100 and 64 at 80, releasing 64 starts 60 at 80.
            delegate_->startVoice(kMonoVoice, held_.back(), lastVelocity_, offset);
        } else if (sustain_) {
            deferredReleaseVelocity_ = n.velocity;
            deferredReleasePending_ = true;
        } else {
            waitingForRelease_ = true;
            delegate_->releaseVoice(kMonoVoice, n.velocity, offset);
        }
    }

    void setSustain(bool on, unsigned offset) override
    {
        sustain_ = on;
        if (!on && deferredReleasePending_) {
            delegate_->releaseVoice(kMonoVoice, deferredReleaseVelocity_, offset);
            deferredReleasePending_ = false;
        }
    }

    void allNotesOff() override
    {
        held_.clear();
        sustain_ = false;
        deferredReleasePending_ = false;
        deferredReleaseVelocity_ = 0;
        waitingForRelease_ = false;
        waiting_.clear();
        delegate_->allVoicesOff();
    }

    void resume(unsigned frames) override
    {
        waitingForRelease_ = false;
        if (waiting_.empty())
            return;
        // Only the newest waiting note starts, whatever the frame count. The older ones stay in
        // held_, so releasing the newest falls back to them.
        const WaitingNote latest = waiting_.back();
        waiting_.clear();
        Start(latest.note, latest.offset);
    }

private:
    struct WaitingNote {
        MIDINote note;
        unsigned offset = 0;
    };

    void Start(MIDINote n, unsigned offset)
    {
        delegate_->startVoice(kMonoVoice, n.note, n.velocity, offset);
        lastVelocity_ = n.velocity;
        // The new note takes over the voice, so a release put off by the pedal must not end it
        // later.
        deferredReleasePending_ = false;
    }
    void RemoveHeld(unsigned note) { held_.erase(std::remove(held_.begin(), held_.end(), note), held_.end()); }
    bool IsWaiting(unsigned note) const
    {
        return std::any_of(waiting_.begin(), waiting_.end(), [&](const WaitingNote& w) { return w.note.note == note; });
    }
    void RemoveWaiting(unsigned note)
    {
        waiting_.erase(
            std::remove_if(waiting_.begin(), waiting_.end(), [&](const WaitingNote& w) { return w.note.note == note; }),
            waiting_.end());
    }

    SynthVoiceController::Delegate* delegate_ = nullptr;
    bool sustain_ = false;
    unsigned deferredReleaseVelocity_ = 0;
    bool deferredReleasePending_ = false;
    std::vector<unsigned> held_;
    unsigned lastVelocity_ = 127;
    bool waitingForRelease_ = false;
    std::vector<WaitingNote> waiting_;
};

/// Every held note gets a voice of its own; notes that find none wait and are retried.
class PolyphonicModeLogic final : public SynthVoiceControllerModeLogic {
public:
    PolyphonicModeLogic(unsigned voiceCount, SynthVoiceController::Delegate* delegate)
        : delegate_(delegate)
        , dispatcherDelegate_(delegate)
        , dispatcher_(voiceCount, &dispatcherDelegate_)
    {
        dispatcher_.setStealMode(VoiceDispatcher::StealMode::OldestReleasingFirst);
        // Both lists reach the full pending limit on the audio thread, so they are sized for it.
        pending_.reserve(SynthVoiceController::kMaxPendingNotes);
        scratch_.reserve(SynthVoiceController::kMaxPendingNotes);
    }

    void noteOn(MIDINote n, unsigned offset) override
    {
        if (n.note < kNoteCount)
            held_.set(n.note);
        Start(n, offset);
    }

    void noteOff(MIDINote n, unsigned offset) override
    {
        if (n.note < kNoteCount)
            held_.reset(n.note);
        // Under the pedal only the held_ bit is cleared; the voice sounds on until
        // setSustain(false) finds its note no longer held.
        if (sustain_)
            return;
        // A voice can still report its last note while releasing or silent, so the state check
        // keeps it from being released again. A note struck twice can occupy two voices, and the
        // loop releases both.
        for (unsigned v = 0; v < dispatcher_.voiceCount(); ++v) {
            const checked_value<unsigned int> current = delegate_->currentNote(v);
            if (current.IsValid() && current.Value() == n.note && delegate_->voiceState(v) == 0)
                delegate_->releaseVoice(v, n.velocity, offset);
        }
        pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                           [&](const PendingNote& p) { return p.note.note == n.note; }),
            pending_.end());
    }

    void setSustain(bool on, unsigned offset) override
    {
        sustain_ = on;
        if (on)
            return;
        for (unsigned v = 0; v < dispatcher_.voiceCount(); ++v) {
            const checked_value<unsigned int> current = delegate_->currentNote(v);
            if (current.IsValid() && !IsHeld(current.Value()) && delegate_->voiceState(v) == 0)
                delegate_->releaseVoice(v, 0, offset);
        }
        // A waiting note whose key came up under the pedal has already had its noteOff, so nothing
        // would release it if it started now.
        pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                           [&](const PendingNote& p) { return !IsHeld(p.note.note); }),
            pending_.end());
    }

    void allNotesOff() override
    {
        delegate_->allVoicesOff();
        pending_.clear();
        sustain_ = false;
        held_.reset();
    }

    void resume(unsigned frames) override
    {
        // Due notes move to scratch_ first, because Start may append to pending_, which must not
        // happen while it is being walked.
        auto keep = pending_.begin();
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            // With slices of 64 frames, a countdown of 100 becomes 36 in the first slice; in the
            // next, 36 is below 64 and the note is tried at offset 36.
            if (it->countdown < frames)
                scratch_.push_back(*it);
            else
                *keep++ = *it;
        }
        pending_.erase(keep, pending_.end());
        // Runs before the retries, so a note that is queued again keeps its full delay, counted
        // from the start of the next slice.
        for (PendingNote& p : pending_)
            p.countdown -= frames;
        for (const PendingNote& p : scratch_)
            Start(p.note, p.countdown);
        scratch_.clear();
    }

    unsigned pendingCount() const { return static_cast<unsigned>(pending_.size()); }

private:
    struct PendingNote {
        MIDINote note;
        unsigned countdown = 0;
    };

    class DispatcherDelegate final : public VoiceDispatcher::Delegate {
    public:
        explicit DispatcherDelegate(SynthVoiceController::Delegate* delegate)
            : delegate_(delegate)
        {
        }
        unsigned voiceState(unsigned voice) override { return delegate_->voiceState(voice); }
        void stealVoice(unsigned voice) override { delegate_->stopVoiceQuickly(voice); }

    private:
        SynthVoiceController::Delegate* delegate_ = nullptr;
    };

    // Notes of 128 and above are not tracked, so they count as not held and lifting the pedal
    // releases them.
    bool IsHeld(unsigned note) const { return note < kNoteCount && held_.test(note); }

    void Start(MIDINote n, unsigned offset)
    {
        // An empty answer can mean that a steal has just begun; a later retry collects the voice
        // once it is silent.
        const checked_value<unsigned> voice = dispatcher_.allocate();
        if (voice.IsValid()) {
            delegate_->startVoice(voice.Value(), n.note, n.velocity, offset);
            return;
        }
        if (pending_.size() >= SynthVoiceController::kMaxPendingNotes)
            return;
        pending_.push_back({n, static_cast<unsigned>(delegate_->pendingRetryDelay())});
    }

    SynthVoiceController::Delegate* delegate_ = nullptr;
    // dispatcher_ keeps a pointer to this member, so the object must stay where it was built, as
    // it does inside the heap-allocated Impl.
    DispatcherDelegate dispatcherDelegate_;
    VoiceDispatcher dispatcher_;
    bool sustain_ = false;
    std::bitset<kNoteCount> held_;
    std::vector<PendingNote> pending_;
    std::vector<PendingNote> scratch_;
};

} // namespace

struct SynthVoiceController::Impl {
    Impl(unsigned voiceCount, Delegate* delegate)
        : delegate(delegate)
        , poly(voiceCount, delegate)
        , mono(delegate)
    {
    }
    SynthVoiceControllerModeLogic& Active()
    {
        if (mode == kMonoMode)
            return mono;
        return poly;
    }

    Delegate* delegate = nullptr;
    unsigned mode = 0;
    PolyphonicModeLogic poly;
    MonoMostRecentModeLogic mono;
};

SynthVoiceController::SynthVoiceController(unsigned voiceCount, Delegate* delegate)
    : impl_(std::make_unique<Impl>(voiceCount, delegate))
{
}

SynthVoiceController::~SynthVoiceController() = default;

void SynthVoiceController::noteOn(MIDINote note, unsigned offset) { impl_->Active().noteOn(note, offset); }
void SynthVoiceController::noteOff(MIDINote note, unsigned offset) { impl_->Active().noteOff(note, offset); }
void SynthVoiceController::setSustain(bool on, unsigned offset) { impl_->Active().setSustain(on, offset); }
void SynthVoiceController::allNotesOff() { impl_->Active().allNotesOff(); }
void SynthVoiceController::resumeMode(unsigned frames) { impl_->Active().resume(frames); }
void SynthVoiceController::pitchWheel(float bend, unsigned offset) { impl_->delegate->pitchWheel(bend, offset); }
void SynthVoiceController::modWheel(float value, unsigned offset) { impl_->delegate->modWheel(value, offset); }

void SynthVoiceController::setMode(unsigned mode)
{
    // The raw values are compared, so going from 0 to 2 also ends the notes although both select
    // the polyphonic logic.
    if (mode == impl_->mode)
        return;
    // Must come before the assignment, because Active() picks by mode and it is the outgoing logic
    // that has to clear its queue, held notes and pedal state.
    impl_->Active().allNotesOff();
    impl_->mode = mode;
}

unsigned SynthVoiceController::mode() const { return impl_->mode; }

// Zero in mono mode, since leaving the polyphonic logic empties its queue and mono's own waiting
// notes are not counted.
unsigned SynthVoiceController::pendingNoteCount() const { return impl_->poly.pendingCount(); }

} // namespace Instrument
