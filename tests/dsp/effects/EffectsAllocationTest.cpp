/*
 * Runs distortion, filter, convolver and shred effects through scripted settings changes, checking
 * that processing a block neither allocates nor releases memory and that the shortcuts taken at
 * rest leave the output bit for bit the same. Settings are changed as the UI thread, ProcessBlock
 * then works in place on a buffer built beforehand, and ProcessUICommands follows outside the
 * counted scope. Where the effects are tested together they form a chain, each taking the output
 * of the one before. The impulse files are written first, because the convolver is given their
 * folder when it is constructed.
 */
#include "EffectBlock.h"
#include "dsp/effects/Convolve.h"
#include "dsp/effects/Distort.h"
#include "dsp/effects/LCFilter.h"
#include "dsp/effects/Shred.h"
#include "dsp/effects/waveshaper/Waveshaper.h"
#include "plugin/product/BoxModelsLoader.h"
#include "support/AllocationCounter.h"
#include "support/TestElementHost.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using EffectsTest::Block;

namespace {
// This is a configuration value, not a channel count: the blocks passed to effects built with it
// hold two channels.
constexpr DSP::ChannelConfig kStereo = 1;
constexpr float kRate = 48000.0f;

/// A mono 16-bit file of a decaying click, `frames` long.
void WriteImpulse(const std::string& path, std::uint32_t frames)
{
    // The helpers below write integers in the machine's own byte order, while WAV fields are
    // little-endian, so the writer relies on a little-endian host.
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first eight bytes: 36 bytes of remaining header plus two
    // per frame, so 4000 frames give 8036.
    u32(36 + frames * 2);
    out.write("WAVEfmt ", 8);
    u32(16);
    // PCM format, then one channel. The fields after them depend on each other: 48000 frames a
    // second at 2 bytes a frame make 96000 bytes a second, so a change of rate or sample width has
    // to touch them together.
    u16(1);
    u16(1);
    u32(48000);
    u32(96000);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(frames * 2);
    // The exponent runs from 0 to almost -8, so samples fall from 3000 to about 1 whatever the
    // length, well inside the 16-bit range and with no abrupt cut at the end.
    for (std::uint32_t i = 0; i < frames; ++i)
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(3000.0 * std::exp(-8.0 * i / frames))));
}
/// Two impulses for the convolver in the home's content folder; the folder of impulses.
std::string WriteTwoImpulses(const TestSupport::TestHome& home)
{
    const std::string folder = home.dataFolder() + "Impulses/";
    std::filesystem::create_directories(folder + "Convolve");
    // The lengths differ, about 83 ms and 188 ms at 48 kHz, so switching between the impulses also
    // changes how much data the convolver has to hold.
    WriteImpulse(folder + "Convolve/Allston.wav", 4000);
    WriteImpulse(folder + "Convolve/Bass.wav", 9000);
    return folder;
}
/// The effects that run a block at a time, stereo, the convolver's impulses read from `folder`.
struct FourEffects {
    FourEffects(TestSupport::TestElementHost& host, const std::string& folder)
        : distort(&host, kStereo, nullptr, kRate)
        , filter(&host, kStereo, nullptr, kRate)
        , convolve(&host, kStereo, DSP::ImpulseFiles::ReaderFor(nullptr), String(folder), nullptr, kRate)
        , shred(&host, kStereo, nullptr, kRate)
    {
    }
    // The pointers refer to members of this object, so the list must not outlive it. Its order is
    // the order of the effects in the chain.
    std::vector<DSP::LoomcraftElement*> all() { return {&distort, &filter, &convolve, &shred}; }
    // The tests unpack these members by position with structured bindings, so reordering them
    // would silently attach the names to other effects or stop the code compiling.
    DSP::Distort distort;
    DSP::LCFilter filter;
    DSP::Convolve convolve;
    DSP::Shred shred;
};
} // namespace

