#include "dsp/voice/Synapse.h"

#include "dsp/blocks/MusicalScale.h"
#include "dsp/blocks/Vector.h"
#include "dsp/voice/BandLimitedSaw.h"
#include "dsp/voice/FormantMeasurement.h"
#include "dsp/voice/HarmonyDelegate.h"
#include "dsp/voice/PeriodMeasurement.h"
#include "support/AllocationCounter.h"
#include "support/CommandOutput.h"
#include "support/SignalMeasures.h"
#include "support/TestElementHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <functional>
#include <numbers>
#include <vector>

using DSP::Synapse::Synapse;

namespace {

constexpr float kRate = 48000.0f;
constexpr DSP::ChannelConfig kStereo = 1;
constexpr unsigned kBlock = 512;

/// Band-limited sawtooth, or a sine.
std::vector<float> tone(double hz, size_t frames, bool sine = false)
{
    return VoiceTests::bandLimitedSaw(frames, hz, kRate, 0.25, sine ? 1 : 0);
}

/// Each voice at a fixed ratio and no delay; records what the element asks.
struct FixedCorrection final : DSP::Synapse::CorrectionAmountDelegate {
    void computeCorrection(float, float) noexcept override { }
    float voicePitchRatio(unsigned) noexcept override { return ratio; }
    float voiceFormantRatio(unsigned) noexcept override { return 1.0f; }
    float voiceDelay(unsigned) noexcept override { return 0.0f; }
    bool voiceActive(unsigned voice) noexcept override
    {
        ++activeQueries;
        return voice == 0;
    }
    void reset() noexcept override { }
    float ratio = 1.0f;
    size_t activeQueries = 0;
};

struct SilencingMixer final : DSP::Synapse::VoiceMixerDelegate {
    void mix(unsigned frames, Buffers voices, Buffers outputs) noexcept override
    {
        for (unsigned c = 0; c < outputs.count; ++c)
            for (unsigned i = 0; i < frames; ++i)
                outputs.channels[c][i] = voices.channels[0][i] * (c + 1.0f);
    }
    void reset() noexcept override { }
    bool voiceAudible(unsigned) noexcept override { return false; }
};

/// Feeds a mono signal to both channels in blocks and returns the left output.
std::vector<float> process(Synapse& element, const std::vector<float>& input, std::vector<float>* right = nullptr)
{
    std::vector<float> out;
    out.reserve(input.size());
    std::vector<float> left(kBlock), second(kBlock);
    float* channels[2] = {left.data(), second.data()};
    for (size_t start = 0; start < input.size(); start += kBlock) {
        const unsigned frames = unsigned(std::min<size_t>(kBlock, input.size() - start));
        std::copy(input.begin() + start, input.begin() + start + frames, left.begin());
        std::copy(input.begin() + start, input.begin() + start + frames, second.begin());
        element.ProcessBlock(frames, channels);
        out.insert(out.end(), left.begin(), left.begin() + frames);
        if (right)
            right->insert(right->end(), second.begin(), second.begin() + frames);
    }
    return out;
}

using VoiceTests::periodOf;

/// The strongest resonance between 250 Hz and 1.5 kHz of an order-14 linear-prediction envelope.
double firstFormantOf(const std::vector<float>& x, size_t from, size_t count)
{
    return VoiceTests::strongestResonanceHz(x, from, count, 14, 16000.0, 250, 1500);
}

/// Every third sample, for the envelope analysis at 16 kHz (the vowels carry little above 8 kHz).
std::vector<float> thirds(const std::vector<float>& x)
{
    std::vector<float> out;
    for (size_t i = 0; i + 2 < x.size(); i += 3)
        out.push_back((x[i] + x[i + 1] + x[i + 2]) / 3.0f);
    return out;
}

} // namespace

// The element reads harmonic-rich voices and pure tones close to their pitch: the tracker's long frame alone
// reads a pure tone sharp (its lag function comes from the magnitude spectrum), and the period the element
// uses is read again from the newest periods of the waveform. A 110 Hz voice sits near the floor of the
// Tenor/Alto range, where the frame holds the fewest periods.
TEST(Synapse, TracksTheVoiceInEachRange)
{
    struct Case {
        double hz;
        bool sine;
        unsigned range;
        double expectedCents;
        double toleranceCents;
    };
    for (auto c : {Case{220, false, 1, 0, 10}, Case{440, false, 1, 0, 10}, Case{880, false, 1, 0, 10},
             Case{220, true, 1, 0, 2}, Case{110, false, 0, 0, 10}, Case{110, false, 1, 0, 10}}) {
        TestSupport::TestElementHost host;
        FixedCorrection correction;
        Synapse element(&host, kRate, kStereo, 1, &correction, 64, 4800.0f);
        element.SetBoolParamValue(DSP::kDSPThread, Synapse::kLowLatency, true);
        element.SetEnumParamValue(DSP::kDSPThread, Synapse::kVocalRange, c.range);
        process(element, tone(c.hz, 48000, c.sine));
        const double cents = TestSupport::cents(element.currentPitchHz(), c.hz);
        EXPECT_NEAR(cents, c.expectedCents, c.toleranceCents) << c.hz << " Hz, range " << c.range;
        std::printf(
            "[ figures  ] %g Hz %s, range %u: %+.1f cents\n", c.hz, c.sine ? "sine" : "sawtooth", c.range, cents);
    }
}

