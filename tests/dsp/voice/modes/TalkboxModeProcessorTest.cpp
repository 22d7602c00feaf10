/*
 * Checks the talkbox mode and its speaker stage against formulas worked out beside them. The stage
 * tests drive a clipper, a gliding speaker share and an optional pair of convolvers, comparing bit
 * for bit where the arithmetic can be repeated exactly and within a tolerance elsewhere. The
 * processor tests go through runOnSidechain, which supplies voice and carrier in blocks and lets
 * the result add into a bus. Call order matters: the speaker share and the latency mode apply at
 * once before the first processed block, whereas afterwards the share glides and the mode waits
 * for a fade.
 */
#include "dsp/voice/modes/TalkboxModeProcessor.h"

#include "VoiceModeSignals.h"
#include "dsp/blocks/PartConvNoLock.h"
#include "support/AllocationCounter.h"
#include "support/TestElementHost.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using DSP::TalkboxModeProcessor;
using DSP::TalkboxSpeakerStage;
using namespace VoiceModeSignals;

namespace {

constexpr float kRate = 44100.0f;

/// An impulse source that hands out a fixed impulse, whatever the path, and records what was asked.
std::shared_ptr<DSP::TalkboxImpulseSource> fixedImpulse(DSP::TalkboxImpulseSource::Impulse impulse, String* askedPath)
{
    // Both callbacks of the source are replaced. `load` returns a copy of the captured impulse and
    // ignores its last two arguments. `askedPath` may be null; otherwise it has to outlive the
    // source, since only the pointer is captured.
    auto source = std::make_shared<DSP::TalkboxImpulseSource>();
    source->load = [impulse, askedPath](const String& path, uint32_t, float) {
        if (askedPath)
            *askedPath = path;
        return impulse;
    };
    source->install = [](std::span<DSP::PartConvNoLock* const> convolvers, DSP::TalkboxImpulseSource::Impulse& ir) {
        // Convolver c takes impulse channel c modulo the channel count, so two channels go to
        // convolvers 0 and 1, and a single one would go to both. The impulse needs at least one
        // channel, or the modulo would divide by zero.
        for (size_t c = 0; c < convolvers.size(); ++c) {
            const float* channel[1] = {ir[c % ir.size()].data()};
            convolvers[c]->SetImpulse(uint32_t(ir[c % ir.size()].size()), channel, false, true);
        }
    };
    return source;
}

/// Runs the talkbox on a stereo sidechain carrier (no synthesizer needed) in blocks, adding into bus.
void runOnSidechain(TalkboxModeProcessor& talkbox, TestSupport::TestElementHost& host, Bus& bus,
    const std::vector<float>& voice, const std::vector<float>& carrier, uint32_t block, uint16_t flags = 0,
    bool soloCarrier = false)
{
    DSP::ModeVoiceBlock voiceBlock;
    for (size_t at = 0; at < voice.size(); at += block) {
        // The last block is cut to what is left: 66150 frames in blocks of 512 end with one of
        // 102. Only the voice's length bounds the loop, so the carrier must be at least as long.
        const auto n = uint32_t(std::min<size_t>(block, voice.size() - at));
        const float* side[2] = {carrier.data() + at, carrier.data() + at};
        const DSP::MultichannelBufferView<const float> sidechain(2, n, side);
        // The same voice feeds all three mono inputs, so a test need not care which of them the
        // processor reads for what.
        talkbox.Process(bus.view(at, n), voiceBlock, voice.data() + at, n, voice.data() + at, n, voice.data() + at, n,
            &sidechain, host, flags, soloCarrier);
    }
}

} // namespace

