/*
 * Runs DSP::IIRFilter beside reference recurrences written out in plain double arithmetic and
 * compares the outputs. directForm computes one section from past inputs and outputs and is
 * matched within a tolerance; transposedDirectForm runs a cascade through delay cells and is
 * matched exactly. Coefficients are laid out per section as order + 1 numerator values followed by
 * order + 1 denominator values. Filters carry state from call to call, so tests that need a clean
 * start build a new filter, reset it or clear it with the new coefficients.
 */
#include "dsp/blocks/IIRFilter.h"
#include "dsp/blocks/BiquadDesign.h"

#include "support/AllocationCounter.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Precision = DSP::IIRFilter::Precision;

using TestSignals::randomSignal;

// The difference equation of one general-layout section, run in double.
std::vector<float> directForm(const std::vector<float>& x, const double* c, unsigned order)
{
    // The feedback uses the unrounded double outputs; rounding to float happens once, on return.
    std::vector<double> in(x.begin(), x.end()), out(x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n) {
        double y = 0;
        // The bound k <= n treats everything before the first sample as zero.
        for (unsigned k = 0; k <= order && k <= n; ++k)
            y += c[k] * in[n - k];
        for (unsigned k = 1; k <= order && k <= n; ++k)
            y -= c[order + 1 + k] * out[n - k];
        // For order 2, a0 is c[3], and the feedback terms above start at c[4].
        out[n] = y / c[order + 1];
    }
    return {out.begin(), out.end()};
}

TEST(IIRFilter, RunsBiquadCascadesAndDirectFormsLikeTheirDifferenceEquations)
{
    const auto x = randomSignal(1000, 1);
    const auto low = DSP::BiquadDesign::LowPass(48000, 3000, 0.9);
    const auto peak = DSP::BiquadDesign::Peak(48000, 500, 6, 2);
    const double cascade[12]
        = {low.b0, low.b1, low.b2, 1, low.a1, low.a2, peak.b0, peak.b1, peak.b2, 1, peak.a1, peak.a2};
    // The product of the two sections as one fourth-order direct form.
    double direct[10] = {};
    // Multiplies the polynomials: the terms of degree i and j add to degree i + j. Numerators fill
    // 0 to 4 and denominators 5 to 9, with a0 = 1 · 1 at index 5.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            direct[i + j] += low.data()[i] * peak.data()[j];
            direct[5 + i + j] += low.data()[3 + i] * peak.data()[3 + j];
        }
    const auto want = directForm(x, direct, 4);

    for (Precision precision : {Precision::Double, Precision::Single}) {
        // Single precision rounds inside the recursion and the error is fed back, so it gets a
        // hundred times the margin.
        const float tolerance = precision == Precision::Double ? 1e-5f : 1e-3f;
        DSP::IIRFilter biquads(2, cascade, 2, 1, precision), fourth(4, direct, 1, 1, precision);
        std::vector<float> a(x.size()), b(x.size());
        biquads.ProcessBlock(1000, x.data(), a.data());
        // The cascade goes through the block call and the fourth-order form through the sample
        // call, so both entry points are held to one reference.
        for (size_t i = 0; i < x.size(); ++i)
            b[i] = fourth.ProcessSample(x[i]);
        for (size_t i = 0; i < x.size(); ++i) {
            ASSERT_NEAR(a[i], want[i], tolerance) << i;
            ASSERT_NEAR(b[i], want[i], tolerance) << i;
        }
    }
}

TEST(IIRFilter, FiltersEveryChannelOnItsOwnWithoutAllocating)
{
    const auto high = DSP::BiquadDesign::HighPass(44100, 200, 0.7);
    DSP::IIRFilter filter(2, high.data(), 1, 3);
    const auto left = randomSignal(700, 2), right = randomSignal(700, 3), centre = randomSignal(700, 4);
    std::vector<float> l = left, r = right, c = centre;
    float* channels[] = {l.data(), r.data(), c.data()};
    {
        // Counts within this scope, after the buffers and the filter exist, so any allocation seen
        // comes from the processing call.
        TestSupport::AllocationCounter counter;
        filter.ProcessChannelsInPlace(700, channels);
        EXPECT_EQ(counter.allocations(), 0u);
    }
    const auto wantRight = directForm(right, high.data(), 2);
    for (size_t i = 0; i < r.size(); ++i)
        ASSERT_NEAR(r[i], wantRight[i], 1e-5f) << i;

    // Process reads one set of buffers and writes another.
    DSP::IIRFilter again(2, high.data(), 1, 3);
    std::vector<float> o0(700), o1(700), o2(700);
    const float* ins[] = {left.data(), right.data(), centre.data()};
    float* outs[] = {o0.data(), o1.data(), o2.data()};
    // A new filter is needed because the first one's state has moved on. The result must equal the
    // in-place one exactly.
    again.Process(700, ins, outs);
    EXPECT_EQ(o2, c);
}

