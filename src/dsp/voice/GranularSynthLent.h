#pragma once

#include "dsp/voice/GrainWindow.h"
#include "dsp/voice/GranularSynth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace DSP::Synapse {

/// Finds one mark per period of the voice: the peak of the waveform near where the next period is
/// expected, refined between samples. Grains start a fixed share of a period before each mark. The ring
/// holds fewer than 2^24 samples, so that a float holds any index in it, or a ring's length past it. The
/// marks themselves are doubles: a float places a mark in a ring of some 50 000 samples only to a few
/// thousandths of a sample, by another amount each period, and a held note's grains then no longer repeat.
class GranuleMarker {
public:
    void reset(uint32_t minLag, uint32_t maxLag) noexcept;
    /// On: every sample of a search is weighed, as a reference for the offsets worked out at its start.
    void setWeighsEverySample(bool every) noexcept { weighsEverySample_ = every; }
    /// Looks at sample i of the ring, its newest; `period` is the current period estimate. `reader`
    /// reads the ring between samples, where a mark's peak is refined.
    void advance(const float* ring, uint32_t length, uint32_t i, float period, const Resampler& reader) noexcept
    {
        // Inline, as it runs on every sample: inside a search most samples are only weighed against the best.
        if (searching_) {
            // How far past the last mark's index the sample lies, a whole ring's length at that index: the
            // distance that the search's end and the weights measure, in floats that hold it exactly.
            const uint32_t offset = i > lastMarkIndex_ ? i - lastMarkIndex_ : i + length - lastMarkIndex_;
            if (offset <= searchEnd_) {
                // The weight is at most 1, so a sample no louder than the best cannot beat it; and outside
                // the Gaussian's cut-off it is 0, which never beats a best of 0 or more. Most samples of a
                // period are passed over without working their weight out.
                if (offset >= weightedFrom_ && offset <= weightedTo_ && !(std::fabs(ring[i]) <= bestValue_)) {
                    const float g = weighted(ring, length, i);
                    if (g > bestValue_) {
                        bestValue_ = g;
                        bestIndex_ = i;
                    }
                }
                return;
            }
        }
        advanceOutsideSearch(ring, length, i, period, reader);
    }

    /// How many samples from sample i on `advance` passes over, changing nothing but the period it
    /// takes outside a search (see `passOver`): those before the weight's reach inside a search, those
    /// past it to the search's end, those waiting for the reader's reach past the best sample, and those
    /// too near the last mark for a search to start. 0 where sample i may change anything.
    uint32_t passesOver(uint32_t length, uint32_t i, uint32_t readerReach) const noexcept
    {
        // The offset from the last mark's index rises by one a sample up to a ring's length, at that index.
        const uint32_t offset = i > lastMarkIndex_ ? i - lastMarkIndex_ : i + length - lastMarkIndex_;
        const uint32_t toIndex = length + 1 - offset;
        uint32_t n = 0;
        if (!searching_) {
            // Outside a search the offset is worked out in floats, which hold it exactly in rings of up to
            // 2^23 samples, twice the length included.
            n = offset < minLag_ && length <= kExactOffsetRing ? minLag_ - offset : 0;
        } else if (offset <= searchEnd_) {
            if (offset < weightedFrom_)
                n = std::min(weightedFrom_, searchEnd_ + 1) - offset;
            else if (offset > weightedTo_)
                n = searchEnd_ + 1 - offset;
        } else {
            const uint32_t ahead = i >= bestIndex_ ? i - bestIndex_ : i + length - bestIndex_;
            n = ahead <= readerReach + 1 ? readerReach + 2 - ahead : 0;
        }
        return std::min(n, toIndex);
    }
    /// `advance` over samples that `passesOver` counted, at the period given.
    void passOver(float period) noexcept
    {
        if (!searching_)
            period_ = period;
    }
    /// How many samples from sample i on a search weighs, each against the best so far, and only that:
    /// those within the weight's reach and the search's end. 0 where sample i is not one of them.
    uint32_t weighsFor(uint32_t length, uint32_t i) const noexcept
    {
        const uint32_t offset = i > lastMarkIndex_ ? i - lastMarkIndex_ : i + length - lastMarkIndex_;
        if (!searching_ || offset > searchEnd_ || offset < weightedFrom_ || offset > weightedTo_)
            return 0;
        return std::min(std::min(weightedTo_, searchEnd_) - offset, length - offset) + 1;
    }
    /// `advance` over `count` samples from sample i on that `weighsFor` counted.
    void weigh(const float* ring, uint32_t length, uint32_t i, uint32_t count) noexcept
    {
        for (; count != 0; --count) {
            if (!(std::fabs(ring[i]) <= bestValue_)) {
                const float g = weighted(ring, length, i);
                if (g > bestValue_) {
                    bestValue_ = g;
                    bestIndex_ = i;
                }
            }
            i = i + 1 >= length ? i + 1 - length : i + 1;
        }
    }

