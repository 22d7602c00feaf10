#include "dsp/blocks/Vector.h"
#include "dsp/blocks/FloatingPointGuard.h"
#include "dsp/blocks/LogExpKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <vector>
#include <xmmintrin.h>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(VectorArithmetic, ComplexProductsAreNotConjugated)
{
    // (1 + 2i)(3 + 4i) = -5 + 10i; (0 + 1i)(0 + 1i) = -1.
    const float a[] = {1, 2, 0, 1};
    const float b[] = {3, 4, 0, 1};
    float product[4];
    IPP::MultiplyComplex(2, a, b, product);
    EXPECT_EQ(std::vector<float>(product, product + 4), (std::vector<float>{-5, 10, -1, 0}));

    float accumulated[] = {1, 1, 1, 1};
    IPP::AddProductComplex(2, a, b, accumulated);
    EXPECT_EQ(std::vector<float>(accumulated, accumulated + 4), (std::vector<float>{-4, 11, 0, 1}));

    float inPlace[] = {3, 4, 0, 1};
    IPP::MultiplyComplexInPlace(2, a, inPlace);
    EXPECT_EQ(std::vector<float>(inPlace, inPlace + 4), (std::vector<float>{-5, 10, -1, 0}));
}

TEST(VectorArithmetic, ComplexProductsRoundLikeTheScalarFormula)
{
    const auto bits = [](float x) { return std::bit_cast<uint32_t>(x); };
    // Lengths that end in each of the wide steps, a pair and a single value, and the convolution's bins.
    for (uint32_t n : {1u, 7u, 8u, 13u, 14u, 129u, 257u}) {
        std::mt19937 generator(9 + n);
        std::uniform_real_distribution<float> dist(-3.0f, 3.0f);
        std::vector<float> a(2 * n), b(2 * n), sum(2 * n), product(2 * n);
        for (uint32_t i = 0; i < 2 * n; ++i) {
            a[i] = dist(generator);
            b[i] = dist(generator);
            sum[i] = dist(generator);
        }
        // Signed zeros and infinities, whose signs the order of the operations decides.
        const float specials[] = {0.0f, -0.0f, INFINITY, -INFINITY};
        for (uint32_t i = 0; i < 2 * n; i += 5)
            (i % 2 ? a : b)[i] = specials[(i / 5) % 4];
        std::vector<float> expectedSum = sum;
        std::vector<float> inPlace = b;
        IPP::AddProductComplex(n, a.data(), b.data(), sum.data());
        IPP::MultiplyComplex(n, a.data(), b.data(), product.data());
        IPP::MultiplyComplexInPlace(n, a.data(), inPlace.data());
        for (uint32_t i = 0; i < n; ++i) {
            const float re = a[2 * i] * b[2 * i] - a[2 * i + 1] * b[2 * i + 1];
            const float im = a[2 * i + 1] * b[2 * i] + a[2 * i] * b[2 * i + 1];
            if (std::isnan(re) || std::isnan(im))
                continue;
            EXPECT_EQ(bits(product[2 * i]), bits(re)) << n << " bins, bin " << i;
            EXPECT_EQ(bits(product[2 * i + 1]), bits(im)) << n << " bins, bin " << i;
            EXPECT_EQ(bits(inPlace[2 * i]), bits(re)) << n << " bins in place, bin " << i;
            EXPECT_EQ(bits(inPlace[2 * i + 1]), bits(im)) << n << " bins in place, bin " << i;
            EXPECT_EQ(bits(sum[2 * i]), bits(expectedSum[2 * i] + re)) << n << " bins, bin " << i;
            EXPECT_EQ(bits(sum[2 * i + 1]), bits(expectedSum[2 * i + 1] + im)) << n << " bins, bin " << i;
        }
    }
}

