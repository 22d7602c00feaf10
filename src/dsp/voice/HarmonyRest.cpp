/*
 * Lets groups of voices go unstepped while nothing reads them, and later brings their state and
 * history rows to where stepping would have left them. Resting groups, and awake ones whose rows
 * go unwritten, keep checkpoints of state and inputs, while changes of target go into one list
 * shared by all groups. settleAll() moves the resting groups' state from settledAt to the present
 * clock, and replay() steps again from a checkpoint to rebuild rows. Both depend on the arithmetic
 * of stepGroup(). A record stamped with sample S holds the state after S and the inputs from S + 1
 * on.
 */
#include "dsp/voice/HarmonyRest.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

namespace DSP::AutoHarmonize {

using namespace HarmonyLanes;

namespace {

// The settling kernels run eight pooled lanes at a time, in the arithmetic of the step.
constexpr unsigned kPoolWidth = 8;
using PoolLanes = float __attribute__((vector_size(32)));

/// Smoothers a = a + (t - a) * k, n times; a smoother that one step leaves as it is stays so.
__attribute__((always_inline)) inline void settleSmoothersOn(
    float* a, const float* t, const float* k, uint64_t n) noexcept
{
    PoolLanes x, target, speed;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&target, t, sizeof target);
    std::memcpy(&speed, k, sizeof speed);
    // Looked at after runs that double up to this length: a quick smoother stands within a few steps,
    // a slow one pays for few looks.
    constexpr uint64_t kRun = 32;
    // With n = 100 and lanes that keep moving, the rounds take 2, 3, 5, 9, 17, 33 and 31 steps, so
    // 100 steps cost seven comparisons.
    for (uint64_t run = 1; n > 0; run = std::min(2 * run, kRun)) {
        const PoolLanes before = x;
        x = x + (target - x) * speed;
        --n;
        // With target and speed fixed, the next value depends on the present one alone, so one
        // step that changes no bit proves that no later step will. The comparison covers all eight
        // lanes, so a single moving lane keeps the whole run going.
        if (std::memcmp(&before, &x, sizeof x) == 0)
            break;
        const uint64_t steps = std::min(n, run);
        for (uint64_t i = 0; i < steps; ++i)
            x = x + (target - x) * speed;
        n -= steps;
    }
    std::memcpy(a, &x, sizeof x);
}

/// Runs `runs[0]` to `runs[kRuns - 1]` of eight rotors, n steps each, the runs' steps side by side.
template <unsigned kRuns>
__attribute__((always_inline)) inline void stepRotorRuns(
    float* s, float* c, const float* k, const unsigned* runs, uint64_t n) noexcept
{
    PoolLanes sine[kRuns], cosine[kRuns], step[kRuns];
    for (unsigned q = 0; q < kRuns; ++q) {
        std::memcpy(&sine[q], s + runs[q] * kPoolWidth, sizeof sine[q]);
        std::memcpy(&cosine[q], c + runs[q] * kPoolWidth, sizeof cosine[q]);
        std::memcpy(&step[q], k + runs[q] * kPoolWidth, sizeof step[q]);
    }
    for (uint64_t i = 0; i < n; ++i) {
        for (unsigned q = 0; q < kRuns; ++q) {
            // The cosine takes the sine just updated, as in stepGroup(). Computing both from the
            // old pair would be a different recurrence, and the rotors would part from those of
            // stepped groups.
            sine[q] = sine[q] + step[q] * cosine[q];
            cosine[q] = cosine[q] - step[q] * sine[q];
        }
    }
    for (unsigned q = 0; q < kRuns; ++q) {
        std::memcpy(s + runs[q] * kPoolWidth, &sine[q], sizeof sine[q]);
        std::memcpy(c + runs[q] * kPoolWidth, &cosine[q], sizeof cosine[q]);
    }
}

/// Rotors s += k * c, then c -= k * s, n times, in `count` runs of eight side by side from `s`, `c` and `k`
/// on; a run that a step leaves as it is stays so. Each run's first step is taken alone, to see whether it
/// moves, and the rest of those that do up to four runs in each pass: a step waits on the one before it,
/// but the runs' steps do not wait on each other, so four take about as long as one alone.
__attribute__((always_inline)) inline void settleRotorRunsOn(
    float* s, float* c, const float* k, unsigned count, uint64_t n) noexcept
{
    constexpr unsigned kTogether = 4;
    if (n == 0)
        return;
    // Room for two rotors per lane, pitch and time, even if no two of them are alike: 64 rotors
    // make eight runs.
    unsigned moving[2 * kRowFloats / kPoolWidth];
    unsigned movingCount = 0;
    for (unsigned r = 0; r < count; ++r) {
        PoolLanes sine, cosine, step;
        std::memcpy(&sine, s + r * kPoolWidth, sizeof sine);
        std::memcpy(&cosine, c + r * kPoolWidth, sizeof cosine);
        std::memcpy(&step, k + r * kPoolWidth, sizeof step);
        const PoolLanes before = sine, beforeC = cosine;
        sine = sine + step * cosine;
        cosine = cosine - step * sine;
        std::memcpy(s + r * kPoolWidth, &sine, sizeof sine);
        std::memcpy(c + r * kPoolWidth, &cosine, sizeof cosine);
        // Both halves must stand still. A rotor with step 0 passes at once and costs this one
        // step, however large n is.
        if (std::memcmp(&before, &sine, sizeof sine) != 0 || std::memcmp(&beforeC, &cosine, sizeof cosine) != 0)
            moving[movingCount++] = r;
    }
    for (unsigned first = 0; first < movingCount; first += kTogether) {
        const unsigned* runs = moving + first;
        // Six moving runs, for example, go as four and then two. The first step was taken above,
        // hence n - 1, which may be zero and then leaves the values as they are.
        switch (std::min(kTogether, movingCount - first)) {
        case 1:
            stepRotorRuns<1>(s, c, k, runs, n - 1);
            break;
        case 2:
            stepRotorRuns<2>(s, c, k, runs, n - 1);
            break;
        case 3:
            stepRotorRuns<3>(s, c, k, runs, n - 1);
            break;
        default:
            stepRotorRuns<4>(s, c, k, runs, n - 1);
            break;
        }
    }
}

#ifdef TESSALY_HARMONY_AVX
// The shared body is force-inlined here so that it is compiled for AVX in this function alone.
// Adding FMA to the target could let multiply and add be fused, which rounds once instead of twice
// and would change the results.
__attribute__((target("avx"))) void settleRotorRunsAvx(
    float* s, float* c, const float* k, unsigned count, uint64_t n) noexcept
{
    settleRotorRunsOn(s, c, k, count, n);
}

__attribute__((target("avx"))) void settleSmoothersAvx(float* a, const float* t, const float* k, uint64_t n) noexcept
{
    settleSmoothersOn(a, t, k, n);
}
#endif

void settleSmoothers(float* a, const float* t, const float* k, uint64_t n) noexcept
{
#ifdef TESSALY_HARMONY_AVX
    if (kHasAvx)
        return settleSmoothersAvx(a, t, k, n);
#endif
    settleSmoothersOn(a, t, k, n);
}

void settleRotorRuns(float* s, float* c, const float* k, unsigned count, uint64_t n) noexcept
{
#ifdef TESSALY_HARMONY_AVX
    if (kHasAvx)
        return settleRotorRunsAvx(s, c, k, count, n);
#endif
    settleRotorRunsOn(s, c, k, count, n);
}

} // namespace

