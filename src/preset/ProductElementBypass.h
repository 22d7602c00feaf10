#pragma once

#include "preset/PresetApplyControl.h"

namespace DSP {
class DSPSetImpl;
}

namespace Preset {

class PresetPluginAccess;

/// Holds every product element of an element set in its preset-change bypass and tells when all of
/// them have faded out, as the product's hub needs while audio runs. Elements that are not product
/// elements (meters, the preset state) are left alone. UI thread.
class ProductElementBypass final : public PresetApplyControl {
public:
    ProductElementBypass(DSP::DSPSetImpl& set, PresetPluginAccess& plugin)
        : set_(&set)
        , plugin_(&plugin)
    {
    }

    void setPresetChangingBypass(bool bypass) override;
    /// Judged on each element's UI-side copy of its state; true for a set without product elements.
    bool arePresetElementsBypassed() const override;
    bool isProcessingActive() const override;

private:
    DSP::DSPSetImpl* set_ = nullptr;
    PresetPluginAccess* plugin_ = nullptr;
};

} // namespace Preset