TEST(VectorArithmetic, SummingManyComplexProductsAtOnceIsEachAddedInTurn)
{
    const auto bits = [](float x) { return std::bit_cast<uint32_t>(x); };
    // Lengths that end in each wide step and a single value; pair counts from none to more than a register's worth.
    for (auto [n, count] : {std::pair{1u, 3u}, {4u, 1u}, {12u, 2u}, {13u, 5u}, {257u, 0u}, {513u, 21u}}) {
        std::mt19937 generator(17 + n + count);
        std::uniform_real_distribution<float> dist(-3.0f, 3.0f);
        std::vector<std::vector<float>> a(count, std::vector<float>(2 * n)), b = a;
        std::vector<float> sum(2 * n);
        const float specials[] = {0.0f, -0.0f, INFINITY, -1e-30f};
        for (uint32_t k = 0; k < count; ++k)
            for (uint32_t i = 0; i < 2 * n; ++i) {
                a[k][i] = (i + k) % 11 == 0 ? specials[(i + k) % 4] : dist(generator);
                b[k][i] = dist(generator);
            }
        for (float& value : sum)
            value = dist(generator);
        std::vector<float> want = sum;
        std::vector<const float*> as, bs;
        for (uint32_t k = 0; k < count; ++k) {
            IPP::AddProductComplex(n, a[k].data(), b[k].data(), want.data());
            as.push_back(a[k].data());
            bs.push_back(b[k].data());
        }
        IPP::AddProductsComplex(n, count, as.data(), bs.data(), sum.data());
        for (uint32_t i = 0; i < 2 * n; ++i)
            ASSERT_EQ(bits(sum[i]), bits(want[i])) << n << " bins, " << count << " pairs, float " << i;
    }
}

TEST(VectorArithmetic, ElementWiseOperationsFollowTheirFormulas)
{
    const float a[] = {1, -2, 4, 9, 0.5f};
    const float b[] = {2, 3, -1, 0.25f, 8};
    float out[5];
    float x[5];

    IPP::Add(5, a, b, out);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(out[i], a[i] + b[i]);
    std::memcpy(x, b, sizeof x);
    IPP::SubtractInPlace(5, a, x);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(x[i], b[i] - a[i]);
    std::memcpy(x, b, sizeof x);
    IPP::AddProduct(5, a, b, x);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(x[i], a[i] * b[i] + b[i]);
    std::memcpy(x, a, sizeof x);
    IPP::SubtractFromScalarInPlace(5, x, 10.0f);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(x[i], 10.0f - a[i]);
    IPP::Scale(5, a, out, 3.0f);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(out[i], 3.0f * a[i]);
    IPP::Abs(5, a, out);
    EXPECT_EQ(out[1], 2.0f);
    std::memcpy(x, a, sizeof x);
    IPP::AbsInPlace(5, x);
    IPP::SqrtInPlace(5, x);
    EXPECT_EQ(x[3], 3.0f);
    float e[] = {0.0f, 1.0f};
    IPP::ExpInPlace(2, e);
    EXPECT_EQ(e[0], 1.0f);
    EXPECT_NEAR(e[1], std::exp(1.0f), 1e-6f);
}