// Keeps a reference, so the voice state must outlive this object.
HarmonyRest::HarmonyRest(HarmonyVoiceState& voices)
    : d(voices)
{
}

// Turning resting off leaves no group resting, unwritten or still. Resting groups are woken first,
// which settles their state, and then the awake groups with unwritten rows get theirs back.
void HarmonyRest::setAllowed(bool allowed) noexcept
{
    restingAllowed = allowed;
    if (!allowed) {
        wakeAll();
        writeAllRowsAgain();
        d.fillStill(d.stillMask);
        d.stillMask = 0;
    }
}

void HarmonyRest::reset() noexcept
{
    for (auto& group : groups)
        group = {};
    restingMask = 0;
    listAwake();
    readMask = 0;
    unreadBefore = 0;
    // Nothing rests now, so there is nothing to catch up on, and the next settling counts from
    // this sample.
    settledAt = d.clock;
    rotorPoolDirty = true;
    restingCount = 0;
    targetRows.clear();
}

// The mask may name resting groups only: wake() lowers restingCount without checking that the
// group rests.
void HarmonyRest::wakeToRead(uint32_t mask) noexcept
{
    for (unsigned g = 0; g < kLaneGroups; ++g)
        if (mask >> g & 1u)
            wake(g);
}

void HarmonyRest::restIdleGroups() noexcept
{
    // Every resting group stands at the same sample, so that they are settled together.
    settleAll();
    // A group rests once two whole intervals between these checks have passed without a read of it.
    const uint32_t unread = ((1u << d.usedGroups) - 1) & ~readMask & ~heldMask;
    // Unread at this check and at the one before, and not resting yet. As reset() clears
    // unreadBefore, the first check after it puts no group to rest.
    const uint32_t idle = unread & unreadBefore & ~restingMask;
    unreadBefore = unread;
    readMask = 0;
    for (unsigned g = 0; g < d.usedGroups; ++g) {
        Group& group = groups[g];
        // A group keeps the records of its last rest, and stays awake, while rows it left unfilled
        // can still be read.
        if ((idle >> g & 1u) == 0 || unfilled(g))
            continue;
        RestLog& log = logs[g];
        if (d.unwrittenMask >> g & 1u) {
            // Its rows have gone unwritten since `restStart`, from records that the rest goes on with.
            dropOldCheckpoints(g);
            // With no room for another record, the group gets its rows written again and stays
            // awake for now.
            if (log.checkpoints.full()) {
                writeRowsAgain(g);
                continue;
            }
            // A group is either resting or unwritten, not both. Its restStart stays as it was,
            // since the rows have been missing from that sample on and a wake has to replay from
            // there.
            d.unwrittenMask &= ~(1u << g);
        } else {
            group.restStart = d.clock;
            log.checkpoints.clear();
        }
        group.resting = true;
        restingMask |= 1u << g;
        d.fillStill(d.stillMask & (1u << g));
        d.stillMask &= ~(1u << g);
        // Settling works from this copy and not from the live inputs, so a setting that changes
        // during the rest takes effect only from the sample at which settleResting() records it.
        log.inputs = d.inputsOf(g);
        log.checkpoints.push({d.clock, d.stateOf(g), log.inputs});
        ++restingCount;
        rotorPoolDirty = true;
    }
    // Must come before the loop below, which picks its groups from d.awakeMask.
    listAwake();
    // An awake group whose voices all read their newest ratios leaves its rows unwritten from here on.
    for (unsigned g = 0; g < d.usedGroups; ++g) {
        const uint32_t bit = 1u << g;
        if ((d.awakeMask & bit) == 0 || (d.unwrittenMask & bit) != 0 || unfilled(g) || !readsNewest(g))
            continue;
        d.fillStill(d.stillMask & bit);
        d.unwrittenMask |= bit;
        groups[g].restStart = d.clock;
        RestLog& log = logs[g];
        log.checkpoints.clear();
        // This first checkpoint stands at restStart itself, so every row from restStart + 1 on can
        // be replayed from it.
        log.checkpoints.push({d.clock, d.stateOf(g), d.inputsOf(g)});
    }
}

