/*
 * Checks the text widget by driving it directly: sizing to its content, ellipsis cuts, the
 * feathered background, the pre-rendered cache, mouse signals and palette colours. Expected sizes
 * are measured with the fixture's font 0 rather than written as numbers, so the tests do not
 * depend on exact glyph widths. Drawing tests paint the widget alone on black and read colour
 * channels out of the resulting bitmap. The cache tests rely on painting first, because the bitmap
 * they inspect is made by a paint with pre-rendering switched on.
 */
#include "WidgetTestFixture.h"

#include "support/CommandOutput.h"
#include "ui/widgets/display/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using UI::HAlignment;
using UI::Point;
using UI::Text;

class TextTest : public WidgetTest::WidgetFixture {
protected:
    Text* text(const char* content, checked_value<unsigned> color = {}, bool sizeToText = true)
    {
        return new Text(frame.get(), nullptr, String("text"), String(content), {}, UI::Window::DynamicLayout::Internal,
            {}, color, {}, sizeToText);
    }
    // Measured at scale 1, the same units in which getWidth and the ellipsis limits are compared.
    int width(const char* content) { return font().getTextWidth(String(content), 1.0f); }

    static std::uint32_t pixel(const UI::DIBits& bits, int x, int y) { return bits.row(y)[x]; }
    // Shift 16 reads red, 8 green and 0 blue: for 0xC0FF0000 a shift of 16 gives 0xFF, that is
    // 255.
    static int channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFFu); }
};

TEST_F(TextTest, FollowsItsTextKeepingTheEdgeItsAlignmentNames)
{
    auto* empty = text("");
    empty->setRect(10, 10, 37, 5);
    // Sizing an empty text fixes only its height: the width of 37 stays while 5 becomes the font's
    // height. Clearing a text through setText, as with the label further down, does bring the
    // width to 0.
    empty->sizeToText(true);
    EXPECT_EQ(empty->getWidth(), 37);
    EXPECT_EQ(empty->getHeight(), font().getHeight());

    auto* label = text("ab");
    EXPECT_EQ(label->getWidth(), width("ab"));
    label->setText(String());
    EXPECT_EQ(label->getWidth(), 0);

    for (const char* grown : {"a", "WWW", "iiiiiiii", "Tessaly vocal"}) {
        for (HAlignment alignment : {HAlignment::Left, HAlignment::Center, HAlignment::Right}) {
            auto* t = text("mm");
            t->SetValue<HAlignment>(Text::kHAlignmentProperty, alignment);
            t->setRect(100, 20, t->getWidth(), t->getHeight());
            const UI::Rect before = t->getRect();
            t->setText(String(grown));
            const UI::Rect after = t->getRect();
            EXPECT_EQ(after.width(), width(grown));
            EXPECT_EQ(after.top, before.top);
            // Negative when the new text is narrower than "mm", so the cases below cover shrinking
            // as well as growing.
            const int growth = after.width() - before.width();
            switch (alignment) {
            case HAlignment::Left:
                EXPECT_EQ(after.left, before.left) << grown;
                break;
            case HAlignment::Center:
                // Half the growth, rounded toward zero, goes to the left.
                EXPECT_EQ(after.left, before.left - growth / 2) << grown;
                // An odd growth cannot be halved evenly. With a growth of 7, 3 pixels go left and
                // 4 right, so left + right rises by 1; with -7 it falls by 1. An even growth
                // leaves the sum unchanged.
                EXPECT_LE(std::abs((after.left + after.right) - (before.left + before.right)), 1) << grown;
                break;
            case HAlignment::Right:
                EXPECT_EQ(after.right, before.right) << grown;
                break;
            }
            delete t;
        }
    }
}

