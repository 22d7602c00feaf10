#include "dsp/voice/LagKernels.h"

#include "dsp/blocks/Vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace LagKernels = DSP::Synapse::LagKernels;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

/// Lag values as the tracker meets them, with the awkward ones mixed in: signed zeros, negatives, values
/// near the followers' flush level, repeats (ties for the largest) and, if asked, NaN.
std::vector<float> lagValues(size_t count, unsigned seed, bool withNaN = false)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> spread(-0.5f, 2.0f);
    std::vector<float> v(count);
    for (size_t i = 0; i < count; ++i) {
        switch (random() % 8) {
        case 0:
            v[i] = (random() & 1) ? 0.0f : -0.0f;
            break;
        case 1:
            v[i] = 1e-30f * spread(random);
            break;
        case 2:
            v[i] = i > 0 ? v[random() % i] : 1.5f;
            break;
        case 3:
            v[i] = withNaN ? kNaN : 2.0f;
            break;
        default:
            v[i] = spread(random);
        }
    }
    return v;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

} // namespace

// Each pass against the plain loop it stands for, at lengths and starts on both sides of whole lanes.
TEST(LagKernels, EachPassGivesThePlainLoopsBitsAtEveryLengthAndStart)
{
    for (uint32_t count : {0u, 1u, 7u, 8u, 9u, 16u, 23u, 31u, 33u, 40u, 121u, 361u}) {
        for (uint32_t first : {0u, 2u, 5u, 14u, 16u, 17u, 24u, 25u}) {
            const unsigned seed = count * 100 + first;
            const auto r = lagValues(count + 1, seed, true);
            const auto weight = lagValues(count + 1, seed + 1);

            auto plain = r, fast = r;
            for (uint32_t k = 0; k < count; ++k)
                plain[k] = std::max(0.0f, plain[k] * weight[k]);
            LagKernels::weigh(fast.data(), weight.data(), count);
            EXPECT_TRUE(sameBits(plain, fast)) << "weigh, " << count;

            if (first <= count) {
                plain = r, fast = r;
                for (int64_t k = count; k >= int64_t(first); --k) {
                    const float s = std::min((plain[k / 2] + plain[(k + 1) / 2]) * 0.125f, 0.5f * plain[k]);
                    if (s > 0.0f)
                        plain[k] -= s;
                }
                LagKernels::subtractHalfLags(fast.data(), first, count);
                EXPECT_TRUE(sameBits(plain, fast)) << "half lags, " << first << " to " << count;
            }

            constexpr float kRise = 0.9f, kFall = 0.05f, kFlush = 1e-30f, kRelax = 0.3f;
            auto plainState = lagValues(count, seed + 2), fastState = plainState;
            auto plainContinuity = lagValues(count, seed + 3), fastContinuity = plainContinuity;
            std::vector<float> plainWeighted(count, -1.0f), fastWeighted(count, -1.0f);
            for (uint32_t k = 0; k < count; ++k) {
                const float x = std::max(r[k], 0.0f);
                plainState[k] += (x - plainState[k]) * (x > plainState[k] ? kRise : kFall);
                if (plainState[k] < kFlush)
                    plainState[k] = 0.0f;
                plainWeighted[k] = plainState[k] * plainContinuity[k];
                plainContinuity[k] += (1.0f - plainContinuity[k]) * kRelax;
            }
            LagKernels::follow(r.data(), fastState.data(), fastContinuity.data(), fastWeighted.data(), count, kRise,
                kFall, kFlush, kRelax);
            EXPECT_TRUE(sameBits(plainState, fastState) && sameBits(plainContinuity, fastContinuity)
                && sameBits(plainWeighted, fastWeighted))
                << "follow, " << count;

            if (first < count)
                for (bool withNaN : {false, true}) {
                    const auto x = lagValues(count, seed + 4, withNaN);
                    EXPECT_EQ(LagKernels::firstLargest(x.data(), first, count),
                        uint32_t(std::max_element(x.begin() + first, x.begin() + count) - x.begin()))
                        << "largest, " << first << " to " << count << (withNaN ? " with NaN" : "");
                }
        }
    }
}