// Logarithms and exponentials of whole arrays are the C library's own, bit for bit, for every kind of
// float (the fused kernels take the common ones four at a time), in place and apart, with denormals as
// they come and as the audio thread flushes them.
TEST(VectorArithmetic, LogarithmsAndExponentialsAreTheLibrarysToTheBit)
{
    std::vector<float> x;
    for (uint64_t bits = 0; bits < (1ull << 32); bits += 4093)
        x.push_back(std::bit_cast<float>(static_cast<uint32_t>(bits)));
    for (float v : {0.0f, -0.0f, 1.0f, -1.0f, 88.0f, -88.0f, 87.99999f, 88.72283f, 89.0f, -103.9f, 1e-45f,
             1.17549435e-38f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), kNaN})
        x.insert(x.end(), {v, 0.5f, 2.0f, 3.0f}); // each in a group of four with ordinary values
    // Values of the range the fused kernels take, densely.
    for (int i = -100000; i < 100000; ++i)
        x.push_back(static_cast<float>(i) * 0.00088f);
    x.push_back(0.75f); // a length that is not a multiple of four
    const auto same = [](const std::vector<float>& got, float (*wanted)(float), const std::vector<float>& from) {
        size_t differing = 0;
        for (size_t i = 0; i < from.size(); ++i) {
            const float w = wanted(from[i]);
            differing += std::memcmp(&got[i], &w, sizeof(float)) != 0;
        }
        return differing;
    };
    // Where the library takes its fused path, so do the kernels: they agreed with it when it loaded.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        EXPECT_TRUE(IPP::detail::FusedInUse());
    else
        std::printf("This processor lacks AVX2 or FMA: only the library's own path was checked.\n");
    for (bool flushing : {false, true}) {
        std::optional<Util::ScopedFloatingPointGuard> guard;
        if (flushing)
            guard.emplace();
        std::vector<float> out(x.size());
        IPP::Ln(static_cast<uint32_t>(x.size()), x.data(), out.data());
        EXPECT_EQ(same(
                      out, [](float v) { return std::log(v); }, x),
            0u)
            << "log, flushing " << flushing;
        std::vector<float> inPlace = x;
        IPP::LnInPlace(static_cast<uint32_t>(inPlace.size()), inPlace.data());
        EXPECT_EQ(same(
                      inPlace, [](float v) { return std::log(v); }, x),
            0u)
            << "log in place, flushing " << flushing;
        inPlace = x;
        IPP::ExpInPlace(static_cast<uint32_t>(inPlace.size()), inPlace.data());
        EXPECT_EQ(same(
                      inPlace, [](float v) { return std::exp(v); }, x),
            0u)
            << "exp, flushing " << flushing;
    }
}

TEST(VectorArithmetic, ProductsAreEachElementsOwnAtEveryLengthInPlaceAndApart)
{
    // Lengths around the four-, eight- and sixteen-wide steps, and a destination that is one of the sources;
    // plain and with the second factor read backwards.
    for (uint32_t n = 1; n <= 35; ++n) {
        std::vector<float> a(n), b(n), out(n);
        for (uint32_t i = 0; i < n; ++i) {
            a[i] = 0.37f * float(i) - 1.9f;
            b[i] = 1.0f / (1.0f + float(i));
        }
        IPP::Multiply(n, a.data(), b.data(), out.data());
        auto inPlace = a;
        IPP::Multiply(n, inPlace.data(), b.data(), inPlace.data());
        // The reversed forms read b from its end back; the sum takes the product rounded first.
        std::vector<float> reversed(n), summed(n);
        for (uint32_t i = 0; i < n; ++i)
            summed[i] = 0.1f * float(i * i) - 3.0f;
        const auto start = summed;
        IPP::MultiplyReversed(n, a.data(), b.data(), reversed.data());
        IPP::AddProductReversed(n, a.data(), b.data(), summed.data());
        auto reversedInPlace = a;
        IPP::MultiplyReversed(n, reversedInPlace.data(), b.data(), reversedInPlace.data());
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_EQ(out[i], a[i] * b[i]) << n << " values, value " << i;
            EXPECT_EQ(inPlace[i], out[i]) << n << " values, value " << i;
            const float product = a[i] * b[n - 1 - i];
            EXPECT_EQ(reversed[i], product) << n << " values, value " << i;
            EXPECT_EQ(reversedInPlace[i], product) << n << " values, value " << i;
            EXPECT_EQ(summed[i], product + start[i]) << n << " values, value " << i;
        }
    }
}

