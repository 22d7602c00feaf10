/*
 * Checks the building blocks that shape a voice: state variable filters, the delay, gain and mute
 * stage, the envelope matcher and the runs of scratch memory. Signals are generated in memory,
 * pushed through a stage in blocks of chosen sizes, usually in place, and compared with a
 * closed-form value, a slower reference or a second way of running the same code. Many tests carry
 * state from call to call, so the order and size of the calls are part of what is tested. Where
 * two routes must agree to the bit, outputs and saved states are compared exactly; elsewhere a
 * tolerance covers rounding or settling.
 */
#include "dsp/voice/modes/EnvelopeMatcher.h"
#include "dsp/voice/modes/ModeUtilityProcessor.h"
#include "dsp/voice/modes/ScratchBlocks.h"
#include "dsp/voice/modes/StateVariableFilter.h"
#include "support/AllocationCounter.h"
#include "support/SignalMeasures.h"
#include "support/TestElementHost.h"

#include "ModeTestTables.h"
#include "VoiceModeSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

using namespace DSP;
using ModeTest::kPi;

namespace {

constexpr float kRate = 44100.0f;

// The phase is worked out in double from the index rather than accumulated, so long signals do not
// drift. The first sample is zero.
std::vector<float> Sine(double hz, size_t n, double rate = kRate, double amplitude = 1.0)
{
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * hz * i / rate));
    return x;
}

// Returns zero for an empty range. Callers that measure a steady level pass a pointer into the
// later part of the signal, so that the settling at the start does not count.
double Peak(const float* x, size_t n)
{
    double peak = 0.0;
    for (size_t i = 0; i < n; ++i)
        peak = std::max(peak, static_cast<double>(std::fabs(x[i])));
    return peak;
}

/// Runs a mono utility stage over `input` in blocks of `block` frames.
std::vector<float> RunStage(
    ModeUtilityProcessor& stage, TestSupport::TestElementHost& host, std::vector<float> input, uint32_t block)
{
    // The input was taken by value, so the stage overwrites this copy and the caller's signal
    // stays intact. The last block may be short: 20000 frames in blocks of 8192 run as 8192, 8192
    // and 3616. A block of zero would never advance.
    for (size_t start = 0; start < input.size(); start += block) {
        float* channels[1] = {input.data() + start};
        const auto frames = static_cast<uint32_t>(std::min<size_t>(block, input.size() - start));
        stage.Process(MultichannelBufferView<float>(1, frames, channels), host);
    }
    return input;
}

} // namespace

TEST(StateVariableFilter, FastTanFollowsTheTangentUpToItsPole)
{
    // Zero is checked apart from the rest because the ratio used below would be 0/0 there.
    EXPECT_EQ(Filter::FastTan(0.0), 0.0);
    // Comparing the ratio makes the tolerance relative, so it is as strict at 0.01 as at 1.55,
    // where the tangent is already about 48.
    for (double x : {0.01, 0.1, kPi / 8, kPi / 4, 1.0, 1.4, 1.55})
        EXPECT_NEAR(Filter::FastTan(x) / std::tan(x), 1.0, 3e-5) << x;
    // The true tangent here is about 1e9. The bound asks for a large positive value, so an
    // approximation that changes sign just before the pole fails.
    EXPECT_GT(Filter::FastTan(kPi / 2 - 1e-9), 1e6);
}

TEST(StateVariableFilter, HighPassRemovesDcAndShelfAtUnityIsTransparent)
{
    // The filters take a corner frequency as tan(pi * f / rate), here for 200 Hz, and their
    // damping as 1/Q, here 1/0.707.
    const double g = Filter::FastTan(kPi * 200.0 / kRate);
    std::vector<float> dc(20000, 1.0f);
    double s1 = 0.0, s2 = 0.0;
    // Input and output are the same buffer and the two states start at zero. After 20000 frames,
    // close to half a second, the step response of a 200 Hz corner has long died away, so the last
    // sample shows the gain at DC.
    Filter::ProcessSvfHighPass(static_cast<uint32_t>(dc.size()), dc.data(), dc.data(), &s1, &s2, 1, g, 1.0 / 0.707);
    EXPECT_NEAR(dc.back(), 0.0f, 1e-6f);
    EXPECT_TRUE(std::isfinite(s1) && std::isfinite(s2));

    const std::vector<float> noise = Sine(1234.5, 4000, kRate, 0.7);
    std::vector<float> shelved(noise.size());
    double t1 = 0.0, t2 = 0.0;
    // With a gain root of 1 the shelf has nothing to add at any frequency, so the output must
    // follow the input from the first sample, not merely after settling.
    Filter::ProcessSvfHighShelf(4000, noise.data(), shelved.data(), 1.0, &t1, &t2, 1, g, 1.0 / 0.707);
    for (size_t i = 0; i < noise.size(); ++i)
        ASSERT_NEAR(shelved[i], noise[i], 1e-6f) << i;
}