// Without "Low Latency" the engines read the voice a latency after it arrives, and the period the element
// gives them is the one there, not the newest: a small step of pitch in the input reaches the reported pitch
// only once the read position has passed it.
TEST(Synapse, WithLatencyThePeriodIsReadWhereTheEnginesRead)
{
    TestSupport::TestElementHost host;
    FixedCorrection correction;
    Synapse element(&host, kRate, kStereo, 1, &correction, 64, 4800.0f);
    element.SetEnumParamValue(DSP::kDSPThread, Synapse::kVocalRange, 1);
    const unsigned latency = element.GetLatency(DSP::kDSPThread);
    ASSERT_GT(latency, 2000u);
    // A whole number of blocks each, so that the pitch is read right at the ends of the stretches below.
    const size_t before = 48 * kBlock, after = 4 * kBlock;
    ASSERT_LT(after + 256, latency);
    std::vector<float> input = tone(220.0, before);
    const std::vector<float> higher = tone(228.0, after);
    input.insert(input.end(), higher.begin(), higher.end());
    process(element, input);
    EXPECT_NEAR(TestSupport::cents(element.currentPitchHz(), 220.0), 0.0, 15.0)
        << "the read position has not reached the step yet";
}

// Digital silence still carries the element's denormal guard, a tiny square wave that is perfectly periodic:
// however long the range's frame, it must not read as a clear voice.
TEST(Synapse, DigitalSilenceIsNoVoiceInAnyRange)
{
    for (unsigned range : {0u, 1u, 2u}) {
        TestSupport::TestElementHost host;
        FixedCorrection correction;
        Synapse element(&host, kRate, kStereo, 1, &correction, 64, 4800.0f);
        element.SetBoolParamValue(DSP::kDSPThread, Synapse::kLowLatency, true);
        element.SetEnumParamValue(DSP::kDSPThread, Synapse::kVocalRange, range);
        process(element, std::vector<float>(24000, 0.0f));
        EXPECT_LT(element.currentClarity(), 0.15f) << "range " << range;
    }
}

// Check 2: correction in C major moves 222 Hz to A3, and a harmony two steps up lands on C4.
TEST(Synapse, CorrectsAndHarmonisesASungNote)
{
    auto scale = MIDI::MusicalScale::Create(1, 0, nullptr, nullptr, 440.0f);
    for (bool lowLatency : {true, false}) {
        TestSupport::TestElementHost host;
        DSP::AutoHarmonize::HarmonyDelegate harmony(2);
        harmony.setQuantizeFirst(true);
        harmony.setScale(scale.get());
        harmony.setVoiceInterval(1, 9);
        for (unsigned v = 0; v < 2; ++v)
            harmony.setVoiceCorrectionAmount(v, 1.0f);
        Synapse element(&host, kRate, kStereo, 2, &harmony, 64, 4800.0f);
        element.SetBoolParamValue(DSP::kDSPThread, Synapse::kLowLatency, lowLatency);
        EXPECT_EQ(element.GetLatency(DSP::kDSPThread), lowLatency ? 0u : 2768u);

        // Each voice alone, through a mixer-free element that sums them: first the lead, then the harmony.
        struct OneVoice final : DSP::Synapse::VoiceMixerDelegate {
            void mix(unsigned frames, Buffers voices, Buffers outputs) noexcept override
            {
                for (unsigned c = 0; c < outputs.count; ++c)
                    std::copy(voices.channels[voice], voices.channels[voice] + frames, outputs.channels[c]);
            }
            void reset() noexcept override { }
            bool voiceAudible(unsigned) noexcept override { return true; }
            unsigned voice = 0;
        } mixer;
        element.setVoiceMixerDelegate(&mixer);
        for (auto [voice, wanted] : {std::pair{0u, 220.0}, std::pair{1u, 261.63}}) {
            mixer.voice = voice;
            const auto out = process(element, tone(222, 72000));
            const double hz = kRate / periodOf(out, 48000, 9600, 120, 300);
            EXPECT_NEAR(TestSupport::cents(hz, wanted), 0.0, 5.0)
                << "voice " << voice << ", low latency " << lowLatency;
        }
    }
}