    double grainStart() const noexcept { return grainStart_; }
    double lastMark() const noexcept { return lastMark_; }
    double markSpacing() const noexcept { return markSpacing_; }
    /// Whether the last mark was placed while the voice held its period (see `advanceOutsideSearch`).
    bool settled() const noexcept { return settled_; }

private:
    // A mark is the peak nearest to one period after the previous mark: a narrow Gaussian weighs the samples.
    static constexpr float kMarkSpread = 3e-4f;
    static constexpr float kMarkWeightCutoff = 40.0f;
    static constexpr float kSearchEndPeriods = 1.2f;
    static constexpr uint32_t kExactOffsetRing = uint32_t{1} << 23;

    /// `advance` for a sample that starts, ends or lies outside a search.
    void advanceOutsideSearch(
        const float* ring, uint32_t length, uint32_t i, float period, const Resampler& reader) noexcept;
    float weighted(const float* ring, uint32_t length, uint32_t j) const noexcept
    {
        const float magnitude = std::fabs(ring[j]);
        if (period_ == 0.0f)
            return magnitude;
        const float m = spread(length, j);
        return m >= kMarkWeightCutoff ? 0.0f : magnitude * std::exp(-m);
    }
    /// The Gaussian's exponent at sample j: the distance from one period after the last mark, squared,
    /// over the spread.
    float spread(uint32_t length, uint32_t j) const noexcept
    {
        const float unwrapped = float(j) + (lastMarkIndex_ >= j ? float(length) : 0.0f);
        const float d = std::fabs(unwrapped - float(lastMark_) - period_);
        return d * d / (period_ * period_ * kMarkSpread);
    }
    /// Sets the search's end and the offsets whose weights may be more than 0, for a search that starts
    /// now: the period and the last mark stay as they are until it ends.
    void boundSearch(uint32_t length) noexcept;
    /// The logarithm of the magnitude `offset` samples after sample j, read by `reader`, weighed when
    /// `weighed` says; very low where the weight is cut off or the signal is zero.
    float logWeightedBetween(const float* ring, uint32_t length, uint32_t j, float offset, const Resampler& reader,
        bool weighed) const noexcept;
    /// The peak of the magnitude (weighed or not) around sample k: the highest within a sample of it, and
    /// where that lies at the edge and `climbs` says, the one climbed to beyond it (a few steps at most);
    /// `inside` tells whether the peak lies inside the reach read rather than at its edge.
    double peakNear(const float* ring, uint32_t length, uint32_t k, const Resampler& reader, bool weighed, bool climbs,
        bool& inside) const noexcept;
    /// The period the next mark is expected at: the middle of the last three periods the searches took,
    /// so that one reading off by a few hundredths of a sample moves no mark; the newest when the middle
    /// one is more than a hundredth away from it (the voice moves on).
    double steadyPeriod() const noexcept;

    uint32_t minLag_ = 1;
    uint32_t maxLag_ = 1;
    float period_ = 0;
    bool searching_ = false;
    uint32_t searchStart_ = 0;
    uint32_t bestIndex_ = 0;
    float bestValue_ = 0;
    double lastMark_ = 0;
    double markSpacing_ = 0;
    bool hasMark_ = false;
    bool settled_ = false;
    /// The periods of the two searches before this one, newest first.
    float earlierPeriods_[2] = {0, 0};
    /// How far the marks have come on average from where the steady period expected them, per period:
    /// the tracker's period is off by a few hundredths of a sample on some tones.
    double expectedBias_ = 0;
    /// How many marks in a row were held near where they were expected, counted up to the number after
    /// which they are damped harder.
    int heldPeriods_ = 0;
    int roundedPeriod_ = 0;
    uint32_t lastMarkIndex_ = 0;
    double grainStart_ = 0;
    /// The last offset from the last mark's index that the search takes in, and the first and last that
    /// can have a weight above 0 (every one, where that is not worked out).
    uint32_t searchEnd_ = 0;
    uint32_t weightedFrom_ = 0;
    uint32_t weightedTo_ = UINT32_MAX;
    bool weighsEverySample_ = false;
};

