/*
 * Drives one-pole followers, sliding windows, running sums, a Kaiser window and a history buffer
 * with small signals, and compares the results with closed forms or with a direct sum over past
 * inputs. The processing objects carry state between calls, so statement order inside a test
 * matters: many expectations rest on what earlier calls left behind. Exact equality is asked where
 * the arithmetic should be bit-identical, and a tolerance where rounding builds up. Each test
 * creates its own objects and can run alone.
 */
#include "dsp/blocks/DataTailT.h"
#include "dsp/blocks/EnvelopeFollower.h"
#include "dsp/blocks/Enveloper.h"
#include "dsp/blocks/KaiserWindow.h"
#include "dsp/blocks/PeakDecayFollower.h"
#include "dsp/blocks/RmsFollower.h"
#include "dsp/blocks/RunningAverages.h"
#include "dsp/blocks/SmoothExp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

namespace {

TEST(TimeConstant, FollowsTheOnePoleRule)
{
    // A time of zero or less gives coefficient 1, with which a one-pole step lands on its input at
    // once.
    EXPECT_EQ(DSP::TimeConstantCoefficient(0.0f, 48000.0f), 1.0f);
    EXPECT_EQ(DSP::TimeConstantCoefficient(-1.0f, 48000.0f), 1.0f);
    // 0.01 s at 48 kHz is 480 samples, so the coefficient is 1 - exp(-1/480), about 0.00208.
    EXPECT_FLOAT_EQ(DSP::TimeConstantCoefficient(0.01f, 48000.0f), float(1 - std::exp(-1.0 / 480.0)));
    EXPECT_FLOAT_EQ(DSP::TimeConstantCoefficientMs(10.0f, 48000.0f), float(1 - std::exp(-1.0 / 480.0)));
}

TEST(RmsFollower, ReadsOneForAFullScaleSineAndPeaksWithoutSmoothing)
{
    DSP::RmsFollower follower;
    follower.Configure(48000.0f, 0.0f);
    // The sqrt(2) scale makes a full-scale sine, whose RMS is 1/sqrt(2), read 1; a lone -0.5
    // without smoothing therefore reads about 0.707.
    EXPECT_FLOAT_EQ(follower.Process(-0.5f), 0.5f * 1.41421354f);

    follower.Configure(48000.0f, 0.05f);
    double sum = 0;
    const int period = 48; // 1 kHz
    for (int i = 0; i < 48000; ++i) {
        const float out = follower.Process(static_cast<float>(std::sin(2 * M_PI * i / period)));
        // Averaging exactly one period at the end cancels the ripple that the squared sine leaves
        // at twice its frequency.
        if (i >= 48000 - period)
            sum += out;
    }
    EXPECT_NEAR(sum / period, 1.0, 0.01);
    follower.Reset();
    EXPECT_EQ(follower.GetOutput(), 0.0f);
    // With a tolerance of zero this is an exact comparison: silence after a reset must give 0.
    EXPECT_NEAR(follower.Process(0.0f), 0.0f, 0.0f);
}

TEST(PeakDecayFollower, HoldsThePeakOverChannelsAndDecaysToTheGivenLevel)
{
    DSP::PeakDecayFollower follower(2);
    std::vector<float> left(61, 0.0f), right(61, 0.0f), out(61);
    left[0] = 0.5f;
    right[0] = -1.0f;
    const float* inputs[] = {left.data(), right.data()};
    follower.Process(2, inputs, out.data());
    // The channels are combined by largest magnitude, so -1.0 on the right wins over 0.5 on the
    // left.
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 0.0f) << "without a decay the output is the plain peak";

    follower.Reset();
    follower.SetDecay(1000.0f, 0.05f, 0.03f);
    const float decay = follower.GetDecay();
    follower.SetDecay(1000.0f, 0.05f, 1.5f);
    EXPECT_EQ(follower.GetDecay(), decay) << "a level above 1 keeps the decay";
    follower.Process(61, inputs, out.data());
    // 0.05 s at 1000 Hz is 50 samples, so the level after the peak at index 0 is 0.03^(i/50);
    // halfway, at 25, that is sqrt(0.03), about 0.173.
    EXPECT_NEAR(out[50], 0.03f, 1e-5f) << "falls to 0.03 in 0.05 s";
    EXPECT_NEAR(out[25], std::sqrt(0.03f), 1e-5f);
}

