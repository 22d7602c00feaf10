/*
 * Captures input into per-channel loops, replays them as overlapping grains through segment
 * tables, and mixes the result with the input. Setters on the processor convert milliseconds and
 * percentages and pass them to the extractor, which mostly stores them with a changed flag; its
 * refresh later turns them into layouts, in the order capture, repeat, shred. Processing copies
 * the input, lets the grain player overwrite the channels while it pulls frames through the
 * extractor, then blends both under gliding levels and a crossfade. Of the two handler sets, A
 * holds the audio that grains read, and B holds the plain repeat layout that the shred layout
 * looks up.
 */
#include "dsp/effects/shred/RepeatShredder.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace DSP::RepeatShredder {

namespace {
constexpr std::array<double, 5> kDivisionFractions = {1.0, 0.5, 0.25, 0.125, 0.0625};

std::uint32_t RoundSamples(double v) { return static_cast<std::uint32_t>(std::llround(v)); }
double Floor(double v) { return std::floor(v); }
} // namespace

// Indexes past the table use its last entry, so division 7 gives 0.0625 like division 4.
double RepeatShredderExtractor::DivisionFraction(unsigned division)
{
    return kDivisionFractions[std::min<std::size_t>(division, kDivisionFractions.size() - 1)];
}

// Members are initialised in the order the class declares them, and grainLength_ comes before
// pendingGrainLength_ and hop_, which read it, as cycle_ comes before regionInEffect_. At 44100 Hz
// the grain is about 220.5 samples before rounding, so the hop can end in a half sample. The
// handlers get no player yet; onPlayerAttached hands it over. Buffers are sized here so that later
// calls on the audio thread need not grow them.
RepeatShredderExtractor::RepeatShredderExtractor(
    unsigned channels, std::uint32_t longFade, std::uint32_t shortFade, float sampleRate, double maxCaptureSamples)
    : channels_(channels)
    , grainLength_(std::round(0.005 * sampleRate))
    , pendingGrainLength_(grainLength_)
    , hop_(grainLength_ * 0.5)
    , cycle_(std::round(0.5 * sampleRate))
    , regionInEffect_(cycle_)
{
    const auto maxLength = static_cast<std::uint32_t>(maxCaptureSamples);
    for (unsigned c = 0; c < channels; ++c) {
        handlersA_.push_back(
            std::make_shared<RepeatShredderLoopSourceHandler>(maxLength, nullptr, longFade, shortFade));
        handlersB_.push_back(
            std::make_shared<RepeatShredderLoopSourceHandler>(maxLength, nullptr, longFade, shortFade));
        hannWindows_.emplace_back();
        lopsidedWindows_.emplace_back(10.0f, 10.0f);
        previous_.emplace_back(kMaxStretch, 0.0f);
    }
    runs_.resize(channels);
}

template <class F> void RepeatShredderExtractor::forEachHandler(F&& f)
{
    for (auto& h : handlersA_)
        f(*h);
    for (auto& h : handlersB_)
        f(*h);
}

void RepeatShredderExtractor::onPlayerAttached()
{
    forEachHandler([this](RepeatShredderLoopSourceHandler& h) { h.setPlayer(player_); });
}

// Empties the loops and marks the capture as waiting, but leaves startCountdown_ alone. The caller
// must set it afterwards: 0 starts capture on the next frame, a negative value keeps it stopped.
void RepeatShredderExtractor::restartCapture()
{
    if (player_ != nullptr)
        player_->pool().dropPending();
    forEachHandler([](RepeatShredderLoopSourceHandler& h) { h.reset(false); });
    nextGrainTime_ = 0.0;
    waiting_ = true;
}

void RepeatShredderExtractor::setMode(unsigned mode)
{
    mode_ = mode;
    restartCapture();
    startCountdown_ = 0.0f;
    captureChanged_ = repeatChanged_ = shredChanged_ = true;
}

// With a negative countdown extract writes nothing and starts no grains, yet it still refreshes.
// In mode 1 a waiting capture change, or a reset, therefore starts capture again.
void RepeatShredderExtractor::stop()
{
    restartCapture();
    startCountdown_ = -1.0f;
}

// An unchanged length is ignored, because applying it would empty the loops and restart capture.
// The repeat and shred layouts are both computed from the capture length, so they are marked along
// with it.
void RepeatShredderExtractor::setCaptureLength(double samples)
{
    if (samples == pendingCapture_)
        return;
    pendingCapture_ = samples;
    captureChanged_ = repeatChanged_ = shredChanged_ = true;
}

