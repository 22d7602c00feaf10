/*
 * Checks the spectrum meter from the samples it gathers to the records it publishes. SpectrumRig
 * owns a host and a meter and feeds generated audio block by block; most tests then read a
 * stream's gathered frame or its output directly, and a few go on through the record delivery. Two
 * switches must be on before a spectrum appears: analysis has to be enabled, and the stream needs
 * a SpectrumSubscriptionToken. Expected levels are worked out from the signal's amplitude and the
 * window's shape.
 */
#include "MeterTestElements.h"

#include "dsp/meter/Spectrum.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace DSP::Meter;
using DSP::Meter::SpectrumMeter::Spectrum;
using DSP::Meter::SpectrumMeter::SpectrumMeterResult;
using DSP::Meter::SpectrumMeter::SpectrumSubscriptionToken;
using MeterTest::Collector;
using TestSupport::TestElementHost;

namespace {

constexpr float kRate = 48000.0f;

/// A spectrum meter on a test host, with helpers to set its parameters and feed it audio.
struct SpectrumRig {
    // The meter runs on a host with audio running, so parameter changes and commands wait for a
    // block. In these tests mode 1 is read through stream 0 alone, and mode 0 serves streams 0 to
    // 3.
    explicit SpectrumRig(
        unsigned channels = 1, std::uint32_t mode = 1, float rate = kRate, std::uint32_t maxPreDelay = 0)
    {
        host.SetAudioRunning(true);
        Spectrum::SpectrumOptions options;
        options.mode = mode;
        options.maxPreDelay = maxPreDelay;
        spectrum = std::make_unique<Spectrum>(
            &host, channels == 1 ? 0u : DSP::ChannelConfigForCount(channels), options, rate);
        // The channel pointers are taken once and the buffers are not resized later, so a block
        // fed to the rig may have at most 8192 frames.
        buffers.assign(channels, std::vector<float>(8192, 0.0f));
        for (auto& b : buffers)
            pointers.push_back(b.data());
    }

    void set(unsigned index, unsigned value)
    {
        spectrum->SetEnumParamValue(1, index, value);
        // The change takes effect in a block; one of zero frames applies it without feeding any
        // samples. The check that follows returns from this helper alone when it fails, so the
        // calling test goes on.
        spectrum->ProcessBlock(0, pointers.data());
        ASSERT_EQ(spectrum->GetEnumParamValue(0, index), value);
    }

    /// Feeds `frames` samples of `signal(channel, n)` in blocks of `block`.
    template <class Signal> void feed(unsigned frames, Signal&& signal, unsigned block = 512)
    {
        for (unsigned done = 0; done < frames; done += block) {
            const unsigned n = std::min(block, frames - done);
            for (std::size_t c = 0; c < buffers.size(); ++c)
                for (unsigned i = 0; i < n; ++i)
                    buffers[c][i] = signal(static_cast<unsigned>(c), position + i);
            spectrum->ProcessBlock(n, pointers.data());
            host.AddProcessedFrames(n);
            // The position runs on across calls, so a signal continues where the last feed
            // stopped, without a jump in phase.
            position += n;
        }
    }
    void feedSine(unsigned frames, float amplitude, float hz, unsigned block = 512)
    {
        feed(
            frames,
            [&](unsigned, unsigned n) {
                return amplitude * std::sin(2.0f * std::numbers::pi_v<float> * hz * n / rate());
            },
            block);
    }
    float rate() const { return spectrum->GetSampleRate(); }
    const Spectrum::SpectrumStream& stream(unsigned i = 0) const { return spectrum->GetStream(i); }

    TestElementHost host;
    std::unique_ptr<Spectrum> spectrum;
    std::vector<std::vector<float>> buffers;
    std::vector<float*> pointers;
    unsigned position = 0;
};

/// A rig analysing stream 0 with 512-sample frames and no overlap, so every 512 samples give one analysis.
struct ListenedRig : SpectrumRig {
    explicit ListenedRig(unsigned averageWindow = Spectrum::kRealTime)
    {
        set(Spectrum::kWindowSize, 0);
        set(Spectrum::kOverlap, 0);
        set(Spectrum::kAverageWindow, averageWindow);
        spectrum->SetAnalysisEnabled(true);
    }
    SpectrumSubscriptionToken token{spectrum.get(), 0};
};

// Bin 32 of a 512-sample frame at 48 kHz lies at 3000 Hz. The sine completes exactly 32 periods in
// a frame, so its peak falls on the bin and not between two.
constexpr float kBin32Hz = 32.0f * kRate / 512.0f;

} // namespace