TEST(SlidingWindowSmoother, ImpulseResponseIsTheHannWeights)
{
    // The window spans 2b + 1 samples: 1, 7 and 21 here. Running for three windows also checks
    // that the response returns to zero after n samples. The weights sum to 1 for n above 1, but
    // for n = 1 the formula would give 1 - cos(pi) = 2, hence the separate case.
    for (uint32_t b : {0u, 3u, 10u}) {
        const uint32_t n = 2 * b + 1;
        DSP::SlidingWindowSmoother smoother(b, 0.0f);
        for (uint32_t k = 0; k < 3 * n; ++k) {
            const float out = smoother.update(k == 0 ? 1.0f : 0.0f);
            // A window of one sample passes its input.
            const double hann = b == 0 ? 1.0 : (1 - std::cos(2 * M_PI * (k + 0.5) / n)) / n;
            const double expected = k < n ? hann : 0.0;
            ASSERT_NEAR(out, expected, 1e-6) << "b " << b << " sample " << k;
        }
    }
    DSP::SlidingWindowSmoother seven(3, 0.0f);
    EXPECT_NEAR(seven.update(1.0f), 0.0141f, 1e-4f);
    EXPECT_NEAR(seven.update(0.0f), 0.1111f, 1e-4f);
    EXPECT_NEAR(seven.update(0.0f), 0.2319f, 1e-4f);
    // The fourth sample is the centre of the seven: (1 - cos(pi)) / 7 = 2/7.
    EXPECT_NEAR(seven.update(0.0f), 0.2857f, 1e-4f);
}

TEST(SlidingWindowSmoother, StartsFromItsInitialValueAndReprimesOnlyAfterUpdates)
{
    DSP::SlidingWindowSmoother smoother(2, 0.75f);
    EXPECT_TRUE(smoother.atRest());
    // Twelve updates take the five-sample window through more than two full turns, so a wrong
    // starting sum or phase would show.
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(smoother.update(0.75f), 0.75f, 1e-6f) << i;
    smoother.update(5.0f);
    EXPECT_FALSE(smoother.atRest());
    smoother.reset();
    EXPECT_TRUE(smoother.atRest());
    // A second reset with no update in between must leave the primed window as it is.
    smoother.reset();
    EXPECT_NEAR(smoother.update(0.75f), 0.75f, 1e-6f) << "the window holds the initial value again";
}

// Compares the recursive smoother with a direct Hann-weighted sum of the last nine inputs, where j
// = 0 is the newest. The direct sum is rebuilt for each checked sample and so carries no error
// forward.
template <typename T> void expectNoDrift(T tolerance)
{
    const uint32_t b = 4, n = 2 * b + 1;
    DSP::SlidingWindowSmootherT<T> smoother(b, T(0));
    std::mt19937 generator(5);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<T> input;
    for (int i = 0; i < 200000; ++i) {
        input.push_back(static_cast<T>(dist(generator)));
        const T out = smoother.update(input.back());
        // Checking starts only after some 21000 windows, when rounding errors that accumulate
        // would have had time to grow.
        if (i > 190000) {
            double expected = 0;
            for (uint32_t j = 0; j < n; ++j)
                expected += (1 - std::cos(M_PI * (2 * j + 1) / n)) * input[input.size() - 1 - j];
            ASSERT_NEAR(out, expected / n, tolerance) << i;
        }
    }
}

TEST(SlidingWindowSmoother, DoesNotDriftOverManyWindows)
{
    expectNoDrift<float>(2e-6f);
    expectNoDrift<double>(1e-14);
}

