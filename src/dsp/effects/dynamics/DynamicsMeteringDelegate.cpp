/*
 * Keeps the levels and gains of the latest block in two arrays and publishes them as meter points.
 * The setters overwrite the arrays, beginBlock reads the levels and endBlock the gains. Both also
 * run hold followers over the same arrays in place, so within each method the raw values have to
 * be published before the follower runs. Followers carry their state from block to block until
 * reset.
 */
#include "dsp/effects/dynamics/DynamicsMeteringDelegate.h"

#include "dsp/blocks/ProcessingPools.h"
#include "dsp/blocks/Vector.h"
#include "dsp/framework/ElementDispatcher.h"
#include "dsp/framework/ElementHost.h"
#include "dsp/meter/ElementStreams.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace DSP::Dynamics {

namespace {
constexpr float kHoldThreshold = 0.001f;

// Rounds half up and turns negative times into 0. For example, 5.8 ms at 48000 Hz is 278.4 and
// gives 278, while at 44100 Hz it is 255.78 and gives 256.
uint32_t roundedSamples(float ms, float sampleRate)
{
    const double samples = double(ms) * 0.001 * double(sampleRate);
    return uint32_t(std::max(0.0, std::floor(samples + 0.5)));
}

// The target takes the length of the source, so a short block also shortens levels_ or gains_.
// That is why beginBlock and endBlock bound their frame count by the array size.
void copyInto(std::vector<float>& target, std::span<const float> source) noexcept
{
    // The arrays passed here never exceed the maximum block, so this stays within the reserved size.
    target.assign(source.begin(), source.end());
}
} // namespace

DynamicsMeteringDelegate::DynamicsMeteringDelegate(ElementDispatcher* owner, uint32_t maxBlockFrames, Options options)
    : options_(std::move(options))
    , levels_(maxBlockFrames, 0.0f)
    , gains_(maxBlockFrames, 1.0f)
    , minMaxStreamer_(std::make_unique<Meter::AudioStreamer::MinMaxStreamer>())
{
    const float rate = owner->GetSampleRate();
    channels_ = owner->GetNumChannels();
    // Allocated here so that endBlock has working memory on the audio thread without a pool.
    if (options_.scratchPool == nullptr)
        scratch_.assign(maxBlockFrames, 0.0f);
    // Times are cut to whole milliseconds. The resting value is 0 here, for silence, and 1 for the
    // two gain followers below, for no reduction.
    levelHold_.Configure(
        uint32_t(options_.holdMs), uint32_t(options_.releaseMs), true, false, rate, 0.0f, kHoldThreshold);
    gainReductionHold_.Configure(
        uint32_t(options_.holdMs), uint32_t(options_.releaseMs), false, false, rate, 1.0f, kHoldThreshold);
    gainReductionSmoother_.Configure(
        uint32_t(options_.grHoldMs), uint32_t(options_.grReleaseMs), false, false, rate, 1.0f, kHoldThreshold);
    using Meter::MeterResultDelegate;
    using Meter::SingleValueResult;
    trace_ = std::make_unique<MeterResultDelegate<Meter::TraceResult>>(owner, String("Dynamics Gain Reduction Trace"));
    level_ = std::make_unique<MeterResultDelegate<SingleValueResult>>(owner, String("Dynamics Level Value"));
    levelPeak_
        = std::make_unique<MeterResultDelegate<SingleValueResult>>(owner, String("Dynamics Level Peak Hold Value"));
    gainReduction_
        = std::make_unique<MeterResultDelegate<SingleValueResult>>(owner, String("Dynamics Gain Reduction Value"));
    gainReductionPeak_ = std::make_unique<MeterResultDelegate<SingleValueResult>>(
        owner, String("Dynamics Gain Reduction Peak Hold Value"));
    trace_->productionInterval = kTraceInterval;
    for (auto* stream : {level_.get(), levelPeak_.get(), gainReduction_.get(), gainReductionPeak_.get()})
        stream->productionInterval = kValueInterval;
    // Has to follow the assignment of channels_, which it hands to the streamer, and to precede
    // recordConfiguration() below, which asks the streamer for its configuration.
    setBufferSizeMs(options_.bufferSizeMs, rate);
    if (options_.minMaxStream)
        minMax_ = std::make_unique<MeterResultDelegate<Meter::AudioStreamer::MinMaxResult>>(
            owner, String("Dynamics Min/Max Audio Stream"), minMaxStreamer_->recordConfiguration());
    // Looked up once: names are not built on the audio thread.
    if (options_.mixSource != nullptr) {
        const String mixName("Global Compression Mix");
        mixParamFound_ = options_.mixSource->FindFloatParam(mixName) != nullptr;
        mixParamIndex_ = options_.mixSource->GetParamIndexForID(mixName);
    }
}

// Defined here because the header only forward-declares the types behind the unique_ptr members,
// and deleting them needs the complete types.
DynamicsMeteringDelegate::~DynamicsMeteringDelegate() = default;

