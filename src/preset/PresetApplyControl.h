#pragma once

namespace Preset {

/// What the product's hub needs of the transform and the instance: holding the product elements in
/// their preset-change bypass and knowing when they have faded out. UI thread.
class PresetApplyControl {
public:
    virtual ~PresetApplyControl() = default;
    virtual void setPresetChangingBypass(bool bypass) = 0;
    /// Every product element is fully bypassed on its UI-side copy (true when there are none).
    virtual bool arePresetElementsBypassed() const = 0;
    /// Inside a block, or the last one ended less than 2.5 s ago.
    virtual bool isProcessingActive() const = 0;
};

} // namespace Preset
