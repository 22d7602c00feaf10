#include "dsp/blocks/CosineTransform.h"
#include "dsp/blocks/FFTAutocorrelation.h"
#include "dsp/blocks/LpcCoeffs.h"
#include "dsp/blocks/Vector.h"

#include "support/AllocationCounter.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

using TestSignals::randomSignal;

// Linear autocorrelation sum_n x[n] x[n + lag].
std::vector<double> directAutocorrelation(const std::vector<double>& x)
{
    std::vector<double> r(x.size(), 0.0);
    for (size_t lag = 0; lag < x.size(); ++lag)
        for (size_t n = 0; n + lag < x.size(); ++n)
            r[lag] += x[n] * x[n + lag];
    return r;
}

TEST(FFTAutocorrelation, ChoosesAnFFTLongEnoughForTheLags)
{
    struct Case {
        uint32_t frame;
        int maxLag;
        uint32_t fftSize;
    };
    for (auto [frame, maxLag, fftSize] : {Case{512, -1, 1024}, {5, 2, 8}, {3, 3, 8}, {6, 4, 16}, {1500, 100, 2048}}) {
        DSP::FFTAutocorrelation ac;
        ac.Configure(frame, maxLag);
        EXPECT_EQ(ac.GetFFTSize(), fftSize) << frame << ", " << maxLag;
    }
}

TEST(FFTAutocorrelation, PowerFormDividesByTheWindowsOwnAutocorrelation)
{
    constexpr uint32_t n = 256;
    DSP::FFTAutocorrelation ac;
    ac.Configure(n, -1);
    std::vector<float> out(n);
    const std::vector<float> constant(n, 1.0f);
    ac.AutocorrelatePower(constant.data(), out.data(), n - 1, -1, true);
    // Near the frame's length the window's correlation sinks below the transform's rounding.
    for (uint32_t lag = 0; lag < 3 * n / 4; ++lag)
        EXPECT_NEAR(out[lag], 1.0f, 1e-6f) << lag;

    const auto x = randomSignal(n, 1);
    std::vector<double> windowed(n), window(n);
    for (uint32_t i = 0; i < n; ++i) {
        window[i] = 1.0 - std::cos(2.0 * M_PI * (i + 0.5) / n);
        windowed[i] = x[i] * window[i];
    }
    const auto rx = directAutocorrelation(windowed), rw = directAutocorrelation(window);
    ac.AutocorrelatePower(x.data(), out.data(), 100, -1, true);
    for (uint32_t lag = 0; lag <= 100; ++lag)
        EXPECT_NEAR(out[lag], rx[lag] / rw[lag], 1e-3 * rx[0] / rw[0]) << lag;
}

TEST(FFTAutocorrelation, MagnitudeFormCoversLagsBeyondHalfTheFFT)
{
    // As the pitch tracker asks: all lags of the frame, no window, no correction; here the FFT is
    // 2048 points, so lags above 1024 come from the mirrored half.
    constexpr uint32_t n = 1500, m = 2048;
    DSP::FFTAutocorrelation ac;
    ac.Configure(n, 100);
    const auto x = randomSignal(n, 2);
    std::vector<float> out(n + 1, 123.0f);
    {
        TestSupport::AllocationCounter counter;
        ac.AutocorrelateMagnitude(x.data(), out.data(), -1, -1, false, false);
        EXPECT_EQ(counter.allocations(), 0u);
    }
    EXPECT_EQ(out[n], 123.0f) << "wrote past the last lag";

    // The expected values: (M/2) times the inverse DFT of the magnitude spectrum.
    std::vector<double> magnitude(m / 2 + 1);
    for (uint32_t k = 0; k <= m / 2; ++k) {
        double re = 0, im = 0;
        for (uint32_t j = 0; j < n; ++j) {
            re += x[j] * std::cos(2 * M_PI * double(j * k % m) / m);
            im -= x[j] * std::sin(2 * M_PI * double(j * k % m) / m);
        }
        magnitude[k] = std::hypot(re, im);
    }
    for (uint32_t lag : {0u, 1u, 2u, 99u, 512u, 1023u, 1024u, 1025u, 1300u, 1499u}) {
        double want = 0.5 * (magnitude[0] + ((lag % 2) ? -1 : 1) * magnitude[m / 2]);
        for (uint32_t k = 1; k < m / 2; ++k)
            want += magnitude[k] * std::cos(2 * M_PI * double(uint64_t(k) * lag % m) / m);
        EXPECT_NEAR(out[lag], want, 1e-4 * magnitude[0] * m / 2) << lag;
    }
}

