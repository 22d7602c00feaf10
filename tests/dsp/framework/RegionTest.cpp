/*
 * Checks region geometry against shapes worked out by hand: rectangle recognition, ranges and
 * offsets, time resolution, the stored byte form and the interval sweep. A loop is a list of (x,
 * y) vertices, x in samples and y in hertz, that ends by repeating its first vertex. Adding a loop
 * yields an index, and a polygon then ties one outer index to the indices of its holes. An edge
 * map is built from a finished region and queried by columns of x.
 */
#include "dsp/framework/Region.h"

#include "base/ByteStream.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Vertex = DSP::Region::Vertex;

} // namespace

TEST(Region, RecognisesAxisAlignedRectanglesInBothWindings)
{
    struct Case {
        DSP::Region::Loop loop;
        bool rectangle;
    };
    // The second loop has the first one's corners in the opposite order. A corner 0.000001 off its
    // axis still passes and one 0.1 off fails, while the closing vertex gets no tolerance.
    const Case cases[] = {
        {{{0, 0}, {10, 0}, {10, 5}, {0, 5}, {0, 0}}, true}, {{{0, 0}, {0, 5}, {10, 5}, {10, 0}, {0, 0}}, true},
        {{{0, 0}, {10, 0.000001}, {10, 5}, {0, 5}, {0, 0}}, true},
        {{{0, 0}, {10, 0.1}, {10, 5}, {0, 5}, {0, 0}}, false},
        {{{0, 0}, {10, 0}, {10, 5}, {0, 5}, {0, 0.0000001}}, false}, // not closed exactly
        {{{0, 0}, {5, 0}, {10, 0}, {10, 5}, {0, 5}, {0, 0}}, false}, // six vertices
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        DSP::Region region;
        region.AddPolygon(region.AddLoop(cases[i].loop));
        EXPECT_EQ(region.IsSingleRectangle(), cases[i].rectangle) << i;
    }
    // The outer loop passes on its own in the first case, so the hole alone makes the answer
    // false.
    DSP::Region withHole;
    const int32_t outer = withHole.AddLoop(cases[0].loop);
    const int32_t hole = withHole.AddLoop({{2, 1}, {4, 1}, {4, 2}, {2, 1}});
    withHole.AddPolygon(outer, {hole});
    EXPECT_FALSE(withHole.IsSingleRectangle());
}

TEST(Region, RangesBandsAndOffsets)
{
    DSP::Region region;
    EXPECT_EQ(region.GetLength(), 0);
    // With no polygon to contradict it, an empty region counts as full band only.
    EXPECT_TRUE(region.IsFullBandOnly(48000.0f));
    region.AddRectangle(-3.5, 99.5, 0.0, 24000.0);
    const auto range = region.GetSampleRange();
    // The start of -3.5 is cut to sample 0 and the end of 99.5 rounds down to 99, which gives 99 -
    // 0 + 1 = 100 samples.
    EXPECT_EQ(range.first, 0);
    EXPECT_EQ(range.last, 99);
    EXPECT_EQ(region.GetLength(), 100);
    EXPECT_TRUE(region.IsFullBandRectangle(48000.0f));
    EXPECT_TRUE(region.IsFullBandOnly(48000.0f));
    // The top edge at 24000 is half of 48000 but only a quarter of 96000, so the same rectangle no
    // longer fills the band.
    EXPECT_FALSE(region.IsFullBandRectangle(96000.0f));
    EXPECT_TRUE(region.IsFullBandRectangle(-1.0f));

    region.Offset(10, 100.0f);
    // The left edge moves from -3.5 to 6.5 and rounds up to 7. Had the earlier cut to 0 been
    // stored, the result would be 10.
    EXPECT_EQ(region.GetSampleRange().first, 7);
    EXPECT_FLOAT_EQ(region.GetFrequencyRange().low, 100.0f);
    EXPECT_FALSE(region.IsFullBandRectangle(48000.0f));
    EXPECT_FALSE(region.IsFullBandOnly(48000.0f));

    region.SetFadeMilliseconds(12.5f);
    const auto copy = region.Clone();
    EXPECT_TRUE(copy->Equals(region));
    copy->Offset(1, 0.0f);
    EXPECT_FALSE(copy->Equals(region));
}

