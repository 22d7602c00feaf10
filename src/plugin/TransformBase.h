#pragma once

#include "base/Object.h"
#include "base/Signal.h"
#include "base/String.h"
#include "dsp/blocks/ChannelConfig.h"
#include "dsp/blocks/DataTail.h"
#include "dsp/blocks/DelayLine.h"
#include "dsp/blocks/MultichannelBuffer.h"

#include <array>

#include <cstdint>
#include <memory>
#include <vector>

class Plugin;

namespace DSP {
class BufferProfiler;
}
namespace Preset {
class PresetFileFactoryBase;
class PresetHubBase;
} // namespace Preset

namespace DSP {

class DSPSetImpl;
class Element;
class ParamSetBase;
class ParamSetImpl;

/// What the instance drives for everything musical: one object per instance that owns the element
/// set, the host-visible parameter set and the preset objects. Every operation has a harmless default
/// so that a product overrides only what it uses.
///
/// Threads: the block operations, `queueMIDI`, `reset` and the activation hooks run on the audio
/// thread under the processing section; `setAudioConfiguration` with both sections held (processing
/// first); `onIdle`, `onSaveState` and `onStateChanged` on the UI side under the UI section.
class TransformBase {
public:
    /// Called around each element's reset by `reset`: (user data, element, 1 before / 0 after).
    using ResetHook = void (*)(void* userData, Element* element, int before);

    explicit TransformBase(Plugin* plugin);
    virtual ~TransformBase();
    TransformBase(const TransformBase&) = delete;
    TransformBase& operator=(const TransformBase&) = delete;

    virtual void createPresetObjects() { }
    virtual DSPSetImpl* getDSPSet() = 0;
    virtual ParamSetBase* getParamSet() = 0;
    virtual bool countsTowardLatency(std::uint32_t context, const String& elementName, bool flag) = 0;
    virtual void initialize() { }
    virtual void uninitialize() { }
    virtual void onIdle() { }
    virtual void onSaveState() { }
    virtual void onStateChanged() { }
    virtual void beginReconfigure() { }
    virtual void endReconfigure() { }
    virtual void activateProcessing(bool active) { }
    virtual void activateUI(bool active) { }
    /// Resets every element in set order, then `onReset`; the running count returns to 0.
    virtual void reset();
    virtual void onReset() { }
    virtual void preProcess(std::uint32_t word, void* area) { }
    virtual void postProcess() { }
    virtual std::uint32_t getFixedLatency() const { return 0; }
    virtual bool applyChunk(std::uint32_t size, const void* data) { return false; }
    virtual bool loadOlderState(std::uint32_t size, const void* data, std::uint32_t version) { return false; }
    /// Parallel arrays of `count` MIDI words and frame offsets.
    virtual void queueMIDI(std::uint32_t count, const std::int32_t* messages, const std::int32_t* offsets) { }
    /// A host block of `frames` frames begins, before its first sub-block; the events queued for it
    /// belong inside it, whatever offsets the host gave them.
    virtual void beginHostBlock(std::uint32_t frames) { }
    virtual std::uint32_t hostOperation24(std::uint32_t word) { return 0; }
    virtual void hostOperation25(float value) { }
    virtual void hostOperation26() { }
    virtual bool hostOperation27(std::uint32_t word1, std::uint32_t word2, std::uint32_t word3, void* pointer,
        void* areaBeforeFlag, std::uint8_t* flag, void* areaAfterResult)
    {
        return false;
    }
    virtual bool handleCustomMessage(std::uint32_t context, std::uint32_t message, std::uint32_t value, void* pointer)
    {
        return false;
    }
    /// Rebuilds for a new layout and rate: the parameter set is emptied, the configuration signals
    /// bracket `applyAudioConfiguration`.
    void setAudioConfiguration(ChannelConfig config, float sampleRate);
    virtual bool getPresetChangingBypass() const { return false; }
    virtual void setPresetChangingBypass(bool bypass) { }
    virtual bool allElementsProcessing() { return false; }

    /// Runs one sub-block: `processSubBlock`, then the running count grows and the offset returns to 0.
    void processBlock(std::uint32_t frames, float* const* channels);
    std::uint64_t getSampleCount() const { return sampleCount_; }
    void setBlockOffset(std::uint32_t offset) { blockOffset_ = offset; }
    std::uint32_t getBlockOffset() const { return static_cast<std::uint32_t>(blockOffset_); }
    void setResetHook(ResetHook hook, void* userData, bool alternativeReset);

    /// Times every block against its budget for the console's profiler list: remade at each configuration
    /// with the rate, none before the first.
    BufferProfiler* getTimingMonitor() const { return timingMonitor_.get(); }