// The shred layout is looked up in the repeat layout, so it has to be rebuilt whenever the latter
// is.
void RepeatShredderExtractor::setRepeatLayout(unsigned division, double cycleSamples)
{
    pendingCycle_ = cycleSamples;
    pendingDivision_ = division;
    repeatChanged_ = shredChanged_ = true;
}

void RepeatShredderExtractor::setShred(double spacing, double length)
{
    pendingSpacing_ = spacing;
    pendingShredLength_ = length;
    shredChanged_ = true;
}

// Takes effect for the next grain without waiting for a refresh. The pending copy makes a later
// applyCaptureLength restore the same value.
void RepeatShredderExtractor::setGrainLength(double samples)
{
    pendingGrainLength_ = samples;
    grainLength_ = static_cast<float>(samples);
    hop_ = grainLength_ * 0.5;
}

// Unlike restartCapture, this releases all grains and resets the loop sources with clearing.
// Setting needsRefresh_ makes the next extract rebuild the layouts before its first frame instead
// of waiting for the countdown.
void RepeatShredderExtractor::reset()
{
    if (player_ != nullptr)
        player_->pool().releaseAll();
    forEachHandler([](RepeatShredderLoopSourceHandler& h) { h.reset(true); });
    nextGrainTime_ = 0.0;
    needsRefresh_ = true;
    captureChanged_ = repeatChanged_ = shredChanged_ = true;
}

// The order matters: the repeat layout uses the capture length, and the shred layout uses the
// division, region and B rows that the repeat layout has just set.
void RepeatShredderExtractor::refresh()
{
    if (captureChanged_)
        applyCaptureLength();
    if (repeatChanged_)
        applyRepeatLayout();
    if (shredChanged_)
        applyShredLayout();
}

// Asked twice for a stretch: process uses the answer to choose its length, and extract asks again
// before it takes the fast path. The cap at kMaxStretch matches the size of the previous_ buffers,
// which must hold the samples a stretch overwrites.
unsigned RepeatShredderExtractor::quietFrames(unsigned frames) const
{
    // A shred that is off and fits the repeat keeps its change waiting, but refreshing it changes nothing.
    const bool shredWaits = shredChanged_ && (shredActive_ || pendingSpacing_ > DivisionFraction(division_) * cycle_);
    if (needsRefresh_ || captureChanged_ || repeatChanged_ || shredWaits || waiting_ || mode_ != 1
        || player_ == nullptr)
        return 0;
    unsigned n = std::min(frames, kMaxStretch);
    for (unsigned c = 0; c < channels_; ++c) {
        const RepeatShredderLoopSourceHandler& handler = *handlersA_[c];
        const std::uint32_t length = handler.currentSource().getLength();
        const std::uint32_t at = handler.getWritePosition();
        // A pending swap could replace the current source at any frame, and a full loop would wrap
        // on the next write. Either one forces single frames. Otherwise the stretch ends at the
        // loop end at the latest: with length 24000 and write position 23900, at most 100 frames.
        if (handler.isSwapPending() || at >= length)
            return 0;
        n = std::min(n, length - at);
    }
    // Grains that end within the frames are freed only when rendered: the pool must hold a grain for
    // every frame and channel meanwhile, as it would one frame at a time.
    const std::size_t free = player_->pool().freeCount();
    // For example, two channels and n = 256 need 514 free grains. With only 100 free, n becomes
    // 100 / 2 - 1 = 49.
    if (free < static_cast<std::size_t>(channels_) * (n + 1))
        n = static_cast<unsigned>(std::min<std::size_t>(n, free / channels_ > 0 ? free / channels_ - 1 : 0));
    // Only the current loops are shown to grains as they were at each frame.
    for (const GranularSynth::Grain* grain : player_->pool().active())
        if (!grain->started || grain->channel >= channels_
            || grain->source != &handlersA_[grain->channel]->currentSource())
            return 0;
    return n;
}

