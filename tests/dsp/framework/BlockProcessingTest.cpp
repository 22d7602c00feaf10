#include "TestElements.h"
#include "base/PoolAllocator.h"
#include "dsp/framework/BlockAdapter.h"
#include "dsp/framework/DryDelayLine.h"
#include "support/AllocationCounter.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

using FrameworkTest::CountingCommand;
using FrameworkTest::ProbeElement;
using TestSupport::TestElementHost;

namespace {

constexpr DSP::ChannelConfig kMono = 0;
constexpr DSP::ChannelConfig kStereo = 1;

/// Host-side channel buffers for one block.
struct Block {
    Block(unsigned channels, unsigned frames)
        : samples(channels, std::vector<float>(frames, 0.0f))
    {
        for (auto& channel : samples)
            pointers.push_back(channel.data());
    }
    float* const* data() { return pointers.data(); }
    std::vector<std::vector<float>> samples;
    std::vector<float*> pointers;
};

class ReconfigurableProbe final : public ProbeElement {
public:
    using ProbeElement::ProbeElement;
    bool CanChangeAudioConfiguration() const override { return true; }
    int configurationChanges = 0;

protected:
    void OnAudioConfigurationChanged() override { ++configurationChanges; }
};

// Feeds ones through a bypassed element whose own output is silence and counts the samples of the
// fade, i.e. those not yet fully the dry signal.
unsigned MeasureFadeLength(ProbeElement& element)
{
    element.process = [](unsigned frames, float* const* channels) {
        for (unsigned c = 0; c < 2; ++c)
            std::fill(channels[c], channels[c] + frames, 0.0f);
    };
    Block first(2, 64);
    element.ProcessBlock(64, first.data());
    element.bypass = true;
    Block block(2, 1000);
    for (auto& channel : block.samples)
        std::fill(channel.begin(), channel.end(), 1.0f);
    element.ProcessBlock(1000, block.data());
    unsigned fading = 0;
    while (fading < 1000 && block.samples[0][fading] < 1.0f)
        ++fading;
    return fading;
}

} // namespace

TEST(BlockProcessing, ALongBlockRunsAsSubBlocksAndReportsEachOffset)
{
    TestElementHost host;
    ProbeElement element(&host, "Split", 44100.0f, kMono);
    element.processedFrames.reserve(8);

    Block block(1, 20000);
    element.ProcessBlock(20000, block.data());
    EXPECT_EQ(element.processedFrames, (std::vector<unsigned>{8192, 8192, 3616}));
    EXPECT_EQ(host.TakeSubBlockOffsets(), (std::vector<unsigned>{0, 8192, 16384, 20000}));

    element.processedFrames.clear();
    element.ProcessBlock(5000, block.data());
    EXPECT_EQ(element.processedFrames, std::vector<unsigned>{5000});
    EXPECT_EQ(host.TakeSubBlockOffsets(), std::vector<unsigned>{0});
}

TEST(BlockProcessing, EachSubBlockSeesItsOffsetAndAnOffsetAlreadyAtZeroIsNotSetAgain)
{
    TestElementHost host;
    host.SetMaxBlockSize(100);
    ProbeElement element(&host, "Offsets", 44100.0f, kMono);
    std::vector<unsigned> seen;
    seen.reserve(8);
    element.process = [&](unsigned, float* const*) { seen.push_back(host.GetSubBlockOffset()); };

    struct Round {
        unsigned frames;
        std::vector<unsigned> seen; // the offset each sub-block finds
        std::vector<unsigned> given; // the offsets the host is told
    };
    const Round rounds[] = {
        {64, {0}, {0}},
        {64, {0}, {}},
        {250, {0, 100, 200}, {100, 200, 250}},
        {64, {0}, {0}},
        {100, {0}, {}},
        {101, {0, 100}, {100, 101}},
        {101, {0, 100}, {0, 100, 101}},
    };
    Block block(1, 250);
    for (const Round& round : rounds) {
        seen.clear();
        element.ProcessBlock(round.frames, block.data());
        EXPECT_EQ(seen, round.seen) << round.frames;
        EXPECT_EQ(host.TakeSubBlockOffsets(), round.given) << round.frames;
    }
}

TEST(BlockProcessing, SubBlocksSeeConsecutiveSamples)
{
    TestElementHost host;
    host.SetMaxBlockSize(100);
    ProbeElement element(&host, "Split", 44100.0f, kMono);
    std::vector<float> seen;
    seen.reserve(250);
    element.process = [&seen](unsigned frames, float* const* channels) {
        seen.insert(seen.end(), channels[0], channels[0] + frames);
    };
    Block block(1, 250);
    for (unsigned i = 0; i < 250; ++i)
        block.samples[0][i] = static_cast<float>(i);
    element.ProcessBlock(250, block.data());
    EXPECT_EQ(seen, block.samples[0]);
}