// Each frame leaves the transform's input zero beyond itself only as far as the next one needs: a frame built
// in that input, or passed in, gives the bits that a fresh object gives it, whatever longer or shorter frames
// went before, and a frame built in place stays as the caller built it.
TEST(FFTAutocorrelation, AFrameBuiltInPlaceGivesTheBitsOfOnePassedIn)
{
    constexpr uint32_t n = 360, lags = 120;
    const auto fresh = [] {
        auto ac = std::make_unique<DSP::FFTAutocorrelation>();
        ac->Configure(n, int(lags));
        return ac;
    };
    const auto used = fresh();
    const uint32_t m = used->GetFFTSize();
    const auto same = [](const std::vector<float>& a, const std::vector<float>& b) {
        return std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
    };
    // Before each frame built in place, a frame passed in: as long as the transform, short, windowed, none.
    for (int before = 0; before < 4; ++before) {
        const auto other = randomSignal(m, 40 + before);
        const int otherLength = before == 0 ? int(m) : before == 1 ? int(n / 3) : -1;
        std::vector<float> otherGot(lags + 1), otherWant(lags + 1);
        if (before == 2) {
            used->AutocorrelatePower(other.data(), otherGot.data(), lags, -1, true);
            fresh()->AutocorrelatePower(other.data(), otherWant.data(), lags, -1, true);
        } else if (before < 2) {
            used->AutocorrelateMagnitude(other.data(), otherGot.data(), int(lags), otherLength, false, false);
            fresh()->AutocorrelateMagnitude(other.data(), otherWant.data(), int(lags), otherLength, false, false);
        }
        EXPECT_TRUE(same(otherGot, otherWant)) << "frame passed in, case " << before;

        const auto frame = randomSignal(n, 50 + before);
        std::copy(frame.begin(), frame.end(), used->Input());
        std::vector<float> got(lags + 2, 9.0f), want(lags + 2, 9.0f);
        {
            TestSupport::AllocationCounter counter;
            used->AutocorrelateInputMagnitude(got.data(), lags);
            EXPECT_EQ(counter.allocations(), 0u);
        }
        fresh()->AutocorrelateMagnitude(frame.data(), want.data(), int(lags), -1, false, false);
        EXPECT_TRUE(same(got, want)) << "frame built in place, case " << before;
        EXPECT_EQ(std::memcmp(used->Input(), frame.data(), n * sizeof(float)), 0) << "case " << before;
    }
}

TEST(LpcCoeffs, LevinsonDurbinRecoversKnownPredictors)
{
    DSP::LpcCoeffs lpc;
    lpc.Reserve(3);
    {
        const float r[] = {1.0f, 0.5f};
        float a[2], k[1], error;
        lpc.Solve(1, r, a, k, &error, 0.0);
        EXPECT_FLOAT_EQ(k[0], 0.5f);
        EXPECT_FLOAT_EQ(a[0], 1.0f);
        EXPECT_FLOAT_EQ(a[1], 0.5f);
        EXPECT_FLOAT_EQ(error, 0.75f);
    }
    {
        // A first-order process with pole 0.9: r[k] = 0.9^k needs no further coefficients.
        const float r[] = {1.0f, 0.9f, 0.81f, 0.729f};
        float a[4], k[3], error;
        TestSupport::AllocationCounter counter;
        lpc.Solve(3, r, a, k, &error, 1e-12);
        EXPECT_EQ(counter.allocations(), 0u);
        EXPECT_NEAR(a[1], 0.9f, 1e-6f);
        EXPECT_NEAR(a[2], 0.0f, 1e-6f);
        EXPECT_NEAR(a[3], 0.0f, 1e-6f);
        EXPECT_NEAR(k[0], 0.9f, 1e-6f);
        EXPECT_NEAR(k[1], 0.0f, 1e-6f);
        EXPECT_NEAR(error, 0.19f, 1e-6f);
    }
    {
        const float r[] = {0.0f, 0.3f, 0.2f};
        float a[3] = {9, 9, 9}, k[2] = {9, 9}, error = 9;
        lpc.Solve(2, r, a, k, &error, 1e-12);
        EXPECT_EQ(std::vector<float>(a, a + 3), (std::vector<float>{1, 0, 0}));
        EXPECT_EQ(std::vector<float>(k, k + 2), (std::vector<float>{0, 0}));
        EXPECT_EQ(error, 0.0f);
    }
}

