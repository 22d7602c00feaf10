#include "ui/draw/CoverageCache.h"

#include <gtest/gtest.h>

namespace {

using UI::CoverageCache;

CoverageCache::Key keyOf(int shape)
{
    CoverageCache::Key key;
    key.add(shape);
    return key;
}

CoverageCache::Entry entryOf(std::size_t coverBytes)
{
    CoverageCache::Entry entry;
    entry.covers.assign(coverBytes, 0x80);
    return entry;
}

// Each entry below takes its covers plus the four bytes of its key.
TEST(CoverageCache, KeepsWithinItsBudgetDroppingTheLeastRecentlyDrawn)
{
    CoverageCache cache(3 * 104);
    for (int shape = 0; shape < 3; ++shape)
        cache.store(keyOf(shape), entryOf(100));
    EXPECT_EQ(cache.usedBytes(), 3u * 104);
    ASSERT_NE(cache.find(keyOf(0)), nullptr); // drawn again: now the most recent

    cache.store(keyOf(3), entryOf(100));
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache.find(keyOf(1)), nullptr);
    for (int kept : {0, 2, 3})
        EXPECT_NE(cache.find(keyOf(kept)), nullptr) << kept;

    // Storing a key again replaces its entry; one larger than the whole budget is not kept.
    cache.store(keyOf(2), entryOf(50));
    EXPECT_EQ(cache.find(keyOf(2))->covers.size(), 50u);
    EXPECT_EQ(cache.usedBytes(), 2u * 104 + 54);
    EXPECT_EQ(cache.store(keyOf(9), entryOf(400)), nullptr);
    EXPECT_EQ(cache.find(keyOf(9)), nullptr);
    EXPECT_EQ(cache.size(), 3u);
}

} // namespace
