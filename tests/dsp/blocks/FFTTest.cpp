/*
 * Checks the real and complex transforms, and the setup and pool objects that hand them out,
 * against a slow direct transform and signals with known spectra. Variants that overwrite their
 * spectrum, add into an accumulator or wrap round a ring are compared bit by bit with the plain
 * inverse. Real spectra are interleaved: n samples give n / 2 + 1 bins, so their arrays hold n + 2
 * floats. A state is made once per order, passed to each call and freed at the end, and several
 * tests count allocations to prove that transforming needs no heap.
 */
#include "dsp/blocks/FFT.h"
#include "dsp/blocks/FFTPool.h"
#include "dsp/blocks/FFTSetup.h"
#include "dsp/blocks/Vector.h"

#include "support/AllocationCounter.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <random>
#include <thread>
#include <vector>

namespace {

// Sums the definition in double precision without scaling, in n * n steps. A sign of -1 gives the
// forward transform that the tests expect.
std::vector<std::complex<double>> directDft(const std::vector<double>& re, const std::vector<double>& im, int sign)
{
    const size_t n = re.size();
    std::vector<std::complex<double>> out(n);
    for (size_t k = 0; k < n; ++k) {
        std::complex<double> sum = 0.0;
        for (size_t j = 0; j < n; ++j) {
            // The product is reduced modulo n before it becomes an angle, which keeps the angle
            // within one turn and the sine and cosine accurate. For n = 4096 and j = k = 4095 the
            // remainder is 1, one step instead of about 4094 turns.
            const double angle = sign * 2.0 * M_PI * double((j * k) % n) / double(n);
            sum += std::complex<double>(re[j], im[j]) * std::polar(1.0, angle);
        }
        out[k] = sum;
    }
    return out;
}

using TestSignals::randomSignal;

// Ties a state to a scope, so that a failing ASSERT, which returns from the test at once, still
// frees it.
struct RealFFT {
    IPP::FFTState_Float* state = nullptr;
    explicit RealFFT(uint32_t order) { IPP::FFTInitFloat(&state, order); }
    ~RealFFT() { IPP::FFTFreeFloat(state); }
};

TEST(RealFFT, MatchesTheDirectTransformForOrdersOneToTwelve)
{
    for (uint32_t order = 1; order <= 12; ++order) {
        const size_t n = size_t{1} << order;
        RealFFT fft(order);
        ASSERT_NE(fft.state, nullptr);
        const std::vector<float> x = randomSignal(n, order);
        // Filled with 99 so that a bin the transform leaves unwritten fails the comparison.
        std::vector<float> spectrum(n + 2, 99.0f);
        IPP::FFTForwardFloat(x.data(), spectrum.data(), fft.state, nullptr);

        const auto expected = directDft(std::vector<double>(x.begin(), x.end()), std::vector<double>(n, 0.0), -1);
        // The largest bin sets the tolerance, because single-precision rounding grows with the
        // size of the sums and a small bin can carry an error from large terms.
        double peak = 0.0;
        for (size_t k = 0; k <= n / 2; ++k)
            peak = std::max(peak, std::abs(expected[k]));
        for (size_t k = 0; k <= n / 2; ++k) {
            EXPECT_NEAR(spectrum[2 * k], expected[k].real(), 1e-5 * peak) << "order " << order << " bin " << k;
            EXPECT_NEAR(spectrum[2 * k + 1], expected[k].imag(), 1e-5 * peak) << "order " << order << " bin " << k;
        }
        // DC and Nyquist of a real signal are purely real. Both imaginary slots must be written as
        // exact zeros, not merely come out small.
        EXPECT_EQ(spectrum[1], 0.0f);
        EXPECT_EQ(spectrum[n + 1], 0.0f);

        std::vector<float> back(n);
        // No division by n follows: the inverse itself must scale, so that forward and inverse
        // together return the samples.
        IPP::FFTInverseFloat(spectrum.data(), back.data(), fft.state, nullptr);
        for (size_t j = 0; j < n; ++j)
            EXPECT_NEAR(back[j], x[j], 1e-5f) << "order " << order << " sample " << j;
    }
}

TEST(RealFFT, KnownSignalsGiveKnownSpectra)
{
    const uint32_t order = 4;
    const size_t n = 16;
    RealFFT fft(order);
    std::vector<float> spectrum(n + 2);

    std::vector<float> impulse(n, 0.0f);
    // A unit impulse at sample 0 has the value 1 in every bin.
    impulse[0] = 1.0f;
    IPP::FFTForwardFloat(impulse.data(), spectrum.data(), fft.state, nullptr);
    for (size_t k = 0; k <= n / 2; ++k) {
        EXPECT_FLOAT_EQ(spectrum[2 * k], 1.0f);
        EXPECT_FLOAT_EQ(spectrum[2 * k + 1], 0.0f);
    }

    // Alternating signs are the Nyquist frequency itself: the 16 samples add up to 16 in bin 8,
    // whose real part is float 16, and cancel in DC.
    std::vector<float> alternating(n);
    for (size_t j = 0; j < n; ++j)
        alternating[j] = j % 2 ? -1.0f : 1.0f;
    IPP::FFTForwardFloat(alternating.data(), spectrum.data(), fft.state, nullptr);
    EXPECT_FLOAT_EQ(spectrum[n], float(n));
    EXPECT_FLOAT_EQ(spectrum[1], 0.0f);
    EXPECT_NEAR(spectrum[0], 0.0f, 1e-6f);
}

TEST(RealFFT, InverseIgnoresTheImaginaryPartsOfDcAndNyquist)
{
    for (uint32_t order : {1u, 2u, 3u, 10u}) {
        const size_t n = size_t{1} << order;
        RealFFT fft(order);
        const std::vector<float> x = randomSignal(n, 7);
        std::vector<float> spectrum(n + 2);
        IPP::FFTForwardFloat(x.data(), spectrum.data(), fft.state, nullptr);
        // No real signal can produce these two values. If the inverse used them, the samples would
        // move away from x.
        spectrum[1] = 5.0f;
        spectrum[n + 1] = -3.0f;
        std::vector<float> back(n);
        IPP::FFTInverseFloat(spectrum.data(), back.data(), fft.state, nullptr);
        for (size_t j = 0; j < n; ++j)
            EXPECT_NEAR(back[j], x[j], 1e-5f) << order;
        EXPECT_EQ(spectrum[1], 5.0f) << "the source spectrum is not changed";
    }
}

// Adding the inverse straight into an accumulator gives the bits of the inverse into a buffer followed
// by an add, over the first count samples and nowhere else, whether the transform may run on the given
// spectrum (aligned as its own arrays) or must copy it (one float off), and whatever the imaginary
// parts of DC and Nyquist hold. So does the inverse into a buffer that overwrites its spectrum, with
// either array aligned or not.
TEST(RealFFT, InversesThatOverwriteTheirSpectrumGiveThePlainInversesBits)
{
    for (uint32_t order : {1u, 3u, 8u, 11u}) {
        const size_t n = size_t{1} << order;
        RealFFT fft(order);
        std::vector<float> spectrum(n + 2);
        IPP::FFTForwardFloat(randomSignal(n, order).data(), spectrum.data(), fft.state, nullptr);
        spectrum[1] = 5.0f;
        spectrum[n + 1] = -3.0f;
        std::vector<float> plain(n);
        IPP::FFTInverseFloat(spectrum.data(), plain.data(), fft.state, nullptr);
        for (size_t spectrumShift : {0, 1})
            for (size_t signalShift : {0, 1}) {
                // Room for the n + 2 spectrum floats and a shift of one, and for n samples and a
                // shift of one. The 7s mark what must stay untouched.
                std::vector<float> overwritten(n + 3), got(n + 1, 7.0f);
                std::copy(spectrum.begin(), spectrum.end(), overwritten.begin() + spectrumShift);
                TestSupport::AllocationCounter counter;
                IPP::FFTInverseOverwritingFloat(
                    overwritten.data() + spectrumShift, got.data() + signalShift, fft.state, nullptr);
                EXPECT_EQ(counter.allocations(), 0u);
                // Comparing bit patterns also tells -0 from +0, which compare equal as floats.
                for (size_t i = 0; i < n; ++i)
                    ASSERT_EQ(std::bit_cast<uint32_t>(got[signalShift + i]), std::bit_cast<uint32_t>(plain[i]))
                        << "order " << order << ", shifts " << spectrumShift << " " << signalShift << ", sample " << i;
                // The spare float lies in front of the samples when they are shifted, and behind
                // them when they are not.
                EXPECT_EQ(got[signalShift ? 0 : n], 7.0f) << "nothing written beyond the n samples";
            }
        // The counts run from nothing to more than the transform yields. At n + 5 the add must
        // stop after n samples, as the clamped reference does.
        for (size_t count : {size_t{0}, size_t{1}, n / 2 + 1, n - 1, n, n + 5}) {
            for (size_t shift : {0, 1}) {
                const std::vector<float> before = randomSignal(n + 8, 100 + unsigned(count));
                std::vector<float> want = before, got = before, inverse(n);
                IPP::FFTInverseFloat(spectrum.data(), inverse.data(), fft.state, nullptr);
                IPP::AddInPlace(uint32_t(std::min(count, n)), inverse.data(), want.data());
                std::vector<float> overwritten(n + 3);
                // The call may destroy its spectrum, so each case starts from a new copy.
                std::copy(spectrum.begin(), spectrum.end(), overwritten.begin() + shift);
                IPP::FFTInverseAddFloat(overwritten.data() + shift, got.data(), uint32_t(count), fft.state, nullptr);
                // Runs over all n + 8 floats, so a write past the requested count is caught as
                // well.
                for (size_t i = 0; i < want.size(); ++i)
                    ASSERT_EQ(std::bit_cast<uint32_t>(got[i]), std::bit_cast<uint32_t>(want[i]))
                        << "order " << order << ", count " << count << ", shift " << shift << ", sample " << i;
            }
        }
    }
}

TEST(RealFFT, AnInverseAddedToARingRunsOnAtItsBeginning)
{
    constexpr uint32_t kOrder = 4;
    constexpr uint32_t kSize = 1u << kOrder;
    constexpr uint32_t kRing = 2 * kSize;
    RealFFT fft(kOrder);
    std::vector<float> spectrum(kSize + 2);
    IPP::FFTForwardFloat(randomSignal(kSize, 7).data(), spectrum.data(), fft.state, nullptr);
    std::vector<float> inverse(kSize);
    IPP::FFTInverseFloat(spectrum.data(), inverse.data(), fft.state, nullptr);
    // Covers runs that fit, end exactly at the ring's end, wrap, or are empty. Starting at 29 in a
    // ring of 32, 16 samples fill 29 to 31 and go on at 0 to 12. The count of 20 is more than the
    // transform holds, so 16 are added: eight at 24 to 31 and eight at 0 to 7.
    for (auto [start, count] : {std::pair{0u, kSize}, {5u, 9u}, {kSize, kSize}, {kRing - 3, kSize}, {kRing - 1, 1u},
             {kRing - 8, kSize + 4}, {3u, 0u}}) {
        const std::vector<float> before = randomSignal(kRing, start + 31 * count);
        std::vector<float> want = before, got = before;
        // The reference places each sample by itself with a modulo, so it needs no special case
        // where the ring wraps.
        for (uint32_t i = 0; i < std::min(count, kSize); ++i)
            want[(start + i) % kRing] += inverse[i];
        std::vector<float> overwritten = spectrum;
        IPP::FFTInverseAddFloatToRing(overwritten.data(), got.data(), kRing, start, count, fft.state, nullptr);
        for (uint32_t i = 0; i < kRing; ++i)
            ASSERT_EQ(std::bit_cast<uint32_t>(got[i]), std::bit_cast<uint32_t>(want[i]))
                << "start " << start << ", count " << count << ", sample " << i;
    }
}

TEST(RealFFT, WorksInPlaceAndOnUnalignedArraysWithoutAllocating)
{
    const uint32_t order = 9;
    const size_t n = 512;
    RealFFT fft(order);
    const std::vector<float> x = randomSignal(n, 3);
    std::vector<float> reference(n + 2);
    IPP::FFTForwardFloat(x.data(), reference.data(), fft.state, nullptr);

    // An array transformed in place must have room for the spectrum, two floats more than the
    // signal; the third extra float allows the shifted copy.
    std::vector<float> inPlace(n + 3);
    std::vector<float> unaligned(n + 3);
    std::copy(x.begin(), x.end(), inPlace.begin());
    {
        // The inner scope limits the count to the two transforms; the vectors were allocated
        // before it.
        TestSupport::AllocationCounter counter;
        IPP::FFTForwardFloat(inPlace.data(), inPlace.data(), fft.state, nullptr);
        IPP::FFTForwardFloat(x.data(), unaligned.data() + 1, fft.state, nullptr);
        EXPECT_EQ(counter.allocations(), 0u);
    }
    for (size_t i = 0; i < n + 2; ++i) {
        EXPECT_FLOAT_EQ(inPlace[i], reference[i]) << i;
        EXPECT_FLOAT_EQ(unaligned[i + 1], reference[i]) << i;
    }
    IPP::FFTInverseFloat(inPlace.data(), inPlace.data(), fft.state, nullptr);
    for (size_t i = 0; i < n; ++i)
        EXPECT_NEAR(inPlace[i], x[i], 1e-5f);
}

// The transform runs on the caller's arrays only when they are aligned as its own: arrays that come back
// with a different partner, or shifted by one float, each take the path that suits them. The inverse
// shows which it took: run on the caller's spectrum, it overwrites the imaginary part of DC there; run
// on a copy, it leaves the spectrum as it was.
TEST(RealFFT, EachPairOfArraysGetsTheSpectrumOfAnAlignedCopy)
{
    const uint32_t order = 8;
    const size_t n = 256;
    RealFFT fft(order);
    const std::vector<float> x = randomSignal(n, 21);
    std::vector<float> want(n + 2), wantInverse(n);
    IPP::FFTForwardFloat(x.data(), want.data(), fft.state, nullptr);
    // The reference inverse takes the adding variant too, and its target starts at zero, so the
    // sum is the inverse itself. It works on a copy because want is still needed for the
    // comparisons below.
    std::vector<float> spectrumCopy = want;
    IPP::FFTInverseAddFloat(spectrumCopy.data(), wantInverse.data(), uint32_t(n), fft.state, nullptr);

    // Offsets in floats from a 64-byte boundary of the signal and of the spectrum, in an order that pairs
    // each with the other's aligned and shifted arrays in turn. Moved by 2 floats, an array is off any
    // SIMD alignment but that of a float's pair; moved by 4, it is off all but 16 bytes.
    const std::pair<size_t, size_t> pairs[] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}, {1, 0}, {0, 1}, {0, 0}, {2, 2},
        {0, 2}, {2, 0}, {4, 4}, {4, 0}, {0, 4}, {2, 4}, {0, 0}};
    std::vector<float> signals(n + 32), spectra(n + 32);
    // Moves on to the next 64-byte boundary: data 16 bytes past one advances (64 - 16) / 4 = 12
    // floats. The largest advance is 15 floats, which with an offset of 4 and the spectrum's 2
    // extra floats stays within the 32 spare ones.
    const auto aligned = [](std::vector<float>& v) {
        const auto misalignment = reinterpret_cast<uintptr_t>(v.data()) % 64;
        return v.data() + (misalignment ? (64 - misalignment) / sizeof(float) : 0);
    };
    for (auto [signalOffset, spectrumOffset] : pairs) {
        float* signal = aligned(signals) + signalOffset;
        float* spectrum = aligned(spectra) + spectrumOffset;
        std::copy(x.begin(), x.end(), signal);
        IPP::FFTForwardFloat(signal, spectrum, fft.state, nullptr);
        for (size_t i = 0; i < n + 2; ++i)
            ASSERT_EQ(std::bit_cast<uint32_t>(spectrum[i]), std::bit_cast<uint32_t>(want[i]))
                << "signal at +" << signalOffset << ", spectrum at +" << spectrumOffset << ", bin float " << i;
        std::vector<float> got(n);
        // A marker in a slot the result doesn't depend on: whether it survives shows if the
        // inverse ran on this array or on a copy.
        spectrum[1] = 5.0f;
        IPP::FFTInverseAddFloat(spectrum, got.data(), uint32_t(n), fft.state, nullptr);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(std::bit_cast<uint32_t>(got[i]), std::bit_cast<uint32_t>(wantInverse[i]))
                << "inverse of a spectrum at +" << spectrumOffset << ", sample " << i;
        // The transform runs on an aligned spectrum in place, which clears the first bin's imaginary part,
        // and on a copy of a misaligned one. Whether 16 bytes is aligned enough is the library's choice.
        if (spectrumOffset != 4) {
            EXPECT_EQ(spectrum[1] == 5.0f, spectrumOffset != 0) << "inverse of a spectrum at +" << spectrumOffset;
        }
    }
}