TEST(Effects, NothingAllocatesOnTheAudioThreadWithEverythingOnAndMoving)
{
    TestSupport::TestHome home;
    const std::string folder = WriteTwoImpulses(home);

    TestSupport::TestElementHost host;
    FourEffects effects(host, folder);
    auto& [distort, filter, convolve, shred] = effects;
    const std::vector<DSP::LoomcraftElement*> elements = effects.all();
    host.SetAudioRunning(true);
    for (DSP::LoomcraftElement* element : elements)
        element->SetBoolParamValue(DSP::kUIThread, DSP::LoomcraftElement::kEnabled, true);

    // Each block some parameter moves on the UI side; its command runs at the next block.
    const std::vector<std::function<void(unsigned)>> moves = {
        [&](unsigned b) { distort.SetFloatParamValue(DSP::kUIThread, DSP::Distort::kDrive, float(b % 12)); },
        [&](unsigned b) { distort.SetEnumParamValue(DSP::kUIThread, DSP::Distort::kWaveshape, b % 4); },
        [&](unsigned b) {
            distort.GetWaveshaper().SetFloatParamValue(
                DSP::kUIThread, DSP::Waveshaper::Waveshaper::kTensionScale, float(b % 50));
        },
        [&](unsigned b) { filter.SetFloatParamValue(DSP::kUIThread, DSP::LCFilter::kCutoff, 100.0f + 97.0f * b); },
        [&](unsigned b) { filter.SetEnumParamValue(DSP::kUIThread, DSP::LCFilter::kFilterType, b % 4); },
        [&](unsigned b) { convolve.SetEnumParamValue(DSP::kUIThread, DSP::Convolve::kImpulse, b % 2); },
        [&](unsigned b) { convolve.SetFloatParamValue(DSP::kUIThread, DSP::Convolve::kSpread, float(b % 100)); },
        [&](unsigned b) { shred.SetFloatParamValue(DSP::kUIThread, DSP::Shred::kManualTempo, 80.0f + 3.0f * b); },
        [&](unsigned b) { shred.SetFloatParamValue(DSP::kUIThread, DSP::Shred::kShredLength, float(b % 100)); },
        [&](unsigned b) { shred.SetEnumParamValue(DSP::kUIThread, DSP::Shred::kRepeatDivision, b % 5); },
        [&](unsigned b) { shred.SetBoolParamValue(DSP::kUIThread, DSP::Shred::kUseHostTempo, b % 2 == 0); },
    };

    std::size_t allocations = 0;
    std::size_t releases = 0;
    for (unsigned b = 0; b < 200; ++b) {
        // One of the eleven moves runs per block, and its argument is the block number itself.
        // Because 11 shares no factor with 2, 4 or 5, each switch still passes through its
        // options: the impulse moves at blocks 5, 16, 27 and so picks 1, 0, 1, while the waveshape
        // moves at 1, 12, 23, 34 and picks 1, 0, 3, 2. A move count with a common factor would
        // leave options untried.
        moves[b % moves.size()](b);
        // Building the block allocates vectors, so it has to happen before the counter below
        // exists.
        Block block(2, 512);
        for (unsigned i = 0; i < 512; ++i)
            block.samples[0][i] = block.samples[1][i] = 0.3f * std::sin(0.05f * (b * 512 + i));
        {
            // The scope holds nothing but the ProcessBlock calls. The setters before it and
            // ProcessUICommands after it stand for UI work, where memory may be taken and given
            // back.
            TestSupport::AllocationCounter counter;
            for (DSP::LoomcraftElement* element : elements)
                element->ProcessBlock(512, block.data());
            allocations += counter.allocations();
            releases += counter.releases();
        }
        for (DSP::LoomcraftElement* element : elements)
            element->ProcessUICommands();
        for (float v : block.samples[0])
            ASSERT_TRUE(std::isfinite(v)) << b;
    }
    // These checks keep the zero counts meaningful: an effect that was bypassed, or a convolver
    // still without its impulse, would have had little to allocate for.
    EXPECT_TRUE(convolve.AreConvolversReady());
    for (DSP::LoomcraftElement* element : elements)
        EXPECT_FALSE(element->IsFullyBypassed(false)) << element->GetName().c_str();
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(releases, 0u) << "replaced impulses and buffers are released on the UI thread";
    {
        // A positive control: if the counter missed allocations on this thread, the zero totals
        // above would pass without proving anything.
        TestSupport::AllocationCounter counter;
        std::vector<int> probe(3);
        EXPECT_GT(counter.allocations(), 0u) << "the counter sees this thread's allocations";
    }
}