TEST(SpectrumAnalysis, ABinCentredSineReadsItsAmplitudeTimesTheWindowsMean)
{
    // The window has unit mean square, so a centred bin reads A * mean(w) / rms(w).
    struct Case {
        Spectrum::WindowType type;
        double mean, meanSquare;
    };
    const Case cases[] = {
        {Spectrum::WindowType::Hann, 0.5, 0.375},
        {Spectrum::WindowType::Hamming, 0.54, 0.54 * 0.54 + 0.46 * 0.46 / 2},
        {Spectrum::WindowType::Blackman, 0.42, 0.42 * 0.42 + 0.5 * 0.5 / 2 + 0.08 * 0.08 / 2},
        {Spectrum::WindowType::Bartlett, 0.5, 1.0 / 3.0},
    };
    // A new rig for each window keeps an earlier reading from carrying over. For Hann the expected
    // value is 0.5 * 0.5 / sqrt(0.375) = 0.408; for Hamming it is about 0.428.
    for (const Case& c : cases) {
        ListenedRig rig;
        rig.set(Spectrum::kWindowType, static_cast<unsigned>(c.type));
        rig.feedSine(512, 0.5f, kBin32Hz);
        const double expected = 0.5 * c.mean / std::sqrt(c.meanSquare);
        EXPECT_NEAR(rig.stream().output[32], expected, expected * 0.01) << static_cast<unsigned>(c.type);
    }
    EXPECT_NEAR(0.5 / std::sqrt(0.375), 0.816, 0.001);
}

// In real-time mode a falling bin sinks at a fixed rate, but the fall is tied to records taking
// the values. That is why this test subscribes to the result stream, which tests reading a rising
// value can leave out.
TEST(SpectrumAnalysis, RealTimeFallsBy120DecibelsPerSecondOnlyAfterARecordTookTheValues)
{
    ListenedRig rig;
    auto sentry = MeterSubscriberSentry::Create(&rig.spectrum->GetResultDelegate());
    rig.spectrum->ProcessUICommands();
    rig.feedSine(512 * 4, 0.5f, kBin32Hz);
    const float steady = rig.stream().output[32];
    rig.feed(512, [](unsigned, unsigned) { return 0.0f; });
    // One frame lasts 512 / 48000 s = 10.7 ms, so the drop is 1.28 dB, a factor of about 0.863.
    // After two silent frames the bin stands at about 0.745 of its steady value.
    const float fall = std::pow(10.0f, -0.05f * 120.0f * 512.0f / kRate);
    EXPECT_NEAR(rig.stream().output[32], steady * fall, steady * 1e-4);
    rig.feed(512, [](unsigned, unsigned) { return 0.0f; });
    EXPECT_NEAR(rig.stream().output[32], steady * fall * fall, steady * 1e-4);

    sentry.reset(); // nothing takes the values any more: they hold
    rig.spectrum->ProcessUICommands();
    // A fall already due may still go through after the subscription ends. The value to hold is
    // therefore read only after these two frames.
    rig.feed(1024, [](unsigned, unsigned) { return 0.0f; });
    const float held = rig.stream().output[32];
    rig.feed(1024, [](unsigned, unsigned) { return 0.0f; });
    EXPECT_EQ(rig.stream().output[32], held);
}

TEST(SpectrumAnalysis, InfiniteIsThePlainMeanOfEveryFrame)
{
    ListenedRig rig(Spectrum::kInfinite);
    const float amplitudes[] = {0.1f, 0.3f, 0.8f};
    for (float a : amplitudes)
        rig.feedSine(512, a, kBin32Hz);
    const float factor = 0.5f / std::sqrt(0.375f);
    // The mean is taken over magnitudes: (0.1 + 0.3 + 0.8) / 3 = 0.4, times 0.816 gives 0.327.
    // Averaging powers would give 0.497 before the factor and fail.
    EXPECT_NEAR(rig.stream().output[32], (0.1f + 0.3f + 0.8f) / 3.0f * factor, 0.01f * factor);
}

