#pragma once

#include "plugin/TransformBase.h"
#include "plugin/product/DSPSet.h"

#include <memory>

class PluginPresetAccess;

namespace Preset {
class ProductElementBypass;
}
namespace DSP::LoomcraftElements {
class MIDIHandler;
}

namespace DSP {

/// The product's transform: owns the element set and the MIDI handler that plays the vocal element's
/// synthesizer voices, and fixes the road of one sub-block: MIDI in slices of at most 32 frames, the
/// side chain handed to the vocal element, the vocal element and the effects in place, the wet share
/// applied and the delayed dry voice added back, then the output gain and the two meters.
///
/// Threads: as `TransformBase`. `process` and `queueMIDI` run on the audio thread and allocate nothing;
/// the preset bypass switch and its queries on the UI side.
class Transform final : public StudioTransformBase {
public:
    /// Frames of MIDI that take effect together: events land at slice boundaries.
    static constexpr std::uint32_t kMIDISliceFrames = 32;

    Transform(Plugin* plugin, std::uint32_t delayTimeMs);
    ~Transform() override;

    DSPSetImpl* getDSPSet() override { return set_.get(); }
    DSPSet& getProductSet() { return *set_; }
    bool countsTowardLatency(std::uint32_t context, const String& elementName, bool flag) override { return true; }
    void initialize() override { }
    void queueMIDI(std::uint32_t count, const std::int32_t* messages, const std::int32_t* offsets) override;
    void beginHostBlock(std::uint32_t frames) override;
    void setPresetChangingBypass(bool bypass) override;
    bool allElementsProcessing() override;
    bool isGlobalBypassed() override;
    void process(std::uint32_t frames, float* const* channels) override;
    std::unique_ptr<Preset::PresetFileFactoryBase> createPresetFileFactory() override;
    std::unique_ptr<Preset::PresetHubBase> createPresetHub() override;

    /// Whether the current block carries a usable side chain: a first side bus with at least one
    /// channel, each of which has samples. A bus that counts channels but hands no pointers is absent.
    static bool HasSideChain(std::uint32_t channels, float* const* pointers);

private:
    std::unique_ptr<PluginPresetAccess> presetAccess_;
    std::unique_ptr<DSPSet> set_;
    std::unique_ptr<Preset::ProductElementBypass> presetBypass_;
    std::shared_ptr<LoomcraftElements::MIDIHandler> midi_;
};

} // namespace DSP
