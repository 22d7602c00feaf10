#include "dsp/voice/GranularSynthLent.h"

#include "base/TargetClones.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace DSP::Synapse {
namespace {

// The peak between samples is looked for at this many steps a sample, a sample either side of the best one.
// Where a settled voice's mark is read on the waveform's own peak and that lies at the edge, the read climbs
// on by up to kMarkClimbSteps steps. The best sample is picked on the weighted magnitude, and on a bright
// voice's broad peak (an open vowel, whose formants ring over it) the waveform's own peak lay a sample or more
// from it in one period of three or four: the read stopped at the edge, on a whole sample, the mark moved by
// a few tenths of a sample from its neighbours, and the grains cut there left sidebands at a fifth and an
// eighth of the pitch, 18 to 30 dB above a peer corrector's level between the harmonics. The climb reads no
// further than the two samples that the wait for the reader's reach keeps to spare.
constexpr int kMarkStepsPerSample = 4;
constexpr int kMarkClimbSteps = 3;
constexpr float kNoLogWeight = -1e30f;
constexpr float kGrainLeadPeriods = 0.4f;
constexpr float kOverlapShare = 0.7f;
constexpr float kShortestShiftedPeriod = 4.0f;
constexpr float kLookBackSpan = 1.5f;
constexpr float kLookBackFactor = 1.7f;
// A semitone, as a natural log: shifts smaller than this are not made from a guessed period.
constexpr float kGuessedShiftLn = 0.05776227f;
// A shifted grain lined up with a copy still starts at least this share of a period behind the read position.
constexpr float kLineUpMarginPeriods = 0.2f;
// A grain kept in step with the last one moves back by whole periods, at most this many, to stay that far behind.
constexpr int kMostStepsBack = 4;
// Ended grains' slots are given back this many at a time (or all at once when every grain has ended):
// in short blocks a grain ends in nearly every block, and each compaction moves every grain after it.
constexpr size_t kEndedBeforeCompacting = 8;
constexpr size_t kNoneEnded = SIZE_MAX;
// A correction's step to the next note of the scale, or a step there and back as a wavering pitch crosses
// the midpoint between two notes, is spread over a few grains: a single period cut at the new note among
// the old note's is heard, and reads, as a break in the voice. A step out of a shift that has held for a
// while is cut into two equal parts, which keeps neighbouring periods within about 3 % for a semitone and
// the step as quick as a hard-tuned voice is expected to be (a third part, above 150 Hz, made it slower
// than a peer corrector's quickest step by more than a period). While the shift keeps moving (speech,
// whose target flickers between notes) a grain moves it by at most about 17 cents. Steps larger than a
// whole tone (a new interval, a note played from the keyboard) are taken at once, as they come.
constexpr float kMostShiftStepLn = 0.01f;
constexpr float kLargestSpreadStepLn = 0.12f;
constexpr float kStepParts = 2.0f;
// The marker reads a peak between samples through a low-pass at half the band (a reader for half the
// rate). A reader of the whole band passes a bright voice's top octave whole at a sample and weakened half
// way between two, so a peak read there moved by a hundredth of a sample with where it fell between
// samples; on a steady tone whose period is no whole number of samples that alternated from one period to
// the next, and the grains cut at the marks sounded a subharmonic 55 to 60 dB down. Below 12 kHz (at 48 kHz)
// the low-pass reads every step alike, and what it leaves out does not decide where a voice's peak lies.
// Four zero crossings at the halved rate reach as far as the whole band's eight, so a mark is found as soon.
constexpr float kMarkReaderCrossings = 4.0f;
constexpr float kMarkReaderBandShare = 2.0f;
// A held note's marks follow the waveform's peak only partly: of a departure from where the steady period
// expects them, up to kMarkHeldDeparture samples is followed by a share and learnt by a smaller share as the
// tracker's error; the rest, as a vibrato moves the peak on, is followed whole. A peak read alone moves by a
// few thousandths of a sample from period to period with the quantisation of the voice and with where it
// falls between samples; a mark placed by the Gaussian's pull alone, on a peak too flat to hold it, follows
// the tracker's error instead and creeps along the waveform over a held note. Either way the grains cut at
// the marks differ from period to period, and noise grows between the harmonics. Where the peak is not found
// within the reach of the best one (the mark still climbs to it), or lies more than kMarkFollowReach of a
// period from where it is expected (a new voice, or a step of the pitch), the mark is the peak itself.
constexpr double kMarkFollowShare = 0.05;
constexpr double kMarkLearnShare = 0.01;
constexpr double kMarkHeldDeparture = 0.05;
constexpr double kMarkFollowReach = 0.02;
constexpr double kMarkSettledShare = 1e-3;
// Once kMarkLongHeldPeriods marks in a row have been held, each read within kMarkLongHeldRead samples of
// where it was expected, departures up to kMarkLongHeldDeparture are followed by a smaller share. A voice
// recorded at 16 bits rounds the broad, nearly flat top of a low or bright vowel's peak, and the read moved
// by up to seven tenths of a sample from period to period on the same tone (a few hundredths as floats):
// followed whole, the grains cut there left noise between the harmonics 15 to 30 dB above a peer
// corrector's. Damped that hard from the first settled period, speech broke up more at its onsets: the
// tracker holds its period over pauses and noise, so the marks there look settled, and a voice that starts
// from them was pulled onto their grid. The run of close reads tells a held voice from those.
constexpr int kMarkLongHeldPeriods = 8;
constexpr double kMarkLongHeldRead = 1.0;
constexpr double kMarkLongHeldDeparture = 0.6;
constexpr double kMarkLongFollowShare = 0.01;
constexpr double kMarkLongLearnShare = 0.006;
// A shifted grain keeps its voice's last grain's length and rate while they would move by less than these
// shares: the tracker's readings now and then waver by a few hundredths of a sample for a single hop, and
// each grain laid out from such a reading, its window or its stretch a little off, sounds as a tick between
// the harmonics of a held note. A glide moves them by more than this within a grain or two.
constexpr float kHeldLengthShare = 1e-3f;
constexpr float kHeldRateShare = 1e-4f;
constexpr double kHeldSpacingShare = 1e-3;
// A harmony's step of whole onset periods is moved to where the waveform repeats best, within this share of
// a period for each period stepped, at most kMostRepeatShare and kMostRepeatSearch samples either way.
constexpr double kRepeatSharePerStep = 0.02;
constexpr double kMostRepeatShare = 0.05;
// While the voice moves, its marks sit on whichever of a period's peaks is the tallest, and at a vowel's start,
// as the formants move, they fall a few samples further or nearer than the tracker's period apart (313 and 308
// samples on a period of 310). A grain laid out a period over the shift after the last one then meets the last
// one's tail out of step by those samples, and the blend of the two breaks the period: most of the corrected
// lead's broken frames at the onsets of low recorded voices. So a shifted grain whose mark follows the last
// one's by about a period comes the marks' own spacing over the shift after it, and only its share of the
// shift is out of step. Within this share of a period of the tracker's; a grain due before that time waits for
// it (a grain never starts ahead of its tick: the windows of grains read ahead of their time came out
// otherwise in blocks of another size). A settled voice's marks keep to the period as they are, and a harmony
// (a voice that does not copy while the period is held) keeps its steps, tuned on its own onsets.
constexpr double kMarkSpacingReach = 0.35;
// A late track that no voice has read for longer than this many of the longest periods starts afresh that
// far back: enough for a mark to lock on and for a grain to find one behind it, and no longer a stretch
// than one tick can step through without a heavy block.
constexpr uint32_t kLateCatchUpLags = 4;
// The marker counts offsets in floats, which hold every whole number below this exactly.
constexpr size_t kLongestRing = size_t{1} << 24;

} // namespace