TEST(VectorArithmetic, ChannelSumsScaledAreTheOrderedSumFromPositiveZeroAtEveryLength)
{
    // Values whose sum depends on the order they are added in (1e8 - 1e8 + 1 is 1, 1 - 1e8 + 1e8 is 0),
    // -0 alone or added to -0 (the sum from +0 makes it +0), and NaN.
    const std::vector<float> pattern = {1e8f, -1e8f, 1.0f, -0.0f, -0.0f, 0.3f, std::nanf(""), -2.5f, 7e-39f};
    const auto bitsOf = [](float v) {
        uint32_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    for (const uint32_t count : {0u, 1u, 2u, 3u}) {
        for (uint32_t n = 1; n <= 13; ++n) {
            std::vector<std::vector<float>> channels(count, std::vector<float>(n));
            std::vector<const float*> pointers;
            for (uint32_t c = 0; c < count; ++c) {
                for (uint32_t i = 0; i < n; ++i)
                    channels[c][i] = pattern[(i + c) % pattern.size()];
                pointers.push_back(channels[c].data());
            }
            const float scale = count == 0 ? 1.0f : 1.0f / float(count);
            std::vector<float> dst(n, 5.0f), copy(n, 5.0f);
            IPP::SumChannelsScaled(n, pointers.data(), count, scale, dst.data(), copy.data());
            for (uint32_t i = 0; i < n; ++i) {
                float sum = 0.0f;
                for (uint32_t c = 0; c < count; ++c)
                    sum = sum + channels[c][i];
                const float expected = sum * scale;
                EXPECT_EQ(bitsOf(dst[i]), bitsOf(expected)) << count << " channels, " << n << " values, value " << i;
                EXPECT_EQ(bitsOf(copy[i]), bitsOf(expected)) << count << " channels, " << n << " values, value " << i;
            }
        }
    }
}

TEST(VectorArithmetic, AddingBothIsTheFirstSumAndThenTheSecondAtEveryLengthInPlaceAndApart)
{
    // 1e8 + -1e8 + 1 is 1 in this order and 0 in the other.
    const float as[] = {-1e8f, 0.25f, -0.0f, 3.0f};
    const float bs[] = {1.0f, -0.5f, -0.0f, std::nanf("")};
    const float srcs[] = {1e8f, 2.0f, -0.0f, 1.0f};
    for (uint32_t n = 1; n <= 13; ++n) {
        std::vector<float> a(n), b(n), src(n);
        for (uint32_t i = 0; i < n; ++i) {
            a[i] = as[i % 4];
            b[i] = bs[(i / 4) % 4];
            src[i] = srcs[i % 4];
        }
        std::vector<float> apart(n, 7.0f);
        IPP::AddBothTo(n, a.data(), b.data(), src.data(), apart.data());
        auto inPlace = src;
        IPP::AddBothTo(n, a.data(), b.data(), inPlace.data(), inPlace.data());
        for (uint32_t i = 0; i < n; ++i) {
            const float expected = b[i] + (a[i] + src[i]);
            for (const float got : {apart[i], inPlace[i]}) {
                uint32_t gotBits, expectedBits;
                std::memcpy(&gotBits, &got, sizeof got);
                std::memcpy(&expectedBits, &expected, sizeof expected);
                EXPECT_EQ(gotBits, expectedBits) << n << " values, value " << i;
            }
        }
    }
}

TEST(VectorArithmetic, ThresholdRaisesOnlyAndKeepsNaN)
{
    float x[] = {-1.0f, 0.5f, kNaN, 2.0f};
    IPP::ThresholdLTInPlace(4, x, 1.0f);
    EXPECT_EQ(x[0], 1.0f);
    EXPECT_EQ(x[1], 1.0f);
    EXPECT_TRUE(std::isnan(x[2]));
    EXPECT_EQ(x[3], 2.0f);
}

TEST(VectorStatistics, EmptyInputsGiveZeroAndSetNothing)
{
    const float x[] = {5.0f};
    EXPECT_EQ(IPP::Sum(0, x), 0.0f);
    EXPECT_EQ(IPP::Max(0, x), 0.0f);
    EXPECT_EQ(IPP::Min(0, x), 0.0f);
    EXPECT_EQ(IPP::DotProduct(0, x, x), 0.0f);
    EXPECT_EQ(IPP::NormL2(0, x), 0.0f);
    float value = 42.0f;
    EXPECT_EQ(IPP::MaxIndex(0, x, &value), 0u);
    EXPECT_EQ(value, 42.0f);
    EXPECT_TRUE(std::isnan(IPP::Mean(0, x)));
    EXPECT_TRUE(std::isnan(IPP::StdDev(0, x)));
}

TEST(VectorStatistics, ResultsMatchTheirDefinitions)
{
    const float x[] = {3, -7, 9, 9, -7, 1, 2, 0, 4, 5, 6};
    const uint32_t n = 11;
    EXPECT_EQ(IPP::Sum(n, x), 25.0f);
    EXPECT_EQ(IPP::Max(n, x), 9.0f);
    EXPECT_EQ(IPP::Min(n, x), -7.0f);
    float value = 0;
    EXPECT_EQ(IPP::MaxIndex(n, x, &value), 2u) << "the first of equal maxima";
    EXPECT_EQ(value, 9.0f);
    EXPECT_EQ(IPP::MinIndex(n, x, nullptr), 1u);
    EXPECT_EQ(IPP::DotProduct(n, x, x), 351.0f);
    EXPECT_FLOAT_EQ(IPP::NormL2(n, x), std::sqrt(351.0f));
    const float ones[] = {1, 1, 1, 1};
    const float pair[] = {1, 3};
    EXPECT_EQ(IPP::StdDev(4, ones), 0.0f);
    EXPECT_EQ(IPP::StdDev(2, pair), 1.0f) << "population form";
    EXPECT_EQ(IPP::Mean(2, pair), 2.0f);
}

TEST(VectorStatistics, AllZeroSeesAnyNonZeroBitWhereverItLies)
{
    // Past the first run of 64 too, and for values that compare equal to nothing or only just above 0.
    struct Case {
        uint32_t at;
        float value;
        bool zero;
    };
    for (const Case c : {Case{0, -0.0f, true}, Case{199, -0.0f, true}, Case{0, 1.0f, false}, Case{63, -2.0f, false},
             Case{64, kNaN, false}, Case{150, std::numeric_limits<float>::denorm_min(), false},
             Case{199, -std::numeric_limits<float>::infinity(), false}}) {
        std::vector<float> x(200, 0.0f);
        x[c.at] = c.value;
        EXPECT_EQ(IPP::AllZero(200, x.data()), c.zero) << c.value << " at " << c.at;
        EXPECT_TRUE(IPP::AllZero(c.at, x.data())) << "the elements before " << c.at;
    }
}

TEST(VectorFill, ZeroIsStoredPositiveAndNaNAsNaN)
{
    float x[3];
    IPP::FillFloat(3, x, -0.0f);
    EXPECT_FALSE(std::signbit(x[0]));
    IPP::FillFloat(3, x, kNaN);
    EXPECT_TRUE(std::isnan(x[2]));
    double d[2];
    IPP::FillDouble(2, d, -0.0);
    EXPECT_FALSE(std::signbit(d[1]));
    int32_t i[2];
    IPP::FillInt(2, i, 7);
    EXPECT_EQ(i[1], 7);
    uint8_t bytes[3];
    IPP::Set8(3, bytes, 0x1AB);
    EXPECT_EQ(bytes[2], 0xAB);
    float buffer[] = {1, 2, 3};
    IPP::ZeroBuffer({buffer, 2});
    EXPECT_EQ(buffer[1], 0.0f);
    EXPECT_EQ(buffer[2], 3.0f);
    float overlapping[] = {1, 2, 3, 4};
    IPP::Move32(3, overlapping, overlapping + 1);
    EXPECT_EQ(std::vector<float>(overlapping, overlapping + 4), (std::vector<float>{1, 1, 2, 3}));
}

TEST(VectorComplex, RealToComplexWritesZerosForAMissingPart)
{
    const float im[] = {5, 6};
    float dst[] = {9, 9, 9, 9};
    IPP::RealToComplex(2, nullptr, nullptr, dst);
    EXPECT_EQ(dst[0], 9.0f);
    IPP::RealToComplex(2, nullptr, im, dst);
    EXPECT_EQ(std::vector<float>(dst, dst + 4), (std::vector<float>{0, 5, 0, 6}));
    float power[2];
    const float c[] = {3, 4, 1, -1};
    IPP::PowerSpectrum(2, c, power);
    EXPECT_EQ(power[0], 25.0f);
    EXPECT_EQ(power[1], 2.0f);
}

TEST(VectorMath, PowerSpectrumAndSquareRootGiveEachElementsOwnValueAtEveryLength)
{
    // Lengths around the four- and eight-wide steps, in place and apart; each value is the element's own
    // formula, and the magnitudes are the roots of the powers.
    for (uint32_t n = 1; n <= 27; ++n) {
        std::vector<float> spectrum(2 * n), power(n);
        for (uint32_t i = 0; i < 2 * n; ++i)
            spectrum[i] = 0.37f * float(i) - 1.9f;
        IPP::PowerSpectrum(n, spectrum.data(), power.data());
        std::vector<float> inPlace = spectrum;
        IPP::PowerSpectrum(n, inPlace.data(), inPlace.data());
        std::vector<float> roots = power;
        IPP::SqrtInPlace(n, roots.data());
        std::vector<float> magnitudes(n), magnitudesInPlace = spectrum;
        IPP::Magnitude(n, spectrum.data(), magnitudes.data());
        IPP::Magnitude(n, magnitudesInPlace.data(), magnitudesInPlace.data());
        for (uint32_t i = 0; i < n; ++i) {
            const float re = spectrum[2 * i], im = spectrum[2 * i + 1];
            EXPECT_EQ(power[i], re * re + im * im) << n << " bins, bin " << i;
            EXPECT_EQ(inPlace[i], power[i]) << n << " bins, bin " << i;
            EXPECT_EQ(roots[i], std::sqrt(power[i])) << n << " bins, bin " << i;
            EXPECT_EQ(magnitudes[i], roots[i]) << n << " bins, bin " << i;
            EXPECT_EQ(magnitudesInPlace[i], roots[i]) << n << " bins, bin " << i;
        }
    }
}

TEST(VectorInterleave, InterleavesAndSplitsAnyChannelCount)
{
    for (uint32_t channels : {1u, 2u, 3u, 5u}) {
        const uint32_t frames = 3;
        std::vector<std::vector<float>> planes(channels, std::vector<float>(frames));
        std::vector<const float*> sources;
        for (uint32_t c = 0; c < channels; ++c) {
            for (uint32_t f = 0; f < frames; ++f)
                planes[c][f] = float(c * 10 + f);
            sources.push_back(planes[c].data());
        }
        std::vector<float> interleaved(channels * frames);
        IPP::Interleave(channels, frames, sources.data(), interleaved.data());
        for (uint32_t f = 0; f < frames; ++f)
            for (uint32_t c = 0; c < channels; ++c)
                EXPECT_EQ(interleaved[f * channels + c], float(c * 10 + f));

        std::vector<std::vector<float>> back(channels, std::vector<float>(frames));
        std::vector<float*> targets;
        for (auto& plane : back)
            targets.push_back(plane.data());
        IPP::Deinterleave(channels, frames, interleaved.data(), targets.data());
        EXPECT_EQ(back, planes) << channels;
    }
}

TEST(VectorConvert, FloatToInt16RoundsHalvesAwayAndSaturates)
{
    const float src[] = {0.5f / 32768, -0.5f / 32768, 1.0f, -1.0f, 1.4f / 32768};
    int16_t rounded[5], truncated[5];
    IPP::ConvertFloatToInt16(5, src, rounded, -15, 1);
    IPP::ConvertFloatToInt16(5, src, truncated, -15, 0);
    EXPECT_EQ(std::vector<int16_t>(rounded, rounded + 5), (std::vector<int16_t>{1, -1, 32767, -32768, 1}));
    EXPECT_EQ(std::vector<int16_t>(truncated, truncated + 5), (std::vector<int16_t>{0, 0, 32767, -32768, 1}));
}

TEST(VectorConvert, FloatToInt32RoundsHalvesToEvenOnlyWithoutScale)
{
    const float src[] = {2.5f, 3.5f, -2.5f, 1.25f, 3e9f, -3e9f};
    int32_t unscaled[6], scaled[6], truncated[6];
    IPP::ConvertFloatToInt32(6, src, unscaled, 0, 1);
    IPP::ConvertFloatToInt32(6, src, scaled, -1, 1);
    IPP::ConvertFloatToInt32(6, src, truncated, 0, 0);
    constexpr int32_t lo = std::numeric_limits<int32_t>::min();
    constexpr int32_t hi = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(std::vector<int32_t>(unscaled, unscaled + 6), (std::vector<int32_t>{2, 4, -2, 1, hi, lo}));
    EXPECT_EQ(std::vector<int32_t>(scaled, scaled + 6), (std::vector<int32_t>{5, 7, -5, 3, hi, lo}));
    EXPECT_EQ(std::vector<int32_t>(truncated, truncated + 6), (std::vector<int32_t>{2, 3, -2, 1, hi, lo}));
}

TEST(VectorConvert, IntegersScaleByPowersOfTwo)
{
    const int16_t s16[] = {16384, -32768};
    float f[2];
    IPP::ConvertInt16ToFloat(2, s16, f, 15);
    EXPECT_EQ(f[0], 0.5f);
    EXPECT_EQ(f[1], -1.0f);
    const int32_t s32[] = {1 << 30, -8};
    double d[2];
    IPP::ConvertInt32ToDouble(2, s32, d, 31);
    EXPECT_EQ(d[0], 0.5);
    IPP::ConvertInt32ToFloat(2, s32, f, 0);
    EXPECT_EQ(f[1], -8.0f);
    const uint8_t bytes[] = {255};
    IPP::ConvertUInt8ToFloat(1, bytes, f);
    EXPECT_EQ(f[0], 255.0f);
}

TEST(VectorPixels, AddSaturatesAndMakesOpaqueScaleRoundsDown)
{
    // Rows of two pixels with a stride of three: the third pixel of each row stays untouched.
    std::vector<uint32_t> image = {0x10C8'2040, 0x0000'0000, 0x1234'5678, 0x00FF'FFFF, 0x0001'0203, 0x1234'5678};
    IPP::AddColor32(0x0064'0A10, image.data(), 3, 2, 2);
    EXPECT_EQ(image[0], 0xFFFF'2A50u);
    EXPECT_EQ(image[1], 0xFF64'0A10u);
    EXPECT_EQ(image[2], 0x1234'5678u);
    EXPECT_EQ(image[3], 0xFFFF'FFFFu);
    std::vector<uint32_t> pixel = {0xFFFF'8040};
    IPP::ScaleColor32(0x80, pixel.data(), 1, 1, 1);
    EXPECT_EQ(pixel[0] & 0x00FF'FFFF, 0x0080'4020u); // floor(255*128/255), floor(128*128/255), floor(64*128/255)
    IPP::AddColor32(0x01, pixel.data(), 1, 0, 1);
    EXPECT_EQ(pixel[0] & 0x00FF'FFFF, 0x0080'4020u);
}

TEST(FloatingPointGuard, FlushesDenormalsAndRestoresTheMode)
{
    const unsigned before = _mm_getcsr();
    volatile float tiny = std::numeric_limits<float>::min();
    {
        Util::ScopedFloatingPointGuard guard;
        EXPECT_EQ(_mm_getcsr() & 0x8140u, 0x8140u);
        volatile float result = tiny * 0.5f;
        EXPECT_EQ(result, 0.0f);
    }
    EXPECT_EQ(_mm_getcsr(), before);
    volatile float result = tiny * 0.5f;
    EXPECT_GT(result, 0.0f);
}

} // namespace

TEST(VectorFill, FillsExactlyTheCountWhateverItsRemainderOfFour)
{
    for (const uint32_t n : {0u, 1u, 3u, 4u, 5u, 8u, 13u}) {
        std::vector<float> x(n + 2, 9.0f);
        IPP::FillFloat(n, x.data() + 1, -2.5f);
        EXPECT_EQ(x.front(), 9.0f) << n;
        EXPECT_EQ(x.back(), 9.0f) << n;
        EXPECT_EQ(uint32_t(std::count(x.begin(), x.end(), -2.5f)), n);
    }
}