TEST(StateVariableFilter, ShelfReachesItsGainAboveTheCorner)
{
    // gainRoot^4 is the gain far above the corner: +12 dB there.
    const double gainRoot = std::pow(10.0, 12.0 / 80.0);
    // The root is about 1.4125 and its fourth power about 3.98, which is 12 dB. The shelf expects
    // its g already multiplied by the root, as the other shelf tests here also do.
    const double g = Filter::FastTan(kPi * 500.0 / kRate) * gainRoot;
    // At 15 kHz the tone lies thirty times above the 500 Hz corner, on the flat part of the shelf.
    std::vector<float> x = Sine(15000.0, 8000);
    double s1 = 0.0, s2 = 0.0;
    Filter::ProcessSvfHighShelf(8000, x.data(), x.data(), gainRoot, &s1, &s2, 1, g, 1.0 / 0.707);
    // The input has an amplitude of 1, so the output peak in decibels is the gain itself. The
    // first 4000 frames are left out as settling.
    EXPECT_NEAR(20.0 * std::log10(Peak(x.data() + 4000, 4000)), 12.0, 0.1);
}

TEST(StateVariableFilter, BandPassGainAtItsCentreIsQ)
{
    // The filter is handed 1/q as damping, and its output is not normalised: with q at 10, a sine
    // of amplitude 1 must come out with a peak of 10.
    for (double q : {0.5, 2.0, 10.0}) {
        std::vector<float> x = Sine(1000.0, 44100);
        FilterStatePair state;
        state.Resize(1);
        Filter::ProcessSvfBandPass(44100, x.data(), x.data(), state, Filter::FastTan(kPi * 1000.0 / kRate), 1.0 / q);
        // The higher the Q, the longer the filter rings up, so the peak is read from the second
        // half second. The tolerance scales with q: 0.0005 at 0.5 and 0.01 at 10.
        EXPECT_NEAR(Peak(x.data() + 22050, 22050), q, q * 1e-3) << q;
    }
}

TEST(StateVariableFilter, InterleavedLanesMatchSeparateRuns)
{
    const double g = Filter::FastTan(kPi * 700.0 / kRate);
    // Each lane gets its own frequency, 300, 800 and 1300 Hz, so a lane that picked up a
    // neighbour's samples or state would not match its mono run.
    for (uint32_t lanes : {2u, 3u}) {
        const uint32_t frames = 301;
        std::vector<std::vector<float>> mono;
        std::vector<float> interleaved(frames * lanes);
        for (uint32_t j = 0; j < lanes; ++j) {
            mono.push_back(Sine(300.0 + 500.0 * j, frames));
            // Lane j of frame i sits at i * lanes + j; with three lanes, frame 4 of lane 1 is
            // sample 13.
            for (uint32_t i = 0; i < frames; ++i)
                interleaved[i * lanes + j] = mono[j][i];
        }
        FilterStatePair wide;
        wide.Resize(lanes);
        std::vector<float> hp = interleaved;
        std::vector<double> h1(lanes, 0.0), h2(lanes, 0.0);
        Filter::ProcessSvfBandPass(frames, interleaved.data(), interleaved.data(), wide, g, 0.3);
        Filter::ProcessSvfHighPass(frames, hp.data(), hp.data(), h1.data(), h2.data(), lanes, g, 0.3);
        for (uint32_t j = 0; j < lanes; ++j) {
            FilterStatePair one;
            one.Resize(1);
            std::vector<float> bp = mono[j], high = mono[j];
            double a = 0.0, b = 0.0;
            Filter::ProcessSvfBandPass(frames, bp.data(), bp.data(), one, g, 0.3);
            Filter::ProcessSvfHighPass(frames, high.data(), high.data(), &a, &b, 1, g, 0.3);
            for (uint32_t i = 0; i < frames; ++i) {
                ASSERT_NEAR(interleaved[i * lanes + j], bp[i], 1e-6f) << lanes << " lanes, " << j << ", " << i;
                ASSERT_NEAR(hp[i * lanes + j], high[i], 1e-6f) << lanes << " lanes, " << j << ", " << i;
            }
            // Outputs are compared in float, but the state is held to double precision, since a
            // small error there would carry into later calls.
            EXPECT_DOUBLE_EQ(wide.first[j], one.first[0]);
        }
    }
}

