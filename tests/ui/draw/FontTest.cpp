/*
 * Draws and measures real text with the glyph, outline and system renderers, and compares the two
 * results. Most checks go through drawnInk, which paints white text on a fresh context and hands
 * the buffer to inkOf for the box of touched pixels. Text widths are in logical units while ink is
 * in buffer pixels, so at scale 2 the ink is about twice the width. A TextTestHost stands behind
 * the fonts and carries the width cache, the text filter and the count of fallback requests that
 * some tests use.
 */
#include "ui/draw/Font.h"

#include "TextTestHost.h"
#include "base/ConfigFile.h"
#include "ui/draw/Bitmap.h"
#include "ui/draw/DIBSection.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/FreeTypeFont.h"
#include "ui/draw/MemoryDrawContext.h"
#include "ui/draw/PNGEncoder.h"
#include "ui/draw/TextHooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using TestSupport::fontSpec;
using TestSupport::TextTestHost;

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

/// Columns and rows that hold ink: any pixel that is no longer black.
struct Ink {
    // The starting values lie outside any buffer, so the first inked pixel replaces all four. With
    // no ink, right stays below left and bottom below top, and both sizes come out as 0.
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    int width() const { return right < left ? 0 : right - left + 1; }
    int height() const { return bottom < top ? 0 : bottom - top + 1; }
};