/// Pitch-synchronous overlap-add with formant preservation: grains cut around the voice's period marks
/// are laid out at the shifted period and read at the formant rate, so the pitch moves while the spectral
/// envelope stays. At unity ratios the voice passes through as a plain delayed copy, and leaving that
/// state fades the shifted grains in over one period. Audio thread only; the constructor reserves the
/// grain pool and the marks.
class GranularSynthLent final : public GranularSynth {
public:
    /// Throws std::length_error for a ring of 2^24 samples or more.
    GranularSynthLent(
        std::span<const float> inputRing, uint32_t voices, uint32_t minLag, uint32_t maxLag, float maxDelaySamples);

    void setLagRange(uint32_t minLag, uint32_t maxLag) override;
    /// Inline, as it runs on every sample: most ticks go no further than this, the marker weighing a
    /// sample and the marks and voices passed by.
    void tick(uint32_t o) noexcept override
    {
        const uint32_t length = ringLength();
        advanceTrack(readTrack_, o, length);
        // The late marks are looked for only while a voice reads them, and caught up with when one comes on.
        if (lateVoicesActive_ != 0)
            advanceLateTrack(o, length);
        if (momentChanged_ || changeCount_ == 0)
            keepMoment();
        ++momentTicks_;
        ++ticks_;
        // Before the first grain time of the voices, none of them is asked.
        if (ticks_ >= firstGrainTick_)
            startDueGrains(o);
        ++blockIndex_;
    }
    /// `count` ticks at o and the samples after it, at most a ring's length, with no setting changed between
    /// them: the ticks at which nothing can happen but the passing of time are passed in one step.
    void tickRun(uint32_t o, uint32_t count) noexcept
    {
        const uint32_t length = ringLength();
        while (count != 0) {
            // The ticks that only the markers' searches can make anything of: each passes their samples
            // over, or weighs them against its best, without a tick's other work.
            uint32_t idle = quietTicks(o, count);
            bool weighs = false;
            if (idle != 0)
                idle = std::min(idle, idleRun(readTrack_, o, length, weighs));
            const bool late = lateVoicesActive_ != 0;
            const uint32_t lateO = o >= lateBy_ ? o - lateBy_ : o + length - lateBy_;
            bool lateWeighs = false;
            if (idle != 0 && late) {
                idle = momentTicks_ == lateNextTick_ ? std::min(idle, quietTicks(lateTrack_, lateO)) : 0;
                if (idle != 0)
                    idle = std::min(idle, idleRun(lateTrack_, lateO, length, lateWeighs));
            }
            if (idle == 0) {
                tick(o);
                o = o + 1 >= length ? o + 1 - length : o + 1;
                --count;
                continue;
            }
            passIdle(readTrack_, o, length, idle, weighs);
            if (late) {
                passIdle(lateTrack_, lateO, length, idle, lateWeighs);
                lateNextTick_ += idle;
            }
            o = o + idle >= length ? o + idle - length : o + idle;
            momentTicks_ += idle;
            ticks_ += idle;
            blockIndex_ += idle;
            count -= idle;
        }
    }
    void render(uint32_t frames, float* const* voiceBuffers) noexcept override;
    /// Writes only the voices that have a grain in the block.
    void renderWritten(uint32_t frames, float* const* voiceBuffers, bool* written) noexcept override;
    void setPeriod(float periodSamples) noexcept override
    {
        period_ = periodSamples;
        momentChanged_ = true;
    }
    void setClarity(float clarity) noexcept override
    {
        clarity_ = clarity;
        momentChanged_ = true;
    }
    /// Whether the period given last is one the tracker held from an earlier voice rather than found in
    /// the current one. A voice shifted by less than a semitone plays through unshifted while it is: grains
    /// laid out from a guessed period garble the start of every vowel.
    void setPeriodHeld(bool held) noexcept
    {
        periodHeld_ = held;
        momentChanged_ = true;
    }
    /// The period read from the newest stretch alone while the period given is held (0 when none is read).
    /// A voice shifted by a semitone or more lays its grains out at it, a whole number of these periods
    /// apart in the source, until the held period is the voice's own again: the held one is another
    /// voice's, and the marks found with it lie any share of a period apart.
    void setOnsetPeriod(float periodSamples) noexcept
    {
        onsetPeriod_ = periodSamples;
        momentChanged_ = true;
    }
    void setVoiceGain(uint32_t voice, float gain) noexcept override { voices_[voice].gain = gain; }
    void setVoiceActive(uint32_t voice, bool active) noexcept override;
    void setVoicesActive(uint32_t count, const bool* active) noexcept override
    {
        for (uint32_t k = 0; k < count; ++k)
            GranularSynthLent::setVoiceActive(k, active[k]);
    }
    void setVoicePitchRatio(uint32_t voice, float ratio) noexcept override { voices_[voice].pitchRatio = ratio; }
    float getVoicePitchRatio(uint32_t voice) const noexcept override { return voices_[voice].pitchRatio; }
    void setVoiceDelay(uint32_t voice, float delay) noexcept override
    {
        voices_[voice].delay = std::min(maxDelay_, delay);
    }
    float getVoiceDelay(uint32_t voice) const noexcept override { return voices_[voice].delay; }
    void reset() noexcept override;