// Halves either side of zero, the float just below a half, and values where the floats' spacing is a half and
// a whole, against the library's rounding.
TEST(LagKernels, NearestWholeRoundsAsTheLibraryDoes)
{
    for (float x : {0.0f, -0.0f, 0.5f, -0.5f, 1.5f, 2.5f, -2.5f, 0.49999997f, -0.49999997f, 127.49f, 127.5f, 3.7f,
             -3.2f, 4194303.5f, 8388607.5f, 8388608.0f, 16777217.0f, 2.0e9f, -2.0e9f})
        EXPECT_EQ(LagKernels::nearestWhole(x), int(std::lround(x))) << x;
}

// Raising and lowering the continuity around a candidate, against the plain loop: centres between lags and
// on them (where the offsets meet zero from both sides), ranges of whole lanes and with a remainder.
TEST(LagKernels, ShapingTheContinuityGivesThePlainLoopsBits)
{
    constexpr int kReach = 36;
    std::vector<float> shape(2 * kReach + 1);
    for (int o = -kReach; o <= kReach; ++o)
        shape[size_t(o + kReach)] = 0.5f * std::cos(float(o) * 0.3926991f) + 0.5f;
    struct Case {
        int first, last;
        float centre, scale;
    };
    for (auto c : {Case{3, 18, 10.37f, 1.2f}, Case{40, 56, 47.0f, 0.73f}, Case{0, 7, 2.5f, 1.5f},
             Case{100, 131, 115.9f, -0.6f}, Case{20, 21, 20.2f, -0.9f}}) {
        for (bool lower : {false, true}) {
            auto plain = lagValues(140, unsigned(c.first) * 7 + lower), fast = plain;
            for (int k = c.first; k < c.last; ++k) {
                const float b = shape[size_t(int(std::trunc(float(k) - c.centre)) + kReach)] * c.scale + 1.0f;
                plain[size_t(k)] = lower ? std::min(plain[size_t(k)], b) : std::max(plain[size_t(k)], b);
            }
            LagKernels::shapeContinuity(fast.data(), c.first, c.last, c.centre, shape.data(), kReach, c.scale, lower);
            EXPECT_TRUE(sameBits(plain, fast)) << c.first << " to " << c.last << (lower ? ", lowered" : ", raised");
        }
    }
}

// The largest value held by several lags, in different lanes and in the tail, and zeros of both signs.
TEST(LagKernels, TheLargestIsItsFirstLagAmongEqualValues)
{
    struct Case {
        std::vector<std::pair<uint32_t, float>> set;
        uint32_t expected;
    };
    const Case cases[] = {
        {{{30, 5.0f}, {12, 5.0f}, {3, 5.0f}}, 3},
        {{{17, 5.0f}, {9, 5.0f}, {33, 6.0f}}, 33},
        {{{36, 5.0f}, {11, 5.0f}}, 11},
        {{{2, 5.0f}, {34, 5.0f}, {35, 7.0f}}, 35},
    };
    for (const auto& c : cases) {
        std::vector<float> x(37, 1.0f);
        for (auto [at, value] : c.set)
            x[at] = value;
        EXPECT_EQ(LagKernels::firstLargest(x.data(), 0, 37), c.expected);
    }
    std::vector<float> zeros(37, -0.0f);
    zeros[20] = 0.0f;
    EXPECT_EQ(LagKernels::firstLargest(zeros.data(), 0, 37), 0u) << "-0 and +0 are equal";
}

// The sums that compare the newest stretch with an earlier one and its neighbours, against the plain loops in
// the order the kernel states: eight lanes, the lanes added in order, then the rest.
TEST(LagKernels, CorrelatingNearALagGivesThePlainSumsBits)
{
    for (uint32_t count : {0u, 1u, 7u, 8u, 9u, 23u, 72u, 121u, 267u}) {
        const auto x = lagValues(2 * count + 8, count + 7);
        const float* b = x.data() + 1;
        const float* a = x.data() + count + 4;
        float plain[5] = {};
        const auto term = [&](int s, uint32_t i) {
            switch (s) {
            case 0:
                return a[i] * a[i];
            case 1:
                return b[i] * b[i];
            case 2:
                return a[i] * b[ptrdiff_t(i) - 1];
            case 3:
                return a[i] * b[i];
            default:
                return a[i] * b[i + 1];
            }
        };
        const uint32_t whole = count / 8 * 8;
        for (int s = 0; s < 5; ++s) {
            float lanes[8] = {};
            for (uint32_t i = 0; i < whole; ++i)
                lanes[i % 8] += term(s, i);
            for (const float lane : lanes)
                plain[s] += lane;
            for (uint32_t i = whole; i < count; ++i)
                plain[s] += term(s, i);
        }
        float fast[5];
        LagKernels::correlateNear(a, b, count, fast);
        EXPECT_EQ(std::memcmp(plain, fast, sizeof plain), 0) << count;
    }
}