// Goes through real voices only, so padding lanes have no say.
bool HarmonyRest::readsNewest(unsigned g) const noexcept
{
    for (unsigned v = 0; v < d.voiceCount; ++v)
        if (groupOf(v) == g && !d.voiceReadsNewest(v))
            return false;
    return true;
}

// Keeps records for awake groups with unwritten rows. On a boundary each gets a checkpoint, which
// limits how far a replay must step. Between boundaries one is added only when an input other than
// the target has changed. The mask test finds multiples of kUnwrittenSpan only if that is a power
// of two.
void HarmonyRest::checkpointUnwritten() noexcept
{
    // Due on the boundaries alone, so that the records are not looked at between them.
    const bool due = (d.clock & (kUnwrittenSpan - 1)) == 0;
    if (!due && !d.settingsMoved)
        return;
    for (uint32_t m = d.unwrittenMask; m != 0; m &= m - 1) {
        const unsigned g = unsigned(std::countr_zero(m));
        RestLog& log = logs[g];
        const GroupInputs live = d.inputsOf(g);
        if (!due) {
            const Checkpoint& newest = log.checkpoints.newest();
            GroupInputs otherwise = live;
            // Target changes are left out of the comparison because noteTargets() records them.
            // Otherwise each new note would use up a checkpoint.
            otherwise.target = newest.inputs.target;
            if (sameBits(otherwise, newest.inputs))
                continue;
        }
        dropOldCheckpoints(g);
        if (log.checkpoints.full()) {
            writeRowsAgain(g);
            continue;
        }
        log.checkpoints.push({d.clock, d.stateOf(g), live});
    }
}