TEST(BlockProcessing, EachSubBlockSeesTheHostChannelsOfItsOwnBlock)
{
    // Sub-blocks walk the channel pointers along the host block; the next block must start from its own
    // pointers again, and a missing second channel must not bring back the last block's.
    TestElementHost host;
    host.SetMaxBlockSize(100);
    ProbeElement element(&host, "Stereo", 44100.0f, kStereo);
    std::vector<std::pair<const float*, const float*>> seen;
    seen.reserve(16);
    element.process = [&seen](unsigned, float* const* channels) { seen.emplace_back(channels[0], channels[1]); };
    Block block(2, 250);
    float* const left = block.pointers[0];
    float* const right = block.pointers[1];
    const std::vector<float*> leftOnly{left, nullptr};
    struct Case {
        float* const* channels;
        std::vector<std::pair<const float*, const float*>> expected;
    };
    const Case cases[] = {
        {block.data(), {{left, right}, {left + 100, right + 100}, {left + 200, right + 200}}},
        {leftOnly.data(), {{left, nullptr}, {left + 100, nullptr}, {left + 200, nullptr}}},
        {block.data(), {{left, right}, {left + 100, right + 100}, {left + 200, right + 200}}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        seen.clear();
        element.ProcessBlock(250, cases[i].channels);
        EXPECT_EQ(seen, cases[i].expected) << "block " << i;
    }
    // A block within the maximum is one chunk of the host's channels, whichever pointers the last had.
    for (float* const* channels : {leftOnly.data(), block.data(), leftOnly.data()}) {
        seen.clear();
        element.ProcessBlock(100, channels);
        EXPECT_EQ(seen, (std::vector<std::pair<const float*, const float*>>{{left, channels[1]}}));
        element.ProcessBlock(250, channels);
    }
}

TEST(BlockProcessing, BypassFadesAlongARaisedCosineToTheInputDelayedByTheLatency)
{
    constexpr unsigned kLatency = 5;
    constexpr unsigned kFade = 441;
    TestElementHost host;
    ProbeElement element(&host, "Fader", 44100.0f, kStereo);
    element.latency = kLatency;
    element.maxLatency = 16;
    element.EnableBypassFade(true);
    // The element's own output is silence, so the output is the dry share alone.
    element.process = [](unsigned frames, float* const* channels) {
        for (unsigned c = 0; c < 2; ++c)
            std::fill(channels[c], channels[c] + frames, 0.0f);
    };
    auto input = [](unsigned n) { return static_cast<float>(n % 97) + 1.0f; };

    unsigned position = 0;
    auto run = [&](unsigned frames) {
        Block block(2, frames);
        for (unsigned i = 0; i < frames; ++i)
            block.samples[0][i] = block.samples[1][i] = input(position + i);
        element.ProcessBlock(frames, block.data());
        position += frames;
        return block;
    };
    run(300);
    element.bypass = true;
    const unsigned start = position;
    Block fading = run(600);
    Block settled = run(256);

    for (unsigned i = 0; i < 600; ++i) {
        const unsigned n = start + i;
        const double dry = n >= kLatency ? input(n - kLatency) : 0.0;
        const double ramp = i < kFade ? 0.5 - 0.5 * std::cos(std::numbers::pi * i / kFade) : 1.0;
        ASSERT_NEAR(fading.samples[0][i], ramp * dry, 2e-5 * dry) << "sample " << i;
        ASSERT_EQ(fading.samples[1][i], fading.samples[0][i]);
    }
    for (unsigned i = 0; i < 256; ++i)
        ASSERT_EQ(settled.samples[0][i], input(start + 600 + i - kLatency)) << "sample " << i;
    EXPECT_TRUE(element.IsBypassFadeOn());
}

/// Keeps a running state and, when it says so, writes its channels only while its fade does not rest on the
/// dry signal, as the product's elements do; like the vocal element, it may still read them then, or, like
/// the effects, it may say that it does nothing at all then. One that says neither clears them while bypassed.
enum class WhileBypassed { Clears, Reads, Idles };

class BypassRespectingProbe final : public ProbeElement {
public:
    BypassRespectingProbe(DSP::ElementHost* host, WhileBypassed bypassed, bool switchesBetweenBlocks = false)
        : ProbeElement(host, "Respecting", 44100.0f, kStereo)
    {
        if (bypassed != WhileBypassed::Clears)
            KeepsChannelsWhileBypassed();
        if (bypassed == WhileBypassed::Idles)
            IdlesWhileBypassed();
        if (switchesBetweenBlocks)
            SwitchesOnlyBetweenBlocks();
        process = [this, bypassed](unsigned frames, float* const* channels) {
            ++calls;
            if (IsBypassFadeOn()) {
                if (bypassed == WhileBypassed::Idles)
                    return;
                for (unsigned c = 0; c < 2; ++c)
                    for (unsigned i = 0; i < frames; ++i) {
                        state[c] += 0.001f * channels[c][i];
                        if (bypassed == WhileBypassed::Clears)
                            channels[c][i] = 0.0f;
                    }
                return;
            }
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < frames; ++i) {
                    state[c] = 0.75f * state[c] + 0.25f * channels[c][i];
                    channels[c][i] = state[c] - 0.5f * channels[c][i];
                }
        };
    }
    float state[2] = {0.0f, 0.0f};
    int calls = 0;
};

