/*
 * Pins the numeric layout codes to their channel counts and speaker ids, in both directions. Codes
 * fall into named layouts, discrete ones whose count follows from the code, and codes without
 * channels. A changed table entry or range limit shows up here as a mismatch.
 */
#include "dsp/blocks/ChannelConfig.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ChannelConfig, NamedLayoutsListTheirSpeakers)
{
    struct Case {
        DSP::ChannelConfig config;
        std::vector<uint32_t> speakers;
    };
    // Speaker order is the channel order, so swapping two ids fails. Code 33 is the layout with no
    // channels.
    const Case cases[] = {
        {0, {1}},
        {1, {4, 5}},
        {2, {2, 3}},
        {8, {4, 12, 6, 13, 5, 8, 9}},
        {10, {4, 12, 6, 13, 5, 8, 9, 7}},
        {33, {}},
        {34, {4, 6, 5}},
        {38, {4, 6, 5, 8, 10, 9, 11, 7}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(DSP::GetChannelCount(c.config), c.speakers.size()) << c.config;
        for (uint32_t i = 0; i < c.speakers.size(); ++i)
            EXPECT_EQ(DSP::GetSpeakerId(c.config, i), c.speakers[i]) << c.config << " channel " << i;
        // An index one past the last channel must give id 0, which for code 33 is already index 0.
        EXPECT_EQ(DSP::GetSpeakerId(c.config, static_cast<uint32_t>(c.speakers.size())), 0u) << c.config;
    }
}

TEST(ChannelConfig, DiscreteLayoutsHaveCodeMinusEightPlainChannels)
{
    EXPECT_FALSE(DSP::IsDiscreteChannelConfig(10));
    EXPECT_TRUE(DSP::IsDiscreteChannelConfig(11));
    EXPECT_TRUE(DSP::IsDiscreteChannelConfig(32));
    EXPECT_FALSE(DSP::IsDiscreteChannelConfig(33));
    EXPECT_EQ(DSP::GetChannelCount(32), 24u);
    // Code 12 has 12 - 8 = 4 channels, so index 3 is the last and index 4 gives 0.
    EXPECT_EQ(DSP::GetSpeakerId(12, 3), 1u);
    EXPECT_EQ(DSP::GetSpeakerId(12, 4), 0u);
    EXPECT_EQ(DSP::GetChannelCount(39), 0u);
    EXPECT_EQ(DSP::GetSpeakerId(39, 0), 0u);
}

TEST(ChannelConfig, CountsMapToTheirLayoutCodes)
{
    const std::pair<uint32_t, DSP::ChannelConfig> cases[]
        = {{0, 33}, {1, 0}, {2, 1}, {3, 3}, {7, 7}, {8, 9}, {9, 17}, {24, 32}, {25, 33}};
    for (auto [channels, config] : cases) {
        EXPECT_EQ(DSP::ChannelConfigForCount(channels), config) << channels;
        // Counts 0 and 25 have no layout and fall back to 33, whose own count is 0, so the round
        // trip would fail for 25.
        if (config != 33) {
            EXPECT_EQ(DSP::GetChannelCount(config), channels);
        }
    }
}

TEST(ChannelConfig, FrontSpeakersAreTheMaskedIds)
{
    for (uint32_t id = 0; id < 20; ++id) {
        const bool front = id == 1 || id == 4 || id == 5 || id == 6 || id == 12 || id == 13;
        EXPECT_EQ(DSP::IsFrontSpeaker(id), front) << id;
    }
}

} // namespace