void GranuleMarker::reset(uint32_t minLag, uint32_t maxLag) noexcept
{
    const bool every = weighsEverySample_;
    *this = GranuleMarker{};
    weighsEverySample_ = every;
    minLag_ = minLag;
    maxLag_ = maxLag;
    period_ = float(minLag);
}

float GranuleMarker::logWeightedBetween(
    const float* ring, uint32_t length, uint32_t j, float offset, const Resampler& reader, bool weighed) const noexcept
{
    const float magnitude = std::fabs(reader.InterpolateAt(ring, length, double(j) + double(offset)));
    if (!(magnitude > 0.0f))
        return kNoLogWeight;
    if (period_ == 0.0f || !weighed)
        return std::log(magnitude);
    const float unwrapped = float(j) + (lastMarkIndex_ >= j ? float(length) : 0.0f) + offset;
    const float d = std::fabs(unwrapped - float(lastMark_) - period_);
    const float m = d * d / (period_ * period_ * kMarkSpread);
    return m >= kMarkWeightCutoff ? kNoLogWeight : std::log(magnitude) - m;
}

double GranuleMarker::peakNear(const float* ring, uint32_t length, uint32_t k, const Resampler& reader, bool weighed,
    bool climbs, bool& inside) const noexcept
{
    // The weight is a Gaussian about a sample wide at high pitches, and a peak of a bright voice is hardly
    // wider; a parabola through three samples of such a peak misplaces it by up to a tenth of a sample, by an
    // amount that depends on where the peak falls between samples. On a steady tone whose period is not a
    // whole number of samples that error comes back every few periods, the grains cut at the marks no longer
    // repeat, and lines grow between the harmonics. So the band-limited signal is read between the samples,
    // and the parabola goes through the logarithms of the weighted magnitude (exact for the Gaussian) at the
    // best of those steps and its neighbours.
    constexpr int kNear = kMarkStepsPerSample, kFar = kMarkStepsPerSample + kMarkClimbSteps;
    float values[2 * kFar + 1];
    int best = kFar - kNear;
    for (int s = kFar - kNear; s <= kFar + kNear; ++s) {
        values[s] = logWeightedBetween(ring, length, k, float(s - kFar) / float(kMarkStepsPerSample), reader, weighed);
        if (values[s] > values[best])
            best = s;
    }
    int first = kFar - kNear, last = kFar + kNear;
    // A peak at the edge of a sample's reach is climbed to, a step at a time, up to kMarkClimbSteps further.
    if (climbs) {
        while ((best == first && first > 0) || (best == last && last < 2 * kFar)) {
            const int s = best == first ? --first : ++last;
            values[s]
                = logWeightedBetween(ring, length, k, float(s - kFar) / float(kMarkStepsPerSample), reader, weighed);
            if (!(values[s] > values[best]))
                break;
            best = s;
        }
    }
    double centre = double(k) + double(best - kFar) / double(kMarkStepsPerSample);
    inside = best > first && best < last;
    if (inside && values[best - 1] > kNoLogWeight && values[best + 1] > kNoLogWeight) {
        const float t = 2.0f * values[best] - values[best + 1] - values[best - 1];
        if (t > 0.0f)
            centre += double((values[best + 1] - values[best - 1]) / (2.0f * t)) / double(kMarkStepsPerSample);
    }
    return centre;
}

double GranuleMarker::steadyPeriod() const noexcept
{
    const float a = period_, b = earlierPeriods_[0], c = earlierPeriods_[1];
    const float middle = std::max(std::min(a, b), std::min(std::max(a, b), c));
    return std::fabs(middle - a) < 0.01f * a ? double(middle) : double(a);
}

void GranuleMarker::boundSearch(uint32_t length) noexcept
{
    // An offset is a whole number, exact in a float, as is its difference from the index: the search
    // takes in the offsets up to the last whole number within its end.
    const float end = kSearchEndPeriods * period_;
    searchEnd_ = end >= 1.0f ? (end >= float(length) ? length : uint32_t(end)) : 0u;
    weightedFrom_ = 0;
    weightedTo_ = UINT32_MAX;
    if (weighsEverySample_ || !(period_ > 0.0f) || !std::isfinite(period_))
        return;
    // The unwrapped position rises with the offset, each step rounded alike, so the exponent falls to its
    // least near a period after the mark and rises beyond: the offsets within the cut-off are one run. Its
    // ends are found from a little outside the Gaussian's reach, with the weight's own arithmetic.
    const auto within = [&](uint32_t offset) {
        const uint32_t j
            = offset >= length - lastMarkIndex_ ? offset - (length - lastMarkIndex_) : lastMarkIndex_ + offset;
        return !(spread(length, j) >= kMarkWeightCutoff);
    };
    const double centre = std::round(double(lastMark_) + double(period_) - double(lastMarkIndex_));
    if (!(centre >= 1.0 && centre <= double(length)) || !within(uint32_t(centre)))
        return;
    const double reach = std::sqrt(double(kMarkWeightCutoff) * double(kMarkSpread)) * double(period_) + 2.0;
    uint32_t from = uint32_t(std::max(1.0, centre - reach));
    if (within(from)) {
        while (from > 1 && within(from - 1))
            --from;
    } else {
        while (!within(from + 1))
            ++from;
        ++from;
    }
    uint32_t to = uint32_t(std::min(double(length), centre + reach));
    if (within(to)) {
        while (to < length && within(to + 1))
            ++to;
    } else {
        while (!within(to - 1))
            --to;
        --to;
    }
    weightedFrom_ = from;
    weightedTo_ = to;
}