TEST(SpectrumAnalysis, TimedAveragesKeepAQuarterOfTheirTimeInSlots)
{
    SpectrumRig rig;
    rig.set(Spectrum::kWindowSize, 0);
    // 48 kHz, 512 samples at 50 %: 187.5 frames per second.
    for (auto [setting, slots] : {std::pair{1u, 47u}, {2u, 141u}, {3u, 235u}, {4u, 469u}}) {
        rig.set(Spectrum::kAverageWindow, setting);
        EXPECT_EQ(rig.stream().historySlots.size(), slots) << setting;
    }
    // The ten-second setting from the loop is still active. A hop of 64 makes 750 frames per
    // second, and 750 * 10 / 4 = 1875 slots.
    rig.set(Spectrum::kOverlap, 3); // a hop of 64, the smallest: the table was reserved for it
    EXPECT_EQ(rig.stream().historySlots.size(), 1875u);
}

TEST(SpectrumAnalysis, OneSecondAveragesTheLastSlotsOnly)
{
    ListenedRig rig(1); // 24 slots of one frame at a hop of 512
    ASSERT_EQ(rig.stream().historySlots.size(), 24u);
    const float factor = 0.5f / std::sqrt(0.375f);
    // Thirty frames are more than the 24 slots, so the oldest have been overwritten and the window
    // holds nothing but the sine. Twelve silent frames then replace half of it, and twelve more
    // the rest.
    rig.feedSine(512 * 30, 0.6f, kBin32Hz);
    EXPECT_NEAR(rig.stream().output[32], 0.6f * factor, 0.006f);
    rig.feed(512 * 12, [](unsigned, unsigned) { return 0.0f; });
    EXPECT_NEAR(rig.stream().output[32], 0.3f * factor, 0.006f) << "half the window is silence";
    rig.feed(512 * 12, [](unsigned, unsigned) { return 0.0f; });
    EXPECT_NEAR(rig.stream().output[32], 0.0f, 1e-4f);
}

TEST(SpectrumAnalysis, ThirdOctaveBand30HoldsANearNyquistTone)
{
    ListenedRig rig;
    rig.set(Spectrum::kType, static_cast<unsigned>(Spectrum::Type::ThirdOctave));
    rig.feedSine(8192 * 2, 1.0f, 22000.0f);
    EXPECT_EQ(rig.stream().valueCount, 32u);
    // A sine's bin powers add up to A^2; the band reads the root of their mean over its bins.
    const double spacing = 24000.0 / 4097.0;
    // The band starts above 20480 / 5.858 = 3496.1, so its first bin is 3497 and it runs to bin
    // 4096. These 600 bins share a power of 1, which reads as 1 / sqrt(600) = 0.041.
    const int firstBin = static_cast<int>(std::floor(20480.0 / spacing)) + 1;
    EXPECT_NEAR(rig.stream().output[30], 1.0 / std::sqrt(4096.0 - firstBin + 1), 0.002);
    EXPECT_EQ(rig.stream().output[31], 0.0f) << "its lower edge lies above Nyquist";
}

// The neighbouring bins lie at about 23.4 and 35.2 Hz, so the band between 25.2 and 31.7 Hz has
// none of its own. The tone sits on the lower bin, which puts a value in band 0 for band 1 to copy
// exactly.
TEST(SpectrumAnalysis, ABandWithoutABinTakesTheOutputOfTheBandBelow)
{
    // At 96 kHz the bins lie 11.7 Hz apart, wider than the third-octave band from 25.2 to 31.7 Hz.
    SpectrumRig fast(1, 1, 96000.0f);
    fast.set(Spectrum::kType, static_cast<unsigned>(Spectrum::Type::ThirdOctave));
    fast.spectrum->SetAnalysisEnabled(true);
    SpectrumSubscriptionToken token(fast.spectrum.get(), 0);
    fast.feedSine(8192 * 2, 1.0f, 23.4f);
    EXPECT_GT(fast.stream().output[0], 0.0f);
    EXPECT_EQ(fast.stream().output[1], fast.stream().output[0]);
}