void HarmonyRest::writeRowsAgain(unsigned g) noexcept
{
    d.unwrittenMask &= ~(1u << g);
    replayReadable(g);
    d.stillSince[g] = d.clock;
}

void HarmonyRest::writeAllRowsAgain() noexcept
{
    for (uint32_t m = d.unwrittenMask; m != 0; m &= m - 1)
        writeRowsAgain(unsigned(std::countr_zero(m)));
}

// Rebuilds the rows that the group's voices can reach now and notes the older ones as unfilled.
// With restStart = 100, a clock of 500, a history of 256 rows and a reach of 64, the ring still
// holds samples 245 to 500. Rows 437 to 500 are replayed, and 245 to 436 stay unfilled until a
// longer delay needs them or the ring overwrites them.
void HarmonyRest::replayReadable(unsigned g) noexcept
{
    Group& group = groups[g];
    const uint64_t oldestKept = d.clock >= d.historyLength ? d.clock - d.historyLength + 1 : 1;
    const uint64_t from = std::max(group.restStart + 1, oldestKept);
    if (from <= d.clock) {
        const size_t reach = reachOf(g);
        const uint64_t readable = d.clock >= reach ? std::max(from, d.clock - reach + 1) : from;
        replay(g, readable, d.clock);
        group.unfilledFrom = from;
        // If everything was replayed this ends one below unfilledFrom, which unfilled() takes as
        // an empty range.
        group.unfilledTo = readable - 1;
    }
}

void HarmonyRest::listAwake() noexcept { d.awakeMask = ((1u << d.usedGroups) - 1) & ~restingMask; }