// The player must be attached. The source position must already be mapped, since it becomes the
// grain's start in the loop. When the pool runs out, the remaining channels get no grain this
// time, but the next start still moves on by a hop, so the rhythm holds.
void RepeatShredderExtractor::startGrains(double start)
{
    for (unsigned c = 0; c < channels_; ++c) {
        GranularSynth::Grain* grain = player_->pool().take();
        if (grain == nullptr)
            break;
        GranularSynth::RepeaterLoopSource& source = handlersA_[c]->currentSource();
        grain->srcStart = static_cast<float>(source.getReadPosition());
        grain->srcSpan = grainLength_;
        grain->start = start;
        grain->duration = grainLength_;
        grain->window = &hannWindows_[c];
        grain->source = &source;
        grain->channel = c;
    }
    nextGrainTime_ += static_cast<float>(hop_);
}

// Must give what single-frame calls would give. All input is written first, and the samples it
// replaces are kept in previous_ and published through runs_, so the player can tell what the loop
// held at a given frame. The countdown and the grain clock are then stepped frame by frame, just
// as separate calls would step them.
void RepeatShredderExtractor::extractQuietly(unsigned frames, float* const* channels)
{
    for (unsigned c = 0; c < channels_; ++c)
        runs_[c] = handlersA_[c]->writeRun(frames, channels[c], previous_[c].data());
    runCount_ = channels_;
    for (unsigned i = 0; i < frames; ++i) {
        // Nothing waits that a refresh would change.
        if (--refreshCountdown_ == 0)
            refreshCountdown_ = kRefreshInterval;
        // Times here are relative to the current frame, as in a call with one frame, hence the
        // comparison with 0 and the added i. Mapping is put off until a position is about to be
        // read, and done once more after the last frame.
        if (0.0 >= nextGrainTime_) {
            for (unsigned c = 0; c < channels_; ++c)
                handlersA_[c]->currentSource().mapReadPosition();
            startGrains(i + nextGrainTime_);
        }
        for (unsigned c = 0; c < channels_; ++c)
            handlersA_[c]->currentSource().advanceUnmapped(1.0);
        // The clamp reproduces the rounding of single-frame calls: with a hop of 110.5, the time
        // falls to 0.5 after 110 frames and to 0 after 111, so grains start 111 frames apart.
        // Without it, the fast path would drift from the slow one.
        nextGrainTime_ = std::max(0.0, nextGrainTime_ - 1);
    }
    for (unsigned c = 0; c < channels_; ++c)
        handlersA_[c]->currentSource().mapReadPosition();
}

void RepeatShredderExtractor::extract(unsigned frames, float* const* channels)
{
    // Cleared first so that the frame-by-frame path does not offer the runs of an earlier stretch.
    runCount_ = 0;
    if (frames > 1 && quietFrames(frames) >= frames) {
        extractQuietly(frames, channels);
        return;
    }
    if (needsRefresh_) {
        refresh();
        needsRefresh_ = false;
    }
    for (unsigned i = 0; i < frames; ++i) {
        // The countdown carries over from one call to the next, so refreshes come every 32
        // extracted frames whatever the block size.
        if (--refreshCountdown_ == 0) {
            refresh();
            refreshCountdown_ = kRefreshInterval;
        }
        // A negative countdown means stopped. With 3 the two next frames are skipped and the third
        // starts capture; with 0 the very next frame does. The first grain is then due on that
        // same frame.
        if (waiting_) {
            if (startCountdown_ < 0.0f)
                continue;
            startCountdown_ -= 1.0f;
            if (startCountdown_ >= 1.0f)
                continue;
            waiting_ = false;
            nextGrainTime_ = i;
        }
        // In mode 1 the write position wraps at the loop end; in other modes it runs on until the
        // staging area is full.
        for (unsigned c = 0; c < channels_; ++c)
            handlersA_[c]->write(1, channels[c] + i, mode_ == 1);
        if (i >= nextGrainTime_ && player_ != nullptr)
            startGrains(nextGrainTime_);
        for (unsigned c = 0; c < channels_; ++c)
            handlersA_[c]->advance(1.0);
    }
    // Grain times count from the start of the call, so they are moved back by its length for the
    // next one. An overdue time becomes 0.
    nextGrainTime_ = std::max(0.0, nextGrainTime_ - frames);
}