TEST(Synapse, ReportsLatencyFromItsSettings)
{
    TestSupport::TestElementHost host;
    FixedCorrection correction;
    Synapse element(&host, kRate, kStereo, 1, &correction, 64, 4800.0f);
    EXPECT_TRUE(element.GetRegistrationProblems().empty());
    EXPECT_EQ(element.GetNumParams(), unsigned(Synapse::kParamCount));
    EXPECT_TRUE(element.usesFormantEngine());
    element.SetBoolParamValue(DSP::kDSPThread, Synapse::kFormantPreservation, false);
    EXPECT_FALSE(element.usesFormantEngine());
    element.SetBoolParamValue(DSP::kDSPThread, Synapse::kFormantPreservation, true);
    EXPECT_TRUE(element.usesFormantEngine());
    // Half a window (two decimated frames, each three of the range's longest decimated periods: 1067, 480
    // and 282 samples over 4) plus 64 hops of 32 samples.
    struct Case {
        unsigned range;
        unsigned latency;
    };
    for (auto c : {Case{0, 2 * 3 * 266 + 2048}, Case{1, 2 * 3 * 120 + 2048}, Case{2, 2 * 3 * 70 + 2048}}) {
        element.SetEnumParamValue(DSP::kDSPThread, Synapse::kVocalRange, c.range);
        EXPECT_EQ(element.GetLatency(DSP::kDSPThread), c.latency) << c.range;
    }
    // The element's own query: the look-ahead less half a frame of the tracker's longest lag,
    // ceil(48000 / 45 / 4) = 267 samples.
    EXPECT_EQ(element.GetMaxLatency(), 2048u - 2 * 3 * 267);
    for (unsigned param : {Synapse::kBypass, Synapse::kLowLatency, Synapse::kDisableDynamicProgramming}) {
        element.SetBoolParamValue(DSP::kDSPThread, param, true);
        EXPECT_EQ(element.GetLatency(DSP::kDSPThread), 0u) << param;
        element.SetBoolParamValue(DSP::kDSPThread, param, false);
    }
    // Without Low Latency the engines read that far behind the newest sample.
    const unsigned behind
        = (element.writePosition() + element.ringLength() - element.readPosition()) % element.ringLength();
    EXPECT_EQ(behind, element.GetLatency(DSP::kDSPThread));

    // At 22050 Hz there is no decimation and no half-window term.
    TestSupport::TestElementHost slowHost;
    Synapse slow(&slowHost, 22050.0f, kStereo, 1, &correction, 64, 4800.0f);
    EXPECT_EQ(slow.decimation(), 1u);
    EXPECT_EQ(slow.hop(), 16u);
    EXPECT_EQ(slow.GetLatency(DSP::kDSPThread), 64u * 16);
    EXPECT_EQ(slow.GetMaxLatency(), 64u * 16);
}

TEST(Synapse, BypassKeepsTheInputAndMixersDecideTheOutput)
{
    TestSupport::TestElementHost host;
    FixedCorrection correction;
    correction.ratio = 1.2f;
    Synapse element(&host, kRate, kStereo, 3, &correction, 64, 4800.0f);
    element.SetBoolParamValue(DSP::kDSPThread, Synapse::kLowLatency, true);
    const auto input = tone(300, 9600);

    // Without a mixer the voices are summed into every channel.
    std::vector<float> right;
    const auto left = process(element, input, &right);
    EXPECT_EQ(left, right);
    EXPECT_NE(left, input);
    EXPECT_GT(*std::max_element(left.begin() + 4800, left.end()), 0.05f);

    element.SetBoolParamValue(DSP::kDSPThread, Synapse::kBypass, true);
    EXPECT_FALSE(element.IsActive(DSP::kDSPThread));
    EXPECT_EQ(process(element, input), input);
    element.SetBoolParamValue(DSP::kDSPThread, Synapse::kBypass, false);

    // A mixer that silences every voice: the correction is not asked whether they sound.
    SilencingMixer mixer;
    element.setVoiceMixerDelegate(&mixer);
    correction.activeQueries = 0;
    right.clear();
    const auto mixed = process(element, input, &right);
    EXPECT_EQ(correction.activeQueries, 0u);
    EXPECT_TRUE(std::all_of(mixed.begin() + 4800, mixed.end(), [](float x) { return x == 0.0f; }));
}

TEST(Synapse, ProcessesWithoutTouchingTheHeap)
{
    for (unsigned range : {0u, 2u}) {
        TestSupport::TestElementHost host;
        DSP::AutoHarmonize::HarmonyDelegate harmony(5);
        auto scale = MIDI::MusicalScale::Create(2, 9, nullptr, nullptr, 440.0f);
        harmony.setScale(scale.get());
        for (unsigned v = 0; v < 5; ++v) {
            harmony.setVoiceInterval(v, int(5 + 2 * v));
            harmony.setVoiceCorrectionAmount(v, 0.5f);
        }
        Synapse element(&host, kRate, kStereo, 5, &harmony, 64, 4800.0f);
        element.SetEnumParamValue(DSP::kDSPThread, Synapse::kVocalRange, range);
        for (bool formants : {true, false}) {
            element.SetBoolParamValue(DSP::kDSPThread, Synapse::kFormantPreservation, formants);
            std::vector<float> left(kBlock), right(kBlock);
            float* channels[2] = {left.data(), right.data()};
            const auto input = tone(range == 0 ? 110 : 700, 48000);
            for (int warm = 0; warm < 20; ++warm) {
                std::copy(input.begin() + warm * kBlock, input.begin() + (warm + 1) * kBlock, left.begin());
                element.ProcessBlock(kBlock, channels);
            }
            TestSupport::AllocationCounter counter;
            for (size_t start = 20 * kBlock; start + kBlock <= input.size(); start += kBlock) {
                std::copy(input.begin() + start, input.begin() + start + kBlock, left.begin());
                std::copy(input.begin() + start, input.begin() + start + kBlock, right.begin());
                element.ProcessBlock(kBlock, channels);
            }
            EXPECT_EQ(counter.allocations(), 0u) << "range " << range << ", formants " << formants;
        }
    }
}

