/*
 * Checks which shapes each border style draws, where they lie and how strong they are, using a
 * context that records draw calls. The strength of a line combines the alpha of the border colour
 * with the alpha of the owner window, so the tests vary both. The remaining tests cover the
 * colour, which may come from the palette by name, and the style type that a border registers with
 * its canvas.
 */
#include "WidgetTestHost.h"

#include "base/PropertySerializer.h"
#include "ui/core/Window.h"
#include "ui/widgets/Borders.h"

#include <gtest/gtest.h>

#include <vector>

using UI::Borders;
using UI::BorderStyle;
using UI::Rect;
using WidgetTest::DrawCall;

namespace {

class BordersTest : public WidgetTest::WidgetHost {
protected:
    // Empties the record and resets the origin before drawing, then returns a copy, so a result
    // stays valid when the next border is drawn.
    std::vector<DrawCall> drawBorder(Borders& border)
    {
        host->context.calls.clear();
        host->context.setOrigin(UI::Point());
        border.draw(host->context);
        return host->context.calls;
    }
    std::vector<unsigned> alphasOf(const std::vector<DrawCall>& calls)
    {
        std::vector<unsigned> alphas;
        for (const DrawCall& call : calls)
            alphas.push_back(call.alpha);
        return alphas;
    }

    // This initializer runs after the base class constructor, so the frame already exists.
    UI::Window* owner = new UI::Window(frame.get(), nullptr, String("owner"));
};

} // namespace

// Expected alphas come from the weighting rule evaluated in single precision by python3 (struct-packed
// floats, round-half-even), not from this code.
TEST_F(BordersTest, ShadowFromTopWeighsItsTenLinesByColourAndWindowAlpha)
{
    struct Case {
        // Unsigned, because shifting 255 left by 24 does not fit a signed int.
        unsigned colourAlpha;
        std::uint8_t windowAlpha;
        std::vector<unsigned> alphas;
    };
    // The second line of each row carries the full product of both alphas: 128 * 200 / 255 is
    // about 100.4 and the list holds 100. The other lines are weaker shares of it. A window alpha
    // of 0 still issues all ten calls, with alpha 0.
    const Case cases[] = {
        {255, 255, {220, 255, 117, 29, 91, 26, 170, 56, 170, 56}},
        {128, 200, {86, 100, 46, 12, 36, 10, 67, 22, 67, 22}},
        {64, 77, {17, 19, 9, 2, 7, 2, 13, 4, 13, 4}},
        {255, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        owner->setAlpha(c.windowAlpha);
        Borders border(owner, BorderStyle::ShadowFromTop, checked_value<unsigned>((c.colourAlpha << 24) | 0x123456u),
            checked_value<Rect>(Rect(10, 40, 5, 25)));
        const std::vector<DrawCall> calls = drawBorder(border);
        EXPECT_EQ(alphasOf(calls), c.alphas) << c.colourAlpha << " " << int(c.windowAlpha);
        ASSERT_EQ(calls.size(), 10u);
        // Left, right, top and bottom are inclusive, so equal top and bottom values mean a line
        // one pixel high.
        EXPECT_EQ(calls[0].rect, Rect(10, 40, 5, 5)); // top edge
        EXPECT_EQ(calls[5].rect, Rect(10, 40, 24, 24)); // one row above the bottom
        EXPECT_EQ(calls[9].rect, Rect(39, 39, 5, 25)); // one column left of the right edge
        EXPECT_EQ(calls[0].colour & 0xFFFFFFu, 0x123456u);
    }
}

TEST_F(BordersTest, EachStyleDrawsItsShapesOnTheRectangle)
{
    owner->setAlpha(200);
    const checked_value<unsigned> colour(0x80FF0000u);
    const checked_value<Rect> rect(Rect(0, 20, 0, 10));

    Borders outline(owner, BorderStyle::Outline, colour, rect);
    std::vector<DrawCall> calls = drawBorder(outline);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, "rect");
    EXPECT_EQ(calls[0].rect, Rect(0, 20, 0, 10));
    // The colour's alpha is 0x80, which is 128, and the window's is 200: 128 * 200 / 255 gives
    // 100.
    EXPECT_EQ(calls[0].alpha, 100u);

    Borders topLeft(owner, BorderStyle::ShadowFromTopLeft, colour, rect);
    // Four strengths are drawn twice over. The first two are a half and a quarter of the 100 that
    // the plain outline gets.
    EXPECT_EQ(alphasOf(drawBorder(topLeft)), (std::vector<unsigned>{50, 25, 9, 9, 50, 25, 9, 9}));

    Borders rounded(owner, BorderStyle::RoundedRect, colour, rect);
    calls = drawBorder(rounded);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, "rounded");
    EXPECT_EQ(calls[0].rect, Rect(0, 20, 0, 10));

    // The drop shadow is black and depends on the window alpha only, so it shows under a clear outline.
    Borders dropShadow(owner, BorderStyle::RoundedRectShadowBottomRight, checked_value<unsigned>(0x00FFFFFFu), rect);
    calls = drawBorder(dropShadow);
    ASSERT_EQ(calls.size(), 6u);
    // The outline gives up two pixels at the right and at the bottom, from 20 to 18 and from 10 to
    // 8, where the shadow needs room.
    EXPECT_EQ(calls[0].rect, Rect(0, 18, 0, 8));
    EXPECT_EQ(calls[0].alpha, 0u);
    // The first call is the outline itself, already checked, so only the five shadow calls are
    // compared.
    EXPECT_EQ(
        alphasOf(std::vector<DrawCall>(calls.begin() + 1, calls.end())), (std::vector<unsigned>{9, 31, 9, 31, 31}));
    EXPECT_EQ(calls[5].rect, Rect(18, 18, 8, 8));
    for (std::size_t i = 1; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].colour & 0xFFFFFFu, 0u);
}

