#include "dsp/blocks/Resampler.h"
#include "dsp/blocks/AllpassUpsampler3.h"
#include "dsp/blocks/ResampleInt.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <numeric>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

std::vector<float> periodicSine(uint32_t length, double cycles)
{
    std::vector<float> x(length);
    for (uint32_t n = 0; n < length; ++n)
        x[n] = static_cast<float>(std::sin(2.0 * kPi * cycles * n / length));
    return x;
}

DSP::Resampler makeResampler(int32_t phases, float crossings, float rateIn = 1.0f, float rateOut = 1.0f)
{
    DSP::Resampler r;
    r.phaseCount = phases;
    r.Init(false, crossings, rateIn, rateOut);
    return r;
}

} // namespace

TEST(ResampleBuffer, EqualRatesCopyAndOtherRatesScaleTheLength)
{
    const auto x = periodicSine(1000, 3.0);
    std::vector<float> out;
    DSP::ResampleBuffer(48000, 48000, 1000, x.data(), out);
    EXPECT_EQ(out, x);

    std::vector<float> second(44100, 0.0f);
    DSP::ResampleBuffer(44100, 48000, 44100, second.data(), out);
    EXPECT_EQ(out.size(), 48000u);
}

TEST(ResampleBuffer, ConvertsASineToTheSameFrequencyAtTheNewRate)
{
    const uint32_t n = 4410;
    std::vector<float> x(n);
    for (uint32_t i = 0; i < n; ++i)
        x[i] = static_cast<float>(std::sin(2.0 * kPi * 1000.0 * i / 44100.0));
    std::vector<float> out;
    DSP::ResampleBuffer(44100, 48000, n, x.data(), out);
    ASSERT_EQ(out.size(), 4800u);
    double worst = 0.0;
    for (uint32_t i = 200; i < 4600; ++i)
        worst = std::max(worst, std::abs(out[i] - std::sin(2.0 * kPi * 1000.0 * i / 48000.0)));
    EXPECT_LT(worst, 1e-3);
}

TEST(ResampleBuffer, TreatsTheSignalAsSilenceBeyondBothEnds)
{
    // An onset at the very first sample must not come back at the end of the converted signal.
    for (auto [rateIn, rateOut] : {std::pair{44100u, 96000u}, {96000u, 44100u}, {48000u, 44100u}}) {
        std::vector<float> x(2000, 0.0f);
        x[0] = 1.0f;
        std::vector<float> out;
        DSP::ResampleBuffer(rateIn, rateOut, 2000, x.data(), out);
        ASSERT_GT(out.size(), 200u);
        EXPECT_GT(std::abs(out[0]), 0.4f) << rateIn << " to " << rateOut;
        float tail = 0.0f;
        for (size_t i = out.size() - 100; i < out.size(); ++i)
            tail = std::max(tail, std::abs(out[i]));
        EXPECT_LT(tail, 1e-6f) << rateIn << " to " << rateOut;
    }
}

TEST(Resampler, TableSizesFollowPhasesCrossingsAndRatio)
{
    const auto r = makeResampler(8, 2.0f);
    const auto& table = r.GetTable();
    ASSERT_EQ(table.GetBranches().size(), 9u);
    size_t taps = 0;
    for (uint32_t phase = 0; phase < 8; ++phase)
        taps += table.GetBranch(phase).taps.size();
    EXPECT_EQ(taps, 33u);
    EXPECT_EQ(table.GetReachBefore(), 2);
    EXPECT_EQ(table.GetReachAfter(), DSP::PolyphaseTable::ReachAfter(8, 33));
    // The extra branch is phase 0 one sample later.
    EXPECT_EQ(table.GetBranch(8).taps, table.GetBranch(0).taps);
    EXPECT_EQ(table.GetBranch(8).offset, table.GetBranch(0).offset - 1);

    // Downsampling by 2 doubles the prototype (the cutoff follows the slower rate).
    const auto down = makeResampler(8, 2.0f, 2.0f, 1.0f);
    size_t downTaps = 0;
    for (uint32_t phase = 0; phase < 8; ++phase)
        downTaps += down.GetTable().GetBranch(phase).taps.size();
    EXPECT_EQ(downTaps, 65u);
}