TEST(StateVariableFilter, AHighPassThenAHighShelfInOnePassGiveWhatTheTwoPassesGive)
{
    // The computer voice's output filters in one pass must round and carry their states exactly as a
    // high-pass pass followed by a shelf pass over the same calls does: calls of odd lengths (and none),
    // a loud noisy input that exercises every rounding, a shelf of gain and a cut.
    Filter::SvfHighPassStage pass;
    pass.g = Filter::FastTan(kPi * 60.0 / kRate);
    pass.k = 5.0 / 3.0;
    // The first noise is filtered and the second is followed. They use different seeds, so a pass
    // that followed its own input instead of the followed signal would be caught.
    const std::vector<float> noise = VoiceModeSignals::whiteNoise(4000, 11, 0.9f);
    const std::vector<float> loud = VoiceModeSignals::whiteNoise(4000, 12, 0.5f);
    // As fourth powers these roots are gains of about 3.98 and 0.24, or +12 dB and -12.4 dB.
    for (const double gainRoot : {1.4125375446227544, 0.7}) {
        Filter::SvfHighShelfStage shelf;
        shelf.gainRoot = gainRoot;
        shelf.g = Filter::FastTan(kPi * 1600.0 / kRate) * gainRoot;
        shelf.k = 5.0 / 6.0;
        // Three routes run side by side, each with its own pair of states: the fused call, the
        // pass with a follower beside it, and the two plain passes that serve as reference.
        FilterStatePair fusedPass, fusedShelf, plainPass, plainShelf, followingPass, followingShelf;
        for (FilterStatePair* state :
            {&fusedPass, &fusedShelf, &plainPass, &plainShelf, &followingPass, &followingShelf})
            state->Resize(1);
        std::vector<float> fused = noise, plain = noise, following(noise.size());
        // A mean square followed beside the filters reaches what the follower's own pass over the same
        // samples reaches, after every call.
        RmsFollower follower;
        follower.Configure(static_cast<float>(kRate), 0.05f);
        float followedBeside = 0.0f;
        size_t at = 0;
        // The lengths add up to the 4000 samples of the noise. The call with no frames must leave
        // states and mean square as they were, which the next call would reveal.
        for (const uint32_t frames : {1u, 0u, 37u, 256u, 3u, 1000u, 2703u}) {
            Filter::ProcessSvfHighPassThenHighShelf(frames, fused.data() + at, fusedPass, pass, fusedShelf, shelf);
            // Unlike the fused call, this one reads the untouched noise and writes to another
            // buffer, so the separate input and output pointers are exercised too.
            Filter::HighPassThenShelfPass beside;
            beside.frames = frames;
            beside.input = noise.data() + at;
            beside.output = following.data() + at;
            beside.highPass = &followingPass;
            beside.highPassG = pass.g;
            beside.highPassK = pass.k;
            beside.shelf = &followingShelf;
            beside.shelfGainRoot = shelf.gainRoot;
            beside.shelfG = shelf.g;
            beside.shelfK = shelf.k;
            beside.followed = loud.data() + at;
            // The mean square lives in the caller and is updated through this pointer, which is
            // how it carries over to the next call.
            beside.meanSquare = &followedBeside;
            beside.coefficient = follower.GetCoefficient();
            Filter::RunPass(beside);
            EXPECT_TRUE(beside.done);
            // The reference follower advances over the same stretch of the same signal and shares
            // its coefficient, so the two mean squares must be equal after every call, not just
            // close.
            follower.Advance(frames, loud.data() + at);
            EXPECT_EQ(followedBeside, follower.GetMeanSquare()) << "after " << at + frames;
            float* x = plain.data() + at;
            // The high-pass runs first and the shelf then works on its output in the same buffer.
            // This order is what the combined passes have to reproduce.
            Filter::ProcessSvfHighPass(
                frames, x, x, plainPass.first.data(), plainPass.second.data(), 1, pass.g, pass.k);
            Filter::ProcessSvfHighShelf(
                frames, x, x, shelf.gainRoot, plainShelf.first.data(), plainShelf.second.data(), 1, shelf.g, shelf.k);
            at += frames;
        }
        // Makes sure the call lengths covered the whole signal; otherwise an unprocessed tail
        // would be compared as if it had been filtered.
        ASSERT_EQ(at, noise.size());
        const auto differs = std::mismatch(fused.begin(), fused.end(), plain.begin());
        EXPECT_EQ(differs.first, fused.end())
            << "root " << gainRoot << ", first differs at " << (differs.first - fused.begin());
        EXPECT_EQ(fusedPass.first, plainPass.first);
        EXPECT_EQ(fusedPass.second, plainPass.second);
        EXPECT_EQ(fusedShelf.first, plainShelf.first);
        EXPECT_EQ(fusedShelf.second, plainShelf.second);
        // Comparing bytes also tells -0 from +0, which comparing float values does not.
        EXPECT_EQ(std::memcmp(following.data(), plain.data(), sizeof(float) * plain.size()), 0) << "root " << gainRoot;
        EXPECT_EQ(followingPass.first, plainPass.first);
        EXPECT_EQ(followingPass.second, plainPass.second);
        EXPECT_EQ(followingShelf.first, plainShelf.first);
        EXPECT_EQ(followingShelf.second, plainShelf.second);
    }
}