// Brings all resting groups to the present clock in one pass, packed side by side. Rotors do not
// depend on targets and cover the whole gap at once, while smoothers must stop at each change of
// target.
void HarmonyRest::settleAll() noexcept
{
    const uint64_t from = settledAt;
    // Moved on even when nothing rests, so that a group that goes to rest at this sample shares
    // the same starting point.
    settledAt = d.clock;
    if (restingCount == 0)
        return;
    // The rows from where the state stands on; one at that very sample may be known already.
    unsigned r = targetRows.count;
    while (r > 0 && targetRows[r - 1].start >= from)
        --r;
    const uint64_t n = d.clock - from;
    // With n = 0 there may still be a row noted at this very sample. It then changes the stored
    // targets and steps nothing.
    if (n == 0 && r == targetRows.count)
        return;
    if (rotorPoolDirty) {
        poolRotors();
        // The lanes still hold the state of the last settling, so a freshly built pool starts
        // there and not at the present clock.
        rotorsAt = from;
    }
    settleRotors();
    VoiceLanes& l = d.lanes;
    alignas(32) float smoothA[kRowFloats], smoothT[kRowFloats], smoothK[kRowFloats];
    unsigned order[kLaneGroups];
    unsigned count = 0, resting = 0;
    for (unsigned i = 0; i < kLaneGroups; ++i) {
        if (!groups[i].resting)
            continue;
        const GroupInputs& in = logs[i].inputs;
        std::memcpy(smoothA + count, &l.smoothed[i], sizeof(Lanes));
        std::memcpy(smoothT + count, &in.target, sizeof(Lanes));
        std::memcpy(smoothK + count, &in.speed, sizeof(Lanes));
        order[resting++] = i;
        count += kLaneWidth;
    }
    // The unused half of the last run steps a copy of the group before it.
    const bool padded = count % kPoolWidth != 0;
    if (padded) {
        // Three resting groups fill lanes 0 to 11, and lanes 12 to 15 then take the first group's
        // values. The results of these lanes are not copied back.
        std::memcpy(smoothA + count, smoothA, sizeof(Lanes));
        std::memcpy(smoothT + count, smoothT, sizeof(Lanes));
        std::memcpy(smoothK + count, smoothK, sizeof(Lanes));
    }
    auto step = [&](uint64_t samples) {
        if (samples > 0)
            for (unsigned j = 0; j < count; j += kPoolWidth)
                settleSmoothers(smoothA + j, smoothT + j, smoothK + j, samples);
    };
    uint64_t at = from;
    // Each stretch runs on the old targets up to the row's sample, and the new ones count from the
    // sample after it. From 10 to a clock of 50, with rows at 15 and 40, the stretches are 5, 25
    // and 10 steps.
    for (; r < targetRows.count; ++r) {
        const TargetRow& row = targetRows[r];
        step(row.start - at);
        at = row.start;
        for (unsigned k = 0; k < resting; ++k)
            std::memcpy(smoothT + k * kLaneWidth, row.targets + order[k] * kLaneWidth, sizeof(Lanes));
        if (padded)
            std::memcpy(smoothT + count, smoothT, sizeof(Lanes));
    }
    step(d.clock - at);
    for (unsigned k = 0; k < resting; ++k) {
        const unsigned i = order[k];
        std::memcpy(&l.smoothed[i], smoothA + k * kLaneWidth, sizeof(Lanes));
        // The next settling starts from these targets, since it skips rows older than its own
        // starting point.
        std::memcpy(&logs[i].inputs.target, smoothT + k * kLaneWidth, sizeof(Lanes));
        if (n == 0)
            continue;
        for (unsigned j = 0; j < kLaneWidth; ++j) {
            const unsigned v = i * kLaneWidth + j;
            // Several lanes may share one slot, so each takes its values back through the slot
            // noted by poolRotors().
            VoiceLanes::at(l.pitchLfoS, v) = rotorS[pitchSlot[v]];
            VoiceLanes::at(l.pitchLfoC, v) = rotorC[pitchSlot[v]];
            VoiceLanes::at(l.timeLfoS, v) = rotorS[timeSlot[v]];
            VoiceLanes::at(l.timeLfoC, v) = rotorC[timeSlot[v]];
        }
    }
}

void HarmonyRest::settleRotors() noexcept
{
    settleRotorRuns(rotorS, rotorC, rotorK, (rotorCount + kPoolWidth - 1) / kPoolWidth, d.clock - rotorsAt);
    rotorsAt = d.clock;
}