// With no token the samples are still gathered, just not analysed, so the mix can be read from the
// frame as it was stored. The 100 samples do not fill a frame.
TEST(SpectrumMeterElement, StreamsMixTheChannelsByTheElementsChannelCount)
{
    auto ramp = [](unsigned c, unsigned n) { return static_cast<float>((c + 1) * 100 + n); };
    SpectrumRig mono(1);
    mono.spectrum->SetAnalysisEnabled(true);
    mono.feed(100, ramp);
    EXPECT_EQ(mono.stream().frame[7], ramp(0, 7));

    SpectrumRig stereo(2);
    stereo.spectrum->SetAnalysisEnabled(true);
    stereo.feed(100, ramp);
    EXPECT_EQ(stereo.stream().frame[7], (ramp(0, 7) + ramp(1, 7)) / 2);

    SpectrumRig three(3, 0);
    three.spectrum->SetAnalysisEnabled(true);
    three.feed(100, ramp);
    const float third = 1.0f / 3.0f;
    // For sample 7 the channels read 107, 207 and 307. Stream 0 gives their mean, 207; stream 1
    // gives (107 - 207) / 3 = -33.3, as its divisor is the element's channel count and not the two
    // channels involved.
    EXPECT_FLOAT_EQ(three.stream(0).frame[7], (ramp(0, 7) + ramp(1, 7) + ramp(2, 7)) * third);
    EXPECT_FLOAT_EQ(three.stream(1).frame[7], (ramp(0, 7) - ramp(1, 7)) * third) << "divided by 3, not 2";
    EXPECT_EQ(three.stream(2).frame[7], ramp(0, 7));
    EXPECT_EQ(three.stream(3).frame[7], ramp(1, 7));
}

TEST(SpectrumMeterElement, FourStreamsAnalyseMidSideLeftAndRight)
{
    SpectrumRig rig(2, 0);
    rig.set(Spectrum::kWindowSize, 0);
    rig.set(Spectrum::kOverlap, 0);
    rig.spectrum->SetAnalysisEnabled(true);
    std::vector<SpectrumSubscriptionToken> tokens;
    tokens.reserve(4);
    for (unsigned s = 0; s < 4; ++s)
        tokens.emplace_back(rig.spectrum.get(), s);
    rig.feed(512, [](unsigned c, unsigned n) {
        return c == 0 ? 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * kBin32Hz * n / kRate) : 0.0f;
    });
    // The right channel is silent, so the sum and the difference of the channels are both half of
    // the left one: about 0.204 each, against 0.408 for left and 0 for right.
    const float full = 0.5f * 0.5f / std::sqrt(0.375f);
    const float expected[] = {full / 2, full / 2, full, 0.0f};
    for (unsigned s = 0; s < 4; ++s)
        EXPECT_NEAR(rig.stream(s).output[32], expected[s], 0.005f) << s;
}

TEST(SpectrumMeterElement, PreDelayShiftsTheAnalysisButNeverTheAudio)
{
    SpectrumRig rig(1, 1, kRate, 200);
    // The delay of 100 samples has to fit the maximum of 200 the meter was built with. Like the
    // other parameters it takes effect in the empty block that follows.
    rig.spectrum->SetFloatParamValue(1, Spectrum::kPreDelay, 100.0f);
    rig.spectrum->ProcessBlock(0, rig.pointers.data());
    rig.spectrum->SetAnalysisEnabled(true);
    // The ramp starts at 1 so that its first sample differs from the zeros of an empty delay line.
    // Sample 99 of the frame is then still 0 and sample 100 is 1, while the audio buffer keeps its
    // values.
    rig.feed(300, [](unsigned, unsigned n) { return static_cast<float>(n + 1); });
    EXPECT_EQ(rig.buffers[0][0], 1.0f);
    EXPECT_EQ(rig.stream().frame[99], 0.0f);
    EXPECT_EQ(rig.stream().frame[100], 1.0f);
    EXPECT_EQ(rig.stream().frame[299], 200.0f);
}