TEST_F(BordersTest, NothingIsDrawnWithoutAColourOrAStyle)
{
    // A style without a colour draws nothing. Setting the colour afterwards is enough to make the
    // outline appear.
    Borders border(owner, BorderStyle::Outline);
    EXPECT_TRUE(drawBorder(border).empty());
    border.setColor(checked_value<unsigned>(0xFF000000u));
    const std::vector<DrawCall> calls = drawBorder(border);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rect, Rect(0, 99, 0, 99)); // the rectangle a border starts with

    // The colour stays set throughout, so it is the style number alone that keeps the border from
    // drawing.
    for (int style : {0, 6, -1}) {
        border.setStyle(static_cast<BorderStyle>(style));
        EXPECT_TRUE(drawBorder(border).empty()) << style;
    }
}

TEST_F(BordersTest, APaletteColourNameWinsOverTheGivenColourWhenThePaletteHasIt)
{
    canvas->setPaletteColor(String("Edge"), 0xFF00FF00u);
    Borders named(
        owner, BorderStyle::Outline, checked_value<unsigned>(0xFF0000FFu), {}, checked_value<String>(String("Edge")));
    EXPECT_EQ(named.getColor().m_val, 0xFF00FF00u);
    // A colour set directly holds only until the next refresh, which looks the name up again and
    // takes the palette's current value.
    named.setColor(checked_value<unsigned>(0xFF111111u));
    canvas->setPaletteColor(String("Edge"), 0xFF222222u);
    named.refreshColor();
    EXPECT_EQ(named.getColor().m_val, 0xFF222222u);

    Borders unknown(owner, BorderStyle::Outline, checked_value<unsigned>(0xFF0000FFu), {},
        checked_value<String>(String("Missing")));
    // Refreshing must not clear the colour when the palette lacks the name; the given colour
    // remains the fallback.
    unknown.refreshColor();
    EXPECT_EQ(unknown.getColor().m_val, 0xFF0000FFu);
}

TEST_F(BordersTest, TheFirstBorderOfACanvasRegistersTheStyleTypeThere)
{
    Util::PropertySerializer& serializer = *canvas->propertySerializer;
    // Creating the owner window must not register the type, otherwise the check after the first
    // border would prove nothing.
    EXPECT_FALSE(serializer.IsRegistered(String("Border Style")));
    Borders first(owner, BorderStyle::None);
    ASSERT_TRUE(serializer.IsRegistered(String("Border Style")));
    // Names are matched without regard to case, but as a whole: "outline" is found, and "Outlines"
    // below yields an empty value.
    const std::any outline = serializer.Deserialize(String("Border Style"), String("outline"));
    // The pointer form of any_cast returns null on a wrong type, so the test stops here instead of
    // throwing on the next line.
    ASSERT_NE(std::any_cast<BorderStyle>(&outline), nullptr);
    EXPECT_EQ(std::any_cast<BorderStyle>(outline), BorderStyle::Outline);
    EXPECT_FALSE(serializer.Deserialize(String("Border Style"), String("Outlines")).has_value());
    Borders second(owner, BorderStyle::None); // finds the type and leaves it alone
    EXPECT_TRUE(serializer.IsRegistered(String("Border Style")));
}