// The onset search's grouped sums, running energies and normalised matches against the loops it ran before, a dot
// product call for each lag: stretches shorter than a lane, of whole lanes and between, lags that reach past the start
// (no match) and stretches of silence (no energy).
TEST(LagKernels, OnsetMatchesGiveThePlainLoopsBits)
{
    for (uint32_t groups : {0u, 1u, 3u, 4u, 5u, 17u, 48u}) {
        auto x = lagValues(4 * groups, groups + 31);
        std::vector<float> plain(groups), fast(groups);
        for (uint32_t g = 0; g < groups; ++g) {
            float sum = 0.0f;
            for (uint32_t k = 0; k < 4; ++k)
                sum += x[4 * g + k];
            plain[g] = sum;
        }
        LagKernels::groupSums(x.data(), groups, fast.data());
        EXPECT_TRUE(sameBits(plain, fast)) << groups << " groups";
    }

    // Lengths that grow with the lag, and lengths that rest on a shortest stretch over the short lags (as the
    // onset search's do), which lags of one length compare side by side.
    for (auto [end, plateau] : {std::pair{20, 0}, {75, 0}, {194, 0}, {20, 9}, {75, 9}, {194, 36}}) {
        auto x = lagValues(size_t(end), unsigned(end + plateau));
        // Stretches of silence, whose matches have no energy to be normalised by: the newest stretch's
        // match at some lags is made with one of them.
        std::fill(x.begin() + end / 4, x.begin() + end / 2, 0.0f);
        if (plateau > 0 && end > 2 * plateau + 14)
            std::fill(x.end() - plateau - 14, x.end() - plateau, 0.0f);
        std::vector<double> energy(size_t(end) + 1, 0.0);
        for (int i = 0; i < end; ++i)
            energy[size_t(i) + 1] = energy[size_t(i)] + double(x[size_t(i)]) * double(x[size_t(i)]);
        std::vector<double> running(energy.size(), -1.0);
        LagKernels::runningEnergy(x.data(), uint32_t(end), running.data());
        EXPECT_EQ(std::memcmp(energy.data(), running.data(), energy.size() * sizeof(double)), 0) << end << " samples";
        const int last = end - 2;
        std::vector<int> lengths(size_t(last) + 1);
        for (int tau = 0; tau <= last; ++tau)
            lengths[size_t(tau)] = std::max({2, plateau, std::min(end / 2, 3 + tau * 3 / 5)});
        std::vector<float> plain(size_t(last) + 1, -1.0f), fast = plain;
        for (int tau = 1; tau <= last; ++tau) {
            const int n = lengths[size_t(tau)];
            float& m = plain[size_t(tau)];
            m = 0.0f;
            if (n + tau > end)
                continue;
            const double a = energy[size_t(end)] - energy[size_t(end - n)];
            const double b = energy[size_t(end - tau)] - energy[size_t(end - n - tau)];
            if (a > 0.0 && b > 0.0)
                m = float(double(IPP::DotProduct(uint32_t(n), x.data() + (end - n), x.data() + (end - n - tau)))
                    / std::sqrt(a * b));
        }
        LagKernels::normalisedMatches(x.data(), energy.data(), end, lengths.data(), 1, last, fast.data());
        EXPECT_TRUE(sameBits(plain, fast)) << end << " samples, stretches of at least " << plateau;
    }
}