TEST(StateVariableFilter, TheConditionersPassBesideTheTrackersFiltersGivesTheBitsOfEachPassAlone)
{
    // The conditioner's high-pass and shelf (with its follower and without), run in the loop of the
    // tracker's input cascade, must leave every output and state as the two run apart do, over calls
    // that carry both on: odd lengths, samples carried into the second filter or none, few fed or all.
    const double highPass[] = {0.8, -1.5, 0.75, 1.0, -1.6, 0.68, 0.5, 0.3, -0.2, 1.0, -0.9, 0.25};
    const double lowPass[] = {0.2, 0.4, 0.2, 1.0, -0.5, 0.3};
    const std::vector<float> input = VoiceModeSignals::whiteNoise(3000, 21, 0.9f);
    const std::vector<float> followedSignal = VoiceModeSignals::whiteNoise(3000, 22, 0.4f);
    struct Case {
        // `length` is the number of frames in a call, `ahead` the samples already waiting at the
        // front of the second filter's buffer, and `fed` how many more that buffer has room for.
        // In Case{77, 2, 75} the buffer holds 77 samples.
        uint32_t length, ahead, fed;
        bool follows;
    };
    for (const Case c : {Case{2, 0, 0, true}, Case{5, 3, 2, false}, Case{64, 0, 64, true}, Case{77, 2, 75, true},
             Case{256, 1, 255, false}, Case{256, 3, 253, true}}) {
        // Every filter exists twice with identical coefficients, one for the combined run and one
        // for the separate run. These are raw pointers filled in by the initialisers and released
        // at the end of the case.
        IPP::IIRState_Double *first = nullptr, *second = nullptr, *firstAlone = nullptr, *secondAlone = nullptr;
        IPP::IIRInitBiquadDouble(&first, highPass, 2, nullptr);
        IPP::IIRInitBiquadDouble(&firstAlone, highPass, 2, nullptr);
        IPP::IIRInitBiquadDouble(&second, lowPass, 1, nullptr);
        IPP::IIRInitBiquadDouble(&secondAlone, lowPass, 1, nullptr);
        FilterStatePair pass, shelf, passAlone, shelfAlone;
        for (FilterStatePair* state : {&pass, &shelf, &passAlone, &shelfAlone})
            state->Resize(1);
        float meanSquare = 0.0f, meanSquareAlone = 0.0f;
        // Both routes get their parameters from this one function, so they differ only in buffers,
        // states and mean square. These are passed by reference and kept by address, so they must
        // outlive the returned run.
        const auto conditioning = [&](uint32_t frames, const float* x, float* y, FilterStatePair& p, FilterStatePair& s,
                                      const float* followed, float& m) {
            Filter::HighPassThenShelfPass run;
            run.frames = frames;
            run.input = x;
            run.output = y;
            run.highPass = &p;
            run.highPassG = Filter::FastTan(kPi * 70.0 / kRate);
            run.highPassK = 5.0;
            run.shelf = &s;
            // The fourth power of this root is about 3.162, a shelf of +10 dB.
            run.shelfGainRoot = 1.333521432163324;
            run.shelfG = Filter::FastTan(kPi * 2000.0 / kRate) * run.shelfGainRoot;
            run.shelfK = 1.4142135623730951;
            // A null pointer asks for the pass without a follower.
            run.followed = c.follows ? followed : nullptr;
            run.meanSquare = &m;
            run.coefficient = 4.1e-4f;
            return run;
        };
        // Whole blocks only: with a length of 77, 38 blocks cover 2926 of the 3000 samples and the
        // last 74 are left unused. States carry over from block to block.
        for (size_t at = 0; at + c.length <= input.size(); at += c.length) {
            const float* x = input.data() + at;
            std::vector<float> offsets(c.length);
            // The choice depends on the absolute position, so the pattern runs on across calls.
            // The two unequal values make an offset applied to the wrong sample visible.
            for (uint32_t i = 0; i < c.length; ++i)
                offsets[i] = (at + i) % 3 == 0 ? -1e-3f : 2.5e-4f;
            // The filler of 99 lies far outside the signal, so a slot that one route writes and
            // the other leaves alone shows up as a difference.
            std::vector<float> chain(c.ahead + c.fed, 99.0f), chainAlone(c.ahead + c.fed, 99.0f);
            // The samples waiting ahead come from elsewhere in the input, wrapping at its end: for
            // a block at 2995 they start at index 295.
            for (uint32_t k = 0; k < c.ahead; ++k)
                chain[k] = chainAlone[k] = input[(at + 300 + k) % input.size()];
            std::vector<float> tracked(c.length), trackedAlone(c.length), conditioned(c.length),
                conditionedAlone(c.length);
            // The separate route comes first and in two calls, the conditioning and then the
            // filter cascade, with states and buffers the combined call never touches.
            Filter::HighPassThenShelfPass alone = conditioning(c.length, x, conditionedAlone.data(), passAlone,
                shelfAlone, followedSignal.data() + at, meanSquareAlone);
            Filter::RunPass(alone);
            IPP::IIRTwoBiquadsThenBiquadFloatThroughDouble(c.length, x, offsets.data(), trackedAlone.data(), firstAlone,
                chainAlone.data(), c.ahead, c.fed, secondAlone);
            Filter::HighPassThenShelfPass beside
                = conditioning(c.length, x, conditioned.data(), pass, shelf, followedSignal.data() + at, meanSquare);
            Filter::RunPassBesideTwoBiquadsThenBiquad(
                beside, x, offsets.data(), tracked.data(), first, chain.data(), c.ahead, c.fed, second);
            EXPECT_TRUE(beside.done);
            // The check for empty comes before memcmp because the case with nothing ahead and
            // nothing fed has empty vectors, whose data pointer may be null.
            const auto same = [](const std::vector<float>& a, const std::vector<float>& b) {
                return a.size() == b.size()
                    && (a.empty() || std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0);
            };
            ASSERT_TRUE(same(conditioned, conditionedAlone)) << "blocks of " << c.length << " at " << at;
            ASSERT_TRUE(same(tracked, trackedAlone)) << "blocks of " << c.length << " at " << at;
            ASSERT_TRUE(same(chain, chainAlone)) << "blocks of " << c.length << " at " << at;
            ASSERT_EQ(std::bit_cast<uint32_t>(meanSquare), std::bit_cast<uint32_t>(meanSquareAlone)) << at;
        }
        EXPECT_EQ(pass.first, passAlone.first);
        EXPECT_EQ(pass.second, passAlone.second);
        EXPECT_EQ(shelf.first, shelfAlone.first);
        EXPECT_EQ(shelf.second, shelfAlone.second);
        // Equal outputs so far do not prove equal memories, so the delay lines of both cascades
        // are compared as well.
        EXPECT_EQ(first->delay, firstAlone->delay);
        EXPECT_EQ(second->delay, secondAlone->delay);
        for (auto* state : {first, second, firstAlone, secondAlone})
            IPP::IIRFreeDouble(state);
    }
}

