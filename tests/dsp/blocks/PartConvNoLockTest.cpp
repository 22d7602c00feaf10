/*
 * Checks a partitioned convolver against plain time-domain convolution, and its faster or deferred
 * ways of working against its ordinary ones. Seeded signals run through it in calls of varied
 * sizes; results that may round differently are compared within a tolerance scaled to the
 * reference's peak, and paths that must do the same arithmetic are compared bit for bit.
 * Convolvers keep their stream from call to call, so the order of SetImpulse, Process, Reset and
 * InstallPrepared decides what each output sample should be. Counters around the processing and
 * swapping steps confirm that these touch no heap memory, with scratch and transforms coming from
 * a small host class or from the convolver itself.
 */
#include "dsp/blocks/PartConvNoLock.h"
#include "dsp/blocks/FFTPool.h"

#include "base/String.h"
#include "support/AllocationCounter.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

using TestSignals::randomSignal;

// Returns as many samples as x has, so the ringing after the last input sample is left out. The k
// <= n bound treats the input before sample 0 as silence: y[2] with three taps is h[0]*x[2] +
// h[1]*x[1] + h[2]*x[0].
std::vector<float> directConvolution(const std::vector<float>& x, const std::vector<float>& h)
{
    // Sums build up in double and are rounded to float once at the end, which keeps the
    // reference's own error well below the tolerances used against it.
    std::vector<double> y(x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
        for (size_t k = 0; k < h.size() && k <= n; ++k)
            y[n] += double(h[k]) * x[n - k];
    return {y.begin(), y.end()};
}

// Both pools of an element host: scratch from one preallocated stack, transforms from a pool.
class TestHost : public DSP::ProcessingMemoryPool, public DSP::ProcessingFFTPool {
public:
    // Grows and never shrinks, so several convolvers can reserve from one host and the largest
    // request wins. Growing may move the storage, so no block may be in use at that time.
    void ReserveScratch(unsigned bytes) override { memory_.resize(std::max<size_t>(memory_.size(), bytes)); }
    void* TakeScratch(unsigned bytes) override
    {
        // Blocks lie one after another from the start of memory_, each rounded up to a multiple of
        // 16 bytes: a request for 100 moves used_ on by 112.
        void* block = memory_.data() + used_;
        used_ += (bytes + 15) / 16 * 16;
        // The counter holds rounded sizes but the reservation does not: reserving and taking 100
        // bytes leaves used_ at 112, which the 16 bytes of slack allow for.
        EXPECT_LE(used_, memory_.size() + 16);
        return block;
    }
    // The pointer is ignored and just the counter steps back, so blocks must be returned in the
    // reverse order of taking them, with the same byte counts, for the next block to start in the
    // right place.
    void GiveBackScratch(void*, unsigned bytes) override { used_ -= (bytes + 15) / 16 * 16; }
    unsigned GetScratchBytesInUse() const override { return unsigned(used_); }
    void PrepareFFT(unsigned order) override { pool_.Prepare(order); }
    IPP::FFTState_Float* GetFFT(unsigned order) override { return pool_.Get(order); }
    uint8_t* GetFFTWorkBuffer() override { return pool_.GetWorkBuffer(); }

private:
    std::vector<uint8_t> memory_ = std::vector<uint8_t>(64);
    size_t used_ = 0;
    Util::FFTPool pool_{String("Test host FFT pool")};
};

// Runs x through the convolver in calls of the given sizes, cycling through them.
std::vector<float> convolveInCalls(DSP::PartConvNoLock& conv, const std::vector<float>& x, std::vector<uint32_t> calls)
{
    // The convolver is not reset here, so a second use of the same object continues its stream.
    // The list of sizes must not be empty and needs a size above zero, or done would never reach
    // the end.
    std::vector<float> y(x.size());
    size_t done = 0;
    for (size_t call = 0; done < x.size(); ++call) {
        // The last call is cut to what is left: 600 samples in calls of {50, 200} run as 50, 200,
        // 50, 200, 50 and then 50 instead of 200.
        const uint32_t n = uint32_t(std::min<size_t>(calls[call % calls.size()], x.size() - done));
        const float* in[] = {x.data() + done};
        float* out[] = {y.data() + done};
        conv.Process(n, in, out);
        done += n;
    }
    return y;
}

// The tolerance is one ten-thousandth of the reference's largest magnitude, so it follows the
// signal's level; an all-zero reference demands exact zeros. A failed ASSERT leaves this helper
// but not the calling test, and got must be at least as long as want.
void expectClose(const std::vector<float>& got, const std::vector<float>& want, const char* what)
{
    float peak = 0;
    for (float v : want)
        peak = std::max(peak, std::fabs(v));
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_NEAR(got[i], want[i], 1e-4f * peak) << what << " at sample " << i;
}

// Before any impulse is set the convolver acts as a unit impulse with no delay, even though its
// smallest partition holds 128 samples.
TEST(PartConvNoLock, NewConvolverPassesItsInputThrough)
{
    DSP::PartConvNoLock conv(1000, 1, 1, 7, 9, nullptr, nullptr, false);
    const auto x = randomSignal(700, 1);
    const auto y = convolveInCalls(conv, x, {300});
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(y[i], x[i], 1e-6f) << i;
}

TEST(PartConvNoLock, MatchesDirectConvolutionWithoutDelayWhateverTheCallSizes)
{
    const auto h = randomSignal(5000, 2);
    const auto x = randomSignal(14000, 3);
    const auto want = directConvolution(x, h);
    // Calls that shrink from one to the next leave a shorter piece of input after a longer one.
    const std::vector<std::vector<uint32_t>> patterns = {{1}, {127}, {128}, {1000}, {100, 3, 57, 128, 1, 64}};
    for (const auto& calls : patterns) {
        // A new convolver for each pattern, since the ringing of the previous one would otherwise
        // run into the next comparison.
        DSP::PartConvNoLock conv(5000, 1, 1, 7, 9, nullptr, nullptr, false);
        const float* impulse[] = {h.data()};
        conv.SetImpulse(5000, impulse, true, false);
        // Orders 7 and 9 bound the partitions to 128 and 512 samples. The sizes grow as 128, 128,
        // 256 and then stay at 512 nine times, 5120 in all, the first total in this plan that
        // covers 5000 taps.
        EXPECT_EQ(conv.GetPartitionSizes(),
            (std::vector<uint32_t>{128, 128, 256, 512, 512, 512, 512, 512, 512, 512, 512, 512}));
        std::string what = "calls of";
        for (uint32_t call : calls)
            what += " " + std::to_string(call);
        expectClose(convolveInCalls(conv, x, calls), want, what.c_str());
    }
}

TEST(PartConvNoLock, EqualOrdersRunEveryPartitionThroughTheDelayLine)
{
    // The crossover's shape: one size throughout, two channels, odd call sizes.
    const auto h = randomSignal(1500, 4);
    const auto left = randomSignal(6000, 5), right = randomSignal(6000, 6);
    DSP::PartConvNoLock conv(1500, 2, 1, 8, 8, nullptr, nullptr, false);
    const float* impulse[] = {h.data()};
    conv.SetImpulse(1500, impulse, false, false);
    // Order 8 at both ends leaves no room to grow: six partitions of 256 give 1536 samples, enough
    // for 1500 taps, where five would give 1280.
    EXPECT_EQ(conv.GetPartitionSizes(), (std::vector<uint32_t>{256, 256, 256, 256, 256, 256}));

    // Processing overwrites these copies, so left and right stay intact as input for the
    // reference.
    std::vector<float> l = left, r = right;
    for (size_t done = 0; done < l.size();) {
        // 333 is no multiple of 256, so calls begin and end at shifting places within a
        // partition's block. Eighteen such calls take 5994 samples and a last one takes the
        // remaining 6.
        const uint32_t n = uint32_t(std::min<size_t>(333, l.size() - done));
        float* channels[] = {l.data() + done, r.data() + done};
        conv.ProcessInPlace(n, channels);
        done += n;
    }
    expectClose(l, directConvolution(left, h), "left");
    expectClose(r, directConvolution(right, h), "right");
}

TEST(PartConvNoLock, ConvolvesEachInputWithEachImpulseFromHostPoolsWithoutAllocating)
{
    const auto h0 = randomSignal(3000, 7), h1 = randomSignal(2000, 8);
    const auto x0 = randomSignal(5000, 9), x1 = randomSignal(5000, 10);
    TestHost host;
    DSP::PartConvNoLock conv(3000, 2, 2, 7, 9, &host, true);
    std::vector<float> longer = h1;
    // SetImpulse takes one length for all impulses, so the shorter one is padded with zeros. Zero
    // taps add nothing, which is why the references below can use the unpadded h1.
    longer.resize(3000, 0.0f);
    const float* impulses[] = {h0.data(), longer.data()};
    {
        // The counter starts after the convolver and the padded copy exist, so their allocations
        // are not counted.
        TestSupport::AllocationCounter counter;
        conv.SetImpulse(3000, impulses, false, true);
        EXPECT_EQ(counter.allocations(), 0u) << "loading within the capacity from host pools";
    }

    std::vector<float> y00(5000), y01(5000), y10(5000), y11(5000);
    {
        TestSupport::AllocationCounter counter;
        for (size_t done = 0; done < 5000; done += 500) {
            const float* in[] = {x0.data() + done, x1.data() + done};
            float* out0[] = {y00.data() + done, y01.data() + done};
            float* out1[] = {y10.data() + done, y11.data() + done};
            // The first index picks the impulse and the second the input: outs[1][0] is y10, input
            // 0 through impulse 1.
            float* const* outs[] = {out0, out1};
            conv.ProcessMatrix(500, in, outs);
        }
        EXPECT_EQ(counter.allocations(), 0u);
    }
    // Every block taken during loading and processing must have been returned by now, or the
    // host's stack would creep up from call to call.
    EXPECT_EQ(host.GetScratchBytesInUse(), 0u);
    expectClose(y00, directConvolution(x0, h0), "input 0, impulse 0");
    expectClose(y01, directConvolution(x1, h0), "input 1, impulse 0");
    expectClose(y10, directConvolution(x0, h1), "input 0, impulse 1");
    expectClose(y11, directConvolution(x1, h1), "input 1, impulse 1");

    // Processing with local buffers allocates nothing either.
    DSP::PartConvNoLock local(3000, 1, 1, 7, 9, nullptr, nullptr, false);
    local.SetImpulse(3000, impulses, false, false);
    std::vector<float> y(1000);
    TestSupport::AllocationCounter counter;
    for (size_t done = 0; done < 1000; done += 100) {
        const float* in[] = {x0.data() + done};
        float* out[] = {y.data() + done};
        local.Process(100, in, out);
    }
    EXPECT_EQ(counter.allocations(), 0u);
}

TEST(PartConvNoLock, ShortAndEmptyImpulses)
{
    DSP::PartConvNoLock conv(128, 1, 1, 7, 9, nullptr, nullptr, false);
    const auto x = randomSignal(600, 11);
    const std::vector<float> h{0.5f, -0.25f, 0.125f};
    const float* impulse[] = {h.data()};
    conv.SetImpulse(3, impulse, false, false);
    // Three taps still take a whole partition of the smallest size, 128, with the rest of it
    // counting as zeros.
    EXPECT_EQ(conv.GetPartitionSizes(), std::vector<uint32_t>{128});
    expectClose(convolveInCalls(conv, x, {50, 200}), directConvolution(x, h), "three taps");

    // An impulse of length zero means exact silence, unlike a convolver that has never been given
    // one, which passes its input through. The pointer array is still handed over, but there are
    // no taps to read.
    conv.SetImpulse(0, impulse, false, false);
    EXPECT_EQ(convolveInCalls(conv, x, {77}), std::vector<float>(x.size(), 0.0f));

    std::vector<float> untouched(10, 3.0f);
    const float* in[] = {x.data()};
    float* out[] = {untouched.data()};
    // A call of zero frames must leave the output as it was; the value 3 would show any write.
    conv.Process(0, in, out);
    EXPECT_EQ(untouched, std::vector<float>(10, 3.0f));
}

TEST(PartConvNoLock, KeepStateLetsTheStreamRunAcrossANewImpulse)
{
    const auto a = randomSignal(1000, 12), b = randomSignal(1000, 13);
    const auto x = randomSignal(3000, 14);
    const float* impulseA[] = {a.data()};
    const float* impulseB[] = {b.data()};
    const std::vector<float> head(x.begin(), x.begin() + 1500), tail(x.begin() + 1500, x.end());

    auto run = [&](bool keepState, uint32_t secondLength) {
        DSP::PartConvNoLock conv(1000, 1, 1, 7, 9, nullptr, nullptr, false);
        conv.SetImpulse(1000, impulseA, false, false);
        // The output is dropped; the call is there to fill the stream's history. The head ends at
        // 1500 = 11 * 128 + 92, so the impulse changes 92 samples into a block rather than on its
        // edge.
        convolveInCalls(conv, head, {256});
        conv.SetImpulse(secondLength, impulseB, keepState, false);
        return convolveInCalls(conv, tail, {256});
    };
    // Cleared: the second half alone through the new impulse.
    expectClose(run(false, 1000), directConvolution(tail, b), "reset");
    const std::vector<float> shorter(b.begin(), b.begin() + 999);
    // Asking to keep the stream has no effect when the length changes: 999 taps after 1000 give
    // the output of a cleared convolver, although both lengths need the same partitions.
    expectClose(run(true, 999), directConvolution(tail, shorter), "new length");

    // Kept: the first impulse's ringing from the first half is still there.
    const auto kept = run(true, 1000);
    const auto cleared = directConvolution(tail, b);
    float difference = 0;
    for (size_t i = 0; i < 100; ++i)
        difference = std::max(difference, std::fabs(kept[i] - cleared[i]));
    // Guards the next check: if keeping the state did nothing, kept and cleared would agree
    // closely over these first 100 samples.
    EXPECT_GT(difference, 0.5f);
    const auto whole = directConvolution(x, a);
    // The first sample after the change is the old impulse's response to the head plus the new
    // impulse's response to the tail. whole[1500] holds a's response to both, so taking away
    // a[0]*x[1500] leaves the ringing, and cleared[0] adds b[0]*x[1500].
    EXPECT_NEAR(kept[0], whole[1500] - directConvolution(tail, a)[0] + cleared[0], 1e-3f);
}

// An impulse prepared on another thread while the stream runs, then swapped in, sounds as the same
// impulse set directly does, whether the stream is kept or cleared and whether the length (and with it
// the plan) changes; the swap itself allocates and releases nothing, and leaves the replaced impulse
// in the prepared object, so swapping it back brings the first impulse back.
TEST(PartConvNoLock, APreparedImpulseSoundsAsSettingItDoesAndSwapsInWithoutMemoryTraffic)
{
    const auto a = randomSignal(3000, 21), b = randomSignal(6000, 22);
    const auto x = randomSignal(9000, 23);
    const float* impulseA[] = {a.data()};
    const float* impulseB[] = {b.data()};
    const std::vector<float> head(x.begin(), x.begin() + 4000), tail(x.begin() + 4000, x.end());
    struct Case {
        bool hostPools;
        bool keepState;
        uint32_t secondLength;
    };
    // The second lengths cover an unchanged length, one tap less, and twice the length the
    // convolvers are built with. The last makes the swap bring in a larger impulse, still without
    // allocating.
    for (const Case& c : {Case{true, true, 3000}, Case{true, false, 3000}, Case{true, true, 2999},
             Case{true, true, 6000}, Case{false, true, 3000}, Case{false, true, 6000}}) {
        const std::string what = std::string(c.hostPools ? "host pools" : "own pools")
            + (c.keepState ? ", kept" : ", cleared") + ", second length " + std::to_string(c.secondLength);
        // Declared before the convolvers so that they outlive them, and one for each, so that the
        // two convolvers share no scratch or transforms.
        TestHost hostA, hostB;
        auto make = [&](TestHost& host) {
            return c.hostPools ? std::make_unique<DSP::PartConvNoLock>(3000, 1, 1, 7, 9, &host, true)
                               : std::make_unique<DSP::PartConvNoLock>(3000, 1, 1, 7, 9, nullptr, nullptr, false);
        };
        auto direct = make(hostA);
        auto swapped = make(hostB);
        direct->SetImpulse(3000, impulseA, false, c.hostPools);
        swapped->SetImpulse(3000, impulseA, false, c.hostPools);
        convolveInCalls(*direct, head, {64});
        std::unique_ptr<DSP::PartConvNoLock::PreparedImpulse> prepared;
        // Preparation runs beside the Process calls on the same convolver, while direct sees no
        // second thread. The main thread must not read prepared before the join, which makes the
        // other thread's write visible.
        std::thread preparer([&] { prepared = swapped->PrepareImpulse(c.secondLength, impulseB); });
        convolveInCalls(*swapped, head, {64});
        preparer.join();

        direct->SetImpulse(c.secondLength, impulseB, c.keepState, c.hostPools);
        {
            // Releases count too: the replaced impulse has to stay owned by the prepared object,
            // since freeing it here would put heap work into the swap.
            TestSupport::AllocationCounter counter;
            swapped->InstallPrepared(*prepared, c.keepState);
            EXPECT_EQ(counter.allocations(), 0u) << what;
            EXPECT_EQ(counter.releases(), 0u) << what;
        }
        EXPECT_EQ(swapped->GetImpulseLength(), c.secondLength) << what;
        EXPECT_EQ(swapped->GetPartitionSizes(), direct->GetPartitionSizes()) << what;
        const auto want = convolveInCalls(*direct, tail, {64, 200});
        const auto got = convolveInCalls(*swapped, tail, {64, 200});
        // A tighter bound than expectClose uses, as both sides come from the same kind of
        // convolver and not from the direct sum.
        float peak = 0;
        for (float v : want)
            peak = std::max(peak, std::fabs(v));
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_NEAR(got[i], want[i], 3e-5f * peak) << what << " at sample " << i;

        // The state is cleared this time, so the reference is simply the tail through the first
        // impulse, with nothing left of the second. The length has to return to 3000 as well, also
        // after a swap to 6000.
        swapped->InstallPrepared(*prepared, false);
        EXPECT_EQ(swapped->GetImpulseLength(), 3000u) << what;
        expectClose(convolveInCalls(*swapped, tail, {128}), directConvolution(tail, a), what.c_str());
    }
}

// Summing the delay line's older products ahead, a share per call, moves work between calls and
// nothing else: the stream is the same bit for bit as when every product waits for the call that
// completes its block, through odd call sizes, a switch between one impulse and all of them, a new
// impulse that keeps the stream (set, and prepared then swapped in) and a cleared stream.
TEST(PartConvNoLock, SpreadingTheDelayLineWorkChangesNoSample)
{
    const auto a0 = randomSignal(9000, 31), a1 = randomSignal(9000, 32);
    const auto b0 = randomSignal(9000, 33), b1 = randomSignal(9000, 34);
    const auto x0 = randomSignal(40000, 35), x1 = randomSignal(40000, 36);
    const float* impulseA[] = {a0.data(), a1.data()};
    const float* impulseB[] = {b0.data(), b1.data()};

    auto run = [&](bool spread) {
        TestHost host;
        DSP::PartConvNoLock conv(9000, 2, 2, 7, 9, &host, true);
        conv.SetSpreadsDelayLine(spread);
        conv.SetImpulse(9000, impulseA, false, true);
        // Prepared before the stream starts and installed much later, so it must stay usable while
        // other impulses are set in between.
        auto prepared = conv.PrepareImpulse(9000, impulseB);
        // Four streams stand one after another, 40000 samples each: both inputs through impulse 0,
        // then both through impulse 1.
        std::vector<float> out(4 * x0.size());
        const uint32_t calls[] = {64, 1, 37, 300, 512, 64, 129};
        size_t done = 0;
        for (size_t call = 0; done < x0.size(); ++call) {
            const uint32_t n = uint32_t(std::min<size_t>(calls[call % std::size(calls)], x0.size() - done));
            const float* in[] = {x0.data() + done, x1.data() + done};
            float* o[4];
            for (size_t k = 0; k < 4; ++k)
                o[k] = out.data() + k * x0.size() + done;
            float* const row0[] = {o[0], o[1]};
            float* const row1[] = {o[2], o[3]};
            float* const* matrix[] = {row0, row1};
            // Calls 5, 16, 27 and so on ask for impulse 0 alone, and the second row keeps its
            // initial zeros there in both runs. As 11 shares no factor with the seven call sizes,
            // each size gets its turn at this within 77 calls.
            if (call % 11 == 5)
                conv.Process(n, in, row0);
            else
                conv.ProcessMatrix(n, in, matrix);
            done += n;
            // The changes come after the call has been processed, at samples 6513, 14391 and
            // 22204. The first two keep the stream; the last clears it with the second impulse in
            // place.
            if (call == 40)
                conv.SetImpulse(9000, impulseB, true, true);
            if (call == 90)
                conv.InstallPrepared(*prepared, true);
            if (call == 140)
                conv.Reset();
        }
        return out;
    };
    const auto spread = run(true);
    const auto waiting = run(false);
    ASSERT_EQ(spread.size(), waiting.size());
    size_t differing = 0;
    // Comparing bytes is stricter than comparing values: it also tells 0.0 from -0.0.
    for (size_t i = 0; i < spread.size(); ++i)
        differing += std::memcmp(&spread[i], &waiting[i], sizeof(float)) != 0;
    EXPECT_EQ(differing, 0u);
    // The comparison means something only if the long partitions were heard.
    float peak = 0;
    // Looks at input 0 through impulse 0 from sample 30000 on, 7796 samples after the reset, by
    // when the late partitions have input to work on again.
    for (size_t i = 30000; i < x0.size(); ++i)
        peak = std::max(peak, std::fabs(spread[i]));
    EXPECT_GT(peak, 1.0f);
}

TEST(PartConvNoLock, TwinsSideBySideGiveWhatEachGivesAloneBitForBit)
{
    // A talkbox speaker's two channels: one impulse each, the same carrier on both for long stretches.
    const auto h0 = randomSignal(2048, 41), h1 = randomSignal(2048, 42);
    const auto shared = randomSignal(30000, 43), other = randomSignal(30000, 44);
    std::vector<float> x0 = shared, x1 = shared;
    // The inputs part for a while (a long and a short stretch, and a lone sample), then meet again.
    for (size_t i = 9000; i < 15000; ++i)
        x1[i] = other[i];
    for (size_t i = 20000; i < 20100; ++i)
        x1[i] = other[i];
    // One slightly changed sample has to be enough to end the sharing, as an output that misses it
    // would differ in its bits.
    x1[25000] += 1e-3f;
    // The sizes make the inputs part inside a call: one call of 128 runs from 8879 to 9007, with
    // 121 equal samples followed by 7 that differ.
    const uint32_t calls[] = {256, 1, 37, 64, 300, 1000, 128, 77, 32, 512};
    const float* impulse0[] = {h0.data()};
    const float* impulse1[] = {h1.data()};

    auto convolver = [&](TestHost& host, const float* const* impulse) {
        auto conv = std::make_unique<DSP::PartConvNoLock>(4096, 1, 1, 7, 9, &host, true);
        // Any memory for twin sharing is set aside here, before the allocation counter starts. The
        // lone convolvers are set up the same way, so the comparison differs just in how they are
        // processed.
        conv->ReserveTwinSharing();
        conv->SetImpulse(2048, impulse, false, true);
        return conv;
    };
    TestHost aloneHost, pairedHost;
    auto alone0 = convolver(aloneHost, impulse0), alone1 = convolver(aloneHost, impulse1);
    auto lead = convolver(pairedHost, impulse0), twin = convolver(pairedHost, impulse1);
    std::vector<float> want0 = x0, want1 = x1, got0 = x0, got1 = x1;
    size_t done = 0;
    TestSupport::AllocationCounter counter;
    for (size_t call = 0; done < x0.size(); ++call) {
        const uint32_t n = uint32_t(std::min<size_t>(calls[call % std::size(calls)], x0.size() - done));
        float* a0[] = {want0.data() + done};
        float* a1[] = {want1.data() + done};
        alone0->ProcessInPlace(n, a0);
        alone1->ProcessInPlace(n, a1);
        lead->ProcessInPlaceWithTwin(*twin, n, got0.data() + done, got1.data() + done);
        done += n;
    }
    EXPECT_EQ(counter.allocations(), 0u);
    size_t differing = 0;
    for (size_t i = 0; i < x0.size(); ++i)
        differing += (std::memcmp(&got0[i], &want0[i], sizeof(float)) != 0)
            + (std::memcmp(&got1[i], &want1[i], sizeof(float)) != 0);
    EXPECT_EQ(differing, 0u);
    // Equal bits would also result if both ways were wrong alike, so the lone result is checked
    // against the direct sum too.
    expectClose(want1, directConvolution(x1, h1), "the twin alone");

    // Twins that no longer step alike (one was reset mid-stream) are each processed alone, and still agree.
    alone0->Reset();
    lead->Reset();
    // The buffers now hold the earlier output and serve as new input. This works because the check
    // above requires got and want to be identical, so both sides still start from the same
    // samples.
    for (size_t i = 0; i < 5000; i += 100) {
        float* a0[] = {want0.data() + i};
        float* a1[] = {want1.data() + i};
        alone0->ProcessInPlace(100, a0);
        alone1->ProcessInPlace(100, a1);
        lead->ProcessInPlaceWithTwin(*twin, 100, got0.data() + i, got1.data() + i);
    }
    EXPECT_EQ(std::memcmp(got0.data(), want0.data(), 5000 * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(got1.data(), want1.data(), 5000 * sizeof(float)), 0);
}

// A stream that missed a stretch of input and is then given the part of it that `CatchUpFrames` asks
// for, unheard and cut into calls as the input came, goes on bit for bit as one that took it all: short
// and long stretches, lengths about what the output depends on, and plans with and without a delay line.
TEST(PartConvNoLock, ACaughtUpStreamGoesOnAsOneThatTookEverySample)
{
    struct Plan {
        uint32_t length, minOrder, maxOrder;
    };
    const auto x = randomSignal(26000, 51);
    constexpr uint32_t kMissedFrom = 2000;
    // The third plan has one partition size, 64, sixteen times for 1000 taps; the fourth fits into
    // a single partition of 128.
    for (const Plan plan : {Plan{2048, 7, 9}, {9000, 7, 9}, {1000, 6, 6}, {100, 7, 9}}) {
        const auto h = randomSignal(plan.length, 52);
        const float* impulse[] = {h.data()};
        const auto convolver = [&](TestHost& host) {
            auto conv
                = std::make_unique<DSP::PartConvNoLock>(plan.length, 1, 1, plan.minOrder, plan.maxOrder, &host, true);
            conv->SetImpulse(plan.length, impulse, false, true);
            return conv;
        };
        TestHost host;
        // Read from a temporary convolver, so that the gaps below can be placed just under, just
        // over and well beyond the length the output depends on.
        const uint32_t depends = convolver(host)->DependenceFrames();
        for (const std::vector<uint32_t>& calls : {std::vector<uint32_t>{64}, {77}, {100, 1, 13, 300}}) {
            // Where each call begins, and the end.
            std::vector<uint32_t> starts;
            for (uint32_t at = 0, call = 0; at < x.size(); at += calls[call++ % calls.size()])
                starts.push_back(at);
            // The closing entry lets call k always run from starts[k] to starts[k + 1], the
            // shortened last call included: calls of 64 end with 25984 to 26000.
            starts.push_back(uint32_t(x.size()));
            const auto process = [&](DSP::PartConvNoLock& conv, std::vector<float>& io, uint32_t from, uint32_t to) {
                float* channel[] = {io.data() + from};
                conv.ProcessInPlace(to - from, channel);
            };
            auto whole = convolver(host);
            std::vector<float> want = x;
            for (size_t k = 0; k + 1 < starts.size(); ++k)
                process(*whole, want, starts[k], starts[k + 1]);

            for (const uint32_t missing : {1u, 300u, depends - 1, depends + 1, depends + 700}) {
                const size_t first = std::lower_bound(starts.begin(), starts.end(), kMissedFrom) - starts.begin();
                const size_t back
                    = std::lower_bound(starts.begin(), starts.end(), kMissedFrom + missing) - starts.begin();
                // A gap consists of whole calls, so both ends move up to the next start. With
                // calls of 64, a missing of 300 gives 2048 to 2304, 256 samples; a missing of 1
                // puts both ends at 2048, an empty gap.
                const uint32_t missed = starts[back] - starts[first];
                auto conv = convolver(host);
                // In the gap this keeps raw input or unheard output, so the comparison starts at
                // the first call after it.
                std::vector<float> got = x;
                for (size_t k = 0; k < first; ++k)
                    process(*conv, got, starts[k], starts[k + 1]);
                const uint32_t given = conv->CatchUpFrames(missed);
                ASSERT_LE(given, std::min(missed, conv->MostCatchUpFrames()));
                // Announced before the frames arrive, so that the convolver knows how many of the
                // coming samples nobody will hear.
                conv->SetUnheard(given);
                // Feeds the last given samples of the gap, cut at the original call edges. If 100
                // were given before 2304, feeding would start at 2204: the calls up to 2176 are
                // skipped, the next is shortened to 2204 to 2240, and 2240 to 2304 follows whole.
                // With none given, no call passes the test.
                for (size_t k = first; k < back; ++k)
                    if (starts[k + 1] > starts[back] - given)
                        process(*conv, got, std::max(starts[k], starts[back] - given), starts[k + 1]);
                for (size_t k = back; k + 1 < starts.size(); ++k)
                    process(*conv, got, starts[k], starts[k + 1]);
                const size_t heard = starts[back];
                EXPECT_EQ(std::memcmp(got.data() + heard, want.data() + heard, (x.size() - heard) * sizeof(float)), 0)
                    << plan.length << " taps, orders " << plan.minOrder << ".." << plan.maxOrder << ", calls of "
                    << calls[0] << ", " << missed << " missed, " << given << " given";
            }
        }
    }
}

} // namespace