void GranuleMarker::advanceOutsideSearch(
    const float* ring, uint32_t length, uint32_t i, float period, const Resampler& reader) noexcept
{
    const uint32_t u = i + (lastMarkIndex_ >= i ? length : 0u);
    if (!searching_)
        period_ = period;
    const float c = float(u) - float(lastMarkIndex_);
    if (!searching_) {
        if (c < float(minLag_))
            return;
        searching_ = true;
        searchStart_ = i;
        bestIndex_ = i;
        bestValue_ = weighted(ring, length, i);
        boundSearch(length);
        return;
    }
    // The search has ended (the samples within it are weighed inline). The peak is read between samples
    // only once the reader's reach past it has arrived, a few samples after the search's end at the
    // shortest periods.
    const uint32_t ahead = i >= bestIndex_ ? i - bestIndex_ : i + length - bestIndex_;
    if (ahead <= reader.GetReach() + 1)
        return;
    const auto wrapped = [length](double x) {
        return x >= double(length) ? x - double(length) : x < 0.0 ? x + double(length) : x;
    };
    const double steady = steadyPeriod();
    // Settled while two of the last three searches took periods within kMarkSettledShare of each other.
    const bool settled = std::fabs(earlierPeriods_[0] - earlierPeriods_[1]) < kMarkSettledShare * steady
        || std::fabs(period_ - earlierPeriods_[0]) < kMarkSettledShare * steady;
    // A settled voice's peak is read on the waveform alone, so that the weight, centred where the tracker's
    // period expects the mark, does not pull the mark along a flat peak. A voice that moves keeps the weight:
    // its peaks change shape from period to period, and one read alone may be a neighbour of the last one's
    // (with it espeak's low and mid voices broke up 1.5 and 2.1 % of their voiced frames, against 0.5 and 1.0).
    // The peak may lie up to its reach before the ring's first index or at its end.
    bool inside = false;
    double e = wrapped(peakNear(ring, length, bestIndex_, reader, !settled, false, inside));
    const double expected = steady + expectedBias_;
    const auto spacingTo = [&](double x) { return x - lastMark_ + (x > lastMark_ ? 0.0 : double(length)); };
    // A held note's peak at the edge of the read is climbed to, where the peak there is still near where the
    // mark is expected; elsewhere (speech, whose periods change shape) the read stays as it was.
    if (settled && hasMark_ && !inside && std::fabs(spacingTo(e) - expected) < kMarkFollowReach * steady) {
        bool climbed = false;
        const double peak = wrapped(peakNear(ring, length, bestIndex_, reader, false, true, climbed));
        if (climbed && std::fabs(spacingTo(peak) - expected) < kMarkFollowReach * steady) {
            e = peak;
            inside = true;
        }
    }
    const double spacing = spacingTo(e);
    if (settled && hasMark_ && inside && std::fabs(spacing - expected) < kMarkFollowReach * steady) {
        const double departure = spacing - expected;
        const bool longHeld = heldPeriods_ >= kMarkLongHeldPeriods;
        const double most = longHeld ? kMarkLongHeldDeparture : kMarkHeldDeparture;
        const double held = std::clamp(departure, -most, most);
        e = wrapped(
            lastMark_ + expected + departure - (1.0 - (longHeld ? kMarkLongFollowShare : kMarkFollowShare)) * held);
        expectedBias_ += (longHeld ? kMarkLongLearnShare : kMarkLearnShare) * held;
        heldPeriods_ = std::fabs(departure) <= kMarkLongHeldRead ? std::min(heldPeriods_ + 1, kMarkLongHeldPeriods) : 0;
    } else {
        expectedBias_ = 0.0;
        heldPeriods_ = 0;
    }
    earlierPeriods_[1] = earlierPeriods_[0];
    earlierPeriods_[0] = period_;
    settled_ = settled;
    hasMark_ = true;
    roundedPeriod_ = int(std::lround(period_));
    markSpacing_ = e - lastMark_ + (e > lastMark_ ? 0.0 : double(length));
    lastMark_ = e;
    // A mark in the ring's last half sample keeps the last index: were its index to wrap to 0, the next
    // search would weigh every sample as a ring's length away from the mark, and place the mark anywhere.
    lastMarkIndex_ = std::min(uint32_t(std::lround(e)), length - 1);
    searching_ = false;
    double start = e - double(kGrainLeadPeriods) * steady + double(length);
    while (start >= double(length))
        start -= double(length);
    grainStart_ = start;
}

GranularSynthLent::GranularSynthLent(
    std::span<const float> inputRing, uint32_t voices, uint32_t minLag, uint32_t maxLag, float maxDelaySamples)
    : GranularSynth(inputRing, voices, minLag, maxLag)
    , maxDelay_(maxDelaySamples)
{
    if (inputRing.size() >= kLongestRing)
        throw std::length_error("the grain engine's ring holds fewer than 2^24 samples");
    markReader_.Init(false, kMarkReaderCrossings, kMarkReaderBandShare, 1.0f);
    markReach_ = markReader_.GetReach();
    historySpan_ = uint32_t(std::ceil(std::max(0.0f, maxDelaySamples)));
    // Marks are at least a shortest lag apart; the ring is sized for ranges down to a quarter of the
    // construction's, and drops its oldest mark rather than grow when it is full.
    const uint32_t spacing = std::max(1u, minLag / 4);
    markCapacity_ = historySpan_ / spacing + 4;
    readTrack_.marks.resize(markCapacity_);
    lateTrack_.marks.resize(markCapacity_);
    historyLength_ = historySpan_ + 1;
    changes_.resize(historyLength_);
    const uint32_t perVoice = (minLag > 0 ? 8 * maxLag / minLag : 8 * maxLag) + 16;
    grains_.reserve(size_t{voices} * perVoice * 8);
    voices_.resize(voices);
    lastEnded_.resize(voices);
    activeVoices_.resize(voices);
    window_.resize(GrainWindow::kTableLength);
    for (uint32_t i = 0; i < GrainWindow::kTableLength; ++i)
        window_[i] = float(0.5 + 0.5 * std::cos(std::numbers::pi * (i + 0.5) / GrainWindow::kTableLength));
    scratch_.resize(kMaxBlockFrames + 1);
    writtenScratch_ = std::make_unique<bool[]>(voices);
    reset();
}

void GranularSynthLent::clearMarks() noexcept
{
    for (MarkTrack* track : {&readTrack_, &lateTrack_}) {
        track->first = 0;
        track->count = 0;
        track->staysFor = 0;
    }
    changeFirst_ = 0;
    changeCount_ = 0;
    momentTicks_ = 0;
    unwritten_ = Moment{float(minLag_), 0.0f, false};
    // Both of the marks' callers start the markers afresh too: the late track starts from here.
    lateNextTick_ = 0;
}

void GranularSynthLent::setLagRange(uint32_t minLag, uint32_t maxLag)
{
    minLag_ = minLag;
    maxLag_ = maxLag;
    readTrack_.marker.reset(minLag, maxLag);
    lateTrack_.marker.reset(minLag, maxLag);
    clearMarks();
}

void GranularSynthLent::setLateReading(uint32_t samples) noexcept
{
    lateBy_ = std::min(samples, ringLength() - 1);
    lateTrack_.marker.reset(minLag_, maxLag_);
    lateTrack_.hasFixedMark = false;
    lateTrack_.first = 0;
    lateTrack_.count = 0;
    lateTrack_.staysFor = 0;
    lateNextTick_ = momentTicks_;
    countLateVoices();
}

void GranularSynthLent::setVoiceReadsLate(uint32_t voice, bool late) noexcept
{
    voices_[voice].readsLate = late;
    countLateVoices();
}

void GranularSynthLent::setOwnRing(std::span<const float> ring) noexcept
{
    ownRing_ = !ring.empty() && ring.size() == ringLength() ? ring.data() : nullptr;
}

void GranularSynthLent::setVoiceReadsOwnRing(uint32_t voice, bool reads) noexcept
{
    voices_[voice].readsOwnRing = reads;
    ownRingVoices_ = 0;
    for (const Voice& v : voices_)
        ownRingVoices_ += v.readsOwnRing;
}

void GranularSynthLent::countLateVoices() noexcept
{
    lateVoicesActive_ = 0;
    if (lateBy_ == 0)
        return;
    for (const Voice& v : voices_)
        lateVoicesActive_ += v.active && v.readsLate;
}

void GranularSynthLent::advanceLateTrack(uint32_t o, uint32_t length) noexcept
{
    const uint32_t late = o >= lateBy_ ? o - lateBy_ : o + length - lateBy_;
    if (momentTicks_ != lateNextTick_)
        catchUpLate(momentTicks_ - lateNextTick_, late, length);
    advanceTrack(lateTrack_, late, length);
    lateNextTick_ = momentTicks_ + 1;
}

void GranularSynthLent::catchUpLate(uint64_t skipped, uint32_t late, uint32_t length) noexcept
{
    const uint32_t most = kLateCatchUpLags * maxLag_;
    const uint32_t back = uint32_t(std::min<uint64_t>(skipped, most));
    if (skipped > most) {
        lateTrack_.marker.reset(minLag_, maxLag_);
        lateTrack_.hasFixedMark = false;
        lateTrack_.first = 0;
        lateTrack_.count = 0;
        lateTrack_.staysFor = 0;
    }
    // The marker reads the period from the engine's own: each skipped tick's, as the history keeps it (the
    // newest kept is the last tick's).
    const float period = period_;
    for (uint32_t j = back; j >= 1; --j) {
        period_ = momentAt(j - 1).period;
        advanceTrack(lateTrack_, late >= j ? late - j : late + length - j, length);
    }
    period_ = period;
}