TEST(CosineTransform, MatchesTheDirectSum)
{
    DSP::CosineTransform dct;
    dct.Setup(17);
    std::vector<float> ones(17, 1.0f);
    dct.Transform(ones.data(), ones.data());
    EXPECT_NEAR(ones[0], 16.0f, 1e-5f);
    for (int k = 1; k <= 16; ++k)
        EXPECT_NEAR(ones[k], 0.0f, 1e-5f) << k;

    for (uint32_t points : {3u, 5u, 9u, 33u, 257u}) {
        const uint32_t m = points - 1;
        dct.Setup(points);
        const auto x = randomSignal(points, points);
        std::vector<float> y = x;
        dct.Transform(y.data(), y.data());
        for (uint32_t k = 0; k <= m; ++k) {
            double want = 0.5 * (x[0] + ((k % 2) ? -1.0 : 1.0) * x[m]);
            for (uint32_t j = 1; j < m; ++j)
                want += x[j] * std::cos(M_PI * double(j * k % (2 * m)) / m);
            EXPECT_NEAR(y[k], want, 1e-5 * points) << points << " points, k = " << k;
        }
    }
}

TEST(CosineTransform, OutputsUpToAnEndAreTheWholeTransformsBits)
{
    // The talkbox's cepstrum is read below its lifter's cut-off only, and worked out no further.
    DSP::CosineTransform dct;
    dct.Setup(1025);
    const auto x = randomSignal(1025, 5);
    std::vector<float> whole = x;
    dct.Transform(whole.data(), whole.data());
    for (const uint32_t last : {0u, 1u, 2u, 7u, 8u, 240u, 601u, 1023u, 1024u, 5000u}) {
        std::vector<float> part = x;
        dct.TransformUpTo(part.data(), part.data(), last);
        const uint32_t compared = std::min(last, 1024u) + 1;
        EXPECT_EQ(std::memcmp(part.data(), whole.data(), compared * sizeof(float)), 0) << "up to " << last;
    }
    // A work buffer of the caller's, aligned as the transform's own or one float off, changes no bit.
    for (const size_t shift : {0, 1}) {
        std::vector<float> work(1026 + shift, 9.0f), withWork = x, partWithWork = x;
        dct.Transform(withWork.data(), withWork.data(), work.data() + shift);
        EXPECT_EQ(withWork, whole) << "shift " << shift;
        dct.TransformUpTo(partWithWork.data(), partWithWork.data(), 240, work.data() + shift);
        EXPECT_EQ(std::memcmp(partWithWork.data(), whole.data(), 241 * sizeof(float)), 0) << "shift " << shift;
    }
}