// Check 11: a spoken vowel shifted up a fifth keeps its first formant; the plain resampling engine moves it.
TEST(Synapse, AVowelShiftedUpAFifthKeepsItsFirstFormant)
{
    const std::string path = ::testing::TempDir() + "synapse-vowel.f32";
    TestSupport::commandOutput("espeak-ng -v en -s 40 -p 30 --stdout 'aaaaaaaaaah' | sox -t wav - -r 48000 -c 1 -t f32 "
        + TestSupport::shellQuoted(path));
    std::ifstream file(path, std::ios::binary);
    std::vector<float> vowel;
    float sample;
    while (file.read(reinterpret_cast<char*>(&sample), sizeof sample))
        vowel.push_back(sample);
    // Both tools are in packages.txt, so their absence is a broken set-up, not a reason to pass.
    ASSERT_GE(vowel.size(), 48000u) << "espeak-ng and sox are needed to speak the vowel";

    // The loudest half second is the steady vowel.
    size_t loudest = 0;
    double best = 0;
    for (size_t start = 0; start + 24000 < vowel.size(); start += 2400) {
        double energy = 0;
        for (size_t i = start; i < start + 24000; ++i)
            energy += double(vowel[i]) * vowel[i];
        if (energy > best) {
            best = energy;
            loudest = start;
        }
    }
    double formant[2] = {0, 0};
    for (bool formants : {true, false}) {
        TestSupport::TestElementHost host;
        FixedCorrection correction;
        correction.ratio = 1.5f;
        Synapse element(&host, kRate, kStereo, 1, &correction, 64, 4800.0f);
        element.SetBoolParamValue(DSP::kDSPThread, Synapse::kLowLatency, true);
        element.SetBoolParamValue(DSP::kDSPThread, Synapse::kFormantPreservation, formants);
        // The synthetic speaker talks at about 75 Hz, below the default range.
        element.SetEnumParamValue(DSP::kDSPThread, Synapse::kVocalRange, unsigned(Synapse::VocalRange::Bass));
        const auto out = process(element, vowel);
        const double in = firstFormantOf(thirds(vowel), (loudest + 6000) / 3, 4000);
        const double shifted = firstFormantOf(thirds(out), (loudest + 6000) / 3, 4000);
        formant[formants ? 0 : 1] = shifted / in;
        std::printf("[ figures  ] first formant %.0f Hz -> %.0f Hz (%s), voice at %.0f Hz\n", in, shifted,
            formants ? "formant-keeping" : "resampling", element.currentPitchHz());
    }
    EXPECT_NEAR(formant[0], 1.0, 0.1);
    EXPECT_GT(formant[1], 1.2) << "plain resampling moves the formant with the pitch";
}

namespace {

/// Voices 1 to 3 follow a schedule of on and off spans; voice 0, when `flicker` is set, is on every other
/// sample, so that the verdicts change at every sample and the engine is told of them each time. Records
/// which of voices 1 to 3 were found sounding and which were asked for their settings at each sample.
struct ScheduledCorrection final : DSP::Synapse::CorrectionAmountDelegate {
    void computeCorrection(float, float) noexcept override { ++sample; }
    float voicePitchRatio(unsigned voice) noexcept override { return 1.0f + 0.1f * float(voice); }
    float voiceFormantRatio(unsigned) noexcept override { return 1.0f; }
    float voiceDelay(unsigned voice) noexcept override { return 40.0f * float(voice); }
    bool voiceActive(unsigned voice) noexcept override
    {
        if (voice == 0)
            return !flicker || sample % 2 == 0;
        // Spans start and end inside blocks of 512 and of 64.
        const size_t phase = (sample + 173 * voice) % 3001;
        const bool on = phase < 1300 || (phase > 2000 && phase < 2037);
        if (on)
            sounding.push_back(sample * 4 + voice);
        return on;
    }
    void reset() noexcept override { }
    VoiceSettings voiceSettings(unsigned voice) noexcept override
    {
        if (voice > 0)
            asked.push_back(sample * 4 + voice);
        return CorrectionAmountDelegate::voiceSettings(voice);
    }
    bool flicker = false;
    size_t sample = 0;
    std::vector<size_t> sounding;
    std::vector<size_t> asked;
};

/// Keeps each block's voices 1 to 3, one after another, and silences voice 3 in spans of its own.
struct RecordingMixer final : DSP::Synapse::VoiceMixerDelegate {
    void mix(unsigned frames, Buffers voices, Buffers) noexcept override
    {
        for (unsigned k = 1; k < 4; ++k)
            recorded[k - 1].insert(recorded[k - 1].end(), voices.channels[k], voices.channels[k] + frames);
    }
    void reset() noexcept override { }
    bool voiceAudible(unsigned voice) noexcept override { return voice != 3 || (sample++ / 700) % 2 == 0; }
    size_t sample = 0;
    std::vector<float> recorded[3];
};

} // namespace