// Real and imaginary parts are in separate arrays here, and a complex input has n independent
// bins, so all n are compared rather than n / 2 + 1.
TEST(ComplexDoubleFFT, MatchesTheDirectTransformBothWays)
{
    for (uint32_t order : {1u, 2u, 3u, 6u, 11u}) {
        const size_t n = size_t{1} << order;
        IPP::FFTState_Complex_Double_Deinterleaved* state = nullptr;
        IPP::FFTInitComplexDouble(&state, order);
        ASSERT_NE(state, nullptr);
        std::mt19937 generator(order);
        std::uniform_real_distribution<double> dist(-1.0, 1.0);
        std::vector<double> re(n), im(n);
        for (size_t i = 0; i < n; ++i) {
            re[i] = dist(generator);
            im[i] = dist(generator);
        }
        const auto copyRe = re;
        std::vector<double> outRe(n), outIm(n);
        IPP::FFTForwardComplexDouble(re.data(), im.data(), outRe.data(), outIm.data(), state, nullptr);
        const auto expected = directDft(re, im, -1);
        for (size_t k = 0; k < n; ++k) {
            EXPECT_NEAR(outRe[k], expected[k].real(), 1e-9) << order;
            EXPECT_NEAR(outIm[k], expected[k].imag(), 1e-9) << order;
        }
        // The forward transform must leave its source alone when it is given separate output
        // arrays.
        EXPECT_EQ(re, copyRe);
        std::vector<double> backRe(n), backIm(n);
        IPP::FFTInverseComplexDouble(outRe.data(), outIm.data(), backRe.data(), backIm.data(), state, nullptr);
        for (size_t j = 0; j < n; ++j) {
            EXPECT_NEAR(backRe[j], re[j], 1e-12);
            EXPECT_NEAR(backIm[j], im[j], 1e-12);
        }
        IPP::FFTFreeComplexDouble(state);
    }
}

