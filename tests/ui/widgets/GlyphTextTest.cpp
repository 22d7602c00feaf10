/*
 * Draws a row of glyph cells into a recording context and checks which cells were copied and to
 * which x. The fixture builds artwork with known cell sizes, so a recorded source rectangle can be
 * turned back into a glyph number and expected positions can be computed from widths. The later
 * tests look at the tinted strips themselves, at clicks, and at strips rendered from a font
 * instead of artwork. The last test also writes pictures at scales 1 and 2.
 */
#include "PictureFile.h"
#include "WidgetTestHost.h"

#include "ui/draw/DIBits.h"
#include "ui/draw/Font.h"
#include "ui/widgets/display/GlyphText.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace {

using UI::Rect;

/// Notes every bitmap part drawn and where, and draws it as well.
class BlitRecorder final : public UI::MemoryDrawContext {
public:
    // The name only labels the context; the size is set later through resize, before anything is
    // drawn.
    BlitRecorder()
        : MemoryDrawContext(String("glyph test Memory DrawContext"))
    {
    }
    void drawBitmap(const UI::DIBits& bits, const Rect& source, UI::Point destination, std::uint8_t alpha) override
    {
        // Recorded before the base class draws, so the list keeps the order of the calls.
        blits.push_back({source, destination});
        MemoryDrawContext::drawBitmap(bits, source, destination, alpha);
    }
    struct Blit {
        Rect source;
        UI::Point at;
    };
    std::vector<Blit> blits;
};

/// Glyph k of the artwork is 3 + k % 3 pixels wide and one pixel apart from the next, in a strip 8 high.
struct Artwork {
    // Rectangles take left, right, top, bottom with inclusive edges. Glyph 0 covers x 0 to 2,
    // glyph 1 covers 4 to 7 and glyph 2 covers 9 to 13, so the rectangles differ and glyphAt can
    // tell them apart.
    Artwork()
    {
        int x = 0;
        for (unsigned k = 0; k < UI::GlyphText::kGlyphCount; ++k) {
            const int width = 3 + static_cast<int>(k % 3);
            rects.emplace_back(x, x + width - 1, 0, 7);
            x += width + 1;
        }
        // After the loop x is the sum of the widths plus one spare column per glyph, so the last
        // cell also fits. Opaque white lets a tint come out as exactly the tint colour.
        strip = UI::DIBits::create(UI::Size(x, 8), 0xFFFFFFFFu);
    }
    int width(unsigned glyph) const { return rects[glyph].width(); }
    // Returns -1 when the source is not exactly one whole cell, so a cropped or shifted copy fails
    // the comparison instead of passing as a neighbour.
    int glyphAt(const Rect& source) const
    {
        for (unsigned k = 0; k < rects.size(); ++k)
            if (rects[k] == source)
                return static_cast<int>(k);
        return -1;
    }
    std::shared_ptr<UI::DIBits> strip;
    std::vector<Rect> rects;
};

class GlyphTextTest : public WidgetTest::WidgetHost {
protected:
    // Draws once into a fresh recorder, so results of earlier texts never mix in. Positions are
    // appended to the caller's vector, which therefore has to start empty.
    std::vector<int> drawnGlyphs(UI::GlyphText& text, std::vector<int>* positions = nullptr)
    {
        BlitRecorder context;
        context.resize(UI::Size(120, 20), 1.0f);
        text.draw(context);
        std::vector<int> glyphs;
        for (const auto& blit : context.blits) {
            glyphs.push_back(art.glyphAt(blit.source));
            if (positions)
                positions->push_back(blit.at.x);
        }
        return glyphs;
    }
    UI::GlyphText* makeText(std::vector<unsigned> colours = {0xFFFF0000u, 0xFF00FF00u})
    {
        auto* text
            = new UI::GlyphText(frame.get(), nullptr, String("Readout"), art.strip, art.rects, colours, 0, nullptr);
        // The width has to be set by hand for the centring test; the height stays the one the
        // widget took from the strip.
        text->setRect(0, 0, 101, text->getHeight());
        return text;
    }
    Artwork art;
};