TEST(ModeUtilityProcessor, LatencyDelaysByExactlyItsLengthWhateverTheBlocks)
{
    TestSupport::TestElementHost host;
    host.ReserveScratch(ScratchChannels::Bytes(1, 8192));
    // Sample i holds i + 1: no two are alike, none is zero, and all are exact in float. An output
    // value therefore names the input frame it came from, and a zero can only be silence.
    std::vector<float> input(20000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(i + 1);
    // Lines longer and shorter than the block, and blocks longer than the stretch the line moves at once.
    for (auto [latency, block] :
        {std::pair{1000u, 1u}, {1000u, 37u}, {1000u, 8192u}, {100u, 256u}, {256u, 256u}, {1u, 32u}, {300u, 700u}}) {
        ModeUtilityProcessor stage;
        stage.Init(1, kRate);
        // Room is reserved before a latency is set. 4096 frames exceed the longest latency tried
        // here, which is 1000.
        stage.ReserveLatencyComp(4096);
        stage.SetOutputGain(1.0f);
        stage.SetLatencyComp(latency);
        const std::vector<float> out = RunStage(stage, host, input, block);
        // With a latency of 300, frames 0 to 299 are silent and frame 300 carries input[0], which
        // is 1. Equality is exact because a delay at unity gain must not alter a sample.
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], i < latency ? 0.0f : input[i - latency])
                << "latency " << latency << ", block " << block << ", frame " << i;
    }
    ModeUtilityProcessor plain;
    plain.Init(1, kRate);
    plain.SetOutputGain(1.0f);
    // A latency that is set and taken back before the first block must leave no trace, neither a
    // delay nor a fade.
    plain.SetLatencyComp(300);
    plain.SetLatencyComp(0);
    EXPECT_EQ(RunStage(plain, host, input, 512), input);
}

TEST(ModeUtilityProcessor, LatencyChangeWhileRunningFadesThroughSilence)
{
    TestSupport::TestElementHost host;
    const uint32_t fade = 4410; // 0.1 s at 44.1 kHz
    ModeUtilityProcessor stage;
    stage.Init(1, kRate);
    stage.ReserveLatencyComp(1000);
    stage.SetOutputGain(1.0f);
    std::vector<float> ones(512, 1.0f);
    EXPECT_EQ(RunStage(stage, host, ones, 512), ones);

    stage.SetLatencyCompWithCrossfade(0); // unchanged: no fade
    EXPECT_EQ(RunStage(stage, host, ones, 512), ones);

    stage.SetLatencyCompWithCrossfade(500);
    // 13230 frames leave room for the whole change: 4410 to fade out, 500 of empty delay line and
    // 4410 to fade in.
    const std::vector<float> out = RunStage(stage, host, std::vector<float>(3 * fade, 1.0f), 64);
    // Halfway through the fade-out the level must be clearly between its ends, which rules out a
    // hard switch.
    EXPECT_LT(out[fade / 2], 0.9f);
    EXPECT_GT(out[fade / 2], 0.1f);
    // Frame 4420 lies past the fade-out and within the first 500 frames of the new delay, which
    // have no input to play yet, so it must be exactly zero.
    EXPECT_EQ(out[fade + 10], 0.0f); // faded out, then the new delay starts from silence
    EXPECT_NEAR(out.back(), 1.0f, 1e-6f);
    EXPECT_EQ(stage.GetLatency(), 500u);
}

TEST(ModeUtilityProcessor, GainSnapsBeforeTheFirstBlockAndGlidesAfterwards)
{
    TestSupport::TestElementHost host;
    ModeUtilityProcessor stage;
    stage.Init(2, kRate);
    stage.SetOutputGain(0.5f);
    std::vector<float> left(100, 1.0f), right(100, 1.0f);
    float* channels[2] = {left.data(), right.data()};
    stage.Process(MultichannelBufferView<float>(2, 100, channels), host);
    // Even the first frame has the full gain; a glide from some starting value would show here.
    EXPECT_EQ(left.front(), 0.5f);
    EXPECT_EQ(right.back(), 0.5f);

    stage.SetOutputGain(1.0f);
    // The stage was set up for two channels but is given a view with one. The gain now has a block
    // behind it, so the change from 0.5 to 1 must glide.
    const auto glide = RunStage(stage, host, std::vector<float>(44100, 1.0f), 1000);
    // This is the step of a one-pole glide with a time constant of 0.05 s, about 1/2205 per frame.
    // Frame i has taken i + 1 steps, so at frame 2205 the distance of 0.5 has shrunk to about
    // 0.184 and the gain is near 0.816.
    const double coefficient = 1.0 - std::exp(-1.0 / (0.05 * kRate));
    for (size_t i : {0u, 100u, 2205u, 10000u})
        EXPECT_NEAR(glide[i], 1.0 - 0.5 * std::pow(1.0 - coefficient, i + 1.0), 1e-4) << i;
    // The remaining distance after a second is about 1e-9, yet the gain must land on its target
    // exactly rather than hover beside it.
    EXPECT_EQ(glide.back(), 1.0f);
    EXPECT_EQ(stage.GetCurrentGain(), 1.0f);
}

