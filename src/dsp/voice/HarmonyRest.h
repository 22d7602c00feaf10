#pragma once

#include "dsp/voice/HarmonyLanes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace DSP::AutoHarmonize {

/// The harmony delegate's per-sample state: every voice's lanes, targets and ratio history, the clock, and
/// the groups that stand still. The delegate owns it and steps it; `HarmonyRest` reads and writes it as it
/// lets groups rest and brings back what they would have written. Audio thread only, except construction
/// and the growth of the history (the delegate's `resizeVoiceDelayLine`), which belong to set-up.
struct HarmonyVoiceState {
    /// How far back a voice can read its ratios.
    struct Voice {
        size_t maxDelay = 1;
        /// The voice's own line length: a delay outside it wraps as in a ring of this many samples.
        size_t length = 2;
    };

    explicit HarmonyVoiceState(unsigned count)
        : voiceCount(count)
        , voices(count)
    {
    }

    HarmonyLanes::GroupState stateOf(unsigned g) const noexcept
    {
        return {lanes.smoothed[g], lanes.pitchLfoS[g], lanes.pitchLfoC[g], lanes.timeLfoS[g], lanes.timeLfoC[g]};
    }

    void storeState(unsigned g, const HarmonyLanes::GroupState& s) noexcept
    {
        lanes.smoothed[g] = s.smoothed;
        lanes.pitchLfoS[g] = s.pitchS;
        lanes.pitchLfoC[g] = s.pitchC;
        lanes.timeLfoS[g] = s.timeS;
        lanes.timeLfoC[g] = s.timeC;
    }

    HarmonyLanes::GroupInputs inputsOf(unsigned g) const noexcept
    {
        const HarmonyLanes::VoiceLanes& l = lanes;
        return {reinterpret_cast<const HarmonyLanes::Lanes*>(targets)[g], l.speed[g], l.detune[g], l.pitchLfoStep[g],
            l.pitchLfoDepth[g], l.phaseCos[g], l.phaseNegSin[g], l.timeLfoStep[g]};
    }

    /// Group g's row of the history at ring position `position`.
    float* groupRow(unsigned g, size_t position) noexcept
    {
        return history.data() + (g * historyLength + position) * HarmonyLanes::kLaneWidth;
    }

    /// The row written `samplesAgo` samples back (below the history length).
    size_t rowAgo(size_t samplesAgo) const noexcept
    {
        const size_t last = historyWrite == 0 ? historyLength - 1 : historyWrite - 1;
        return last >= samplesAgo ? last - samplesAgo : last + historyLength - samplesAgo;
    }

    /// Whether the voice reads its newest ratio for as long as its settings stand.
    bool voiceReadsNewest(unsigned voice) const noexcept
    {
        using namespace HarmonyLanes;
        // The time LFO's cosine stays within [-1, 1], so with no depth the delay is the follow delay itself.
        return VoiceLanes::at(lanes.timeLfoDepth, laneOf(voice)) == 0.0f
            && roundToSample(VoiceLanes::at(lanes.followDelay, laneOf(voice))) == 0;
    }

    /// Writes the rows that the still groups of `mask` have not written since they stood still: the
    /// history holds their newest ratios there.
    void fillStill(uint32_t mask) noexcept
    {
        using namespace HarmonyLanes;
        for (uint32_t m = mask & stillMask; m != 0; m &= m - 1) {
            const unsigned g = unsigned(std::countr_zero(m));
            const uint64_t rows = std::min<uint64_t>(clock - stillSince[g], historyLength);
            stillSince[g] = clock;
            if ((unwrittenMask >> g & 1u) != 0)
                continue;
            Lanes values;
            std::memcpy(&values, newestRow + g * kLaneWidth, sizeof values);
            // The rows before the write position, then those at the ring's end.
            const size_t before = std::min<size_t>(size_t(rows), historyWrite);
            float* const ring = groupRow(g, 0);
            for (float *row = ring + (historyWrite - before) * kLaneWidth, *end = ring + historyWrite * kLaneWidth;
                 row != end; row += kLaneWidth)
                std::memcpy(row, &values, sizeof values);
            for (float *row = ring + (historyLength - (size_t(rows) - before)) * kLaneWidth,
                       *end = ring + historyLength * kLaneWidth;
                 row != end; row += kLaneWidth)
                std::memcpy(row, &values, sizeof values);
        }
    }