// The engine hears of voices going on and off only when a verdict changes; a run in which they change at
// every sample must sound the same for the voices both runs share, through engine switches and a change
// of range, and each sample asks for the settings of exactly the voices that sound.
TEST(Synapse, VoicesStartingAndStoppingMidBlockSoundAsWhenToldEverySample)
{
    for (unsigned block : {512u, 64u}) {
        std::vector<float> voices[2][3];
        for (int flicker = 0; flicker < 2; ++flicker) {
            TestSupport::TestElementHost host;
            ScheduledCorrection correction;
            correction.flicker = flicker == 1;
            RecordingMixer mixer;
            Synapse element(&host, kRate, kStereo, 4, &correction, 64, 4800.0f);
            element.setVoiceMixerDelegate(&mixer);
            const auto input = tone(220, 48000);
            std::vector<float> left(block), right(block);
            float* channels[2] = {left.data(), right.data()};
            for (size_t start = 0; start + block <= input.size(); start += block) {
                if (start == 16384)
                    element.SetBoolParamValue(DSP::kDSPThread, Synapse::kFormantPreservation, false);
                if (start == 24576)
                    element.SetBoolParamValue(DSP::kDSPThread, Synapse::kFormantPreservation, true);
                if (start == 32768)
                    element.SetEnumParamValue(DSP::kDSPThread, Synapse::kVocalRange, 2);
                std::copy(input.begin() + start, input.begin() + start + block, left.begin());
                std::copy(input.begin() + start, input.begin() + start + block, right.begin());
                element.ProcessBlock(block, channels);
            }
            EXPECT_EQ(correction.asked, correction.sounding) << "block " << block << ", flicker " << flicker;
            for (unsigned k = 0; k < 3; ++k)
                voices[flicker][k] = std::move(mixer.recorded[k]);
        }
        for (unsigned k = 0; k < 3; ++k) {
            EXPECT_EQ(voices[0][k], voices[1][k]) << "block " << block << ", voice " << k + 1;
            EXPECT_GT(*std::max_element(voices[0][k].begin(), voices[0][k].end()), 0.05f) << "voice " << k + 1;
        }
    }
}

namespace {

/// Voices 1 to 3 switch by a schedule of `phase`, which the test (or a hook) moves; the delegate and the
/// mixer claim their verdicts hold over a block when `held` is set.
struct PhasedCorrection final : DSP::Synapse::CorrectionAmountDelegate {
    void computeCorrection(float, float) noexcept override { }
    float voicePitchRatio(unsigned voice) noexcept override { return 1.0f + 0.1f * float(voice); }
    float voiceFormantRatio(unsigned) noexcept override { return 1.0f; }
    float voiceDelay(unsigned voice) noexcept override { return 40.0f * float(voice); }
    bool voiceActive(unsigned voice) noexcept override { return voice == 0 || (phase >> voice) % 2 == 1; }
    void voicesActive(unsigned count, bool* active) noexcept override
    {
        ++queries;
        CorrectionAmountDelegate::voicesActive(count, active);
    }
    bool voicesActiveHeldOverBlock() noexcept override { return held; }
    void reset() noexcept override { }
    bool held = false;
    unsigned phase = 0;
    size_t queries = 0;
};

struct PhasedMixer final : DSP::Synapse::VoiceMixerDelegate {
    void mix(unsigned frames, Buffers voices, Buffers) noexcept override
    {
        for (unsigned k = 0; k < 4; ++k)
            recorded.insert(recorded.end(), voices.channels[k], voices.channels[k] + frames);
    }
    void reset() noexcept override { }
    bool voiceAudible(unsigned voice) noexcept override { return voice != 2 || phase % 3 != 0; }
    bool voicesAudibleHeldOverBlock() noexcept override { return held; }
    bool held = false;
    const unsigned& phase;
    explicit PhasedMixer(const unsigned& p)
        : phase(p)
    {
    }
    std::vector<float> recorded;
};

} // namespace