TEST(Resampler, RecurrenceMatchesDirectSinesOverAQuarterMillionTaps)
{
    DSP::Resampler direct;
    direct.phaseCount = 8192;
    direct.Init(true, 16.0f, 44100.0f, 48000.0f);
    const auto recurrent = makeResampler(8192, 16.0f, 44100.0f, 48000.0f);
    const auto& a = direct.GetTable().GetBranches();
    const auto& b = recurrent.GetTable().GetBranches();
    ASSERT_EQ(a.size(), b.size());
    size_t total = 0;
    double worst = 0.0;
    for (size_t phase = 0; phase < a.size(); ++phase) {
        ASSERT_EQ(a[phase].taps.size(), b[phase].taps.size());
        total += phase < 8192 ? a[phase].taps.size() : 0;
        for (size_t j = 0; j < a[phase].taps.size(); ++j)
            worst = std::max(worst, static_cast<double>(std::abs(a[phase].taps[j] - b[phase].taps[j])));
    }
    EXPECT_EQ(total, 262145u);
    EXPECT_LT(worst, 1e-6);
}

TEST(Resampler, UsesTheNearestPhaseWithoutInterpolating)
{
    const auto r = makeResampler(8, 8.0f);
    const auto x = periodicSine(64, 3.0);
    // Half a phase below a sample still rounds to that sample's phase 0.
    EXPECT_EQ(r.InterpolateAt(x.data(), 64, 20.0 - 0.5 / 8), r.InterpolateAt(x.data(), 64, 20.0));
    EXPECT_EQ(r.InterpolateAt(x.data(), 64, 20.0 - 0.5 / 8 + 0.124), r.InterpolateAt(x.data(), 64, 20.0));
    EXPECT_NE(r.InterpolateAt(x.data(), 64, 20.0 - 0.5 / 8 - 1e-6), r.InterpolateAt(x.data(), 64, 20.0));
    EXPECT_NEAR(r.InterpolateAt(x.data(), 64, 20.0), x[20], 1e-4);
}

TEST(Resampler, ARunOfReadsGivesEachSingleReadExactly)
{
    // Runs inside the buffer, across its end (where the taps wrap), of lengths that leave a remainder
    // after the groups of four, long runs, a run that lands on the buffer's end exactly in the middle of
    // a group, one that stands still, and runs in a buffer shorter than the taps, where no read fits.
    // Runs at step 1, which go eight reads at a time where the eight share a branch: long ones inside,
    // one across the end, and one whose phase steps down where its positions pass 64 and lose their
    // last bit (half a phase below a phase's edge, less a unit of the last place).
    const auto r = makeResampler(64, 8.0f);
    const auto x = periodicSine(256, 5.0);
    struct Case {
        uint32_t length;
        double start, step;
        uint32_t count;
    };
    const Case cases[] = {{256, 20.3, 0.77, 37}, {256, 230.1, 1.31, 29}, {256, 255.9, 1.0, 6}, {256, 3.0, 2.5, 3},
        {256, 10.7, 1.6, 150}, {256, 0.0, 0.93, 256}, {256, 250.0, 1.0, 12}, {256, 249.5, 0.5, 16},
        {256, 100.4, 0.0, 9}, {12, 0.3, 0.7, 11}, {12, 5.0, 1.0, 8}, {256, 20.37, 1.0, 203}, {256, 9.0, 1.0, 64},
        {256, 200.37, 1.0, 120}, {256, 60.0 + 15.5 / 64.0 - std::ldexp(1.0, -47), 1.0, 40}};
    const auto expectSingleReads = [&](const Case& c, const float* run, const char* how) {
        for (uint32_t k = 0; k < c.count; ++k) {
            double p = c.start + k * c.step;
            if (p >= c.length)
                p -= c.length;
            ASSERT_EQ(run[k], r.InterpolateAt(x.data(), c.length, p))
                << how << ", " << c.length << " long, from " << c.start << ", read " << k;
        }
    };
    for (const Case& c : cases) {
        std::vector<float> run(c.count);
        r.InterpolateRun(x.data(), c.length, c.start, c.step, c.count, run.data());
        expectSingleReads(c, run.data(), "one run");
    }
    // The runs of one buffer's length in one call, each from where the last one's values end; and a call
    // of no runs, which writes nothing.
    for (const uint32_t length : {256u, 12u}) {
        std::vector<DSP::ResamplerRun> runs;
        std::vector<const Case*> from;
        uint32_t total = 0;
        for (const Case& c : cases) {
            if (c.length == length) {
                runs.push_back({c.start, c.step, c.count});
                from.push_back(&c);
                total += c.count;
            }
        }
        std::vector<float> out(total + 1, 7.0f);
        r.InterpolateRuns(x.data(), length, runs.data(), uint32_t(runs.size()), out.data());
        for (size_t q = 0, at = 0; q < runs.size(); at += runs[q++].count)
            expectSingleReads(*from[q], out.data() + at, "runs together");
        EXPECT_EQ(out[total], 7.0f);
        r.InterpolateRuns(x.data(), length, runs.data(), 0, out.data() + total);
        EXPECT_EQ(out[total], 7.0f);
    }
}