TEST(RunningSum, SumsTheWindowWithFallingWeights)
{
    RunningSum<double> pass;
    // Length 0 turns the sum into a pass-through.
    pass.reset(0, 0.0, 0.999);
    EXPECT_EQ(pass.update(3.5), 3.5);

    const uint32_t n = 100;
    RunningSum<double> sum;
    sum.reset(n, 2.0, 0.999);
    // The newest sample has weight 1 and each older one is scaled by 1 - k, chosen so that a full
    // window of n steps multiplies to 0.999.
    const double k = 1 - std::pow(0.999, 1.0 / n);
    // The window is primed with 2.0, so feeding 2.0 gives the full geometric series, about 199.9
    // rather than 200.
    EXPECT_NEAR(sum.update(2.0), 2.0 * (1 - std::pow(1 - k, n)) / k, 1e-9);

    RunningSums<double> bank;
    bank.configure(3, n, 0.0, 0.999);
    std::vector<double> x;
    double out = 0;
    for (int i = 0; i < 1000; ++i) {
        x.push_back(std::fmod(i * 0.37, 1.0));
        out = bank.elements[1].update(x.back());
    }
    double expected = 0;
    for (uint32_t j = 0; j < n; ++j)
        expected += std::pow(1 - k, j) * x[x.size() - 1 - j];
    EXPECT_NEAR(out, expected, 1e-9);
}

TEST(RunningExps, AZeroTimeConstantFollowsTheInput)
{
    RunningExps<float> bank;
    bank.configure(4, 0.0f, 48000.0f, 0.25f);
    ASSERT_EQ(bank.elements.size(), 4u);
    EXPECT_EQ(bank.elements[3].value, 0.25f);
    EXPECT_EQ(bank.elements[3].update(0.9f), 0.9f);
    // 0.01 s at 100 Hz is one sample, so a step from 0 to 1 reaches 1 - exp(-1), about 0.632.
    bank.configure(1, 0.01f, 100.0f, 0.0f);
    EXPECT_NEAR(bank.elements[0].update(1.0f), 1 - std::exp(-1.0), 1e-6);
}

TEST(Enveloper, ASteadySineGivesItsAmplitude)
{
    // At 8 kHz a period has only six samples, and these miss the crest: the largest is 0.7 * 0.866
    // = 0.606. Reading 0.7 there takes more than picking the sample peak.
    for (double hz : {200.0, 1000.0, 8000.0}) {
        DSP::Enveloper envelope;
        envelope.Create();
        float out = 0;
        float lowest = 1, highest = 0;
        for (int i = 0; i < 48000; ++i) {
            out = envelope.Process(static_cast<float>(0.7 * std::sin(2 * M_PI * hz * i / 48000)));
            // The first half second is left for settling; bounding both extremes afterwards limits
            // the ripple as well as the level.
            if (i > 24000) {
                lowest = std::min(lowest, out);
                highest = std::max(highest, out);
            }
        }
        EXPECT_NEAR(lowest, 0.7f, 0.01f) << hz;
        EXPECT_NEAR(highest, 0.7f, 0.01f) << hz;

        DSP::Enveloper copy(envelope);
        copy.Reset();
        EXPECT_EQ(copy.Process(0.0f), 0.0f);
        EXPECT_GT(envelope.Process(0.0f), 0.1f) << "a copy has its own state";
    }
}

TEST(EnvelopeFollower, AttacksHoldsAndReleases)
{
    DSP::EnvelopeFollower follower;
    follower.Configure(1000.0f, 0.0f, 1.0f, 2.0f);
    // Times are in milliseconds, so a 2 ms hold at 1000 Hz is two samples.
    EXPECT_EQ(follower.GetHoldLength(), 2u);
    std::vector<float> x = {-0.5f, 0.0f, 0.0f, 0.0f, 0.0f};
    follower.Process(5, x.data());
    // A 1 ms release is one sample here, so r is about 0.632 and the two released samples are
    // about 0.184 and 0.068.
    const float r = float(1 - std::exp(-1.0));
    EXPECT_EQ(x[0], 0.5f) << "a zero attack jumps to the peak";
    EXPECT_EQ(x[1], 0.5f);
    EXPECT_EQ(x[2], 0.5f);
    EXPECT_FLOAT_EQ(x[3], 0.5f - 0.5f * r);
    EXPECT_FLOAT_EQ(x[4], (0.5f - 0.5f * r) * (1 - r));

    follower.SetHold(0.0f);
    follower.Reset();
    std::vector<float> y = {1.0f, 0.0f};
    follower.Process(2, y.data());
    EXPECT_FLOAT_EQ(y[1], 1.0f - r) << "without hold the release starts at once";
}