// The request may stay pending while a started grain still reads the idle source; the swap then
// happens during a later write or advance. In mode 1 the capture starts afresh at once, while in
// other modes it goes on undisturbed.
void RepeatShredderExtractor::applyCaptureLength()
{
    const auto length = static_cast<std::uint32_t>(pendingCapture_);
    forEachHandler([length](RepeatShredderLoopSourceHandler& h) { h.requestLength(length); });
    if (mode_ == 1) {
        restartCapture();
        startCountdown_ = 0.0f;
    }
    grainLength_ = static_cast<float>(pendingGrainLength_);
    hop_ = grainLength_ * 0.5;
    captureChanged_ = false;
}

// Lays out rows of one region each, the region being the smaller of capture and cycle. With
// capture 36000, cycle 24000 and division 2, repLen is 6000 and one row covers 0 to 24000 with a
// repeat count of 3. The remaining 12000 samples become a row of two whole repeats, followed by
// one for what is left, here 0.
void RepeatShredderExtractor::applyRepeatLayout()
{
    cycle_ = pendingCycle_;
    regionInEffect_ = std::min(pendingCapture_, pendingCycle_);
    division_ = pendingDivision_;
    const double frac = DivisionFraction(division_);
    const double repLen = frac * cycle_;
    const double capture = pendingCapture_;
    const double region = regionInEffect_;
    // Only the current sources get rows; a handler copies them to its other source when it swaps,
    // so a layout made while a swap is pending is not lost.
    for (unsigned c = 0; c < channels_; ++c) {
        handlersA_[c]->currentSource().clearSegments();
        handlersB_[c]->currentSource().clearSegments();
    }
    if (region <= 0.0 || repLen <= 0.0) {
        repeatChanged_ = false;
        return;
    }
    // Two rows stay free for the remainder; a longer layout is never reached, as positions wrap at the capture.
    const double rows = std::round(Floor(static_cast<float>(std::max(cycle_, capture)) / region));
    repeatRows_ = static_cast<unsigned>(std::min<double>(rows, GranularSynth::RepeaterLoopSource::kMaxSegments - 2));
    const double rem = capture / region - std::round(Floor(capture / region));
    const auto repeats = static_cast<std::uint32_t>(static_cast<int>(1.0 / frac) - 1);
    const double segLength = static_cast<float>(repLen);
    double sum = 0.0;
    for (unsigned j = 0; j < repeatRows_; ++j) {
        const double end = (j + 1) * region;
        for (unsigned c = 0; c < channels_; ++c) {
            handlersA_[c]->currentSource().addSegment(repeats, sum, segLength, end, sum, end);
            handlersB_[c]->currentSource().addSegment(repeats, sum, segLength, end, sum, end);
        }
        sum += cycle_;
    }
    if (rem > 0.0) {
        const double e = (repeatRows_ + 1) * region;
        for (unsigned c = 0; c < channels_; ++c) {
            // The remainder is measured from the loop's present length rather than from the
            // pending capture.
            double v = std::max(0.0, handlersA_[c]->currentSource().getLength() - sum);
            const double n = std::round(Floor(v / repLen));
            for (auto* handler : {handlersA_[c].get(), handlersB_[c].get()}) {
                if (n > 0.0)
                    handler->currentSource().addSegment(static_cast<std::uint32_t>(n), sum, repLen, e, sum, e);
            }
            if (n > 0.0)
                v -= n * repLen;
            handlersA_[c]->currentSource().addSegment(0, sum, v, e, sum, e);
            handlersB_[c]->currentSource().addSegment(0, sum, v, e, sum, e);
        }
    }
    repeatChanged_ = false;
}

