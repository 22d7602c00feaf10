#include "dsp/blocks/NoiseGenerator.h"

#include <boost/random/mersenne_twister.hpp>
#include <boost/random/normal_distribution.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using DSP::NoiseGenerator;

constexpr uint32_t kSeed = 12345;

/// The values a generator seeded with `seed` must give: Boost's own twister and normal distribution.
std::vector<float> BoostSequence(uint32_t seed, size_t count)
{
    boost::random::mt19937 twister(seed);
    boost::random::normal_distribution<float> normal;
    std::vector<float> values(count);
    for (float& value : values)
        value = normal(twister) * 0.2f + 0.0f;
    return values;
}

/// Hands out one chosen draw, then a twister's: counts how many draws a value took.
struct ScriptedEngine {
    using result_type = uint32_t;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return 0xffffffffu; }
    result_type operator()() { return draws++ == 0 ? first : rest(); }
    uint32_t first = 0;
    uint32_t draws = 0;
    boost::random::mt19937 rest{7};
};

bool BoostKeeps(uint32_t draw)
{
    ScriptedEngine engine;
    engine.first = draw;
    boost::random::normal_distribution<float> normal;
    static_cast<void>(normal(engine));
    return engine.draws == 1;
}

} // namespace

TEST(NoiseGenerator, GivesTheSequenceOfBoostsTwisterAndNormalDistribution)
{
    for (uint32_t seed : {kSeed, 1u, 0xdeadbeefu}) {
        const std::vector<float> expected = BoostSequence(seed, 5000);
        NoiseGenerator generator(NoiseGenerator::Type::Gaussian, seed);
        std::vector<float> drawn(expected.size());
        generator.Generate(static_cast<uint32_t>(drawn.size()), drawn.data());
        EXPECT_EQ(drawn, expected) << "seed " << seed;
    }
}

TEST(NoiseGenerator, TakesADrawAtOnceExactlyWhereTheDistributionDoes)
{
    // Per layer (bits 1 to 7) and sign (bit 0), the distribution keeps the draws whose upper 24 bits lie
    // below an edge; the edge is found from the distribution itself, and both sides of it are checked.
    for (uint32_t low = 0; low < 256; ++low) {
        uint32_t kept = 0, dropped = 1u << 24;
        while (dropped - kept > 1) {
            const uint32_t middle = kept + (dropped - kept) / 2;
            (BoostKeeps((middle << 8) | low) ? kept : dropped) = middle;
        }
        if (!BoostKeeps(low))
            dropped = 0; // a layer that keeps nothing
        for (uint32_t high : {dropped - 1, dropped, dropped + 1, 0u, (1u << 24) - 1, 1u << 23}) {
            if (high >= 1u << 24)
                continue;
            const uint32_t draw = (high << 8) | low;
            ASSERT_EQ(NoiseGenerator::KeepsFirstDraw(draw), BoostKeeps(draw)) << std::hex << draw;
        }
    }
}

TEST(NoiseGenerator, SkippedRunsLeaveTheSequenceWhereDrawingWouldAcrossRefills)
{
    // Runs shorter and longer than the twister's 624 words, starting anywhere in them, over enough
    // values that many need more than one draw.
    const std::vector<float> expected = BoostSequence(kSeed, 400000);
    NoiseGenerator skipping(NoiseGenerator::Type::Gaussian, kSeed);
    size_t at = 0;
    for (uint32_t run : {0u, 1u, 7u, 8u, 9u, 31u, 256u, 623u, 624u, 625u, 1248u, 3000u, 20000u}) {
        for (uint32_t repeat = 0; repeat < 9; ++repeat) {
            skipping.Skip(run);
            at += run;
            ASSERT_EQ(skipping.Next(), expected[at]) << "after " << at << " (runs of " << run << ")";
            ++at;
            // A value drawn between runs moves their start within the twister's words.
            std::vector<float> between(repeat);
            skipping.Generate(repeat, between.data());
            for (uint32_t i = 0; i < repeat; ++i)
                ASSERT_EQ(between[i], expected[at + i]) << "after " << at;
            at += repeat;
        }
    }
    EXPECT_GT(at, 200000u);
}