void GranularSynthLent::setVoiceActive(uint32_t voice, bool active) noexcept
{
    Voice& v = voices_[voice];
    if (v.active == active)
        return;
    v.active = active;
    // A copy to line up with, or to glide from, has stopped with the voice.
    v.lineUp = false;
    v.gliding = false;
    v.hasLastShift = false;
    v.stepPartLn = 0.0f;
    v.lastAtOnsetPeriod = false;
    v.lastLength = 0.0f;
    v.lastRate = 0.0f;
    v.earlierSpacings[0] = v.earlierSpacings[1] = 0.0;
    v.waitsForMark = false;
    if (active) {
        v.scheduled = false;
        v.continuing = false;
    }
    activeCount_ = 0;
    for (uint32_t k = 0; k < uint32_t(voices_.size()); ++k)
        if (voices_[k].active)
            activeVoices_[activeCount_++] = k;
    firstGrainTick_ = 0;
    countLateVoices();
}

void GranularSynthLent::setDetectPeaks(bool enabled) noexcept
{
    detectPeaks_ = enabled;
    for (MarkTrack* track : {&readTrack_, &lateTrack_}) {
        if (!enabled)
            track->hasFixedMark = false;
        track->staysFor = 0;
    }
}

void GranularSynthLent::setShortcutsAllowed(bool allowed) noexcept
{
    shortcuts_ = allowed;
    for (MarkTrack* track : {&readTrack_, &lateTrack_}) {
        track->marker.setWeighsEverySample(!allowed);
        track->staysFor = 0;
    }
    firstGrainTick_ = 0;
}

void GranularSynthLent::reset() noexcept
{
    for (auto& grain : grains_)
        grain.active = false;
    activeGrains_ = 0;
    endedGrains_ = 0;
    firstEnded_ = kNoneEnded;
    period_ = float(minLag_);
    clearMarks();
    clarity_ = 0;
    periodHeld_ = false;
    onsetPeriod_ = 0;
    ticks_ = 0;
    blockIndex_ = 0;
    rendered_ = 0;
    firstGrainTick_ = 0;
    fadingVoices_ = 0;
    for (MarkTrack* track : {&readTrack_, &lateTrack_}) {
        track->hasFixedMark = false;
        track->marker.reset(minLag_, maxLag_);
    }
    for (auto& v : voices_) {
        v.scheduled = false;
        v.continuing = false;
        v.lastWasPassThrough = false;
        v.lastAtOnsetPeriod = false;
        v.hasRun = false;
        v.fading = false;
        v.hasPassThroughPeriod = false;
        v.hasLastDelay = false;
        v.hasLastNormalGrain = false;
        v.lineUp = false;
        v.sourceOffset = 0;
        v.gliding = false;
        v.heldPassThrough = false;
        v.hasLastShift = false;
        v.stepPartLn = 0.0f;
        v.lastLength = 0.0f;
        v.lastRate = 0.0f;
        v.earlierSpacings[0] = v.earlierSpacings[1] = 0.0;
        v.waitsForMark = false;
    }
    for (auto& ended : lastEnded_)
        ended.valid = false;
}

namespace {

/// x modulo `length` for the ring indices here, which stay below twice the length: one subtraction
/// in place of a division on every tick.
inline uint32_t below(uint32_t x, uint32_t length) noexcept { return x >= length ? x - length : x; }

using RepeatLanes = double __attribute__((vector_size(32)));
using RepeatSamples = float __attribute__((vector_size(16)));

/// The most groups of four neighbouring starts that one pass over the ring sums.
constexpr uint32_t kRepeatGroupsAPass = 4;

/// For `Groups` groups of four neighbouring starts b, b + 1, ..., b + 4 Groups - 1 in the ring, the sums over
/// `span` samples of a's sample times each start's and of each start's squared, and with `WithAA` a's
/// squared; each sum is taken in the samples' order, as one start alone would be. The starts share the
/// pass: each of a's samples is read and widened once for all of them.
template <uint32_t Groups, bool WithAA>
__attribute__((always_inline)) inline void repeatPass(const float* ring, uint32_t length, uint32_t a, uint32_t b,
    uint32_t span, RepeatLanes* ab, RepeatLanes* bb, double& aa) noexcept
{
    constexpr uint32_t kLast = 4 * Groups - 1;
    RepeatLanes sumAB[Groups] = {}, sumBB[Groups] = {};
    double sumAA = 0.0;
    for (uint32_t j = 0; j < span;) {
        // A stretch over which neither a nor the last start wraps goes four lanes at a time.
        const uint32_t run = b + kLast < length ? std::min({span - j, length - a, length - (b + kLast)}) : 0;
        if (run > 0) {
            for (uint32_t i = 0; i < run; ++i) {
                const double x = double(ring[a + i]);
                if constexpr (WithAA)
                    sumAA += x * x;
                const RepeatLanes xs{x, x, x, x};
#pragma GCC unroll 4
                for (uint32_t g = 0; g < Groups; ++g) {
                    // One load of the four samples, widened at once.
                    RepeatSamples four;
                    std::memcpy(&four, ring + b + i + 4 * g, sizeof four);
                    const RepeatLanes ys{double(four[0]), double(four[1]), double(four[2]), double(four[3])};
                    sumAB[g] += xs * ys;
                    sumBB[g] += ys * ys;
                }
            }
            j += run;
            a = below(a + run, length);
            b = below(b + run, length);
            continue;
        }
        const double x = double(ring[a]);
        if constexpr (WithAA)
            sumAA += x * x;
        const RepeatLanes xs{x, x, x, x};
        for (uint32_t g = 0; g < Groups; ++g) {
            const uint32_t k = 4 * g;
            const RepeatLanes ys{double(ring[below(b + k, length)]), double(ring[below(b + k + 1, length)]),
                double(ring[below(b + k + 2, length)]), double(ring[below(b + k + 3, length)])};
            sumAB[g] += xs * ys;
            sumBB[g] += ys * ys;
        }
        ++j;
        a = below(a + 1, length);
        b = below(b + 1, length);
    }
    for (uint32_t g = 0; g < Groups; ++g) {
        ab[g] = sumAB[g];
        bb[g] = sumBB[g];
    }
    if constexpr (WithAA)
        aa = sumAA;
}

/// repeatPass for 1 to kRepeatGroupsAPass groups.
template <bool WithAA>
__attribute__((always_inline)) inline void repeatPassOf(uint32_t groups, const float* ring, uint32_t length, uint32_t a,
    uint32_t b, uint32_t span, RepeatLanes* ab, RepeatLanes* bb, double& aa) noexcept
{
    switch (groups) {
    case 1:
        repeatPass<1, WithAA>(ring, length, a, b, span, ab, bb, aa);
        break;
    case 2:
        repeatPass<2, WithAA>(ring, length, a, b, span, ab, bb, aa);
        break;
    case 3:
        repeatPass<3, WithAA>(ring, length, a, b, span, ab, bb, aa);
        break;
    default:
        repeatPass<kRepeatGroupsAPass, WithAA>(ring, length, a, b, span, ab, bb, aa);
        break;
    }
}

/// The sums of repeatPass for `groups` groups of four starts from b on, and a's squared: the first pass
/// takes a's sum with it.
TESSALY_AVX2_CLONES void repeatSums(const float* ring, uint32_t length, uint32_t a, uint32_t b, uint32_t span,
    uint32_t groups, RepeatLanes* ab, RepeatLanes* bb, double& aa) noexcept
{
    const uint32_t first = std::min(groups, kRepeatGroupsAPass);
    repeatPassOf<true>(first, ring, length, a, b, span, ab, bb, aa);
    for (uint32_t g = first; g < groups; g += kRepeatGroupsAPass)
        repeatPassOf<false>(std::min(groups - g, kRepeatGroupsAPass), ring, length, a, below(b + 4 * g, length), span,
            ab + g, bb + g, aa);
}

} // namespace