// Reads just past the start and up to the end, four at a time with the same branch (whole positions, and
// positions between samples): the ones whose taps all lie inside the buffer are read directly, the others
// wrap and never touch what lies on either side of it. That is NaN here, which even a tap of zero would
// carry into the read.
TEST(Resampler, RunsNearEitherEndWrapInsteadOfReadingOutside)
{
    for (auto [phases, crossings] : {std::pair{256, 8.0f}, {64, 4.0f}}) {
        const auto r = makeResampler(phases, crossings);
        auto storage = periodicSine(258, 3.0);
        storage[0] = std::numeric_limits<float>::quiet_NaN();
        storage[257] = std::numeric_limits<float>::quiet_NaN();
        const float* x = storage.data() + 1;
        std::vector<double> starts;
        for (double start = 0.0; start < 12.0; start += 1.0)
            starts.push_back(start);
        for (double start = 0.3; start < 12.0; start += 1.7)
            starts.push_back(start);
        for (double start = 224.0; start < 256.0; start += 0.01)
            starts.push_back(start);
        for (double start : starts) {
            std::vector<float> run(16);
            r.InterpolateRun(x, 256, start, 1.0, 16, run.data());
            for (uint32_t k = 0; k < 16; ++k)
                ASSERT_EQ(run[k], r.InterpolateAt(x, 256, start + k)) << crossings << " crossings, from " << start;
        }
    }
}

