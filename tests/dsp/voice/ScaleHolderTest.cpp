/*
 * Checks that ScaleHolder keeps one scale at a time: a replacement takes no more arena than its
 * predecessor, a rejected choice leaves a null scale, and heap blocks are released on replacement
 * or destruction.
 */
#include "dsp/voice/ScaleHolder.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const bool kNoNotes[12] = {};
// Indexed by semitone from C when the root is 0, so entries 2 and 9 are D and A.
const bool kDAndA[12] = {false, false, true, false, false, false, false, false, false, true, false, false};

} // namespace

TEST(ScaleHolder, ReplacingAScaleReusesTheSameArenaBytes)
{
    ScaleHolder holder;
    EXPECT_EQ(holder.getScale(), nullptr);
    holder.setScale(1, 0, kNoNotes, 440.0f);
    ASSERT_NE(holder.getScale(), nullptr);
    const uint32_t used = holder.arenaUsed();
    EXPECT_GT(used, 0u);
    for (int i = 0; i < 20; ++i) {
        holder.setScale(i % 2 ? 2 : 1, uint32_t(i % 12), kNoNotes, 440.0f);
        EXPECT_EQ(holder.arenaUsed(), used);
    }
    // Snapping in C major: 270 Hz is nearest to C4.
    holder.setScale(1, 0, kNoNotes, 440.0f);
    // 270 Hz lies about 55 cents above C4 and 145 below D4.
    EXPECT_NEAR(holder.getScale()->Quantize(270.0f, nullptr), 261.63f, 0.01f);
}

TEST(ScaleHolder, InvalidChoicesLeaveNoScale)
{
    ScaleHolder holder;
    struct Case {
        uint32_t type;
        uint32_t root;
        const bool* notes;
    };
    // One bad argument each: an unknown type, a root past 11, and a custom scale with a null note
    // table.
    for (auto c : {Case{4, 0, kNoNotes}, Case{1, 12, kNoNotes}, Case{3, 0, nullptr}}) {
        holder.setScale(0, 0, kNoNotes, 440.0f);
        holder.setScale(c.type, c.root, c.notes, 440.0f);
        EXPECT_EQ(holder.getScale(), nullptr) << c.type << " " << c.root;
        EXPECT_EQ(holder.arenaUsed(), 0u);
    }
    // A custom scale without notes is the empty scale, held like any other.
    holder.setScale(3, 0, kNoNotes, 440.0f);
    ASSERT_NE(holder.getScale(), nullptr);
    EXPECT_FALSE(holder.getScale()->Contains(0));
    EXPECT_EQ(holder.getScale()->Quantize(300.0f, nullptr), 300.0f);
}

TEST(ScaleHolder, ScalesThatSpillToTheHeapAreGivenBack)
{
    // Declared outside the inner scope so that it outlives the holder and counts the releases of
    // its destructor.
    TestSupport::AllocationCounter counter;
    {
        auto holder = std::make_unique<ScaleHolder>(16);
        for (int i = 0; i < 50; ++i) {
            holder->setScale(3, 0, kDAndA, 440.0f);
            ASSERT_NE(holder->getScale(), nullptr);
            EXPECT_TRUE(holder->getScale()->Contains(9));
            EXPECT_FALSE(holder->getScale()->Contains(4));
        }
        // The difference is the blocks still live; 50 scales keeping one each would exceed the
        // limit.
        EXPECT_LT(counter.allocations() - counter.releases(), 16u) << "replaced scales must not pile up";
    }
    EXPECT_EQ(counter.allocations(), counter.releases()) << "the last scale must be freed with the holder";
}