TEST(SpectrumMeterElement, AnalysisSwitchedOnAfterBlocksWithoutItSeesTheInputAsTheDelayHasIt)
{
    // While nothing is analysed a pre-delay line still moves on, so that the analysis switched on
    // later reads the samples the delay ago; without a line it reads the block as it comes.
    auto ramp = [](unsigned c, unsigned n) { return static_cast<float>((c + 1) * 1000 + n); };
    for (const float delay : {0.0f, 100.0f}) {
        for (const unsigned channels : {1u, 2u}) {
            SpectrumRig rig(channels, 1, kRate, 200);
            rig.spectrum->SetFloatParamValue(1, Spectrum::kPreDelay, delay);
            rig.spectrum->ProcessBlock(0, rig.pointers.data());
            rig.feed(300, ramp, 64);
            rig.spectrum->SetAnalysisEnabled(true);
            rig.feed(100, ramp, 64);
            // The chosen samples lie at both ends of the run and on both sides of the border
            // between blocks of 64. With a delay of 100, sample 0 is input sample 200, which
            // passed before analysis was on: 1200 in mono, 1700 in stereo.
            for (const unsigned k : {0u, 63u, 64u, 99u}) {
                const unsigned n = 300 + k - static_cast<unsigned>(delay);
                const float expected = channels == 1 ? ramp(0, n) : (ramp(0, n) + ramp(1, n)) / 2;
                EXPECT_EQ(rig.stream().frame[k], expected)
                    << "delay " << delay << ", " << channels << " channels, sample " << k;
            }
        }
    }
}

// Subscribing to the results is not enough by itself; a stream is analysed only while a token asks
// for it. While a filled record waits for the shuttle, a newer analysis overwrites its spectrum
// instead of using a second record.
TEST(SpectrumMeterElement, PublishesOnlyForStreamsWithATokenAndRefillsTheWaitingRecord)
{
    SpectrumRig rig;
    rig.set(Spectrum::kWindowSize, 0);
    rig.set(Spectrum::kOverlap, 0);
    rig.spectrum->SetAnalysisEnabled(true);
    auto& delegate = rig.spectrum->GetResultDelegate();
    Collector<SpectrumMeterResult> views(delegate);
    auto sentry = MeterSubscriberSentry::Create(&delegate);
    rig.spectrum->ProcessUICommands();
    rig.feedSine(1024, 0.5f, kBin32Hz);
    EXPECT_TRUE(delegate.manager->filledList.empty()) << "no token: nothing analysed or published";

    SpectrumSubscriptionToken token(rig.spectrum.get(), 0);
    rig.spectrum->ProcessUICommands(); // shuttle back down
    rig.feedSine(512, 0.5f, kBin32Hz);
    ASSERT_EQ(delegate.manager->filledList.size(), 1u);
    const auto firstTime = delegate.manager->filledList.back()->time;
    // Another bin and another level tell the two analyses apart. The waiting record takes the new
    // values but keeps the time of the first.
    rig.feedSine(512, 0.25f, kBin32Hz * 2);
    ASSERT_EQ(delegate.manager->filledList.size(), 1u) << "two analyses, one waiting record";
    rig.spectrum->ProcessUICommands();
    // An empty block lets the shuttle pick up the record, and the drain after it delivers. Audio
    // here would cause further analyses and change the values under test.
    rig.spectrum->ProcessBlock(0, rig.pointers.data());
    rig.spectrum->ProcessUICommands();
    ASSERT_EQ(views.received.size(), 1u);
    const SpectrumMeterResult& result = views.received[0];
    EXPECT_EQ(result.time, firstTime);
    EXPECT_EQ(result.binCount, 257u);
    EXPECT_EQ(result.fftSize, 512u);
    EXPECT_NEAR(result.spectra[0][64], 0.25 * 0.5 / std::sqrt(0.375), 0.003) << "the newer spectrum";
}

// Records get their arrays when the pool is made and are not resized later. A 2048-sample analysis
// has 1025 values, so a record made for 257 carries the first 257 and says so in binCount, while
// fftSize reports the real size.
TEST(SpectrumMeterElement, RecordsCarryWhatFitsAfterTheAnalysisGrows)
{
    SpectrumRig rig;
    rig.set(Spectrum::kWindowSize, 0);
    rig.spectrum->SetAnalysisEnabled(true);
    SpectrumSubscriptionToken token(rig.spectrum.get(), 0);
    auto& delegate = rig.spectrum->GetResultDelegate();
    Collector<SpectrumMeterResult> views(delegate);
    auto sentry = MeterSubscriberSentry::Create(&delegate); // records prepared for 257 values
    rig.spectrum->ProcessUICommands();
    rig.set(Spectrum::kWindowSize, 2);
    rig.feedSine(4096, 0.5f, kBin32Hz);
    rig.spectrum->ProcessUICommands();
    rig.spectrum->ProcessBlock(0, rig.pointers.data());
    rig.spectrum->ProcessUICommands();
    ASSERT_FALSE(views.received.empty());
    for (const auto& result : views.received) {
        EXPECT_EQ(result.binCount, result.spectra[0].size());
        EXPECT_EQ(result.binCount, 257u);
        EXPECT_EQ(result.fftSize, 2048u);
    }
}