// The current period's climb sums afresh only what a step makes new and carries the rest: after any walk of
// steps either way, the five sums are the ones correlateNear gives at the lag reached, to the bit.
TEST(LagKernels, ASteppedCorrelationCarriesTheSumsAFreshOneGives)
{
    for (uint32_t count : {1u, 7u, 8u, 9u, 23u, 72u, 121u}) {
        const auto x = lagValues(3 * count + 40, count + 11);
        const float* a = x.data() + x.size() - count;
        for (const char* walk : {"+++", "---", "+-+-", "++--+", "-+++--"}) {
            int tau = int(count) + 16;
            float carried[5];
            LagKernels::correlateNear(a, a - tau, count, carried);
            for (const char* step = walk; *step; ++step) {
                if (*step == '+') {
                    ++tau;
                    carried[4] = carried[3];
                    carried[3] = carried[2];
                    LagKernels::correlateStep(a, a - tau, count, -1, carried[1], carried[2]);
                } else {
                    --tau;
                    carried[2] = carried[3];
                    carried[3] = carried[4];
                    LagKernels::correlateStep(a, a - tau, count, 1, carried[1], carried[4]);
                }
                float fresh[5];
                LagKernels::correlateNear(a, a - tau, count, fresh);
                EXPECT_EQ(std::memcmp(carried, fresh, sizeof fresh), 0)
                    << count << " samples, " << walk << " to step " << (step - walk);
            }
        }
    }
}

// Clearing a peak's lobe against the plain loop that clears as it goes: peaks at both ends of the lags, at
// lag 1 (whose lower side is left alone), on slopes that keep falling to the ends, and among NaN and ties.
TEST(LagKernels, ClearingALobeGivesThePlainLoopsBits)
{
    const auto plainClear = [](std::vector<float> x, int centre, int top) {
        if (centre != 1)
            for (int k = centre; k >= 2; --k) {
                if (k > centre - 5 || x[size_t(k)] > x[size_t(k - 1)])
                    x[size_t(k)] = 0.0f;
                else
                    break;
            }
        for (int j = centre + 1; j < top; ++j) {
            if (j < centre + 6 || x[size_t(j - 1)] > x[size_t(j)])
                x[size_t(j - 1)] = 0.0f;
            else
                break;
        }
        return x;
    };
    for (int top : {2, 3, 8, 40, 121}) {
        // A hill around each centre on random values, a hill that falls to both ends, and plain random values.
        for (int shape = 0; shape < 3; ++shape)
            for (int centre = 0; centre < top; ++centre)
                for (bool withNaN : {false, true}) {
                    auto x = lagValues(size_t(top), unsigned(top * 1000 + centre * 10 + shape), withNaN);
                    if (shape < 2) {
                        const int reach = shape == 0 ? 7 : top;
                        for (int k = std::max(0, centre - reach); k < std::min(top, centre + reach); ++k)
                            x[size_t(k)] = 10.0f - float(std::abs(k - centre)) * 0.125f;
                    }
                    auto fast = x;
                    LagKernels::clearLobe(fast.data(), centre, top);
                    EXPECT_TRUE(sameBits(plainClear(x, centre, top), fast))
                        << "centre " << centre << " of " << top << ", shape " << shape << (withNaN ? ", NaN" : "");
                }
    }
}

// Where a fall ends, up and down, against the plain loops: falls that stop in every lane of a block of eight
// and in the lags left over, falls that run to the end, and NaN, which ends a fall.
TEST(LagKernels, AFallEndsWhereThePlainLoopSaysEitherWay)
{
    for (int length : {1, 2, 8, 9, 16, 17, 40, 121})
        for (int stop = 0; stop <= length; ++stop)
            for (bool withNaN : {false, true}) {
                auto x = lagValues(size_t(length) + 1, unsigned(length * 100 + stop), withNaN);
                // Falling from the start up to `stop` (and, read backwards, rising to it), as it lies after.
                auto down = x;
                for (int k = 0; k <= std::min(stop, length); ++k) {
                    x[size_t(k)] = 100.0f - float(k);
                    down[size_t(k)] = float(k) - 100.0f;
                }
                for (int from = 0; from <= length; from += 3) {
                    int plain = from;
                    while (plain < length && x[size_t(plain)] > x[size_t(plain + 1)])
                        ++plain;
                    EXPECT_EQ(LagKernels::fallEnd(x.data(), from, length), plain)
                        << "up from " << from << " of " << length << ", stop " << stop;
                }
                for (int first = 1; first <= 3; ++first)
                    for (int from = first - 1; from <= length; from += 2) {
                        int plain = from;
                        while (plain >= first && down[size_t(plain)] > down[size_t(plain - 1)])
                            --plain;
                        EXPECT_EQ(LagKernels::fallBackEnd(down.data(), from, first), plain)
                            << "down from " << from << " to " << first << ", stop " << stop;
                    }
            }
}