/// A block of two test tones, continuing from `position` frames in.
Block TestTones(unsigned frames, unsigned position)
{
    Block block(2, frames);
    for (unsigned i = 0; i < frames; ++i) {
        block.samples[0][i] = std::sin(0.01f * static_cast<float>(position + i));
        block.samples[1][i] = std::cos(0.013f * static_cast<float>(position + i));
    }
    return block;
}

TEST(BlockProcessing, AnElementRestingBypassedAndComingBackSoundsAsWithoutTheShortcut)
{
    // Each step is a block: its size, whether the element is bypassed at its start, whether it comes back
    // from within its own processing, its latency, and whether it is reset first.
    struct Step {
        unsigned frames;
        bool bypass;
        bool backWithin = false;
        unsigned latency = 0;
        bool reset = false;
    };
    const std::vector<Step> rests = {
        {300, false},
        {200, true},
        {700, true},
        {32, true},
        {77, true},
        {64, false},
        {1000, false},
        {500, true},
        {256, true},
        {100, true, true},
        {900, false},
        {700, true},
        {32, true, false, 0, true},
        {32, true},
        {64, false},
        {600, false},
        {800, true},
        {100, true},
        {32, true, false, 5},
        {200, true, false, 5},
        {500, true, false, 0},
        {300, true},
        {150, false},
        {1000, false},
    };
    struct Case {
        const char* name;
        unsigned maxLatency;
        WhileBypassed bypassed;
    };
    for (const Case& c :
        {Case{"no latency", 0, WhileBypassed::Reads}, Case{"a line of 17 delaying nothing", 16, WhileBypassed::Reads},
            Case{"writing while bypassed", 0, WhileBypassed::Clears}}) {
        auto run = [&](bool shortcuts) {
            TestElementHost host;
            BypassRespectingProbe element(&host, c.bypassed);
            element.maxLatency = c.maxLatency;
            element.EnableBypassFade(true);
            element.AllowRestShortcuts(shortcuts);
            std::vector<float> out;
            unsigned position = 0;
            for (const Step& step : rests) {
                if (step.reset)
                    element.Reset();
                element.bypass = step.bypass;
                element.latency = std::min(step.latency, c.maxLatency);
                auto inner = element.process;
                if (step.backWithin)
                    element.process = [&element, inner](unsigned frames, float* const* channels) {
                        inner(frames, channels);
                        element.bypass = false;
                    };
                Block block = TestTones(step.frames, position);
                element.ProcessBlock(step.frames, block.data());
                element.process = inner;
                position += step.frames;
                for (unsigned i = 0; i < step.frames; ++i) {
                    out.push_back(block.samples[0][i]);
                    out.push_back(block.samples[1][i]);
                }
            }
            return out;
        };
        EXPECT_EQ(TestSupport::differingSamples(run(false), run(true)), 0u) << c.name;
    }
}

/// Sets the element's bypass from the audio side, as a parameter change arriving as a command does.
class BypassCommand final : public DSP::DSPCommand {
public:
    BypassCommand(ProbeElement& element, bool bypass)
        : element_(element)
        , bypass_(bypass)
    {
    }
    bool executeDSP() override
    {
        element_.bypass = bypass_;
        return false;
    }

private:
    ProbeElement& element_;
    bool bypass_;
};

/// A block of a scripted run: its size, the bypass set directly before it, a command posted before it (none,
/// one that does nothing, one that brings the element back, one that bypasses it), a reset first, whether
/// the element asks to process, its latency.
enum class Post { None, Nothing, Back, Bypass };
struct ScriptStep {
    unsigned frames;
    bool bypass;
    Post post = Post::None;
    bool reset = false;
    bool shouldProcess = true;
    unsigned latency = 0;
};

/// What a scripted run leaves to compare, block by block.
struct ScriptRun {
    std::vector<float> out;
    std::vector<int> resets;
    std::vector<std::size_t> commandsRun;
    std::vector<bool> heard;
    std::vector<std::vector<unsigned>> offsets;
    int calls = 0;
    // Calls of the element's processing that found no scratch taken.
    int callsWithoutScratch = 0;
};

/// Every block of a run with the shortcuts gave what the run without them gave.
void ExpectTheSameBlocks(const ScriptRun& plain, const ScriptRun& shortcut, unsigned maxLatency)
{
    EXPECT_EQ(TestSupport::differingSamples(plain.out, shortcut.out), 0u) << "longest latency " << maxLatency;
    EXPECT_EQ(shortcut.resets, plain.resets) << "longest latency " << maxLatency;
    EXPECT_EQ(shortcut.commandsRun, plain.commandsRun) << "longest latency " << maxLatency;
    EXPECT_EQ(shortcut.heard, plain.heard) << "longest latency " << maxLatency;
    EXPECT_EQ(shortcut.offsets, plain.offsets) << "longest latency " << maxLatency;
}

