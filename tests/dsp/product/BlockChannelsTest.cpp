#include "dsp/product/BlockChannels.h"

#include "support/AllocationCounter.h"
#include "support/TestElementHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace {

using DSP::BlockChannels;
using DSP::ScratchChannels;

// The pool hands out scratch in steps of 16 bytes.
unsigned scratchFor(uint32_t channels, uint32_t frames)
{
    return (ScratchChannels::Bytes(channels, frames) + 15) / 16 * 16;
}

// A block within the reservation is held in the set's own memory and leaves the pool alone; more frames
// or more channels than reserved, or no reservation, take scratch for the block and give it back. Either
// way the channels lie one after another, a block's length apart, whatever length came before.
TEST(BlockChannels, ABlockThatFitsTakesNoScratchAndALargerOneTakesItForTheBlock)
{
    struct Case {
        const char* what;
        uint32_t reservedChannels, reservedFrames, channels, frames;
        bool fits;
    };
    const Case cases[] = {
        {"shorter", 3, 64, 3, 32, true},
        {"the whole reservation", 3, 64, 3, 64, true},
        {"fewer channels", 3, 64, 1, 64, true},
        {"a frame longer", 3, 64, 3, 65, false},
        {"a channel more", 3, 64, 4, 16, false},
        {"nothing reserved", 0, 0, 2, 16, false},
    };
    for (const Case& c : cases) {
        TestSupport::TestElementHost host;
        host.ReserveScratch(ScratchChannels::Bytes(4, 128));
        BlockChannels set;
        if (c.reservedChannels != 0)
            set.Reserve(c.reservedChannels, c.reservedFrames);
        // Unzeroed first, so that a zeroed block finds what was written before; a shorter block between.
        const std::pair<uint32_t, bool> takes[] = {
            {c.frames, false}, {c.frames, true}, {c.frames / 2 + 1, false}, {c.frames / 2 + 1, true}, {c.frames, true}};
        for (auto [frames, zero] : takes) {
            const bool fits = c.fits || (frames <= c.reservedFrames && c.channels <= c.reservedChannels);
            {
                TestSupport::AllocationCounter counter;
                set.Take(host, c.channels, frames, zero);
                EXPECT_EQ(counter.allocations(), 0u) << c.what;
            }
            ASSERT_TRUE(set.Held()) << c.what;
            EXPECT_EQ(host.GetScratchBytesInUse(), fits ? 0u : scratchFor(c.channels, frames)) << c.what;
            EXPECT_EQ(set.Frames(), frames) << c.what;
            EXPECT_EQ(set.View().GetNumChannels(), c.channels) << c.what;
            for (uint32_t ch = 0; ch < c.channels; ++ch) {
                if (zero) {
                    EXPECT_TRUE(
                        std::all_of(set.Channel(ch), set.Channel(ch) + frames, [](float x) { return x == 0.0f; }))
                        << c.what << ", channel " << ch << ", " << frames << " frames";
                }
                std::fill_n(set.Channel(ch), frames, float(ch + 1));
                EXPECT_EQ(set.Channel(ch), set.Channel(0) + std::size_t{ch} * frames) << c.what << ", " << frames;
                EXPECT_EQ(set.View().GetChannel(ch), set.Channel(ch)) << c.what;
            }
            // Writing every channel whole left the others as written.
            for (uint32_t ch = 0; ch < c.channels; ++ch)
                EXPECT_TRUE(std::all_of(
                    set.Channel(ch), set.Channel(ch) + frames, [ch](float x) { return x == float(ch + 1); }))
                    << c.what << ", channel " << ch;
            set.Release();
            EXPECT_FALSE(set.Held()) << c.what;
            EXPECT_EQ(host.GetScratchBytesInUse(), 0u) << c.what;
        }
        // One channel and then every reserved one, at the same length.
        if (c.fits) {
            set.Take(host, 1, c.frames, false);
            set.Take(host, c.reservedChannels, c.frames, false);
            for (uint32_t ch = 0; ch < c.reservedChannels; ++ch)
                EXPECT_EQ(set.Channel(ch), set.Channel(0) + std::size_t{ch} * c.frames) << c.what;
        }
        // Taking again while held gives the earlier block back first.
        set.Take(host, c.channels, c.frames, false);
        set.Take(host, c.channels, c.frames, false);
        EXPECT_EQ(host.GetScratchBytesInUse(), c.fits ? 0u : scratchFor(c.channels, c.frames)) << c.what;
        set.Release();
        EXPECT_EQ(host.GetScratchBytesInUse(), 0u) << c.what;
    }
}

} // namespace
