/*
 * Fills a canvas's font table from a list of rows plus one monospace font. makeTextFontSpec
 * supplies what the text fonts have in common; setupLoomcraftFonts then adds a row's style flags
 * and face and files the result under the row's DefaultFont value.
 */
#include "ui/product/LoomcraftFonts.h"

#include "ui/core/Canvas.h"
#include "ui/core/EnumPropertyTypes.h"

#include <memory>

namespace UI {

namespace {

const String kTextFamily("Arial");
const String kUnicodeFamily("Arial Unicode MS");
const String kMonospaceFamily("Menlo");

constexpr float kTextWeight = 0.3f;
constexpr float kTextTracking = 0.1f;
constexpr std::uint32_t kSmoothCoverage = 1;
constexpr std::uint32_t kOutlineRenderer = 2;

// The table fills these fields by position, so a new flag belongs at the end. The UnicodeItalic
// row, for example, reads as 13 points, italic, not bold, not underlined, Unicode face.
struct TextFontRow {
    DefaultFont id;
    float pointSize;
    bool italic = false;
    bool bold = false;
    bool underline = false;
    bool unicodeFace = false;
};

// "Large" is as large as "Normal", and "Narrow" is not condensed: layouts were drawn with these fonts.
constexpr TextFontRow kTextFonts[] = {
    {DefaultFont::Normal, 13.0f},
    {DefaultFont::Small, 10.0f},
    {DefaultFont::Smaller, 9.0f},
    {DefaultFont::Tiny, 8.0f},
    {DefaultFont::Large, 13.0f},
    {DefaultFont::Larger, 14.0f},
    {DefaultFont::EvenLarger, 18.0f},
    {DefaultFont::Huge, 21.0f},
    {DefaultFont::SuperHuge, 35.0f},
    {DefaultFont::NormalItalic, 13.0f, true},
    {DefaultFont::NormalBold, 13.0f, false, true},
    {DefaultFont::LargerBold, 14.0f, false, true},
    {DefaultFont::NormalUnderline, 13.0f, false, false, true},
    {DefaultFont::Narrow, 13.0f},
    {DefaultFont::Unicode, 13.0f, false, false, false, true},
    {DefaultFont::UnicodeItalic, 13.0f, true, false, false, true},
};

constexpr float kMonospacePointSize = 14.0f;

} // namespace

// Leaves italic, bold and underline at the record's defaults; setupLoomcraftFonts sets them from
// the row.
FontSpec makeTextFontSpec(float pointSize)
{
    FontSpec spec;
    spec.family = kTextFamily;
    spec.fallbackFamily = kTextFamily;
    spec.size = pointSize;
    spec.weight = kTextWeight;
    spec.slant = 0.0f;
    spec.tracking = kTextTracking;
    spec.stretch = 0.0f;
    spec.useSystemRenderer = 0;
    spec.antialiasMode = kSmoothCoverage;
    spec.rendererKind = kOutlineRenderer;
    spec.forceAutohint = false;
    spec.kerning = true;
    return spec;
}

void setupLoomcraftFonts(Canvas& canvas)
{
    for (const TextFontRow& row : kTextFonts) {
        FontSpec spec = makeTextFontSpec(row.pointSize);
        // Replaces the main family alone; the fallback stays the text family.
        if (row.unicodeFace)
            spec.family = kUnicodeFamily;
        spec.italic = row.italic;
        spec.bold = row.bold;
        spec.underline = row.underline;
        canvas.createFont(static_cast<std::uint32_t>(row.id), spec);
    }
    // The code font: the record's defaults but for its face and size, smooth and without kerning, drawn by
    // the glyph renderer rather than from outlines.
    FontSpec monospace;
    monospace.family = kMonospaceFamily;
    monospace.size = kMonospacePointSize;
    monospace.antialiasMode = kSmoothCoverage;
    monospace.kerning = false;
    // This font is built here and handed over finished, while the rows above pass a spec for the
    // canvas to build from.
    canvas.setFont(static_cast<std::uint32_t>(DefaultFont::Monospace), std::make_shared<Font>(canvas, monospace));
}

} // namespace UI
