/*
 * Checks when a submitted patch reaches the synthesizer and who ends up owning the resources it
 * replaces. Submit either applies at once or, when its second argument is true, holds the patch
 * until the bank's table crossfader has processed enough blocks. It exchanges resources through
 * the caller's reference, so after the call that object holds something older. The rig records
 * each parameter written and counts refreshes, which shows what was applied and how often.
 */
#include "dsp/product/PendingPatch.h"

#include "dsp/blocks/CrossfadeBypass.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

using DSP::PatchResources;

namespace {

// Gives indices 100 to 102 rising values, so 7 yields 7, 8 and 9. Each oscillator gets its own
// newly made set, which lets pointer comparison tell patches apart.
PatchResources patchWith(float firstValue)
{
    PatchResources resources;
    std::vector<SynthPatch::SynthPatchData::Param> params(3);
    for (uint32_t i = 0; i < params.size(); ++i)
        params[i] = {100 + i, firstValue + static_cast<float>(i)};
    resources.params = std::make_shared<const std::vector<SynthPatch::SynthPatchData::Param>>(params);
    for (auto& set : resources.oscillatorSets)
        set = std::make_shared<const DSP::WavetableSet>();
    return resources;
}

// The bank is declared before pending because it is passed to pending's constructor. The callbacks
// capture this, so a copied rig would still report into the original.
struct PatchRig {
    DSP::SynthBank bank{2, 44100.0f};
    std::vector<std::pair<uint32_t, float>> written;
    int refreshes = 0;
    DSP::PendingPatch pending{bank,
        [this](const SynthPatch::SynthPatchData::Param& p) {
            written.push_back({p.index, std::get<float>(p.value)});
        },
        [this] { ++refreshes; }};
    std::vector<float> samples = std::vector<float>(64, 0.25f);

    void blocks(int count)
    {
        float* channels[] = {samples.data()};
        for (int b = 0; b < count; ++b)
            bank.TableCrossfader().Process(64, channels);
    }
};

} // namespace

TEST(PendingPatch, AppliesAtOnceWhileTheSynthesizerIsNotRendered)
{
    PatchRig rig;
    rig.blocks(1); // out of the direct start, as in a running element
    PatchResources first = patchWith(1.0f);
    // This extra reference keeps the set alive and identifiable after Submit exchanges the
    // resources.
    const auto firstSet = first.oscillatorSets[1];
    rig.pending.Submit(first, false);
    EXPECT_FALSE(rig.pending.IsPending());
    EXPECT_EQ(rig.written, (std::vector<std::pair<uint32_t, float>>{{100, 1}, {101, 2}, {102, 3}}));
    EXPECT_EQ(rig.refreshes, 1);

    // Tables a patch replaces wait in the record and leave with the patch after next, to be released
    // on the UI thread; none is dropped on the audio thread.
    PatchResources second = patchWith(5.0f), third = patchWith(9.0f);
    rig.pending.Submit(second, false);
    EXPECT_FALSE(second.oscillatorSets[1]); // the bank started without tables
    rig.pending.Submit(third, false);
    EXPECT_EQ(third.oscillatorSets[1], firstSet);
    // The two owners are firstSet and third, so neither the bank nor the pending record still
    // holds the set.
    EXPECT_EQ(firstSet.use_count(), 2);
}

TEST(PendingPatch, WaitsForSilenceAndAppliesOnlyTheLastOfTwo)
{
    PatchRig rig;
    rig.blocks(1);
    PatchResources first = patchWith(1.0f), second = patchWith(7.0f);
    const auto firstParams = first.params;
    // Counting starts after the patches are built, and both counts are read before applying makes
    // the written list grow.
    TestSupport::AllocationCounter counter;
    rig.pending.Submit(first, true);
    rig.pending.Submit(second, true);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.releases(), 0u);
    EXPECT_TRUE(rig.pending.IsPending());
    EXPECT_TRUE(rig.written.empty());
    EXPECT_EQ(second.params, firstParams); // the superseded patch goes back untouched

    // 200 blocks of 64 frames are 12800 frames, about 290 ms at 44100 Hz, enough for the fade to
    // reach silence.
    rig.blocks(200);
    EXPECT_FALSE(rig.pending.IsPending());
    EXPECT_EQ(rig.written, (std::vector<std::pair<uint32_t, float>>{{100, 7}, {101, 8}, {102, 9}}));
    EXPECT_EQ(rig.refreshes, 1);
}

TEST(PendingPatch, UnknownWavetablesLeaveTheOscillatorsWithoutTables)
{
    // Named and empty table entries alike end as null sets when no source is given, yet all 40
    // parameters still come through.
    SynthPatch::SynthPatchData data;
    data.params.resize(40);
    data.oscillatorTables = {String("Saw.wavetable"), String(), String("Nope.wavetable")};
    const auto resources = DSP::LoadPatchResources(data, nullptr);
    ASSERT_TRUE(resources.params);
    EXPECT_EQ(resources.params->size(), 40u);
    for (const auto& set : resources.oscillatorSets)
        EXPECT_FALSE(set);
    EXPECT_FALSE(resources.lfoTable);
}