// Holds long and short, peaks that rise within a hold and signed zeros, in calls of every size, against
// the follower worked sample by sample from its definition.
TEST(EnvelopeFollower, HoldsAndRisesAsItsDefinitionSaysInCallsOfAnySize)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-1.0f, 1.0f);
    std::vector<float> x(300);
    // The growing amplitude makes new peaks arrive during a hold; the drop to 0.2 then lets hold
    // and release run.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = spread(random) * (i < 150 ? float(i) / 150.0f : 0.2f);
    x[20] = -0.0f;
    x[21] = 0.0f;
    constexpr float kRate = 1000.0f;
    for (float holdMs : {0.0f, 3.0f, 17.0f, 120.0f}) {
        const float attack = DSP::TimeConstantCoefficientMs(2.0f, kRate);
        const float release = DSP::TimeConstantCoefficientMs(30.0f, kRate);
        // At 1000 Hz one millisecond is one sample, so the hold in samples equals holdMs.
        const auto hold = uint32_t(std::lround(holdMs));
        std::vector<float> expected(x.size());
        float value = 0.0f;
        uint32_t counter = hold;
        for (size_t i = 0; i < x.size(); ++i) {
            const float d = std::fabs(x[i]) - value;
            // Only a strictly higher level attacks and rearms the hold; an equal level uses up
            // hold time.
            if (d > 0.0f) {
                value += d * attack;
                counter = hold;
            } else if (counter != 0) {
                --counter;
            } else {
                value += d * release;
            }
            expected[i] = value;
        }
        for (uint32_t chunk : {1u, 3u, 4u, 9u, 64u, 300u}) {
            auto out = x;
            DSP::EnvelopeFollower follower;
            follower.Configure(kRate, 2.0f, 30.0f, holdMs);
            for (uint32_t done = 0; done < out.size(); done += chunk)
                follower.Process(std::min(chunk, uint32_t(out.size()) - done), out.data() + done);
            // The byte comparison also tells -0 from +0 and catches last-bit differences, so
            // reordering the follower's arithmetic can fail here even if the result is
            // mathematically equal.
            EXPECT_EQ(0, std::memcmp(out.data(), expected.data(), out.size() * sizeof(float)))
                << "hold " << holdMs << " ms, calls of " << chunk;
            EXPECT_EQ(follower.GetValue(), expected.back());
        }
    }
}

TEST(KaiserWindow, NormalisesByMeanOrRmsAndMatchesTheBesselRatio)
{
    // With beta 0 all weights are 1, so mean and RMS are already 1 and no normalisation changes
    // the data.
    for (auto mode :
        {DSP::KaiserNormalisation::UnitRms, DSP::KaiserNormalisation::UnitMean, DSP::KaiserNormalisation::None}) {
        std::vector<float> flat = {0.5f, -1.0f, 2.0f, 3.0f, 4.0f};
        DSP::KaiserWindow(flat.data(), 5, mode, 0.0);
        EXPECT_EQ(flat, (std::vector<float>{0.5f, -1.0f, 2.0f, 3.0f, 4.0f})) << "beta 0 leaves the samples";
    }
    // Even and odd lengths differ at the centre: 17 has a sample at the peak, while 16 has its
    // peak between two samples.
    for (uint32_t n : {16u, 17u}) {
        std::vector<float> raw(n, 1.0f), mean(n, 1.0f), rms(n, 1.0f);
        DSP::KaiserWindow(raw.data(), n, DSP::KaiserNormalisation::None, 12.0);
        DSP::KaiserWindow(mean.data(), n, DSP::KaiserNormalisation::UnitMean, 12.0);
        DSP::KaiserWindow(rms.data(), n, DSP::KaiserNormalisation::UnitRms, 12.0);
        const double m = (n - 1) / 2.0;
        double squares = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const double t = (i - m) / m;
            const double expected = std::cyl_bessel_i(0.0, 12.0 * std::sqrt(1 - t * t)) / std::cyl_bessel_i(0.0, 12.0);
            // The tolerance is relative down to 1e-3 and fixed at 1e-9 below that, since the edge
            // weights are only about 5e-5.
            EXPECT_NEAR(raw[i], expected, 1e-6 * std::max(expected, 1e-3)) << n << " " << i;
            squares += double(rms[i]) * rms[i];
        }
        EXPECT_NEAR(std::accumulate(mean.begin(), mean.end(), 0.0) / n, 1.0, 1e-6);
        EXPECT_NEAR(squares / n, 1.0, 1e-6);
    }
    // I0 grows from 1 to over 100000 across these points, so the ratio checks relative error.
    for (double x : {0.0, 0.5, 3.0, 8.0, 12.0, 14.0})
        EXPECT_NEAR(DSP::BesselI0(x) / std::cyl_bessel_i(0.0, x), 1.0, 1e-13) << x;
}

