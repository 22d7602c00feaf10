#include "dsp/product/WeightedVoiceSum.h"

#include "dsp/blocks/Vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::vector<float> randomRun(std::size_t count, uint32_t seed)
{
    std::vector<float> x(count);
    for (float& v : x) {
        seed = seed * 1664525u + 1013904223u;
        v = 3.0f * (float(seed >> 8) / float(1u << 24) - 0.5f);
    }
    return x;
}

bool sameBits(const float* a, const float* b, std::size_t count)
{
    return std::memcmp(a, b, count * sizeof(float)) == 0;
}

} // namespace

// The one pass must leave the voice and the sum with the bits of the three passes it stands for (the
// envelope over its frames, then the gain, then the sum), at lengths about the vector width, with the
// envelope over all, part or none of the voice, and touch nothing past the block.
TEST(WeightedVoiceSum, GivesTheBitsOfWeightingScalingAndAddingPassByPass)
{
    constexpr std::size_t kGuard = 4;
    for (const uint32_t frames : {0u, 1u, 3u, 4u, 5u, 7u, 8u, 13u, 32u, 37u}) {
        for (const uint32_t enveloped : {frames, frames > 0 ? frames - 1 : 0u, frames / 2, 0u}) {
            for (const bool withEnvelope : {true, false}) {
                for (const float gain : {1.0f, 0.37f, -2.5f}) {
                    SCOPED_TRACE(testing::Message() << frames << " frames, " << enveloped << " enveloped, "
                                                    << (withEnvelope ? "envelope" : "none") << ", gain " << gain);
                    const auto envelope = randomRun(frames + kGuard, 7 + frames);
                    auto voice = randomRun(frames + kGuard, 11 + frames);
                    auto sum = randomRun(frames + kGuard, 13 + frames);
                    auto wantedVoice = voice, wantedSum = sum;
                    if (withEnvelope)
                        IPP::MultiplyInPlace(enveloped, envelope.data(), wantedVoice.data());
                    IPP::ScaleInPlace(frames, wantedVoice.data(), gain);
                    IPP::AddInPlace(frames, wantedVoice.data(), wantedSum.data());

                    DSP::AddWeightedVoice(frames, voice.data(), withEnvelope ? envelope.data() : nullptr,
                        withEnvelope ? enveloped : 0u, gain, sum.data());
                    EXPECT_TRUE(sameBits(voice.data(), wantedVoice.data(), frames + kGuard));
                    EXPECT_TRUE(sameBits(sum.data(), wantedSum.data(), frames + kGuard));
                }
            }
        }
    }
}