// Gathers the resting groups' rotors and keeps one copy of those alike in sine, cosine and step,
// since equal bits stay equal however long they are stepped. Oscillators that stand at their reset
// values with step 0 all share one slot, for instance. The lanes must be up to date with the last
// settling when this runs.
void HarmonyRest::poolRotors() noexcept
{
    rotorPoolDirty = false;
    rotorCount = 0;
    auto pool = [this](float sine, float cosine, float step) {
        for (unsigned j = 0; j < rotorCount; ++j)
            if (std::bit_cast<uint32_t>(rotorS[j]) == std::bit_cast<uint32_t>(sine)
                && std::bit_cast<uint32_t>(rotorC[j]) == std::bit_cast<uint32_t>(cosine)
                && std::bit_cast<uint32_t>(rotorK[j]) == std::bit_cast<uint32_t>(step))
                return uint8_t(j);
        rotorS[rotorCount] = sine;
        rotorC[rotorCount] = cosine;
        rotorK[rotorCount] = step;
        return uint8_t(rotorCount++);
    };
    const VoiceLanes& l = d.lanes;
    for (unsigned i = 0; i < kLaneGroups; ++i) {
        if (!groups[i].resting)
            continue;
        const GroupInputs& in = logs[i].inputs;
        for (unsigned j = 0; j < kLaneWidth; ++j) {
            const unsigned v = i * kLaneWidth + j;
            pitchSlot[v] = pool(VoiceLanes::at(l.pitchLfoS, v), VoiceLanes::at(l.pitchLfoC, v), in.pitchStep[j]);
            timeSlot[v] = pool(VoiceLanes::at(l.timeLfoS, v), VoiceLanes::at(l.timeLfoC, v), in.timeStep[j]);
        }
    }
    // The unused lanes of the last run step copies of the first entry.
    for (unsigned j = rotorCount; j % kPoolWidth != 0; ++j) {
        rotorS[j] = rotorS[0];
        rotorC[j] = rotorC[0];
        rotorK[j] = rotorK[0];
    }
}

// Adds a checkpoint to each resting group whose newest one is kSegmentSpan samples old or whose
// settings have changed, so that a replay stays short and meets each change at its own sample.
void HarmonyRest::settleResting() noexcept
{
    for (unsigned g = 0; g < d.usedGroups; ++g) {
        if (!groups[g].resting)
            continue;
        RestLog& log = logs[g];
        const bool due = d.clock - log.checkpoints.newest().start >= kSegmentSpan;
        if (!due && !d.settingsMoved)
            continue;
        const GroupInputs live = d.inputsOf(g);
        // The targets are followed through the rows.
        GroupInputs otherwise = live;
        otherwise.target = log.inputs.target;
        if (!due && sameBits(otherwise, log.inputs))
            continue;
        // The samples up to now belong to the old inputs, so they are settled before log.inputs is
        // replaced.
        settleAll();
        dropOldCheckpoints(g);
        if (log.checkpoints.full()) {
            // Without room to record the change the group cannot rest on, so it wakes and is
            // stepped with the live inputs.
            wake(g);
            continue;
        }
        // The pool holds its own copy of the steps. The other settings do not enter it, so a
        // change of depth or detune leaves it valid.
        if (std::memcmp(&log.inputs.pitchStep, &live.pitchStep, sizeof(Lanes)) != 0
            || std::memcmp(&log.inputs.timeStep, &live.timeStep, sizeof(Lanes)) != 0)
            rotorPoolDirty = true;
        log.checkpoints.push({d.clock, d.stateOf(g), live});
        log.inputs = live;
    }
}

// The oldest checkpoint can go once the next one alone reaches every row still kept. With a
// history of 256 and a clock of 500 the oldest row is 245, so a second checkpoint at 244 or
// earlier is enough. The last one left is not dropped.
void HarmonyRest::dropOldCheckpoints(unsigned g) noexcept
{
    auto& checkpoints = logs[g].checkpoints;
    while (checkpoints.count >= 2 && checkpoints[1].start + d.historyLength <= d.clock)
        checkpoints.dropOldest();
}

// Records the targets of all groups in one row, in force from the sample after the present clock.
void HarmonyRest::noteTargets() noexcept
{
    if (targetRows.full())
        makeRoom();
    TargetRow& row = targetRows.append();
    row.start = d.clock;
    std::memcpy(row.targets, d.targets, sizeof row.targets);
}