TEST(TalkboxSpeakerStage, ClipsWithDriveBetweenFixedGains)
{
    struct Case {
        float input;
        float drive;
        float expected;
    };
    const float post = TalkboxSpeakerStage::kPostGain;
    // At drive 0 the input is scaled by 0.316228 (-10 dB) before clipping: 3.16228 lands on 1, -10
    // on -3.16 and is held at -1, and 0.1 becomes 0.0316228, for which 2d - d * d gives 0.0622456.
    // At drive 1 the same 0.1 is pushed past 1. NaN must come out at the negative limit instead of
    // travelling on.
    const float small = 0.1f * 0.316228f;
    for (const Case c :
        {Case{3.16228f, 0.0f, post}, {-10.0f, 0.0f, -post}, {0.1f, 0.0f, (2 * small - small * small) * post},
            {0.1f, 1.0f, post}, {std::numeric_limits<float>::quiet_NaN(), 0.0f, -post}}) {
        std::unique_ptr<TalkboxSpeakerStage> stage;
        TalkboxSpeakerStage::Create(stage, 1, nullptr, nullptr, String(), kRate);
        stage->setDrive(c.drive);
        float x[1] = {c.input};
        float* io[1] = {x};
        TestSupport::TestElementHost host;
        const DSP::MultichannelBufferView<float> view(1, 1, io);
        // Input and output are views of one buffer, so this also requires the stage to work in
        // place.
        stage->Process(DSP::MultichannelBufferView<const float>(view), view, host);
        EXPECT_NEAR(x[0], c.expected, 2e-6f) << c.input << " at drive " << c.drive;
    }
    std::unique_ptr<TalkboxSpeakerStage> stage;
    TalkboxSpeakerStage::Create(stage, 1, nullptr, nullptr, String(), kRate);
    stage->setDrive(1.0f);
    EXPECT_NEAR(stage->GetDriveGain(), 100.0f, 1e-3f);
}

TEST(TalkboxSpeakerStage, ClipsAndBlendsEachSampleAsThePlainFormulaDoes)
{
    // The clipper's three pieces, their edges and what is not a number, then a stretch of ordinary values.
    std::vector<float> input;
    const float gain = TalkboxSpeakerStage::kPreGain;
    for (const float edge : {-1.0f, 0.0f, 1.0f}) {
        float x = edge / gain;
        // Goes four representable floats below the edge; the nine steps after that end four above
        // it. The products with the gain thus land on both sides of each change of formula. Around
        // 0 these neighbours are denormals.
        for (int step = 0; step < 4; ++step)
            x = std::nextafter(x, -1e9f);
        for (int step = 0; step < 9; ++step, x = std::nextafter(x, 1e9f))
            input.push_back(x);
    }
    const float inf = std::numeric_limits<float>::infinity();
    // The 27 edge values and these eight take the first 35 places, so they pass in the first block
    // of 77, while the share is still 1.
    for (const float special :
        {-0.0f, 1e-40f, -1e-40f, inf, -inf, std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f})
        input.push_back(special);
    const std::vector<float> noise = whiteNoise(20000, 3, 4.0f);
    input.insert(input.end(), noise.begin(), noise.end());

    // The comparisons settle the odd values too: -0.0 counts as >= 0 and gives +0, while NaN fails
    // each of them and ends at -1. The pieces meet at their edges: d = 1 gives 1, d = 0 gives 0
    // and d = -1 gives -1.
    const auto plainClip = [](float d) {
        if (d >= 0.0f && d <= 1.0f)
            return 1.0f - (d - 1.0f) * (d - 1.0f);
        if (d >= -1.0f && d < 0.0f)
            return (d + 1.0f) * (d + 1.0f) - 1.0f;
        return d > 1.0f ? 1.0f : -1.0f;
    };
    // The share holds at 1 through the first block, then glides to 0.3 over some thousands of samples and
    // settles within a block.
    const float coefficient = float(1.0 - std::exp(-1.0 / (0.01 * double(kRate))));
    std::vector<float> expected(input.size());
    float wet = 1.0f;
    for (size_t i = 0; i < input.size(); ++i) {
        // The 77 must match the block length used below: the new share is set after the first
        // block, so sample 77 is the first to glide.
        const float target = i < 77 ? 1.0f : 0.3f;
        if (wet != target) {
            const float next = wet + (target - wet) * coefficient;
            // Near the target the step becomes too small to change a float. The share then jumps
            // onto the target; without that it would stay just short of it.
            wet = next == wet ? target : next;
        }
        const float dry = plainClip(input[i] * gain) * TalkboxSpeakerStage::kPostGain;
        // With no impulse installed, the speaker's side of the blend is the dry signal itself. The
        // sum still cannot be shortened to `dry`, because both products and the addition round and
        // the comparison is of bits.
        expected[i] = dry * wet + dry * (1.0f - wet);
    }

    std::unique_ptr<TalkboxSpeakerStage> stage;
    TalkboxSpeakerStage::Create(stage, 2, nullptr, nullptr, String(), kRate, 256);
    stage->setSpeaker(1.0f);
    TestSupport::TestElementHost host;
    std::vector<float> left(input), right(input);
    for (size_t at = 0; at < input.size(); at += 77) {
        const auto n = uint32_t(std::min<size_t>(77, input.size() - at));
        float* io[2] = {left.data() + at, right.data() + at};
        const DSP::MultichannelBufferView<float> view(2, n, io);
        stage->Process(DSP::MultichannelBufferView<const float>(view), view, host);
        if (at == 0)
            stage->setSpeaker(0.3f);
    }
    for (size_t i = 0; i < input.size(); ++i) {
        // Comparing bits tells -0.0 from 0.0, which == would take as equal.
        ASSERT_EQ(std::bit_cast<uint32_t>(left[i]), std::bit_cast<uint32_t>(expected[i]))
            << "sample " << i << ", " << input[i];
        ASSERT_EQ(std::bit_cast<uint32_t>(right[i]), std::bit_cast<uint32_t>(expected[i])) << "sample " << i;
    }
}

