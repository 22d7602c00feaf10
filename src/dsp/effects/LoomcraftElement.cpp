#include "dsp/effects/LoomcraftElement.h"

#include "controller/Param.h"
#include "dsp/effects/GlobalElement.h"
#include "dsp/framework/ElementHost.h"

#include <atomic>

namespace DSP {

namespace {
constexpr unsigned kGlobalBypassIndex = 0;
constexpr unsigned kGlobalTrueBypassIndex = 4;
const char* const kTrueBypassName = "True Bypass";
static_assert(kGlobalBypassIndex == LoomcraftElements::Global::kGlobalBypass);
static_assert(kGlobalTrueBypassIndex == LoomcraftElements::Global::kTrueBypass);
} // namespace

/// Travels between the two queues for the element's life, carrying the audio side's
/// fully-bypassed state up on every round.
class LoomcraftElement::StateSyncCommand final : public DSPCommand {
public:
    explicit StateSyncCommand(LoomcraftElement* element)
        : element_(element)
    {
    }
    bool executeDSP() override
    {
        fullyBypassed_ = element_->IsFullyBypassed(false);
        return true;
    }
    bool executeUI() override
    {
        element_->fullyBypassedUI_ = fullyBypassed_;
        return true;
    }

private:
    LoomcraftElement* element_ = nullptr;
    bool fullyBypassed_ = false;
};

class LoomcraftElement::UpdateProcessingStateCommand final : public DSPCommand {
public:
    explicit UpdateProcessingStateCommand(LoomcraftElement* element)
        : element_(element)
    {
    }
    bool executeDSP() override
    {
        element_->UpdateProcessingState();
        return false;
    }

private:
    LoomcraftElement* element_ = nullptr;
};

LoomcraftElement::LoomcraftElement(ElementHost* host, String name, float sampleRate, ChannelConfig config,
    std::shared_ptr<ElementDispatcher> global, bool enabled)
    : ElementDispatcher(host, std::move(name), sampleRate, config)
    , global_(std::move(global))
{
    KeepsChannelsWhileBypassed();
    // Its switches (enabled, the preset change's hold, the global bypass) are parameters on the audio side,
    // moved by commands and host calls between blocks.
    SwitchesOnlyBetweenBlocks();
    if (global_) {
        if (const auto* global = dynamic_cast<const LoomcraftElements::Global*>(global_.get()))
            globalBypass_ = &global->GetBypassStorage();
        if (Controller::BoolParam* controller = global_->GetBoolController(String(kTrueBypassName)))
            controller->ValueChangedSignal().connect(this, &LoomcraftElement::FollowGlobalTrueBypass);
    }
    RegisterBoolParamFn(kEnabled, String("Enabled"), enabled, &enabled_, [this](bool) { UpdateProcessingState(); });
    RegisterBoolParamFn(kPresetChangingBypass, String("Preset Changing Bypass"), false, &presetChangingBypass_, {})
        .Internal();
    RegisterBoolParamFn(kIsProcessing, String("Is Processing"), true, &isProcessing_, {}).Internal();
    RegisterBoolParamFn(kTrueBypass, String(kTrueBypassName), true, &trueBypass_, [this](bool value) {
        if (trueBypassCallback_)
            trueBypassCallback_(value);
    }).Internal();
    if (global_)
        trueBypass_ = global_->GetBoolParamByName(kDSPThread, String(kTrueBypassName));
    PostCommand(new StateSyncCommand(this));
}

LoomcraftElement::~LoomcraftElement()
{
    global_.reset();
    trueBypassCallback_ = nullptr;
}

bool LoomcraftElement::IsActive(ElementThreadID side) const
{
    // Every block asks on the audio side, whose values are the registered storage itself: that answer is a
    // few loads, and every other one goes out of line, so the usual one needs no frame of its own.
    if (side != kDSPThread)
        return IsActiveFromParams(side);
    const auto audioSide = [](const bool& storage) {
        return std::atomic_ref<bool>(const_cast<bool&>(storage)).load(std::memory_order_relaxed);
    };
    if (!audioSide(enabled_) || audioSide(presetChangingBypass_))
        return false;
    // The bypass storage is known only for the set's global element, and then `global_` is that element.
    if (globalBypass_ != nullptr)
        return !audioSide(*globalBypass_);
    return global_ == nullptr || IsActiveFromParams(side);
}

bool LoomcraftElement::IsActiveFromParams(ElementThreadID side) const
{
    if (!GetBoolParamValue(side, kEnabled) || GetBoolParamValue(side, kPresetChangingBypass))
        return false;
    return !(global_ && global_->GetBoolParamValue(side, kGlobalBypassIndex));
}

bool LoomcraftElement::IsFullyBypassed(bool fromUI) const
{
    if (fromUI)
        return fullyBypassedUI_;
    return IsBypassFadeOn();
}

bool LoomcraftElement::IsTrueBypass(ElementThreadID side) const { return GetBoolParamValue(side, kTrueBypass); }

void LoomcraftElement::SetTrueBypassCallback(std::function<void(bool)> callback)
{
    trueBypassCallback_ = std::move(callback);
    if (trueBypassCallback_)
        trueBypassCallback_(trueBypass_);
}

void LoomcraftElement::SetPresetChangingBypass(ElementThreadID side, bool value)
{
    SetBoolParamValue(side, kPresetChangingBypass, value);
}

void LoomcraftElement::UpdateProcessingState()
{
    bool processing = true;
    if (global_)
        processing = enabled_ || !global_->GetBoolParamValue(kDSPThread, kGlobalTrueBypassIndex);
    if (processing == IsProcessing())
        return;
    // The UI side reads this parameter's storage while blocks run, so it is written as an atomic.
    std::atomic_ref<bool>(isProcessing_).store(processing, std::memory_order_relaxed);
    if (ElementHost* host = GetHost()) {
        host->RequestDeferredRefresh();
        host->NotifyLatencyChanged(0);
    }
}

void LoomcraftElement::FollowGlobalTrueBypass(bool value)
{
    SetBoolParamValue(kUIThread, kTrueBypass, value);
    PostCommand(new UpdateProcessingStateCommand(this));
}

} // namespace DSP