    /// The exponent s of the formant rate E^s G; 0 keeps the formants in place.
    void setVoiceFormantExponent(uint32_t voice, float exponent) noexcept { voices_[voice].formantExponent = exponent; }
    void setVoiceFormantRatio(uint32_t voice, float ratio) noexcept { voices_[voice].formantRatio = ratio; }
    /// A step of the shift to a neighbouring note, after the shift has held for `heldSamples`, is taken in
    /// two grains; other steps move about 17 cents a grain.
    void setStepHeld(float heldSamples) noexcept { stepHeldSamples_ = heldSamples; }
    /// On (the default): while the period is held the voice plays through unshifted when its shift is
    /// under a semitone, as a corrected lead does. Off for a voice that sings a note of its own, a harmony:
    /// a copy sings the singer's note instead, a semitone off for a harmony a semitone away.
    void setVoiceCopiesWhileHeld(uint32_t voice, bool copies) noexcept { voices_[voice].copiesWhileHeld = copies; }
    /// The voices set to read late (see setVoiceReadsLate) read `samples` behind the read position, with
    /// marks of their own found there: a grain takes the tracker's readings of the moment its mark was
    /// found, and those are then `samples` newer than the mark. At a vowel's start the tracker reads the new
    /// period only a period or two after the voice has turned periodic, and grains laid out before that,
    /// from the period it held, break the vowel's first frames. 0 (the default) reads every voice at the
    /// read position. Below the ring's length, less the largest voice delay; before processing.
    void setLateReading(uint32_t samples) noexcept;
    void setVoiceReadsLate(uint32_t voice, bool late) noexcept;
    /// A ring of the input ring's length, written at the same positions, for the voices set to take their
    /// grains from it (see setVoiceReadsOwnRing) in place of the input ring; the marks are still found in the
    /// input ring, and lie at the same moments of each period in both. Empty (the default) or any other
    /// length: every voice reads the input ring. Before processing; the ring must outlive the engine.
    void setOwnRing(std::span<const float> ring) noexcept;
    void setVoiceReadsOwnRing(uint32_t voice, bool reads) noexcept;
    /// Off: marks fall every period whatever the waveform.
    void setDetectPeaks(bool enabled) noexcept;
    /// Off: every tick looks at the marks and at every active voice, and the marker weighs every sample
    /// it searches, as a reference for what the shortcuts must give.
    void setShortcutsAllowed(bool allowed) noexcept;

