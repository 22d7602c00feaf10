#include "ui/meters/RaisedCosineSmoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

/// The window sum written out in double precision, with the same mirrored ends and the same limit on
/// the half-width, as the reference the one-pass recursion must match.
std::vector<double> directSum(const std::vector<float>& x, unsigned halfWidth)
{
    const int count = static_cast<int>(x.size());
    if (count < 3 || halfWidth == 0)
        return {x.begin(), x.end()};
    const int h = static_cast<int>(halfWidth < x.size() / 2 ? halfWidth : x.size() / 2 - 1);
    if (h == 0)
        return {x.begin(), x.end()};
    const int n = 2 * h + 1;
    const auto at = [&](int p) -> double { return p < 0 ? x[-p] : p >= count ? x[2 * count - 1 - p] : x[p]; };
    std::vector<double> y(x.size());
    for (int k = 0; k < count; ++k) {
        double sum = 0.0;
        for (int j = 0; j < n; ++j)
            sum += (1.0 - std::cos(std::numbers::pi * (2 * j + 1) / n)) * at(k - h + j);
        y[k] = sum / n;
    }
    return y;
}

std::vector<float> smooth(const std::vector<float>& x, unsigned halfWidth)
{
    std::vector<float> y(x.size(), -1.0f);
    UI::smoothRaisedCosine(x.data(), y.data(), static_cast<unsigned>(x.size()), halfWidth);
    return y;
}

TEST(RaisedCosineSmoother, ShortArraysAndZeroWidthsAreCopied)
{
    const struct {
        std::vector<float> values;
        unsigned halfWidth;
    } cases[] = {{{}, 4}, {{7.0f}, 4}, {{1.0f, 9.0f}, 4}, {{1.0f, 9.0f, 3.0f}, 5}, {{1.0f, 9.0f, 3.0f, 4.0f}, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(smooth(c.values, c.halfWidth), c.values) << c.values.size() << " values, half-width " << c.halfWidth;
}

TEST(RaisedCosineSmoother, MatchesTheDirectSumOnColourRamps)
{
    // Colour zones of a bar image: runs of one byte value with hard borders, as the meter smooths them.
    std::vector<float> ramp(121);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = i < 70 ? 0.0f : i < 95 ? 255.0f : 64.0f;
    std::vector<float> noise(37);
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<float>((i * 97 + 13) % 256);
    for (const auto& [values, halfWidth] : {std::pair{ramp, 5u}, {ramp, 12u}, {ramp, 60u}, {noise, 1u}, {noise, 7u},
             {noise, 400u}, {std::vector<float>(10, 0.0f), 7u}}) {
        const std::vector<double> expected = directSum(values, halfWidth);
        const std::vector<float> got = smooth(values, halfWidth);
        for (std::size_t k = 0; k < values.size(); ++k)
            ASSERT_NEAR(got[k], expected[k], 0.01)
                << "output " << k << " of " << values.size() << ", half-width " << halfWidth;
    }
}

TEST(RaisedCosineSmoother, KeepsAConstantAndTreatsTheTwoEndsDifferently)
{
    const std::vector<float> constant(50, 200.0f);
    for (float v : smooth(constant, 5))
        EXPECT_NEAR(v, 200.0f, 1e-3f);

    // Half-width 2, window of five: weights 1 - cos(pi (2j + 1) / 5).
    const double w[5] = {1.0 - std::cos(std::numbers::pi / 5), 1.0 - std::cos(3 * std::numbers::pi / 5), 2.0,
        1.0 - std::cos(7 * std::numbers::pi / 5), 1.0 - std::cos(9 * std::numbers::pi / 5)};
    std::vector<float> first(10, 0.0f);
    first[0] = 1.0f;
    const std::vector<float> start = smooth(first, 2);
    EXPECT_NEAR(start[0], w[2] / 5, 1e-6);
    EXPECT_NEAR(start[1], w[1] / 5, 1e-6);
    EXPECT_NEAR(start[2], w[0] / 5, 1e-6);
    EXPECT_NEAR(start[3], 0.0, 1e-6);

    std::vector<float> last(10, 0.0f);
    last[9] = 1.0f;
    const std::vector<float> end = smooth(last, 2);
    // Past the end the last value comes back once more, so it counts twice near the end.
    EXPECT_NEAR(end[9], (w[2] + w[3]) / 5, 1e-6);
    EXPECT_NEAR(end[8], (w[1] + w[4]) / 5, 1e-6);
    EXPECT_NEAR(end[7], w[0] / 5, 1e-6);
    EXPECT_NEAR(end[6], 0.0, 1e-6);
}

} // namespace
