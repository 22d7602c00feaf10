#include "dsp/blocks/IIRCascade.h"
#include "dsp/blocks/MultirateFIR.h"
#include "dsp/blocks/Windows.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <vector>

namespace {

using TestSignals::randomSignal;

std::vector<float> window(void (*apply)(uint32_t, float*), uint32_t n)
{
    std::vector<float> w(n, 1.0f);
    apply(n, w.data());
    return w;
}

TEST(Windows, CosineWindowsFollowTheirFormulas)
{
    const uint32_t n = 9;
    const auto hann = window(IPP::WindowHann, n);
    const auto hamming = window(IPP::WindowHamming, n);
    std::vector<float> blackman(n, 1.0f);
    IPP::WindowBlackman(n, blackman.data(), -0.16f);
    for (uint32_t i = 0; i < n; ++i) {
        const double t = 2 * M_PI * i / (n - 1);
        EXPECT_NEAR(hann[i], 0.5 - 0.5 * std::cos(t), 1e-6) << i;
        EXPECT_NEAR(hamming[i], 0.54 - 0.46 * std::cos(t), 1e-6) << i;
        EXPECT_NEAR(blackman[i], 0.42 - 0.5 * std::cos(t) + 0.08 * std::cos(2 * t), 1e-6) << i;
    }
    EXPECT_NEAR(hann[0], 0.0f, 1e-7f);
    EXPECT_NEAR(hann[8], 0.0f, 1e-6f);
    EXPECT_EQ(hann[4], 1.0f);
    EXPECT_EQ(window(IPP::WindowBartlett, 5), (std::vector<float>{0, 0.5f, 1, 0.5f, 0}));
}

TEST(Windows, KaiserMatchesTheBesselFunction)
{
    for (float alpha : {0.0f, 2.5f, 8.0f}) {
        const uint32_t n = 12;
        std::vector<float> w(n, 1.0f);
        IPP::WindowKaiser(n, w.data(), alpha);
        const double a = (n - 1) / 2.0;
        for (uint32_t i = 0; i < n; ++i) {
            const double expected = std::cyl_bessel_i(0.0, alpha * std::sqrt(a * a - (i - a) * (i - a)))
                / std::cyl_bessel_i(0.0, alpha * a);
            EXPECT_NEAR(w[i], expected, 2e-6 * std::max(1.0, expected)) << alpha << " sample " << i;
        }
    }
    float one = 3.0f;
    IPP::WindowKaiser(1, &one, 4.0f);
    EXPECT_EQ(one, 3.0f);
}

// Direct form I of a cascade of sections {b..., a...}, in double.
std::vector<double> referenceCascade(
    const std::vector<double>& taps, uint32_t order, uint32_t sections, std::vector<double> x)
{
    for (uint32_t s = 0; s < sections; ++s) {
        const double* b = taps.data() + s * (2 * order + 2);
        const double* a = b + order + 1;
        std::vector<double> y(x.size());
        for (size_t i = 0; i < x.size(); ++i) {
            double acc = 0;
            for (uint32_t k = 0; k <= order && k <= i; ++k)
                acc += b[k] * x[i - k] / a[0];
            for (uint32_t k = 1; k <= order && k <= i; ++k)
                acc -= a[k] * y[i - k] / a[0];
            y[i] = acc;
        }
        x = y;
    }
    return x;
}

TEST(IIRCascade, EveryShapeMatchesTheDifferenceEquation)
{
    struct Case {
        uint32_t order;
        uint32_t sections;
    };
    const Case cases[] = {{1, 1}, {2, 1}, {2, 2}, {2, 3}, {3, 1}, {5, 1}};
    const auto input = randomSignal(200, 1);
    const std::vector<double> x(input.begin(), input.end());
    for (const Case& c : cases) {
        // Stable sections: poles well inside the unit circle, built from products of first-order terms.
        std::vector<double> taps;
        for (uint32_t s = 0; s < c.sections; ++s) {
            std::vector<double> b = {1.0}, a = {1.0};
            for (uint32_t k = 0; k < c.order; ++k) {
                const double pole = 0.3 + 0.1 * k - 0.05 * s, zero = -0.5 + 0.2 * k;
                std::vector<double> nb(b.size() + 1, 0.0), na(a.size() + 1, 0.0);
                for (size_t j = 0; j < b.size(); ++j) {
                    nb[j] += b[j];
                    nb[j + 1] -= zero * b[j];
                    na[j] += a[j];
                    na[j + 1] -= pole * a[j];
                }
                b = nb;
                a = na;
            }
            taps.insert(taps.end(), b.begin(), b.end());
            taps.insert(taps.end(), a.begin(), a.end());
        }
        const auto expected = referenceCascade(taps, c.order, c.sections, x);

        IPP::IIRState_Double* state = nullptr;
        if (c.order == 2)
            IPP::IIRInitBiquadDouble(&state, taps.data(), c.sections, nullptr);
        else if (c.sections == 1)
            IPP::IIRInitDouble(&state, taps.data(), c.order, nullptr);
        ASSERT_NE(state, nullptr);
        std::vector<double> block = x;
        IPP::IIRInPlaceDouble(100, block.data(), state);
        for (size_t i = 100; i < block.size(); ++i)
            block[i] = IPP::IIROneDouble(state, block[i]);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(block[i], expected[i], 1e-12) << c.order << "x" << c.sections << " sample " << i;
        IPP::IIRFreeDouble(state);

        std::vector<float> ftaps(taps.begin(), taps.end());
        IPP::IIRState_Float* fstate = nullptr;
        if (c.order == 2)
            IPP::IIRInitBiquadFloat(&fstate, ftaps.data(), c.sections, nullptr);
        else
            IPP::IIRInitFloat(&fstate, ftaps.data(), c.order, nullptr);
        std::vector<float> out(input.size());
        IPP::IIRFloat(static_cast<uint32_t>(input.size()), input.data(), out.data(), fstate);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(out[i], expected[i], 1e-4) << "float " << c.order << "x" << c.sections << " sample " << i;
        // Sample by sample, a float cascade gives exactly what it gives a block at a time.
        IPP::IIRSetDelayLineFloat(fstate, nullptr);
        std::vector<float> stepped(input.size());
        IPP::IIRFloat(100, input.data(), stepped.data(), fstate);
        for (size_t i = 100; i < input.size(); ++i)
            stepped[i] = IPP::IIRStepFloat(fstate, input[i]);
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ(stepped[i], out[i]) << "float step " << c.order << "x" << c.sections << " sample " << i;
        IPP::IIRFreeFloat(fstate);
    }
}

TEST(IIRCascade, BiquadCascadesShareTheFirstSectionsA0)
{
    const double taps[] = {2, 4, 6, 2, 8, 10, 12, 14, 16, 4, 18, 20};
    IPP::IIRState_Double* state = nullptr;
    IPP::IIRInitBiquadDouble(&state, taps, 2, nullptr);
    ASSERT_NE(state, nullptr);
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(state->taps[i], taps[i] / 2) << i;
    IPP::IIRFreeDouble(state);

    IPP::IIRState_Double* untouched = nullptr;
    IPP::IIRInitBiquadDouble(&untouched, taps, 0, nullptr);
    IPP::IIRInitDouble(&untouched, nullptr, 2, nullptr);
    EXPECT_EQ(untouched, nullptr);
    IPP::IIRFreeDouble(nullptr);
}

TEST(IIRCascade, FloatsPassADoubleCascadeAsIfWidenedFilteredAndRoundedOneByOne)
{
    // Two sections run side by side, a sample apart: blocks of any length, in place or not, one call
    // after another, give to the bit what the one-sample step gives.
    const double taps[] = {0.8, -1.5, 0.75, 1.0, -1.6, 0.68, 0.5, 0.3, -0.2, 1.0, -0.9, 0.25};
    const auto input = randomSignal(300, 7);
    for (uint32_t sections : {1u, 2u}) {
        for (uint32_t length : {1u, 2u, 3u, 7u, 64u}) {
            IPP::IIRState_Double* blocks = nullptr;
            IPP::IIRState_Double* steps = nullptr;
            IPP::IIRInitBiquadDouble(&blocks, taps, sections, nullptr);
            IPP::IIRInitBiquadDouble(&steps, taps, sections, nullptr);
            std::vector<float> out(input.size()), inPlace = input;
            for (size_t at = 0; at < input.size(); at += length) {
                const auto n = static_cast<uint32_t>(std::min<size_t>(length, input.size() - at));
                // Alternate blocks are filtered in place, so both ways carry the state on.
                if ((at / length) % 2 == 0)
                    IPP::IIRFloatThroughDouble(n, input.data() + at, out.data() + at, blocks);
                else {
                    IPP::IIRFloatThroughDouble(n, inPlace.data() + at, inPlace.data() + at, blocks);
                    std::copy(inPlace.begin() + at, inPlace.begin() + at + n, out.begin() + at);
                }
            }
            for (size_t i = 0; i < input.size(); ++i) {
                const auto expected = static_cast<float>(IPP::IIROneDouble(steps, static_cast<double>(input[i])));
                ASSERT_EQ(out[i], expected) << sections << " sections, blocks of " << length << ", sample " << i;
            }
            IPP::IIRFreeDouble(blocks);
            IPP::IIRFreeDouble(steps);
        }
    }
}

TEST(IIRCascade, AChainOfTwoFiltersInOnePassGivesTheBitsOfThePassesOneByOne)
{
    // A two-section high-pass, an offset on each of its outputs, then a one-section filter over some
    // samples carried ahead and the first `fed` outputs: the one pass against the three, call after call,
    // so that both filters' states carry on alike. Kept apart, the one-pass form would catch a skew or an
    // offset added in the wrong place, a sample fed twice or missed, and a state not stored.
    const double highPass[] = {0.8, -1.5, 0.75, 1.0, -1.6, 0.68, 0.5, 0.3, -0.2, 1.0, -0.9, 0.25};
    const double lowPass[] = {0.2, 0.4, 0.2, 1.0, -0.5, 0.3};
    const auto input = randomSignal(600, 11);
    struct Case {
        uint32_t length, ahead, fed;
        bool inPlace;
    };
    for (const Case c : {Case{2, 0, 0, false}, Case{2, 1, 2, true}, Case{5, 3, 2, false}, Case{64, 0, 64, true},
             Case{64, 3, 61, false}, Case{77, 2, 75, false}, Case{256, 1, 255, true}}) {
        IPP::IIRState_Double *first = nullptr, *second = nullptr, *firstAlone = nullptr, *secondAlone = nullptr;
        IPP::IIRInitBiquadDouble(&first, highPass, 2, nullptr);
        IPP::IIRInitBiquadDouble(&firstAlone, highPass, 2, nullptr);
        IPP::IIRInitBiquadDouble(&second, lowPass, 1, nullptr);
        IPP::IIRInitBiquadDouble(&secondAlone, lowPass, 1, nullptr);
        for (size_t at = 0; at + c.length <= input.size(); at += c.length) {
            std::vector<float> offsets(c.length);
            for (uint32_t i = 0; i < c.length; ++i)
                offsets[i] = (at + i) % 3 == 0 ? -1e-3f : 2.5e-4f;
            std::vector<float> carried(c.ahead);
            for (uint32_t k = 0; k < c.ahead; ++k)
                carried[k] = input[(at + 300 + k) % input.size()];
            // The passes one by one.
            std::vector<float> expected(c.length);
            IPP::IIRFloatThroughDouble(c.length, input.data() + at, expected.data(), firstAlone);
            for (uint32_t i = 0; i < c.length; ++i)
                expected[i] += offsets[i];
            std::vector<float> expectedChain = carried;
            expectedChain.insert(expectedChain.end(), expected.begin(), expected.begin() + c.fed);
            IPP::IIRFloatThroughDouble(
                uint32_t(expectedChain.size()), expectedChain.data(), expectedChain.data(), secondAlone);
            // The one pass.
            std::vector<float> out(input.begin() + long(at), input.begin() + long(at + c.length)), separate(c.length);
            float* dst = c.inPlace ? out.data() : separate.data();
            std::vector<float> chain(c.ahead + c.fed + 4, 99.0f);
            std::copy(carried.begin(), carried.end(), chain.begin());
            IPP::IIRTwoBiquadsThenBiquadFloatThroughDouble(
                c.length, out.data(), offsets.data(), dst, first, chain.data(), c.ahead, c.fed, second);
            for (uint32_t i = 0; i < c.length; ++i)
                ASSERT_EQ(std::bit_cast<uint32_t>(dst[i]), std::bit_cast<uint32_t>(expected[i]))
                    << "blocks of " << c.length << " at " << at << ", sample " << i;
            for (size_t j = 0; j < expectedChain.size(); ++j)
                ASSERT_EQ(std::bit_cast<uint32_t>(chain[j]), std::bit_cast<uint32_t>(expectedChain[j]))
                    << "blocks of " << c.length << " at " << at << ", chained sample " << j;
            EXPECT_EQ(chain[expectedChain.size()], 99.0f) << "written past the chain";
        }
        for (auto* state : {first, second, firstAlone, secondAlone})
            IPP::IIRFreeDouble(state);
    }
}

TEST(IIRCascade, SimpleSectionsPassAndDelay)
{
    const float identity[] = {1, 0, 0, 1, 0, 0};
    const float delay[] = {0, 1, 1, 0};
    const float x[] = {1, 2, 3, 4};
    float y[4];
    IPP::IIRState_Float* state = nullptr;
    IPP::IIRInitBiquadFloat(&state, identity, 1, nullptr);
    IPP::IIRFloat(4, x, y, state);
    EXPECT_EQ(std::vector<float>(y, y + 4), (std::vector<float>{1, 2, 3, 4}));
    IPP::IIRFreeFloat(state);
    state = nullptr;
    const float startDelay[] = {9};
    IPP::IIRInitFloat(&state, delay, 1, startDelay);
    IPP::IIRFloat(4, x, y, state);
    EXPECT_EQ(std::vector<float>(y, y + 4), (std::vector<float>{9, 1, 2, 3}));
    IPP::IIRSetDelayLineFloat(state, nullptr);
    IPP::IIRInPlaceFloat(1, y, state);
    EXPECT_EQ(y[0], 0.0f);
    IPP::IIRFreeFloat(state);
}

// Up-sample by U (zero stuffing), filter with h and keep every D-th sample.
std::vector<float> referenceResample(const std::vector<float>& x, const std::vector<float>& h, int U, int D)
{
    std::vector<double> up(x.size() * U, 0.0);
    for (size_t i = 0; i < x.size(); ++i)
        up[i * U] = x[i];
    std::vector<float> out;
    for (size_t m = 0; m < up.size(); m += D) {
        double acc = 0;
        for (size_t k = 0; k < h.size() && k <= m; ++k)
            acc += h[k] * up[m - k];
        out.push_back(static_cast<float>(acc));
    }
    return out;
}

struct MRF {
    IPP::MRFState_Float* state = nullptr;
    MRF(int up, int down, const std::vector<float>& taps)
    {
        IPP::MRFInit(&state, up, down, taps.data(), static_cast<int>(taps.size()), nullptr, 0, 0);
    }
    ~MRF() { IPP::MRFFree(state); }
    std::vector<float> run(const std::vector<float>& x, int iterations, size_t start = 0)
    {
        std::vector<float> out(static_cast<size_t>(iterations * state->up));
        IPP::MRFProcess(x.data() + start, out.data(), iterations, state);
        return out;
    }
};

TEST(MultirateFIR, HoldsAndDecimatesWithTrivialTaps)
{
    MRF hold(2, 1, {1, 1});
    EXPECT_EQ(hold.run({1, 2, 3}, 3), (std::vector<float>{1, 1, 2, 2, 3, 3}));
    MRF decimate(1, 2, {1});
    EXPECT_EQ(decimate.run({1, 2, 3, 4, 5, 6}, 3), (std::vector<float>{1, 3, 5}));
    EXPECT_EQ(IPP::MRFGetBufferSize(10, 2, 1), 1);
}

TEST(MultirateFIR, PiecewiseCallsMatchOneCallAndTheReference)
{
    struct Case {
        int up, down, taps;
    };
    for (const Case c : {Case{3, 2, 10}, Case{2, 3, 7}, Case{4, 1, 32}, Case{4, 1, 30}, Case{1, 1, 5}, Case{3, 1, 40},
             Case{2, 1, 41}}) {
        const auto h = randomSignal(static_cast<size_t>(c.taps), 11);
        const int iterations = 24;
        const auto x = randomSignal(static_cast<size_t>(iterations * c.down), 12);
        const auto expected = referenceResample(x, h, c.up, c.down);

        MRF whole(c.up, c.down, h);
        const auto once = whole.run(x, iterations);
        MRF pieces(c.up, c.down, h);
        auto first = pieces.run(x, 5);
        const auto second = pieces.run(x, iterations - 5, static_cast<size_t>(5 * c.down));
        first.insert(first.end(), second.begin(), second.end());
        ASSERT_EQ(once.size(), expected.size());
        for (size_t i = 0; i < once.size(); ++i) {
            EXPECT_NEAR(once[i], expected[i], 1e-5) << c.up << "/" << c.down << " output " << i;
            EXPECT_NEAR(first[i], once[i], 1e-6) << c.up << "/" << c.down << " output " << i;
        }

        // In place, and after a reset the state starts afresh.
        IPP::MRFReset(&pieces.state, c.up, c.down, h.data(), c.taps, 0, 0);
        std::vector<float> buffer(static_cast<size_t>(iterations * std::max(c.up, c.down)), 0.0f);
        std::copy(x.begin(), x.end(), buffer.begin());
        IPP::MRFProcess(buffer.data(), buffer.data(), iterations, pieces.state);
        for (size_t i = 0; i < once.size(); ++i)
            EXPECT_NEAR(buffer[i], once[i], 1e-6) << "in place after reset, output " << i;
    }
}

} // namespace