    /// The pool's slots in use: the grains still in their windows and up to a few whose windows have ended
    /// since it was last compacted.
    size_t activeGrainCount() const noexcept { return activeGrains_; }

private:
    struct Grain {
        bool active = false;
        double sourceStart = 0;
        float length = 0;
        float rise = 0;
        float fall = 0;
        float rate = 1;
        float gain = 1;
        uint32_t voice = 0;
        uint32_t startIndex = 0;
        /// Block-relative: counted down as blocks are rendered.
        int windowEnd = 0;
        /// In frames rendered since the reset: the grain can be continued while fewer have been rendered.
        int64_t lifetimeEnd = 0;
        double sourcePosition = 0;
    };
    struct Mark {
        int index = 0;
        double position = 0;
        /// Placed while the voice held its period.
        bool settled = false;
    };
    struct Voice {
        float formantExponent = 0;
        float formantRatio = 1;
        float gain = 0;
        float pitchRatio = 1;
        float delay = 0;
        bool active = false;
        double nextGrainTime = 0;
        bool scheduled = false;
        double lastSourceStart = 0;
        bool continuing = false;
        bool lastWasPassThrough = false;
        /// The last grain was laid out at the onset period, its source a whole number of them from the one before.
        bool lastAtOnsetPeriod = false;
        bool hasRun = false;
        /// Counted from the block's start like the grain times, and as exact: a float's rounding here changed
        /// with where the blocks fell, and through the glide into the next grains' times.
        double fadeEnd = 0;
        /// How far the last copy grain read behind the read position.
        float copyDelay = 0;
        /// The next shifted grain lines its source up with where the copy reads.
        bool lineUp = false;
        /// While `lineUp`: when the next copy grain was due, in ticks from the block's start (it counts
        /// down with the fade, which lasts as long).
        double copyDue = 0;
        /// Added to each mark the voice's shifted grains read from, so that after pass-through they stay in
        /// step with the copy they took over from.
        float sourceOffset = 0;
        /// The last copy grain played a shift of less than a semitone through, its period a guess; the shift
        /// then glides in over the fade that ends the copy.
        bool heldPassThrough = false;
        /// See setVoiceCopiesWhileHeld.
        bool copiesWhileHeld = true;
        bool gliding = false;
        /// The shift of the voice's last shifted grain, as a natural log, while the next one may step from it.
        float lastShiftLn = 0;
        bool hasLastShift = false;
        /// While a step is being spread, the most each grain moves the shift by, as a natural log; else 0.
        float stepPartLn = 0;
        /// How long, in samples, the shift has moved by no more than a slow glide's pace.
        float shiftHeldFor = 0;
        bool fading = false;
        float fadePeriod = 0;
        float passThroughPeriod = 0;
        bool hasPassThroughPeriod = false;
        float lastDelay = 0;
        bool hasLastDelay = false;
        uint32_t lastNormalGrain = 0;
        bool hasLastNormalGrain = false;
        /// The length and rate of the voice's last shifted grain (0 when none): see kHeldLengthShare.
        float lastLength = 0;
        float lastRate = 0;
        /// The spacings worked out for the voice's last two shifted grains, newest first (0 when none).
        double earlierSpacings[2] = {0, 0};
        /// See setVoiceReadsLate.
        bool readsLate = false;
        /// See setVoiceReadsOwnRing.
        bool readsOwnRing = false;
        /// The time of the voice's last shifted grain, counted like the grain times, and the mark it read
        /// from: the next grain may be laid out from the marks' own spacing (see kMarkSpacingReach).
        double lastGrainTime = 0;
        double lastMarkPosition = 0;
        /// The voice's next grain waits for the time that its mark's spacing gives, and then reads that mark.
        bool waitsForMark = false;
        Mark waitedMark;
    };
    /// A voice's last shifted grain once its window has ended: a copy grain may still continue it until
    /// its lifetime ends, at `endsAt` frames rendered, so what a continuation reads is kept. Apart from
    /// the voices, which the element sets on every sample.
    struct EndedGrain {
        bool valid = false;
        float fall = 0;
        float rate = 1;
        /// Where it read to when its window ended, at `readTo` frames rendered.
        double sourcePosition = 0;
        int64_t readTo = 0;
        int64_t endsAt = 0;
    };
    /// The marks found at one place in the ring, and their marker: a ring of fixed capacity, oldest first.
    struct MarkTrack {
        GranuleMarker marker;
        std::vector<Mark> marks;
        uint32_t first = 0;
        uint32_t count = 0;
        uint32_t lastFixedMark = 0;
        bool hasFixedMark = false;
        /// The marks are known to stay for this many more ticks, as long as each tick reads one sample on,
        /// the next at `stayNext`, and the marker's grain start stays `stayGrainStart`: most ticks then
        /// neither look at the marks nor place one. 0 while the shortcuts are off.
        uint32_t staysFor = 0;
        uint32_t stayNext = 0;
        double stayGrainStart = 0;
    };
    struct Moment {
        float period = 0;
        float clarity = 0;
        bool held = false;
        float onsetPeriod = 0;
    };
    /// The moment the tracker's readings took at `tick`, counted from the last clear of the marks.
    struct MomentChange {
        uint64_t tick = 0;
        Moment moment;
    };

