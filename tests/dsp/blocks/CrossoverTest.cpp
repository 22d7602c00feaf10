/*
 * Tests a linear-phase band splitter through one central property: its bands, added together, give
 * back the input delayed by a fixed number of samples. Helpers build a three-band splitter, feed
 * it blocks of varying size and check that sum. Tones then show that each band holds its own
 * range, and edge cases cover stacked output, a single band and extreme edges. The buffers for
 * history and delay are tested on their own at the end, with short ramps whose positions can be
 * followed by hand.
 */
#include "dsp/blocks/Crossover.h"
#include "dsp/blocks/DataTail.h"
#include "dsp/blocks/DelayLine.h"

#include "support/AllocationCounter.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr uint32_t kLength = 1024;
// Half the span of the filter: 1023 / 2 is 511 in whole numbers, the same as the reported latency
// of 1024 / 2 - 1.
constexpr uint32_t kDelay = (kLength - 1) / 2;

using TestSignals::randomSignal;

std::vector<float> sine(size_t n, double hz)
{
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = float(std::sin(2 * M_PI * hz * double(i) / kRate));
    return x;
}

// Runs one channel through the crossover in blocks of the given sizes; returns band after band.
std::vector<std::vector<float>> split(
    DSP::Crossover& crossover, const std::vector<float>& x, std::vector<uint32_t> blocks)
{
    const int32_t bands = crossover.GetBandCount();
    std::vector<std::vector<float>> out(size_t(bands), std::vector<float>(x.size()));
    size_t done = 0;
    for (size_t call = 0; done < x.size(); ++call) {
        // Block sizes repeat in a cycle, and the last block is cut to what is left of the input.
        const uint32_t n = uint32_t(std::min<size_t>(blocks[call % blocks.size()], x.size() - done));
        const float* in[] = {x.data() + done};
        std::vector<float*> channels(static_cast<size_t>(bands));
        std::vector<float* const*> table(static_cast<size_t>(bands));
        for (int32_t b = 0; b < bands; ++b) {
            channels[size_t(b)] = out[size_t(b)].data();
            // With one channel per band, the address of a single pointer serves as that band's
            // channel array.
            table[size_t(b)] = &channels[size_t(b)];
        }
        // The output pointers stay at the start of each band; the last argument tells how far in
        // to write. The input pointer, by contrast, has already been moved.
        crossover.ProcessStage(in, n, table.data(), uint32_t(done));
        done += n;
    }
    return out;
}

double rms(const std::vector<float>& x, size_t from)
{
    // The first samples are skipped so that the filter's start-up does not count. The start must
    // lie below the size, or the mean divides by zero.
    double sum = 0;
    for (size_t i = from; i < x.size(); ++i)
        sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(x.size() - from));
}

void expectSumIsDelayedInput(
    const std::vector<std::vector<float>>& bands, const std::vector<float>& x, const char* what)
{
    for (size_t i = 0; i < x.size(); ++i) {
        float sum = 0;
        for (const auto& band : bands)
            sum += band[i];
        // The first 511 outputs have no input behind them yet and must be zero; output 511 must
        // equal input 0.
        const float want = i >= kDelay ? x[i - kDelay] : 0.0f;
        ASSERT_NEAR(sum, want, 1e-4f) << what << " at " << i;
    }
}

DSP::Crossover threeBands(int32_t block, float low, float high)
{
    DSP::Crossover crossover;
    crossover.Configure(1, int32_t(kRate), block);
    const float edges[] = {low, high};
    crossover.SetImpulse(3, kLength, edges, true, kRate, 1.0f, 15.0f);
    return crossover;
}

TEST(Crossover, BandsAddUpToTheDelayedInputAndHoldTheirFrequencies)
{
    auto crossover = threeBands(256, 500, 4000);
    EXPECT_EQ(crossover.GetLatency(), int32_t(kLength / 2 - 1));
    const auto x = randomSignal(6000, 1);
    expectSumIsDelayedInput(split(crossover, x, {256}), x, "blocks of 256");

    for (auto [hz, band] : {std::pair{120.0, 0}, {1500.0, 1}, {12000.0, 2}}) {
        // Without this, the end of the previous tone would leak into the next measurement.
        crossover.Reset();
        const auto bands = split(crossover, sine(8000, hz), {256});
        for (int32_t b = 0; b < 3; ++b) {
            // Sample 3000 is well past the 1024-tap filter's settling. A unit sine has an RMS of
            // sqrt(0.5), about 0.707, so the right band must pass it almost unchanged.
            const double level = rms(bands[size_t(b)], 3000);
            if (b == band)
                EXPECT_NEAR(level, std::sqrt(0.5), 0.02) << hz << " Hz in band " << b;
            else
                EXPECT_LT(level, 0.02) << hz << " Hz in band " << b;
        }
    }
}

