#pragma once

#include "base/String.h"

#include <vector>

namespace DSP {

/// Shows a modal message with one OK button, in place of the platform's alerts. UI thread.
class ImpulseAlertTarget {
public:
    virtual ~ImpulseAlertTarget() = default;
    virtual void ShowMessage(const String& title, const String& message) = 0;
};

/// What the impulse loaders reach alerts through: the plug-in instance, which answers its user
/// interface when it has one.
class ImpulseAlertSource {
public:
    virtual ~ImpulseAlertSource() = default;
    /// Null without a user interface: the loaders then stay silent.
    virtual ImpulseAlertTarget* GetAlertTarget() = 0;
};

/// An impulse response: one vector of samples per channel, all at one sample rate.
using Impulse = std::vector<std::vector<float>>;

namespace BoxModelsLoader {

/// Shared by the DSP set, the convolution element and the talkbox, so that their impulse loaders can
/// reach the instance's alerts. Holds the instance without owning it. UI thread.
class BoxModelsLoader {
public:
    explicit BoxModelsLoader(ImpulseAlertSource* instance)
        : instance_(instance)
    {
    }
    ~BoxModelsLoader() = default;

    ImpulseAlertTarget* GetAlertTarget() const { return instance_ != nullptr ? instance_->GetAlertTarget() : nullptr; }
    /// Forgets the instance as it goes, so that an element outliving it loads silently.
    void Detach() noexcept { instance_ = nullptr; }

private:
    ImpulseAlertSource* instance_;
};

} // namespace BoxModelsLoader
} // namespace DSP
