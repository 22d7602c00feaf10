/*
 * Turns weighted audio into loudness and Leq figures, held as linear powers except for the range
 * pair lraLow and lraHigh, which is in dB. designWeighting builds the filters and weightBlock
 * filters a whole block into weighted_; the step methods then read that buffer chunk by chunk for
 * one channel, and a totals method combines the channels. Window sums pass through smoothers
 * updated once per chunk, and the loudness totals also fill histograms from which
 * updateGatedLoudness derives integrated loudness and range. Loudness and Leq share weighted_,
 * both windows, both smoothers and channelEnergy, of which Leq uses element 0 alone.
 */
#include "dsp/meter/Level.h"

#include "dsp/blocks/BiquadDesign.h"
#include "dsp/blocks/ChannelConfig.h"
#include "dsp/blocks/IIRFilter.h"
#include "dsp/blocks/LeastSquaresFilterFit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>

namespace DSP::Meter::Level {

namespace {

constexpr unsigned kFitOrder = 12;
constexpr unsigned kFitGrid = 16384;
constexpr unsigned kFitFFTSize = 131072;
constexpr float kFitBeta = 9.0f;
// Two sets of order + 1 values, so 26 for order 12.
constexpr std::size_t kFitCoefficients = 2 * (kFitOrder + 1);
/// 10^(-0.691/10): the BS.1770 offset, folded into the power.
constexpr float kLoudnessOffset = 0.8529037f;
// Surround channels count about 1.5 dB more than front ones, since 10 * log10(1.41) is 1.49.
constexpr float kSurroundWeight = 1.41f;
constexpr double kPowerFloor = 1e-30;
/// The speaker code of the low-frequency channel, which loudness leaves out.
constexpr std::uint32_t kLfeSpeaker = 7;

/// The noise weighting of ITU-R BS.468, in dB relative to 1 kHz.
constexpr std::array<double, 21> kBs468Hz = {31.5, 63, 100, 200, 400, 800, 1000, 2000, 3150, 4000, 5000, 6300, 7100,
    8000, 9000, 10000, 12500, 14000, 16000, 20000, 31500};
// Paired with kBs468Hz by index, so both tables need the same length, and the frequencies must
// ascend for the search in mWeighting.
constexpr std::array<double, 21> kBs468Db = {-29.9, -23.9, -19.8, -13.8, -7.8, -1.9, 0, 5.6, 9.0, 10.5, 11.7, 12.2,
    12.0, 11.4, 10.1, 8.1, 0, -5.3, -11.7, -22.2, -42.7};
/// The M weighting reads 0 dB at 2 kHz.
constexpr double kBs468At2kHz = 5.6;

double aWeighting(double f)
{
    const double f2 = f * f;
    const double num = 1.4884e8 * f2 * f2;
    const double den = (f2 + 1.4884e8) * std::sqrt((f2 + 544496.41) * (f2 + 11599.29)) * (f2 + 424.36);
    return num / den * 1.2589254117941673;
}

// Interpolates the table in dB over log(f + 10) and returns a linear gain. The added 10 keeps the
// logarithm finite at 0 Hz, the first grid point of the fit. For 2000 Hz the loop stops at 3150,
// the interpolation gives 5.6 dB, and the result is 1.0.
double mWeighting(double f)
{
    // Above the table's last point the weight stays at its last value rather than jumping to 0 dB.
    double db = kBs468Db.back();
    if (f < kBs468Hz.back()) {
        // Starting at 1 leaves a left neighbour for the interpolation, so frequencies under 31.5
        // Hz extend the slope of the first segment: 0 Hz gives about -45 dB before the 2 kHz
        // shift.
        std::size_t j = 1;
        while (j < kBs468Hz.size() - 1 && !(f < kBs468Hz[j]))
            ++j;
        const double x0 = std::log(kBs468Hz[j - 1] + 10.0);
        const double x1 = std::log(kBs468Hz[j] + 10.0);
        db = kBs468Db[j - 1] + (kBs468Db[j] - kBs468Db[j - 1]) * (std::log(f + 10.0) - x0) / (x1 - x0);
    }
    db -= kBs468At2kHz;
    return db < -400.0 ? 0.0 : std::pow(10.0, db / 20.0);
}

struct LeqFits {
    std::array<double, kFitCoefficients> a{};
    std::array<double, kFitCoefficients> m{};
};

/// The two weighting fits are costly (large transforms and an SVD), so every element at the same rate
/// shares them. Construction thread only, behind the lock.
const LeqFits& leqFitsFor(float sampleRate)
{
    static std::mutex lock;
    static std::map<float, LeqFits> cache;
    // Held through the fit, so a second element at the same rate waits and then finds the entry
    // instead of computing it again.
    std::lock_guard<std::mutex> guard(lock);
    auto found = cache.find(sampleRate);
    if (found != cache.end())
        return found->second;
    LeqFits fits;
    std::vector<float> target(kFitGrid / 2 + 1);
    // Samples the curve from 0 Hz to half the sample rate: at 48000 Hz the points lie about 2.93
    // Hz apart and the last, k = 8192, is 24000 Hz.
    auto fit = [&](double (*weight)(double), std::array<double, kFitCoefficients>& out) {
        for (std::size_t k = 0; k < target.size(); ++k)
            target[k] = static_cast<float>(weight(k * double(sampleRate) / kFitGrid));
        LeastSquaresFilterFit(target.data(), kFitOrder, kFitGrid, out.data(), kFitFFTSize, nullptr, kFitBeta);
    };
    fit(aWeighting, fits.a);
    fit(mWeighting, fits.m);
    // Map nodes do not move and no entry is erased, so the returned reference outlives the lock.
    return cache.emplace(sampleRate, fits).first->second;
}

double levelOf(double power) { return 10.0 * std::log10(power); }

// Maps dB to bins of 1/40 dB from -70 upwards: -23 gives 47 * 40 = 1880, and everything above
// 32.375 ends in bin 4095. The level must be above -70, because a negative position has no valid
// unsigned conversion.
std::uint32_t binOf(double level)
{
    // Half-way values go to the even bin.
    const double position = std::nearbyint((level + 70.0) * 40.0);
    return static_cast<std::uint32_t>(std::min(position, 4095.0));
}

/// The chunk's energy as the square of its single-precision Euclidean norm.
double chunkEnergy(const float* x, unsigned n)
{
    double squares = 0.0;
    for (unsigned i = 0; i < n; ++i)
        squares += double(x[i]) * double(x[i]);
    const float norm = static_cast<float>(std::sqrt(squares));
    return double(norm) * double(norm);
}

/// Feeds the squares of a chunk to the channel's two windows; their outputs after its last sample.
std::pair<double, double> feedWindows(StreamState& s, unsigned c, const float* x, unsigned n)
{
    auto& momentary = s.momentaryWindow.elements[c];
    auto& shortTerm = s.shortTermWindow.elements[c];
    // An empty chunk would return these zeros instead of the present window sums, so callers pass
    // at least one sample.
    double m = 0.0;
    double st = 0.0;
    for (unsigned i = 0; i < n; ++i) {
        const double square = double(x[i]) * double(x[i]);
        m = momentary.update(square);
        st = shortTerm.update(square);
    }
    return {m, st};
}

} // namespace

// The result already carries the -0.691 dB, so it must not be applied again: two front channels at
// 0.5 each give 0.853. The template is defined in this source file, so other source files cannot
// instantiate it.
template <class Values> double Level::channelWeighted(const Values& values) const
{
    const ChannelConfig config = GetChannelConfig();
    const unsigned channels = GetChannelCount(config);
    double front = 0.0;
    double surround = 0.0;
    for (unsigned c = 0; c < channels && c < values.size(); ++c) {
        const std::uint32_t speaker = GetSpeakerId(config, c);
        if (speaker == kLfeSpeaker)
            continue;
        // Code 0 voids the whole sum, including channels already added, rather than skipping one
        // channel.
        if (speaker == 0)
            return 0.0f;
        if (IsFrontSpeaker(speaker))
            front += static_cast<double>(values[c]);
        else
            surround += static_cast<double>(values[c]);
    }
    return (front + kSurroundWeight * surround) * kLoudnessOffset;
}

void Level::designWeighting()
{
    const float rate = GetSampleRate();
    const unsigned channels = GetNumChannels();
    const BiquadCoefficients shelf = KWeighting::ShelfStage(rate);
    const BiquadCoefficients highPass = KWeighting::HighPassStage(rate);
    const LeqFits& fits = leqFitsFor(rate);
    // Coefficients are common to the streams, but filters keep signal history, so each stream
    // needs its own instances.
    for (StreamState& s : streams_) {
        s.kShelf = std::make_shared<IIRFilter>(2, shelf.data(), 1, channels);
        s.kHighPass = std::make_shared<IIRFilter>(2, highPass.data(), 1, channels);
        s.leqA = std::make_shared<IIRFilter>(kFitOrder, fits.a.data(), 1, channels);
        s.leqM = std::make_shared<IIRFilter>(kFitOrder, fits.m.data(), 1, channels);
    }
}

void Level::weightBlock(StreamState& s, unsigned frames, float* const* source)
{
    float* const* out = weighted_.channelData.data();
    if (enableLufs_) {
        // The shelf reads the source and writes weighted_, which lets the high-pass run in place
        // without altering the audio that the peak and RMS steps still read.
        s.kShelf->Process(frames, source, out);
        s.kHighPass->ProcessChannelsInPlace(frames, out);
    }
    // Leq filters the source itself, not the K-weighted signal. Weighting 1 selects M and any
    // other value A.
    if (enableLeq_)
        (leqWeighting_ == 1 ? s.leqM : s.leqA)->Process(frames, source, out);
}

// Leaves raw window sums in the channel vectors. loudnessChannelStep must turn them into means
// before loudnessChunkTotals combines them.
void Level::loudnessSampleStep(StreamState& s, unsigned c, unsigned start, unsigned n)
{
    const auto [m, st] = feedWindows(s, c, weighted_.channelData[c] + start, n);
    s.momentaryChannel[c] = static_cast<float>(m);
    s.shortTermChannel[c] = static_cast<float>(st);
}

void Level::loudnessChannelStep(StreamState& s, unsigned c)
{
    // The windows sum; dividing by their length gives a mean square, which the Hann smoothers (whose
    // update already divides by 2b + 1) average over the chunks.
    auto smooth = [](float value, std::uint32_t length, DSP::SlidingWindowSmootherT<double>& smoother) {
        const double v = value < kPowerFloor ? 0.0 : value;
        // The smoother advances once per chunk, so its width counts chunks, not samples.
        const double out = smoother.update(length != 0 ? v / length : v);
        return out < kPowerFloor ? 0.0f : static_cast<float>(out);
    };
    s.momentaryChannel[c] = smooth(s.momentaryChannel[c], momentaryLength_, s.momentarySmoother.elements[c]);
    s.shortTermChannel[c] = smooth(s.shortTermChannel[c], shortTermLength_, s.shortTermSmoother.elements[c]);
}

void Level::loudnessEnergyStep(StreamState& s, unsigned c, unsigned start, unsigned n)
{
    const double energy = chunkEnergy(weighted_.channelData[c] + start, n);
    // Runs whether or not gating is on, so ungatedLoudness can also cover the time spent gated.
    s.channelEnergy[c] += energy < kPowerFloor ? 0.0 : energy;
}

// Expects s.samples and s.chunks to include the chunk just measured, and the channel vectors to
// hold means.
void Level::loudnessChunkTotals(StreamState& s)
{
    const auto m = static_cast<float>(channelWeighted(s.momentaryChannel));
    const auto st = static_cast<float>(channelWeighted(s.shortTermChannel));
    // Element 0 now holds the total instead of the first channel, until loudnessSampleStep refills
    // it for the next chunk.
    if (!s.momentaryChannel.empty())
        s.momentaryChannel[0] = m;
    if (!s.shortTermChannel.empty())
        s.shortTermChannel[0] = st;
    s.momentary = m;
    s.shortTerm = st;

    // Positions name the centre of the effective window.
    auto centre = [&](std::uint32_t length, std::uint32_t halfWidth) {
        // Steps back from the newest sample by half the window, the smoother's half width in
        // chunks and half a chunk. With 48000 samples, length 19200 and half width 2 that is 48000
        // - 9600 - 256 - 64 = 38080.
        const std::int64_t at = static_cast<std::int64_t>(s.samples) - length / 2
            - std::int64_t(kChunkFrames) * halfWidth - std::int64_t(kChunkFrames / 2);
        return std::max<std::int64_t>(0, at);
    };
    if (m > s.momentaryMax) {
        s.momentaryMax = m;
        s.maxMomentaryPos = centre(momentaryLength_, momentaryHalfWidth_);
    }
    if (st > s.shortTermMax) {
        s.shortTermMax = st;
        s.maxShortTermPos = centre(shortTermLength_, shortTermHalfWidth_);
    }

    if (m > s.momentaryHold) {
        s.momentaryHold = m;
        s.momentaryHoldCounter = 0;
    } else {
        ++s.momentaryHoldCounter;
        // A hold of 0 chunks means the value is kept without decay. Otherwise it falls once the
        // counter passes the limit, but not below the present reading.
        if (peakHoldChunks_ != 0 && s.momentaryHoldCounter > peakHoldChunks_)
            s.momentaryHold = s.momentaryHold > 1e-12f ? std::max(s.momentaryHold * rmsHoldDecayPerChunk_, m) : 0.0f;
    }

    auto count = [&](float power, std::vector<std::uint64_t>& histogram, long double& binned, std::uint64_t& blocks) {
        if (std::fabs(power) <= 1e-36f)
            return;
        const double level = levelOf(power);
        // This is the absolute gate: blocks at -70 dB or less are not counted. The negated test
        // also rejects NaN.
        if (!(level > -70.0))
            return;
        const std::uint32_t bin = binOf(level);
        histogram[bin] += 1;
        // Adds the bin's nominal power rather than the measured one, so this sum agrees with the
        // histogram.
        binned += powerTable_[bin];
        blocks += 1;
    };
    count(m, s.momentaryHistogram, s.momentaryBinned, s.momentaryCount);
    count(st, s.shortTermHistogram, s.shortTermBinned, s.shortTermCount);

    // Scanning the histograms is costly next to the rest of a chunk, so it happens on every 16th
    // chunk.
    if ((s.chunks & kGatingUpdateMask) == 0)
        updateGatedLoudness();
}

// Adds all channels with equal weight into the caller's sums, which must start at zero for each
// chunk.
void Level::leqChannelStep(StreamState& s, unsigned c, unsigned start, unsigned n, double& sum300, double& sum2s)
{
    const float* x = weighted_.channelData[c] + start;
    s.channelEnergy[0] += chunkEnergy(x, n);
    const auto [m, st] = feedWindows(s, c, x, n);
    sum300 += m;
    sum2s += st;
}

void Level::leqChunkTotals(StreamState& s, double sum300, double sum2s)
{
    auto smooth = [](double value, std::uint32_t length, DSP::SlidingWindowSmootherT<double>& smoother) {
        const double out = smoother.update(length != 0 ? value / length : value);
        return out < kPowerFloor ? 0.0f : static_cast<float>(out);
    };
    // The sums already span the channels, so only the first smoother of each set is used.
    if (!s.momentarySmoother.elements.empty()) {
        s.leq300 = smooth(sum300, momentaryLength_, s.momentarySmoother.elements[0]);
        s.leq2s = smooth(sum2s, shortTermLength_, s.shortTermSmoother.elements[0]);
    }
    s.leqLongTerm = s.samples != 0 ? static_cast<float>(s.channelEnergy[0] / s.samples) : 0.0f;
}

void Level::ungatedLoudness(StreamState& s)
{
    // Nothing counted since a reset is silence, not a quotient by zero.
    s.integrated = s.samples != 0 ? static_cast<float>(channelWeighted(s.channelEnergy) / double(s.samples)) : 0.0f;
    s.integratedMax = std::max(s.integratedMax, s.integrated);
}

// Gates twice: counted blocks are above -70 dB already, and their mean then sets a relative gate.
// With no momentary block counted, the integrated value keeps its last state.
void Level::updateGatedLoudness()
{
    if (levelOnly_ || streams_.empty())
        return;
    StreamState& s = streams_[currentStream_ < streams_.size() ? currentStream_ : 0];
    if (!enableLufsGate_) {
        if (enableLufs_)
            ungatedLoudness(s);
    } else if (s.momentaryCount > 0) {
        const double mean = static_cast<double>(s.momentaryBinned / s.momentaryCount);
        // The relative gate lies 10 dB below the mean: a mean of -20 gives -30, so averaging
        // starts at bin 40 * 40 = 1600. A vanishing mean skips the logarithm and starts at bin 0.
        const double gate = mean < 1e-20 ? -210.0 : levelOf(mean) - 10.0;
        const auto g = static_cast<std::uint32_t>(std::max(0.0, std::nearbyint((gate + 70.0) * 40.0)));
        std::uint64_t n = 0;
        double power = 0.0;
        for (std::uint32_t k = g; k < kHistogramBins; ++k) {
            n += s.momentaryHistogram[k];
            power += double(s.momentaryHistogram[k]) * powerTable_[k];
        }
        s.integrated = (n == 0 || g >= kHistogramBins) ? 0.0f : static_cast<float>(power / double(n));
        s.integratedMax = std::max(s.integratedMax, s.integrated);
    }

    if (s.shortTermCount == 0)
        return;
    const double mean = static_cast<double>(s.shortTermBinned / s.shortTermCount);
    // Range uses a gate 20 dB below the short-term mean, so a mean of -23 starts at bin 27 * 40 =
    // 1080.
    const double gate = mean < 1e-20 ? -220.0 : levelOf(mean) - 20.0;
    const auto g = static_cast<std::uint32_t>(std::max(0.0, std::nearbyint((gate + 70.0) * 40.0)));
    std::uint64_t total = 0;
    for (std::uint32_t k = g; k < kHistogramBins; ++k)
        total += s.shortTermHistogram[k];
    if (total == 0) {
        s.lraLow = s.lraHigh = ChannelLevels::kNoValue;
        return;
    }
    // Returns a fractional bin offset from g. If all 100 blocks sit in bin 1480 with g = 1080,
    // fraction 0.10 gives 400.1, which reads as -32.9975 dB.
    auto percentile = [&](double fraction) {
        const double wanted = fraction * double(total);
        std::uint64_t before = 0;
        for (std::uint32_t u = g; u < kHistogramBins; ++u) {
            const std::uint64_t here = s.shortTermHistogram[u];
            // The strict comparison means the chosen bin is not empty, so the division by here
            // cannot be by zero.
            if (double(before + here) > wanted)
                return double(u - g) + (wanted - double(before)) / double(here);
            before += here;
        }
        return double(kHistogramBins - 1 - g);
    };
    s.lraLow = static_cast<float>(-70.0 + (g + percentile(0.10)) / 40.0);
    s.lraHigh = static_cast<float>(-70.0 + (g + percentile(0.95)) / 40.0);
}

} // namespace DSP::Meter::Level
