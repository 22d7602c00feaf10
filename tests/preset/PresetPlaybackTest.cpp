/*
 * Runs a preset change end to end against an element that processes audio blocks, with
 * ProductElementBypass between hub and element. The test alternates the two sides by hand on one
 * thread: a block moves the fade along, then a poll lets the hub check whether it may write.
 * Applying requests the bypass, a poll after the fade-out writes the value and releases the
 * bypass, and further blocks bring the sound back.
 */
#include "PresetRig.h"

#include "dsp/effects/LoomcraftElement.h"
#include "preset/LCPresetHub.h"
#include "preset/ProductElementBypass.h"

#include <gtest/gtest.h>

#include <vector>

using namespace PresetTest;

namespace {

// At this rate one block of 256 frames lasts about 5.3 ms, which sets how far a fade can move per
// block.
constexpr float kRate = 48000.0f;
constexpr unsigned kFrames = 256;

/// A product element that scales its input by "Level".
class LevelElement final : public DSP::LoomcraftElement {
public:
    static constexpr unsigned kLevel = kFirstOwnParam;
    explicit LevelElement(DSP::ElementHost* host)
        : LoomcraftElement(host, String("Level"), kRate, kStereo, nullptr, true)
    {
        // The parameter is bound to the level member, so an applied change shows up there and
        // processInPlace picks it up. Registration has to come before CompleteParamRegistration.
        RegisterFloatParam(kLevel, "Level", {0.0f, 2.0f}, 1.0f, &level);
        CompleteParamRegistration();
        EnableBypassFade(true);
    }
    float level = 1.0f;

protected:
    void processInPlace(unsigned int frames, float* const* channels) override
    {
        // A fully bypassed element leaves the samples as they came, so the input passes unscaled.
        if (IsFullyBypassed(false))
            return;
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < frames; ++i)
                channels[c][i] *= level;
    }
};

class PlaybackSet final : public DSP::DSPSetImpl {
public:
    using DSPSetImpl::DSPSetImpl;
    void SetAudioConfiguration(float, DSP::ChannelConfig config) override
    {
        // The elements are created here, so GetElement can find them only after the set has been
        // configured.
        AddElement(String("Level"), std::make_shared<LevelElement>(GetHost()));
        AddElement(String("PresetState"),
            std::make_shared<DSP::PresetState::PresetState>(GetHost(), config, 0, 1024, 1024, kRate, 1024));
    }
    LevelElement& level() const { return static_cast<LevelElement&>(*GetElement(String("Level"))); }
};

} // namespace

TEST(PresetPlayback, PresetAppliesBehindTheFadeWhileAudioRuns)
{
    TestSupport::TestElementHost host;
    host.SetAudioRunning(true);
    PlaybackSet set(&host);
    set.SetAudioConfiguration(kRate, kStereo);
    Preset::PresetMetadataBase metadata;
    metadata.addCategory(String("Level"));
    metadata.addElementCategory(set.GetElement(String("Level")).get(), String("Level"), String("Level"));
    Preset::PresetDSPSetInterface binding(set, metadata);
    RigAccess access(&binding);
    access.processing = true;
    Preset::LCPluginPresetFileFactory factory(access);
    Preset::ProductElementBypass bypass(set, access);
    auto& state = static_cast<DSP::PresetState::PresetState&>(*set.GetElement(String("PresetState")));
    Preset::LCPresetHub hub(state, factory, binding, bypass);

    Preset::PresetValues values = binding.collectValues();
    // Only the collected copy changes; the live level stays at 1.0 until the hub applies the file.
    std::get<0>(*values.findParam(String("Level"), String("Level"))).value = 0.5f;
    const std::string path = TestSupport::tempPath("playback/Half.tpreset");
    ASSERT_TRUE(factory.newPresetFile()->save(String(path.c_str()), values, false));
    auto file = hub.loadPreset(String(path.c_str()));
    ASSERT_TRUE(file);

    std::vector<float> left(kFrames), right(kFrames);
    float* channels[] = {left.data(), right.data()};
    auto block = [&] {
        // Processing works in place, so each block starts from fresh ones; otherwise the scaling
        // would build up from block to block.
        std::fill(left.begin(), left.end(), 1.0f);
        std::fill(right.begin(), right.end(), 1.0f);
        set.level().ProcessBlock(kFrames, channels);
        set.ProcessUICommands();
    };
    block();
    EXPECT_EQ(left[kFrames - 1], 1.0f);

    hub.applyPreset(file, file->getValues());
    EXPECT_TRUE(set.level().GetBoolParamValue(DSP::kUIThread, DSP::LoomcraftElement::kPresetChangingBypass));
    int polls = 0;
    // The limit of 50 blocks, about 267 ms of audio, keeps the test from hanging if the fade never
    // completes.
    while (hub.isApplyPending() && polls < 50) {
        block();
        hub.pollPendingApply();
        ++polls;
    }
    ASSERT_FALSE(hub.isApplyPending()) << "the apply completes once the element has faded out";
    EXPECT_GT(polls, 1) << "nothing is written before the fade-out";
    EXPECT_FALSE(set.level().GetBoolParamValue(DSP::kUIThread, DSP::LoomcraftElement::kPresetChangingBypass));

    // Twenty blocks, about 107 ms, give the fade-in time to finish, so the last sample is 1.0 *
    // 0.5 = 0.5.
    for (int i = 0; i < 20; ++i)
        block();
    EXPECT_EQ(set.level().level, 0.5f);
    EXPECT_FLOAT_EQ(left[kFrames - 1], 0.5f) << "the element is heard again with the preset's value";
}
