/*
 * Supplies GlyphText with one of two embedded glyph strips and the boxes that cut it into glyphs.
 * The constructor passes the same set number to loadStrip() and glyphBoxes(), so picture and boxes
 * belong together. A number without a strip gives a null image and no boxes.
 */
#include "ui/meters/IOPanelGlyphText.h"

#include "ui/draw/DIBits.h"
#include "ui/draw/PNGImage.h"

#include <array>
#include <utility>

namespace UI {

namespace {

using Span = std::pair<int, int>;

// Column spans of the 18 glyphs in each strip. The spans follow the artwork, which is not evenly spaced
// (the 6 and the 7 of the small strip share a column).
constexpr std::array<Span, GlyphText::kGlyphCount> kSmallSpans{
    {{0, 4}, {5, 8}, {15, 19}, {25, 29}, {32, 36}, {40, 44}, {45, 49}, {49, 53}, {60, 64}, {67, 71}, {78, 79}, {80, 84},
        {92, 95}, {96, 97}, {98, 101}, {104, 106}, {107, 109}, {111, 114}}};
constexpr std::array<Span, GlyphText::kGlyphCount> kSmallestSpans{
    {{0, 3}, {4, 6}, {8, 11}, {12, 15}, {16, 19}, {21, 24}, {25, 28}, {29, 32}, {34, 37}, {38, 41}, {43, 44}, {45, 48},
        {49, 51}, {53, 54}, {55, 57}, {58, 60}, {62, 64}, {65, 68}}};
// Row counts of the strips; they must match the artwork just as the column spans do.
constexpr int kSmallRows = 8;
constexpr int kSmallestRows = 6;

std::shared_ptr<DIBits> loadStrip(int glyphSet)
{
    const char* name = IOPanelGlyphText::stripName(glyphSet);
    return name ? loadEmbeddedImage(String(name)) : nullptr;
}

} // namespace

const char* IOPanelGlyphText::stripName(int glyphSet)
{
    switch (glyphSet) {
    case kSmallGlyphs:
        return "UI/png/IOPanelGlyphsSmall.png";
    case kSmallestGlyphs:
        return "UI/png/IOPanelGlyphsSmallest.png";
    default:
        return nullptr;
    }
}

std::vector<Rect> IOPanelGlyphText::glyphBoxes(int glyphSet)
{
    std::vector<Rect> boxes;
    // Must accept the same sets as stripName(), or a strip would be loaded without boxes to cut
    // it.
    if (glyphSet != kSmallGlyphs && glyphSet != kSmallestGlyphs)
        return boxes;
    const auto& spans = glyphSet == kSmallGlyphs ? kSmallSpans : kSmallestSpans;
    // Box edges are inclusive: 8 rows end at row 7, and 6 rows at row 5.
    const int bottom = (glyphSet == kSmallGlyphs ? kSmallRows : kSmallestRows) - 1;
    for (const Span& span : spans)
        boxes.emplace_back(span.first, span.second, 0, bottom);
    return boxes;
}

// Both helpers are static, so they can run before the base class is constructed.
IOPanelGlyphText::IOPanelGlyphText(Frame* frame, Window* parent, String name, const std::vector<unsigned>& colours,
    unsigned colourIndex, int glyphSet, Font* font)
    : GlyphText(frame, parent, std::move(name), loadStrip(glyphSet), glyphBoxes(glyphSet), colours, colourIndex, font)
{
}

} // namespace UI