TEST(ModeUtilityProcessor, MuteFadesOverATenthOfASecondAndThenReportsMuted)
{
    TestSupport::TestElementHost host;
    ModeUtilityProcessor stage;
    stage.Init(1, 48000.0f);
    stage.SetOutputGain(1.0f);
    // A block is run first so that the mute meets a stage that is already sounding, not one that
    // has yet to start.
    RunStage(stage, host, std::vector<float>(256, 1.0f), 256);
    stage.SetMuted(true);
    // A tenth of a second at 48 kHz is 4800 frames, so 4799 stop one frame short and the stage
    // must not yet call itself muted. The next 64 frames cross the end.
    auto out = RunStage(stage, host, std::vector<float>(4799, 1.0f), 100);
    EXPECT_FALSE(stage.IsMuted());
    EXPECT_GT(out[2000], 0.0f);
    out = RunStage(stage, host, std::vector<float>(64, 1.0f), 64);
    EXPECT_TRUE(stage.IsMuted());
    EXPECT_EQ(out.back(), 0.0f);

    stage.SetMuted(false);
    // Twice the fade length, so the fade-in has finished and the last frame must be back at
    // exactly 1.
    out = RunStage(stage, host, std::vector<float>(9600, 1.0f), 960);
    EXPECT_FALSE(stage.IsMuted());
    EXPECT_EQ(out.back(), 1.0f);
}

TEST(ModeUtilityProcessor, AMutedStageAtRestAndBroughtBackAndAHeardGainAtRestSoundAsWithoutTheShortcuts)
{
    // Each step is a block: its size, the mute, the gain, the latency (0 for none) and whether the stage
    // is reset first.
    struct Step {
        uint32_t frames;
        bool muted;
        float gain;
        uint32_t latency = 0;
        bool reset = false;
    };
    // The lengths are chosen against the fade of 4410 frames: the mute for 4000 is still fading
    // when its block ends, and the following 2000 take it into rest. Later steps change gain,
    // latency or both at rest, reset the stage, or unmute it before a fade is done. The order
    // matters, since each step starts from the state the last one left.
    const std::vector<Step> steps = {
        {512, false, 1.0f},
        {4000, true, 1.0f},
        {2000, true, 1.0f},
        {32, true, 1.0f},
        {77, true, 0.5f},
        {3000, true, 0.5f},
        {256, true, 0.5f},
        {1000, false, 0.5f},
        {5000, false, 0.5f},
        {6000, true, 0.5f},
        {100, true, 0.5f, 0, true},
        {64, true, 0.25f},
        {2000, false, 0.25f},
        {5000, true, 0.5f, 300},
        {700, true, 0.5f, 300},
        {2048, true, 0.5f, 300},
        {3000, false, 0.5f, 300},
        {4000, true, 0.5f, 300},
        {512, true, 0.5f, 0},
        {1500, true, 0.5f},
        {4000, false, 0.8f},
        // Heard with the gain settled, moved and settled again within and across blocks.
        {3000, false, 0.8f},
        {256, false, 0.8f},
        {64, false, 0.3f},
        {2000, false, 0.3f},
        {32, false, 1.0f},
        {4000, false, 1.0f},
        {77, false, 1.0f, 300},
        {512, false, 0.6f, 300},
        {1000, true, 0.6f},
    };
    // Plays the whole list on a fresh stage and returns everything heard. Input and settings are
    // the same for both values of `shortcuts`, so a difference in the result can come only from
    // the shortcuts.
    const auto run = [&](bool shortcuts) {
        TestSupport::TestElementHost host;
        host.ReserveScratch(ScratchChannels::Bytes(2, 8192));
        ModeUtilityProcessor stage;
        stage.Init(2, kRate);
        stage.ReserveLatencyComp(512);
        stage.AllowRestShortcuts(shortcuts);
        std::vector<float> out;
        size_t position = 0;
        for (const Step& step : steps) {
            if (step.reset)
                stage.Reset();
            stage.SetMuted(step.muted);
            stage.SetOutputGain(step.gain);
            // The change is requested only when a step asks for a different latency, so steps that
            // keep it leave the delay alone.
            if (step.latency != stage.GetLatency())
                stage.SetLatencyCompWithCrossfade(step.latency);
            std::vector<float> left(step.frames), right(step.frames);
            for (uint32_t i = 0; i < step.frames; ++i) {
                // The running position keeps the signal continuous across blocks of any size. The
                // channels have different frequencies, so swapping them would not go unnoticed.
                left[i] = static_cast<float>(std::sin(0.01 * static_cast<double>(position + i)));
                right[i] = static_cast<float>(std::cos(0.017 * static_cast<double>(position + i)));
            }
            float* channels[2] = {left.data(), right.data()};
            stage.Process(MultichannelBufferView<float>(2, step.frames, channels), host);
            position += step.frames;
            for (uint32_t i = 0; i < step.frames; ++i) {
                out.push_back(left[i]);
                out.push_back(right[i]);
            }
        }
        return out;
    };
    // The run without shortcuts is the reference, and not a single sample may differ, including
    // those in the middle of fades.
    EXPECT_EQ(TestSupport::differingSamples(run(false), run(true)), 0u);
}

