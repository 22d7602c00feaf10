/*
 * Checks the arithmetic of whole-number rectangles: intersection, union, scaling, conversion to
 * and from a host rectangle, and the text form. Rect takes left, right, top, bottom with both
 * edges included, so a width is right - left + 1 and an empty span ends before it starts. Equality
 * compares the edges, so even an empty result has an expected position.
 */
#include "ui/draw/Geometry.h"

#include "base/String.h"

#include <gtest/gtest.h>

namespace {

using UI::Rect;

TEST(Geometry, IntersectionNeverGoesNegativeAndSitsAtTheLargerCorner)
{
    // The larger left edge is 20 and the smaller right edge is 9; the right edge is raised to 19,
    // which makes the width 0 instead of -10.
    EXPECT_EQ(Rect::intersect(Rect(0, 9, 0, 9), Rect(20, 29, 0, 9)), Rect(20, 19, 0, 9));
    EXPECT_EQ(Rect::intersect(Rect(0, 9, 0, 9), Rect(0, 9, 0, 9)), Rect(0, 9, 0, 9));
    const Rect withDefault = Rect::intersect(Rect(3, 9, 2, 9), Rect());
    EXPECT_EQ(withDefault.width(), 0);
    EXPECT_EQ(withDefault.height(), 0);
    EXPECT_EQ(Rect::intersect(Rect(0, 9, 0, 9), Rect(5, 20, -3, 4)), Rect(5, 9, 0, 4));
}

TEST(Geometry, UnionIgnoresEmptyOperands)
{
    EXPECT_EQ(Rect::united(Rect(), Rect(4, 8, 1, 2)), Rect(4, 8, 1, 2));
    EXPECT_EQ(Rect::united(Rect(4, 8, 1, 2), Rect(50, 40, 0, 0)), Rect(4, 8, 1, 2));
    // With both operands empty the second one is returned unchanged, inverted edges included.
    EXPECT_EQ(Rect::united(Rect(50, 40, 0, 0), Rect(7, 6, 0, 0)), Rect(7, 6, 0, 0));
    EXPECT_EQ(Rect::united(Rect(0, 1, 0, 1), Rect(5, 6, -3, 0)), Rect(0, 6, -3, 1));
}

TEST(Geometry, ScalingTable)
{
    struct Case {
        Rect in;
        float scale;
        Rect out;
    };
    // Enlarging scales the width, but shrinking rounds outwards: 0..9 at 0.5 becomes 0..5, six
    // pixels and not five.
    const Case cases[] = {
        {Rect(1, 3, 1, 3), 2.0f, Rect(2, 7, 2, 7)},
        {Rect(0, 9, 0, 9), 0.5f, Rect(0, 5, 0, 5)},
        {Rect(-3, 4, 0, 0), 0.5f, Rect(-2, 3, 0, 1)},
        {Rect(1, 2, 1, 2), 1.5f, Rect(2, 4, 2, 4)}, // left 1.5 -> 2, width 3
        {Rect(-1, 0, 0, 0), 1.5f, Rect(-2, 0, 0, 1)}, // -1.5 rounds away from zero
        {Rect(7, 3, 2, 1), 1.0f, Rect(7, 3, 2, 1)},
        // Empty stays empty in both directions.
        {Rect(), 2.0f, Rect(0, -1, 0, -1)},
        {Rect(), 0.5f, Rect(0, -1, 0, -1)},
        {Rect(10, 9, 4, 7), 0.5f, Rect(5, 4, 2, 4)},
    };
    for (const Case& c : cases) {
        const Rect got = Rect::scaled(c.in, c.scale);
        EXPECT_EQ(got, c.out) << Rect::toString(c.in).c_str() << " x " << c.scale << " -> "
                              << Rect::toString(got).c_str();
    }
}

TEST(Geometry, HostRectangleRoundTrip)
{
    // Fields run top, left, bottom, right, and the last two are exclusive, so 640 becomes an
    // inclusive 639.
    const UI::ShortRect host{0, 0, 480, 640};
    const Rect r = Rect::fromShortRect(host);
    EXPECT_EQ(r, Rect(0, 639, 0, 479));
    const UI::ShortRect back = Rect::toShortRect(r);
    EXPECT_EQ(back.top, 0);
    EXPECT_EQ(back.left, 0);
    EXPECT_EQ(back.bottom, 480);
    EXPECT_EQ(back.right, 640);
    EXPECT_EQ(Rect::fromShortRect(UI::ShortRect{-5, -10, 0, 0}), Rect(-10, -1, -5, -1));
}

TEST(Geometry, TextFormRoundTripsAndRejectsInconsistentSizes)
{
    const Rect r(UI::Point(10, 20), UI::Size(300, 200));
    EXPECT_STREQ(Rect::toString(r).c_str(), "[(10,20)-(309,219) 300x200]");
    EXPECT_STREQ(Rect::toString(Rect(-4, -2, 0, -1)).c_str(), "[(-4,0)-(-2,-1) 3x0]");
    bool ok = false;
    EXPECT_EQ(Rect::fromString(String("[(10,20)-(309,219) 300x200]"), &ok), r);
    EXPECT_TRUE(ok);
    for (const char* bad : {"[(10,20)-(309,219) 301x200]", "", "[(10,20)-(309,219) 300x]", "garbage"}) {
        // Preset to true so that a parser which leaves the flag alone on failure is caught.
        ok = true;
        EXPECT_EQ(Rect::fromString(String(bad), &ok), Rect()) << bad;
        EXPECT_FALSE(ok) << bad;
    }
    EXPECT_EQ(Rect::fromString(String("[(1,2)-(1,2) 1x1]"), nullptr), Rect(1, 1, 2, 2));
}

} // namespace