TEST(TalkboxSpeakerStage, InstallsOnlyAStereoImpulseAndGlidesOnceRunning)
{
    String asked;
    std::unique_ptr<TalkboxSpeakerStage> mono;
    // An impulse of one channel is refused, although the install callback above could spread it
    // over both convolvers.
    TalkboxSpeakerStage::Create(mono, 2, nullptr, fixedImpulse({{0.0f, 1.0f}}, nullptr), "/content/Impulses/", kRate);
    EXPECT_FALSE(mono->IsImpulseInstalled());
    std::unique_ptr<TalkboxSpeakerStage> noFolder;
    // This impulse is stereo, so only the missing folder can keep it from being installed.
    TalkboxSpeakerStage::Create(
        noFolder, 2, nullptr, fixedImpulse({{0.0f, 1.0f}, {0.0f, 1.0f}}, &asked), String(), kRate);
    EXPECT_FALSE(noFolder->IsImpulseInstalled());
    EXPECT_TRUE(asked.IsEmpty());

    TestSupport::TestElementHost host;
    host.ReserveScratch(1 << 16);
    // Poisoned scratch makes a read before the first write show up in the samples compared below.
    host.SetPoisonScratch(true);
    // Blocks that fit the stage's own memory and blocks that take scratch.
    for (uint32_t maxBlock : {0u, 64u}) {
        // Cleared on each pass, so that the second cannot succeed on the path recorded by the
        // first.
        asked = String();
        std::unique_ptr<TalkboxSpeakerStage> stage;
        // A one-sample delay as the "speaker".
        TalkboxSpeakerStage::Create(
            stage, 2, &host, fixedImpulse({{0.0f, 1.0f}, {0.0f, 1.0f}}, &asked), "/content/Impulses/", kRate, maxBlock);
        EXPECT_TRUE(stage->IsImpulseInstalled());
        EXPECT_EQ(asked, String("/content/Impulses/Talkbox/talkboximpulse.wav"));

        std::vector<float> left(64), right(64);
        auto runBlock = [&](float value) {
            std::fill(left.begin(), left.end(), 0.0f);
            // A single click at sample 10. The one-sample delay puts the speaker's copy at 11 and
            // leaves the dry one at 10, which keeps the two sides of the blend apart.
            left[10] = value;
            right = left;
            float* io[2] = {left.data(), right.data()};
            const DSP::MultichannelBufferView<float> view(2, 64, io);
            stage->Process(DSP::MultichannelBufferView<const float>(view), view, host);
        };
        // 0.5 * 0.316228 is 0.158114, for which the clipper gives 0.291228 before the post gain.
        const float clipped
            = (2 * 0.316228f * 0.5f - std::pow(0.316228f * 0.5f, 2.0f)) * TalkboxSpeakerStage::kPostGain;
        stage->setSpeaker(1.0f); // before the first block: at once
        runBlock(0.5f);
        EXPECT_NEAR(left[10], 0.0f, 1e-6f);
        EXPECT_NEAR(left[11], clipped, 1e-5f);
        stage->setSpeaker(0.0f); // now it glides with a 10 ms time constant
        runBlock(0.5f);
        const float coefficient = float(1.0 - std::exp(-1.0 / (0.01 * kRate)));
        // The share moves before each sample is blended, so sample 10 has seen 11 steps: exp(-11 /
        // 441) is about 0.975, and the dry click gets the remaining 0.025. The delayed click at
        // sample 11 has seen one step more, about 0.973.
        const float wet = std::pow(1.0f - coefficient, 11.0f);
        EXPECT_NEAR(left[10], clipped * (1.0f - wet), 1e-5f);
        EXPECT_NEAR(left[11], clipped * wet * (1.0f - coefficient), 1e-5f);
        EXPECT_EQ(left, right);

        // Still gliding: a sound in the right channel only stays out of the left one's blend.
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        // By this sample the share has glided for 64 + 21 = 85 steps, which gives the dry side
        // about 0.175. The click must therefore be heard at 20 itself, not just as the delayed
        // copy at 21.
        right[20] = 0.5f;
        float* io[2] = {left.data(), right.data()};
        const DSP::MultichannelBufferView<float> view(2, 64, io);
        stage->Process(DSP::MultichannelBufferView<const float>(view), view, host);
        // The transform's rounding leaves a little noise where there is nothing.
        float loudest = 0.0f;
        for (float x : left)
            loudest = std::max(loudest, std::fabs(x));
        EXPECT_LT(loudest, 1e-6f) << "largest block " << maxBlock;
        EXPECT_GT(right[20], 0.0f) << "largest block " << maxBlock;
    }
}

