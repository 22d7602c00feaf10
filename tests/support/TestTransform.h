#pragma once

#include "TessalyPlugin.h"
#include "dsp/framework/DSPSetImpl.h"
#include "dsp/framework/ElementDispatcher.h"
#include "plugin/TransformBase.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace TestSupport {

/// A small element with one parameter of each kind, a configuration parameter and a latency that
/// follows a parameter. It multiplies its channels by "Gain" (0 while "Mute" is on) and records the
/// frame counts of its blocks into fixed storage.
class TestGainElement final : public DSP::ElementDispatcher {
public:
    static constexpr unsigned kGain = 0;
    static constexpr unsigned kMute = 1;
    static constexpr unsigned kShape = 2;
    static constexpr unsigned kLatency = 3;
    static constexpr unsigned kRemembered = 4;
    static constexpr std::size_t kFrameRecords = 64;

    TestGainElement(DSP::ElementHost* host, const String& name, float sampleRate, DSP::ChannelConfig config);

    /// Frame counts of the blocks with audio, oldest first (the first `kFrameRecords`).
    std::size_t getBlockCount() const { return blockCount_; }
    unsigned getBlockFrames(std::size_t index) const { return blockFrames_[index]; }
    const float* getFirstSampleSeen(std::size_t index) const { return firstSamples_[index]; }

    float gain = 1.0f;
    bool mute = false;
    unsigned shape = 0;
    float latencyFrames = 0.0f;
    float remembered = 0.0f;
    /// Called inside each block with audio, after the gain; tests look at the instance from here.
    std::function<void(unsigned frames)> onBlock;

protected:
    unsigned OnGetLatency(DSP::ElementThreadID side) const override;
    void processInPlace(unsigned int frames, float* const* channels) override;

private:
    std::array<unsigned, kFrameRecords> blockFrames_{};
    std::array<const float*, kFrameRecords> firstSamples_{};
    std::size_t blockCount_ = 0;
};

/// Two test elements under the keys "Amp" and "Tone", rebuilt at every configuration.
class TestDSPSet final : public DSP::DSPSetImpl {
public:
    explicit TestDSPSet(DSP::ElementHost* host);
    void SetAudioConfiguration(float sampleRate, DSP::ChannelConfig config) override;
    TestGainElement* amp() const { return amp_; }
    TestGainElement* tone() const { return tone_; }
    /// A table of what presets store, handed out as the set's own; not owned, none by default.
    void setPresetMetadata(Preset::PresetMetadataBase* metadata) { metadata_ = metadata; }
    Preset::PresetMetadataBase* GetPresetMetadata() override { return metadata_; }

private:
    Preset::PresetMetadataBase* metadata_ = nullptr;
    // Kept so that the block path looks nothing up by name.
    TestGainElement* amp_ = nullptr;
    TestGainElement* tone_ = nullptr;
};

/// A transform of test elements: "Amp" then "Tone" process each sub-block in place. Its automatable
/// list is "Amp Gain", "Amp Mute", "Tone Shape" and "Tone Gain" when the resources hold none.
class TestTransform final : public DSP::StudioTransformBase {
public:
    explicit TestTransform(Plugin* plugin);
    ~TestTransform() override;

    DSP::DSPSetImpl* getDSPSet() override { return &set_; }
    TestDSPSet& getTestSet() { return set_; }
    bool countsTowardLatency(std::uint32_t, const String&, bool) override { return true; }
    bool isGlobalBypassed() override { return false; }
    void process(std::uint32_t frames, float* const* channels) override;
    std::unique_ptr<Preset::PresetFileFactoryBase> createPresetFileFactory() override;
    /// While set, each sub-block keeps a copy of the whole main channel table it was handed, which only the
    /// instance's own table is long enough for.
    bool recordChannelTable = false;
    std::array<const float*, TESSALY_MAX_BUS_CHANNELS> lastChannelTable{};
    std::unique_ptr<Preset::PresetHubBase> createPresetHub() override;

protected:
    void applyAudioConfiguration(DSP::ChannelConfig config, float sampleRate) override;

private:
    TestDSPSet set_;
};

/// Makes the factory build test transforms for new instances (and the product's again when `on` is false).
void UseTestTransform(bool on = true);

} // namespace TestSupport
