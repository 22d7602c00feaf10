#include "dsp/effects/shred/GranularSynth.h"

#include "base/TargetClones.h"

#include <algorithm>
#include <cmath>

namespace DSP::GranularSynth {

float HannWindow::value(float x) const
{
    if (x < 0.0f || x > 1.0f)
        return 0.0f;
    return RaisedCosine(x);
}

LopsidedHannWindow::LopsidedHannWindow(float rise, float fall)
    : rise_(rise)
    , fall_(fall)
    , split_(((rise + fall) - fall) / (rise + fall))
{
}

float LopsidedHannWindow::value(float x) const
{
    if (x < 0.0f || x > 1.0f)
        return 0.0f;
    const float e = 2.0f * rise_ / (rise_ + fall_);
    const float s = split_;
    if (x < s)
        return RaisedCosine(x / e);
    return RaisedCosine((x - s + (1.0f - s)) / (2.0f * (1.0f - s))) * RaisedCosine(s / e);
}

WindowedSincInterpolator::WindowedSincInterpolator(std::int32_t phases, float zeroCrossings)
{
    table_.phaseCount = phases;
    table_.Init(false, zeroCrossings, 1.0f, 1.0f);
}

void WindowedSincInterpolator::interpolate(
    std::uint32_t length, const float* samples, std::uint32_t count, float* out, double position, double step) const
{
    // Grains read one value per call: that case skips the general set-up.
    if (count == 1 && step == 1.0)
        table_.InterpolateOne(samples, length, position, *out);
    else
        table_.Interpolate(&samples, 1, length, &out, 0, position, step, count, false);
}

std::uint32_t WindowedSincInterpolator::getLength() const { return table_.GetReach(); }

RepeaterLoopSource::RepeaterLoopSource(const float* samples)
    : segments_(kMaxSegments)
    , samples_(samples)
{
}

void RepeaterLoopSource::resetPositions(bool clear)
{
    readPosition_ = 0.0;
    rawPosition_ = 0.0;
    if (clear)
        clearSegments();
}

void RepeaterLoopSource::clearSegments()
{
    // Rows are added only at the count, so those past it have stayed as the last clear left them.
    std::fill(segments_.begin(), segments_.begin() + segmentCount_, RepeatSegment{});
    segmentCount_ = 0;
    outEndsAscending_ = true;
}

void RepeaterLoopSource::addSegment(
    std::uint32_t repeats, double srcStart, double segLength, double endLimit, double outStart, double outEnd)
{
    if (segmentCount_ >= kMaxSegments)
        return;
    RepeatSegment& row = segments_[segmentCount_++];
    row.srcStart = srcStart;
    row.active = true;
    row.segLength = segLength;
    row.repeats = repeats;
    const float plays = static_cast<float>(repeats) + 1.0f;
    row.srcEnd = std::min(endLimit, plays * segLength + srcStart);
    row.outStart = outStart;
    row.outEnd = outEnd;
    if (segmentCount_ > 1 && !(outEnd >= segments_[segmentCount_ - 2].outEnd))
        outEndsAscending_ = false;
}

const RepeatSegment& RepeaterLoopSource::findSegment(double x) const
{
    for (std::uint32_t i = 0; i < segmentCount_; ++i) {
        const RepeatSegment& row = segments_[i];
        if (!(row.srcStart <= x && x <= row.srcEnd))
            continue;
        for (std::uint32_t j = 1; j <= row.repeats + 1; ++j)
            if (x < row.srcStart + j * row.segLength)
                return row;
    }
    return segments_[0];
}

namespace {
// The first repeat of a row that may hold x, which the caller has found inside the row. Repeat j
// ends at outStart + (j + 1) * segLength, which never falls as j grows, so once repeat j - 1 ends
// before x every earlier one does too and the scan from j finds the same repeat as a scan from 0.
// The guess sits one repeat below the quotient and steps back only while rounding leaves the repeat
// before it still holding x. A row of a few repeats is scanned from its start: the division costs
// more than the repeats it would skip.
std::uint32_t firstRepeat(const RepeatSegment& row, double x)
{
    constexpr std::uint32_t kFewRepeats = 8;
    if (row.repeats < kFewRepeats || !(row.segLength > 0.0))
        return 0;
    // Not below zero, so the conversion rounds down.
    const double quotient = (x - row.outStart) / row.segLength;
    if (!(quotient >= 2.0))
        return 0;
    std::uint32_t j
        = quotient - 1.0 >= static_cast<double>(row.repeats) ? row.repeats : static_cast<std::uint32_t>(quotient) - 1;
    while (j > 0 && x <= row.outStart + j * row.segLength)
        --j;
    return j;
}
} // namespace

double RepeaterLoopSource::mapPosition(double x) const
{
    // Rows that end before x cannot hold it; with ascending ends they are the rows before the first
    // that does not, so the scan may start there and still find the same first row.
    std::uint32_t first = 0;
    // A playing position moves a sample at a time, so the row found last time usually still is the
    // first that does not end before x; checking it and the row before it settles that exactly.
    const std::uint32_t last = lastFirstRow_;
    if (outEndsAscending_ && last < segmentCount_ && !(segments_[last].outEnd < x)
        && (last == 0 || segments_[last - 1].outEnd < x)) {
        first = last;
    } else if (outEndsAscending_) {
        std::uint32_t count = segmentCount_;
        while (count > 0) {
            const std::uint32_t half = count / 2;
            if (segments_[first + half].outEnd < x) {
                first += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        lastFirstRow_ = first;
    }
    for (std::uint32_t i = first; i < segmentCount_; ++i) {
        const RepeatSegment& row = segments_[i];
        if (!row.active || !(row.outStart <= x && x <= row.outEnd))
            continue;
        // The repeat found last time, where it holds x and the one before it does not (repeat j - 1 ends
        // exactly where repeat j begins, and the ends never fall as j grows), is the first to hold x.
        const std::uint32_t hint = lastRepeat_;
        if (hint <= row.repeats) {
            const double begin = row.outStart + hint * row.segLength;
            if ((hint == 0 ? begin <= x : begin < x) && x <= row.outStart + (hint + 1) * row.segLength)
                return x - begin + row.srcStart;
        }
        for (std::uint32_t j = firstRepeat(row, x); j <= row.repeats; ++j) {
            const double begin = row.outStart + j * row.segLength;
            if (begin <= x && x <= row.outStart + (j + 1) * row.segLength) {
                lastRepeat_ = j;
                return x - begin + row.srcStart;
            }
        }
    }
    return x;
}

void RepeaterLoopSource::advance(double step)
{
    advanceUnmapped(step);
    mapReadPosition();
}

void RepeaterLoopSource::mapReadPosition()
{
    readPosition_ = mapPosition(rawPosition_);
    if (readPosition_ >= length_)
        readPosition_ -= length_;
}

void RepeaterLoopSource::setPosition(double x)
{
    rawPosition_ = x;
    readPosition_ = mapPosition(x);
}

void RepeaterLoopSource::setLength(std::uint32_t length)
{
    length_ = length;
    if (length == 0)
        return;
    while (readPosition_ > length)
        readPosition_ -= length;
}

GrainPool::GrainPool(std::uint32_t channels, std::uint32_t grainsPerChannel)
    : grains_(static_cast<std::size_t>(channels) * grainsPerChannel)
{
    active_.reserve(grains_.size());
    free_.reserve(grains_.size());
    releaseAll();
}

Grain* GrainPool::take()
{
    if (free_.empty())
        return nullptr;
    Grain* grain = free_.back();
    free_.pop_back();
    grain->gain = 1.0f;
    grain->started = false;
    active_.push_back(grain);
    return grain;
}

std::size_t GrainPool::release(std::size_t position)
{
    free_.push_back(active_[position]);
    active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(position));
    return position;
}

void GrainPool::dropPending()
{
    std::size_t position = 0;
    while (position < active_.size()) {
        if (active_[position]->started)
            ++position;
        else
            position = release(position);
    }
}

void GrainPool::releaseAll()
{
    active_.clear();
    free_.clear();
    for (Grain& grain : grains_)
        free_.push_back(&grain);
}

GrainRenderer::GrainRenderer(
    std::uint32_t channels, const Interpolator* interpolator, GrainPlayer* player, float coefficient)
    : interpolator_(interpolator)
    , sinc_(dynamic_cast<const WindowedSincInterpolator*>(interpolator))
    , player_(player)
    , level_{1.0f, 1.0f, coefficient}
{
}

void GrainRenderer::setLevel(float percent)
{
    level_.target = percent / 100.0f;
    if (snap_)
        level_.current = level_.target;
}

void GrainRenderer::reset()
{
    level_.current = level_.target;
    snap_ = false;
}

namespace {
// Shows the samples of `run` as they were at frame f: those written after f hold their previous values.
void showFrame(WrittenRun& run, std::uint32_t f)
{
    for (; run.shown > f; --run.shown)
        std::swap(run.samples[run.begin + run.shown], run.previous[run.shown]);
    for (; run.shown < f; ++run.shown)
        std::swap(run.samples[run.begin + run.shown + 1], run.previous[run.shown + 1]);
}

// Whether a read anywhere from `lowest` to `highest` may take any of the run's samples, with `margin`
// more than the taps reach.
bool mayTouch(const WrittenRun& run, double lowest, double highest, double margin, std::uint32_t length)
{
    const double first = static_cast<double>(run.begin) - margin;
    const double last = static_cast<double>(run.begin) + run.count + margin;
    for (const double shift : {0.0, static_cast<double>(length), -static_cast<double>(length)})
        if (highest + shift > first && lowest + shift < last)
            return true;
    return false;
}
} // namespace

// Inlined into render: it is asked for every frame of every grain.
[[gnu::always_inline]] inline float GrainRenderer::weightOf(const Window& window, float x)
{
    if (!window.isRaisedCosine() || x < 0.0f || x > 1.0f)
        return window.weight(x);
    const auto bits = std::bit_cast<std::uint32_t>(x);
    CachedWeight& slot = weights_[(bits * 2654435761u) >> (32 - kWeightSlotBits)];
    if (slot.bits != bits) {
        slot.bits = bits;
        slot.weight = RaisedCosine(x);
    }
    return slot.weight;
}

// Inlined into render, so that it is built for AVX2 as well.
[[gnu::always_inline]] inline bool GrainRenderer::renderGrain(
    Grain& grain, unsigned base, unsigned first, unsigned count, const float* levels, float* out, WrittenRun* run)
{
    const std::uint32_t length = grain.source->getLength();
    const float* samples = grain.source->getSamples();
    // In locals, as the stores into `out` could otherwise change them for all the compiler knows.
    const double start = grain.start;
    const double duration = grain.duration;
    const double srcStart = grain.srcStart;
    const double srcSpan = grain.srcSpan;
    const float gain = grain.gain;
    const Window& window = *grain.window;
    const double end = start + duration;
    // The frames up to the grain's last, their positions, and whether the reads may all go together:
    // none near the samples just written, and all inside the source as readEach wants them.
    double positions[kChunk];
    double reads[kChunk];
    unsigned last = count;
    bool ended = false;
    bool together = sinc_ != nullptr && length > 0;
    double lowest = length;
    double highest = 0.0;
    for (unsigned i = first; i < count; ++i) {
        const double frame = base + i;
        const double pos = end == start ? srcStart : srcStart + srcSpan * ((frame - start) / duration);
        positions[i] = pos;
        const double read = pos < length ? pos : pos - length;
        reads[i] = read;
        lowest = std::min(lowest, read);
        highest = std::max(highest, read);
        if (!(read >= 0.0 && read < length))
            together = false;
        if (frame + 2.0 > end) {
            last = i + 1;
            ended = true;
            break;
        }
    }
    const double margin = 2.0 * interpolator_->getLength() + 2.0;
    const bool touching = run != nullptr && mayTouch(*run, lowest, highest, margin, length);
    float values[kChunk];
    if (together && !touching) {
        const float* buffers[kChunk];
        std::fill(buffers + first, buffers + last, samples);
        sinc_->readEach(length, buffers + first, reads + first, last - first, values + first);
    } else {
        for (unsigned i = first; i < last; ++i) {
            float v = 0.0f;
            if (length > 0) {
                if (touching && mayTouch(*run, reads[i], reads[i], margin, length))
                    showFrame(*run, base + i);
                if (sinc_ != nullptr)
                    v = sinc_->readOne(length, samples, reads[i]);
                else
                    interpolator_->interpolate(length, samples, 1, &v, reads[i], 1.0);
            }
            values[i] = v;
        }
    }
    for (unsigned i = first; i < last; ++i) {
        const float w = weightOf(window, static_cast<float>((positions[i] - srcStart) / srcSpan));
        out[base + i] += w * values[i] * gain * levels[i];
    }
    return ended;
}

TESSALY_AVX2_CLONES void GrainRenderer::render(unsigned frames, float* const* channels, std::span<WrittenRun> written)
{
    GrainPool& pool = player_->pool();
    std::vector<Grain*>& active = pool.active();
    // Grain by grain over chunks of frames: each output sample still sums the grains in the order of the
    // live list, as a frame-by-frame pass would.
    float levels[kChunk];
    for (unsigned base = 0; base < frames; base += kChunk) {
        const unsigned count = std::min(kChunk, frames - base);
        for (unsigned i = 0; i < count; ++i) {
            snap_ = false;
            level_.step();
            levels[i] = level_.current;
        }
        std::size_t position = 0;
        while (position < active.size()) {
            Grain& grain = *active[position];
            unsigned first = 0;
            if (!grain.started) {
                while (first < count
                    && !(grain.start <= static_cast<double>(base + first)
                        && static_cast<double>(base + first) < grain.start + 1.0))
                    ++first;
                if (first == count) {
                    ++position;
                    continue;
                }
                pool.markStarted(position);
            }
            WrittenRun* run = nullptr;
            for (WrittenRun& r : written)
                if (r.source == grain.source)
                    run = &r;
            if (renderGrain(grain, base, first, count, levels, channels[grain.channel], run))
                position = pool.release(position);
            else
                ++position;
        }
    }
    for (WrittenRun& run : written)
        if (run.count > 0)
            showFrame(run, run.count - 1);
    for (Grain* grain : active)
        grain->start -= frames;
}

GrainPlayer::GrainPlayer(std::uint32_t channels, std::uint32_t grainsPerChannel, GrainExtractor* extractor,
    const Interpolator* interpolator, float coefficient)
    : pool_(std::make_unique<GrainPool>(channels, grainsPerChannel))
    , renderer_(std::make_unique<GrainRenderer>(channels, interpolator, this, coefficient))
    , extractor_(extractor)
    , channels_(channels)
    , inputLevel_{0.0f, 0.0f, coefficient}
{
    extractor_->setPlayer(this);
}

GrainPlayer::~GrainPlayer()
{
    renderer_.reset();
    pool_.reset();
}

void GrainPlayer::setInputLevel(float percent)
{
    inputLevel_.target = percent / 100.0f;
    if (snap_)
        inputLevel_.current = inputLevel_.target;
}

void GrainPlayer::setOutputLevel(float percent) { renderer_->setLevel(percent); }

void GrainPlayer::process(unsigned frames, float* const* channels)
{
    extractor_->extract(frames, channels);
    snap_ = false;
    const float start = inputLevel_.current;
    float reached = start;
    for (std::uint32_t c = 0; c < channels_; ++c) {
        inputLevel_.current = start;
        for (unsigned i = 0; i < frames; ++i) {
            inputLevel_.step();
            channels[c][i] *= inputLevel_.current;
        }
        reached = inputLevel_.current;
    }
    inputLevel_.current = reached;
    renderer_->render(frames, channels, extractor_->writtenRuns());
}

void GrainPlayer::reset()
{
    pool_->releaseAll();
    extractor_->reset();
    renderer_->reset();
    inputLevel_.current = inputLevel_.target;
    snap_ = false;
}

} // namespace DSP::GranularSynth