// Cuts the capture into units of four spacings: one segment of s, then shreds of r that fill the
// other 3s. With s = 1000 and r = 800, 3000 / 800 = 3.75, so the rows cover 0 to 1000, then three
// whole shreds to 3400, then a partial one of 600 to 4000, where the next unit begins. A capture
// of 24000 holds six such units.
void RepeatShredderExtractor::applyShredLayout()
{
    const double frac = DivisionFraction(division_);
    if (pendingSpacing_ > frac * cycle_) {
        // Shreds longer than a repeat make no sense: fall back to the plain layout.
        shredActive_ = false;
        // The A rows may still hold a shred pattern, so the repeat layout is marked for rebuilding
        // at the next refresh.
        repeatChanged_ = true;
        return;
    }
    // shredChanged_ stays set here, so the stored values are laid out by a refresh once shredding
    // is switched on.
    if (!shredActive_)
        return;
    const double s = pendingSpacing_;
    const double r = pendingShredLength_;
    spacing_ = s;
    shredLength_ = r;
    // Only A is cleared. B must keep its repeat rows, because the source positions below are read
    // from them.
    for (unsigned c = 0; c < channels_; ++c)
        handlersA_[c]->currentSource().clearSegments();
    if (s <= 0.0 || r <= 0.0 || regionInEffect_ <= 0.0) {
        shredChanged_ = false;
        return;
    }
    const double capture = pendingCapture_;
    const double region = regionInEffect_;
    const double d = (capture / region) * (region / s) * 0.25;
    const double units = std::round(Floor(d));
    const double rem = d - units;
    // Units per cycle: a cycle of 24000 with s = 1000 gives 6.
    const double f = cycle_ / s * 0.25;
    const double b4 = 4.0 * s;
    // A unit takes three rows and the remainder up to three more, so the count is capped to leave
    // room for both.
    const unsigned unitCount
        = static_cast<unsigned>(std::min<double>(units, (GranularSynth::RepeaterLoopSource::kMaxSegments - 3) / 3));

    for (unsigned c = 0; c < channels_; ++c) {
        GranularSynth::RepeaterLoopSource& a = handlersA_[c]->currentSource();
        const GranularSynth::RepeaterLoopSource& b = handlersB_[c]->currentSource();
        double o = 0.0;
        for (unsigned k = 0; k < unitCount; ++k) {
            // The unit's offset within its cycle: with f = 6, unit 7 is the second of its cycle
            // and starts 4000 samples in. Adding this to the start of the repeat row found at o,
            // and mapping the sum through B, makes the shreds follow the repeats.
            const double t = std::round(f) == 1.0 ? 0.0 : std::fmod(static_cast<double>(k), f) / f * b4 * f;
            const double u = b.mapPosition(b.findSegment(o).srcStart + t);
            a.addSegment(0, u, s, u + s, o, o + s);
            o += s;
            const double parts = (b4 - s) / r;
            const double whole = std::round(Floor(parts));
            const double g = parts - whole;
            const double v = b.mapPosition(b.findSegment(o).srcStart + t + s);
            a.addSegment(static_cast<std::uint32_t>(whole), v, r, v + r, o, o + whole * r);
            const double h = o + whole * r;
            const double w = b.mapPosition(b.findSegment(h).srcStart + t + s);
            a.addSegment(0, w, r * g, w + r * g, h, h + r * g);
            o = h + g * r;
        }
        // Handles a last, incomplete unit. With capture 26000, s = 1000 and r = 800, 2000 samples
        // remain after six units: one segment of 1000, a whole shred of 800 and a tail of 200. If
        // less than s remains, a single shortened segment ends the layout.
        if (rem > 0.0) {
            const double p = b4 * unitCount;
            double remaining = a.getLength() - o;
            double v = 0.0;
            if (s > remaining) {
                a.addSegment(0, o, remaining, o + remaining, p, p + remaining);
                v = remaining;
            } else {
                a.addSegment(0, o, s, o + s, p, p + s);
                v = s;
                o += s;
            }
            remaining -= v;
            if (remaining > 0.0) {
                const double parts = remaining / r;
                const double whole = std::round(Floor(parts));
                const double g = parts - whole;
                const double t = std::fmod(static_cast<double>(unitCount), f) / f * b4 * f;
                const double w = b.mapPosition(b.findSegment(o).srcStart + t + s);
                if (whole > 0.0) {
                    a.addSegment(static_cast<std::uint32_t>(whole), w, r, w + r, s + p, s + p + whole * r);
                    remaining -= whole * r;
                }
                a.addSegment(0, w, g * r, w + r, s + p + whole * r, s + p + whole * r + remaining);
            }
        }
    }
    shredChanged_ = false;
}