// The fold and the running sum one value at a time, as the transform is defined to round them: the passes
// that take several lanes at once must give these bits, for every size, end and flushing, in place or not,
// and with the cosines read backwards from the sines where the two tables agree.
TEST(CosineTransform, RunGivesTheBitsOfThePlainFoldAndSum)
{
    const auto plainRun = [](const std::vector<float>& x, uint32_t m, uint32_t lastOut, bool flushTiny) {
        std::vector<float> sine(m), cosine(m), fold(m), fftOut(size_t{m} + 2), out(size_t{m} + 1, -7.0f);
        for (uint32_t i = 0; i < m; ++i) {
            sine[i] = float(std::sin(i * M_PI / m));
            cosine[i] = float(std::cos(i * M_PI / m));
        }
        double s = (double(x[0]) - double(x[m])) / 2.0;
        fold[0] = (x[0] + x[m]) / 2.0f;
        fold[m / 2] = x[m / 2];
        for (uint32_t i = 1; i < m / 2; ++i) {
            const float t = (x[i] + x[m - i]) / 2.0f, d = x[i] - x[m - i];
            fold[i] = t - d * sine[i];
            fold[m - i] = t + d * sine[i];
            s += double(d) * double(cosine[i]);
        }
        DSP::FFTSetup fft;
        fft.Resize(m);
        fft.Forward(fold.data(), fftOut.data());
        const uint32_t end = std::min(lastOut, m);
        for (uint32_t i = 0; i <= end; ++i) {
            if (i % 2 == 0) {
                out[i] = fftOut[i];
                continue;
            }
            s -= fftOut[i];
            out[i] = flushTiny && std::fabs(s) < double(std::numeric_limits<float>::min()) ? 0.0f : float(s);
        }
        return out;
    };
    for (uint32_t m : {2u, 4u, 8u, 16u, 32u, 64u, 256u, 512u}) {
        DSP::CosineTransform dct;
        dct.Setup(m + 1);
        // Ordinary values; tiny ones, whose odd outputs fall below the smallest normal float; and values
        // spread over sixty octaves, so that the running sum rounds.
        for (const float scale : {1.0f, 1e-38f, 0.0f}) {
            auto x = randomSignal(m + 1, m + (scale < 1.0f));
            for (size_t i = 0; i < x.size(); ++i)
                x[i] *= scale > 0.0f ? scale : std::ldexp(1.0f, int(i * 7 % 61) - 30);
            std::vector<float> sine(m), cosine(m);
            for (uint32_t i = 0; i < m; ++i) {
                sine[i] = float(std::sin(i * M_PI / m));
                cosine[i] = float(std::cos(i * M_PI / m));
            }
            DSP::FFTSetup fft;
            fft.Resize(m);
            std::vector<float> fftOut(size_t{m} + 2);
            bool mirrors = true;
            for (uint32_t i = 1; i < m / 2; ++i)
                mirrors = mirrors && cosine[i] == sine[m / 2 - i];
            for (uint32_t lastOut : {0u, 1u, 6u, 7u, 8u, 9u, 15u, 120u, m - 1, m})
                for (bool flushTiny : {false, true})
                    for (bool inPlace : {false, true})
                        for (bool mirrored : {false, true}) {
                            if (mirrored && !mirrors)
                                continue;
                            const auto want = plainRun(x, m, lastOut, flushTiny);
                            std::vector<float> in = x, fold(m), out(size_t{m} + 1, -7.0f);
                            float* folded = inPlace ? in.data() : fold.data();
                            DSP::CosineTransform::Run(in.data(), folded, inPlace ? in.data() : out.data(), m,
                                sine.data(), mirrored ? nullptr : cosine.data(), fft, fftOut.data(), lastOut,
                                flushTiny);
                            const float* got = inPlace ? in.data() : out.data();
                            const uint32_t written = std::min(lastOut, m) + 1;
                            EXPECT_EQ(std::memcmp(got, want.data(), written * sizeof(float)), 0)
                                << m << " points, to " << lastOut << (flushTiny ? ", flushed" : "")
                                << (inPlace ? ", in place" : "") << (mirrored ? ", mirrored" : "") << ", scale "
                                << scale;
                        }

            // The same from a spectrum whose bins' magnitudes are taken as the fold goes, against the
            // magnitudes taken first; the fold's transform writes over the spectrum, as the autocorrelation's does.
            auto spectrum = randomSignal(2 * size_t{m} + 2, 3 * m + (scale < 1.0f));
            for (size_t i = 0; i < spectrum.size(); ++i)
                spectrum[i] *= scale > 0.0f ? scale : std::ldexp(1.0f, int(i / 2 * 7 % 61) - 30);
            std::vector<float> magnitudes(size_t{m} + 1);
            IPP::Magnitude(m + 1, spectrum.data(), magnitudes.data());
            for (uint32_t lastOut : {0u, 7u, 8u, 120u, m})
                for (bool mirrored : {false, true}) {
                    if (mirrored && !mirrors)
                        continue;
                    const auto want = plainRun(magnitudes, m, lastOut, false);
                    std::vector<float> bins = spectrum, fold(m), out(size_t{m} + 1, -7.0f);
                    DSP::CosineTransform::RunOnMagnitudes(bins.data(), fold.data(), out.data(), m, sine.data(),
                        mirrored ? nullptr : cosine.data(), fft, bins.data(), lastOut, false);
                    const uint32_t written = std::min(lastOut, m) + 1;
                    EXPECT_EQ(std::memcmp(out.data(), want.data(), written * sizeof(float)), 0)
                        << m << " points from a spectrum, to " << lastOut << (mirrored ? ", mirrored" : "")
                        << ", scale " << scale;
                }
        }
    }
}

} // namespace
