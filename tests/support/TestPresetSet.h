#pragma once

#include "dsp/framework/DSPSetImpl.h"
#include "preset/PresetState.h"
#include "support/TestTransform.h"

#include <memory>

namespace TestSupport {

/// An element set for preset tests: two test gain elements ("Amp", "Tone"), made again on each new audio
/// configuration, and a preset-state element ("Notes") whose extra state stands in for an element that
/// keeps state beyond its parameters. UI thread.
class TestPresetSet : public DSP::DSPSetImpl {
public:
    explicit TestPresetSet(DSP::ElementHost* host)
        : DSPSetImpl(host)
    {
    }
    void SetAudioConfiguration(float sampleRate, DSP::ChannelConfig config) override
    {
        for (const char* key : {"Amp", "Tone"}) {
            if (GetElement(String(key)))
                RemoveElement(String(key));
            AddElement(String(key), std::make_shared<TestGainElement>(GetHost(), String(key), sampleRate, config));
        }
        if (!GetElement(String("Notes")))
            AddElement(String("Notes"),
                std::make_shared<DSP::PresetState::PresetState>(GetHost(), config, 0, 16, 16, sampleRate, 16));
    }
    TestGainElement& element(const char* name) const
    {
        return static_cast<TestGainElement&>(*GetElement(String(name)));
    }
    TestGainElement& amp() const { return element("Amp"); }
    TestGainElement& tone() const { return element("Tone"); }
    DSP::PresetState::PresetState& notes() const
    {
        return static_cast<DSP::PresetState::PresetState&>(*GetElement(String("Notes")));
    }
};

} // namespace TestSupport