TEST(IIRFilter, KeepsOrClearsItsStateWhenCoefficientsChange)
{
    const auto first = DSP::BiquadDesign::LowPass(48000, 1000, 0.7);
    const auto second = DSP::BiquadDesign::LowPass(48000, 1200, 0.7);
    const auto x = randomSignal(512, 5);
    std::vector<float> joined(x.begin(), x.begin() + 256);
    std::vector<float> kept(512), cleared(512);

    DSP::IIRFilter filter(2, first.data(), 1, 1);
    filter.ProcessBlock(256, x.data(), kept.data());
    // With true, the delay state left by the first 256 samples carries over into the new
    // coefficients.
    filter.SetCoefficients(second.data(), true);
    filter.ProcessBlock(256, x.data() + 256, kept.data() + 256);

    // Continuing from the state: the same as a filter whose history was built by the first filter.
    DSP::IIRFilter restart(2, first.data(), 1, 1);
    restart.ProcessBlock(256, x.data(), cleared.data());
    // With false the state is dropped, so the second half must match a filter that never saw the
    // first half.
    restart.SetCoefficients(second.data(), false);
    restart.ProcessBlock(256, x.data() + 256, cleared.data() + 256);
    DSP::IIRFilter fresh(2, second.data(), 1, 1);
    std::vector<float> freshOut(256);
    fresh.ProcessBlock(256, x.data() + 256, freshOut.data());
    for (size_t i = 0; i < 256; ++i)
        EXPECT_EQ(cleared[256 + i], freshOut[i]) << i;
    // Both filters now have the same coefficients and input, so a difference in this first sample
    // can come only from the kept state.
    EXPECT_GT(std::abs(kept[256] - freshOut[0]), 1e-4f);

    // Reset clears the state but leaves the second coefficients in place, or the output could not
    // equal freshOut.
    restart.Reset();
    std::vector<float> afterReset(256);
    restart.ProcessBlock(256, x.data() + 256, afterReset.data());
    EXPECT_EQ(afterReset, freshOut);
}

TEST(IIRFilter, PassesThroughUntilCoefficientsArriveAndNormalisesEachSection)
{
    const auto x = randomSignal(300, 6);
    // Null coefficients make the filter copy its input to the output.
    DSP::IIRFilter filter(2, nullptr, 2, 1);
    std::vector<float> y(300);
    filter.ProcessBlock(300, x.data(), y.data());
    EXPECT_EQ(y, x);

    // The first section is a gain of 1 once divided by its a0 of 2; the second has a0 = 0 and is
    // taken as it stands, a gain of 3.
    const double sections[12] = {2, 0, 0, 2, 0, 0, 3, 0, 0, 0, 0, 0};
    filter.SetCoefficients(sections, false);
    EXPECT_FLOAT_EQ(filter.ProcessSample(0.5f), 1.5f);
    // Null also works later on: it takes the filter back to passing samples through.
    filter.SetCoefficients(nullptr, false);
    EXPECT_FLOAT_EQ(filter.ProcessSample(0.5f), 0.5f);
}

TEST(IIRFilter, UnsupportedShapesHaveNoEffect)
{
    // Large enough for the biggest shape below: order 3 takes 8 values per section, times two
    // sections. The values are usable, so the shape alone is what disables the filter.
    const double coefficients[16] = {1, 0, 0, 0, 1, 0.5, 0, 0, 1, 0, 0, 0, 1, 0.5, 0, 0};
    const auto x = randomSignal(64, 7);
    struct Shape {
        unsigned order, sections, channels;
    };
    // In turn: a cascade of sections above second order, order 0, no channels and no sections. A
    // single section of order 4 does work, as the first test shows.
    for (auto [order, sections, channels] : {Shape{3, 2, 1}, Shape{0, 1, 1}, Shape{2, 1, 0}, Shape{2, 0, 1}}) {
        DSP::IIRFilter filter(order, coefficients, sections, channels);
        EXPECT_FALSE(filter.HasEffect());
        filter.SetCoefficients(coefficients, false);
        std::vector<float> out(64, 9.0f), inPlace = x;
        filter.ProcessBlock(64, x.data(), out.data());
        filter.ProcessInPlace(64, inPlace.data());
        // Unlike a filter waiting for coefficients, an unsupported one doesn't copy: a separate
        // output keeps its old contents, while a single sample is returned as given.
        EXPECT_EQ(out, std::vector<float>(64, 9.0f));
        EXPECT_EQ(inPlace, x);
        EXPECT_EQ(filter.ProcessSample(0.25f), 0.25f);
    }
}