// Tries the cheapest way first: drop rows that nothing needs, then settle, so that the resting
// state no longer holds any back, and drop again. If old checkpoints still need them all, every
// group is woken and every missing row filled in. The list is cleared last because those replays
// read it.
void HarmonyRest::makeRoom() noexcept
{
    dropUnneededRows();
    if (!targetRows.full())
        return;
    settleAll();
    dropUnneededRows();
    if (!targetRows.full())
        return;
    wakeAll();
    writeAllRowsAgain();
    fillAll();
    targetRows.clear();
}

void HarmonyRest::dropUnneededRows() noexcept
{
    // With nothing resting and no rows missing, the limit stays at the maximum and the whole list
    // goes.
    uint64_t needed = restingCount != 0 ? settledAt : std::numeric_limits<uint64_t>::max();
    for (unsigned g = 0; g < kLaneGroups; ++g)
        if (groups[g].resting || unfilled(g) || (d.unwrittenMask >> g & 1u) != 0) {
            dropOldCheckpoints(g);
            needed = std::min(needed, logs[g].checkpoints[0].start);
        }
    // A row at the very sample of the oldest checkpoint is kept, because replay() applies it on
    // top of that checkpoint's inputs.
    while (targetRows.count > 0 && targetRows[0].start < needed)
        targetRows.dropOldest();
}

void HarmonyRest::wake(unsigned g) noexcept
{
    Group& group = groups[g];
    // Must run while the group still counts as resting, since settleAll() passes over the others
    // and would leave its state behind.
    settleAll();
    lastWakeSteps = lastWakeRows = 0;
    replayReadable(g);
    group.resting = false;
    restingMask &= ~(1u << g);
    d.stillMask &= ~(1u << g);
    // Waking counts as a read, so the group does not rest again at the next check.
    readMask |= 1u << g;
    --restingCount;
    rotorPoolDirty = true;
    listAwake();
}

bool HarmonyRest::unfilled(unsigned g) const noexcept
{
    const Group& group = groups[g];
    // The range stops mattering when its last row leaves the ring: with unfilledTo = 436 and a
    // history of 256, that is at sample 692.
    return group.unfilledFrom <= group.unfilledTo && group.unfilledTo + d.historyLength > d.clock;
}

// How many of the newest rows the group's voices may read, at least one. A follow delay of 100
// with a depth of 16 gives a bound of 100 + 18 + 2 = 120 and so a reach of 121.
size_t HarmonyRest::reachOf(unsigned g) const noexcept
{
    size_t reach = 1;
    for (unsigned v = 0; v < d.voiceCount; ++v) {
        if (groupOf(v) != g)
            continue;
        const HarmonyVoiceState::Voice& voice = d.voices[v];
        const float depth = VoiceLanes::at(d.lanes.timeLfoDepth, laneOf(v));
        const float follow = VoiceLanes::at(d.lanes.followDelay, laneOf(v));
        const float bound = follow + depth * 1.125f + 2.0f;
        // A negative or NaN value fails these comparisons, and the voice's whole line then counts
        // as reachable.
        const bool within = follow >= 0.0f && depth >= 0.0f && bound < float(voice.length);
        reach = std::max(reach, within ? size_t(bound) + 1 : voice.length);
    }
    return std::min(reach, d.historyLength);
}

// Call after the new delay or line length is in place, since both checks read the present values.
// A resting group needs nothing here, because its wake works out the reach afresh.
void HarmonyRest::reachGrew(unsigned voice) noexcept
{
    const unsigned g = groupOf(voice);
    if ((d.unwrittenMask >> g & 1u) != 0 && !readsNewest(g))
        writeRowsAgain(g);
    if (groups[g].resting || !unfilled(g))
        return;
    Group& group = groups[g];
    // The oldest row in reach is clock - reach + 1. With unfilledTo = 436 and a clock of 500, a
    // reach of 64 stops just short of the gap and 65 touches it, which fills the whole range.
    if (group.unfilledTo + reachOf(g) > d.clock) {
        replay(g, group.unfilledFrom, group.unfilledTo);
        group.unfilledTo = 0;
        group.unfilledFrom = 1;
    }
}