// Verdicts that hold over a block are asked for once a block, yet voices switched between blocks, or by a
// hook between samples, sound exactly as when every sample asks.
TEST(Synapse, VerdictsHeldOverABlockAreAskedOnceAndStillFollowEverySwitch)
{
    constexpr unsigned kFrames = 256;
    constexpr size_t kBlocks = 96;
    for (bool hooked : {false, true}) {
        std::vector<float> sound[2];
        size_t queries[2] = {};
        for (int held = 0; held < 2; ++held) {
            TestSupport::TestElementHost host;
            PhasedCorrection correction;
            correction.held = held == 1;
            PhasedMixer mixer(correction.phase);
            mixer.held = held == 1;
            // The hook moves the schedule 100 samples into each block.
            std::function<void(unsigned)> hook;
            if (hooked)
                hook = [&correction](unsigned j) { correction.phase += j == 100 ? 5 : 0; };
            Synapse element(&host, kRate, kStereo, 4, &correction, 64, 4800.0f, hook);
            element.setVoiceMixerDelegate(&mixer);
            const auto input = tone(220, kFrames * kBlocks);
            std::vector<float> left(kFrames), right(kFrames);
            float* channels[2] = {left.data(), right.data()};
            for (size_t b = 0; b < kBlocks; ++b) {
                correction.phase += b % 4 == 0 ? 1 : 0;
                std::copy_n(input.begin() + b * kFrames, kFrames, left.begin());
                std::copy_n(input.begin() + b * kFrames, kFrames, right.begin());
                element.ProcessBlock(kFrames, channels);
            }
            sound[held] = std::move(mixer.recorded);
            queries[held] = correction.queries;
        }
        EXPECT_EQ(queries[0], kFrames * kBlocks) << "hooked " << hooked;
        EXPECT_EQ(queries[1], hooked ? kFrames * kBlocks : kBlocks) << "hooked " << hooked;
        ASSERT_EQ(sound[0].size(), sound[1].size());
        EXPECT_TRUE(sound[0] == sound[1]) << "hooked " << hooked;
        // Each of voices 1 to 3 sounds in some blocks and rests in others.
        for (unsigned k = 1; k < 4; ++k) {
            float loudest = 0.0f, quietest = 1.0f;
            for (size_t b = 8; b < kBlocks; ++b) {
                float peak = 0.0f;
                for (unsigned i = 0; i < kFrames; ++i)
                    peak = std::max(peak, std::abs(sound[0][(b * 4 + k) * kFrames + i]));
                loudest = std::max(loudest, peak);
                quietest = std::min(quietest, peak);
            }
            EXPECT_GT(loudest, 0.05f) << "voice " << k << ", hooked " << hooked;
            EXPECT_LT(quietest, 0.05f) << "voice " << k << ", hooked " << hooked;
        }
    }
}

// A chunk's groups of samples are decimated for the tracker before the chunk is stepped, and the tracker
// then reads all the chunk's hops; with a hook, which may change anything between samples, each group is
// decimated as it completes and each hop read as the samples reach it. The two must track and sound alike
// whatever the block sizes, with the prefilters retuned and the element reset between blocks.
TEST(Synapse, DecimatingAChunkAheadTracksAsDecimatingEachGroupInTurn)
{
    const auto input = tone(180, 48000);
    std::vector<float> sound[2];
    std::vector<float> pitch[2];
    for (int hooked = 0; hooked < 2; ++hooked) {
        TestSupport::TestElementHost host;
        FixedCorrection correction;
        correction.ratio = 1.25f;
        std::function<void(unsigned)> hook;
        if (hooked)
            hook = [](unsigned) {};
        Synapse element(&host, kRate, kStereo, 1, &correction, 64, 4800.0f, hook);
        const unsigned sizes[] = {1, 3, 37, 512, 6, 255, 2};
        std::vector<float> left(512), right(512);
        float* channels[2] = {left.data(), right.data()};
        size_t at = 0;
        for (size_t b = 0; at < input.size(); ++b) {
            const unsigned n = unsigned(std::min<size_t>(sizes[b % std::size(sizes)], input.size() - at));
            if (b == 40)
                element.SetFloatParamValue(DSP::kDSPThread, Synapse::kLowpassPrefilterFrequency, 900.0f);
            if (b == 70)
                element.SetFloatParamValue(DSP::kDSPThread, Synapse::kHighpassPrefilterFrequency, 160.0f);
            if (b == 150)
                element.Reset();
            std::copy_n(input.begin() + long(at), n, left.begin());
            std::copy_n(input.begin() + long(at), n, right.begin());
            element.ProcessBlock(n, channels);
            sound[hooked].insert(sound[hooked].end(), left.begin(), left.begin() + n);
            pitch[hooked].push_back(element.currentPitchHz());
            at += n;
        }
    }
    EXPECT_TRUE(pitch[0] == pitch[1]);
    ASSERT_EQ(sound[0].size(), sound[1].size());
    size_t differing = 0;
    for (size_t i = 0; i < sound[0].size(); ++i)
        differing += std::memcmp(&sound[0][i], &sound[1][i], sizeof(float)) != 0;
    EXPECT_EQ(differing, 0u);
    EXPECT_NEAR(TestSupport::cents(pitch[0].back(), 180.0), 0.0, 20.0);
}