TEST(Effects, EachEffectBackFromARestSoundsAsWithoutTheRestShortcuts)
{
    // The effects idle while bypassed, so their blocks at rest leave them out; switched off, settled, their
    // settings moved meanwhile, and switched on again, each must sound as it does when every block runs.
    TestSupport::TestHome home;
    const std::string folder = WriteTwoImpulses(home);

    // Blocks: how many, of what size, each effect on or off, and whether a setting moves before each.
    struct Stretch {
        unsigned blocks;
        unsigned frames;
        bool on;
        bool moving = false;
    };
    // Together 266 blocks and 11720 frames, so each render returns 23440 samples over both
    // channels. The lengths mix long rests with a short one of 96 frames followed by only 64
    // frames switched on, and two stretches move settings while the effects are off.
    const Stretch stretches[]
        = {{30, 64, true}, {40, 32, false}, {10, 32, false, true}, {20, 77, false}, {30, 32, true}, {3, 32, false},
            {2, 32, true}, {60, 32, false}, {1, 100, false, true}, {40, 64, true, true}, {30, 32, false}};
    // Each render builds its own host and effects, so no state carries over and the shortcut
    // switch is the sole difference between runs.
    auto render = [&](bool shortcuts) {
        TestSupport::TestElementHost host;
        FourEffects effects(host, folder);
        auto& [distort, filter, convolve, shred] = effects;
        const std::vector<DSP::LoomcraftElement*> elements = effects.all();
        for (DSP::LoomcraftElement* element : elements)
            element->AllowRestShortcuts(shortcuts);
        host.SetAudioRunning(true);
        std::vector<float> out;
        // Counts frames across stretches, which keeps the input sines continuous when the block
        // size changes.
        unsigned position = 0;
        unsigned moves = 0;
        for (const Stretch& stretch : stretches)
            for (unsigned b = 0; b < stretch.blocks; ++b) {
                for (DSP::LoomcraftElement* element : elements)
                    element->SetBoolParamValue(DSP::kUIThread, DSP::LoomcraftElement::kEnabled, stretch.on);
                // The counter goes on from one moving stretch to the next, so values differ from
                // move to move: the first sets the cutoff to 397 Hz, the 51st and last to 5247 Hz.
                if (stretch.moving) {
                    ++moves;
                    distort.SetFloatParamValue(DSP::kUIThread, DSP::Distort::kDrive, float(moves % 12));
                    filter.SetFloatParamValue(DSP::kUIThread, DSP::LCFilter::kCutoff, 300.0f + 97.0f * moves);
                    convolve.SetFloatParamValue(DSP::kUIThread, DSP::Convolve::kSpread, float(moves % 100));
                    shred.SetFloatParamValue(DSP::kUIThread, DSP::Shred::kShredLength, float(moves % 100));
                }
                Block block(2, stretch.frames);
                for (unsigned i = 0; i < stretch.frames; ++i) {
                    block.samples[0][i] = 0.3f * std::sin(0.05f * float(position + i));
                    block.samples[1][i] = 0.2f * std::sin(0.031f * float(position + i));
                }
                for (DSP::LoomcraftElement* element : elements)
                    element->ProcessBlock(stretch.frames, block.data());
                for (DSP::LoomcraftElement* element : elements)
                    element->ProcessUICommands();
                position += stretch.frames;
                out.insert(out.end(), block.samples[0].begin(), block.samples[0].end());
                out.insert(out.end(), block.samples[1].begin(), block.samples[1].end());
            }
        // EXPECT is required here, since a fatal ASSERT returns without a value and would not
        // compile in a lambda that returns a vector.
        EXPECT_TRUE(convolve.AreConvolversReady());
        return out;
    };
    const std::vector<float> plain = render(false);
    const std::vector<float> shortcut = render(true);
    ASSERT_EQ(plain.size(), shortcut.size());
    std::size_t differing = 0;
    // Comparing bit patterns is stricter than ==, which treats 0.0 and -0.0 as equal.
    for (std::size_t i = 0; i < plain.size(); ++i)
        differing += std::bit_cast<std::uint32_t>(plain[i]) != std::bit_cast<std::uint32_t>(shortcut[i]);
    EXPECT_EQ(differing, 0u);
    // If two plain renders differed, a mismatch above could not be blamed on the shortcuts.
    EXPECT_EQ(render(false), plain) << "the plain render repeats itself";
}

