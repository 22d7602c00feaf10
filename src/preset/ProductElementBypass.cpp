#include "preset/ProductElementBypass.h"

#include "dsp/effects/LoomcraftElement.h"
#include "dsp/framework/DSPSetImpl.h"
#include "preset/PresetPluginAccess.h"

namespace Preset {

void ProductElementBypass::setPresetChangingBypass(bool bypass)
{
    for (const auto& [name, element] : set_->GetElements())
        if (auto* product = dynamic_cast<DSP::LoomcraftElement*>(element.get()))
            product->SetPresetChangingBypass(DSP::kUIThread, bypass);
}

bool ProductElementBypass::arePresetElementsBypassed() const
{
    for (const auto& [name, element] : set_->GetElements())
        if (auto* product = dynamic_cast<const DSP::LoomcraftElement*>(element.get()))
            if (!product->IsFullyBypassed(true))
                return false;
    return true;
}

bool ProductElementBypass::isProcessingActive() const { return plugin_->isProcessingActive(); }

} // namespace Preset