// The player receives raw pointers to the extractor and the interpolator, so both must exist
// before it. The fade table rises from 0 towards 1 over 25 ms, 1200 entries at 48000 Hz. The level
// coefficient there is 1 - exp(-1 / 480), about 0.0021 per step.
RepeatShredder::RepeatShredder(
    unsigned channels, unsigned maxBlock, std::optional<float> maxCaptureMs, float sampleRate)
    : channels_(channels)
    , crossfadeLength_(RoundSamples(0.025 * sampleRate))
    , sampleRate_(sampleRate)
    , maxBlock_(maxBlock)
    , maxCaptureMs_(maxCaptureMs.value_or(kDefaultMaxCaptureMs))
{
    for (unsigned c = 0; c < channels; ++c) {
        auto fade = std::make_shared<Crossfade>();
        fade->table.resize(crossfadeLength_);
        const float step = crossfadeLength_ == 0 ? 0.0f : 1.0f / static_cast<float>(crossfadeLength_);
        for (unsigned i = 0; i < crossfadeLength_; ++i)
            fade->table[i] = 0.5f - 0.5f * std::cos(static_cast<float>(i) * step * 3.1415927f);
        fade->position = 0;
        fade->stopAtEnd = true;
        crossfades_.push_back(std::move(fade));
    }

    extractor_ = std::make_unique<RepeatShredderExtractor>(channels, RoundSamples(0.02 * sampleRate),
        RoundSamples(0.002 * sampleRate), sampleRate,
        static_cast<double>(RoundSamples(0.001 * maxCaptureMs_ * sampleRate)));
    interpolator_ = std::make_unique<GranularSynth::WindowedSincInterpolator>(256, 8.0f);
    player_ = std::make_unique<GranularSynth::GrainPlayer>(
        channels, static_cast<std::uint32_t>(2.0f * maxCaptureMs_), extractor_.get(), interpolator_.get(), 0.0f);
    player_->setInputLevel(0.0f);
    player_->setOutputLevel(100.0f);

    inputCopies_.assign(channels, std::vector<float>(maxBlock, 0.0f));
    stretchPointers_.assign(channels, nullptr);
    for (unsigned c = 0; c < channels; ++c)
        inputPointers_.push_back(inputCopies_[c].data());

    const auto coefficient = static_cast<float>(1.0 - std::exp(-1.0 / (0.01 * static_cast<double>(sampleRate))));
    dry_ = {1.0f, 1.0f, coefficient};
    wet_ = {0.0f, 0.0f, coefficient};

    extractor_->setRepeatLayout(0, RoundSamples(0.5 * sampleRate));
    setCaptureLength(500.0f);
    setShredActive(false);
    setShred(0.0, 0.0);
    extractor_->setGrainLength(RoundSamples(0.005 * sampleRate));

    dryParam_ = 1.0f;
    wetParam_ = 0.0f;
    extractor_->setMode(1);
    startCrossfade();
}

// The player goes first, as it holds raw pointers to the other two.
RepeatShredder::~RepeatShredder()
{
    player_.reset();
    interpolator_.reset();
    extractor_.reset();
}

// Begins a fade from the plain input to the mix, which covers the jump when capture restarts with
// empty loops. A call during a running fade starts over from the input alone.
void RepeatShredder::startCrossfade()
{
    for (auto& fade : crossfades_) {
        fade->position = 0;
        fade->stopAtEnd = true;
    }
    crossfadeActive_ = true;
    crossfadeCount_ = 0;
}

void RepeatShredder::setMode(int mode)
{
    extractor_->setMode(static_cast<unsigned>(mode));
    startCrossfade();
}

// The upper limit keeps the loop within the buffers, which were sized from maxCaptureMs_. The fade
// is needed in mode 1 only, because only there does a new length restart capture.
void RepeatShredder::setCaptureLength(float ms)
{
    if (ms < minCaptureMs_)
        ms = minCaptureMs_;
    else if (ms > maxCaptureMs_)
        ms = maxCaptureMs_;
    if (extractor_->getMode() == 1)
        startCrossfade();
    extractor_->setCaptureLength(static_cast<double>(RoundSamples(ms * 0.001 * sampleRate_)));
}

void RepeatShredder::setRepeatCycle(unsigned repeatDivision, double cycleMs)
{
    extractor_->setRepeatLayout(repeatDivision, static_cast<double>(RoundSamples(cycleMs * 0.001 * sampleRate_)));
}

void RepeatShredder::setShredActive(bool enabled) { extractor_->setShredActive(enabled); }

void RepeatShredder::setShred(double spacingMs, double lengthMs)
{
    extractor_->setShred(spacingMs * 0.001 * sampleRate_, lengthMs * 0.001 * sampleRate_);
}

// Reports the region of the last applied layout, so a new setting shows up only after the
// extractor has refreshed.
float RepeatShredder::getRepeatRegionMs() const
{
    return static_cast<float>(1000.0 / sampleRate_ * extractor_->getRegionInEffect());
}