// Steps a copy of the group's state from a checkpoint to lastSample and stores the rows from
// firstSample on. The live lanes are not touched.
void HarmonyRest::replay(unsigned g, uint64_t firstSample, uint64_t lastSample) noexcept
{
    RestLog& log = logs[g];
    const uint64_t from = std::max(firstSample, d.clock >= d.historyLength ? d.clock - d.historyLength + 1 : 1);
    if (from > lastSample)
        return;
    // From the newest checkpoint before the first row to bring back, through every later record.
    unsigned c = log.checkpoints.count - 1;
    // The checkpoint must lie strictly before the first row wanted, as the earliest row it can
    // give is that of the sample after it.
    while (c > 0 && log.checkpoints[c].start >= from)
        --c;
    GroupState state = log.checkpoints[c].state;
    GroupInputs in = log.checkpoints[c].inputs;
    uint64_t at = log.checkpoints[c].start;
    // A change of targets at the checkpoint's own sample came after it (the checkpoint of a rest
    // is taken at the end of a step, the changes before the next).
    auto targetOf = [this, g](unsigned row) {
        Lanes target;
        std::memcpy(&target, targetRows[row].targets + g * kLaneWidth, sizeof target);
        return target;
    };
    const unsigned rows = targetRows.count;
    unsigned t = 0;
    while (t < rows && targetRows[t].start < at)
        ++t;
    if (t < rows && targetRows[t].start == at)
        in.target = targetOf(t++);
    ++c;
    lastWakeSteps += lastSample - at;
    lastWakeRows += lastSample - from + 1;
    while (at < lastSample) {
        uint64_t next = lastSample;
        if (c < log.checkpoints.count)
            next = std::min(next, log.checkpoints[c].start);
        // Inputs are constant within a stretch, which ends at the next checkpoint, target row or
        // lastSample, whichever comes first.
        if (t < rows)
            next = std::min(next, targetRows[t].start);
        for (uint64_t n = at + 1; n <= next; ++n) {
            const Lanes values = stepGroup(state, in, false);
            // Steps between the checkpoint and the first wanted row only carry the state forward.
            if (n < from)
                continue;
            // The newest row lies just before historyWrite. With a history of 256, historyWrite =
            // 10 and a clock of 500, sample 495 goes to (10 + 255 - 5) % 256 = 4. Adding the
            // length first keeps the unsigned difference from wrapping.
            const size_t position = (d.historyWrite + d.historyLength - 1 - size_t(d.clock - n)) % d.historyLength;
            std::memcpy(d.groupRow(g, position), &values, sizeof(values));
            if (n == d.clock)
                std::memcpy(d.newestRow + g * kLaneWidth, &values, sizeof(values));
        }
        at = next;
        // Only the inputs are taken from later checkpoints, as the state has been stepped to that
        // point. The target row comes second so that a change at the same sample wins.
        if (c < log.checkpoints.count && log.checkpoints[c].start == at)
            in = log.checkpoints[c++].inputs;
        if (t < rows && targetRows[t].start == at)
            in.target = targetOf(t++);
    }
}

// Rebuilds all rows that awake groups still miss, whether in reach or not, so that no group needs
// the target list afterwards. Resting groups are passed over, so makeRoom() wakes them first.
void HarmonyRest::fillAll() noexcept
{
    for (unsigned g = 0; g < kLaneGroups; ++g)
        if (!groups[g].resting && unfilled(g)) {
            replay(g, groups[g].unfilledFrom, groups[g].unfilledTo);
            groups[g].unfilledTo = 0;
            groups[g].unfilledFrom = 1;
        }
}

void HarmonyRest::wakeAll() noexcept
{
    for (unsigned g = 0; g < kLaneGroups; ++g)
        if (groups[g].resting)
            wake(g);
}

} // namespace DSP::AutoHarmonize