// At share 0 nobody hears the speaker: its convolvers rest, and when the share leaves 0 they catch up, so
// that the output is the same bit for bit as a stage's whose convolvers ran throughout. A rest from the
// start, rests shorter than the impulse and far longer, one reset midway, resumes in blocks of odd sizes,
// a carrier the same on both channels and one that is not, and samples the clipper takes to its zero.
TEST(TalkboxSpeakerStage, RestsWhileTheShareIsZeroAndGoesOnAsIfItHadRunThroughout)
{
    constexpr uint32_t kFrames = 300000;
    constexpr uint32_t kImpulseFrames = 2048;
    std::vector<float> left = whiteNoise(kFrames, 61, 4.0f), right = left;
    const std::vector<float> other = whiteNoise(kFrames, 62, 4.0f);
    // The first 150000 frames are the same on both channels, apart from the odd samples put in
    // below; the rest differ.
    std::copy(other.begin() + kFrames / 2, other.end(), right.begin() + kFrames / 2);
    // 997 is prime, so these samples drift through the blocks instead of falling at the same
    // position each time.
    for (uint32_t i = 0; i < kFrames; i += 997) {
        left[i] = -0.0f;
        right[i + 1] = std::numeric_limits<float>::quiet_NaN();
    }
    DSP::TalkboxImpulseSource::Impulse impulse(2, whiteNoise(kImpulseFrames, 63, 1.0f));
    impulse[1] = whiteNoise(kImpulseFrames, 64, 1.0f);
    // The impulse fades to about exp(-4) = 0.018 at its end, still loud enough for a missing
    // stretch of old input to change the output.
    for (auto& channel : impulse)
        for (uint32_t i = 0; i < kImpulseFrames; ++i)
            channel[i] *= std::exp(-4.0f * float(i) / kImpulseFrames);

    // One round of the script: rest for `frames`, then raise the share to `shareAfter`. With
    // `resetMidway` both stages are reset once half the rest has passed.
    struct Rest {
        uint32_t frames;
        float shareAfter;
        bool resetMidway;
    };
    // Rests of 500 and 1500 frames end while input from before them is still within reach of the
    // 2048-frame impulse. The others outlast it, the longest by nearly six times.
    const Rest rests[]
        = {{3000, 0.6f, false}, {500, 1.0f, false}, {2600, 0.3f, true}, {1500, 0.05f, false}, {12000, 0.8f, false}};
    constexpr uint32_t kHeardFrames = 3000;
    for (const std::vector<uint32_t>& blocks : {std::vector<uint32_t>{64}, {77}, {100, 1, 13, 256}}) {
        std::unique_ptr<TalkboxSpeakerStage> resting, running;
        for (auto* stage : {&resting, &running})
            TalkboxSpeakerStage::Create(
                *stage, 2, nullptr, fixedImpulse(impulse, nullptr), "/content/Impulses/", kRate, 256);
        // The reference keeps convolving at share 0, so it holds the very history that the resting
        // stage has to make up.
        running->setRestsWhileDry(false);
        TestSupport::TestElementHost host;
        std::vector<float> restingOut[2] = {left, right}, runningOut[2] = {left, right};
        size_t rest = 0;
        uint32_t rested = 0, heard = 0;
        bool reset = false;
        for (uint32_t at = 0, block = 0; at < kFrames; ++block) {
            const uint32_t n = std::min(blocks[block % blocks.size()], kFrames - at);
            for (auto [stage, out] : {std::pair{resting.get(), restingOut}, {running.get(), runningOut}}) {
                float* io[2] = {out[0].data() + at, out[1].data() + at};
                const DSP::MultichannelBufferView<float> view(2, n, io);
                stage->Process(DSP::MultichannelBufferView<const float>(view), view, host);
            }
            at += n;
            if (rest == std::size(rests))
                continue;
            // The script follows the resting stage's state, and both stages get the same calls
            // between the same blocks, or their shares would part. Below, `rested > 0` keeps the
            // heard branch from firing again during the glide down, before the next rest has
            // begun.
            if (resting->IsResting()) {
                rested += n;
                // In the 2600-frame rest this comes once 1300 frames have passed. Both stages are
                // reset, as the reference would otherwise keep a history the other has lost;
                // `reset` limits it to once per rest.
                if (rests[rest].resetMidway && !reset && rested >= rests[rest].frames / 2) {
                    resting->Reset();
                    running->Reset();
                    reset = true;
                }
                if (rested >= rests[rest].frames) {
                    resting->setSpeaker(rests[rest].shareAfter);
                    running->setSpeaker(rests[rest].shareAfter);
                    heard = 0;
                }
            } else if ((heard += n) >= kHeardFrames && rested > 0) {
                // Heard for a while: back to 0, where the stage rests once the glide has settled.
                resting->setSpeaker(0.0f);
                running->setSpeaker(0.0f);
                rested = 0;
                reset = false;
                ++rest;
            }
        }
        // kFrames has to hold all five rounds with their glides. If it were too short, the
        // comparison below would cover fewer cases without saying so.
        EXPECT_EQ(rest, std::size(rests)) << "blocks of " << blocks[0] << ": not every rest was taken";
        EXPECT_FALSE(running->IsResting());
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(std::memcmp(restingOut[c].data(), runningOut[c].data(), kFrames * sizeof(float)), 0)
                << "channel " << c << ", blocks of " << blocks[0];
    }
}