void RepeatShredder::setDryLevel(float percent)
{
    dryParam_ = dry_.target = percent / 100.0f;
    if (drySnap_)
        dry_.current = dry_.target;
}

void RepeatShredder::setWetLevel(float percent)
{
    wetParam_ = wet_.target = percent / 100.0f;
    if (wetSnap_)
        wet_.current = wet_.target;
}

// The delay counts processed frames and holds back only the engine. With a delay of 700 and blocks
// of 512, the first block leaves 188 and the engine starts at frame 188 of the second.
void RepeatShredder::setStartDelay(unsigned samples)
{
    startDelay_ = samples;
    startDelayPending_ = true;
}

void RepeatShredder::process(unsigned frames, float* const* channels)
{
    if (frames > maxBlock_) {
        // Longer blocks go through in pieces that fit the input copies.
        constexpr unsigned kMaxChannels = 32;
        float* piece[kMaxChannels];
        // For example, 1200 frames with maxBlock_ 512 run as 512, 512 and 176. Fades, levels and
        // the start delay are members, so they carry on across the pieces.
        for (unsigned offset = 0; offset < frames; offset += maxBlock_) {
            for (unsigned c = 0; c < channels_ && c < kMaxChannels; ++c)
                piece[c] = channels[c] + offset;
            process(std::min(maxBlock_, frames - offset), piece);
        }
        return;
    }
    // The player writes its output over the channels, while the mix below still needs the input.
    for (unsigned c = 0; c < channels_; ++c)
        std::copy(channels[c], channels[c] + frames, inputCopies_[c].begin());

    bool runEngine = true;
    unsigned first = 0;
    if (startDelayPending_) {
        if (startDelay_ >= frames) {
            startDelay_ -= frames;
            runEngine = false;
        } else {
            first = startDelay_;
            startDelay_ = 0;
            startDelayPending_ = false;
        }
    }
    if (runEngine) {
        // Takes the level back from the parameter after resetToDry has moved the target away from
        // it.
        if (dryParam_ != dry_.target) {
            dry_.target = dryParam_;
            if (drySnap_)
                dry_.current = dry_.target;
        }
        if (wetParam_ != wet_.target) {
            wet_.target = wetParam_;
            if (wetSnap_)
                wet_.current = wet_.target;
        }
        // The grains read the loops that the same frames write, so the engine runs a frame at a time
        // except over stretches that the extractor can take at once and still give the same.
        for (unsigned j = first; j < frames;) {
            // An answer of 0 still has to advance by one frame, or the loop would not end.
            const unsigned n = std::max(1u, extractor_->quietFrames(std::min(frames - j, longestStretch_)));
            for (unsigned c = 0; c < channels_; ++c)
                stretchPointers_[c] = channels[c] + j;
            player_->process(n, stretchPointers_.data());
            j += n;
        }
    }

    for (unsigned i = 0; i < frames; ++i) {
        for (unsigned c = 0; c < channels_; ++c) {
            // Each channel steps both levels: in stereo they move twice per frame.
            dry_.step();
            wet_.step();
            const float in = inputCopies_[c][i];
            const float mix = in * dry_.current + channels[c][i] * wet_.current;
            if (crossfadeActive_) {
                Crossfade& fade = *crossfades_[c];
                // At 0 the output is the input alone, at 1 the full mix. Positions past the table
                // count as 1.
                const float t = fade.position < fade.table.size() ? fade.table[fade.position] : 1.0f;
                ++fade.position;
                channels[c][i] = mix * t + in * (1.0f - t);
            } else {
                channels[c][i] = mix;
            }
        }
        drySnap_ = wetSnap_ = false;
        if (crossfadeActive_ && ++crossfadeCount_ >= crossfadeLength_) {
            crossfadeActive_ = false;
            crossfadeCount_ = 0;
        }
    }
}

// Levels jump without a glide, but dryParam_ and wetParam_ keep their values. Once the engine runs
// again, process restores the targets from them and the levels glide back.
void RepeatShredder::resetToDry()
{
    player_->reset();
    extractor_->reset();
    dry_.target = dry_.current = 1.0f;
    wet_.target = wet_.current = 0.0f;
    drySnap_ = wetSnap_ = false;
}

// Input still passes through the mix in process; only capture and grains cease. A new setMode
// starts them again.
void RepeatShredder::stop()
{
    extractor_->stop();
    player_->reset();
}

} // namespace DSP::RepeatShredder