// Digits map to their own number, both decimal separators to 13, and the letters of "Inf" to 10 to
// 12. A space or an unknown letter yields no glyph at all, not an empty cell.
TEST_F(GlyphTextTest, MapsCharactersToGlyphsAndSkipsTheRest)
{
    UI::GlyphText* text = makeText();
    const struct {
        const char* readout;
        std::vector<int> glyphs;
    } cases[] = {
        {"-12.5", {14, 1, 2, 13, 5}},
        {"1,5", {1, 13, 5}},
        {"12 ab", {1, 2}},
        {"-Inf", {14, 10, 11, 12}},
        {"(+3)", {15, 17, 3, 16}},
        {"", {}},
    };
    for (const auto& c : cases) {
        text->setText(String(c.readout));
        EXPECT_EQ(drawnGlyphs(*text), c.glyphs) << c.readout;
    }
}

// The start is (width + 1 - total) / 2 in integers, with a quarter of the sign's width taken off
// when more glyphs follow. For "-Inf" the widths 5, 4, 5 and 3 make 17, so (102 - 17) / 2 = 42,
// less 5 / 4 = 1, gives 41.
TEST_F(GlyphTextTest, CentresTheTextAndHangsALeadingSignLeft)
{
    UI::GlyphText* text = makeText();
    ASSERT_EQ(text->getWidth(), 101);
    const auto total = [&](std::initializer_list<unsigned> glyphs) {
        int sum = 0;
        for (unsigned g : glyphs)
            sum += art.width(g);
        return sum;
    };
    const struct {
        const char* readout;
        int firstX;
    } cases[] = {
        {"12", (102 - total({1, 2})) / 2}, {"-Inf", (102 - total({14, 10, 11, 12})) / 2 - art.width(14) / 4},
        {"+5", (102 - total({17, 5})) / 2 - art.width(17) / 4},
        {"-", (102 - total({14})) / 2}, // a lone sign is centred like any glyph
    };
    for (const auto& c : cases) {
        text->setText(String(c.readout));
        std::vector<int> positions;
        drawnGlyphs(*text, &positions);
        // Must stop the test here, because front() on an empty vector is undefined.
        ASSERT_FALSE(positions.empty()) << c.readout;
        EXPECT_EQ(positions.front(), c.firstX) << c.readout;
        // Each glyph follows the previous one without a gap.
        for (std::size_t i = 1; i < positions.size(); ++i)
            EXPECT_GT(positions[i], positions[i - 1]) << c.readout;
    }
}

TEST_F(GlyphTextTest, TintsOneStripPerColourAndKeepsTheIndexUnlessGiven)
{
    UI::GlyphText* text = makeText({0xFFFF0000u, 0x8000FF00u});
    ASSERT_EQ(text->getGlyphStrips().size(), 2u);
    EXPECT_EQ(text->getGlyphStrips()[0]->row(0)[0], 0xFFFF0000u);
    EXPECT_EQ(text->getGlyphStrips()[1]->row(0)[0], 0x8000FF00u); // the colour's alpha scales the artwork's
    EXPECT_EQ(text->getHeight(), 8);

    text->setText(String("1"), 1u);
    EXPECT_EQ(text->getColourIndex(), 1u);
    text->setText(String("2"));
    EXPECT_EQ(text->getColourIndex(), 1u);
    // Only two strips exist, so index 7 is out of range and falls back to 0 instead of keeping the
    // previous 1.
    text->setText(String("3"), 7u);
    EXPECT_EQ(text->getColourIndex(), 0u);

    // No colours: one transparent strip, which draws nothing visible.
    UI::GlyphText* plain = makeText({});
    ASSERT_EQ(plain->getGlyphStrips().size(), 1u);
    EXPECT_EQ(plain->getGlyphStrips()[0]->row(0)[0] >> 24, 0u);
}

