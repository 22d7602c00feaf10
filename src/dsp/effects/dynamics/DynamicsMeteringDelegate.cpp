#include "dsp/effects/dynamics/DynamicsMeteringDelegate.h"

#include "dsp/blocks/ProcessingPools.h"
#include "dsp/framework/ElementDispatcher.h"
#include "dsp/framework/ElementHost.h"
#include "dsp/meter/ElementResults.h"
#include "dsp/meter/MeterResultDelegate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace DSP::Dynamics {

namespace {
constexpr float kHoldThreshold = 0.001f;

uint32_t roundedSamples(float ms, float sampleRate)
{
    const double samples = double(ms) * 0.001 * double(sampleRate);
    return uint32_t(std::max(0.0, std::floor(samples + 0.5)));
}

template <class R, class A> void emit(Meter::MeterResultDelegate<R>& stream, uint32_t frames, const A& valueAt) noexcept
{
    const uint32_t interval = std::max<uint32_t>(stream.productionInterval.load(std::memory_order_relaxed), 1);
    stream.publishPerFrame(frames, [&](R& result, uint32_t frame) {
        result.value = valueAt(frame);
        result.sampleFrames = interval;
    });
}

void copyInto(std::vector<float>& target, std::span<const float> source) noexcept
{
    // The arrays passed here never exceed the maximum block, so this stays within the reserved size.
    target.assign(source.begin(), source.end());
}
} // namespace

DynamicsMeteringDelegate::DynamicsMeteringDelegate(ElementDispatcher* owner, uint32_t maxBlockFrames, Options options)
    : options_(std::move(options)), levels_(maxBlockFrames, 0.0f), gains_(maxBlockFrames, 1.0f)
{
    const float rate = owner->GetSampleRate();
    channels_ = owner->GetNumChannels();
    if (options_.scratchPool == nullptr)
        scratch_.assign(maxBlockFrames, 0.0f);
    levelHold_.Configure(uint32_t(options_.holdMs), uint32_t(options_.releaseMs), true, false, rate, 0.0f,
                         kHoldThreshold);
    gainReductionHold_.Configure(uint32_t(options_.holdMs), uint32_t(options_.releaseMs), false, false, rate, 1.0f,
                                 kHoldThreshold);
    gainReductionSmoother_.Configure(uint32_t(options_.grHoldMs), uint32_t(options_.grReleaseMs), false, false, rate,
                                     1.0f, kHoldThreshold);
    using Meter::MeterResultDelegate;
    using Meter::SingleValueResult;
    trace_ = std::make_unique<MeterResultDelegate<Meter::TraceResult>>(owner, String("Dynamics Gain Reduction Trace"));
    level_ = std::make_unique<MeterResultDelegate<SingleValueResult>>(owner, String("Dynamics Level Value"));
    levelPeak_ = std::make_unique<MeterResultDelegate<SingleValueResult>>(owner, String("Dynamics Level Peak Hold Value"));
    gainReduction_ =
        std::make_unique<MeterResultDelegate<SingleValueResult>>(owner, String("Dynamics Gain Reduction Value"));
    gainReductionPeak_ = std::make_unique<MeterResultDelegate<SingleValueResult>>(
        owner, String("Dynamics Gain Reduction Peak Hold Value"));
    trace_->productionInterval = kTraceInterval;
    for (auto* stream : {level_.get(), levelPeak_.get(), gainReduction_.get(), gainReductionPeak_.get()})
        stream->productionInterval = kValueInterval;
    if (options_.minMaxStream) {
        const unsigned channels = channels_;
        minMax_ = std::make_unique<MeterResultDelegate<Meter::AudioStreamer::MinMaxResult>>(
            owner, String("Dynamics Min/Max Audio Stream"), [channels](Meter::AudioStreamer::MinMaxResult& r) {
                r.minima.assign(channels, 0.0f);
                r.maxima.assign(channels, 0.0f);
            });
        const ElementHost* host = owner->GetHost();
        const unsigned hostBlock = host != nullptr ? host->GetMaxBlockSize() : maxBlockFrames;
        collection_.assign(channels_, std::vector<float>(hostBlock, 0.0f));
    }
    setBufferSizeMs(options_.bufferSizeMs, rate);
    // Looked up once: names are not built on the audio thread.
    if (options_.mixSource != nullptr) {
        const String mixName("Global Compression Mix");
        mixParamFound_ = options_.mixSource->FindFloatParam(mixName) != nullptr;
        mixParamIndex_ = options_.mixSource->GetParamIndexForID(mixName);
    }
}