TEST_F(TextTest, SettingTheShownTextAgainChangesNothing)
{
    auto* t = text("same");
    t->setPreRendered(true);
    paint(*t);
    ASSERT_NE(t->getPreRenderedBitmap(), nullptr);
    t->setRect(3, 4, 200, t->getHeight());
    t->sizeToText(false);
    // Taken after the resize and the sizeToText call, so that a difference found below can only
    // come from setText.
    const UI::Rect rect = t->getRect();
    const auto bitmap = t->getPreRenderedBitmap();
    t->setText(String("same"));
    EXPECT_EQ(t->getRect(), rect);
    EXPECT_EQ(t->getPreRenderedBitmap(), bitmap);
}

TEST_F(TextTest, EllipsisCutsAtCharacterBoundariesToFitAndFillsTheWidth)
{
    auto* t = text("");
    // The samples mix characters of one, two, three and four UTF-8 bytes. Some literals are split
    // in two because a hex escape swallows every hex digit after it: without the split, the "be"
    // of "ber" would be read as part of the escape before it.
    const std::vector<std::string> texts{"Formant shift",
        "Stimme \xC3\xBC"
        "ber Synthese \xC3\xA4\xC3\xB6\xC3\xBC",
        "\xE2\x88\x92"
        "12 dB \xE2\x80\x94 Halle",
        "\xE6\xAD\x8C\xE5\xA3\xB0\xE3\x81\xAE\xE5\x90\x88\xE6\x88\x90\xE5\x99\xA8",
        "a\xF0\x9F\x8E\xA4"
        "b\xF0\x9F\x8E\xB9"
        "c"};
    const std::string ellipsis = Text::kEllipsis.ToStdString();
    const int ellipsisWidth = width(Text::kEllipsis.c_str());
    // Collects all the cuts so that the UTF-8 check at the end needs one call instead of one per
    // cut.
    std::string everything;
    for (const std::string& original : texts) {
        const int full = width(original.c_str());
        // Starts at the ellipsis' own width, since a smaller limit yields an empty string and the
        // search for the ellipsis would fail. The full width is included because a text exactly
        // that wide is still cut.
        for (int limit = ellipsisWidth; limit <= full; limit += 3) {
            for (UI::EllipsisMode mode : {UI::ELLIPSIS_END, UI::ELLIPSIS_MIDDLE, UI::ELLIPSIS_START}) {
                const std::string cut = t->layoutWithEllipsis(String(original), limit, mode).ToStdString();
                everything += cut + "\n";
                const std::string where = original + " @" + std::to_string(limit) + " mode " + std::to_string(mode);
                EXPECT_LE(width(cut.c_str()), limit) << where;
                const std::size_t at = cut.find(ellipsis);
                ASSERT_NE(at, std::string::npos) << where;
                const std::string head = cut.substr(0, at);
                const std::string tail = cut.substr(at + ellipsis.size());
                EXPECT_EQ(original.compare(0, head.size(), head), 0) << where;
                // The size test has to come first: with a tail longer than the original, the
                // unsigned subtraction would wrap and compare would throw.
                EXPECT_TRUE(tail.size() <= original.size()
                    && original.compare(original.size() - tail.size(), tail.size(), tail) == 0)
                    << where;
                EXPECT_LT(head.size() + tail.size(), original.size()) << where;
                if (mode == UI::ELLIPSIS_END) {
                    EXPECT_TRUE(tail.empty()) << where;
                }
                if (mode == UI::ELLIPSIS_START) {
                    EXPECT_TRUE(head.empty()) << where;
                }
                // Nothing longer would have fitted: one more character at the cut is too wide.
                if (mode == UI::ELLIPSIS_END) {
                    // Finds the end of the character after the cut by stepping over continuation
                    // bytes (10xxxxxx). With the head "Stimme " of 7 bytes, next starts at 8,
                    // finds the second byte of a two-byte character there and stops at 9, so
                    // substr takes that character whole.
                    std::size_t next = head.size() + 1;
                    while (next < original.size() && (static_cast<unsigned char>(original[next]) & 0xC0) == 0x80)
                        ++next;
                    EXPECT_GT(width((original.substr(0, next) + ellipsis).c_str()), limit) << where;
                }
            }
        }
    }
    // Another tool's opinion that every result is whole UTF-8.
    EXPECT_TRUE(TestSupport::iconvReadsUtf8(everything, ::testing::TempDir() + "ellipsis.txt"));

    EXPECT_EQ(t->layoutWithEllipsis(String("short"), width("short") + 1, UI::ELLIPSIS_END), "short");
    EXPECT_EQ(t->layoutWithEllipsis(String("short"), ellipsisWidth - 1, UI::ELLIPSIS_END), "");
    // A text exactly as wide as the limit loses its last character.
    EXPECT_EQ(t->layoutWithEllipsis(String("WWWW"), width("WWWW"), UI::ELLIPSIS_END), "WWW" + ellipsis);
}