TEST(FFTInit, RefusesOrderZeroAndNullPointers)
{
    IPP::FFTState_Float* state = nullptr;
    IPP::FFTInitFloat(&state, 0);
    EXPECT_EQ(state, nullptr);
    // These three calls have nothing to check afterwards: the test passes them by returning
    // without a crash.
    IPP::FFTInitFloat(nullptr, 4);
    IPP::FFTFreeFloat(nullptr);
    IPP::FFTFreeComplexDouble(nullptr);
    // Starting at -1 tells a reported size of zero from a value that was never written. Zero is
    // what lets the other tests pass a null work buffer.
    int bytes = -1;
    IPP::FFTInitFloat(&state, 5);
    IPP::FFTGetBufferSizeFloat(state, &bytes);
    EXPECT_EQ(bytes, 0);
    IPP::FFTFreeFloat(state);
}

TEST(FFTSetup, RoundsTheSizeUpToAPowerOfTwoOfAtLeastTwo)
{
    DSP::FFTSetup setup;
    EXPECT_EQ(setup.GetState(), nullptr);
    // The size asked for and the size made are kept apart: 300 samples get a transform of 512,
    // while GetSize still answers 300. A request for 1 is raised to 2, the smallest transform,
    // since order 0 is refused.
    const std::pair<uint32_t, uint32_t> cases[] = {{1, 2}, {2, 2}, {3, 4}, {300, 512}, {1024, 1024}};
    for (auto [asked, made] : cases) {
        setup.Resize(asked);
        EXPECT_EQ(setup.GetTransformSize(), made) << asked;
        EXPECT_EQ(setup.GetSize(), asked);
    }
    // The last case above left the setup at 1024, so the next call asks for what it already has.
    // Callers that hold the pointer rely on it staying valid then.
    IPP::FFTState_Float* before = setup.GetState();
    setup.Resize(1024);
    EXPECT_EQ(setup.GetState(), before) << "the same size keeps the state";

    std::vector<float> x(1024, 0.0f), spectrum(1026);
    x[1] = 1.0f;
    setup.Forward(x.data(), spectrum.data());
    // An impulse at sample 1 turns bin k by k steps of 2 pi / 1024; float 2 is the real part of
    // bin 1, the cosine of one step.
    EXPECT_NEAR(spectrum[2], std::cos(2 * M_PI / 1024), 1e-6);
    setup.Inverse(spectrum.data(), x.data());
    EXPECT_NEAR(x[1], 1.0f, 1e-6f);
}

