#pragma once

#include "TestElements.h"
#include "dsp/framework/DSPSetImpl.h"

#include <functional>

namespace FrameworkTest {

/// An element set that builds its elements through a factory per key and, like the product's,
/// keeps elements that can be reconfigured and replaces the others.
class TestSet final : public DSP::DSPSetImpl {
public:
    using Factory = std::function<std::shared_ptr<DSP::Element>(DSP::ElementHost*, float, DSP::ChannelConfig)>;

    TestSet(DSP::ElementHost* host, std::vector<std::pair<String, Factory>> factories)
        : DSP::DSPSetImpl(host)
        , factories_(std::move(factories))
    {
    }

    void SetAudioConfiguration(float sampleRate, DSP::ChannelConfig config) override
    {
        for (const auto& [key, make] : factories_) {
            std::shared_ptr<DSP::Element> existing = GetElement(key);
            if (existing && existing->CanChangeAudioConfiguration()) {
                existing->SetAudioConfiguration(sampleRate, config);
                continue;
            }
            RemoveElement(key);
            AddElement(key, make(GetHost(), sampleRate, config));
        }
    }

    using DSP::DSPSetImpl::AddElement;
    using DSP::DSPSetImpl::RemoveElement;

private:
    std::vector<std::pair<String, Factory>> factories_;
};

} // namespace FrameworkTest
