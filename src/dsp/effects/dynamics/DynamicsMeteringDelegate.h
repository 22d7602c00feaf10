#pragma once

#include "base/String.h"
#include "dsp/blocks/HoldReleaseFollower.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace DSP {
class ElementDispatcher;
class ProcessingMemoryPool;
namespace Meter {
class TraceResult;
class SingleValueResult;
template <class R> class MeterResultDelegate;
namespace AudioStreamer {
class MinMaxResult;
class MinMaxStreamer;
} // namespace AudioStreamer
} // namespace Meter
} // namespace DSP

namespace DSP::Dynamics {

/// Receives the gain applied to each frame of a block.
class AppliedGainDelegate {
public:
    virtual ~AppliedGainDelegate() = default;
    virtual void setAppliedGain(uint32_t frame, float gain) noexcept = 0;
    /// The same gain for each of the first `frames` frames.
    virtual void setAppliedGainRun(uint32_t frames, float gain) noexcept = 0;
    virtual void setAppliedGains(uint32_t frames, std::span<const float> gains) noexcept = 0;
};

/// Receives the level detected in each frame of a block.
class DetectedLevelsDelegate {
public:
    virtual ~DetectedLevelsDelegate() = default;
    virtual void setDetectedLevels(
        uint32_t frames, std::span<const float> compLevels, std::span<const float> gateLevels) noexcept = 0;
    virtual void setDetectedLevelBlock(uint32_t frames, std::span<const float> levels) noexcept = 0;
};

/// Turns one band's gains and levels into meter streams: the level and its peak hold, the gain
/// reduction, its peak hold, a gain-reduction trace and, optionally, the min/max of the audio. The
/// levels of a block are published at the start of the next one. Nothing is published without a
/// subscriber.
///
/// Threads: built where the element is built; every other call on the audio thread.
class DynamicsMeteringDelegate final : public AppliedGainDelegate, public DetectedLevelsDelegate {
public:
    struct Options {
        ElementDispatcher* mixSource = nullptr;
        bool invertMix = false;
        bool selectGateLevels = false;
        bool minMaxStream = false;
        float bufferSizeMs = 5.8f;
        float holdMs = 600.0f;
        float releaseMs = 300.0f;
        float grHoldMs = 0.0f;
        float grReleaseMs = 0.0f;
        String name;
        ProcessingMemoryPool* scratchPool = nullptr;
    };

    static constexpr uint32_t kTraceInterval = 500;
    static constexpr uint32_t kValueInterval = 50;

    DynamicsMeteringDelegate(ElementDispatcher* owner, uint32_t maxBlockFrames, Options options);
    ~DynamicsMeteringDelegate() override;

    void setAppliedGain(uint32_t frame, float gain) noexcept override { gains_[frame] = gain; }
    void setAppliedGainRun(uint32_t frames, float gain) noexcept override;
    void setAppliedGains(uint32_t frames, std::span<const float> gains) noexcept override;
    void setDetectedLevels(
        uint32_t frames, std::span<const float> compLevels, std::span<const float> gateLevels) noexcept override;
    void setDetectedLevelBlock(uint32_t frames, std::span<const float> levels) noexcept override;

    void beginBlock(uint32_t frames, float* const* channels) noexcept;
    void endBlock(uint32_t frames, float* const* channels) noexcept;
    void reset() noexcept;
    void setBufferSizeMs(float ms, float sampleRate) noexcept;

    uint32_t scratchBytes() const noexcept { return uint32_t(gains_.size() * sizeof(float)) & ~3u; }
    const String& name() const noexcept { return options_.name; }
    uint32_t bufferSamples() const noexcept { return bufferSamples_; }
    std::span<const float> levels() const noexcept { return levels_; }
    std::span<const float> gains() const noexcept { return gains_; }

    Meter::MeterResultDelegate<Meter::TraceResult>& traceStream() { return *trace_; }
    Meter::MeterResultDelegate<Meter::SingleValueResult>& levelStream() { return *level_; }
    Meter::MeterResultDelegate<Meter::SingleValueResult>& levelHoldStream() { return *levelPeak_; }
    Meter::MeterResultDelegate<Meter::SingleValueResult>& gainReductionStream() { return *gainReduction_; }
    Meter::MeterResultDelegate<Meter::SingleValueResult>& gainReductionHoldStream() { return *gainReductionPeak_; }

private:
    Options options_;
    std::vector<float> levels_;
    std::vector<float> gains_;
    std::vector<float> scratch_;
    HoldReleaseFollower levelHold_;
    HoldReleaseFollower gainReductionHold_;
    HoldReleaseFollower gainReductionSmoother_;
    std::unique_ptr<Meter::MeterResultDelegate<Meter::TraceResult>> trace_;
    std::unique_ptr<Meter::MeterResultDelegate<Meter::SingleValueResult>> level_;
    std::unique_ptr<Meter::MeterResultDelegate<Meter::SingleValueResult>> levelPeak_;
    std::unique_ptr<Meter::MeterResultDelegate<Meter::SingleValueResult>> gainReduction_;
    std::unique_ptr<Meter::MeterResultDelegate<Meter::SingleValueResult>> gainReductionPeak_;
    std::unique_ptr<Meter::MeterResultDelegate<Meter::AudioStreamer::MinMaxResult>> minMax_;
    unsigned channels_ = 0;
    uint32_t bufferSamples_ = 0;
    bool mixParamFound_ = false;
    unsigned mixParamIndex_ = 0;
    // Behind a pointer so that the meter headers stay out of the effects'.
    std::unique_ptr<Meter::AudioStreamer::MinMaxStreamer> minMaxStreamer_;
};

} // namespace DSP::Dynamics