    unsigned voiceCount;
    /// The groups that hold a voice; the lanes past the last voice are stepped only with the others.
    unsigned usedGroups = voiceCount == 0 ? 0 : HarmonyLanes::groupOf(voiceCount - 1) + 1;
    uint32_t usedMask = (1u << usedGroups) - 1;
    std::vector<Voice> voices;
    HarmonyLanes::VoiceLanes lanes;
    /// Every voice's ratio of each recent sample, a ring of rows for each group of four lanes, so that a
    /// group at rest leaves its memory alone and the groups that are awake stream through little.
    size_t historyLength = 2;
    std::vector<float> history = std::vector<float>(2 * HarmonyLanes::kRowFloats, 1.0f);
    size_t historyWrite = 0;
    /// The newest ratio of every voice, side by side.
    alignas(32) float newestRow[HarmonyLanes::kRowFloats];
    /// Awake groups whose voices all read their newest ratios: nothing reads their rows while that holds,
    /// so they are not written. The group keeps the records of a rest from its start on, and the rows are
    /// replayed from them once a voice's delay reaches back (see `HarmonyRest::writeRowsAgain`).
    uint32_t unwrittenMask = 0;
    /// Samples stepped since construction.
    uint64_t clock = 0;
    /// Set where a setting of the step may have changed since the last sample.
    bool settingsMoved = false;
    /// Awake groups whose last step left their state as it was, until their targets or settings move: they
    /// write their newest ratios again in place of a step. They are looked for among the steady groups,
    /// those with no oscillator turning, while any group rests.
    uint32_t stillMask = 0;
    /// The sample of the last row each still group wrote.
    uint64_t stillSince[HarmonyLanes::kLaneGroups] = {};
    /// The groups that hold a voice and are awake.
    uint32_t awakeMask = (1u << usedGroups) - 1;
    alignas(16) float targets[HarmonyLanes::kLaneGroups * HarmonyLanes::kLaneWidth] = {};
};

/// The resting voices' checkpoints and replay. A group of four lanes that nothing has read for a while
/// rests: it is not stepped, and it keeps checkpoints of its state and inputs, and the targets of every
/// move, from which whatever reads it first brings it, with the ratios it would have written, to where it
/// would have been. An awake group whose voices all read their newest ratios keeps the same records in
/// place of its history rows, which are replayed from them once a delay reaches back. Owned by the
/// delegate beside the `HarmonyVoiceState` it works on; audio thread only, and it allocates only when
/// constructed.
class HarmonyRest {
public:
    // A group nobody has read for two of these intervals rests: it is no longer stepped per sample, and
    // it is brought up to the present, history and all, when it is read again.
    static constexpr uint64_t kRestCheckInterval = 1024;
    // A resting group takes a checkpoint at least this often, so that waking it steps no more than the
    // rows its voices can read and one such stretch.
    static constexpr uint64_t kSegmentSpan = 256;
    // A group whose rows go unwritten takes checkpoints less often: it is stepped all the while, so only a
    // later growth of its voices' delays steps the stretch before the first row again.
    static constexpr uint64_t kUnwrittenSpan = 4 * kSegmentSpan;
    // The history holds about 200 ms, some 40 of these stretches, and the targets move at most at every
    // hop of the pitch tracker (about half a millisecond): the rings hold that with room to spare. A
    // group whose checkpoints fill wakes; so do all when the targets' ring fills with rows still needed.
    static constexpr unsigned kCheckpointCapacity = 128;
    static constexpr unsigned kTargetRowCapacity = 512;
    // The resting oscillators are stepped this many samples at a time between settlings: each step waits
    // on the one before, and a short run of them overlaps the voices' work that follows it, where a
    // whole stretch at once stood alone.
    static constexpr uint64_t kRotorRun = 16;

    /// Not owned; outlives the rest.
    explicit HarmonyRest(HarmonyVoiceState& voices);

    /// Marks groups as read now; resting ones wake first.
    void touch(uint32_t mask) noexcept
    {
        if (__builtin_expect((restingMask & mask) != 0, false))
            wakeToRead(restingMask & mask);
        readMask |= mask;
    }