ScriptRun RunScript(const std::vector<ScriptStep>& steps, WhileBypassed bypassed, bool switchesBetweenBlocks,
    unsigned maxLatency, bool shortcuts)
{
    TestElementHost host;
    host.SetMaxBlockSize(256);
    host.SetAudioRunning(true);
    BypassRespectingProbe element(&host, bypassed, switchesBetweenBlocks);
    element.maxLatency = maxLatency;
    element.EnableBypassFade(true);
    element.AllowRestShortcuts(shortcuts);
    ScriptRun result;
    const auto inner = element.process;
    element.process = [&](unsigned frames, float* const* channels) {
        if (host.GetScratchBytesInUse() == 0)
            ++result.callsWithoutScratch;
        inner(frames, channels);
    };
    std::vector<int> log;
    unsigned position = 0;
    for (const ScriptStep& step : steps) {
        if (step.reset)
            element.Reset();
        element.bypass = step.bypass;
        element.shouldProcess = step.shouldProcess;
        element.latency = std::min(step.latency, maxLatency);
        if (step.post == Post::Nothing)
            element.PostCommand(new CountingCommand(&log, 1));
        else if (step.post != Post::None)
            element.PostCommand(new BypassCommand(element, step.post == Post::Bypass));
        Block block = TestTones(step.frames, position);
        element.ProcessBlock(step.frames, block.data());
        position += step.frames;
        for (unsigned i = 0; i < step.frames; ++i) {
            result.out.push_back(block.samples[0][i]);
            result.out.push_back(block.samples[1][i]);
        }
        result.resets.push_back(element.resets);
        result.commandsRun.push_back(log.size());
        result.heard.push_back(!element.bypass);
        result.offsets.push_back(host.TakeSubBlockOffsets());
    }
    result.calls = element.calls;
    return result;
}

TEST(BlockProcessing, AnElementIdleWhileBypassedIsLeftOutOfItsRestingBlocksAndMissesNothing)
{
    const std::vector<ScriptStep> steps = {
        {64, false},
        {64, true},
        {200, true},
        {32, true},
        {200, true},
        {32, true, Post::Nothing},
        {77, true},
        {32, true, Post::Back},
        {64, false},
        {64, true},
        {256, true},
        {256, true},
        {32, true, Post::Nothing},
        {32, true, Post::None, true},
        {32, true},
        {32, true, Post::None, false, false},
        {32, true, Post::None, true, false},
        {32, true, Post::None, true},
        {32, true},
        {64, false},
        {64, true},
        {300, true},
        {32, true, Post::None, true},
        {32, true},
        {64, false},
        {300, true},
        {64, true},
        {32, false},
        {100, false},
        {32, true},
        {128, true},
        {32, true, Post::None, false, true, 3},
        {64, true, Post::None, false, true, 3},
        {32, true},
        {48, false},
    };
    for (unsigned maxLatency : {0u, 8u}) {
        const ScriptRun plain = RunScript(steps, WhileBypassed::Idles, false, maxLatency, false);
        const ScriptRun shortcut = RunScript(steps, WhileBypassed::Idles, false, maxLatency, true);
        ExpectTheSameBlocks(plain, shortcut, maxLatency);
        // Only an element whose lines hold a single sample takes the short way.
        if (maxLatency == 0)
            EXPECT_LT(shortcut.calls, plain.calls) << "the resting blocks were left out";
        else
            EXPECT_EQ(shortcut.calls, plain.calls);
    }
}

TEST(BlockProcessing, AnElementHeardThroughARestingFadeCopiesNoDrySignalAndSoundsAsWithoutTheShortcut)
{
    // The fade takes 441 frames, so the element rests only after a stretch of blocks in either state.
    std::vector<ScriptStep> steps;
    const auto add = [&](unsigned blocks, ScriptStep step) { steps.insert(steps.end(), blocks, step); };
    add(20, {32, false});
    add(1, {300, false});
    add(5, {64, false});
    add(1, {32, false, Post::Nothing});
    add(8, {77, false});
    add(1, {32, false, Post::Bypass});
    add(3, {256, true});
    add(20, {32, false});
    add(1, {32, false, Post::None, true});
    add(3, {32, false});
    add(1, {32, false, Post::None, true});
    add(10, {32, false});
    add(1, {600, true});
    add(1, {32, false, Post::None, true});
    add(20, {32, false});
    add(2, {64, false, Post::None, false, false});
    add(1, {32, false, Post::None, true, false});
    add(20, {32, false});
    add(12, {32, false, Post::None, false, true, 5});
    add(1, {48, true});
    add(2, {300, true});
    add(20, {32, false});
    add(1, {200, false, Post::None, false, true, 12});
    add(1, {41, false, Post::None, false, true, 12});
    add(10, {50, false, Post::None, false, true, 12});
    add(1, {32, true});
    add(2, {256, true});
    add(1, {32, true, Post::None, true});
    add(3, {32, true});
    add(20, {32, false});
    add(1, {77, true});
    add(15, {32, true});
    add(6, {32, true, Post::None, false, true, 5});
    add(10, {32, true});
    add(2, {64, true, Post::None, false, false});
    add(20, {32, false});
    // Lines of one sample, and lines of 41 samples that blocks fill more than once over; an element that
    // writes its channels while bypassed.
    for (auto [bypassed, maxLatency] :
        {std::pair{WhileBypassed::Reads, 0u}, {WhileBypassed::Reads, 40u}, {WhileBypassed::Clears, 0u}}) {
        SCOPED_TRACE(bypassed == WhileBypassed::Clears ? "clearing while bypassed" : "reading while bypassed");
        const ScriptRun plain = RunScript(steps, bypassed, true, maxLatency, false);
        const ScriptRun shortcut = RunScript(steps, bypassed, true, maxLatency, true);
        ExpectTheSameBlocks(plain, shortcut, maxLatency);
        EXPECT_EQ(shortcut.calls, plain.calls) << "longest latency " << maxLatency;
        // The full way copies the dry signal into scratch before a heard element processes; resting heard
        // blocks of the short way take none.
        EXPECT_GT(shortcut.callsWithoutScratch, plain.callsWithoutScratch + 100) << "longest latency " << maxLatency;
    }
}

