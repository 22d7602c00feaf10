/*
 * Checks the state element that stores the current preset path and a label in a fixed-size block
 * of extra bytes. StateRig holds one element and counts its change signal; the tests write blocks,
 * read them back and compare texts and count. Setting the path raises no signal, while restoring
 * it from a block does.
 */
#include "preset/PresetState.h"

#include "support/TestElementHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr DSP::ChannelConfig kStereo = 1;

struct StateRig {
    TestSupport::TestElementHost host;
    DSP::PresetState::PresetState state{&host, kStereo, 0, 1024, 1024, 48000.0f, 1024};
    int changes = 0;
    StateRig()
    {
        // The callback keeps a pointer to this rig, so a rig must not be copied or moved.
        state.getChangedSignal().connect([this] { ++changes; });
    }

    // Saves the path to a block, sets another path and then restores, so the returned text can
    // only come from the block. The 0xAA fill exposes bytes that the writer leaves untouched.
    String roundTrip(const std::string& path)
    {
        state.setCurrentPresetPath(String::FromBytes(path.data(), path.size()));
        std::vector<std::uint8_t> block(state.GetExtraBytesSize(), 0xAA);
        state.WriteExtraBytes(block);
        state.setCurrentPresetPath(String("elsewhere"));
        state.ReadExtraBytes(block);
        return state.getCurrentPresetPath();
    }
};

} // namespace

TEST(PresetStateElement, PathSurvivesSaveAndRestoreWithinItsField)
{
    StateRig rig;
    EXPECT_EQ(rig.state.GetExtraBytesSize(), 2048u);
    const std::string fits(1023, 'p');
    const std::string tooLong(1500, 'q');
    EXPECT_EQ(rig.roundTrip(fits), String(fits));
    // The field keeps 1023 bytes of text, so 1500 are cut to that length, leaving room for a
    // terminating zero.
    EXPECT_EQ(rig.roundTrip(tooLong), String(tooLong.substr(0, 1023)));
    // The explicit length of 8 carries the embedded zero into the path; the restored text stops
    // there.
    EXPECT_EQ(rig.roundTrip(std::string("cut\0here", 8)), String("cut"));
    EXPECT_EQ(rig.changes, 3);
}

TEST(PresetStateElement, IgnoresBlocksOfAnotherSize)
{
    StateRig rig;
    rig.state.setCurrentPresetPath(String("kept"));
    // Being one byte short of 2048 is enough for the block to be ignored, without a signal.
    std::vector<std::uint8_t> shortBlock(2047, 0);
    rig.state.ReadExtraBytes(shortBlock);
    EXPECT_EQ(rig.state.getCurrentPresetPath(), String("kept"));
    EXPECT_EQ(rig.changes, 0);
}

TEST(PresetStateElement, DefaultStateCarriesTheLabelOnlyWhenAsked)
{
    StateRig rig;
    std::vector<std::uint8_t> block(2048, 0xAA);
    rig.state.setLabel(String("<Default>"), false);
    rig.state.WriteDefaultExtraBytes(block);
    EXPECT_EQ(block, std::vector<std::uint8_t>(2048, 0));
    rig.state.setLabel(String("<Default>"), true);
    rig.state.WriteDefaultExtraBytes(block);
    // Building the string from a pointer stops at the first zero, so the label must start the
    // block and be terminated.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data())), "<Default>");
}

TEST(PresetStateElement, KeepsItsTextsAcrossARateChange)
{
    StateRig rig;
    rig.state.setCurrentPresetPath(String("a/b"));
    ASSERT_TRUE(rig.state.CanChangeAudioConfiguration());
    rig.state.SetAudioConfiguration(44100.0f, kStereo);
    EXPECT_EQ(rig.state.getCurrentPresetPath(), String("a/b"));
}