// A press on a text that is not clickable is reported as not taken and raises no signal. Once
// clickable, the double click raises its own signal and does not count as a second mouse down.
TEST_F(GlyphTextTest, ClicksReachTheOwnerOnlyWhenClickable)
{
    UI::GlyphText* text = makeText();
    int downs = 0;
    int doubles = 0;
    text->mouseDownSignal().connect(text, [&] { ++downs; });
    text->doubleClickSignal().connect(text, [&] { ++doubles; });
    EXPECT_FALSE(press(UI::Point(10, 2)));
    release(UI::Point(10, 2));
    EXPECT_EQ(downs, 0);
    text->clickable = true;
    EXPECT_TRUE(press(UI::Point(10, 2)));
    release(UI::Point(10, 2));
    EXPECT_TRUE(text->mouseDoubleClick(UI::Point(10, 2), 0));
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(doubles, 1);
}

// Strips rendered from a font hold only the strip's own colour, at any coverage: the edges of a green
// readout are green, not grey.
TEST_F(GlyphTextTest, FontStripsKeepTheirColourAtTheEdgesAndDrawAtBothScales)
{
    UI::FontSpec spec;
    spec.family = String("Liberation Sans");
    spec.size = 14.0f;
    spec.antialiasMode = 1;
    // The smoothed font belongs to this test and is handed to the widget as a plain pointer, so it
    // has to stay alive while the text is in use.
    auto smooth = std::make_unique<UI::Font>(*canvas, spec);
    UI::Font* font = smooth.get();
    const std::vector<unsigned> colours{0xFF40E080u, 0xFFFF5030u};
    // With no strip and no rectangles the widget renders both from the font. These cells touch,
    // unlike the artwork's, which leave a column between them.
    auto* text = new UI::GlyphText(frame.get(), nullptr, String("Level"), nullptr, {}, colours, 0, font);
    ASSERT_EQ(text->getGlyphStrips().size(), 2u);
    EXPECT_EQ(text->getHeight(), font->getHeight());
    ASSERT_EQ(text->getGlyphRects().size(), UI::GlyphText::kGlyphCount);
    for (unsigned k = 1; k < UI::GlyphText::kGlyphCount; ++k)
        EXPECT_EQ(text->getGlyphRects()[k].left, text->getGlyphRects()[k - 1].right + 1) << k;

    for (std::size_t i = 0; i < colours.size(); ++i) {
        const UI::DIBits& strip = *text->getGlyphStrips()[i];
        EXPECT_TRUE(strip.hasAlpha);
        std::set<unsigned> alphas;
        for (int y = 0; y < strip.height; ++y)
            for (int x = 0; x < strip.width; ++x) {
                const std::uint32_t p = strip.row(y)[x];
                // Untouched pixels are fully zero and carry no colour to compare.
                if (p == 0)
                    continue;
                EXPECT_EQ(p & 0x00FFFFFFu, colours[i] & 0x00FFFFFFu) << x << "," << y;
                alphas.insert(p >> 24);
            }
        EXPECT_TRUE(alphas.count(255)) << "no solid pixel in strip " << i;
        // Three different alphas mean at least two besides the solid 255; a strip without
        // smoothing would not have them.
        EXPECT_GT(alphas.size(), 2u) << "no smooth edge in strip " << i;
    }

    text->setRect(0, 0, 120, text->getHeight());
    for (float scale : {1.0f, 2.0f}) {
        UI::MemoryDrawContext context(String("glyph sheet"));
        context.resize(UI::Size(120, 2 * text->getHeight() + 4), scale);
        text->setText(String("-12.5"), 0u);
        text->draw(context);
        // The second readout goes four pixels below the first, which is why the context is two
        // text heights plus 4 high.
        context.setOrigin(UI::Point(0, text->getHeight() + 4));
        text->setText(String("-Inf"), 1u);
        text->draw(context);
        const auto bits = context.copyToBitmap();
        int lit = 0;
        // Opaque black counts as background, so lit is the number of pixels that either readout
        // changed.
        for (int y = 0; y < bits->height; ++y)
            for (int x = 0; x < bits->width; ++x)
                lit += bits->row(y)[x] != 0xFF000000u;
        EXPECT_GT(lit, 20) << scale;
        WidgetTest::savePicture(*bits, "glyph-text-" + std::to_string(static_cast<int>(scale)));
    }
}

} // namespace