TEST(TalkboxModeProcessor, LatencyModesAndTheirSwitch)
{
    TestSupport::TestElementHost host;
    for (const float rate : {44100.0f, 48000.0f}) {
        TalkboxModeProcessor talkbox(&host, 6, 2, nullptr, String(), rate, 8192);
        EXPECT_EQ(talkbox.LatencyForMode(0), 2048u);
        EXPECT_EQ(talkbox.LatencyForMode(1), 512u);
        // A mode number outside the known ones falls back to 2048 frames.
        EXPECT_EQ(talkbox.LatencyForMode(7), 2048u);
    }

    TalkboxModeProcessor talkbox(&host, 6, 2, nullptr, String(), kRate, 8192);
    host.ReserveScratch(talkbox.GetScratchSize(8192));
    talkbox.GetLatencyCompensation().SetOutputGain(1.0f);
    // Before the first block a change applies at once.
    talkbox.SetLatencyMode(1);
    EXPECT_EQ(talkbox.GetAppliedLatencyMode(), 1u);
    EXPECT_EQ(talkbox.GetDctProcessor().getFFTSize(), 512);

    const std::vector<float> voice = resonantNoise(8820, 1000.0, kRate, 1);
    const std::vector<float> carrier = whiteNoise(8820, 2);
    Bus bus(8820);
    runOnSidechain(talkbox, host, bus, voice, carrier, 441);

    // Once running, the switch waits for the 100 ms fade-out, and never touches the heap.
    Bus quiet(4410);
    // These copies allocate, so they are made before the counter starts. Their 4410 frames are
    // exactly the 100 ms of the fade, in ten blocks.
    const std::vector<float> moreVoice(voice.begin(), voice.begin() + 4410);
    const std::vector<float> moreCarrier(carrier.begin(), carrier.begin() + 4410);
    TestSupport::AllocationCounter counter;
    talkbox.SetLatencyMode(0);
    // Asking again for the mode already pending must change neither the request nor the mode still
    // running.
    talkbox.SetLatencyMode(0);
    EXPECT_EQ(talkbox.GetRequestedLatencyMode(), 0u);
    EXPECT_EQ(talkbox.GetAppliedLatencyMode(), 1u);
    runOnSidechain(talkbox, host, quiet, moreVoice, moreCarrier, 441);
    EXPECT_EQ(talkbox.GetAppliedLatencyMode(), 0u);
    EXPECT_EQ(talkbox.GetDctProcessor().getFFTSize(), 2048);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.releases(), 0u);
    // The fade-out ended in silence.
    EXPECT_LT(std::fabs(quiet.left[4409]), 1e-6f);
}

