#include "ui/widgets/display/GlyphText.h"

#include "ui/core/Frame.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/Font.h"
#include "ui/draw/MemoryDrawContext.h"

#include <algorithm>
#include <array>

namespace UI {

namespace {

// What each glyph of a strip shows; the minus is the typographic one, as wide as the plus.
const std::array<const char*, GlyphText::kGlyphCount> kGlyphStrings{
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "I", "n", "f", ".", "\xE2\x88\x92", "(", ")", "+"};

constexpr std::uint32_t kOpaqueWhite = 0xFFFFFFFFu;

std::uint32_t alphaOf(std::uint32_t argb) { return argb >> 24; }

/// The colour at a coverage of the rendered glyph: its own red, green and blue, and its alpha scaled by the
/// coverage, so that edges keep the strip's colour and a transparent colour gives a transparent strip.
std::uint32_t colourAtCoverage(std::uint32_t colour, std::uint32_t coverage)
{
    if (coverage == 0)
        return 0;
    const std::uint32_t alpha = (coverage * alphaOf(colour) + 127) / 255;
    return (alpha << 24) | (colour & 0x00FFFFFFu);
}

/// How much of a pixel the white text covered. The scratch context starts transparent black; a renderer
/// that composites keeps the colour white and writes coverage into alpha, one that blends opaquely writes
/// grey at full alpha. Either way the larger of the two readings is the coverage.
std::uint32_t coverageOf(std::uint32_t pixel)
{
    const std::uint32_t alpha = alphaOf(pixel);
    if (alpha == 0)
        return 0;
    const std::uint32_t grey = std::max({(pixel >> 16) & 0xFFu, (pixel >> 8) & 0xFFu, pixel & 0xFFu});
    return alpha == 255 ? grey : alpha;
}

} // namespace

GlyphText::GlyphText(Frame* frame, Window* parent, String name, const std::shared_ptr<DIBits>& glyphStrip,
    const std::vector<Rect>& glyphRects, const std::vector<unsigned>& colours, unsigned colourIndex, Font* font)
    : Window(frame, parent, std::move(name))
    , glyphRects_(glyphRects)
    , colours_(colours)
    , colourIndex_(colourIndex)
{
    if (colours_.empty())
        colours_.push_back(0);
    if (colourIndex_ >= colours_.size())
        colourIndex_ = 0;

    if (glyphStrip) {
        for (const unsigned colour : colours_)
            glyphStrips_.push_back(std::make_shared<DIBits>(glyphStrip->tintedCopy(colour, true)));
    } else if (font) {
        renderStripsFromFont(*font);
    }
    if (!glyphStrips_.empty())
        setHeight(glyphStrips_.front()->height);
}

void GlyphText::renderStripsFromFont(Font& font)
{
    const int height = std::max(font.getHeight(), 1);
    const float scale = getFrame() ? getFrame()->getScaleFactor() : 1.0f;

    std::array<int, kGlyphCount> widths{};
    int widest = height;
    for (unsigned glyph = 0; glyph < kGlyphCount; ++glyph) {
        widths[glyph] = std::max(font.getTextWidth(String(kGlyphStrings[glyph]), scale), 0);
        widest = std::max(widest, widths[glyph]);
    }

    // One scratch context for every glyph, wide enough for the widest of them.
    MemoryDrawContext scratch{String("Temp")};
    scratch.resize(Size(widest, height), 1.0f);
    const int stripWidth = 36 * height;
    for (std::size_t i = 0; i < colours_.size(); ++i) {
        auto strip = DIBits::create(Size(stripWidth, height), 0u);
        strip->hasAlpha = true;
        glyphStrips_.push_back(std::move(strip));
    }

    glyphRects_.assign(kGlyphCount, Rect());
    int x = 0;
    for (unsigned glyph = 0; glyph < kGlyphCount; ++glyph) {
        scratch.clear();
        scratch.setClip(Rect(0, widest - 1, 0, height - 1));
        scratch.drawText(font, Point(0, 0), String(kGlyphStrings[glyph]), kOpaqueWhite, 255);
        const std::shared_ptr<DIBits> pixels = scratch.copyToBitmap();
        const int width = widths[glyph];
        for (std::size_t i = 0; i < colours_.size(); ++i) {
            DIBits& strip = *glyphStrips_[i];
            for (int row = 0; row < height && row < pixels->height; ++row) {
                const std::uint32_t* from = pixels->row(row);
                std::uint32_t* to = strip.row(row);
                for (int column = 0; column < width && column < pixels->width && x + column < strip.width; ++column)
                    to[x + column] = colourAtCoverage(colours_[i], coverageOf(from[column]));
            }
        }
        glyphRects_[glyph] = Rect(x, x + width, 0, height - 1);
        x += width + 1;
    }
}

int GlyphText::glyphIndexOf(char character)
{
    if (character >= '0' && character <= '9')
        return character - '0';
    switch (character) {
    case 'I':
        return 10;
    case 'n':
        return 11;
    case 'f':
        return 12;
    case '.':
    case ',':
        return 13;
    case '-':
        return static_cast<int>(kMinusGlyph);
    case '(':
        return 15;
    case ')':
        return 16;
    case '+':
        return static_cast<int>(kPlusGlyph);
    default:
        return -1;
    }
}

int GlyphText::glyphWidth(unsigned glyph) const { return glyph < glyphRects_.size() ? glyphRects_[glyph].width() : 0; }

void GlyphText::setText(const String& text, checked_value<unsigned> colourIndex)
{
    text_ = text;
    if (colourIndex.IsValid())
        colourIndex_ = colourIndex.Value();
    if (colourIndex_ >= glyphStrips_.size())
        colourIndex_ = 0;
    invalidate();
}

void GlyphText::draw(DrawContext& context)
{
    if (glyphStrips_.empty() || text_.IsEmpty())
        return;
    const DIBits& strip = *glyphStrips_[std::min<std::size_t>(colourIndex_, glyphStrips_.size() - 1)];
    const char* const bytes = text_.c_str();
    const std::size_t length = text_.Length();

    int total = 0;
    for (std::size_t i = 0; i < length; ++i)
        if (const int glyph = glyphIndexOf(bytes[i]); glyph >= 0)
            total += glyphWidth(static_cast<unsigned>(glyph));
    const int width = getWidth();
    int x = total > 0 ? (width + 1 - total) / 2 : width / 2;
    // A leading sign hangs a little to the left, so that the digits stay centred.
    if (length >= 2 && (bytes[0] == '-' || bytes[0] == '+'))
        x -= glyphWidth(bytes[0] == '-' ? kMinusGlyph : kPlusGlyph) / 4;

    for (std::size_t i = 0; i < length; ++i) {
        const int glyph = glyphIndexOf(bytes[i]);
        if (glyph < 0 || static_cast<unsigned>(glyph) >= glyphRects_.size())
            continue;
        context.drawBitmap(strip, glyphRects_[static_cast<unsigned>(glyph)], Point(x, 0), 255);
        x += glyphWidth(static_cast<unsigned>(glyph));
    }
}

bool GlyphText::mouseDown(Point, std::uint32_t)
{
    if (!clickable)
        return false;
    mouseDown_.emit();
    return true;
}

bool GlyphText::mouseDoubleClick(Point, std::uint32_t)
{
    if (!clickable)
        return false;
    doubleClick_.emit();
    return true;
}

} // namespace UI
