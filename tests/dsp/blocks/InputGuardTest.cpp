#include "dsp/blocks/InputGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace DSP;

namespace {

std::uint32_t bitsOf(float x)
{
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof(b));
    return b;
}

} // namespace

// Every sample keeps its bits (the sign of a zero too) or becomes +0, in place or into another buffer,
// at every position of a block whose length is not a multiple of the four read at a time.
TEST(InputGuard, KeepsEachPlayableSampleBitForBitAndSilencesTheRest)
{
    const float next = std::nextafter(InputGuard::kLoudestSample, 2.0f * InputGuard::kLoudestSample);
    const struct {
        float sample;
        bool playable;
    } cases[] = {
        {0.25f, true},
        {-0.0f, true},
        {InputGuard::kLoudestSample, true},
        {-InputGuard::kLoudestSample, true},
        {std::numeric_limits<float>::denorm_min(), true},
        {next, false},
        {-next, false},
        {std::numeric_limits<float>::infinity(), false},
        {-std::numeric_limits<float>::infinity(), false},
        {std::numeric_limits<float>::quiet_NaN(), false},
        {-std::numeric_limits<float>::quiet_NaN(), false},
    };
    constexpr std::uint32_t kFrames = 11;
    for (const auto& c : cases) {
        for (std::uint32_t at = 0; at < kFrames; ++at) {
            std::vector<float> input(kFrames, 0.5f);
            input[at] = c.sample;
            std::vector<float> apart(kFrames, 7.0f);
            InputGuard::Silence(kFrames, input.data(), apart.data());
            std::vector<float> inPlace = input;
            InputGuard::Silence(kFrames, inPlace.data(), inPlace.data());
            for (std::uint32_t i = 0; i < kFrames; ++i) {
                const std::uint32_t wanted = i != at ? bitsOf(0.5f) : c.playable ? bitsOf(c.sample) : bitsOf(0.0f);
                EXPECT_EQ(bitsOf(apart[i]), wanted) << c.sample << " at " << at << ", frame " << i;
                EXPECT_EQ(bitsOf(inPlace[i]), wanted) << c.sample << " at " << at << ", frame " << i << " in place";
            }
        }
    }
}