// A mixer that offers its own memory has the voices rendered straight into it: it receives, block by
// block, what a mixer that copies them from the element's buffers receives, bypass included.
TEST(Synapse, VoicesRenderedIntoTheMixersMemoryAreWhatItWouldCopy)
{
    constexpr unsigned kVoices = 3;
    struct Recorder final : DSP::Synapse::VoiceMixerDelegate {
        explicit Recorder(bool offer)
            : offers(offer)
            , memory(kVoices, std::vector<float>(kBlock))
        {
            for (auto& m : memory)
                pointers.push_back(m.data());
        }
        float* const* voiceTargets(unsigned frames, unsigned count) noexcept override
        {
            return offers && count == kVoices && frames <= kBlock ? pointers.data() : nullptr;
        }
        void mix(unsigned frames, Buffers voices, Buffers) noexcept override
        {
            inPlace += voices.channels[0] == pointers[0];
            for (unsigned v = 0; v < voices.count; ++v)
                heard[v].insert(heard[v].end(), voices.channels[v], voices.channels[v] + frames);
        }
        void reset() noexcept override { }
        bool voiceAudible(unsigned) noexcept override { return true; }
        bool offers;
        std::vector<std::vector<float>> memory;
        std::vector<float*> pointers;
        std::vector<float> heard[kVoices];
        unsigned inPlace = 0;
    };
    const auto input = tone(210, 28800);
    auto run = [&](Recorder& mixer) {
        TestSupport::TestElementHost host;
        auto scale = MIDI::MusicalScale::Create(1, 0, nullptr, nullptr, 440.0f);
        DSP::AutoHarmonize::HarmonyDelegate harmony(kVoices);
        harmony.setScale(scale.get());
        harmony.setVoiceInterval(1, 4);
        harmony.setVoiceInterval(2, -5);
        for (unsigned v = 0; v < kVoices; ++v)
            harmony.setVoiceCorrectionAmount(v, 1.0f);
        Synapse element(&host, kRate, kStereo, kVoices, &harmony, 64, 4800.0f);
        element.setVoiceMixerDelegate(&mixer);
        std::vector<float> left(kBlock), right(kBlock);
        float* channels[2] = {left.data(), right.data()};
        // Blocks of several lengths, and a stretch bypassed, during which nothing is mixed.
        size_t start = 0;
        for (unsigned b = 0; start < input.size(); ++b) {
            const unsigned frames = unsigned(std::min<size_t>(input.size() - start, (b % 3 + 1) * 100));
            if (b == 20 || b == 26)
                element.SetBoolParamValue(DSP::kDSPThread, Synapse::kBypass, b == 20);
            std::copy_n(input.begin() + long(start), frames, left.begin());
            std::copy_n(input.begin() + long(start), frames, right.begin());
            element.ProcessBlock(frames, channels);
            start += frames;
        }
    };
    Recorder copying(false), offering(true);
    run(copying);
    run(offering);
    EXPECT_EQ(copying.inPlace, 0u);
    EXPECT_GT(offering.inPlace, 0u);
    for (unsigned v = 0; v < kVoices; ++v) {
        ASSERT_EQ(offering.heard[v].size(), copying.heard[v].size()) << "voice " << v;
        EXPECT_LT(offering.heard[v].size(), input.size()) << "voice " << v;
        EXPECT_EQ(
            0, std::memcmp(offering.heard[v].data(), copying.heard[v].data(), sizeof(float) * offering.heard[v].size()))
            << "voice " << v;
        EXPECT_GT(*std::max_element(offering.heard[v].begin(), offering.heard[v].end()), 0.01f) << "voice " << v;
    }
}

// The owner may lend the channels' mean it has already taken. Where both channels hold -0 that mean holds
// +0 and the element's own sum -0; past the input's noise the two must be the same bits. A mean lent for
// another length or other channels, or while the element listens to one channel, is not read.
TEST(Synapse, AChannelMeanLentByTheOwnerSoundsAsTheElementsOwnSum)
{
    const auto a = tone(190, 24000);
    const auto b = tone(287, 24000, true);
    auto left = [&](size_t i) { return i < 3000 || (i >= 9000 && i < 9700) ? -0.0f : a[i]; };
    auto right = [&](size_t i) { return i < 3000 || (i >= 9000 && i < 9400) ? -0.0f : i < 9700 ? 0.0f : b[i]; };
    struct Case {
        Synapse::StereoInput input;
        bool meanMatches;
    };
    for (const Case c : {Case{Synapse::StereoInput::Sum, true}, Case{Synapse::StereoInput::Sum, false},
             Case{Synapse::StereoInput::Left, false}}) {
        std::vector<float> sound[2];
        std::vector<float> pitch[2];
        for (int lent = 0; lent < 2; ++lent) {
            TestSupport::TestElementHost host;
            FixedCorrection correction;
            correction.ratio = 1.2f;
            Synapse element(&host, kRate, kStereo, 1, &correction, 64, 4800.0f);
            element.SetEnumParamValue(DSP::kDSPThread, Synapse::kStereoInputMode, unsigned(c.input));
            std::vector<float> l(kBlock), r(kBlock), mean(kBlock);
            float* channels[2] = {l.data(), r.data()};
            float* others[2] = {r.data(), l.data()};
            for (size_t at = 0, n = 0; at < a.size(); at += n) {
                n = std::min<size_t>(at / 1000 % 2 ? 256 : 77, a.size() - at);
                for (size_t i = 0; i < n; ++i) {
                    l[i] = left(at + i);
                    r[i] = right(at + i);
                }
                const unsigned frames = unsigned(n);
                IPP::SumChannelsScaled(frames, channels, 2, 0.5f, mean.data(), mean.data());
                // A mean that does not fit the block is nonsense, so that reading it would show.
                if (!c.meanMatches || c.input != Synapse::StereoInput::Sum)
                    std::fill(mean.begin(), mean.end(), 0.75f);
                if (lent) {
                    if (c.meanMatches)
                        element.setChannelMean(mean.data(), frames, channels);
                    else
                        element.setChannelMean(mean.data(), at % 2 ? frames + 1 : frames, at % 2 ? channels : others);
                }
                element.ProcessBlock(frames, channels);
                element.setChannelMean(nullptr, 0, nullptr);
                sound[lent].insert(sound[lent].end(), l.begin(), l.begin() + long(n));
                pitch[lent].push_back(element.currentPitchHz());
            }
        }
        const int label = int(c.input) * 2 + int(c.meanMatches);
        EXPECT_TRUE(pitch[0] == pitch[1]) << label;
        ASSERT_EQ(sound[0].size(), sound[1].size());
        size_t differing = 0;
        for (size_t i = 0; i < sound[0].size(); ++i)
            differing += std::memcmp(&sound[0][i], &sound[1][i], sizeof(float)) != 0;
        EXPECT_EQ(differing, 0u) << label;
    }
}