TEST(DryDelayLine, TakingBlocksInLeavesTheLineAsProcessingThemWould)
{
    // Blocks taken in without their output, then processed: whatever the line reads afterwards, through a
    // steady delay and then through a change of delay, must be what a line that processed every block reads.
    // The first block fills the ring of 17 exactly.
    for (unsigned delay : {0u, 3u, 16u}) {
        DSP::DryDelayLine processed(16);
        DSP::DryDelayLine taken(16);
        processed.SetDelay(delay);
        taken.SetDelay(delay);
        unsigned position = 0;
        for (unsigned frames : {17u, 5u, 1u, 40u, 16u, 3u, 33u, 0u, 12u}) {
            std::vector<float> a(frames);
            for (unsigned i = 0; i < frames; ++i)
                a[i] = static_cast<float>(++position);
            const std::vector<float> b = a;
            processed.Process(frames, a.data());
            ASSERT_TRUE(taken.Steady());
            taken.TakeIn(frames, b.data());
        }
        for (unsigned frames : {7u, 20u, 150u}) {
            if (frames == 150) {
                processed.SetDelay(delay / 2 + 1);
                taken.SetDelay(delay / 2 + 1);
            }
            std::vector<float> a(frames, 0.5f);
            std::vector<float> b = a;
            processed.Process(frames, a.data());
            taken.Process(frames, b.data());
            EXPECT_EQ(a, b) << "delay " << delay << ", " << frames << " frames";
        }
        EXPECT_EQ(taken.GetDelay(), processed.GetDelay()) << "delay " << delay;
    }
}

/// Takes a side bus besides its own channels, and reports what a block hands it.
class SideBusProbe final : public DSP::ElementDispatcher {
public:
    explicit SideBusProbe(DSP::ElementHost* host)
        : DSP::ElementDispatcher(host, "Side", 44100.0f, kMono, 1)
    {
        CompleteParamRegistration();
    }
    float* side = nullptr;
    const float* seen = nullptr;

protected:
    float* const* GetExtraInputBuffers() override { return &side; }
    void processInPlace(unsigned int, float* const* channels) override { seen = channels[1]; }
};

TEST(BlockProcessing, AnElementWithoutFadeOrSideBusesKeepsEveryDutyOfItsBlock)
{
    // Such elements take a short way through their blocks; it must still hold the processing section, give
    // the arena back, process only when asked and let a reset know that the element ran.
    TestElementHost host;
    ProbeElement element(&host, "Plain", 44100.0f, kStereo);
    bool held = false;
    element.process = [&](unsigned, float* const*) {
        held = host.GetProcessingLock()->IsHeldByCaller();
        // The test host's arena holds nothing, so this takes a block of the heap that the arena's rewind frees.
        host.GetPoolAllocator().Allocate(256);
    };
    Block block(2, 64);
    // The first block looks at the queues; the short way starts with the second.
    element.ProcessBlock(64, block.data());
    held = false;
    {
        TestSupport::AllocationCounter counter;
        element.ProcessBlock(64, block.data());
        EXPECT_GT(counter.allocations(), 0u);
        EXPECT_EQ(counter.releases(), counter.allocations()) << "the arena is given back at the block's end";
    }
    EXPECT_TRUE(held) << "the section is held around the processing";

    // Resets after blocks that processed, and after blocks that did not: only the former leave work to undo.
    struct Round {
        bool shouldProcess;
        int resetsAfter;
    };
    element.Reset();
    int resets = element.resets;
    for (const Round& round : {Round{true, 1}, Round{false, 0}, Round{true, 1}, Round{false, 0}}) {
        element.shouldProcess = round.shouldProcess;
        element.processedFrames.clear();
        element.processedFrames.reserve(4);
        element.ProcessBlock(64, block.data());
        EXPECT_EQ(element.processedFrames.size(), round.shouldProcess ? 1u : 0u);
        element.Reset();
        EXPECT_EQ(element.resets - resets, round.resetsAfter) << "asked to process: " << round.shouldProcess;
        resets = element.resets;
    }

    SideBusProbe sided(&host);
    std::vector<float> side(64, 0.0f);
    sided.side = side.data();
    Block mono(1, 64);
    sided.ProcessBlock(64, mono.data());
    sided.seen = nullptr;
    sided.ProcessBlock(64, mono.data());
    EXPECT_EQ(sided.seen, side.data()) << "an element with a side bus finds it behind its own channels";
}