TEST_F(TextTest, AFeatheredBackgroundRisesInRingsToItsAlpha)
{
    // With no text and no sizing to it, the background is all that gets drawn and the 12 by 12
    // rect stays as set.
    auto* t = text("", {}, false);
    t->setRect(0, 0, 12, 12);
    t->setBackgroundColor(0xC0FF0000u, 3);
    const auto bits = paint(*t);
    // Ring i has alpha round(192 * (i + 0.5) / 3); drawn on black, the red channel shows it.
    for (auto [x, alpha] : {std::pair{0, 32}, {1, 96}, {2, 160}, {3, 192}, {6, 192}})
        EXPECT_NEAR(channel(pixel(*bits, x, 6), 16), alpha, 1) << x;
    EXPECT_EQ(channel(pixel(*bits, 6, 6), 8), 0);
}

TEST_F(TextTest, APreRenderedTextWithShadowMatchesTheDirectDrawing)
{
    // Paints the same red text with a blue shadow either way. The bitmap is held by a shared
    // pointer, so it outlives the widget deleted here.
    auto drawn = [&](bool preRendered, float scale) {
        auto* t = text("Hg shadow", 0xFFFF0000u);
        t->setDropShadow(0xFF0000FFu, Point(2, 2));
        t->setPreRendered(preRendered);
        const auto bits = paint(*t, scale);
        delete t;
        return bits;
    };
    for (float scale : {1.0f, 2.0f}) {
        const auto direct = drawn(false, scale);
        const auto cached = drawn(true, scale);
        // The loops below index both bitmaps by the size of the first, so a mismatch has to stop
        // the test.
        ASSERT_EQ(direct->width, cached->width);
        ASSERT_EQ(direct->height, cached->height);
        // Coverage is rendered white on black for the cache and in the text's own colour directly, so edges
        // differ in strength; what must agree is where the text and where the shadow shows.
        auto kind = [](std::uint32_t p) {
            const int red = channel(p, 16), blue = channel(p, 0);
            // 0 is background or a faint edge, 1 text, 2 shadow. Red 120 with blue 60 gives 1,
            // pure blue gives 2, and red 40 with blue 30 gives 0.
            return std::max(red, blue) <= 48 ? 0 : (red >= blue ? 1 : 2);
        };
        int textPixels = 0, shadowPixels = 0, inked = 0, disagreeing = 0;
        for (int y = 0; y < direct->height; ++y) {
            for (int x = 0; x < direct->width; ++x) {
                const std::uint32_t a = pixel(*direct, x, y), b = pixel(*cached, x, y);
                inked += kind(a) != 0 || kind(b) != 0;
                disagreeing += kind(a) != kind(b);
                // Counts only strongly coloured pixels of the cached picture, so that two blank
                // bitmaps cannot pass as agreeing.
                textPixels += channel(b, 16) > 200 && channel(b, 0) < 40;
                shadowPixels += channel(b, 0) > 150 && channel(b, 16) < 40;
            }
        }
        EXPECT_GT(textPixels, 10) << scale;
        EXPECT_GT(shadowPixels, 10) << scale;
        // Fewer than a tenth of the inked pixels may differ in kind: of 500, 49 are allowed and 50
        // are not.
        EXPECT_LT(disagreeing * 10, inked) << scale;
    }
}