    /// How many of the next `count` ticks from o on leave all but the marker as they find it: the marks
    /// stay (while the marker's grain start does), no reading is to be kept and no grain is due.
    uint32_t quietTicks(uint32_t o, uint32_t count) const noexcept
    {
        if (momentChanged_ || changeCount_ == 0 || ticks_ + 1 >= firstGrainTick_)
            return 0;
        return std::min({count, quietTicks(readTrack_, o), firstGrainTick_ - 1 - ticks_});
    }
    /// How many ticks from the one at sample o on the track's marks stay.
    static uint32_t quietTicks(const MarkTrack& track, uint32_t o) noexcept
    {
        return o == track.stayNext && track.marker.grainStart() == track.stayGrainStart ? track.staysFor : 0;
    }
    /// How many samples from sample i on the track's marker only passes over or only weighs (`weighs`);
    /// 0 where it does more at sample i.
    uint32_t idleRun(const MarkTrack& track, uint32_t i, uint32_t length, bool& weighs) const noexcept
    {
        if (const uint32_t passed = track.marker.passesOver(length, i, markReach_); passed != 0)
            return passed;
        weighs = true;
        return track.marker.weighsFor(length, i);
    }
    /// The track over `count` of the samples that idleRun counted from sample i on.
    void passIdle(MarkTrack& track, uint32_t i, uint32_t length, uint32_t count, bool weighs) noexcept
    {
        if (weighs)
            track.marker.weigh(ring_.data(), length, i, count);
        else
            track.marker.passOver(period_);
        track.staysFor -= count;
        track.stayNext = i + count >= length ? i + count - length : i + count;
    }
    /// Steps the late track over the samples it passed by while no voice read it, each with the readings
    /// of its own tick, as though it had never stopped; after more than a few of the longest periods, over
    /// those alone, from a fresh start. `late` is the sample due at this tick.
    void catchUpLate(uint64_t skipped, uint32_t late, uint32_t length) noexcept;
    /// The late track's step at tick o, out of line: the tick is inlined where the element steps its
    /// samples, and a lead alone never takes this step.
    [[gnu::noinline]] void advanceLateTrack(uint32_t o, uint32_t length) noexcept;
    /// Counts the active voices that read the late track (none while lateBy_ is 0).
    void countLateVoices() noexcept;
    /// The track's marker looks at sample o, and a mark is placed if one is due.
    [[gnu::always_inline]] void advanceTrack(MarkTrack& track, uint32_t o, uint32_t length) noexcept
    {
        track.marker.advance(ring_.data(), length, o, period_, markReader_);
        if (track.staysFor != 0 && o == track.stayNext && track.marker.grainStart() == track.stayGrainStart) {
            --track.staysFor;
            track.stayNext = o + 1 >= length ? o + 1 - length : o + 1;
        } else {
            settleMarks(track, o);
        }
    }
    /// True when placing a mark at sample o would change nothing: no new mark and none to drop. Inlined
    /// into the tick, which asks on every sample.
    [[gnu::always_inline]] inline bool marksStay(const MarkTrack& track, uint32_t o) const noexcept;
    void placeMark(MarkTrack& track, uint32_t o) noexcept;
    /// Places a mark at sample o if one is due, and works out for how many ticks the marks then stay.
    [[gnu::noinline]] void settleMarks(MarkTrack& track, uint32_t o) noexcept;
    /// Keeps the tracker's readings as a change at this tick.
    [[gnu::noinline]] void keepMoment() noexcept;
    /// Starts the grains due at this tick, and finds the time of the next one due.
    [[gnu::noinline]] void startDueGrains(uint32_t o) noexcept;
    void startGrain(uint32_t k, uint32_t o) noexcept;
    Grain& takeGrain() noexcept;
    /// Where near `to`, a whole number of periods from `from`, the waveform of a period best repeats the one
    /// at `from`: `to` moved by up to a few hundredths of a period a step, refined between samples. The ring
    /// holds `written` samples from `to` on.
    double repeatingSource(double from, double to, float period, double written) const noexcept;
    static constexpr int kMostRepeatSearch = 64;
    int ageOf(int index, uint32_t o) const noexcept;
    double wrap(double position) const noexcept;
    void clearMarks() noexcept;
    /// The readings of `age` ticks before the newest tick, as of a history written at every tick; the
    /// readings the history was cleared to where no tick has been written that far back.
    Moment momentAt(uint32_t age) const noexcept;
    /// Reads the first `count` runs gathered for the block from `ring` and adds them, windowed, to their voices.
    void renderRuns(const float* ring, uint32_t count) noexcept;
    /// renderWritten's grains, those of the voices that read the own ring or of the others when `twoRings`
    /// says, each read from `ring`; `oneGo` where all the block's runs fit at once.
    void renderGrains(uint32_t frames, float* const* voiceBuffers, bool oneGo, const float* ring, bool twoRings,
        bool ownRing) noexcept;

