#pragma once

#include "preset/PresetApplyControl.h"
#include "preset/PresetHubBase.h"

namespace Preset {

/// The product's hub: every apply waits until the product elements have faded out under their
/// preset-change bypass, then writes the values and lets them fade back in.
class LCPresetHub : public PresetHubBase {
public:
    LCPresetHub(DSP::PresetState::PresetState& state, PresetFileFactoryBase& factory, PresetDSPInterfaceBase& binding,
        PresetApplyControl& control);
    ~LCPresetHub() override;

    CategoryMap getEnabledCategories() const override;
    bool shouldDeferApply(const std::shared_ptr<PresetFileBase>& file, const PresetValues& values) override
    {
        return true;
    }
    bool isProcessingActive() const override { return control_->isProcessingActive(); }
    void setPresetChangingBypass(bool bypass) override { control_->setPresetChangingBypass(bypass); }
    bool isReadyToApply() const override;

private:
    PresetApplyControl* control_ = nullptr;
};

} // namespace Preset