DynamicsMeteringDelegate::~DynamicsMeteringDelegate() = default;

void DynamicsMeteringDelegate::setAppliedGains(uint32_t, std::span<const float> gains) noexcept
{
    copyInto(gains_, gains);
}

void DynamicsMeteringDelegate::setDetectedLevels(uint32_t, std::span<const float> compLevels,
                                                 std::span<const float> gateLevels) noexcept
{
    copyInto(levels_, options_.selectGateLevels ? gateLevels : compLevels);
}

void DynamicsMeteringDelegate::setDetectedLevelBlock(uint32_t, std::span<const float> levels) noexcept
{
    copyInto(levels_, levels);
}

void DynamicsMeteringDelegate::setBufferSizeMs(float ms, float sampleRate) noexcept
{
    options_.bufferSizeMs = ms;
    bufferSamples_ = roundedSamples(ms, sampleRate);
}

void DynamicsMeteringDelegate::beginBlock(uint32_t frames, float* const* channels) noexcept
{
    const auto n = uint32_t(std::min<size_t>(levels_.size(), frames));
    emit(*level_, n, [this](uint32_t i) { return levels_[i]; });
    levelHold_.Process(n, levels_.data());
    emit(*levelPeak_, n, [this](uint32_t i) { return levels_[i]; });
    if (minMax_)
        publishMinMax(frames, channels);
}

void DynamicsMeteringDelegate::endBlock(uint32_t frames, float* const*) noexcept
{
    float mix = 1.0f;
    if (mixParamFound_) {
        const float v = options_.mixSource->GetFloatParamValue(kDSPThread, mixParamIndex_);
        mix = options_.invertMix ? 1.0f - v / 100.0f : v / 100.0f;
    }
    const auto n = uint32_t(std::min<size_t>(gains_.size(), frames));
    float* scratch = nullptr;
    const unsigned bytes = n * unsigned(sizeof(float));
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
        emit(*gainReduction_, n, [scratch](uint32_t i) { return scratch[i]; });
    }
    emit(*trace_, n, [this, mix](uint32_t i) { return (gains_[i] - 1.0f) * mix + 1.0f; });
    gainReductionHold_.Process(n, gains_.data());
    emit(*gainReductionPeak_, n, [this](uint32_t i) { return gains_[i]; });
    if (options_.scratchPool != nullptr && scratch != nullptr)
        options_.scratchPool->FreeScratch(scratch, bytes);
}

void DynamicsMeteringDelegate::publishMinMax(uint32_t frames, float* const* channels) noexcept
{
    if (bufferSamples_ == 0 || collection_.empty())
        return;
    for (uint32_t start = 0; start < frames; start += bufferSamples_) {
        const uint32_t length = std::min(bufferSamples_, frames - start);
        for (unsigned c = 0; c < channels_; ++c)
            std::memcpy(collection_[c].data(), channels[c] + start, std::min<size_t>(length, collection_[c].size()) * sizeof(float));
        // A piece that is not published ends the stream for this block.
        if (!minMax_->isPublishing(true) || !minMax_->advancePhase())
            return;
        auto* result = minMax_->manager->takeFreeResult();
        if (result == nullptr)
            return;
        for (unsigned c = 0; c < channels_ && c < result->minima.size(); ++c) {
            const auto [lo, hi] = std::minmax_element(collection_[c].begin(), collection_[c].begin() + length);
            result->minima[c] = *lo;
            result->maxima[c] = *hi;
        }
        result->sampleFrames = length;
        minMax_->manager->addFilledResult(result, checked_value<unsigned int>(start));
    }
}

void DynamicsMeteringDelegate::reset() noexcept
{
    std::fill(levels_.begin(), levels_.end(), 0.0f);
    std::fill(gains_.begin(), gains_.end(), 1.0f);
    levelHold_.Reset();
    gainReductionHold_.Reset();
    gainReductionSmoother_.Reset();
    for (auto& buffer : collection_)
        std::fill(buffer.begin(), buffer.end(), 0.0f);
}

} // namespace DSP::Dynamics