TEST(Crossover, BlocksLargerThanConfiguredGrowTheDryDelayWithoutLosingHistory)
{
    auto crossover = threeBands(128, 300, 3000);
    const auto x = randomSignal(8000, 2);
    // The splitter is configured for 128 frames, but 1000 and 2048 arrive mid-signal. A history
    // lost while growing would break the sum within the 511 samples after it.
    expectSumIsDelayedInput(split(crossover, x, {128, 128, 1000, 77, 2048}), x, "growing blocks");
}

TEST(Crossover, StackedLayoutInPlaceAndOneBand)
{
    auto crossover = threeBands(512, 700, 7000);
    const auto x = randomSignal(2048, 3);
    // With a null output, the bands are written back into the input buffer one after another, band
    // b starting at b * 512. The buffer therefore needs room for three blocks although one is
    // filled.
    std::vector<float> buffer(3 * 512);
    std::vector<std::vector<float>> bands(3, std::vector<float>(x.size()));
    {
        TestSupport::AllocationCounter counter;
        for (size_t done = 0; done < x.size(); done += 512) {
            std::copy(x.begin() + long(done), x.begin() + long(done + 512), buffer.begin());
            float* channels[] = {buffer.data()};
            crossover.Process(channels, 512, nullptr);
            for (size_t b = 0; b < 3; ++b)
                std::copy(buffer.begin() + long(b * 512), buffer.begin() + long(b * 512 + 512),
                    bands[b].begin() + long(done));
        }
        EXPECT_EQ(counter.allocations(), 0u);
    }
    expectSumIsDelayedInput(bands, x, "in place");

    DSP::Crossover single;
    single.Configure(2, int32_t(kRate), 64);
    single.SetImpulse(1, kLength, nullptr, true, kRate, 1.0f, 15.0f);
    // A single band needs no filtering, so there is no delay, the edges may be null, and the
    // output must match the input exactly.
    EXPECT_EQ(single.GetLatency(), 0);
    std::vector<float> a = randomSignal(64, 4), b = randomSignal(64, 5), outA(64), outB(64);
    float* in[] = {a.data(), b.data()};
    float* out[] = {outA.data(), outB.data()};
    single.Process(in, 64, out);
    EXPECT_EQ(outA, a);
    EXPECT_EQ(outB, b);
}

TEST(Crossover, EdgesOutsideTheSpectrumEmptyTheirBandsAndOverlongFiltersAreIgnored)
{
    const auto x = randomSignal(5000, 6);
    {
        // The upper edge of 30000 Hz lies past 24000 Hz, so the middle band takes everything above
        // 1000 Hz.
        auto crossover = threeBands(256, 1000, 30000);
        const auto bands = split(crossover, x, {256});
        EXPECT_LT(rms(bands[2], 0), 1e-3) << "nothing lies above an edge past half the rate";
        EXPECT_GT(rms(bands[1], 0), 0.1);
    }
    {
        auto crossover = threeBands(256, 0, 1000);
        EXPECT_EQ(*std::max_element(crossover.GetBandImpulse(0).begin(), crossover.GetBandImpulse(0).end()), 0.0f);
        // A copy, not a reference, so the comparison below would notice if the call had
        // overwritten the impulse.
        const auto before = crossover.GetBandImpulse(1);
        const float edges[] = {200, 2000};
        crossover.SetImpulse(3, 1000001, edges, true, kRate, 1.0f, 15.0f);
        EXPECT_EQ(crossover.GetBandImpulse(1), before);
        EXPECT_EQ(crossover.GetLatency(), int32_t(kLength / 2 - 1));
    }
}

