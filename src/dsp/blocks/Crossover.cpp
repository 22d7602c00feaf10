/*
 * Splits a signal by convolving it with one FIR per band except the last, which is obtained by
 * subtracting the others from a delayed copy of the input. SetImpulse designs each band in turn:
 * designMagnitudes draws the response, the designer turns it into an impulse and loadBand hands
 * that to a convolver. Process only lays out stacked band pointers and leaves the work to
 * ProcessStage. Configure comes before SetImpulse, because convolvers and delay are built from the
 * channel count, rate and block size it stores; a change of these needs SetImpulse again.
 */
#include "dsp/blocks/Crossover.h"

#include "dsp/blocks/Fir.h"
#include "dsp/blocks/PartConvNoLock.h"
#include "dsp/blocks/Vector.h"

#include <algorithm>
#include <cmath>

namespace DSP {
namespace {

// Keeps the logarithms finite: its log is about -6.9, which stays above the -10 standing for 0 Hz.
constexpr double kLowestHz = 0.001;
// Log frequency standing for 0 Hz, and a log frequency below every band.
constexpr double kLogOfZero = -10.0;
constexpr double kBelowEverything = -20.0;
constexpr uint32_t kDesignerSize = 1024;

} // namespace

Crossover::Crossover()
    : designer_(std::make_shared<Fir>(kDesignerSize, 0u))
{
}

Crossover::~Crossover() = default;

void Crossover::Configure(int32_t channelCount, int32_t sampleRate, int32_t maxBlockSize)
{
    AudioProcessor::Configure(channelCount, sampleRate, maxBlockSize);
    inputCopy_.Configure(channelCount, uint32_t(sampleRate), maxBlockSize, 0, true);
    sizePointerTables();
    // A larger block than designed for must not overrun the dry delay: it grows and keeps its history.
    if (dryDelay_.GetChannelCount() > 0 && dryDelay_.GetLength() < maxBlockSize)
        dryDelay_.SetLength(maxBlockSize);
}

// The tables depend on both band and channel count, so Configure and SetImpulse each call this,
// and processing finds them already sized.
void Crossover::sizePointerTables()
{
    const size_t entries = size_t(std::max(0, bandCount_)) * size_t(std::max(0, channelCount_));
    bandOutputPointers_.resize(entries);
    stackedPointers_.resize(entries);
    stackedBands_.resize(size_t(std::max(0, bandCount_)));
}

// Rounds to the nearest power of two, not upward: 480 gives 9 (512), but 300 gives 8 (256).
int32_t Crossover::blockOrder() const noexcept
{
    return int32_t(std::lround(std::log2(double(std::max(1, maxBlockSize_)))));
}

void Crossover::SetImpulse(int32_t bandCount, uint32_t filterLength, const float* crossoverHz, bool reset,
    float sampleRate, float width, float kaiserBeta)
{
    // A refused length leaves the current bands and filters in use.
    if (filterLength > kMaxFilterLength)
        return;
    if (bandCount != bandCount_) {
        bandCount_ = bandCount;
        bandConvolvers_.resize(size_t(std::max(0, bandCount)));
        bandImpulses_.resize(size_t(std::max(0, bandCount)));
        sizePointerTables();
    }
    if (bandCount <= 1) {
        latency_ = 0;
        return;
    }

    const uint32_t n = filterLength;
    std::vector<float> magnitudes(n / 2 + 1), impulse(n);
    designer_->AddSize(n);
    for (int32_t band = 0; band + 1 < bandCount; ++band) {
        designMagnitudes(band, crossoverHz, n, sampleRate, width, magnitudes);
        designer_->Design(magnitudes.data(), n, impulse.data(), nullptr, 0, kaiserBeta);
        loadBand(band, n, sampleRate, reset, impulse);
        bandImpulses_[size_t(band)] = impulse;
    }

    // The delay's head is how far the dry signal lags: 1024 taps give 511 samples.
    const int32_t head = int32_t((n - 1) / 2);
    // Redesigning with the same length and block size keeps the delayed input, so the dry signal
    // runs on without a gap.
    if (dryDelay_.GetLength() != maxBlockSize_ || dryDelay_.GetHead() != head) {
        dryDelay_.Configure(channelCount_, uint32_t(sampleRate_), maxBlockSize_, head, true);
        dryDelay_.Reset(0.0f);
    }
    latency_ = int32_t(n / 2) - 1;
}

// Works in log frequency, where band j runs from crossover j - 1 to crossover j. For 200 and 2000
// Hz at 48 kHz with width 0.5, band 1 rises from 141 to 283 Hz and falls from 1125 to 3557 Hz.
void Crossover::designMagnitudes(int32_t band, const float* crossoverHz, uint32_t filterLength, float sampleRate,
    float width, std::vector<float>& magnitudes) const
{
    const int32_t j = band;
    // crossoverHz holds bandCount - 1 values, so this is also its final index, and f(j + 1) must
    // not be read there.
    const int32_t last = bandCount_ - 2;
    auto f = [&](int32_t index) { return std::max(double(crossoverHz[index]), kLowestHz); };
    const double nyquist = 0.5 * sampleRate;
    // Width 1 or more gives no transition; width 0 lets it reach the nearer band centre.
    const double k = width > 1.0f ? 0.0 : 1.0 - width;

    const double lo = j == 0 ? kLogOfZero : std::log(f(j - 1));
    const double hi = std::log(f(j));
    const double centre = j == 0 ? std::log(f(0) / 2) : (std::log(f(j - 1)) + std::log(f(j))) / 2;
    const double lowerCentre = j == 0 ? kLogOfZero
        : j == 1                      ? std::log(f(0) / 2)
                                      : (std::log(f(j - 2)) + std::log(f(j - 1))) / 2;
    const double upperCentre
        = j == last ? (std::log(f(j)) + std::log(nyquist)) / 2 : (std::log(f(j)) + std::log(f(j + 1))) / 2;
    // Neighbouring bands arrive at the same half-width for the crossover they share, so one falls
    // as the other rises and the two add up to 1 there.
    const double lowerHalfWidth = k * std::min(lo - lowerCentre, centre - lo);
    const double upperHalfWidth = k * std::min(hi - centre, upperCentre - hi);

    double lowerStart = lo - lowerHalfWidth, lowerEnd = lo + lowerHalfWidth;
    double upperStart = hi - upperHalfWidth, upperEnd = hi + upperHalfWidth;
    // A crossover at 0 Hz or at the top empties the band beyond it.
    if (f(j) <= kLowestHz)
        upperStart = upperEnd = kBelowEverything;
    // The highest bin is half the sample rate, so an edge at the full rate lies above all bins:
    // this band stays open to the top.
    if (f(j) >= nyquist)
        upperStart = upperEnd = std::log(double(sampleRate));
    // At -20 the edge is below even bin 0, so the band above an emptied one takes in 0 Hz as well.
    if (j >= 1 && f(j - 1) <= kLowestHz)
        lowerStart = lowerEnd = kBelowEverything;
    if (j >= 1 && f(j - 1) >= nyquist)
        lowerStart = lowerEnd = std::log(double(sampleRate));

    for (size_t i = 0; i < magnitudes.size(); ++i) {
        const double x = i == 0 ? kLogOfZero : std::log(double(i) * sampleRate / filterLength);
        double m;
        // Testing the flat parts first keeps the cosine branches from dividing by zero when a
        // transition has no width.
        if (lowerEnd <= x && x <= upperStart)
            m = 1.0;
        else if (x <= lowerStart || x >= upperEnd)
            m = 0.0;
        else if (lowerStart <= x && x < lowerEnd)
            m = 0.5 - 0.5 * std::cos(M_PI * (x - lowerStart) / (lowerEnd - lowerStart));
        else
            m = 0.5 + 0.5 * std::cos(M_PI * (x - upperStart) / (upperEnd - upperStart));
        magnitudes[i] = float(m);
    }
}

void Crossover::loadBand(
    int32_t band, uint32_t filterLength, float sampleRate, bool reset, const std::vector<float>& impulse)
{
    auto& convolver = bandConvolvers_[size_t(band)];
    const uint32_t order = uint32_t(blockOrder());
    // A kept convolver carries its history into the new filter. When there are channels, a
    // sampleRate that does not round to the configured one builds a new convolver on every call.
    const bool reusable = !reset && convolver
        && (channelCount_ == 0
            || (uint32_t(channelCount_) == convolver->GetInputCount() && std::lround(sampleRate) == sampleRate_
                && convolver->GetMaxOrder() == order));
    if (!reusable)
        convolver = std::make_shared<PartConvNoLock>(
            filterLength, uint32_t(std::max(0, channelCount_)), 1, order, order, nullptr, nullptr, false);
    if (channelCount_ != 0) {
        const float* impulses[] = {impulse.data()};
        convolver->SetImpulse(filterLength, impulses, !reset, false);
    }
}

void Crossover::ProcessStage(
    const float* const* inputs, uint32_t frames, float* const* const* bandOutputs, uint32_t offset)
{
    // Room must exist before the push, since DataTail::Push cuts what does not fit.
    EnsureBlockSize(frames);
    dryDelay_.Push(inputs, int32_t(frames), 0);
    const size_t channels = size_t(std::max(0, channelCount_));
    for (int32_t band = 0; band + 1 < bandCount_; ++band) {
        float** pointers = bandOutputPointers_.data() + size_t(band) * channels;
        for (size_t c = 0; c < channels; ++c)
            pointers[c] = bandOutputs[band][c] + offset;
        bandConvolvers_[size_t(band)]->Process(frames, inputs, pointers);
    }
    // The last band is what the others leave of the delayed input, so the bands always sum to it.
    const int32_t last = bandCount_ - 1;
    for (size_t c = 0; c < channels; ++c) {
        float* rest = bandOutputs[last][c] + offset;
        // The block was pushed behind the head, so reading from the front yields the input delayed
        // by the head's length.
        IPP::Copy32(frames, dryDelay_.GetChannel(int32_t(c)), rest);
        for (int32_t band = 0; band < last; ++band)
            IPP::SubtractInPlace(frames, bandOutputs[band][c] + offset, rest);
    }
    // Only after every channel is read: this moves the newest head's worth of samples to the front
    // for the next block.
    dryDelay_.Advance(int32_t(frames));
}

void Crossover::Process(float* const* inputs, uint32_t frames, float* const* outputs)
{
    EnsureBlockSize(frames);
    const size_t channels = size_t(std::max(0, channelCount_));
    if (bandCount_ <= 1) {
        if (outputs)
            for (size_t c = 0; c < channels; ++c)
                IPP::Copy32(frames, inputs[c], outputs[c]);
        return;
    }
    float* const* targets = outputs ? outputs : inputs;
    const float* const* sources = inputs;
    if (!outputs) {
        // Band 0 overwrites the input, so the filters read from a copy.
        inputCopy_.Push(inputs, int32_t(frames), 0);
        sources = inputCopy_.channelData.data();
    }
    // Bands are spaced by this block's frames, not by the maximum block size: with 256 frames,
    // band 2 starts at sample 512.
    for (int32_t b = 0; b < bandCount_; ++b) {
        float** row = stackedPointers_.data() + size_t(b) * channels;
        for (size_t c = 0; c < channels; ++c)
            row[c] = targets[c] + size_t(b) * frames;
        stackedBands_[size_t(b)] = row;
    }
    ProcessStage(sources, frames, stackedBands_.data(), 0);
    // The copy has no head, so this empties it and the next push starts at the front again.
    if (!outputs)
        inputCopy_.Advance(int32_t(frames));
}

void Crossover::Reset()
{
    // Filters stay loaded and only history is cleared. Entries can be null, as the last band is
    // given no convolver.
    for (auto& convolver : bandConvolvers_)
        if (convolver)
            convolver->Reset();
    dryDelay_.Reset(0.0f);
}

} // namespace DSP