TEST(Resampler, ReadsGatheredFromSeveralBuffersGiveEachSingleReadExactly)
{
    // Runs of reads from two buffers taken together: runs where one read wraps, lies before the start or
    // far beyond the end, dense sweeps up to either end (where the taps of a run just fit or just cross
    // it), whole positions (whose branch has one tap more than its neighbours) and counts that leave
    // reads over, in every alignment. The tables' branches have 16 and 17, 17 and 18, 8 and 9, and 12
    // and 13 taps: whole eights only, eights with one or two over, and eights followed by a four.
    struct Table {
        int32_t phases;
        float crossings, rateIn, rateOut;
    };
    const auto a = periodicSine(512, 3.0);
    const auto b = periodicSine(512, 7.0);
    std::vector<double> positions = {100.25, 300.7, 0.5, 200.0, 511.9, 40.125, -3.5, 256.0, 17.3, 3.0e9, 12.0, 13.5};
    for (double p = -2.0; p < 24.0; p += 0.37)
        positions.push_back(p);
    for (double p = 488.0; p < 512.5; p += 0.29)
        positions.push_back(p);
    for (int whole = 0; whole < 512; whole += 11)
        positions.push_back(whole);
    for (int slot = 0; slot < 4; ++slot)
        for (int q = 0; q < 4; ++q)
            positions.push_back(150.0 + 4 * slot + q + (q == slot ? 0.0 : 0.3));
    // Whole steps across either end at one fraction each, so that a group's reads share one branch.
    for (double fraction : {0.05, 0.2, 0.3, 0.45, 0.6, 0.8, 0.95})
        for (int whole = -16; whole < 16; ++whole)
            positions.push_back((whole < 0 ? 512.0 : 0.0) + whole + fraction);
    for (const Table& t : {Table{256, 8.0f, 1.0f, 1.0f}, Table{256, 8.0f, 48000.0f, 44100.0f},
             Table{64, 4.0f, 1.0f, 1.0f}, Table{256, 6.0f, 1.0f, 1.0f}}) {
        const auto r = makeResampler(t.phases, t.crossings, t.rateIn, t.rateOut);
        for (size_t from : {0, 1, 3}) {
            const size_t count = positions.size() - from;
            std::vector<const float*> buffers(count);
            for (size_t k = 0; k < count; ++k)
                buffers[k] = k % 3 == 1 ? b.data() : a.data();
            std::vector<float> out(count, 0.0f);
            const double* at = positions.data() + from;
            r.InterpolateEach(buffers.data(), 512, at, static_cast<uint32_t>(count), out.data());
            for (size_t k = 0; k < count; ++k)
                ASSERT_EQ(out[k], r.InterpolateAt(buffers[k], 512, at[k]))
                    << t.crossings << " crossings, rate " << t.rateIn << ", read " << k << " at " << at[k];
        }
        // The same reads from copies that repeat each buffer for a guard around it: the reads across
        // the end that then go in groups still give what a wrapped read of the plain buffer gives.
        // A guard is offered only where the taps' order allows it (16 and 17, 8 and 9, 12 and 13 taps).
        const uint32_t guard = r.WrapGuard();
        if (guard == 0)
            continue;
        auto guarded = [guard](const std::vector<float>& x) {
            std::vector<float> copy(x.size() + 2 * guard);
            for (size_t j = 0; j < copy.size(); ++j)
                copy[j] = x[(j + x.size() - guard) % x.size()];
            return copy;
        };
        const auto ga = guarded(a);
        const auto gb = guarded(b);
        const size_t count = positions.size();
        std::vector<const float*> plain(count), buffers(count);
        for (size_t k = 0; k < count; ++k) {
            plain[k] = k % 3 == 1 ? b.data() : a.data();
            buffers[k] = (k % 3 == 1 ? gb.data() : ga.data()) + guard;
        }
        for (uint32_t offered : {guard, guard + 5}) {
            std::vector<float> out(count, 0.0f);
            r.InterpolateEach(buffers.data(), 512, positions.data(), static_cast<uint32_t>(count), out.data(), offered);
            for (size_t k = 0; k < count; ++k)
                ASSERT_EQ(std::bit_cast<uint32_t>(out[k]),
                    std::bit_cast<uint32_t>(r.InterpolateAt(plain[k], 512, positions[k])))
                    << t.crossings << " crossings, guarded read " << k << " at " << positions[k];
        }
    }
}

TEST(Resampler, ReadsACircularBufferAcrossItsEnd)
{
    const auto r = makeResampler(256, 8.0f);
    const uint32_t n = 64;
    const auto x = periodicSine(n, 4.0);
    for (double position : {n - 0.2, -0.3, 0.25, 2.0 * n + 5.5}) {
        const double expected = std::sin(2.0 * kPi * 4.0 * position / n);
        EXPECT_NEAR(r.InterpolateAt(x.data(), n, position), expected, 2e-3) << position;
    }
    float out[4];
    float* outs[1] = {out};
    const float* ins[1] = {x.data()};
    r.Interpolate(ins, 1, n, outs, 0, n - 0.2, 1.0, 4, false);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(out[k], std::sin(2.0 * kPi * 4.0 * (n - 0.2 + k) / n), 2e-3) << k;
}