/// `threshold`: the largest channel value that still counts as background.
Ink inkOf(const UI::MemoryDrawContext& context, unsigned threshold = 0)
{
    // Only the green byte is compared, which suits white text on black; a pure red or blue pixel
    // would not count as ink. Rows are stepped by the stride, which need not equal the width.
    Ink ink;
    const UI::Native::DIBSection& buffer = *context.getDIBSection();
    for (int y = 0; y < buffer.getSize().height; ++y)
        for (int x = 0; x < buffer.getSize().width; ++x)
            if (((buffer.getPixels()[y * buffer.getStride() + x] >> 8) & 0xFFu) > threshold) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

Ink drawnInk(UI::Font& font, const char* text, float scale, unsigned threshold = 0)
{
    UI::MemoryDrawContext context(String("text"));
    context.resize(UI::Size{200, 40}, scale);
    context.drawText(font, UI::Point{4, 4}, String(text), kWhite, 255);
    return inkOf(context, threshold);
}

// Holds the setting that forces the system renderer for as long as the object lives. A font has to
// be constructed inside that scope to be affected, and the destructor removes the key so that
// later tests get their usual renderer.
class ForcedSystemRenderer {
public:
    ForcedSystemRenderer() { settings_.SetBool(String("ForceSystemFontRenderer"), true); }
    ~ForcedSystemRenderer() { settings_.RemoveKey(String("ForceSystemFontRenderer")); }

private:
    Util::ConfigFile settings_{String("com.halvorn")};
};

TEST(FontTest, OutlineFontKeepsItsOwnMetricsWhenFallbackFontsAreMadeOnItsFace)
{
    // The first outline font of a canvas makes the 11-pixel fallback fonts while it sets its size, on the
    // very face it uses; its metrics must still be those of 13 pixels.
    TextTestHost host;
    UI::Font font(host, fontSpec("DejaVu Sans", 13.0f, 2));
    ASSERT_NE(font.getRenderer(), nullptr);
    // Guards the premise: unless fallback fonts were really requested, the metric checks below
    // would pass without testing anything.
    EXPECT_GT(host.fallbackRequests, 0);
    EXPECT_EQ(font.ascent, 13);
    EXPECT_EQ(font.descent, 4);
    EXPECT_EQ(font.height, 18);
}

TEST(FontTest, TrackedOutlineZerosMeasureAndDrawAlike)
{
    TextTestHost host;
    UI::FontSpec spec = fontSpec("DejaVu Sans", 13.0f, 2);
    spec.tracking = 0.1f;
    UI::Font font(host, spec);
    // Nine gaps of 0.1 add only 0.9 pixels. If tracking were rounded up to a whole pixel for each
    // glyph, the text would grow by about 9 and miss the tolerance.
    const int width = font.computeTextWidth(String("0000000000"), 1.0f);
    EXPECT_NEAR(width, 83, 1);
    EXPECT_NEAR(drawnInk(font, "0000000000", 1.0f).width(), width, 2);
}

TEST(FontTest, OutlineParametersShapeTheInk)
{
    TextTestHost host;
    const UI::FontSpec plainSpec = fontSpec("DejaVu Sans", 20.0f, 2);
    UI::Font plain(host, plainSpec);
    // Faint edges moved by a hundredth of a pixel do not count.
    constexpr unsigned kFaint = 32;
    const Ink base = drawnInk(plain, "IIIII", 1.0f, kFaint);
    // The checks below compare against this ink, so a blank drawing has to stop the test here.
    ASSERT_GT(base.width(), 10);

    UI::FontSpec heavySpec = plainSpec;
    heavySpec.weight = 1.5f; // a contour of 1 pixel
    UI::Font heavy(host, heavySpec);
    const Ink heavyInk = drawnInk(heavy, "IIIII", 1.0f, kFaint);
    EXPECT_GE(heavyInk.width(), base.width() + 1) << "thickened sideways";
    EXPECT_EQ(heavyInk.height(), base.height()) << "but not up or down";
    EXPECT_EQ(heavy.computeTextWidth(String("IIIII"), 1.0f), plain.computeTextWidth(String("IIIII"), 1.0f))
        << "weight does not change the advance";

    UI::FontSpec slantedSpec = plainSpec;
    slantedSpec.slant = 0.6f; // tan(0.2) of the height
    UI::Font slanted(host, slantedSpec);
    const Ink slantedInk = drawnInk(slanted, "IIIII", 1.0f, kFaint);
    // The top of a slanted stem moves sideways by tan(0.2), about 0.2, of its height: ink 15 rows
    // high becomes about 3 columns wider.
    EXPECT_NEAR(slantedInk.width() - base.width(), std::tan(0.2) * base.height(), 2.0);

    UI::FontSpec trackedSpec = plainSpec;
    trackedSpec.tracking = 2.0f;
    UI::Font tracked(host, trackedSpec);
    EXPECT_NEAR(tracked.computeTextWidth(String("IIIII"), 1.0f) - plain.computeTextWidth(String("IIIII"), 1.0f), 8, 1)
        << "four gaps of 2 pixels";
}

TEST(FontTest, FallbackGlyphsTakeTheAskingFontsSize)
{
    // Liberation Sans has no snowman, so it comes from the 11-pixel fallback face; at 26 pixels it must be
    // as wide as DejaVu Sans's own at 26 pixels, in glyph and outline fonts alike.
    for (std::uint32_t kind : {0u, 2u}) {
        TextTestHost host;
        UI::Font direct(host, fontSpec("DejaVu Sans", 26.0f, kind));
        UI::Font borrowing(host, fontSpec("Liberation Sans", 26.0f, kind));
        const char* snowman = "\xE2\x98\x83";
        const int wanted = direct.computeTextWidth(String(snowman), 1.0f);
        // Rules out the case where both fonts lack the character and agree on a narrow or zero
        // width.
        EXPECT_GT(wanted, 15) << kind;
        // A glyph left at the fallback's 11 pixels would be only 11/26 as wide as wanted, far
        // outside the tolerance of 1.
        EXPECT_NEAR(borrowing.computeTextWidth(String(snowman), 1.0f), wanted, 1) << kind;
        EXPECT_NEAR(drawnInk(borrowing, snowman, 1.0f).width(), drawnInk(direct, snowman, 1.0f).width(), 1) << kind;
    }
}

TEST(FontTest, WidthsStayLogicalAtScaleTwoAndInkDoubles)
{
    struct Case {
        const char* name;
        std::uint32_t rendererKind;
        bool system;
    };
    for (const Case c : {Case{"glyphs", 0, false}, Case{"outlines", 2, false}, Case{"system", 0, true}}) {
        TextTestHost host;
        UI::FontSpec spec = fontSpec("Liberation Sans", 14.0f, c.rendererKind);
        spec.useSystemRenderer = c.system ? 1 : 0;
        UI::Font font(host, spec);
        // A null renderer is how a font shows that it uses the system path, so this confirms that
        // the case tests the renderer it names.
        EXPECT_EQ(font.getRenderer() == nullptr, c.system) << c.name;
        const String text("Hamburgefonstiv");
        const int atOne = font.computeTextWidth(text, 1.0f);
        EXPECT_GT(atOne, 80) << c.name;
        // Hinting and rounding may differ between the scales, so the logical width is allowed to
        // move by 2 but must not double.
        EXPECT_NEAR(font.computeTextWidth(text, 2.0f), atOne, 2) << c.name;

        const Ink one = drawnInk(font, "Hamburgefonstiv", 1.0f);
        const Ink two = drawnInk(font, "Hamburgefonstiv", 2.0f);
        EXPECT_NEAR(one.width(), atOne, 3) << c.name;
        EXPECT_NEAR(two.width(), 2 * one.width(), 4) << c.name;
        EXPECT_NEAR(two.height(), 2 * one.height(), 3) << c.name;
    }
}

TEST(FontTest, SystemRendererServesWhenForcedOrWhenNoFileIsFound)
{
    TextTestHost host;
    {
        // Declared before the font, so the key is set while the font chooses its renderer and is
        // removed only after the font is gone.
        ForcedSystemRenderer forced;
        UI::Font font(host, fontSpec("DejaVu Sans", 13.0f, 2));
        EXPECT_EQ(font.getRenderer(), nullptr);
        EXPECT_NE(font.getNativeFont(), nullptr);
        // Unhinted design metrics: ascender 0.928, descender 0.236, line 1.164 of the em.
        EXPECT_EQ(font.ascent, static_cast<int>(std::ceil(0.928 * 13)));
        EXPECT_EQ(font.descent, static_cast<int>(std::ceil(0.236 * 13)));
        // Each metric is rounded up on its own: 12.064 gives 13, 3.068 gives 4 and 15.132 gives
        // 16, so the height is not the sum of the other two.
        EXPECT_EQ(font.height, static_cast<int>(std::ceil(1.164 * 13)));
    }
    // The same spec, built once the key is gone, gets its own renderer again.
    UI::Font plain(host, fontSpec("DejaVu Sans", 13.0f, 2));
    EXPECT_NE(plain.getRenderer(), nullptr);
}

TEST(FontTest, SystemRendererWidensUnsmoothedWs)
{
    TextTestHost host;
    UI::FontSpec spec = fontSpec("DejaVu Sans", 13.0f, 0, 0);
    spec.useSystemRenderer = 1;
    UI::Font mono(host, spec);
    spec.antialiasMode = 1;
    UI::Font smooth(host, spec);
    for (const char* text : {"WaW", "aw", "Wa", "aa"}) {
        // One extra pixel is expected for a W or w at the start and another for one at the end:
        // "WaW" gives 2, "aw" and "Wa" give 1, "aa" gives 0.
        const int extra = (text[0] == 'W' || text[0] == 'w')
            + (text[std::strlen(text) - 1] == 'w' || text[std::strlen(text) - 1] == 'W');
        EXPECT_EQ(mono.computeTextWidth(String(text), 1.0f), smooth.computeTextWidth(String(text), 1.0f) + extra)
            << text;
    }
}

TEST(FontTest, EmptyTextMeasuresZeroAndDrawsNothing)
{
    TextTestHost host;
    for (std::uint32_t kind : {0u, 2u}) {
        UI::Font font(host, fontSpec("DejaVu Sans", 13.0f, kind));
        EXPECT_EQ(font.computeTextWidth(String(""), 1.0f), 0);
        EXPECT_EQ(drawnInk(font, "", 1.0f).width(), 0);
    }
}

TEST(FontTest, ElisionKeepsCharactersWholeAndFits)
{
    TextTestHost host;
    UI::Font font(host, fontSpec("DejaVu Sans Mono", 12.0f, 0));
    // In a monospaced font one cell measures any character, so the limits below can be written as
    // numbers of cells.
    const int cell = font.computeTextWidth(String("a"), 1.0f);
    ASSERT_GT(cell, 3);
    const String text("abcdefghij");
    const int whole = font.computeTextWidth(text, 1.0f);

    checked_value<String> unset;
    EXPECT_EQ(font.elideText(text, whole + 1, 0, unset), text);
    EXPECT_EQ(unset.Value(), std::string_view("")) << "untouched while the text fits";
    // Text is left whole only when it is narrower than the limit; at equal width it is already
    // cut. The call also fills the unset marker with three dots, which the next line reads back.
    EXPECT_NE(font.elideText(text, whole, 0, unset), text) << "exactly as wide is elided";
    EXPECT_EQ(unset.Value(), std::string_view("..."));

    checked_value<String> wide(String("........"));
    // Eight dots need about eight cells and only three are available. When the marker itself does
    // not fit, the result is empty rather than a cut marker.
    EXPECT_EQ(font.elideText(text, 3 * cell, 0, wide), std::string_view(""));

    for (int mode : {0, 1}) {
        // The limit starts at the width of the dots and stays below that of the whole text, so
        // there is always room for the marker and always something to cut.
        for (int maxWidth = font.computeTextWidth(String("..."), 1.0f); maxWidth < whole; maxWidth += 3) {
            checked_value<String> dots;
            const String elided = font.elideText(text, maxWidth, mode, dots);
            EXPECT_LE(font.computeTextWidth(elided, 1.0f), maxWidth) << mode << " " << maxWidth;
            const std::string s = elided.ToStdString();
            const std::size_t at = s.find("...");
            ASSERT_NE(at, std::string::npos);
            const std::string head = s.substr(0, at), tail = s.substr(at + 3);
            // Searching backwards from position 0 can match only at the start, so this tests that
            // head is a prefix of the text.
            EXPECT_EQ(text.ToStdString().rfind(head, 0), 0u);
            if (mode == 1) {
                // Mode 1 cuts from the middle and gives an odd character to the head; mode 0 cuts
                // from the end and leaves no tail.
                EXPECT_TRUE(tail.size() == head.size() || tail.size() + 1 == head.size()) << s;
                // The text has 10 characters, so a tail of 3 must equal what starts at position 7,
                // "hij".
                EXPECT_EQ(text.ToStdString().substr(10 - tail.size()), tail);
            } else {
                EXPECT_TRUE(tail.empty());
            }
        }
    }

    // Two-byte characters: no cut falls inside one.
    const String accented("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
    for (int mode : {0, 1}) {
        checked_value<String> dots;
        const String elided = font.elideText(accented, 6 * cell, mode, dots);
        const std::string s = elided.ToStdString();
        const std::size_t at = s.find("...");
        ASSERT_NE(at, std::string::npos);
        // Even byte counts on both sides of the dots mean whole characters. With two kept before
        // and one after, s has 4 + 3 + 2 = 9 bytes, the dots start at 4 and the tail is 9 - 4 - 3
        // = 2.
        EXPECT_EQ(at % 2, 0u);
        EXPECT_EQ((s.size() - at - 3) % 2, 0u);
        EXPECT_LE(font.computeTextWidth(elided, 1.0f), 6 * cell);
    }
}

TEST(FontTest, CachedWidthsEqualMeasuredOnesAndAFilterBypassesTheCache)
{
    TextTestHost host;
    host.widthCache = std::make_unique<UI::StringWidthCache>(&host);
    UI::Font font(host, fontSpec("DejaVu Sans", 13.0f, 0));
    for (float scale : {1.0f, 2.0f}) {
        const int measured = font.computeTextWidth(String("Level"), scale);
        // The first call stores the width and the second finds it, so two scales with two calls
        // each leave two entries, both under one font file.
        EXPECT_EQ(font.getTextWidth(String("Level"), scale), measured);
        EXPECT_EQ(font.getTextWidth(String("Level"), scale), measured);
    }
    EXPECT_EQ(host.widthCache->entryCount(), 2u);
    EXPECT_EQ(host.widthCache->fontFileCount(), 1u);

    host.filter = [](const String& text) { return text + String("!!"); };
    // The filter lengthens the text before it is measured. The unchanged entry count below shows
    // that such a width is not stored, so it cannot be returned after the filter changes.
    EXPECT_EQ(font.getTextWidth(String("Other"), 1.0f), font.computeTextWidth(String("Other"), 1.0f));
    EXPECT_EQ(host.widthCache->entryCount(), 2u);
}

TEST(FontTest, DrawnTextIsReportedAndMarkedOnRequest)
{
    TextTestHost host;
    UI::Font font(host, fontSpec("DejaVu Sans", 13.0f, 0));
    struct Seen {
        std::string text;
        int calls = 0;
    } seen;
    UI::TextHooks::setObserver(
        [](void* context, int kind, unsigned length, const char* text) {
            auto* s = static_cast<Seen*>(context);
            // The length is passed separately, so the text is copied by length and not up to a
            // terminator. Only reports of kind 0 are counted.
            s->text.assign(text, length);
            s->calls += kind == 0;
        },
        &seen);
    bool mark = true;
    UI::TextHooks::setMarkTextQuery([&mark] { return mark; });

    UI::MemoryDrawContext context(String("hooks"));
    context.resize(UI::Size{100, 30}, 2.0f);
    context.setOrigin(UI::Point{5, 3});
    context.drawText(font, UI::Point{2, 2}, String("Mark"), kWhite, 255);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.text, "Mark");
    EXPECT_EQ(context.getOrigin(), (UI::Point{5, 3})) << "the painter's origin is kept";
    // Origin (5, 3) plus text position (2, 2) is logical (7, 5); at scale 2 that is column 14 of
    // row 10 in the buffer.
    const std::uint32_t marked
        = context.getDIBSection()->getPixels()[(3 + 2) * 2 * context.getDIBSection()->getStride() + (5 + 2) * 2];
    // The mask leaves out red: alpha must be full and green and blue zero, while the next check
    // asks for a visible amount of red. White text at this spot would fail here.
    EXPECT_EQ(marked & 0xFF00FFFFu, 0xFF000000u);
    EXPECT_GE((marked >> 16) & 0xFF, 50u);

    context.drawText(font, UI::Point{2, 2}, String(""), kWhite, 255);
    EXPECT_EQ(seen.calls, 1) << "nothing drawn, nothing reported";
    // The hooks are static and hold a pointer to seen and a reference to mark, both local to this
    // test. They must be cleared before it returns, or the next text drawn would reach dead
    // variables.
    UI::TextHooks::setObserver(nullptr, nullptr);
    UI::TextHooks::setMarkTextQuery({});
}

TEST(FontTest, AlignedTextIsCentredInItsRectangle)
{
    TextTestHost host;
    UI::Font font(host, fontSpec("DejaVu Sans", 13.0f, 0));
    for (float scale : {1.0f, 2.0f}) {
        UI::MemoryDrawContext context(String("aligned"));
        context.resize(UI::Size{120, 40}, scale);
        context.setOrigin(UI::Point{10, 0});
        context.drawTextAligned(font, UI::Rect{0, 99, 0, 39}, UI::Point{0, 0}, String("Mid"), kWhite, 255, 1, 1);
        const Ink ink = inkOf(context);
        // Ink is in buffer pixels, so dividing by the scale gives logical units. The rectangle
        // runs from 0 to 99, its centre is 49.5, and the origin moves that to 59.5.
        const float centre = (ink.left + ink.right) / 2.0f / scale;
        EXPECT_NEAR(centre, 10 + 49.5f, 2.0f) << scale;
        // "Mid" has no descender, so its ink need not sit exactly in the middle of its line; hence
        // the wider tolerance.
        EXPECT_NEAR((ink.top + ink.bottom) / 2.0f / scale, 20.0f, 3.0f) << scale;
    }
}

// Renders a sample of every renderer at scales 1 and 2 into PNG files, kept in TESSALY_SAMPLE_FOLDER when
// that is set, for looking at.
TEST(FontTest, SampleSheetsEncode)
{
    TextTestHost host;
    UI::FontSpec outline = fontSpec("Liberation Sans", 13.0f, 2);
    outline.weight = 0.3f;
    UI::FontSpec system = fontSpec("Liberation Sans", 13.0f, 0);
    system.useSystemRenderer = 1;
    UI::FontSpec underlined = fontSpec("DejaVu Sans", 12.0f, 0);
    underlined.underline = true;
    UI::Font fonts[] = {{host, fontSpec("Liberation Sans", 13.0f, 0)}, {host, outline}, {host, system},
        {host, underlined}, {host, fontSpec("DejaVu Sans Mono", 11.0f, 0, 0)}};
    for (float scale : {1.0f, 2.0f}) {
        UI::MemoryDrawContext context(String("sheet"));
        context.resize(UI::Size{260, 120}, scale);
        // Gives the lower half a light background, so that dark text on light can be judged as
        // well as light on dark.
        context.drawRect(UI::Rect{0, 259, 60, 119}, 1, 0xFFE0E0E0u, 255);
        int y = 2;
        for (UI::Font& font : fonts) {
            // Lines start at 2, 24, 46, 68 and 90, so the first three are white on black and the
            // last two dark on the grey area.
            const std::uint32_t colour = y < 60 ? kWhite : 0xFF202020u;
            context.drawText(font, UI::Point{4, y}, String("Tessaly 0123 \xE2\x98\x83 Wave"), colour, 255);
            y += 22;
        }
        const auto bits = context.copyToBitmap();
        UI::Bmp::Bitmap planes(static_cast<unsigned>(bits->width), static_cast<unsigned>(bits->height));
        for (int y = 0; y < bits->height; ++y)
            for (int x = 0; x < bits->width; ++x) {
                const std::uint32_t p = bits->row(y)[x];
                // The bitmap keeps one float plane per colour with values from 0 to 255; alpha is
                // dropped.
                planes.redRows[y][x] = static_cast<float>((p >> 16) & 0xFF);
                planes.greenRows[y][x] = static_cast<float>((p >> 8) & 0xFF);
                planes.blueRows[y][x] = static_cast<float>(p & 0xFF);
            }
        const char* keep = std::getenv("TESSALY_SAMPLE_FOLDER");
        const std::string folder = keep ? std::string(keep) + "/" : ::testing::TempDir();
        const std::string path = folder + "text-sheet-" + std::to_string(int(scale)) + ".png";
        // Only the encoder's result is checked. The pictures are not compared with anything, so a
        // change in looks does not fail the test.
        EXPECT_EQ(UI::encodePNG(String(path), planes, false, false, nullptr, nullptr, {}), UI::kPNGWritten) << path;
    }
}

} // namespace
