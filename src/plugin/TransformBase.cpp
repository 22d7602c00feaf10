/*
 * Carries one instance's audio object through configuration, reset and block processing.
 * Configuring replaces the timing monitor and empties the parameter set, then, between two
 * signals, sets up the elements, reloads parameters from resources and resizes the delay lines,
 * tails and scratch buffer. A sub-block runs pre-process, process and post-process under a timing
 * guard, then advances the sample count. The preset hub exists only after createPresetObjects.
 */
#include "plugin/TransformBase.h"

#include "base/BufferProfiler.h"
#include "base/Resources.h"
#include "dsp/framework/DSPSetImpl.h"
#include "dsp/framework/Element.h"
#include "plugin/ParamSetImpl.h"
#include "plugin/Plugin.h"
#include "preset/PresetHubBase.h"

#include <cmath>

namespace DSP {

std::uint32_t DelayLengthFrames(std::uint32_t delayTimeMs, float sampleRate)
{
    const float frames = static_cast<float>(delayTimeMs) / 1000.0f * sampleRate;
    // A part frame is rounded up before the extra one is added: 125 ms at 44100 gives 5512.5, then
    // 5513, so 5514. A zero delay or rate still gives 1.
    return static_cast<std::uint32_t>(std::ceil(frames)) + 1;
}

TransformBase::TransformBase(Plugin* plugin)
    : plugin_(plugin)
{
}

TransformBase::~TransformBase() = default;

void TransformBase::reset()
{
    if (DSPSetImpl* set = getDSPSet()) {
        for (const auto& [name, element] : set->GetElements()) {
            if (resetHook_)
                resetHook_(resetHookData_, element.get(), 1);
            if (alternativeReset_)
                ForceResetElement(element.get());
            else
                element->Reset();
            if (resetHook_)
                resetHook_(resetHookData_, element.get(), 0);
        }
    }
    onReset();
    sampleCount_ = 0;
}

void TransformBase::setResetHook(ResetHook hook, void* userData, bool alternativeReset)
{
    resetHook_ = hook;
    resetHookData_ = userData;
    alternativeReset_ = alternativeReset;
}

namespace {
constexpr int kTransformProfilerGroup = 0; // the transform's monitor keeps its own threshold and alerts
}

void TransformBase::setAudioConfiguration(ChannelConfig config, float sampleRate)
{
    // Dropped first, so the old and new monitors do not exist side by side.
    timingMonitor_.reset();
    timingMonitor_ = std::make_unique<BufferProfiler>(String("Plugin"), checked_value<int>(kTransformProfilerGroup),
        checked_value<float>(sampleRate), checked_value<String>());
    if (ParamSetBase* params = getParamSet())
        params->clear();
    configurationChanging_();
    applyAudioConfiguration(config, sampleRate);
    configurationChanged_();
}

void TransformBase::processBlock(std::uint32_t frames, float* const* channels)
{
    // Declared before the work, so it ends the timed block after the counters move, and also when
    // processing throws. It keeps a raw pointer: the monitor must not be replaced during a block.
    struct Timing {
        BufferProfiler* monitor;
        ~Timing()
        {
            if (monitor)
                monitor->EndBlock();
        }
    } timing{timingMonitor_.get()};
    if (timing.monitor)
        timing.monitor->BeginBlock(frames, true);
    processSubBlock(frames, channels);
    // During the sub-block the count still excludes it. The offset serves one sub-block, so a
    // caller must set it again before the next.
    sampleCount_ += frames;
    blockOffset_ = 0;
}

StudioTransformBase::StudioTransformBase(Plugin* plugin, std::uint32_t delayTimeMs)
    : Object(String("Studio Transform Base"))
    , TransformBase(plugin)
    , paramSet_(std::make_unique<ParamSetImpl>())
    , delayTimeMs_(delayTimeMs)
{
    // With a null plugin the rate counts as 0, giving one frame and no channels.
    delayLength_ = DelayLengthFrames(delayTimeMs_, plugin ? plugin->getSampleRate() : 0.0f);
    const std::uint32_t channels = plugin ? Plugin::ChannelCountFor(plugin->getChannelConfig()) : 0;
    scratchBuffer_ = std::make_unique<MultichannelBuffer<float>>(static_cast<std::int32_t>(channels), delayLength_);
}

StudioTransformBase::~StudioTransformBase()
{
    // The hub goes first, while the parameter set, factory and buffers still exist; plain member
    // destruction would take the delay lines and scratch buffer before it.
    presetHub_.reset();
    paramSet_.reset();
    presetFileFactory_.reset();
}

void StudioTransformBase::createPresetObjects()
{
    // Kept out of the constructor because both calls are pure virtual here and need the derived
    // object. The factory comes first, so createPresetHub can already reach it.
    presetFileFactory_ = createPresetFileFactory();
    presetHub_ = createPresetHub();
}

ParamSetBase* StudioTransformBase::getParamSet() { return paramSet_.get(); }

void StudioTransformBase::onReset()
{
    for (const std::shared_ptr<DelayLine>& line : delayLines_)
        line->Reset();
}

void StudioTransformBase::onIdle()
{
    if (presetHub_)
        presetHub_->pollPendingApply();
}

void StudioTransformBase::applyAudioConfiguration(ChannelConfig config, float sampleRate)
{
    paramSet_->clear();
    DSPSetImpl* set = getDSPSet();
    set->SetAudioConfiguration(sampleRate, config);

    Util::Resources& resources = Util::Resources::Instance();
    array_ref<std::uint8_t> full = resources.Find(String(kFullParamInfoResource));
    // The full table wins when present; otherwise the named lists are loaded, and a missing one is
    // skipped.
    if (full.size() != 0) {
        paramSet_->loadFullParamInfo(*set, std::span<const std::uint8_t>(full.data(), full.size()));
    } else {
        for (const String& name : paramListNames_) {
            array_ref<std::uint8_t> list = resources.Find(name);
            if (list.size() != 0)
                paramSet_->loadParamList(*set, std::span<const std::uint8_t>(list.data(), list.size()));
        }
    }

    Plugin* plugin = getPlugin();
    const std::uint32_t mainChannels = plugin ? plugin->getMainChannelCount() : 0;
    delayLines_.resize(mainChannels);
    for (std::shared_ptr<DelayLine>& line : delayLines_)
        line = std::make_shared<DelayLine>(sampleRate, static_cast<float>(delayTimeMs_));
    delayLength_ = DelayLengthFrames(delayTimeMs_, sampleRate);
    const std::int32_t subBlock = plugin ? static_cast<std::int32_t>(plugin->getMaxSubBlockSize()) : 0;
    for (DataTail& tail : dataTails_)
        tail.Configure(static_cast<std::int32_t>(Plugin::ChannelCountFor(config)),
            static_cast<std::uint32_t>(sampleRate), subBlock, 0, true);
    scratchBuffer_ = std::make_unique<MultichannelBuffer<float>>(static_cast<std::int32_t>(mainChannels), delayLength_);
    // Remade only if one was created earlier; pointers from getPresetHub do not survive this.
    if (presetHub_)
        presetHub_ = createPresetHub();
    // Fires before the base class's changed signal.
    configuredSignal_();
}

void StudioTransformBase::processSubBlock(std::uint32_t frames, float* const* channels)
{
    preProcessSubBlock(frames, channels);
    process(frames, channels);
    postProcessSubBlock(frames, channels);
}

} // namespace DSP
