/*
 * Answers questions about channel layout codes from two tables and one arithmetic rule. Codes 0 to
 * 10 and 34 to 38 are looked up, while 11 to 32 get their channel count by subtraction.
 * GetSpeakerId relies on GetChannelCount to reject bad codes and channels before it touches a
 * table.
 */
#include "dsp/blocks/ChannelConfig.h"

#include <array>

namespace DSP {
namespace {

constexpr ChannelConfig kFirstDiscrete = 11;
constexpr ChannelConfig kLastDiscrete = 32;
// Code 11 therefore has 3 channels and code 32 has 24.
constexpr ChannelConfig kDiscreteOffset = 8;
constexpr ChannelConfig kNoChannels = 33;
constexpr ChannelConfig kLastConfig = 38;
constexpr uint32_t kMaxChannels = 24;
constexpr uint32_t kDiscreteSpeaker = 1;

// Speaker slots past the channel count are zero.
struct Layout {
    uint32_t channels;
    std::array<uint8_t, 8> speakers;
};

// Named layouts; the discrete range and code 33 are answered by rule.
constexpr std::array<Layout, 11> kNamedLayouts = {{
    {1, {1}},
    {2, {4, 5}},
    {2, {2, 3}},
    {3, {4, 5, 6}},
    {4, {4, 5, 10, 11}},
    {5, {4, 5, 6, 8, 9}},
    {6, {4, 5, 6, 7, 8, 9}},
    {7, {4, 5, 6, 8, 9, 10, 11}},
    {7, {4, 12, 6, 13, 5, 8, 9}},
    {8, {4, 5, 6, 7, 8, 9, 10, 11}},
    {8, {4, 12, 6, 13, 5, 8, 9, 7}},
}};

// Indexed from code 34, so entry 0 is code 34 and entry 4 is code 38.
constexpr std::array<Layout, 5> kLateLayouts = {{
    {3, {4, 6, 5}},
    {6, {4, 6, 5, 7, 8, 9}},
    {6, {4, 5, 8, 9, 6, 7}},
    {6, {4, 6, 5, 8, 9, 7}},
    {8, {4, 6, 5, 8, 10, 9, 11, 7}},
}};

const Layout* namedLayout(ChannelConfig config) noexcept
{
    if (config < kNamedLayouts.size())
        return &kNamedLayouts[config];
    if (config > kNoChannels && config <= kLastConfig)
        return &kLateLayouts[config - kNoChannels - 1];
    return nullptr;
}

} // namespace

uint32_t GetChannelCount(ChannelConfig config) noexcept
{
    if (IsDiscreteChannelConfig(config))
        return config - kDiscreteOffset;
    const Layout* layout = namedLayout(config);
    return layout ? layout->channels : 0;
}

bool IsDiscreteChannelConfig(ChannelConfig config) noexcept
{
    return config >= kFirstDiscrete && config <= kLastDiscrete;
}

uint32_t GetSpeakerId(ChannelConfig config, uint32_t channel) noexcept
{
    if (channel >= GetChannelCount(config))
        return 0;
    if (IsDiscreteChannelConfig(config))
        return kDiscreteSpeaker;
    // Never null here: a code without a table entry has 0 channels and has already returned.
    return namedLayout(config)->speakers[channel];
}

bool IsFrontSpeaker(uint32_t speakerId) noexcept
{
    constexpr uint32_t kFrontMask = 0x3072;
    constexpr uint32_t kMaskWidth = 14;
    // The width test comes first because shifting a 32-bit value by 32 or more is undefined.
    return speakerId < kMaskWidth && ((kFrontMask >> speakerId) & 1u) != 0;
}

// Where several layouts share a count, one is fixed: 6 channels give code 6, not 35, 36 or 37.
ChannelConfig ChannelConfigForCount(uint32_t channels) noexcept
{
    switch (channels) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 3:
        return 3;
    case 4:
        return 4;
    case 5:
        return 5;
    case 6:
        return 6;
    case 7:
        return 7;
    case 8:
        return 9;
    default:
        break;
    }
    // 9 channels give code 17, so the discrete codes 11 to 16 are never returned.
    if (channels >= 9 && channels <= kMaxChannels)
        return channels + kDiscreteOffset;
    return kNoChannels;
}

void ElementHook(const void*) noexcept { }

} // namespace DSP