TEST(Resampler, BlockReadsStayInsideTheBufferAndAgreeWithSingleReads)
{
    // The buffer sits between large sentinels: any read outside it shows up as a huge error.
    const auto r = makeResampler(256, 4.0f);
    const uint32_t n = 48;
    std::vector<float> storage(3 * n, 1.0e6f);
    const auto sine = periodicSine(n, 2.0);
    std::copy(sine.begin(), sine.end(), storage.begin() + n);
    const float* x = storage.data() + n;
    for (uint32_t channels : {1u, 2u}) {
        for (double step : {1.37, 0.61, 2.0 / 3.0, 1.0}) {
            for (double start : {0.0, 3.9, 11.3, n - 12.2, n - 0.7}) {
                const uint32_t count = 40;
                std::vector<float> a(count), b(count);
                float* outs[2] = {a.data(), b.data()};
                const float* ins[2] = {x, x};
                r.Interpolate(ins, channels, n, outs, 0, start, step, count, false);
                double position = start;
                for (uint32_t k = 0; k < count; ++k) {
                    const float expected = r.InterpolateAt(x, n, position);
                    EXPECT_NEAR(a[k], expected, 1e-5) << channels << " " << step << " " << start << " " << k;
                    if (channels == 2) {
                        EXPECT_EQ(a[k], b[k]);
                    }
                    position += step;
                }
            }
        }
    }
}

TEST(Resampler, ASingleReadGivesWhatACountOfOneGives)
{
    const auto r = makeResampler(256, 8.0f);
    const uint32_t n = 64;
    const auto x = periodicSine(n, 3.0);
    const float* ins[1] = {x.data()};
    // Inside, at both edges, past the end, below the start and an exact sample.
    for (double position : {20.3, 0.4, 7.99, n - 3.3, n - 0.1, n + 2.6, 2.0 * n + 0.5, -0.7, 31.0}) {
        float want = -7.0f;
        float* outs[1] = {&want};
        r.Interpolate(ins, 1, n, outs, 0, position, 1.0, 1, false);
        float got = -9.0f;
        r.InterpolateOne(x.data(), n, position, got);
        EXPECT_EQ(got, want) << position;
    }
    float untouched = 5.0f;
    r.InterpolateOne(x.data(), 0, 3.0, untouched);
    EXPECT_EQ(untouched, 5.0f);
}

TEST(Resampler, CopiesWholeSamplesWhenTheStepIsOne)
{
    const auto r = makeResampler(8, 2.0f);
    const std::vector<float> x = {1, 2, 3, 4, 5};
    float out[7] = {};
    float* outs[1] = {out};
    const float* ins[1] = {x.data()};
    r.Interpolate(ins, 1, 5, outs, 1, 2.6, 1.0, 6, true);
    const float expected[7] = {0, 4, 5, 1, 2, 3, 4};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(out[k], expected[k]) << k;
}

TEST(Resampler, ReadsWithoutAllocating)
{
    const auto r = makeResampler(256, 8.0f);
    const auto x = periodicSine(512, 5.0);
    std::vector<float> a(256), b(256);
    float* outs[2] = {a.data(), b.data()};
    const float* ins[2] = {x.data(), x.data()};
    TestSupport::AllocationCounter counter;
    r.Interpolate(ins, 1, 512, outs, 0, 100.3, 0.77, 256, true);
    r.Interpolate(ins, 2, 512, outs, 0, 500.3, 1.3, 256, true);
    EXPECT_EQ(counter.allocations(), 0u);
}

TEST(ResampleInt, DesignsAWindowedSincWithUnityGainAfterStuffing)
{
    DSP::ResampleInt r;
    r.Configure(1, 48000, 64);
    r.Design(4, 1, 48, 9.0f);
    const auto& taps = r.GetTaps();
    ASSERT_EQ(taps.size(), 48u);
    EXPECT_EQ(taps[47], 0.0f);
    EXPECT_NEAR(std::accumulate(taps.begin(), taps.begin() + 47, 0.0), 4.0, 1e-5);
    EXPECT_FLOAT_EQ(r.latency, 23.0f);
    for (size_t i = 0; i < 23; ++i)
        EXPECT_FLOAT_EQ(taps[i], taps[46 - i]) << i;

    // A flat-topped prototype's delay lies between its two peaks.
    const float flat[4] = {0.5f, 1.0f, 1.0f, 0.5f};
    r.SetTaps(2, 1, flat, 4);
    EXPECT_FLOAT_EQ(r.latency, 1.5f);
}