    /// Marks groups as read now, which the caller knows to be awake.
    void markRead(uint32_t mask) noexcept { readMask |= mask; }
    /// Keeps groups awake, read or not, until `releaseHeld`.
    void hold(uint32_t mask) noexcept { heldMask |= mask; }
    void releaseHeld() noexcept { heldMask = 0; }

    /// One bit a group: those resting.
    uint32_t restingGroups() const noexcept { return restingMask; }
    bool anyResting() const noexcept { return restingCount != 0; }
    /// Whether the resting oscillators stand `kRotorRun` samples or more behind the clock.
    bool rotorsDue() const noexcept { return d.clock - rotorsAt >= kRotorRun && restingCount != 0 && !rotorPoolDirty; }
    /// Steps the resting oscillators up to the clock; the rest of the resting state stays where it is.
    void settleRotors() noexcept;
    bool allowed() const noexcept { return restingAllowed; }
    /// Turning resting off wakes every group and writes every row left unwritten.
    void setAllowed(bool allowed) noexcept;

    /// After the step of a sample on a boundary of `kRestCheckInterval`: the groups that nobody read for
    /// two intervals rest, and awake groups whose voices all read their newest ratios leave their rows
    /// unwritten.
    void restIdleGroups() noexcept;
    /// While any group rests, notes the targets that moved before this sample.
    void noteTargets() noexcept;
    /// Before a sample where settings may have moved or checkpoints fall due: every resting group whose
    /// inputs other than its targets have changed, or whose newest checkpoint is old, is settled and takes
    /// another.
    void settleResting() noexcept;
    /// Before a sample where settings may have moved or checkpoints fall due: each group whose rows go
    /// unwritten takes a checkpoint of its live state where its inputs other than the targets changed or
    /// a boundary of `kUnwrittenSpan` falls, as a resting group does; one whose checkpoints fill writes its
    /// rows again.
    void checkpointUnwritten() noexcept;
    /// Brings a resting group to the present. Its state stands there already; of the rows it would have
    /// written while it rested, only those its voices can read now are replayed. The rest are left as they
    /// are, with the records to replay them, until they fall out of the history or a voice's read reaches
    /// further back (see `reachGrew`).
    void wake(unsigned g) noexcept;
    void wakeAll() noexcept;
    void writeAllRowsAgain() noexcept;
    /// Replays every row left unfilled, wherever it lies.
    void fillAll() noexcept;
    /// After a voice's line or delay changed: the rows of its group that were left unfilled are replayed
    /// once the voice can reach them.
    void reachGrew(unsigned voice) noexcept;
    /// Forgets every rest, as the delegate's reset does; the held groups stay held.
    void reset() noexcept;

    HarmonyDelegate::WakeCost lastWakeCost() const noexcept { return {lastWakeSteps, lastWakeRows}; }

private:
    /// A resting group's state after sample `start`, and the inputs of the samples after.
    struct Checkpoint {
        uint64_t start = 0;
        HarmonyLanes::GroupState state{};
        HarmonyLanes::GroupInputs inputs{};
    };

    /// Every lane's targets from the sample after `start`, noted while any group rests.
    struct TargetRow {
        uint64_t start = 0;
        alignas(16) float targets[HarmonyLanes::kRowFloats] = {};
    };

    /// A ring of records, oldest first.
    template <class Record, unsigned Capacity> struct RecordRing {
        Record records[Capacity];
        unsigned oldest = 0;
        unsigned count = 0;

        Record& operator[](unsigned i) noexcept { return records[(oldest + i) % Capacity]; }
        /// The record after the newest, for the caller to fill.
        Record& append() noexcept { return records[(oldest + count++) % Capacity]; }
        Record& newest() noexcept { return (*this)[count - 1]; }
        bool full() const noexcept { return count == Capacity; }
        void clear() noexcept { oldest = count = 0; }
        void push(const Record& r) noexcept { records[(oldest + count++) % Capacity] = r; }
        void dropOldest() noexcept
        {
            oldest = (oldest + 1) % Capacity;
            --count;
        }
    };

    struct Group {
        bool resting = false;
        /// The sample after which the group was last stepped with the others.
        uint64_t restStart = 0;
        /// The samples of its last rest whose rows the wake did not replay (none while from > to).
        uint64_t unfilledFrom = 1;
        uint64_t unfilledTo = 0;
    };