TEST(ModeUtilityProcessor, BlocksAllocateNothingIncludingLatencyChanges)
{
    TestSupport::TestElementHost host;
    host.ReserveScratch(ScratchChannels::Bytes(2, 512));
    ModeUtilityProcessor stage;
    stage.Init(2, kRate);
    stage.ReserveLatencyComp(2048);
    stage.SetOutputGain(1.0f);
    std::vector<float> a(512, 0.5f), b(512, 0.5f);
    float* channels[2] = {a.data(), b.data()};
    const MultichannelBufferView<float> view(2, 512, channels);
    // One block runs before counting starts, so anything set up on first use stays out of the
    // count.
    stage.Process(view, host);
    TestSupport::AllocationCounter counter;
    // Thirty blocks of 512 make 15360 frames per latency. Even the longest change, two fades of
    // 4410 and a delay of 2048, takes 10868, so every change runs to its end. 2048 is also the
    // full reserve.
    for (uint32_t latency : {2048u, 71u, 0u, 512u}) {
        stage.SetLatencyCompWithCrossfade(latency);
        for (int i = 0; i < 30; ++i)
            stage.Process(view, host);
    }
    stage.SetMuted(true);
    stage.Process(view, host);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.releases(), 0u);
}

TEST(EnvelopeMatcher, CarrierTakesTheModulatorLevelWithin24Decibels)
{
    TestSupport::TestElementHost host;
    struct Case {
        double modulator, carrier, wantedGainDb;
    };
    // The wanted gains are the level ratio held to 24 dB either way. A silent modulator gives
    // 0.01/1.01, about -40 dB, and is held at -24; a carrier of 0.001 gives 1.01/0.011, about +39
    // dB, and is held at +24.
    for (const Case& c : {Case{0.5, 0.5, 0.0}, Case{0.25, 0.5, -6.02}, Case{0.0, 1.0, -24.0}, Case{1.0, 0.001, 24.0}}) {
        std::unique_ptr<EnvelopeMatcher> matcher;
        EnvelopeMatcher::Create(matcher, kRate);
        const std::vector<float> voice = Sine(300.0, 22050, kRate, c.modulator);
        std::vector<float> left = Sine(1000.0, 22050, kRate, c.carrier), right = left;
        const std::vector<float> original = left;
        const float* mod[1] = {voice.data()};
        float* car[2] = {left.data(), right.data()};
        const MultichannelBufferView<float> carrier(2, 22050, car);
        // The carrier is also the output, hence the copy in `original` for measuring the gain
        // afterwards.
        EnvelopeMatcher::Process(*matcher, MultichannelBufferView<const float>(1, 22050, mod), carrier, carrier, host);
        // The offset of 0.01 in the ratio moves quiet cases a little off the exact level ratio.
        const double gainDb
            = 20.0 * std::log10(Peak(left.data() + 11025, 11025) / Peak(original.data() + 11025, 11025));
        // For 0.25 on 0.5 the ratio is 0.26/0.51, or -5.85 dB, which lies within the tolerance
        // around -6.02.
        EXPECT_NEAR(gainDb, c.wantedGainDb, 0.35) << c.modulator << " on " << c.carrier;
        EXPECT_EQ(left, right);
        EnvelopeMatcher::Destroy(matcher);
        EXPECT_EQ(matcher, nullptr);
    }
}