GranularSynthLent::Moment GranularSynthLent::momentAt(uint32_t age) const noexcept
{
    if (age >= momentTicks_)
        return unwritten_;
    // The last change at or before that tick (the oldest, where none is); the ring's ticks rise from its
    // oldest entry. Most grains read the marks of the last few hops, so the search first steps back from
    // the newest change by doubling strides: those entries are the ones still in the caches, where a
    // search from the oldest met a cache miss at nearly every step.
    const uint64_t tick = momentTicks_ - 1 - age;
    const auto tickOf = [this](uint32_t n) { return changes_[below(changeFirst_ + n, historyLength_)].tick; };
    uint32_t low = 0;
    uint32_t high = changeCount_;
    for (uint32_t stride = 1; stride < high; stride *= 2) {
        if (tickOf(high - stride) <= tick) {
            low = high - stride;
            break;
        }
        high -= stride;
    }
    while (high - low > 1) {
        const uint32_t middle = low + (high - low) / 2;
        if (tickOf(middle) <= tick)
            low = middle;
        else
            high = middle;
    }
    return changes_[below(changeFirst_ + low, historyLength_)].moment;
}

int GranularSynthLent::ageOf(int index, uint32_t o) const noexcept
{
    int age = int(o) - index;
    if (age < 0)
        age += int(ringLength());
    return age;
}

double GranularSynthLent::wrap(double position) const noexcept
{
    const double length = ringLength();
    while (position >= length)
        position -= length;
    while (position < 0.0)
        position += length;
    return position;
}

inline bool GranularSynthLent::marksStay(const MarkTrack& track, uint32_t o) const noexcept
{
    // The marker's grain start is still the newest mark, and the oldest mark is younger than the span.
    return detectPeaks_ && track.count != 0
        && track.marks[below(track.first + track.count - 1, markCapacity_)].position == track.marker.grainStart()
        && uint32_t(ageOf(track.marks[track.first].index, o)) < historySpan_;
}

void GranularSynthLent::placeMark(MarkTrack& track, uint32_t o) noexcept
{
    double current;
    if (detectPeaks_) {
        current = track.marker.grainStart();
    } else {
        if (!track.hasFixedMark || float(ageOf(int(track.lastFixedMark), o)) >= period_) {
            track.lastFixedMark = o;
            track.hasFixedMark = true;
        }
        current = double(track.lastFixedMark);
    }
    const uint32_t capacity = markCapacity_;
    std::vector<Mark>& marks = track.marks;
    if (track.count == 0 || marks[below(track.first + track.count - 1, capacity)].position != current) {
        if (track.count == capacity) {
            track.first = below(track.first + 1, capacity);
            --track.count;
        }
        marks[below(track.first + track.count, capacity)] = {int(o), current, detectPeaks_ && track.marker.settled()};
        ++track.count;
    }
    // Keep the marks from the first one younger than the history span; at least the newest one.
    uint32_t drop = 0;
    while (drop < track.count && uint32_t(ageOf(marks[below(track.first + drop, capacity)].index, o)) >= historySpan_)
        ++drop;
    if (drop == track.count)
        drop = track.count - 1;
    track.first = below(track.first + drop, capacity);
    track.count -= drop;
}

GranularSynthLent::Grain& GranularSynthLent::takeGrain() noexcept
{
    // Grains in use sit at the front of the pool; the pool grows past its reservation only in extremes.
    if (activeGrains_ == grains_.size())
        grains_.emplace_back();
    Grain& grain = grains_[activeGrains_];
    grain = Grain{};
    return grain;
}

void GranularSynthLent::keepMoment() noexcept
{
    // When the ring is full, its oldest change is older than any tick the history reaches back to: the
    // next oldest is at most the history's length before this tick.
    momentChanged_ = false;
    if (changeCount_ == historyLength_) {
        changeFirst_ = below(changeFirst_ + 1, historyLength_);
        --changeCount_;
    }
    changes_[below(changeFirst_ + changeCount_, historyLength_)]
        = {momentTicks_, {period_, clarity_, periodHeld_, onsetPeriod_}};
    ++changeCount_;
}

void GranularSynthLent::settleMarks(MarkTrack& track, uint32_t o) noexcept
{
    if (!marksStay(track, o))
        placeMark(track, o);
    // The oldest mark ages by one a tick, and the marks stay while it is younger than the span.
    track.staysFor = 0;
    if (shortcuts_ && marksStay(track, o)) {
        track.staysFor = historySpan_ - 1 - uint32_t(ageOf(track.marks[track.first].index, o));
        track.stayNext = below(o + 1, ringLength());
        track.stayGrainStart = track.marker.grainStart();
    }
}

void GranularSynthLent::startDueGrains(uint32_t o) noexcept
{
    const double counter = ticks_;
    double first = std::numeric_limits<double>::infinity();
    const uint32_t late = o >= lateBy_ ? o - lateBy_ : o + ringLength() - lateBy_;
    for (uint32_t n = 0; n < activeCount_; ++n) {
        const uint32_t k = activeVoices_[n];
        const Voice& v = voices_[k];
        if (!(v.scheduled && counter < v.nextGrainTime))
            startGrain(k, v.readsLate ? late : o);
        // A voice left unscheduled, or whose time is not a number, is asked again at the next tick.
        const bool waits = v.scheduled && !std::isnan(v.nextGrainTime);
        first = std::min(first, waits ? v.nextGrainTime : -std::numeric_limits<double>::infinity());
    }
    // A whole tick comes before a time exactly when it comes before the first whole tick at or after it.
    if (!shortcuts_ || !(first > 0.0))
        firstGrainTick_ = 0;
    else
        firstGrainTick_ = first >= double(UINT32_MAX) ? UINT32_MAX : uint32_t(std::ceil(first));
}