TEST(TalkboxModeProcessor, ShapesASidechainCarrierWithTheVoice)
{
    TestSupport::TestElementHost host;
    TalkboxModeProcessor talkbox(&host, 6, 2, nullptr, String(), kRate, 8192);
    host.ReserveScratch(talkbox.GetScratchSize(8192));
    talkbox.GetLatencyCompensation().SetOutputGain(1.0f);
    // Twelve semitones double the frequency, so the voice's resonance at 1000 Hz should show up at
    // 2000. The peak is looked for from 0.4 s on, well past the 2048-frame latency of about 46 ms.
    talkbox.GetDctProcessor().setShift(12.0f);
    const auto frames = uint32_t(1.5 * kRate);
    Bus bus(frames);
    runOnSidechain(talkbox, host, bus, resonantNoise(frames, 1000.0, kRate, 3), whiteNoise(frames, 4), 512);
    EXPECT_NEAR(spectralPeakHz(bus.left, kRate, size_t(0.4 * kRate), 400.0, 3500.0), 2000.0, 250.0);
    EXPECT_EQ(bus.left, bus.right);
}

TEST(TalkboxModeProcessor, FlagsMuteAndSolos)
{
    TestSupport::TestElementHost host;
    const std::vector<float> voice = sawtooth(1024, 200.0, kRate);
    const std::vector<float> carrier = whiteNoise(1024, 5);
    {
        // A muted mode adds nothing.
        TalkboxModeProcessor talkbox(&host, 6, 2, nullptr, String(), kRate, 8192);
        host.ReserveScratch(talkbox.GetScratchSize(8192));
        talkbox.GetLatencyCompensation().SetOutputGain(1.0f);
        talkbox.GetLatencyCompensation().SetMuted(true);
        // The bus starts at 0.5 instead of silence, which tells adding nothing from overwriting
        // with zeros.
        Bus bus(1024, 0.5f);
        runOnSidechain(talkbox, host, bus, voice, carrier, 256);
        EXPECT_EQ(bus.left, std::vector<float>(1024, 0.5f));
    }
    {
        // Solo analysis: the voice on every channel, whatever else is set.
        TalkboxModeProcessor talkbox(&host, 6, 2, nullptr, String(), kRate, 8192);
        talkbox.GetLatencyCompensation().SetOutputGain(1.0f);
        Bus bus(1024);
        // kKazoo is set as well to show that the solo wins over it. Exact equality also means the
        // voice arrives without delay.
        runOnSidechain(
            talkbox, host, bus, voice, carrier, 256, DSP::ModeSynthFlags::kSoloAnalysis | DSP::ModeSynthFlags::kKazoo);
        EXPECT_EQ(bus.left, voice);
        EXPECT_EQ(bus.right, voice);
    }
    {
        // Solo carrier skips only the envelope: the clipped carrier comes through at once.
        TalkboxModeProcessor talkbox(&host, 6, 2, nullptr, String(), kRate, 8192);
        talkbox.GetLatencyCompensation().SetOutputGain(1.0f);
        Bus bus(1024);
        runOnSidechain(talkbox, host, bus, voice, carrier, 256, 0, true);
        for (size_t i = 0; i < 1024; i += 97) {
            // Only the clipper's two middle pieces are written out, so this formula holds while d
            // stays within -1 and 1. Output i is compared with carrier i: no latency lies between
            // them.
            const float d = carrier[i] * TalkboxSpeakerStage::kPreGain;
            const float e = d >= 0 ? 1.0f - (d - 1.0f) * (d - 1.0f) : (d + 1.0f) * (d + 1.0f) - 1.0f;
            EXPECT_NEAR(bus.left[i], e * TalkboxSpeakerStage::kPostGain, 1e-6f) << i;
        }
    }
}