TEST(BlockProcessing, FadeLengthIsRoundedWhenNewAndTruncatedWhenReconfigured)
{
    TestElementHost host;
    ProbeElement fresh(&host, "New", 22050.0f, kStereo);
    fresh.EnableBypassFade(true);
    EXPECT_EQ(MeasureFadeLength(fresh), 221u);

    ReconfigurableProbe reconfigured(&host, "Reconfigured", 44100.0f, kStereo);
    reconfigured.EnableBypassFade(true);
    reconfigured.SetAudioConfiguration(22050.0f, kStereo);
    EXPECT_EQ(reconfigured.configurationChanges, 1);
    EXPECT_EQ(MeasureFadeLength(reconfigured), 220u);
}

TEST(BlockProcessing, SetAudioConfigurationIgnoresNoChangeAndFixedElements)
{
    TestElementHost host;
    ReconfigurableProbe element(&host, "Same", 44100.0f, kStereo);
    element.SetAudioConfiguration(44100.0f, kStereo);
    EXPECT_EQ(element.configurationChanges, 0);
    element.SetAudioConfiguration(48000.0f, kMono);
    EXPECT_EQ(element.configurationChanges, 1);
    EXPECT_EQ(element.GetNumChannels(), 1u);
    EXPECT_EQ(element.GetSampleRate(), 48000.0f);

    ProbeElement fixed(&host, "Fixed", 44100.0f, kStereo);
    fixed.SetAudioConfiguration(48000.0f, kMono);
    EXPECT_EQ(fixed.GetSampleRate(), 44100.0f);
    EXPECT_EQ(fixed.GetNumChannels(), 2u);
}

TEST(BlockProcessing, ScratchCoversTheDryCopyAndPointersRoundedTo16Bytes)
{
    TestElementHost host;
    ProbeElement stereo(&host, "Stereo", 44100.0f, kStereo);
    EXPECT_EQ(stereo.GetScratchBytes(), 0u);
    stereo.EnableBypassFade(true);
    EXPECT_EQ(stereo.GetScratchBytes(), 65552u);
    EXPECT_EQ(host.GetReservedScratchBytes(), 65552u);

    // An odd mono block would leave the pointer array behind it misaligned without rounding.
    ProbeElement mono(&host, "Mono", 44100.0f, kMono);
    mono.EnableBypassFade(true);
    EXPECT_EQ(mono.GetScratchBytes(), 32768u + 16u);
    Block block(1, 333);
    host.TakeScratchAddresses();
    mono.ProcessBlock(333, block.data());
    // The copy and its pointer array are one block: the copy's rounded size puts the array on a boundary.
    const auto addresses = host.TakeScratchAddresses();
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_EQ(addresses[0] % 16, 0u);
    EXPECT_EQ(host.GetScratchBytesInUse(), 0u);
}

TEST(BlockProcessing, TheBlockPathDoesNotAllocate)
{
    TestElementHost host;
    host.SetAudioRunning(true);
    ProbeElement element(&host, "Quiet", 44100.0f, kStereo);
    element.maxLatency = 32;
    element.latency = 7;
    element.EnableBypassFade(true);
    element.processedFrames.reserve(16);
    element.gainSetterCalls.reserve(16);
    Block block(2, 20000);
    element.ProcessBlock(20000, block.data());
    // A queued parameter change rides along, as in normal running.
    element.SetFloatParamValue(DSP::kUIThread, ProbeElement::kGain, 0.5f);
    element.bypass = true;

    // Blocks reach elements at most the maximum block size long, which the scratch was sized for.
    TestSupport::AllocationCounter counter;
    element.ProcessBlock(8192, block.data());
    element.ProcessBlock(512, block.data());
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(element.gain, 0.5f);
}

TEST(BlockProcessing, NotProcessingStillRunsCommandsAndTheFade)
{
    TestElementHost host;
    host.SetAudioRunning(true);
    ProbeElement element(&host, "Idle", 44100.0f, kStereo);
    element.EnableBypassFade(true);
    element.shouldProcess = false;
    std::vector<int> log;
    element.PostCommand(new CountingCommand(&log, 1));
    Block block(2, 64);
    element.ProcessBlock(64, block.data());
    EXPECT_TRUE(element.processedFrames.empty());
    EXPECT_EQ(log, std::vector<int>{1});

    element.bypass = true;
    Block longer(2, 512);
    element.ProcessBlock(64, block.data());
    element.ProcessBlock(512, longer.data());
    EXPECT_TRUE(element.IsBypassFadeOn());
}