// Changes are applied inside the audio blocks, so the counter starts after the parameter is set
// and covers the blocks and the reset. The first three changes lead to a hop of 64 with the
// ten-second average, the case with 1875 history slots.
TEST(SpectrumMeterElement, ParameterChangesResetsAndAnalysisNeverAllocate)
{
    SpectrumRig rig(2, 0);
    rig.spectrum->SetAnalysisEnabled(true);
    std::vector<SpectrumSubscriptionToken> tokens;
    tokens.reserve(4);
    for (unsigned s = 0; s < 4; ++s)
        tokens.emplace_back(rig.spectrum.get(), s);
    auto sentry = MeterSubscriberSentry::Create(&rig.spectrum->GetResultDelegate());
    rig.spectrum->ProcessUICommands();
    const std::pair<unsigned, unsigned> changes[] = {{Spectrum::kWindowSize, 0}, {Spectrum::kOverlap, 3},
        {Spectrum::kAverageWindow, 4}, {Spectrum::kType, 1}, {Spectrum::kType, 2}, {Spectrum::kType, 3},
        {Spectrum::kType, 0}, {Spectrum::kWindowType, 0}, {Spectrum::kWindowType, 1}, {Spectrum::kWindowType, 3},
        {Spectrum::kAverageWindow, 5}, {Spectrum::kWindowSize, 4}, {Spectrum::kDisplayMode, 6}};
    std::size_t allocations = 0;
    for (auto [index, value] : changes) {
        rig.spectrum->SetEnumParamValue(1, index, value);
        TestSupport::AllocationCounter counter;
        // A whole 8192 samples per change, so that even the longest frame seen in these tests gets
        // filled and analysed with the new setting.
        rig.feedSine(8192, 0.5f, 1000.0f, 1024);
        rig.spectrum->Reset();
        allocations += counter.allocations();
        rig.spectrum->ProcessUICommands();
    }
    EXPECT_EQ(allocations, 0u);
}

// A token unsubscribes when it ends, so it must know when its meter has gone first. Moving one
// hands over the subscription: the count stays at 1 and the source no longer refers to the meter.
TEST(SpectrumMeterElement, TokensForgetAnElementDestroyedFirst)
{
    auto rig = std::make_unique<SpectrumRig>();
    SpectrumSubscriptionToken token(rig->spectrum.get(), 0);
    EXPECT_EQ(rig->stream().subscribers.load(), 1u);
    SpectrumSubscriptionToken moved(std::move(token));
    EXPECT_EQ(token.spectrum(), nullptr);
    EXPECT_EQ(rig->stream().subscribers.load(), 1u);
    rig.reset();
    EXPECT_EQ(moved.spectrum(), nullptr);
    EXPECT_EQ(rig, nullptr);
    // With no meter the stream index is not used, so an index like 9 does no harm.
    EXPECT_EQ(SpectrumSubscriptionToken(nullptr, 9).spectrum(), nullptr);
}

// At overlap setting 3 the hop is an eighth of the window, 512 / 8 = 64. Switching to a band type
// enlarges the gathered frame to 8192 samples, yet the reported hop still follows the window size
// parameter.
TEST(SpectrumMeterElement, HopSizeFollowsWindowSizeAndOverlap)
{
    SpectrumRig rig;
    EXPECT_EQ(rig.spectrum->GetHopSize(0), 2048u); // 4096 at 50 %
    rig.set(Spectrum::kWindowSize, 0);
    rig.set(Spectrum::kOverlap, 3);
    EXPECT_EQ(rig.spectrum->GetHopSize(0), 64u);
    rig.set(Spectrum::kType, 1);
    EXPECT_EQ(rig.spectrum->GetHopSize(0), 64u) << "from the parameter, not the band analysis";
    EXPECT_EQ(rig.stream().frame.size(), 8192u);
    EXPECT_EQ(rig.spectrum->GetAnalysisKind(), 2u);
}