void GranularSynthLent::startGrain(uint32_t k, uint32_t o) noexcept
{
    Voice& v = voices_[k];
    const double counter = ticks_;
    if (v.scheduled && counter < v.nextGrainTime)
        return;
    const double t = v.scheduled ? v.nextGrainTime : counter;
    const bool waited = v.scheduled && v.waitsForMark;
    v.waitsForMark = false;
    v.scheduled = true;
    // What the grain changes before it may find that it waits (see kMarkSpacingReach).
    const float shiftHeldFor = v.shiftHeldFor, stepPartLn = v.stepPartLn;

    float e = v.pitchRatio;
    float lnE = std::fabs(e) < 1e-36f ? -1e35f : std::log(e);
    const float step = std::fabs(lnE - v.lastShiftLn);
    if (v.hasLastShift && step > std::max(kMostShiftStepLn, v.stepPartLn) && step <= kLargestSpreadStepLn) {
        // A step out of a held shift is quick; while the shift keeps moving (a speaking voice's target
        // flickering between notes) it goes at the slow pace. Each quick part is a share of the largest step
        // the spread has met, so a step that grows as it is taken (a target that moves on meanwhile) is not
        // left behind.
        if (v.stepPartLn > 0.0f || v.shiftHeldFor >= stepHeldSamples_) {
            v.stepPartLn = std::max({v.stepPartLn, kMostShiftStepLn, step / kStepParts});
        }
        const float part = std::max(kMostShiftStepLn, v.stepPartLn);
        lnE = std::clamp(lnE, v.lastShiftLn - part, v.lastShiftLn + part);
        e = std::exp(lnE);
    } else {
        v.stepPartLn = 0.0f;
    }
    // Grains come about a period apart.
    v.shiftHeldFor = !v.hasLastShift || step > kMostShiftStepLn ? 0.0f : v.shiftHeldFor + period_;
    float rate = std::exp(v.formantExponent * lnE) * v.formantRatio;
    if (std::fabs(rate - v.lastRate) < kHeldRateShare * rate)
        rate = v.lastRate;
    float lookBack = v.delay;
    if (rate > 1.0f) {
        // A grain read faster than real time must start far enough back not to overtake the input.
        const float span = kLookBackSpan * float(maxLag_);
        lookBack = std::max(lookBack, kLookBackFactor * span - kLookBackFactor * span / rate);
    }

    // A voice that reads late is stepped at its own place in the ring, `o` here, and reads its own marks.
    const MarkTrack& track = v.readsLate && lateBy_ != 0 ? lateTrack_ : readTrack_;
    const uint32_t capacity = markCapacity_;
    Mark mark = track.marks[below(track.first, capacity)];
    for (uint32_t n = track.count; n-- > 0;) {
        const Mark& candidate = track.marks[below(track.first + n, capacity)];
        if (float(ageOf(candidate.index, o)) >= lookBack) {
            mark = candidate;
            break;
        }
    }
    if (waited)
        mark = v.waitedMark;
    const Moment moment = momentAt(std::min(uint32_t(ageOf(mark.index, o)), historyLength_ - 1));
    const bool unshifted = e == 1.0f || (v.copiesWhileHeld && moment.held && std::fabs(lnE) < kGuessedShiftLn);
    // A shifted voice while the period is held: the held period is what an earlier voice had, and grains laid
    // out from it garble the first periods of every vowel. The period the newest stretch has takes its place.
    const bool atOnsetPeriod = !unshifted && moment.held && moment.onsetPeriod > 0.0f;
    const float p = atOnsetPeriod ? moment.onsetPeriod : moment.period;
    const float q = moment.clarity;

    if (!(p / e >= kShortestShiftedPeriod)) {
        v.scheduled = false;
        v.continuing = false;
        v.hasLastShift = false;
        v.stepPartLn = 0.0f;
        return;
    }

    const bool passThrough = unshifted && v.formantRatio == 1.0f && (!v.hasLastDelay || v.lastDelay == v.delay);
    Grain& grain = takeGrain();
    grain.gain = v.gain;
    grain.voice = k;
    grain.startIndex = blockIndex_;

    if (passThrough) {
        if (!v.hasPassThroughPeriod) {
            v.passThroughPeriod = float(maxLag_);
            v.hasPassThroughPeriod = true;
        }
        const float K = v.passThroughPeriod;
        double start = v.continuing ? double(v.lastSourceStart) : wrap(double(o) - K - 1.0 - v.delay);
        // When the copy began. A shifted voice that was to take over from the copy (see `lineUp`) and whose
        // shift went back before its first grain was due leaves the copy the last grain: this one is the
        // copy that was due when the shift was asked for, one copy period after the last, and it reads
        // from where that one would read now, so the copy keeps its delay and its crossfade.
        double began = t;
        const bool resumes = v.lineUp && v.continuing && counter < v.copyDue + K;
        if (resumes) {
            began = v.copyDue;
            v.lineUp = false;
            if (v.fading) {
                v.fading = false;
                --fadingVoices_;
            }
        }
        const Grain* previous = nullptr;
        bool continues = false;
        if (!resumes && !v.lastWasPassThrough && v.hasRun && v.hasLastNormalGrain
            && v.lastNormalGrain < activeGrains_) {
            // A grain stays in the pool, marked active, until the block that ends its window is rendered:
            // one whose window and lifetime have already run out at this tick is as ended as it would be
            // after a shorter block, and is not continued.
            const Grain& candidate = grains_[v.lastNormalGrain];
            if (candidate.active && candidate.voice == k
                && (counter < double(candidate.windowEnd)
                    || double(rendered_) + counter < double(candidate.lifetimeEnd)))
                previous = &candidate;
        }
        if (previous) {
            // Continue the normal grain that is fading out, from where it reads now.
            grain.rise = previous->fall;
            start = previous->sourcePosition + (counter - previous->startIndex) * previous->rate;
            continues = true;
        } else if (!resumes && !v.lastWasPassThrough && v.hasRun && lastEnded_[k].valid
            && double(lastEnded_[k].endsAt) > double(rendered_) + counter) {
            // Its window has ended, maybe blocks ago: it reads from where it would have read on to by now.
            const EndedGrain& ended = lastEnded_[k];
            grain.rise = ended.fall;
            start = ended.sourcePosition + (double(rendered_ - ended.readTo) + counter) * ended.rate;
            continues = true;
        }
        if (!continues) {
            grain.rise = K;
            start += K;
        }
        grain.sourceStart = wrap(start);
        grain.length = K;
        grain.fall = K;
        grain.rate = 1.0f;
        grain.sourcePosition = grain.sourceStart + (counter - began);
        v.copyDelay = wrap(double(o) - grain.sourcePosition);
        v.heldPassThrough = e != 1.0f;
        v.nextGrainTime = began + K;
    } else {
        float shift = e;
        float shiftedRate = rate;
        if (v.gliding) {
            // After a vowel played through while its period was a guess, the shift glides in as the copy
            // fades out, so the two sound at one pitch where they meet.
            const float K = v.fadePeriod;
            const double along = v.fading ? std::clamp((t - (double(v.fadeEnd) - K)) / K, 0.0, 1.0) : 1.0;
            if (along >= 1.0) {
                v.gliding = false;
            } else {
                shift = std::exp(float(along) * lnE);
                shiftedRate = std::exp(v.formantExponent * float(along) * lnE) * v.formantRatio;
            }
        }
        const float s = 4.0f * p / (3.0f * shift + 1.0f);
        float u = s + (4.0f * p / (shift + 3.0f) - s) * q;
        u = std::clamp(u, float(minLag_), kLookBackSpan * float(maxLag_));
        if (std::fabs(u - v.lastLength) < kHeldLengthShare * u)
            u = v.lastLength;
        if (v.lineUp && !v.lastWasPassThrough) {
            // The first shifted grain after pass-through: the marks were found while the period was
            // another, so the newest one may lie any share of a period from where the copy reads. Read a
            // whole number of periods from the copy instead, and keep that offset from the marks, so the
            // copy fading out and the shifted voice fading in carry the same waveform.
            const double length = ringLength();
            const double reads = double(mark.position) + (counter - t) * shiftedRate;
            double d = std::remainder(double(o) - v.copyDelay - reads, length);
            d -= double(p) * std::round(d / double(p));
            const double behind = std::remainder(double(o) - reads, length);
            const double margin = double(kLineUpMarginPeriods * p) + double(finestReader().GetReach());
            while (behind - d < margin)
                d -= double(p);
            v.sourceOffset = float(d);
            v.lineUp = false;
        }
        double source = double(mark.position) + v.sourceOffset;
        if ((atOnsetPeriod || v.lastAtOnsetPeriod) && v.hasRun && !v.lastWasPassThrough) {
            // The marks were found at the held period, a spacing the voice does not have: at the onset period
            // each grain reads a whole number of periods from the last one, the nearest to the newest mark.
            // Once the period is the voice's own again, the marks are read that far from where they lie, so
            // the grains keep in step with those before; that offset is less than a period, measured from
            // the marks themselves at every onset, so onset after onset it never adds up.
            const double length = ringLength();
            const double margin = double(kLineUpMarginPeriods * p) + double(finestReader().GetReach());
            const auto behind
                = [&](double from) { return std::remainder(double(o) - (from + (counter - t) * shiftedRate), length); };
            source = double(mark.position);
            double d = std::remainder(double(v.lastSourceStart) - source, length);
            d -= double(p) * std::round(d / double(p));
            if (!atOnsetPeriod && d > double(kLineUpMarginPeriods * p))
                d -= double(p);
            for (int back = 0; back < kMostStepsBack && behind(source + d) < margin; ++back)
                d -= double(p);
            source += d;
            if (!v.copiesWhileHeld) {
                // A harmony has no copy to fall back on, and its onsets are laid out at the onset period
                // for as long as the tracker holds. That period is a reading of a few periods, a percent or
                // two off a low voice's own, and each whole-period step from the last grain carries the
                // error on: the grains drift off the voice's pulses, step by step, and read as broken.
                // The step, and the one that hands over to the marks, lands where the waveform repeats
                // the last grain's instead.
                // The ring holds the samples up to o, and a voice that reads late the ones it is late by.
                const double written = std::remainder(double(o) - source, length) + 1.0 + (v.readsLate ? lateBy_ : 0);
                source = repeatingSource(v.lastSourceStart, source, p, written);
                d = std::remainder(source - double(mark.position), length);
            }
            if (!atOnsetPeriod)
                v.sourceOffset = float(d);
        }
        // The grain's time: from the marks' own spacing where kMarkSpacingReach says.
        double at = t;
        if (v.copiesWhileHeld && v.hasRun && v.hasLastShift && !v.lastWasPassThrough && !v.fading && !v.gliding
            && !mark.settled && !atOnsetPeriod && !v.lastAtOnsetPeriod) {
            const double spacing = std::remainder(mark.position - v.lastMarkPosition, double(ringLength()));
            const double reach = kMarkSpacingReach * double(p);
            const double due = v.lastGrainTime + spacing / double(shift);
            if (std::fabs(spacing - double(p)) < reach && std::fabs(due - t) < reach / double(shift)) {
                if (due > counter) {
                    v.nextGrainTime = due;
                    v.waitsForMark = true;
                    v.waitedMark = mark;
                    v.shiftHeldFor = shiftHeldFor;
                    v.stepPartLn = stepPartLn;
                    return;
                }
                at = due;
            }
        }
        v.lastAtOnsetPeriod = atOnsetPeriod;
        grain.sourceStart = wrap(source);
        grain.length = u;
        grain.rise = kOverlapShare * u;
        grain.fall = kOverlapShare * u;
        grain.rate = shiftedRate;
        if (v.lastWasPassThrough) {
            // Leaving pass-through: line the first shifted grain up with the source period and fade the
            // shifted voice in over one pass-through period, while the last copy grain fades out.
            const float K = v.passThroughPeriod;
            v.fadeEnd = t + K;
            v.copyDue = t;
            if (!v.fading)
                ++fadingVoices_;
            v.fading = true;
            v.fadePeriod = K;
            double h = t - K + std::fmod(0.5f * p + mark.position - v.lastSourceStart, p) - 0.5f * u;
            while (h < counter)
                h += p;
            v.nextGrainTime = h;
            v.lineUp = true;
            v.gliding = v.heldPassThrough;
            v.hasPassThroughPeriod = false;
            v.lastWasPassThrough = false;
            return;
        }
        if (v.fading) {
            if (t < v.fadeEnd) {
                const float K = v.fadePeriod;
                const double phase = ((0.5 * u + t) - (v.fadeEnd - 2.0 * K)) * std::numbers::pi / K;
                grain.gain *= float(0.5 + 0.5 * std::cos(phase));
            } else {
                v.fading = false;
                --fadingVoices_;
            }
        }
        grain.sourcePosition = grain.sourceStart + (counter - at) * shiftedRate;
        // The period read where the mark lies and the shift worked out from the newest period each waver
        // now and then by a few hundredths of a sample for a single reading, not at the same tick: the grain
        // comes after the middle of the last three spacings, unless that is more than kHeldSpacingShare from
        // this one (a step of the pitch is taken at once).
        const double spacing = double(p) / double(shift);
        const double a = v.earlierSpacings[0], b = v.earlierSpacings[1];
        const double middle = std::max(std::min(spacing, a), std::min(std::max(spacing, a), b));
        v.nextGrainTime = at + (std::fabs(middle - spacing) < kHeldSpacingShare * spacing ? middle : spacing);
        v.lastGrainTime = at;
        v.lastMarkPosition = mark.position;
        v.earlierSpacings[1] = a;
        v.earlierSpacings[0] = spacing;
        v.lastLength = u;
        v.lastRate = rate;
    }

    const uint32_t index = uint32_t(activeGrains_);
    grain.active = true;
    ++activeGrains_;
    v.lastSourceStart = grain.sourceStart;
    v.lastWasPassThrough = passThrough;
    v.hasLastShift = !passThrough;
    v.lastShiftLn = lnE;
    if (!passThrough) {
        v.lastNormalGrain = index;
        v.hasLastNormalGrain = true;
        lastEnded_[k].valid = false;
    }
    v.continuing = true;
    v.hasRun = true;
    v.lastDelay = v.delay;
    v.hasLastDelay = true;

    const double read = grain.sourcePosition - grain.sourceStart;
    const double tail = std::max(grain.rise, grain.fall);
    grain.windowEnd = int(std::ceil(std::max(0.0, (grain.length + tail - read) / grain.rate + grain.startIndex)));
    grain.lifetimeEnd
        = rendered_ + int(std::ceil(std::max(0.0, (tail + 2.0 * maxLag_ - read) / grain.rate + grain.startIndex)));
}