    Signal<>& getConfigurationChangingSignal() { return configurationChanging_; }
    Signal<>& getConfigurationChangedSignal() { return configurationChanged_; }
    Plugin* getPlugin() const { return plugin_; }

protected:
    virtual void applyAudioConfiguration(ChannelConfig config, float sampleRate) { }
    virtual void processSubBlock(std::uint32_t frames, float* const* channels) { }

private:
    std::unique_ptr<BufferProfiler> timingMonitor_;
    Signal<> configurationChanging_;
    Signal<> configurationChanged_;
    Plugin* plugin_ = nullptr;
    std::uint64_t sampleCount_ = 0;
    std::uint64_t blockOffset_ = 0;
    ResetHook resetHook_ = nullptr;
    void* resetHookData_ = nullptr;
    bool alternativeReset_ = false;
};

/// What every product transform shares: the parameter set and its list resources, the preset factory
/// and hub, the configuration sequence and the split of a sub-block into pre-process, process and
/// post-process. Threads as for `TransformBase`.
class StudioTransformBase : public Object, public TransformBase {
public:
    static constexpr const char* kFullParamInfoResource = "DSP/FullParamInfo.paramsettings";
    static constexpr const char* kParamListResource = "DSP/AutomatableParamList.txt";

    StudioTransformBase(Plugin* plugin, std::uint32_t delayTimeMs);
    ~StudioTransformBase() override;

    void createPresetObjects() override;
    ParamSetBase* getParamSet() override;
    ParamSetImpl& getParamSetImpl() { return *paramSet_; }
    void initialize() override { initializeSignal_(); }
    void onIdle() override;
    void onSaveState() override { saveStateSignal_(); }
    std::uint32_t getFixedLatency() const override { return fixedLatency_; }
    bool getPresetChangingBypass() const override { return presetChangingBypass_; }
    void setPresetChangingBypass(bool bypass) override { presetChangingBypass_ = bypass; }
    bool allElementsProcessing() override { return getPresetChangingBypass(); }

    virtual bool isGlobalBypassed() = 0;
    virtual void preProcessSubBlock(std::uint32_t frames, float* const* channels) { }
    virtual void postProcessSubBlock(std::uint32_t frames, float* const* channels) { }
    virtual void process(std::uint32_t frames, float* const* channels) = 0;
    virtual std::unique_ptr<Preset::PresetFileFactoryBase> createPresetFileFactory() = 0;
    virtual std::unique_ptr<Preset::PresetHubBase> createPresetHub() = 0;

    Preset::PresetHubBase* getPresetHub() const { return presetHub_.get(); }
    Preset::PresetFileFactoryBase* getPresetFileFactory() const { return presetFileFactory_.get(); }
    std::uint32_t getDelayLengthFrames() const { return delayLength_; }
    /// The room a product transform may use: one delay line per main channel, two tails of a sub-block and a
    /// buffer of the delay length, all sized at each configuration. The product's transform uses none of them.
    const std::vector<std::shared_ptr<DelayLine>>& getDelayLines() const { return delayLines_; }
    DataTail& getDataTail(unsigned index) { return dataTails_.at(index); }
    MultichannelBuffer<float>& getScratchBuffer() { return *scratchBuffer_; }
    Signal<>& getSaveStateSignal() { return saveStateSignal_; }
    Signal<>& getInitializeSignal() { return initializeSignal_; }
    Signal<>& getConfiguredSignal() { return configuredSignal_; }

protected:
    void applyAudioConfiguration(ChannelConfig config, float sampleRate) override;
    void processSubBlock(std::uint32_t frames, float* const* channels) override;
    /// Clears the delay lines.
    void onReset() override;

private:
    Signal<> saveStateSignal_;
    Signal<> initializeSignal_;
    Signal<> configuredSignal_;
    std::unique_ptr<Preset::PresetFileFactoryBase> presetFileFactory_;
    std::unique_ptr<ParamSetImpl> paramSet_;
    std::unique_ptr<Preset::PresetHubBase> presetHub_;
    std::array<DataTail, 2> dataTails_;
    std::unique_ptr<MultichannelBuffer<float>> scratchBuffer_;
    std::vector<std::shared_ptr<DelayLine>> delayLines_;
    std::uint32_t fixedLatency_ = 0;
    std::uint32_t delayLength_ = 0;
    bool presetChangingBypass_ = false;
    std::uint32_t delayTimeMs_ = 0;
    std::vector<String> paramListNames_{String(kParamListResource)};
};

/// Frames a delay of `delayTimeMs` needs at `sampleRate`, plus one.
std::uint32_t DelayLengthFrames(std::uint32_t delayTimeMs, float sampleRate);

} // namespace DSP
