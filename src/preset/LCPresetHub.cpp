/*
 * Lets preset changes through only when the product elements are bypassed or idle, and names the
 * element categories that presets cover.
 */
#include "preset/LCPresetHub.h"

namespace Preset {

LCPresetHub::LCPresetHub(DSP::PresetState::PresetState& state, PresetFileFactoryBase& factory,
    PresetDSPInterfaceBase& binding, PresetApplyControl& control)
    : PresetHubBase(state, factory, binding)
    , control_(&control)
{
}

LCPresetHub::~LCPresetHub() = default;

PresetHubBase::CategoryMap LCPresetHub::getEnabledCategories() const
{
    CategoryMap categories;
    for (const char* name : {"Global", "Loomcraft", "OutputGain", "Delay", "Convolve", "Shred", "Filter", "Distortion"})
        categories[String(name)] = true;
    return categories;
}

bool LCPresetHub::isReadyToApply() const
{
    // A finished bypass is enough by itself; otherwise the apply may go ahead only while nothing
    // is being processed.
    if (control_->arePresetElementsBypassed())
        return true;
    return !control_->isProcessingActive();
}

} // namespace Preset