    /// What a resting group keeps to bring back its history, besides the targets' rows: checkpoints of
    /// its state and inputs, and the inputs in force where its live state stands (`settledAt`).
    struct RestLog {
        RecordRing<Checkpoint, kCheckpointCapacity> checkpoints;
        HarmonyLanes::GroupInputs inputs{};
    };

    /// `wake` out of the way of the reads, which nearly always find their groups awake.
    __attribute__((noinline, cold)) void wakeToRead(uint32_t mask) noexcept;
    bool readsNewest(unsigned g) const noexcept;
    /// Group g writes its rows again: of those it left unwritten, the ones its voices can read now are
    /// replayed, and the rest are left to a later replay, as after a wake.
    void writeRowsAgain(unsigned g) noexcept;
    /// Replays the rows group g left unwritten since `restStart` that its voices can read with their delays
    /// as they stand, and marks the others unfilled.
    void replayReadable(unsigned g) noexcept;
    void listAwake() noexcept;
    /// Steps every resting group's live state from where it stands to the present, each with the inputs
    /// in force since its last checkpoint and the targets of the rows noted since. The smoothers and the
    /// oscillators step on their own; oscillators that hold the same state and step are stepped once for
    /// all of them, as resting voices mostly share theirs.
    void settleAll() noexcept;
    /// Gathers the resting lanes' oscillators into the pool, each distinct (sine, cosine, step) once,
    /// in runs of eight; lanes that agree in all three agree at every later sample.
    void poolRotors() noexcept;
    /// Checkpoints that no row of the history can need any more.
    void dropOldCheckpoints(unsigned g) noexcept;
    /// Drops the rows that neither settling nor a replay can need; if none can go, the resting groups
    /// are brought back and every row left unfilled is replayed, after which none is needed.
    __attribute__((noinline)) void makeRoom() noexcept;
    void dropUnneededRows() noexcept;
    /// Whether group g has rows from its last rest that were not replayed and that the history still holds.
    bool unfilled(unsigned g) const noexcept;
    /// How many of the newest rows the voices of group g can read while their lines and delays stand: the
    /// follow delay, with room for the time oscillator's swing (its cosine can stray a little past one),
    /// and the whole line where a delay may wrap.
    size_t reachOf(unsigned g) const noexcept;
    /// Writes group g's rows of samples `firstSample` to `lastSample` (those the history still holds), replayed
    /// from its records of the last rest in the arithmetic of the live step; the row of the present sample is
    /// the newest row as well.
    void replay(unsigned g, uint64_t firstSample, uint64_t lastSample) noexcept;

    HarmonyVoiceState& d;
    /// What the last wake stepped and wrote to bring back the history, and what later replays added.
    uint64_t lastWakeSteps = 0;
    uint64_t lastWakeRows = 0;
    bool restingAllowed = true;
    unsigned restingCount = 0;
    /// Each group's last rest, and the records it keeps.
    std::array<Group, HarmonyLanes::kLaneGroups> groups{};
    std::vector<RestLog> logs = std::vector<RestLog>(HarmonyLanes::kLaneGroups);
    /// One bit a group: those resting, those read since the last check, those unread at it.
    uint32_t restingMask = 0;
    uint32_t readMask = 0;
    uint32_t unreadBefore = 0;
    /// The groups held awake, read or not.
    uint32_t heldMask = 0;
    /// The sample the live state of every resting group stands at.
    uint64_t settledAt = 0;
    /// The resting lanes' distinct oscillators, and which entry each lane's pitch and time oscillator is.
    alignas(32) float rotorS[2 * HarmonyLanes::kRowFloats] = {};
    alignas(32) float rotorC[2 * HarmonyLanes::kRowFloats] = {};
    alignas(32) float rotorK[2 * HarmonyLanes::kRowFloats] = {};
    uint8_t pitchSlot[HarmonyLanes::kRowFloats] = {};
    uint8_t timeSlot[HarmonyLanes::kRowFloats] = {};
    unsigned rotorCount = 0;
    bool rotorPoolDirty = true;
    /// The sample the pool's oscillators stand at, while it is not dirty.
    uint64_t rotorsAt = 0;
    /// The targets of every move while any group rests, for as long as a resting group or a replay of
    /// rows left unfilled can need them.
    RecordRing<TargetRow, kTargetRowCapacity> targetRows;
};

} // namespace DSP::AutoHarmonize
