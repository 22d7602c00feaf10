#include "dsp/blocks/NoiseGenerator.h"

#include <boost/random/mersenne_twister.hpp>
#include <boost/random/normal_distribution.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iostream>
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

constexpr uint32_t kHighValues = 1u << 24;

/// Per low byte of a draw (layer in bits 1 to 7, sign in bit 0), the first upper 24 bits the
/// distribution does not keep at once: 0 for a layer that keeps nothing.
const std::array<uint32_t, 256>& BoostEdges()
{
    static const std::array<uint32_t, 256> edges = [] {
        std::array<uint32_t, 256> found{};
        for (uint32_t low = 0; low < 256; ++low) {
            uint32_t kept = 0, dropped = kHighValues;
            while (dropped - kept > 1) {
                const uint32_t middle = kept + (dropped - kept) / 2;
                (BoostKeeps((middle << 8) | low) ? kept : dropped) = middle;
            }
            found[low] = BoostKeeps(low) ? dropped : 0;
        }
        return found;
    }();
    return edges;
}

/// The state word that the twister's tempering turns into `draw`: each of its four steps undone, last first.
uint32_t Untempered(uint32_t draw)
{
    uint32_t y = draw;
    y ^= y >> 18;
    y ^= (y << 15) & 0xefc60000u;
    uint32_t x = y;
    for (int step = 0; step < 5; ++step) // seven more bits are right after each step
        x = y ^ ((x << 7) & 0x9d2c5680u);
    y = x;
    for (int step = 0; step < 3; ++step) // eleven more bits each
        x = y ^ (x >> 11);
    return x;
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
        const uint32_t dropped = BoostEdges()[low];
        for (uint32_t high : {dropped - 1, dropped, dropped + 1, 0u, kHighValues - 1, 1u << 23}) {
            if (high >= kHighValues)
                continue;
            const uint32_t draw = (high << 8) | low;
            ASSERT_EQ(NoiseGenerator::KeepsFirstDraw(draw), BoostKeeps(draw)) << std::hex << draw;
        }
    }
}

TEST(NoiseGenerator, CountsTheDrawsKeptAtOnceUpToTheFirstAtEveryLayersEdgeInEveryLane)
{
    // A probe at, just below or just above one layer's edge (or at either end of the range) sits in
    // each place of a run that spans two groups of eight and a tail; the other words are each just inside
    // some layer's edge, so every lane compares against a different layer. A kept probe lets the count
    // run to the end, a dropped one stops it there. The buffer runs on past the count with kept words.
    constexpr uint32_t kCount = 19, kBuffer = 24;
    std::vector<uint32_t> justInside;
    for (uint32_t low = 0; low < 256; ++low)
        if (BoostEdges()[low] != 0)
            justInside.push_back(((BoostEdges()[low] - 1) << 8) | low);

    using Counting = NoiseGenerator::Counting;
    uint32_t probes = 0;
    for (uint32_t low = 0; low < 256; ++low) {
        const uint32_t edge = BoostEdges()[low];
        for (uint32_t high : {edge - 1, edge, edge + 1, 0u, kHighValues - 1}) {
            if (high >= kHighValues)
                continue;
            const uint32_t probe = (high << 8) | low;
            const bool kept = BoostKeeps(probe);
            for (uint32_t at = 0; at < kCount; ++at) {
                std::vector<uint32_t> words(kBuffer);
                for (uint32_t i = 0; i < kBuffer; ++i)
                    words[i] = Untempered(i == at ? probe : justInside[(probes + i * 11) % justInside.size()]);
                ++probes;
                for (Counting counting : {Counting::Plain, Counting::Avx2}) {
                    if (!NoiseGenerator::CanCount(counting))
                        continue;
                    ASSERT_EQ(NoiseGenerator::KeptRun(counting, words.data(), kCount), kept ? kCount : at)
                        << (counting == Counting::Avx2 ? "AVX2" : "plain") << ", draw " << std::hex << probe << std::dec
                        << " at " << at;
                }
            }
        }
    }
    if (!NoiseGenerator::CanCount(Counting::Avx2))
        std::cout << "This processor lacks AVX2: only the plain count was checked.\n";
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

TEST(NoiseGenerator, GeneratedRunsOfAnyLengthGiveBoostsValuesToTheBit)
{
    // Runs that end anywhere in a group of eight and in the twister's 624 words, over enough values that
    // several hundred take more than one draw; compared bit for bit, so that a zero keeps its sign.
    for (uint32_t seed : {kSeed, 99u}) {
        const std::vector<float> expected = BoostSequence(seed, 300000);
        NoiseGenerator generator(NoiseGenerator::Type::Gaussian, seed);
        std::vector<float> drawn(expected.size());
        size_t at = 0;
        for (uint32_t repeat = 0; at < drawn.size(); ++repeat)
            for (uint32_t run : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 256u, 623u, 624u, 625u, 4096u}) {
                const auto n = static_cast<uint32_t>(std::min<size_t>(run + repeat % 3, drawn.size() - at));
                generator.Generate(n, drawn.data() + at);
                at += n;
            }
        size_t differing = 0;
        for (size_t i = 0; i < drawn.size(); ++i)
            differing += std::memcmp(&drawn[i], &expected[i], sizeof(float)) != 0;
        EXPECT_EQ(differing, 0u) << "seed " << seed;
    }
}