TEST_F(TextTest, TheCachedRenderingGoesStaleWithSizeShadowTextAndColour)
{
    auto* t = text("cached", 0xFFFFFFFFu);
    t->setPreRendered(true);
    // Paints to make sure a bitmap exists, applies the change and returns true if the bitmap is
    // gone. Painting anew on each call keeps the changes below independent of one another.
    auto rebuilt = [&](auto&& change) {
        paint(*t);
        EXPECT_NE(t->getPreRenderedBitmap(), nullptr);
        change();
        return t->getPreRenderedBitmap() == nullptr;
    };
    EXPECT_TRUE(rebuilt([&] { t->setSize(t->getWidth() + 5, t->getHeight()); }));
    // Goes through the property key instead of the setter, which has to drop the bitmap just the
    // same.
    EXPECT_TRUE(rebuilt([&] { t->SetValue<unsigned>(Text::kDropShadowColorProperty, 0xFF000000u); }));
    EXPECT_TRUE(rebuilt([&] { t->setDropShadow({}, Point()); }));
    EXPECT_TRUE(rebuilt([&] { t->setText(String("other")); }));
    EXPECT_TRUE(rebuilt([&] { t->SetValue<unsigned>(String("Color"), 0xFF00FF00u); }));
    EXPECT_TRUE(rebuilt([&] { t->setLocalAlpha(100); }));
    // A move at unchanged size is the one change here that keeps the bitmap.
    EXPECT_FALSE(rebuilt([&] { t->setRect(7, 9, t->getWidth(), t->getHeight()); }));
}

TEST_F(TextTest, ClicksAreReportedOnceEnabledAndRightClicksInFrameCoordinates)
{
    auto* t = text("click");
    t->setRect(100, 40, 30, 12);
    EXPECT_FALSE(t->isEnabled());
    t->setEnabled(true);
    std::vector<std::pair<Point, std::uint32_t>> clicks;
    t->rightClickSignal().connect([&](Point p, std::uint32_t flags) { clicks.emplace_back(p, flags); });
    int ups = 0;
    t->mouseUpSignal().connect([&] { ++ups; });
    EXPECT_TRUE(t->rightMouseDown(Point(5, 3), UI::Frame::ShiftFlag));
    // The press at (5, 3) inside a widget placed at (100, 40) is reported as (105, 43), with the
    // flags passed on.
    EXPECT_EQ(clicks, (std::vector<std::pair<Point, std::uint32_t>>{{Point(105, 43), UI::Frame::ShiftFlag}}));
    // Being enabled is not enough for mouseUp: until mouseUpEnabled is set it returns false and
    // emits nothing, which the final count of 1 confirms.
    EXPECT_FALSE(t->mouseUp(Point(), 0));
    t->mouseUpEnabled = true;
    EXPECT_TRUE(t->mouseUp(Point(), 0));
    EXPECT_EQ(ups, 1);
}

TEST_F(TextTest, APaletteNameColoursTheTextAndAnUnknownOneHidesIt)
{
    // Set before the text is built, which looks the name up. The top byte 0x80 of the colour is
    // expected back as the local alpha.
    canvas->setPaletteColor(String("Readout"), 0x80102030u);
    auto* named = new Text(frame.get(), nullptr, String("named"), String("x"), {}, UI::Window::DynamicLayout::Internal,
        {}, {}, String("Readout"), true);
    EXPECT_EQ(named->getColorProperty(), 0x80102030u);
    EXPECT_EQ(named->getLocalAlpha(), 0x80);
    auto* unknown = new Text(frame.get(), nullptr, String("unknown"), String("x"), {},
        UI::Window::DynamicLayout::Internal, {}, {}, String("Nowhere"), true);
    // An unknown name resolves to colour 0, whose alpha of 0 leaves the text invisible.
    EXPECT_EQ(unknown->getColorProperty(), 0u);
    EXPECT_EQ(unknown->getLocalAlpha(), 0);
}

} // namespace