// Every section of the general layout (a0 = 1) as a transposed direct form II in double, a sample at a
// time: each input widened from float, each output rounded back to float.
std::vector<float> transposedDirectForm(const std::vector<float>& x, const double* c, unsigned order, unsigned sections)
{
    // One cell per order and section. The order must be at least 1, since the first and last cells
    // are used without a check.
    std::vector<double> delay(size_t{order} * sections, 0.0);
    std::vector<float> y(x.size());
    for (size_t n = 0; n < x.size(); ++n) {
        double v = x[n];
        for (unsigned s = 0; s < sections; ++s) {
            const double* b = c + size_t{s} * 2 * (order + 1);
            const double* a = b + order + 1;
            double* z = delay.data() + size_t{s} * order;
            const double out = b[0] * v + z[0];
            // Must run upwards: cell k - 1 takes the old value of cell k before the next round
            // overwrites it. The order of the additions matters too, because the results are
            // compared exactly and regrouping could change the rounding.
            for (unsigned k = 1; k < order; ++k)
                z[k - 1] = b[k] * v + z[k] - a[k] * out;
            // The last cell has no successor to add. For first order it is also the first: with
            // {0.2, 0.1, 1, -0.7} an input of 1 gives 0.2 and stores 0.1 + 0.14 = 0.24, the next
            // output for silence.
            z[order - 1] = b[order] * v - a[order] * out;
            // The next section receives the full double; rounding between sections would change
            // the final bits.
            v = out;
        }
        y[n] = float(v);
    }
    return y;
}

TEST(IIRFilter, DoublePrecisionGivesTheBitsOfADoubleRecurrenceInCallsOfAnySize)
{
    const auto low = DSP::BiquadDesign::LowPass(48000, 3000, 0.9);
    const auto peak = DSP::BiquadDesign::Peak(48000, 500, 6, 2);
    const auto high = DSP::BiquadDesign::HighPass(48000, 80, 0.7);
    const double firstOrder[4] = {0.2, 0.1, 1, -0.7};
    // Three sections of six values. Shapes with one or two sections read just the front of the
    // array.
    const double biquads[18] = {low.b0, low.b1, low.b2, 1, low.a1, low.a2, peak.b0, peak.b1, peak.b2, 1, peak.a1,
        peak.a2, high.b0, high.b1, high.b2, 1, high.a1, high.a2};
    double fourth[10] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            fourth[i + j] += low.data()[i] * peak.data()[j];
            fourth[5 + i + j] += low.data()[3 + i] * peak.data()[3 + j];
        }
    struct Shape {
        const char* name;
        unsigned order, sections;
        const double* coefficients;
    };
    // One of each path: first order, one, two and three biquads, and a direct form of higher order.
    const Shape shapes[] = {{"first order", 1, 1, firstOrder}, {"biquad", 2, 1, biquads},
        {"two biquads", 2, 2, biquads}, {"three biquads", 2, 3, biquads}, {"fourth order", 4, 1, fourth}};
    // Calls of one, odd and block sizes, and runs longer than any internal chunk.
    const std::vector<unsigned> calls = {1, 7, 32, 300, 1, 1000, 77, 600};
    unsigned total = 0;
    for (unsigned n : calls)
        total += n;
    // The references run over all 2018 samples in one go, so a filter that lost or altered state
    // between calls would differ from them.
    const auto left = randomSignal(total, 11), right = randomSignal(total, 12);
    for (const Shape& shape : shapes) {
        const auto wantLeft = transposedDirectForm(left, shape.coefficients, shape.order, shape.sections);
        const auto wantRight = transposedDirectForm(right, shape.coefficients, shape.order, shape.sections);
        // No precision is passed, so the exact match also depends on the constructor's default
        // being double. New filters for each shape start with empty state.
        DSP::IIRFilter stereo(shape.order, shape.coefficients, shape.sections, 2);
        DSP::IIRFilter mono(shape.order, shape.coefficients, shape.sections, 1);
        std::vector<float> l = left, r = right, apart(total);
        unsigned at = 0;
        for (unsigned n : calls) {
            float* channels[] = {l.data() + at, r.data() + at};
            stereo.ProcessChannelsInPlace(n, channels);
            // The mono filter writes to a separate buffer while the stereo one works in place, and
            // both must reach the same bits for the left signal.
            mono.ProcessBlock(n, left.data() + at, apart.data() + at);
            at += n;
        }
        EXPECT_EQ(l, wantLeft) << shape.name;
        EXPECT_EQ(r, wantRight) << shape.name;
        EXPECT_EQ(apart, wantLeft) << shape.name;
    }
}

} // namespace