TEST(BlockProcessing, ACommandAnywhereInTheTreeRunsInTheTopElementsNextBlock)
{
    // A block leaves out the drain when nothing waits, which it must judge over the children too.
    for (unsigned frames : {0u, 16u})
        for (bool toChild : {false, true}) {
            TestElementHost host;
            host.SetAudioRunning(true);
            ProbeElement parent(&host, "Parent", 44100.0f, kStereo);
            ProbeElement child(&host, "Child", 44100.0f, kStereo);
            parent.AddChild(&child);
            std::vector<int> log;
            Block block(2, 16);
            parent.ProcessBlock(frames, frames != 0 ? block.data() : nullptr);
            (toChild ? child : parent).PostCommand(new CountingCommand(&log, 7));
            EXPECT_TRUE(log.empty()) << "queued while audio runs";
            parent.ProcessBlock(frames, frames != 0 ? block.data() : nullptr);
            EXPECT_EQ(log, std::vector<int>{7})
                << frames << " frames, posted to the " << (toChild ? "child" : "parent");
        }
}

/// Posts a follow-up to an element the first time it runs on the audio side.
class PostingCommand final : public DSP::DSPCommand {
public:
    PostingCommand(DSP::Element& target, std::vector<int>* log)
        : target_(target)
        , log_(log)
    {
    }
    bool executeDSP() override
    {
        target_.PostCommand(new CountingCommand(log_, 9));
        return false;
    }

private:
    DSP::Element& target_;
    std::vector<int>* log_;
};

TEST(BlockProcessing, ACommandRunsInTheNextBlockItsElementDoesNotSkipWhateverRanBetween)
{
    // Blocks leave out even the look at the queues while nothing has been posted since they were last seen
    // empty; other elements seeing them empty, a skipped drain and a command posting from its drain must
    // not hide a command.
    // The host's round before each block, a block without frames and one with frames.
    for (int frames : {-1, 0, 16}) {
        TestElementHost host;
        host.SetAudioRunning(true);
        ProbeElement first(&host, "First", 44100.0f, kStereo);
        ProbeElement second(&host, "Second", 44100.0f, kStereo);
        ProbeElement child(&host, "Child", 44100.0f, kStereo);
        second.AddChild(&child);
        Block block(2, 16);
        const auto run = [&](ProbeElement& element) {
            if (frames < 0)
                element.RunWaitingCommands();
            else
                element.ProcessBlock(static_cast<unsigned>(frames), frames != 0 ? block.data() : nullptr);
        };
        const auto runBoth = [&] {
            run(first);
            run(second);
        };
        std::vector<int> log;
        runBoth();

        child.PostCommand(new CountingCommand(&log, 1));
        run(first);
        EXPECT_TRUE(log.empty());
        run(second);
        EXPECT_EQ(log, std::vector<int>{1}) << frames << " frames: another element saw its own tree empty first";

        log.clear();
        second.skipCommands = true;
        second.PostCommand(new CountingCommand(&log, 2));
        runBoth();
        runBoth();
        EXPECT_TRUE(log.empty());
        second.skipCommands = false;
        runBoth();
        EXPECT_EQ(log, std::vector<int>{2}) << frames << " frames: after blocks that skipped the drain";

        log.clear();
        second.PostCommand(new PostingCommand(first, &log));
        runBoth();
        EXPECT_TRUE(log.empty());
        runBoth();
        EXPECT_EQ(log, std::vector<int>{9}) << frames << " frames: posted by a later element's command";

        log.clear();
        first.PostCommand(new CountingCommand(&log, 3, true, true));
        runBoth();
        first.ProcessUICommands();
        runBoth();
        EXPECT_EQ(log, (std::vector<int>{3, 3})) << frames << " frames: sent back by the UI side";
    }
}

TEST(BlockProcessing, ChildrenDoNotFadeAndLanesBeyondTheCountDoNothing)
{
    TestElementHost host;
    ProbeElement parent(&host, "Parent");
    ProbeElement child(&host, "Child");
    parent.AddChild(&child);
    child.EnableBypassFade(true);
    EXPECT_FALSE(child.IsBypassFadeEnabled());
    EXPECT_EQ(parent.GetScratchBytes(), 0u);

    Block block(2, 16);
    parent.ProcessLane(1, 16, block.data());
    EXPECT_TRUE(parent.processedFrames.empty());
    EXPECT_TRUE(host.TakeSubBlockOffsets().empty());
}

TEST(BlockProcessing, ResetCallsTheHookOnceUntilProcessedAgainUnlessForced)
{
    TestElementHost host;
    ProbeElement element(&host, "Reset", 44100.0f, kMono);
    element.Reset();
    element.Reset();
    EXPECT_EQ(element.resets, 1);
    element.ForceReset();
    EXPECT_EQ(element.resets, 2);
    Block block(1, 8);
    element.ProcessBlock(8, block.data());
    element.Reset();
    EXPECT_EQ(element.resets, 3);
}