TEST(FFTPool, SharesOneTransformPerOrder)
{
    Util::FFTPool pool("TestPool");
    // Orders outside the supported range give null. Order 0 is asked for twice because a refusal
    // must repeat, not leave something behind that the second call would return.
    EXPECT_EQ(pool.Get(32), nullptr);
    EXPECT_EQ(pool.Get(0), nullptr);
    EXPECT_EQ(pool.Get(0), nullptr);
    pool.Prepare(10);
    IPP::FFTState_Float* first = pool.Get(10);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->size, 1024u);
    {
        // Once an order is made, getting it again must neither allocate nor build another state.
        TestSupport::AllocationCounter counter;
        EXPECT_EQ(pool.Get(10), first);
        EXPECT_EQ(counter.allocations(), 0u);
    }
    EXPECT_EQ(pool.GetWorkBuffer(), nullptr);
}

TEST(FFTPool, ThreadsAskingAtOnceGetTheSameTransform)
{
    Util::FFTPool pool("RacePool");
    // Sized before the threads start, so each thread writes its own element and the vector never
    // moves. The index is captured by value because the loop goes on changing it.
    std::vector<IPP::FFTState_Float*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] {
            // All threads ask for orders 1 to 13 in the same sequence, so they are likely to meet
            // on an order that isn't made yet. Each overwrites its element as it goes, which
            // leaves order 13 to compare.
            for (uint32_t order = 1; order < 14; ++order)
                seen[t] = pool.Get(order);
        });
    // Joining comes before reading: it orders the threads' writes ahead of the comparison.
    for (auto& thread : threads)
        thread.join();
    for (IPP::FFTState_Float* state : seen)
        EXPECT_EQ(state, pool.Get(13));
}

} // namespace