TEST(Effects, AnyLargestBlockFitsInTheScratchReservedForIt)
{
    // The scratch stack hands out whole multiples of 16 bytes, so an effect's reservation must count each
    // request as it is padded: a largest block that is not a multiple of four frames shows a shortfall.
    TestSupport::TestHome home;
    const std::string folder = WriteTwoImpulses(home);
    using Maker = std::function<std::unique_ptr<DSP::LoomcraftElement>(DSP::ElementHost&, DSP::ChannelConfig)>;
    // Factories are needed because each case builds a new effect for its own host and channel
    // count. The convolver's lambda holds `folder` by reference, so the string must outlive this
    // table.
    const struct {
        const char* name;
        Maker make;
    } effects[] = {
        {"distort",
            [](DSP::ElementHost& h, DSP::ChannelConfig c) {
                return std::make_unique<DSP::Distort>(&h, c, nullptr, kRate);
            }},
        {"filter",
            [](DSP::ElementHost& h, DSP::ChannelConfig c) {
                return std::make_unique<DSP::LCFilter>(&h, c, nullptr, kRate);
            }},
        {"convolve",
            [&folder](DSP::ElementHost& h, DSP::ChannelConfig c) {
                return std::make_unique<DSP::Convolve>(
                    &h, c, DSP::ImpulseFiles::ReaderFor(nullptr), String(folder), nullptr, kRate);
            }},
        {"shred",
            [](DSP::ElementHost& h, DSP::ChannelConfig c) {
                return std::make_unique<DSP::Shred>(&h, c, nullptr, kRate);
            }},
    };
    // 48 combinations. In floats, 77 frames take 308 bytes and are padded to 320, 78 take 312 and
    // are padded to 320, while 80 fill 320 exactly and serve as the case without padding.
    for (const auto& effect : effects)
        for (const unsigned channels : {1u, 2u})
            for (const unsigned largest : {1u, 7u, 77u, 78u, 80u, 513u}) {
                TestSupport::TestElementHost host;
                // Set before the effect is built, so that a reservation made at construction or
                // later finds the right limit.
                host.SetMaxBlockSize(largest);
                const auto element = effect.make(host, DSP::ChannelConfigForCount(channels));
                host.SetAudioRunning(true);
                element->SetBoolParamValue(DSP::kUIThread, DSP::LoomcraftElement::kEnabled, true);
                // The largest block and shorter ones, each with its own padding.
                const unsigned sizes[] = {largest, std::max(1u, largest - 1), (largest + 1) / 2, 1u};
                std::size_t allocations = 0, releases = 0;
                for (unsigned b = 0; b < 48; ++b) {
                    const unsigned frames = sizes[b % 4];
                    Block block(channels, frames, 0.25f);
                    {
                        TestSupport::AllocationCounter counter;
                        element->ProcessBlock(frames, block.data());
                        // The first eight blocks, two rounds of the four sizes, are left out of
                        // the totals; the remaining forty must be free of allocations and
                        // releases.
                        if (b >= 8) {
                            allocations += counter.allocations();
                            releases += counter.releases();
                        }
                    }
                    element->ProcessUICommands();
                }
                EXPECT_FALSE(element->IsFullyBypassed(false)) << effect.name;
                EXPECT_EQ(allocations + releases, 0u)
                    << effect.name << ", " << channels << " channels, largest block " << largest;
            }
}