namespace {

/// Answers that move every `kMoveEvery` samples of its own count, out of step with the tracker's hops and
/// the blocks; it keeps the pitch it was given at each sample. Batching, it corrects on to its next move
/// at once, as far as the element lets it.
struct MovingCorrection final : DSP::Synapse::CorrectionAmountDelegate {
    static constexpr uint64_t kMoveEvery = 37;
    void computeCorrection(float pitchHz, float) noexcept override
    {
        pitches.push_back(pitchHz);
        ++samples;
    }
    float voicePitchRatio(unsigned voice) noexcept override
    {
        return 1.0f + 0.05f * float(voice) + 0.02f * float(move() % 5);
    }
    float voiceFormantRatio(unsigned) noexcept override { return 1.0f + 0.01f * float(move() % 3); }
    float voiceDelay(unsigned voice) noexcept override { return 30.0f * float(voice) + 7.0f * float(move() % 4); }
    bool voiceActive(unsigned voice) noexcept override { return voice < 3; }
    bool voicesActiveHeldOverBlock() noexcept override { return true; }
    void reset() noexcept override { }
    unsigned correctSamples(float pitchHz, float clarity, unsigned frames, const unsigned* voices, unsigned count,
        VoiceSettings* settings) noexcept override
    {
        ++calls;
        if (!batches)
            return CorrectionAmountDelegate::correctSamples(pitchHz, clarity, frames, voices, count, settings);
        computeCorrection(pitchHz, clarity);
        for (unsigned n = 0; n < count; ++n)
            settings[n] = voiceSettings(voices[n]);
        const auto done = unsigned(std::min<uint64_t>(frames, kMoveEvery - (samples - 1) % kMoveEvery));
        for (unsigned j = 1; j < done; ++j)
            computeCorrection(pitchHz, clarity);
        return done;
    }
    /// The move in force at the latest corrected sample.
    uint64_t move() const noexcept { return (samples - 1) / kMoveEvery; }
    bool batches = false;
    uint64_t samples = 0;
    size_t calls = 0;
    std::vector<float> pitches;
};

} // namespace

// A delegate that corrects several samples at once is given each sample's pitch as the tracker found it
// there, and its answers reach the engines at the samples they belong to: the element sounds as with a
// delegate asked sample by sample, in both engines and whatever the block.
TEST(Synapse, ADelegateCorrectingStretchesAtOnceSoundsAsOneAskedEverySample)
{
    const auto input = tone(190, 24000);
    for (unsigned block : {256u, 77u, 1000u}) {
        for (bool formants : {true, false}) {
            std::vector<float> sound[2], pitches[2];
            size_t calls[2] = {};
            for (int batches = 0; batches < 2; ++batches) {
                TestSupport::TestElementHost host;
                MovingCorrection correction;
                correction.batches = batches == 1;
                correction.pitches.reserve(input.size());
                Synapse element(&host, kRate, kStereo, 4, &correction, 64, 4800.0f);
                element.SetBoolParamValue(DSP::kDSPThread, Synapse::kFormantPreservation, formants);
                std::vector<float> left(block), right(block);
                float* channels[2] = {left.data(), right.data()};
                for (size_t start = 0; start < input.size(); start += block) {
                    const unsigned frames = unsigned(std::min<size_t>(block, input.size() - start));
                    std::copy_n(input.begin() + long(start), frames, left.begin());
                    std::copy_n(input.begin() + long(start), frames, right.begin());
                    element.ProcessBlock(frames, channels);
                    sound[batches].insert(sound[batches].end(), left.begin(), left.begin() + frames);
                }
                pitches[batches] = std::move(correction.pitches);
                calls[batches] = correction.calls;
            }
            const std::string what = "block " + std::to_string(block) + (formants ? ", formants kept" : "");
            ASSERT_EQ(pitches[0].size(), input.size()) << what;
            EXPECT_TRUE(pitches[0] == pitches[1]) << what;
            EXPECT_TRUE(sound[0] == sound[1]) << what;
            EXPECT_GT(*std::max_element(sound[0].begin(), sound[0].end()), 0.05f) << what;
            // The first sample of each block takes the verdicts; the batching delegate is asked far less.
            EXPECT_LT(calls[1] * 8, calls[0]) << what;
        }
    }
}