void DynamicsMeteringDelegate::setAppliedGains(uint32_t, std::span<const float> gains) noexcept
{
    copyInto(gains_, gains);
}

// Writes no further than the current size of gains_ and never changes that size. Entries past
// `frames` keep their old values.
void DynamicsMeteringDelegate::setAppliedGainRun(uint32_t frames, float gain) noexcept
{
    // (g - 1) * mix + 1 is never -0, which the fill would store as +0.
    IPP::FillFloat(uint32_t(std::min<size_t>(frames, gains_.size())), gains_.data(), gain);
}

void DynamicsMeteringDelegate::setDetectedLevels(
    uint32_t, std::span<const float> compLevels, std::span<const float> gateLevels) noexcept
{
    copyInto(levels_, options_.selectGateLevels ? gateLevels : compLevels);
}

void DynamicsMeteringDelegate::setDetectedLevelBlock(uint32_t, std::span<const float> levels) noexcept
{
    copyInto(levels_, levels);
}

// The streamer receives the time itself. The rounded count serves bufferSamples() and the test for
// zero in beginBlock.
void DynamicsMeteringDelegate::setBufferSizeMs(float ms, float sampleRate) noexcept
{
    options_.bufferSizeMs = ms;
    bufferSamples_ = roundedSamples(ms, sampleRate);
    minMaxStreamer_->configure(sampleRate, ms, channels_);
}

// The levels read here were stored since the previous call. Once it returns, levels_ holds the
// peak-hold values until a setter replaces them, and levels() shows the same.
void DynamicsMeteringDelegate::beginBlock(uint32_t frames, float* const* channels) noexcept
{
    const auto n = uint32_t(std::min<size_t>(levels_.size(), frames));
    Meter::PublishPoints(*level_, n, [this](uint32_t i) { return levels_[i]; });
    // Overwrites levels_ with the held values, so the plain level stream has to be served before
    // this and the peak stream after it.
    levelHold_.Process(n, levels_.data());
    Meter::PublishPoints(*levelPeak_, n, [this](uint32_t i) { return levels_[i]; });
    // A piece of no frames would never end the block.
    if (minMax_ && bufferSamples_ != 0)
        minMaxStreamer_->publish(*minMax_, frames, channels);
}

// Serves three gain streams from one array. The smoother works on a copy because the trace and the
// hold follower below still need the raw gains.
void DynamicsMeteringDelegate::endBlock(uint32_t frames, float* const*) noexcept
{
    float mix = 1.0f;
    if (mixParamFound_) {
        const float v = options_.mixSource->GetFloatParamValue(kDSPThread, mixParamIndex_);
        // The parameter is a percentage: 30 gives 0.3, or 0.7 when inverted. Without the parameter
        // mix stays 1 and the trace shows the full gain.
        mix = options_.invertMix ? 1.0f - v / 100.0f : v / 100.0f;
    }
    const auto n = uint32_t(std::min<size_t>(gains_.size(), frames));
    float* scratch = nullptr;
    const unsigned bytes = n * unsigned(sizeof(float));
    // With a pool, an empty block or a null allocation leaves scratch null. Only the smoothed gain
    // reduction is then skipped; the trace and the peak hold still run.
    if (options_.scratchPool != nullptr) {
        if (n != 0)
            scratch = static_cast<float*>(options_.scratchPool->AllocateScratch(bytes));
    } else {
        if (scratch_.size() < n)
            return;
        scratch = scratch_.data();
    }
    if (scratch != nullptr) {
        std::memcpy(scratch, gains_.data(), bytes);
        gainReductionSmoother_.Process(n, scratch);
        Meter::PublishPoints(*gainReduction_, n, [scratch](uint32_t i) { return scratch[i]; });
    }
    // Scales the reduction by the mix: a gain of 0.5 at mix 0.5 is traced as 0.75. It has to run
    // before the hold follower replaces the raw gains.
    Meter::PublishPoints(*trace_, n, [this, mix](uint32_t i) { return (gains_[i] - 1.0f) * mix + 1.0f; });
    gainReductionHold_.Process(n, gains_.data());
    Meter::PublishPoints(*gainReductionPeak_, n, [this](uint32_t i) { return gains_[i]; });
    // The block goes back with the same byte count it was requested with, after the last read of
    // scratch.
    if (options_.scratchPool != nullptr && scratch != nullptr)
        options_.scratchPool->FreeScratch(scratch, bytes);
}

// Fills the arrays at their current length and returns the followers to their start. The min/max
// streamer is left as it is.
void DynamicsMeteringDelegate::reset() noexcept
{
    std::fill(levels_.begin(), levels_.end(), 0.0f);
    std::fill(gains_.begin(), gains_.end(), 1.0f);
    levelHold_.Reset();
    gainReductionHold_.Reset();
    gainReductionSmoother_.Reset();
}

} // namespace DSP::Dynamics