TEST(Region, ResolutionFollowsTheNarrowestBandAndShortestPolygon)
{
    struct Case {
        double lengthSamples;
        double heightHz;
        double seconds;
    };
    for (const Case& c :
        {Case{44100, 100, 0.32}, Case{4410, 1000, 0.00625}, Case{441000, 1, 2.0}, Case{10, 20000, 0.001}}) {
        DSP::Region region;
        region.AddRectangle(1000, 1000 + c.lengthSamples, 50, 50 + c.heightHz);
        // Ten samples last about 0.23 ms, yet 1 ms is expected, so the result can exceed the
        // region's own duration.
        EXPECT_NEAR(DSP::RegionResolutionSeconds(region, 44100.0), c.seconds, 1e-9) << c.lengthSamples;
    }
}

TEST(Region, WritesItsStoredForm)
{
    DSP::Region empty;
    empty.SetFadeMilliseconds(2.0f);
    Util::ByteStream stream;
    ASSERT_TRUE(empty.WriteTo(stream));
    // An empty region still writes both counts after its header: 9 + 4 + 4 = 17 bytes.
    const std::vector<uint8_t> expected = {0x00, 0xEA, 0xA7, 0x00, 0, 0x00, 0x00, 0x00, 0x40, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(stream.GetBytes(), expected);

    DSP::Region region;
    const int32_t outer = region.AddLoop({{0, 0}, {4, 0}, {0, 2}, {0, 0}});
    const int32_t hole = region.AddLoop({{1, 0.5}, {2, 0.5}, {1, 1}, {1, 0.5}});
    region.AddPolygon(outer, {hole});
    Util::ByteStream full;
    ASSERT_TRUE(region.WriteTo(full));
    // header 9, two loops of 4 vertices (4 + 64 each), one polygon (4 + 4 + 4 + 4)
    EXPECT_EQ(full.GetBytes().size(), 9u + 4u + 2 * (4u + 64u) + 4u + 12u);
    double x = 0.0;
    // Skips the header, the loop count, the first loop's vertex count and its first vertex of two
    // doubles, landing on the x of (4, 0). Offset 33 is not aligned for a double, hence the copy.
    std::memcpy(&x, full.GetBytes().data() + 9 + 4 + 4 + 16, sizeof x);
    EXPECT_EQ(x, 4.0);
}

TEST(RegionEdgeMap, SweepsIntervalsByTheEvenOddRule)
{
    // A triangle (0,0)-(10,0)-(0,10) with a square hole from 1 to 2 in both axes.
    DSP::Region region;
    const int32_t outer = region.AddLoop({{0, 0}, {10, 0}, {0, 10}, {0, 0}});
    const int32_t hole = region.AddLoop({{1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}});
    region.AddPolygon(outer, {hole});
    DSP::RegionEdgeMap map;
    map.Build(region);
    std::vector<DSP::RegionEdgeMap::Column> columns(3);
    columns[0].x = 0.5;
    columns[1].x = 1.5;
    columns[2].x = 5.0;
    map.GetIntervalsAt(columns);
    using Intervals = std::vector<DSP::RegionEdgeMap::Interval>;
    EXPECT_EQ(columns[0].intervals, (Intervals{{0.0, 9.5}}));
    // At x = 1.5 the edges cross at 0, 1, 2 and 10 - 1.5 = 8.5. Pairing them in order leaves the
    // hole out.
    EXPECT_EQ(columns[1].intervals, (Intervals{{0.0, 1.0}, {2.0, 8.5}}));
    EXPECT_EQ(columns[2].intervals, (Intervals{{0.0, 5.0}}));

    // Going back restarts the sweep.
    std::vector<DSP::RegionEdgeMap::Column> again(1);
    again[0].x = 1.5;
    map.GetIntervalsAt(again);
    EXPECT_EQ(again[0].intervals, (Intervals{{0.0, 1.0}, {2.0, 8.5}}));
}