TEST(EnvelopeMatcher, ScalesEachFrameByTheFollowedLevelRatioInCallsOfAnySize)
{
    // Each frame, worked out from the definition: both levels follow their mean squares (the carrier's
    // channels averaged), the ratio of the offset levels is held to +-24 dB and scales every carrier
    // channel. Calls of every size around the matcher's own stretches, in place and into other buffers,
    // must give those bits.
    constexpr uint32_t kFrames = 2400;
    constexpr double kCoefficientSeconds = 0.1; // twice the follow time
    const float coefficient = static_cast<float>(1.0 - std::exp(-1.0 / (kCoefficientSeconds * kRate)));
    std::vector<float> voice = Sine(220.0, kFrames, kRate, 0.8);
    std::vector<float> left = Sine(900.0, kFrames, kRate, 0.3), right = Sine(1300.0, kFrames, kRate, 0.05);
    // Silence in the voice and the carrier, and a stretch of signed zeros, move the ratio to both limits.
    std::fill(voice.begin() + 600, voice.begin() + 1100, 0.0f);
    std::fill(left.begin() + 1500, left.begin() + 1900, -0.0f);
    std::fill(right.begin() + 1500, right.begin() + 1900, -0.0f);

    // The reference is kept in float, with every operation written out in a fixed order, because
    // the result is compared bit for bit; a rearranged but equal formula could round differently.
    std::vector<float> wantedLeft(kFrames), wantedRight(kFrames);
    float voiceSquare = 0.0f, carrierSquare = 0.0f;
    for (uint32_t i = 0; i < kFrames; ++i) {
        // Both channels feed one level through their average, so they share one gain and keep
        // their balance.
        const float mean = (left[i] + right[i]) * 0.5f;
        voiceSquare = voiceSquare + (voice[i] * voice[i] - voiceSquare) * coefficient;
        carrierSquare = carrierSquare + (mean * mean - carrierSquare) * coefficient;
        // Multiplying by the square root of two turns an RMS level into the peak of a sine. The
        // 0.01 on both sides keeps the division defined in silence, where the ratio becomes 1.
        const float ratio
            = (std::sqrt(voiceSquare) * 1.41421354f + 0.01f) / (std::sqrt(carrierSquare) * 1.41421354f + 0.01f);
        const float gain = std::clamp(ratio, 0.0630957335f, 15.8489323f);
        wantedLeft[i] = left[i] * gain;
        wantedRight[i] = right[i] * gain;
    }
    // Compared as integers, -0 and +0 differ, so the stretches of negative zero must come through
    // with their sign.
    auto bits = [](const std::vector<float>& x) {
        std::vector<uint32_t> b(x.size());
        std::memcpy(b.data(), x.data(), sizeof(float) * x.size());
        return b;
    };

    TestSupport::TestElementHost host;
    // A plan is repeated until the signal is used up, and its last call is cut to fit. The second
    // adds up to exactly 2400; the last, 77 and 100 in turn, ends with a call of 22.
    const std::vector<std::vector<uint32_t>> plans
        = {{kFrames}, {1, 127, 128, 129, 255, 256, 257, 1247}, {32}, {77, 100}};
    for (bool inPlace : {true, false})
        for (size_t p = 0; p < plans.size(); ++p) {
            // Every plan starts with a new matcher, since levels left over from the previous plan
            // would shift all the gains.
            std::unique_ptr<EnvelopeMatcher> matcher;
            EnvelopeMatcher::Create(matcher, kRate);
            // In place, the output buffers start as copies of the carrier and are read as the
            // input. Otherwise they start at 9, so a frame that was never written fails the
            // comparison.
            std::vector<float> outLeft = inPlace ? left : std::vector<float>(kFrames, 9.0f);
            std::vector<float> outRight = inPlace ? right : std::vector<float>(kFrames, 9.0f);
            size_t plan = 0;
            for (uint32_t at = 0; at < kFrames;) {
                const uint32_t frames = std::min(plans[p][plan % plans[p].size()], kFrames - at);
                ++plan;
                const float* mod[1] = {voice.data() + at};
                const float* car[2] = {left.data() + at, right.data() + at};
                float* out[2] = {outLeft.data() + at, outRight.data() + at};
                const MultichannelBufferView<float> output(2, frames, out);
                EnvelopeMatcher::Process(*matcher, MultichannelBufferView<const float>(1, frames, mod),
                    inPlace ? MultichannelBufferView<const float>(2, frames, out)
                            : MultichannelBufferView<const float>(2, frames, car),
                    output, host);
                at += frames;
            }
            EXPECT_EQ(bits(outLeft), bits(wantedLeft)) << "plan " << p << (inPlace ? ", in place" : "");
            EXPECT_EQ(bits(outRight), bits(wantedRight)) << "plan " << p << (inPlace ? ", in place" : "");
        }
}

TEST(ScratchRuns, LieWhereRunsTakenOneByOneWouldAndAreZeroedAsAsked)
{
    // Odd lengths and extra bytes: most runs end off the 16-byte boundary that the next one starts on.
    using Run = ScratchRuns::Run;
    // Each run gives a count of floats, extra bytes and whether to clear it. Seven floats and 8
    // bytes take 36 bytes, so the next run starts 48 bytes on. Runs with no floats are included
    // because they too must get the same address.
    const std::vector<std::vector<Run>> layouts = {
        {{5}, {3, 0, false}, {7, 8, false}, {4}},
        {{1}, {1}, {1}, {2, 0, false}, {9}, {9}, {1, 8, false}},
        {{0}, {6}, {0, 4, false}, {3}},
    };
    TestSupport::TestElementHost host;
    host.ReserveScratch(4096);
    // Poisoned scratch keeps the zero checks honest: a run that should have been cleared but was
    // not does not pass by luck.
    host.SetPoisonScratch(true);
    for (size_t l = 0; l < layouts.size(); ++l) {
        const std::vector<Run>& runs = layouts[l];
        const unsigned before = host.GetScratchBytesInUse();
        std::vector<float*> oneByOne;
        {
            // A deque never moves its elements as it grows, so each holder stays put while the
            // next one is taken. Leaving this block gives all of them back; the addresses noted
            // are compared later but never read through.
            std::deque<ScratchFloats> taken;
            for (const Run& run : runs)
                oneByOne.push_back(taken.emplace_back(host, run.count, run.extraBytes, run.zero).Data());
        }
        // The second way of taking the runs must start from the same point, or its addresses could
        // not be expected to match.
        ASSERT_EQ(host.GetScratchBytesInUse(), before) << "layout " << l;
        {
            const ScratchRuns together(host, runs);
            for (uint32_t i = 0; i < runs.size(); ++i) {
                EXPECT_EQ(together.Data(i), oneByOne[i]) << "layout " << l << ", run " << i;
                // A run not asked to be cleared may hold anything, so its address is checked but
                // its contents are not.
                if (!runs[i].zero)
                    continue;
                for (uint32_t k = 0; k < runs[i].count; ++k)
                    ASSERT_EQ(together.Data(i)[k], 0.0f) << "layout " << l << ", run " << i << ", float " << k;
            }
            // An index one past the last run yields null rather than the end of the memory.
            EXPECT_EQ(together.Data(static_cast<uint32_t>(runs.size())), nullptr) << "layout " << l;
        }
        // Checked once the runs have gone out of scope, so the single holder must have returned
        // everything it took.
        EXPECT_EQ(host.GetScratchBytesInUse(), before) << "layout " << l;
    }
}