double GranularSynthLent::repeatingSource(double from, double to, float period, double written) const noexcept
{
    const uint32_t length = ringLength();
    const double steps = std::fabs(std::round(std::remainder(to - from, double(length)) / double(period)));
    if (steps < 1.0)
        return to;
    // The error grows with the steps taken at once, up to a limit past which a neighbouring pulse could win.
    const int reach = std::min(kMostRepeatSearch,
        std::max(1, int(std::ceil(double(period) * std::min(kMostRepeatShare, kRepeatSharePerStep * steps)))));
    // A period is compared, or as much of one as the ring has been written over: at least half of one.
    const double readable = std::min(double(period), written - double(reach) - 1.0);
    if (!(readable >= 0.5 * double(period)))
        return to;
    const uint32_t span = uint32_t(readable);
    const auto index = [length](double x, int offset) {
        const int64_t i = int64_t(std::floor(x)) + offset;
        return uint32_t(((i % int64_t(length)) + int64_t(length)) % int64_t(length));
    };
    const float* ring = ring_.data();
    // The sums run in the ring's order, in stretches that wrap neither read.
    const uint32_t candidates = uint32_t(2 * reach + 1);
    const uint32_t groups = (candidates + 3) / 4;
    std::array<RepeatLanes, (2 * kMostRepeatSearch + 4) / 4> ab, bb;
    double aa = 0.0;
    repeatSums(ring, length, index(from, 0), index(to, -reach), span, groups, ab.data(), bb.data(), aa);
    std::array<float, 2 * kMostRepeatSearch + 1> scores{};
    int best = -reach;
    for (uint32_t k = 0; k < candidates; ++k) {
        const int delta = int(k) - reach;
        float& score = scores[k];
        score = float(ab[k / 4][k % 4] / std::sqrt(aa * bb[k / 4][k % 4] + 1e-30));
        if (score > scores[size_t(best + reach)])
            best = delta;
    }
    double moved = best;
    if (best > -reach && best < reach) {
        const float before = scores[size_t(best + reach - 1)], at = scores[size_t(best + reach)],
                    after = scores[size_t(best + reach + 1)];
        const float curve = before - 2.0f * at + after;
        if (curve < 0.0f)
            moved += double(0.5f * (before - after) / curve);
    }
    return wrap(to + moved);
}