    float maxDelay_ = 0;
    float period_ = 0;
    float clarity_ = 0;
    /// In samples: see setStepHeld.
    float stepHeldSamples_ = 0;
    bool periodHeld_ = false;
    float onsetPeriod_ = 0;
    /// Reads the ring between samples where the marker refines a peak: see kMarkReaderBandShare.
    Resampler markReader_;
    uint32_t markReach_ = 0;

    /// The marks at the read position, and those `lateBy_` samples behind it (looked for only while that
    /// is more than 0).
    MarkTrack readTrack_;
    MarkTrack lateTrack_;
    uint32_t lateBy_ = 0;
    /// See setOwnRing: null while every voice reads the input ring.
    const float* ownRing_ = nullptr;
    /// The voices set to read the own ring.
    uint32_t ownRingVoices_ = 0;
    /// The active voices that read late while lateBy_ is more than 0, else 0.
    uint32_t lateVoicesActive_ = 0;
    /// The tick, counted as momentTicks_, at which the late track looks at its next sample unless it
    /// has passed some by.
    uint64_t lateNextTick_ = 0;
    /// The size of each track's marks and the ticks the readings are kept for, fixed at construction: the
    /// tick reads them on every sample.
    uint32_t markCapacity_ = 0;
    uint32_t historyLength_ = 0;
    uint32_t historySpan_ = 0;
    // The tracker's readings change once a hop, so only their changes are kept, in a ring oldest first
    // with room for a change at every tick of the history: writing every tick's readings would stream
    // through far more memory than the rest of the tick touches.
    std::vector<MomentChange> changes_;
    uint32_t changeFirst_ = 0;
    uint32_t changeCount_ = 0;
    /// Ticks since the marks were last cleared, and the readings the history was cleared to.
    uint64_t momentTicks_ = 0;
    Moment unwritten_;
    /// A reading has been set since the last change was kept (set again to the same value, or not).
    bool momentChanged_ = true;
    bool detectPeaks_ = true;
    bool shortcuts_ = true;
    /// The first tick at or after the earliest grain time of the active voices, each of them scheduled:
    /// the ticks before it start no grain, and pass the voices by. 0 asks every active voice at the next.
    uint32_t firstGrainTick_ = 0;

    std::vector<Grain> grains_;
    /// Slots in use at the front of the pool: the live grains, in the order they started, with the
    /// endedGrains_ slots of grains that have ended among them, the first at firstEnded_.
    size_t activeGrains_ = 0;
    size_t endedGrains_ = 0;
    size_t firstEnded_ = SIZE_MAX;
    std::vector<Voice> voices_;
    std::vector<EndedGrain> lastEnded_;
    /// The active voices' indices, in order, as the first activeCount_ entries.
    std::vector<uint32_t> activeVoices_;
    uint32_t activeCount_ = 0;
    std::vector<float> window_;
    std::vector<float> scratch_;
    /// `render`'s record of the voices written, one per voice.
    std::unique_ptr<bool[]> writtenScratch_;
    /// The block's grain runs, gathered so that the reads and the windows are each set up once for many:
    /// what each reads, and how it is windowed into which voice.
    static constexpr uint32_t kRunsAtOnce = 32;
    std::array<ResamplerRun, kRunsAtOnce> reads_{};
    std::array<WindowedRun, kRunsAtOnce> windowed_{};
    uint32_t ticks_ = 0;
    uint32_t blockIndex_ = 0;
    /// Frames rendered since the last reset.
    int64_t rendered_ = 0;
    /// The voices fading in a shifted voice after pass-through, whether on or off.
    uint32_t fadingVoices_ = 0;
};

} // namespace DSP::Synapse