TEST(SmoothExp, SettlesToItsValueOrLatchesTheNextInput)
{
    DSP::SmoothExp<float, DSP::DenormalPolicy_Unsigned, DSP::SettlePolicy_Value> level;
    EXPECT_EQ(level.Step(0.5f), 0.5f) << "made with coefficient 1";
    level.SetCoefficient(0.25f);
    // One step moves a quarter of the way: 0.5 + 0.25 * (1.5 - 0.5) = 0.75.
    EXPECT_EQ(level.Step(1.5f), 0.75f);
    level.SetSettleValue(1.0f);
    level.Settle();
    EXPECT_EQ(level.GetValue(), 1.0f);
    level.SetValue(1e-39f);
    // Coefficient 0 would otherwise keep the state, so reading 0 shows that 1e-39, below the
    // smallest normal float, was flushed.
    level.SetCoefficient(0.0f);
    EXPECT_EQ(level.Step(0.0f), 0.0f) << "denormals are flushed";

    DSP::SmoothExp<float, DSP::DenormalPolicy_Signed, DSP::SettlePolicy_Latch> smoother;
    smoother.SetCoefficient(0.5f);
    EXPECT_EQ(smoother.Step(-2.0f), -2.0f) << "the first input becomes the state";
    EXPECT_EQ(smoother.Step(0.0f), -1.0f);
    smoother.Settle();
    // Settling arms the latch again: 4 is taken whole, where a normal step from -1 would give 1.5.
    EXPECT_EQ(smoother.Step(4.0f), 4.0f);
}

TEST(SmoothExpParam, SnapsUntilProcessingThenRampsOntoTheTarget)
{
    DSP::SmoothExpParam<float, DSP::DenormalPolicy_Signed> gain;
    gain.SetTarget(2.0f);
    EXPECT_EQ(gain.GetCurrent(), 2.0f);
    // Until this call a new target is taken at once; afterwards each sample covers half the
    // remaining distance.
    gain.SetSnap(false);
    gain.SetCoefficient(0.5f);
    gain.SetTarget(1.0f);
    std::vector<float> ramp(3);
    gain.Render(3, ramp.data());
    EXPECT_EQ(ramp, (std::vector<float>{1.5f, 1.25f, 1.125f}));
    for (int i = 0; i < 100; ++i)
        gain.Next();
    EXPECT_EQ(gain.GetCurrent(), 1.0f) << "lands exactly once no progress is left";
}

TEST(DataTailT, ANewLengthKeepsTheHistoryAndClearsTheRest)
{
    DSP::DataTailT<float> tail(2, 4);
    tail.Configure(2, 7, 4, 3, true);
    EXPECT_EQ(tail.fill, 3);
    // Values differ by channel and position, 1 to 7 and 11 to 17, so mixed-up channels or offsets
    // would show.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 7; ++i)
            tail.channelData[c][i] = float(10 * c + i + 1);
    tail.fill = 6;

    const DSP::DataTailT<float> copy(tail);
    EXPECT_EQ(copy.fill, 6);
    EXPECT_EQ(copy.channelData[1][6], 17.0f);

    tail.SetLength(5);
    // The new length puts fill back from 6 to 3; the first three samples survive and the rest of
    // the storage is zeroed.
    EXPECT_EQ(tail.fill, 3);
    EXPECT_EQ(tail.tag, 7u);
    EXPECT_EQ(tail.storage[1], (std::vector<float>{11, 12, 13, 0, 0, 0, 0, 0}));

    DSP::DataTailT<float> plain(1, 4);
    plain.channelData[0][0] = 5.0f;
    plain.SetLength(0);
    EXPECT_EQ(plain.length, 1) << "never shrinks to nothing";
    EXPECT_EQ(plain.storage[0], (std::vector<float>{0}));
}

} // namespace