TEST(ResampleInt, UpsamplesASineOntoTheHighRateDelayedByItsLatency)
{
    DSP::ResampleInt r;
    r.Configure(2, 48000, 256);
    r.Design(4, 1, 48, 9.0f);
    const uint32_t frames = 256;
    std::vector<float> left(frames), right(frames, 0.0f), outL(4 * frames), outR(4 * frames);
    for (uint32_t n = 0; n < frames; ++n)
        left[n] = static_cast<float>(std::sin(2.0 * kPi * 1000.0 * n / 48000.0));
    const float* ins[2] = {left.data(), right.data()};
    float* outs[2] = {outL.data(), outR.data()};
    TestSupport::AllocationCounter counter;
    r.Process(ins, frames, outs, 0);
    EXPECT_EQ(counter.allocations(), 0u);
    double worst = 0.0;
    for (uint32_t m = 200; m < 4 * frames; ++m) {
        const double t = (m - static_cast<double>(r.latency)) / 4.0;
        worst = std::max(worst, std::abs(outL[m] - std::sin(2.0 * kPi * 1000.0 * t / 48000.0)));
        EXPECT_EQ(outR[m], 0.0f);
    }
    EXPECT_LT(worst, 0.01);

    // Decimating in place gives the same result, also without allocating.
    DSP::ResampleInt down, reference;
    for (DSP::ResampleInt* r2 : {&down, &reference}) {
        r2->Configure(1, 48000, frames);
        r2->Design(1, 2, 32, 8.0f);
    }
    std::vector<float> inPlace = left, separate(frames / 2);
    const float* refIn[1] = {left.data()};
    float* refOut[1] = {separate.data()};
    reference.Process(refIn, frames, refOut, 0);
    const float* self[1] = {inPlace.data()};
    TestSupport::AllocationCounter inPlaceCounter;
    down.Process(self, frames, nullptr, 0);
    EXPECT_EQ(inPlaceCounter.allocations(), 0u);
    for (uint32_t n = 0; n < frames / 2; ++n)
        ASSERT_EQ(inPlace[n], separate[n]) << n;
}

TEST(AllpassResampler3, MeetsItsPassAndStopBands)
{
    // Impulse response of the shared low-pass at the high rate, then its magnitude by a direct DFT.
    DSP::AllpassUpsampler3 up;
    std::vector<double> h;
    for (int n = 0; n < 6000; ++n) {
        double out[3];
        up.Process(n == 0 ? 1.0 : 0.0, out);
        h.insert(h.end(), out, out + 3);
    }
    const auto gainDb = [&](double fraction) {
        std::complex<double> sum = 0.0;
        for (size_t n = 0; n < h.size(); ++n)
            sum += h[n] * std::polar(1.0, -2.0 * kPi * fraction * n);
        return 20.0 * std::log10(std::abs(sum));
    };
    for (double f = 0.0; f <= 0.15; f += 0.005)
        EXPECT_LE(std::abs(gainDb(f)), 0.11) << f;
    for (double f = 0.165; f <= 0.5; f += 0.0025)
        EXPECT_LE(gainDb(f), -89.9) << f;
    EXPECT_NEAR(gainDb(0.160), -56.0, 3.0);
}

TEST(AllpassResampler3, UpThenDownPassesAConstantAndResets)
{
    DSP::AllpassUpsampler3 up;
    DSP::AllpassDownsampler3 down;
    double y = 0.0;
    for (int n = 0; n < 400; ++n) {
        double high[3];
        up.Process(3.0, high);
        y = down.Process(high);
    }
    EXPECT_NEAR(y, 1.0, 0.013);
    up.Reset();
    down.Reset();
    double high[3];
    up.Process(0.0, high);
    EXPECT_EQ(down.Process(high), 0.0);
}
