/*
 * Measures one audio block and hands the results to the delegates, leaving the audio unchanged.
 * processInPlace applies pending requests, picks plain or mid/side input, then oversamples and
 * weights the whole block before any reading is taken. Run statistics come next, followed by the
 * chunk loop, where chunkPass and the loudness or Leq steps update StreamState. Only after the
 * last reader is done are the delay lines shifted and the results published. Since s.samples
 * serves as the run's clock for positions and averages, the point at which it advances matters.
 */
#include "dsp/meter/Level.h"

#include "dsp/blocks/FloatingPointGuard.h"
#include "dsp/blocks/ResampleInt.h"
#include "dsp/framework/ElementHost.h"

#include <algorithm>
#include <cmath>

namespace DSP::Meter::Level {

namespace {

// Decaying values at or below this become exact zero instead of shrinking on.
constexpr float kSilence = 1e-12f;
/// About -0.87 dBFS: a chunk peak above it raises the loudness-overflow indicator.
constexpr float kOverflowPeak = 0.9048374f;

/// Hands the scratch back when the block ends, whichever way it ends.
class BlockScratch {
public:
    // Zero bytes allocates nothing, so data() may be null and users must test it.
    BlockScratch(ProcessingMemoryPool& pool, unsigned bytes)
        : pool_(pool)
        , bytes_(bytes)
        , memory_(bytes != 0 ? static_cast<float*>(pool.AllocateScratch(bytes)) : nullptr)
    {
    }
    ~BlockScratch()
    {
        if (memory_ != nullptr)
            pool_.FreeScratch(memory_, bytes_);
    }
    // A copy would hand the same memory back twice.
    BlockScratch(const BlockScratch&) = delete;
    BlockScratch& operator=(const BlockScratch&) = delete;
    float* data() const { return memory_; }

private:
    ProcessingMemoryPool& pool_;
    unsigned bytes_;
    float* memory_;
};

// Starts at zero, so the input must be rectified; an empty range gives 0.
float maxOf(const float* values, std::size_t count)
{
    float peak = 0.0f;
    for (std::size_t i = 0; i < count; ++i)
        peak = std::max(peak, values[i]);
    return peak;
}

/// Moves the last `history` samples of `used + history` to the front of every channel.
void shiftLine(DataTailT<float>& line, std::size_t used)
{
    // With history 6 and 1152 values used, values 1152 to 1157 move to 0 to 5. Copying forwards
    // suits the overlap, because the destination lies before the source.
    const auto history = static_cast<std::size_t>(line.historyLength);
    for (auto& channel : line.storage)
        std::copy(channel.begin() + used, channel.begin() + used + history, channel.begin());
}

/// The top of the Catmull-Rom curve through y0..y3 between y1 and y2.
float cubicPeak(float y0, float y1, float y2, float y3)
{
    // These are twice the usual cubic coefficients, hence the 0.5 in the return. For 0, 0.8, 1.0,
    // 0.4 they are -0.2, -0.4 and 1.0, the crest falls at t = 0.786, and the result is about
    // 1.021.
    const float a = 3.0f * (y1 - y2) + y3 - y0;
    const float b = 2.0f * y0 - 5.0f * y1 + 4.0f * y2 - y3;
    const float cc = y2 - y0;
    // Without a cubic term the root formula would divide by zero, so the larger inner point stands
    // in.
    if (std::fabs(a) < 1e-30f)
        return std::max(y1, y2);
    const float root = std::sqrt(std::max(0.0f, b * b - 3.0f * a * cc));
    const float t1 = (-b + root) / (3.0f * a);
    const float t2 = (-b - root) / (3.0f * a);
    // The derivative has two roots; the one nearer the middle of the segment is taken as the
    // crest.
    const float t = std::fabs(t1 - 0.5f) <= std::fabs(t2 - 0.5f) ? t1 : t2;
    return y1 + 0.5f * t * (cc + t * (b + a * t));
}

std::int64_t roundToInt64(double value) { return static_cast<std::int64_t>(std::llround(value)); }

} // namespace

// Each step depends on the ones before it: oversampling and weighting fill the lines that
// statistics and chunks read, and the lines may be shifted only when both are finished.
void Level::processInPlace(unsigned int frames, float* const* channels)
{
    // Running averages decay towards silence; denormals there would cost far more than the signal.
    Util::ScopedFloatingPointGuard denormals;
    const unsigned channelCount = GetNumChannels();
    if (currentStream_ >= streams_.size() || channelCount > kMaxMeasuredChannels)
        return;
    // Done before any state is read, so a reset requested from the UI covers this whole block.
    applyRequests();
    StreamState& s = streams_[currentStream_];
    // The state was sized for the channels the element was built with; another layout is rebuilt
    // by the owner, never measured in place.
    if (s.peak.size() != channelCount)
        return;
    if (s.fullResetRequest)
        resetStreams(true);

    const bool lufs = enableLufs_ && !levelOnly_;
    const bool leq = enableLeq_ && !levelOnly_;
    float* const* source = channels;
    // Loudness needs the real speaker channels, so mid/side is used only while LUFS is off. The
    // halving keeps equal channels at their level: 0.8 and 0.8 give mid 0.8 and side 0.
    if (meterSource_ == 1 && channelCount >= 2 && !lufs) {
        float* mid = midSide_.channelData[0];
        float* side = midSide_.channelData[1];
        for (unsigned i = 0; i < frames; ++i) {
            const float left = channels[0][i];
            const float right = channels[1][i];
            mid[i] = (left + right) * 0.5f;
            side[i] = (left - right) * 0.5f;
        }
        // Mid/side covers two channels; the others are cleared so that no old samples are
        // measured.
        for (unsigned c = 2; c < channelCount; ++c)
            std::fill(midSide_.channelData[c], midSide_.channelData[c] + frames, 0.0f);
        source = midSide_.channelData.data();
    }

    // LUFS forces true-peak detection unless the setting permits switching it off.
    const bool truePeak = detectIntersamplePeaks_ || (lufs && !allowDisablingTruePeak_);
    const unsigned n = hqFactor_;
    if (truePeak) {
        if (hqPath_) {
            // Writes behind the history, while the rectifying loop further down reads from the
            // line's start. The high-quality signal is thus delayed by the raw line's history.
            for (unsigned c = 0; c < channelCount; ++c)
                pointers_[c] = s.rawHQ.channelData[c] + s.rawHQ.historyLength;
            s.hqOversampler->Process(source, frames, pointers_.data(), 0);
        }
        if (bs1770Path_) {
            // Here the raw line is filled from its start and wholly used within the block. The
            // delay arises in rectBS instead, which is written behind its history and read from
            // the front.
            for (unsigned c = 0; c < channelCount; ++c)
                pointers_[c] = s.rawBS.channelData[c];
            s.bsOversampler->Process(source, frames, pointers_.data(), 0);
        }
    }
    if (lufs || leq)
        weightBlock(s, frames, source);

    // One float per sample and channel: 2 channels of 512 frames take 4096 bytes.
    BlockScratch scratch(*GetHost(), channelCount * frames * 4u);
    for (unsigned c = 0; c < channelCount; ++c) {
        if (truePeak) {
            if (hqPath_) {
                const float* raw = s.rawHQ.channelData[c];
                float* rect = s.rectHQ.channelData[c] + s.rectHQ.historyLength;
                for (std::size_t i = 0; i < std::size_t(n) * frames; ++i)
                    rect[i] = std::fabs(raw[i]);
            }
            if (bs1770Path_) {
                const float* raw = s.rawBS.channelData[c];
                float* rect = s.rectBS.channelData[c] + s.rectBS.historyLength;
                for (std::size_t i = 0; i < std::size_t(4) * frames; ++i)
                    rect[i] = std::fabs(raw[i]);
            }
        } else {
            // Without oversampling the plain magnitudes sit at the start of rectHQ, with no
            // history offset. chunkPass and runStatistics rely on this when truePeak is false.
            float* rect = s.rectHQ.channelData[c];
            for (unsigned i = 0; i < frames; ++i)
                rect[i] = std::fabs(source[c][i]);
        }
        if (collectStatistics_ && scratch.data() != nullptr) {
            float* squares = scratch.data() + std::size_t(c) * frames;
            for (unsigned i = 0; i < frames; ++i)
                squares[i] = source[c][i] * source[c][i];
        }
    }

    // The small margin keeps a sample exactly at the target from counting as an over: a target of
    // 0 dB gives 1.000001, so 1.0 passes.
    const float threshold = peakTarget_ < -400.0f ? 1e-6f : std::pow(10.0f, peakTarget_ / 20.0f) + 1e-6f;
    // Must precede the chunk loop, because runStatistics takes s.samples as the position of the
    // block's first sample.
    if (collectStatistics_)
        for (unsigned c = 0; c < channelCount; ++c)
            runStatistics(s, c, frames, source[c], scratch.data() ? scratch.data() + std::size_t(c) * frames : nullptr,
                truePeak, threshold);

    const bool anyMeasure = enablePeak_ || enableRms_ || lufs || leq;
    // The last chunk may be short: 300 frames run as 128, 128 and 44. Decay and hold counters
    // still move one whole step for it.
    for (unsigned start = 0; start < frames; start += kChunkFrames) {
        const unsigned length = std::min(kChunkFrames, frames - start);
        double sum300 = 0.0;
        double sum2s = 0.0;
        if (anyMeasure) {
            for (unsigned c = 0; c < channelCount; ++c) {
                // chunkPass comes first because it stores the window sums that loudnessChannelStep
                // turns into means.
                chunkPass(s, c, start, length, source[c], truePeak, threshold);
                if (lufs)
                    loudnessChannelStep(s, c);
                if (leq)
                    leqChannelStep(s, c, start, length, sum300, sum2s);
                if (lufs)
                    loudnessEnergyStep(s, c, start, length);
            }
        }
        s.chunks += 1;
        // Advanced before the totals, which divide by it and compute positions from it, and also
        // when nothing is being measured.
        s.samples += length;
        if (lufs)
            loudnessChunkTotals(s);
        if (leq)
            leqChunkTotals(s, sum300, sum2s);
        // Keeps ungated loudness current on each chunk instead of waiting for the 16-chunk update.
        if (lufs && !enableLufsGate_)
            ungatedLoudness(s);
    }

    std::fill(s.fresh.begin(), s.fresh.end(), char(1));
    const std::uint32_t elapsedBefore = framesSinceReset_;
    if (truePeak) {
        // rawBS needs no shift, since nothing in it is read after this block.
        if (hqPath_) {
            shiftLine(s.rawHQ, std::size_t(n) * frames);
            shiftLine(s.rectHQ, std::size_t(n) * frames);
        }
        if (bs1770Path_)
            shiftLine(s.rectBS, std::size_t(4) * frames);
    }
    framesSinceReset_ += frames;
    publish(frames, elapsedBefore);
    // Cleared only after publishing, so results filled in this block can carry the reset flag.
    resetHappened_ = false;
}

// Handles one channel over the whole block and keeps extremes together with their sample
// positions. The strict comparisons keep the earliest position among equal values.
void Level::runStatistics(
    StreamState& s, unsigned c, unsigned frames, const float* source, float* squares, bool truePeak, float threshold)
{
    const std::uint64_t before = s.samples;
    if ((enableRms_ || alwaysRmsStatistics_) && squares != nullptr && c < s.statistics.elements.size()) {
        // Summed first, because the smoother then overwrites squares in place.
        long double energy = 0.0L;
        for (unsigned i = 0; i < frames; ++i)
            energy += squares[i];
        s.energy[c] += energy;
        auto& smoother = s.statistics.elements[c];
        for (unsigned i = 0; i < frames; ++i)
            squares[i] = std::max(0.0f, smoother.update(squares[i]));
        const std::uint64_t window = 2ull * smoother.halfWidth() + 1;
        // Ignores outputs from before the window has filled. With half width 1000, 1920 samples
        // seen and 512 frames, the window is 2001 and skip is 81. If more than the block is
        // lacking, skip equals frames and the search is left out.
        const unsigned skip
            = static_cast<unsigned>(std::min<std::uint64_t>(frames, window > before ? window - before : 0));
        if (skip < frames) {
            const float* first = squares + skip;
            const float* low = std::min_element(first, static_cast<const float*>(squares + frames));
            const float* top = std::max_element(first, static_cast<const float*>(squares + frames));
            // Subtracting the half width names the window's centre rather than its newest sample.
            const std::int64_t base = static_cast<std::int64_t>(before) + skip - smoother.halfWidth();
            if (*low < s.minSmoothed[c]) {
                s.minSmoothed[c] = *low;
                s.minSmoothedPos[c] = base + (low - first);
            }
            if (*top > s.maxSmoothed[c]) {
                s.maxSmoothed[c] = *top;
                s.maxSmoothedPos[c] = base + (top - first);
            }
        }
    }
    long double sum = 0.0L;
    for (unsigned i = 0; i < frames; ++i)
        sum += source[i];
    s.sampleSum[c] += sum;

    if (!truePeak) {
        const float* rect = s.rectHQ.channelData[c];
        const float* top = std::max_element(rect, rect + frames);
        // The frames test must come first, as an empty block leaves top pointing past the data.
        if (frames != 0 && *top > s.maxSample[c]) {
            s.maxSample[c] = *top;
            s.maxSamplePeakPos[c] = static_cast<std::int64_t>(before) + (top - rect);
        }
        return;
    }
    for (unsigned i = 0; i < frames; ++i) {
        const float magnitude = std::fabs(source[i]);
        if (magnitude > s.maxSample[c]) {
            s.maxSample[c] = magnitude;
            s.maxSamplePeakPos[c] = static_cast<std::int64_t>(before) + i;
        }
    }
    const unsigned n = hqFactor_;
    if (hqPath_ && frames != 0) {
        // The search starts two values before the block, so a crest on the boundary is seen once.
        const float* line = s.rectHQ.channelData[c] + s.rectHQ.historyLength;
        // Stops at the last index whose two right neighbours are present. With factor 9 and 512
        // frames the search covers -2 to 4605, and the next block's -2 is this block's 4606, so no
        // value is skipped or searched twice.
        const std::int64_t last = std::int64_t(n) * frames - 3;
        std::int64_t at = -2;
        for (std::int64_t j = -1; j <= last; ++j)
            if (line[j] > line[at])
                at = j;
        float v = line[at];
        if (cubicInterpolation_ && v > line[at - 1] && v >= line[at + 1]) {
            // The crest lies towards the higher neighbour, so that segment is interpolated. Its
            // four points can reach back to index -4, which rectHQ's history must cover.
            const std::int64_t y1 = line[at - 1] > line[at + 1] ? at - 1 : at;
            v = std::max(v, cubicPeak(line[y1 - 1], line[y1], line[y1 + 1], line[y1 + 2]));
        }
        if (v > s.maxTruePeak[c]) {
            s.maxTruePeak[c] = v;
            // Converts the oversampled index to input samples after removing the filter latency
            // and the history delay.
            s.maxTruePeakPos[c]
                = static_cast<std::int64_t>(before) + roundToInt64((at - hqLatency_ - hqHistory_) / double(n));
        }
    }
    if (bs1770Path_ && frames != 0) {
        const float* line = s.rectBS.channelData[c];
        const float* top = std::max_element(line, line + std::size_t(4) * frames);
        if (*top > s.maxTruePeak[c]) {
            s.maxTruePeak[c] = *top;
            s.maxTruePeakPos[c]
                = static_cast<std::int64_t>(before) + roundToInt64(((top - line) - bsLatency_ - bsHistory_) * 0.25);
        }
    }
    // An interpolated maximum can fall short of the plain samples, so the sample maximum serves as
    // its lower bound.
    if (s.maxSample[c] > s.maxTruePeak[c])
        s.maxTruePeak[c] = s.maxSample[c];
    // The position follows the running maximum, not the first crossing of the target.
    if (s.maxTruePeak[c] >= threshold)
        s.overTargetPos[c] = s.maxTruePeakPos[c];
}

// Updates RMS, peak, overs and holds for one channel and chunk. p is the chunk's highest magnitude
// and m the mean square after its last sample.
void Level::chunkPass(
    StreamState& s, unsigned c, unsigned start, unsigned n, const float* source, bool truePeak, float threshold)
{
    float m = 0.0f;
    if (enableRms_) {
        auto& integrator = s.rms.elements[c];
        for (unsigned i = 0; i < n; ++i) {
            const float x = source[start + i];
            integrator.update(x * x);
        }
        m = integrator.value;
    }

    const unsigned factor = hqFactor_;
    // The oversampled signal begins behind the history; plain magnitudes begin at the front.
    const float* hq = s.rectHQ.channelData[c] + (truePeak ? s.rectHQ.historyLength : 0);
    const float* bs = s.rectBS.channelData[c];
    float p = 0.0f;
    if (!truePeak)
        p = maxOf(hq + start, n);
    else if (hqPath_)
        p = maxOf(hq + std::size_t(factor) * start, std::size_t(factor) * n);
    else
        p = maxOf(bs + std::size_t(4) * start, std::size_t(4) * n);

    // Counts input samples, not oversampled values: several crossings among one sample's 9
    // high-quality and 4 BS values add one. Both paths are consulted here, whereas p takes the
    // high-quality path alone when it is present.
    if (countOvers_) {
        std::int32_t count = 0;
        for (unsigned i = 0; i < n; ++i) {
            float value = 0.0f;
            if (!truePeak) {
                value = hq[start + i];
            } else {
                if (hqPath_)
                    value = maxOf(hq + std::size_t(factor) * (start + i), factor);
                if (bs1770Path_)
                    value = std::max(value, maxOf(bs + std::size_t(4) * (start + i), 4));
            }
            if (value >= threshold)
                ++count;
        }
        if (count != 0) {
            s.over[c] = 1;
            s.overCount[c] += count;
        }
    }

    // The guard on n matters because an empty chunk would store zeros as the window sums.
    if (enableLufs_ && !levelOnly_ && n > 0)
        loudnessSampleStep(s, c, start, n);

    if (enablePeak_) {
        float& q = s.peak[c];
        // Falls by a fixed ratio per chunk but rises at once: 0.5 with ratio 0.99 and a new peak
        // of 0.3 gives 0.495.
        q = q > kSilence ? q * peakDecayPerChunk_ : 0.0f;
        q = std::max(q, p);

        if (enableLufs_ && !levelOnly_ && p > kOverflowPeak) {
            s.loudnessOver[c] = 1;
            s.overflowHoldCounter[c] = 1;
        } else if (s.overflowHoldCounter[c] != 0) {
            // Zero means idle and 1 means just raised. With a hold of 3 chunks the flag clears on
            // the third quiet chunk, when the counter reaches 4.
            if (++s.overflowHoldCounter[c] > overflowHoldChunks_) {
                s.overflowHoldCounter[c] = 0;
                s.loudnessOver[c] = 0;
            }
        }

        float& h = s.peakHold[c];
        std::uint32_t& counter = s.peakHoldCounter[c];
        if (q > h) {
            h = q;
            counter = 1;
        } else {
            // Here a counter of 0 means decaying, so a new peak starts it at 1. A hold time of 0
            // keeps the counter running and the value held until a higher peak comes.
            if (counter != 0 && ++counter > peakHoldChunks_ && peakHoldChunks_ != 0)
                counter = 0;
            if (counter == 0)
                h = h > kSilence ? h * peakDecayPerChunk_ : 0.0f;
        }
        // A decayed hold can drop under the live peak, so it is raised again to stay at or above
        // it.
        h = std::max(h, q);
        s.peakMax[c] = std::max(s.peakMax[c], q);
    }

    if (enableRms_) {
        s.meanSquare[c] = m;
        s.meanSquareMax[c] = std::max(s.meanSquareMax[c], m);
        float& g = s.meanSquareHold[c];
        if (m > g) {
            g = m;
            s.rmsHoldCounter[c] = 0;
        } else {
            ++s.rmsHoldCounter[c];
            // Unlike the peak counter, this one starts at 0, so a hold of 100 chunks lets decay
            // begin on the 101st chunk without a new high.
            if (peakHoldChunks_ != 0 && s.rmsHoldCounter[c] > peakHoldChunks_)
                g = g > kSilence ? std::max(g * rmsHoldDecayPerChunk_, m) : 0.0f;
        }
    }
}

// Fills a result for each delegate that is due. Handing a result over comes last, after all its
// fields are set.
void Level::publish(unsigned frames, std::uint32_t elapsedBefore)
{
    const StreamState& s = streams_[currentStream_];
    const unsigned channels = GetNumChannels();
    const float factor = rmsFactor();

    // The phase advances only while the delegate is publishing. A null return makes the caller
    // skip that delegate for this block.
    auto take = [](auto& delegate) -> decltype(delegate.manager->takeFreeResult()) {
        if (!delegate.isPublishing(true) || !delegate.advancePhase())
            return nullptr;
        return delegate.manager->takeFreeResult();
    };

    if (auto* result = take(*loudnessDelegate_)) {
        float meanSquares = 0.0f;
        for (unsigned c = 0; c < channels; ++c)
            meanSquares += s.meanSquare[c];
        // The values are linear powers; the mean square is averaged over the channels, with no
        // channels giving 0.
        result->values.resize(LoudnessHistoryResult::kValueCount);
        result->values[LoudnessHistoryResult::kMomentary] = s.momentary;
        result->values[LoudnessHistoryResult::kShortTerm] = s.shortTerm;
        result->values[LoudnessHistoryResult::kIntegrated] = s.integrated;
        result->values[LoudnessHistoryResult::kMeanSquare] = channels ? meanSquares / channels : 0.0f;
        result->streamIndex = currentStream_;
        result->frames = frames;
        result->reset = resetHappened_;
        result->elapsedFrames = elapsedBefore;
        loudnessDelegate_->manager->addFilledResult(result, {});
    }
    if (auto* result = take(*surroundDelegate_)) {
        for (unsigned c = 0; c < channels && c < result->rms.size(); ++c)
            result->rms[c] = std::sqrt(s.meanSquare[c]) * factor;
        result->frames = frames;
        result->reset = resetHappened_;
        surroundDelegate_->manager->addFilledResult(result, {});
    }
    for (std::size_t k = 0; k < levelDelegates_.size(); ++k) {
        auto& delegate = *levelDelegates_[k];
        if (auto* result = take(delegate)) {
            // Forced, so the result is filled whether or not reader 0 has fresh data waiting.
            fillLevelResult(static_cast<unsigned>(k), result->channels, 0, true);
            result->frames = frames;
            result->channelCount = channels;
            delegate.manager->addFilledResult(result, {});
        }
    }
}

} // namespace DSP::Meter::Level