TEST(BlockAdapter, AFixedBlockSizeDelaysByOneLessThanTheBlockAndServesEveryHostBlock)
{
    constexpr unsigned kBlock = 4;
    DSP::BlockAdapter adapter(1, 1);
    adapter.Reserve(16, kBlock);
    adapter.SetBlockSize(kBlock);

    std::vector<float> output;
    unsigned next = 1;
    for (unsigned hostFrames : {3u, 5u, 2u, 7u, 1u, 6u}) {
        std::vector<float> samples(hostFrames);
        for (auto& s : samples)
            s = static_cast<float>(next++);
        float* pointer = samples.data();
        adapter.Begin(hostFrames, &pointer, nullptr);
        unsigned frames = 0;
        float* in = nullptr;
        while (adapter.Next(frames, &in, nullptr)) {
            ASSERT_EQ(frames, kBlock);
            for (unsigned i = 0; i < frames; ++i)
                in[i] *= 10.0f;
        }
        adapter.End(true);
        output.insert(output.end(), samples.begin(), samples.end());
    }
    ASSERT_EQ(output.size(), 24u);
    for (unsigned n = 0; n < output.size(); ++n) {
        const float expected = n < kBlock - 1 ? 0.0f : 10.0f * static_cast<float>(n - (kBlock - 1) + 1);
        EXPECT_EQ(output[n], expected) << "sample " << n;
    }
}

TEST(DryDelayLine, ASteadyDelayHoldsForEveryBlockSizeAndWrap)
{
    // Blocks shorter, as long as and longer than the delay, and blocks that wrap the 33-sample ring,
    // take different paths through the line; each must give the input delayed by whole samples.
    auto x = [](unsigned n) { return static_cast<float>(n) + 1.0f; };
    for (unsigned delay : {0u, 1u, 5u, 16u, 32u})
        for (unsigned block : {1u, 5u, 16u, 17u, 40u}) {
            DSP::DryDelayLine line(32);
            line.SetDelay(delay);
            std::vector<float> samples(300);
            for (unsigned n = 0; n < samples.size(); ++n)
                samples[n] = x(n);
            for (unsigned start = 0; start < samples.size(); start += block)
                line.Process(std::min<unsigned>(block, 300 - start), samples.data() + start);
            for (unsigned n = 0; n < samples.size(); ++n)
                ASSERT_EQ(samples[n], n < delay ? 0.0f : x(n - delay))
                    << "delay " << delay << ", block " << block << ", sample " << n;
        }
}

TEST(DryDelayLine, ALineWithoutLatencyPassesEveryBlockAndTakesNoDelay)
{
    // Most elements have no latency: their line is one sample long and has a path of its own.
    for (unsigned block : {1u, 5u, 40u}) {
        DSP::DryDelayLine line(0);
        line.SetDelay(3);
        std::vector<float> samples(100);
        for (unsigned n = 0; n < samples.size(); ++n)
            samples[n] = static_cast<float>(n) + 1.0f;
        for (unsigned start = 0; start < samples.size(); start += block)
            line.Process(std::min<unsigned>(block, 100 - start), samples.data() + start);
        EXPECT_EQ(line.GetDelay(), 0u);
        for (unsigned n = 0; n < samples.size(); ++n)
            ASSERT_EQ(samples[n], static_cast<float>(n) + 1.0f) << "block " << block << ", sample " << n;
    }
}

TEST(DryDelayLine, ASteadyDelayKeepsTheHistoryThatANewDelayReads)
{
    // Blocks longer than the ring under a steady delay, then a change: the crossfade reads samples that
    // only the ring's history can hold, up to the longest delay and from it.
    auto x = [](unsigned n) { return static_cast<float>(n) + 1.0f; };
    for (auto [first, second] : {std::pair{0u, 25u}, {20u, 25u}, {20u, 32u}, {32u, 7u}}) {
        DSP::DryDelayLine line(32, 8);
        line.SetDelay(first);
        std::vector<float> samples(400);
        for (unsigned n = 0; n < samples.size(); ++n)
            samples[n] = x(n);
        for (unsigned start = 0; start < 200; start += 40)
            line.Process(40, samples.data() + start);
        line.SetDelay(second);
        for (unsigned start = 200; start < 400; start += 40)
            line.Process(40, samples.data() + start);
        for (unsigned k = 0; k < 200; ++k) {
            const unsigned n = 200 + k;
            const float gain = k < 8 ? static_cast<float>(k + 1) / 8.0f : 1.0f;
            ASSERT_NEAR(samples[n], gain * x(n - second) + (1.0f - gain) * x(n - first), 1e-3f)
                << "from " << first << " to " << second << ", sample " << n;
        }
    }
}

TEST(DryDelayLine, ANewDelayWhileRunningIsReachedThrough128SampleCrossfade)
{
    DSP::DryDelayLine line(64);
    line.SetDelay(3);
    auto x = [](unsigned n) { return static_cast<float>(n) + 1.0f; };
    std::vector<float> samples(400);
    for (unsigned n = 0; n < 400; ++n)
        samples[n] = x(n);
    line.Process(100, samples.data());
    for (unsigned n = 3; n < 100; ++n)
        ASSERT_EQ(samples[n], x(n - 3));

    line.SetDelay(10);
    line.Process(300, samples.data() + 100);
    for (unsigned k = 0; k < 300; ++k) {
        const unsigned n = 100 + k;
        const float gain = k < 128 ? static_cast<float>(k + 1) / 128.0f : 1.0f;
        ASSERT_NEAR(samples[n], gain * x(n - 10) + (1.0f - gain) * x(n - 3), 1e-3f) << "sample " << n;
    }

    line.SetDelay(65);
    EXPECT_EQ(line.GetDelay(), 10u) << "a delay as long as the line is ignored";
}