TEST(DataTail, WorksAsADelayLine)
{
    constexpr int32_t head = 37;
    const auto x = randomSignal(3000, 7);
    for (int32_t block : {1, 50, 256}) {
        DSP::DataTail tail;
        tail.Configure(1, 48000, 256, head, true);
        std::vector<float> y;
        for (size_t done = 0; done + size_t(block) <= x.size(); done += size_t(block)) {
            const float* in[] = {x.data() + done};
            // One step is push, read from the front, advance. The head of 37 zeros makes the front
            // lag the input by 37 samples, and advancing by the block size brings the position
            // back to 37.
            tail.Push(in, block, 0);
            y.insert(y.end(), tail.GetChannel(0), tail.GetChannel(0) + block);
            tail.Advance(block);
            ASSERT_EQ(tail.GetPosition(), head);
        }
        for (size_t i = 0; i < y.size(); ++i)
            ASSERT_EQ(y[i], i >= size_t(head) ? x[i - head] : 0.0f) << block << " at " << i;
    }
}

TEST(DataTail, CircularPushDiscardAndLengthChanges)
{
    const std::vector<float> ramp{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const float* in[] = {ramp.data()};
    DSP::DataTailCirc circular(1, 4);
    circular.PushCircular(in, 3, 0);
    // The last argument is the offset into the source. 4 goes to the last slot, 5 and 6 wrap to
    // slots 0 and 1, and the next write is due at slot 2.
    circular.PushCircular(in, 3, 3);
    EXPECT_EQ(std::vector<float>(circular.GetChannel(0), circular.GetChannel(0) + 4), (std::vector<float>{5, 6, 3, 4}));
    EXPECT_EQ(circular.GetPosition(), 2);
    // Of ten samples just the last four fit. They are written from slot 2: 7 and 8 there, then 9
    // and 10 wrapped to the front.
    circular.PushCircular(in, 10, 0);
    EXPECT_EQ(
        std::vector<float>(circular.GetChannel(0), circular.GetChannel(0) + 4), (std::vector<float>{9, 10, 7, 8}));

    DSP::DataTail tail(1, 10);
    tail.Push(in, 6, 0);
    tail.Discard(2);
    EXPECT_EQ(tail.GetPosition(), 4);
    EXPECT_EQ(tail.GetChannel(0)[0], 3.0f);
    // Discarding more than is held empties the tail instead of making the position negative, and
    // advancing an empty tail leaves it at 0.
    tail.Discard(100);
    EXPECT_EQ(tail.GetPosition(), 0);
    tail.Advance(5);
    EXPECT_EQ(tail.GetPosition(), 0);
    tail.Push(in, 20, 0);
    EXPECT_EQ(tail.GetPosition(), 10) << "a push past the storage is cut";

    DSP::DataTail history;
    history.Configure(1, 48000, 4, 3, true);
    history.Push(in, 3, 0);
    // The position was 3 from the head and 6 after the push. Advancing drops the zeros and leaves
    // 1, 2, 3, which the longer storage must keep.
    history.Advance(3);
    history.SetLength(100);
    EXPECT_EQ(history.GetLength(), 100);
    EXPECT_EQ(std::vector<float>(history.GetChannel(0), history.GetChannel(0) + 3), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(history.GetPosition(), 3);
    float* const* pointers = history.GetChannelPointers(2);
    EXPECT_EQ(pointers[0], history.GetChannel(0) + 2);
}

TEST(DelayLine, CapacityIsTheDelayRoundedUpToWholeSamples)
{
    EXPECT_EQ(DSP::DelayLine(48000, 10).GetCapacity(), 480u);
    // 44100 * 1 / 1000 is 44.1 samples, rounded up to 45.
    EXPECT_EQ(DSP::DelayLine(44100, 1).GetCapacity(), 45u);
    DSP::DelayLine line(1000, 5);
    // Samples and Position give access to the line's own state, so the test can dirty both. Reset
    // must zero the contents, keep the size and rewind.
    line.Samples().assign(5, 1.0f);
    line.Position() = 3;
    line.Reset();
    EXPECT_EQ(line.Samples(), std::vector<float>(5, 0.0f));
    EXPECT_EQ(line.Position(), 0u);
}

} // namespace
