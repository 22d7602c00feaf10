/*
 * Checks when an effect element is heard, when it settles into full bypass and when it stops
 * processing, using a small element that overwrites its input so that its work shows in the
 * samples. Each test builds a host, in some cases a Global element, and then the effect.
 * Parameters are written for the UI or the DSP side, and the result is read through the activity
 * and bypass queries, the host's notification counts or the processed samples. The bypass test
 * pushes whole blocks through, because the fade moves on only as blocks are processed.
 */
#include "dsp/effects/LoomcraftElement.h"
#include "EffectBlock.h"
#include "dsp/effects/GlobalElement.h"
#include "support/TestElementHost.h"

#include <gtest/gtest.h>

#include <memory>

using DSP::LoomcraftElement;
using DSP::LoomcraftElements::Global;
using EffectsTest::Block;

namespace {
constexpr DSP::ChannelConfig kStereo = 1;
constexpr float kRate = 48000.0f;

/// A product element whose processing turns every sample into 1.
class OnesElement final : public LoomcraftElement {
public:
    OnesElement(DSP::ElementHost* host, std::shared_ptr<DSP::ElementDispatcher> global)
        : LoomcraftElement(host, String("Ones"), kRate, kStereo, std::move(global), false)
    {
        CompleteParamRegistration();
        EnableBypassFade(true);
    }
    // Counts the blocks that did work, so a test can tell skipped work from work that merely
    // cannot be heard.
    unsigned processed = 0;

protected:
    void processInPlace(unsigned int frames, float* const* channels) override
    {
        // The argument false asks for the DSP side's view of the state; true would ask for the
        // UI's. Returning here leaves the samples as they came in.
        if (IsFullyBypassed(false))
            return;
        ++processed;
        // Two channel pointers are needed here, so the blocks passed to this element have two
        // channels.
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < frames; ++i)
                channels[c][i] = 1.0f;
    }
};
} // namespace

TEST(LoomcraftElement, IsHeardOnlyWhenEnabledNotHeldAndNotGloballyBypassed)
{
    for (DSP::ElementThreadID side : {DSP::kUIThread, DSP::kDSPThread}) {
        TestSupport::TestElementHost host;
        host.SetAudioRunning(true);
        auto global = std::make_shared<Global>(&host, kRate, kStereo);
        OnesElement element(&host, global);
        EXPECT_TRUE(element.GetRegistrationProblems().empty());
        EXPECT_FALSE(element.IsActive(side)) << "effects are off by default; side " << side;

        element.SetBoolParamValue(side, LoomcraftElement::kEnabled, true);
        EXPECT_TRUE(element.IsActive(side)) << side;
        const DSP::ElementThreadID other = side == DSP::kUIThread ? DSP::kDSPThread : DSP::kUIThread;
        EXPECT_FALSE(element.IsActive(other)) << "while audio runs, each side reads its own values; side " << side;
        // The hold silences the element but leaves its enabled parameter alone, so lifting the
        // hold is enough to bring it back.
        element.SetPresetChangingBypass(side, true);
        EXPECT_FALSE(element.IsActive(side)) << side;
        EXPECT_TRUE(element.GetBoolParamValue(side, LoomcraftElement::kEnabled));
        element.SetPresetChangingBypass(side, false);
        EXPECT_TRUE(element.IsActive(side)) << side;
        // The element is enabled and no longer held at this point, so only the global bypass can
        // make it inactive.
        global->SetBoolParamValue(side, Global::kGlobalBypass, true);
        EXPECT_FALSE(element.IsActive(side)) << side;
    }
}

TEST(LoomcraftElement, DisabledElementSettlesFullyBypassedAndSkipsItsWork)
{
    TestSupport::TestElementHost host;
    OnesElement element(&host, nullptr);
    Block block(2, 4096, 0.5f);
    element.ProcessBlock(4096, block.data());
    element.ProcessBlock(4096, block.data());
    EXPECT_TRUE(element.IsFullyBypassed(false));
    // The number of blocks worked on while the fade settled is left open; what matters is that the
    // count stands still from here on.
    const unsigned before = element.processed;
    Block dry(2, 256, 0.25f);
    element.ProcessBlock(256, dry.data());
    EXPECT_EQ(element.processed, before);
    EXPECT_EQ(dry.samples[0][100], 0.25f);

    element.ProcessUICommands();
    EXPECT_TRUE(element.IsFullyBypassed(true)) << "the state reaches the UI after a round trip";

    element.SetBoolParamValue(DSP::kUIThread, LoomcraftElement::kEnabled, true);
    // The fade follows the activity asked after each block, so the element returns a block later.
    Block wet(2, 4096, 0.25f);
    // The same buffer goes through twice. A last sample of exactly 1 after the second pass shows
    // that the fade-in is complete, with none of the 0.25 input mixed in.
    element.ProcessBlock(4096, wet.data());
    element.ProcessBlock(4096, wet.data());
    EXPECT_FALSE(element.IsFullyBypassed(false));
    EXPECT_EQ(wet.samples[1][4095], 1.0f);
}

TEST(LoomcraftElement, GlobalTrueBypassStopsProcessingOfADisabledElement)
{
    TestSupport::TestElementHost host;
    auto global = std::make_shared<Global>(&host, kRate, kStereo);
    OnesElement element(&host, global);
    std::vector<bool> calls;
    element.SetTrueBypassCallback([&](bool value) { calls.push_back(value); });
    EXPECT_EQ(calls, std::vector<bool>{true}) << "a new callback hears the current value at once";

    // Default: global true bypass on, element disabled.
    element.UpdateProcessingState();
    EXPECT_FALSE(element.IsProcessing());
    // Setup may already have notified the host, so the checks compare against these starting
    // counts rather than against zero.
    const unsigned notifications = host.GetLatencyNotifications();
    const unsigned refreshes = host.GetRefreshRequests();
    element.SetBoolParamValue(DSP::kDSPThread, LoomcraftElement::kEnabled, true);
    EXPECT_TRUE(element.IsProcessing());
    EXPECT_EQ(host.GetLatencyNotifications(), notifications + 1);
    EXPECT_EQ(host.GetRefreshRequests(), refreshes + 1);
    element.UpdateProcessingState();
    EXPECT_EQ(host.GetLatencyNotifications(), notifications + 1) << "an unchanged state notifies nothing";

    // Turning the global option off reaches the element and keeps it processing.
    element.SetBoolParamValue(DSP::kDSPThread, LoomcraftElement::kEnabled, false);
    EXPECT_FALSE(element.IsProcessing());
    // No block is processed and no update is requested after this write, so the global element
    // itself has to pass the change on.
    global->SetBoolParamValue(DSP::kUIThread, Global::kTrueBypass, false);
    EXPECT_FALSE(element.IsTrueBypass(DSP::kDSPThread));
    EXPECT_EQ(calls.back(), false);
    EXPECT_TRUE(element.IsProcessing());
}

TEST(LoomcraftElement, WithoutAGlobalElementAlwaysProcesses)
{
    TestSupport::TestElementHost host;
    OnesElement element(&host, nullptr);
    // Switching on and off again forces a state update while disabled. True bypass still reads
    // true, yet without a global element it does not stop the processing.
    element.SetBoolParamValue(DSP::kDSPThread, LoomcraftElement::kEnabled, true);
    element.SetBoolParamValue(DSP::kDSPThread, LoomcraftElement::kEnabled, false);
    EXPECT_TRUE(element.IsProcessing());
    EXPECT_TRUE(element.IsTrueBypass(DSP::kDSPThread));
}
