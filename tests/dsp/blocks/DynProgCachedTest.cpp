/*
 * Checks a cheapest-path search over a sliding window of frames against an exhaustive search and
 * small lattices worked by hand. Each test gives the lattice a state count and a window length,
 * pushes one frame of candidates at a time, then reads the path and its cost. The exhaustive
 * search prices jumps with the same two constants that are handed to each push, so both sides
 * minimise the same sum.
 */
#include "dsp/blocks/DynProgCached.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr float kKnee = 9.6f;
constexpr float kSlope = 0.25f;

// Distances past the knee count at a quarter: values 13.6 apart cost 9.6 + 0.25 * 4 = 10.6. The
// two pieces meet at the knee.
float jumpCost(float a, float b)
{
    const float d = std::abs(a - b);
    return d <= kKnee ? d : kKnee + kSlope * (d - kKnee);
}

using Frames = std::vector<std::vector<DP::DynProgCached::Candidate>>;

/// Cheapest path cost by trying every path.
float bruteForce(const Frames& frames, std::vector<uint32_t>& bestPath)
{
    const size_t n = frames[0].size();
    std::vector<uint32_t> path(frames.size(), 0);
    float best = 1e30f;
    for (;;) {
        float cost = frames[0][path[0]].localCost;
        for (size_t f = 1; f < frames.size(); ++f)
            cost += frames[f][path[f]].localCost + jumpCost(frames[f - 1][path[f - 1]].value, frames[f][path[f]].value);
        if (cost < best) {
            best = cost;
            bestPath = path;
        }
        size_t f = 0;
        // Counts like an odometer with frame 0 as the fastest digit: with three states, {2, 0,
        // ...} becomes {0, 1, ...}. A carry past the last frame means all n^frames paths were
        // priced, 729 for six frames.
        while (f < path.size() && ++path[f] == n)
            path[f++] = 0;
        if (f == path.size())
            return best;
    }
}

} // namespace

TEST(DynProgCached, EmptyLatticeTracesAnEmptyPath)
{
    DP::DynProgCached lattice;
    lattice.Configure(3, 4);
    std::vector<uint32_t> path = {7, 7};
    EXPECT_EQ(lattice.Traceback(path), 0.0f);
    EXPECT_TRUE(path.empty());
}

TEST(DynProgCached, FindsTheCheapestPathBeforeTheWindowFills)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(0.0f, 30.0f), local(0.0f, 3.0f);
    for (int trial = 0; trial < 20; ++trial) {
        Frames frames(6, std::vector<DP::DynProgCached::Candidate>(3));
        for (auto& frame : frames)
            for (auto& c : frame)
                c = {value(random), local(random), 0.0f};
        DP::DynProgCached lattice;
        // Eight frames of window for six pushed, so no frame is dropped and the whole path can be
        // compared.
        lattice.Configure(3, 8);
        for (const auto& frame : frames)
            lattice.Push(frame.data(), kKnee, kSlope, 0);
        std::vector<uint32_t> expectedPath;
        const float expected = bruteForce(frames, expectedPath);
        EXPECT_NEAR(lattice.GetBestCost(), expected, 1e-4f) << trial;
        EXPECT_EQ(lattice.GetPath(), expectedPath) << trial;
    }
}

TEST(DynProgCached, EqualCostsEndInTheLowerState)
{
    DP::DynProgCached lattice;
    lattice.Configure(3, 4);
    const DP::DynProgCached::Candidate first[3] = {{10, 1, 0}, {20, 0, 0}, {20, 0, 0}};
    lattice.Push(first, kKnee, kSlope, 0);
    std::vector<uint32_t> path;
    lattice.Traceback(path);
    EXPECT_EQ(path, std::vector<uint32_t>{1});
    const DP::DynProgCached::Candidate second[3] = {{5, 0, 0}, {20, 0.5f, 0}, {20, 0.5f, 0}};
    // Both 20s cost 0 + 0 + 0.5, while state 0 costs at least 1 + 5 = 6. The tie is thus in the
    // last state and in its predecessor.
    lattice.Push(second, kKnee, kSlope, 0);
    EXPECT_EQ(lattice.Traceback(path), 0.5f);
    EXPECT_EQ(path, (std::vector<uint32_t>{1, 1}));
}

TEST(DynProgCached, SlidingWindowFollowsATrackAndReportsTheOldestFrame)
{
    // State 2 follows a slow glide at no cost; the others jump around. Once full, the window keeps
    // L frames and the reported node is the oldest kept one.
    DP::DynProgCached lattice;
    lattice.Configure(3, 5);
    lattice.SetRecomputePeriod(2);
    TestSupport::AllocationCounter counter;
    for (int frame = 0; frame < 40; ++frame) {
        const float track = 100.0f + 0.5f * frame;
        // State 1 runs parallel to the track and loses by its local cost. State 0 meets the track
        // in every third frame, where 0.6 of local cost tells them apart. The tag of state 2 is
        // its frame number, so at frame 10 the window 6 to 10 must report 6.
        const DP::DynProgCached::Candidate c[3] = {{track + 40.0f * (frame % 3), 0.6f, -1.0f},
            {track - 25.0f, 0.5f, -2.0f}, {track, 0.0f, static_cast<float>(frame)}};
        const auto& node = lattice.Push(c, kKnee, kSlope, 0);
        EXPECT_EQ(lattice.GetPath().size(), std::min(frame + 1, 5)) << frame;
        EXPECT_EQ(node.tag, static_cast<float>(std::max(0, frame - 4))) << frame;
    }
    EXPECT_EQ(counter.allocations(), 0u);
    for (uint32_t s : lattice.GetPath())
        EXPECT_EQ(s, 2u);
}

TEST(DynProgCached, SmallerWindowKeepsTheLargerCache)
{
    DP::DynProgCached lattice;
    lattice.Configure(4, 10);
    lattice.Configure(2, 3);
    EXPECT_EQ(lattice.GetCachedFrames(), 10u);
    const DP::DynProgCached::Candidate c[2] = {{1, 0, 0}, {2, 1, 0}};
    for (int i = 0; i < 6; ++i)
        lattice.Push(c, kKnee, kSlope, 0);
    EXPECT_EQ(lattice.GetFilled(), 3u);
    EXPECT_EQ(lattice.GetPath().size(), 3u);
    lattice.Reset();
    EXPECT_EQ(lattice.GetFilled(), 0u);
}