void GranularSynthLent::renderRuns(const float* ring, uint32_t count) noexcept
{
    if (count == 0)
        return;
    readBlocks(ring, reads_.data(), count, scratch_.data());
    addWindowedRuns(windowed_.data(), count);
}

void GranularSynthLent::render(uint32_t frames, float* const* voiceBuffers) noexcept
{
    bool* written = writtenScratch_.get();
    renderWritten(frames, voiceBuffers, written);
    frames = std::min(frames, kMaxBlockFrames);
    for (size_t v = 0; v < voices_.size(); ++v)
        if (!written[v])
            std::fill(voiceBuffers[v], voiceBuffers[v] + frames, 0.0f);
}

void GranularSynthLent::renderGrains(
    uint32_t frames, float* const* voiceBuffers, bool oneGo, const float* ring, bool twoRings, bool ownRing) noexcept
{
    // The grains' runs are read and windowed in the grains' order, as many at a time as fit the scratch.
    // A grain's position passes the ring's end as it reads on: each run starts wrapped once.
    const double span = double(ringLength());
    uint32_t runs = 0;
    size_t taken = 0;
    for (size_t i = 0; i < activeGrains_; ++i) {
        Grain& grain = grains_[i];
        if (!grain.active || (twoRings && voices_[grain.voice].readsOwnRing != ownRing))
            continue;
        const int end = std::min(int(frames), grain.windowEnd);
        const int n = end - int(grain.startIndex);
        if (n > 0) {
            if (!oneGo && (runs == kRunsAtOnce || taken + size_t(n) > scratch_.size())) {
                renderRuns(ring, runs);
                runs = 0;
                taken = 0;
            }
            const double position = grain.sourcePosition >= span ? grain.sourcePosition - span : grain.sourcePosition;
            reads_[runs] = {position, grain.rate, uint32_t(n)};
            windowed_[runs] = {GrainWindow{window_.data(), grain.length, grain.rise, grain.fall},
                grain.sourcePosition - grain.sourceStart, grain.rate, grain.gain, uint32_t(n), scratch_.data() + taken,
                voiceBuffers[grain.voice] + grain.startIndex};
            ++runs;
            taken += size_t(n);
            grain.sourcePosition += double(n) * grain.rate;
        }
        grain.windowEnd -= int(frames);
        grain.startIndex = 0;
        if (grain.windowEnd <= 0) {
            // A grain whose window has ended adds nothing more, and only its voice's last shifted grain
            // can still be continued: the voice keeps what that needs until the grain's lifetime ends.
            // The slot stays where it is until enough have ended to make moving the rest worth it; the
            // voice forgets it now, so nothing finds it meanwhile.
            grain.active = false;
            Voice& owner = voices_[grain.voice];
            if (owner.hasLastNormalGrain && owner.lastNormalGrain == i) {
                owner.hasLastNormalGrain = false;
                // It read up to its window's end, or not at all in this block when that came before.
                if (grain.lifetimeEnd > rendered_ + int64_t(frames))
                    lastEnded_[grain.voice] = {true, grain.fall, grain.rate, grain.sourcePosition,
                        rendered_ + end - std::min(n, 0), grain.lifetimeEnd};
            }
            firstEnded_ = std::min(firstEnded_, i);
            ++endedGrains_;
        }
    }
    renderRuns(ring, runs);
}

void GranularSynthLent::renderWritten(uint32_t frames, float* const* voiceBuffers, bool* written) noexcept
{
    frames = std::min(frames, kMaxBlockFrames);
    // The voices that a grain adds to in this block start from zero; the others are not touched, so a
    // block in which only the lead sounds clears and writes the lead alone.
    const size_t voices = voices_.size();
    std::fill_n(written, voices, false);
    for (size_t i = 0; i < activeGrains_; ++i) {
        const Grain& grain = grains_[i];
        if (grain.active && std::min(int(frames), grain.windowEnd) > int(grain.startIndex) && !written[grain.voice]) {
            written[grain.voice] = true;
            std::fill(voiceBuffers[grain.voice], voiceBuffers[grain.voice] + frames, 0.0f);
        }
    }

    // When the grains cannot make more runs than are gathered at a time nor fill the scratch (nearly every
    // short block), no run needs to ask.
    const bool oneGo = activeGrains_ <= kRunsAtOnce && activeGrains_ * size_t(frames) <= scratch_.size();
    // With voices that read the own ring, the grains of the others go first and theirs after, each voice's
    // in their order: a voice's sums are then those of a pass over all the grains.
    const bool twoRings = ownRing_ != nullptr && ownRingVoices_ != 0;
    for (int pass = 0; pass < (twoRings ? 2 : 1); ++pass) {
        const float* ring = pass == 0 ? ring_.data() : ownRing_;
        renderGrains(frames, voiceBuffers, oneGo, ring, twoRings, pass == 1);
    }
    rendered_ += frames;

    if (endedGrains_ == activeGrains_) {
        activeGrains_ = 0;
        endedGrains_ = 0;
        firstEnded_ = kNoneEnded;
    } else if (endedGrains_ >= kEndedBeforeCompacting) {
        // Compact: live grains move to the front in order, and the voices' references follow them. The
        // grains before the first that ended stay where they are.
        size_t kept = firstEnded_;
        for (size_t i = firstEnded_; i < activeGrains_; ++i) {
            if (!grains_[i].active)
                continue;
            Voice& owner = voices_[grains_[i].voice];
            if (owner.hasLastNormalGrain && owner.lastNormalGrain == i)
                owner.lastNormalGrain = uint32_t(kept);
            if (kept != i)
                grains_[kept] = grains_[i];
            ++kept;
        }
        activeGrains_ = kept;
        endedGrains_ = 0;
        firstEnded_ = kNoneEnded;
    }

    // The times count from the block's start. Only the active voices' grain times are read (a voice that
    // comes on is scheduled afresh), and a fade's end only while its voice fades, on or off.
    if (fadingVoices_ == 0) {
        for (uint32_t n = 0; n < activeCount_; ++n) {
            Voice& v = voices_[activeVoices_[n]];
            if (v.scheduled)
                v.nextGrainTime = std::max(0.0, v.nextGrainTime - ticks_);
            v.lastGrainTime -= double(ticks_);
        }
    } else {
        for (auto& v : voices_) {
            if (v.scheduled)
                v.nextGrainTime = std::max(0.0, v.nextGrainTime - ticks_);
            v.lastGrainTime -= double(ticks_);
            v.fadeEnd -= double(ticks_);
            v.copyDue -= double(ticks_);
        }
    }
    ticks_ = 0;
    blockIndex_ = 0;
    firstGrainTick_ = 0;
}

} // namespace DSP::Synapse
