// The system renderer's half of `Font`: text measured and drawn straight from the system font's file,
// for fonts that the glyph renderers cannot serve or that ask for it.

#include "ui/draw/SystemTextRenderer.h"
#include "ui/draw/DIBSection.h"
#include "ui/draw/FaceSize.h"
#include "ui/draw/Font.h"
#include "ui/draw/FreeTypeFont.h"
#include "ui/draw/FreeTypeFontFaceCache.h"
#include "ui/draw/SystemFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H

#include <algorithm>
#include <cmath>

namespace UI {

namespace {

// Rounds to the nearest whole number with halves going away from zero: 2.5 gives 3 and -2.5 gives
// -3. The cast alone cuts towards zero, so the half is added on the side of the sign.
int roundAway(double value) { return static_cast<int>(value >= 0.0 ? value + 0.5 : value - 0.5); }

bool isW(char c) { return c == 'W' || c == 'w'; }

} // namespace

namespace {

// Measuring and drawing both ask this with the same arguments, so the width and the rendering mode
// agree. Only antialias mode 1 smooths, and there a lone "+" stays unsmoothed while "+1" is
// smoothed.
bool isSmoothed(const FontSpec& spec, const String& text, const char* unsmoothed)
{
    if (spec.antialiasMode != 1)
        return false;
    if (text.Length() == 1)
        for (const char* c = unsmoothed; *c; ++c)
            if (text.c_str()[0] == *c)
                return false;
    return true;
}

// Puts the renderer's size object on the face at a pixel size.
bool useSize(FT_Size size, FT_Face face, double pixelSize)
{
    // The size stays null when the face or the size object could not be made; callers then measure
    // 0 or draw no text.
    if (!size)
        return false;
    // FreeType takes sizes in 1/64 units: 12.5 pixels become 800. At 72 dpi a point is a pixel, so
    // the value needs no other conversion.
    return FaceSize::useCharSize(face, size, std::lround(pixelSize * 64.0), 72);
}

// The typographic width of the text at a pixel size: unhinted advances and kerning, as the system lays
// text out.
double layoutWidth(FT_Size size, FT_Face face, const unsigned short* text, double pixelSize)
{
    if (!useSize(size, face, pixelSize))
        return 0.0;
    double width = 0.0;
    FT_UInt previous = 0;
    for (std::size_t i = 0; text[i] != 0; ++i) {
        const FT_UInt index = FT_Get_Char_Index(face, text[i]);
        // Index 0 is the glyph for characters the face does not map. It still takes up its advance
        // below, but is kerned with neither neighbour.
        if (previous != 0 && index != 0 && FT_HAS_KERNING(face)) {
            FT_Vector delta{0, 0};
            if (FT_Get_Kerning(face, previous, index, FT_KERNING_UNFITTED, &delta) == 0)
                width += static_cast<double>(delta.x) / 64.0;
        }
        // linearHoriAdvance is in 1/65536 pixel, unlike the kerning's 1/64. A glyph that fails to
        // load adds no width.
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING) == 0)
            width += static_cast<double>(face->glyph->linearHoriAdvance) / 65536.0;
        previous = index;
    }
    return width;
}

} // namespace

// The size object belongs to the face, so it has to go while the face is still held. The
// destructor body runs before the members are destroyed, which guarantees that order.
Font::SystemRenderer::~SystemRenderer()
{
    if (size && face)
        face->with([this](FT_Face) { FT_Done_Size(size); });
}

// Each early return leaves a state the other methods accept: without a font or a face the text
// measures 0 and nothing is drawn. The font metrics are then left as they were.
void Font::initSystemFont()
{
    systemFont_ = makeSystemFont(spec_);
    if (!systemFont_)
        return;
    system_ = std::make_unique<SystemRenderer>();
    system_->face = host_.getFontFaceCache().getFace(systemFont_->filePath, systemFont_->faceIndex);
    if (!system_->face)
        return;
    FaceHolder::Access face(*system_->face);
    if (FT_New_Size(*face, &system_->size) != 0) {
        // The destructor and useSize both test this pointer, so a failed creation has to leave it
        // null.
        system_->size = nullptr;
        return;
    }
    // The design metrics at the description's size, as the system reports a font's ascender, descender and
    // leading; unhinted, so they do not depend on the scale.
    const FT_Face f = *face;
    if (f->units_per_EM == 0)
        return;
    // Scales design units to pixels. With 2048 units per em at size 12, an ascender of 1854 is
    // 10.86 and gives ascent 11; a descender of -434 is -2.54 and gives descent 3, FreeType
    // counting it negative below the baseline.
    const double perUnit = static_cast<double>(spec_.size) / f->units_per_EM;
    const double up = f->ascender * perUnit;
    const double down = f->descender * perUnit;
    const double leading = f->height * perUnit - (up - down);
    // Kept unrounded, because drawing multiplies it by the buffer's scale before rounding.
    system_->ascender = up;
    ascent = roundAway(std::ceil(up));
    descent = roundAway(std::ceil(-down));
    height = roundAway(std::ceil(leading + up - down));
}

// The logical width, taken at the description's size whatever the buffer's scale, and rounded up
// to whole pixels.
int Font::systemTextWidth(const String& text)
{
    if (text.IsEmpty() || !system_ || !system_->face)
        return 0;
    const String::UnicodeBuffer units = text.Unicode();
    if (!units)
        return 0;
    FaceHolder::Access face(*system_->face);
    int width = static_cast<int>(std::ceil(layoutWidth(system_->size, *face, units.get(), spec_.size)));
    if (isSmoothed(spec_, text, system_->unsmoothed))
        return width;
    // Unsmoothed text gets a spare pixel for a W at either end. A lone "W" passes both tests and
    // gets two. Drawing moves its pen right by the first of these.
    if (isW(text.c_str()[0]))
        ++width;
    if (isW(text.c_str()[text.Length() - 1]))
        ++width;
    return width;
}

Rect Font::systemDrawText(Point devicePoint, const String& text, std::uint32_t colour, std::uint8_t alpha,
    const Rect& deviceClip, Native::DIBSection& buffer, int horizontalAlignment, int verticalAlignment,
    const Rect& deviceAlignmentRect)
{
    const Rect nothing{0, -1, 0, -1};
    if (text.IsEmpty() || !system_ || !system_->face || !buffer.getPixels())
        return nothing;
    const String::UnicodeBuffer units = text.Unicode();
    if (!units)
        return nothing;

    // Drawn at the description's size times the buffer's scale, so a scale-2 buffer shows the same layout at twice
    // the pixels; the logical width stays that of the description's size.
    const float scale = buffer.getScaleFactor();
    const double pixelSize = static_cast<double>(spec_.size) * scale;
    const bool smoothed = isSmoothed(spec_, text, system_->unsmoothed);
    // Scaled from the whole logical width, so layout does not change with the scale: 33 at scale
    // 1.5 becomes 49.5 and then 50.
    const int textWidth = roundAway(systemTextWidth(text) * scale);
    const int lineHeight = roundAway(height * scale);
    const Rect box
        = placeTextBox(textWidth, lineHeight, devicePoint, horizontalAlignment, verticalAlignment, deviceAlignmentRect);
    const Size bufferSize = buffer.getSize();
    // Rectangles are left, right, top, bottom with inclusive edges, hence the minus one. The pixel
    // writes below rely on this intersection to stay inside the buffer.
    const Rect visible = Rect::intersect(deviceClip, Rect{0, bufferSize.width - 1, 0, bufferSize.height - 1});
    if (visible.isEmpty())
        return nothing;

    FaceHolder::Access access(*system_->face);
    const FT_Face face = *access;
    // Measuring the width above left the shared size object at the description's size, so the
    // scaled size must be set again before glyphs are loaded.
    if (!useSize(system_->size, face, pixelSize))
        return nothing;
    const double extraX = (!smoothed && isW(text.c_str()[0])) ? scale : 0.0;
    double penX = box.left + extraX;
    // Uses the exact ascender: 10.4 at scale 2 puts the baseline 21 pixels down, where the rounded
    // ascent of 11 would put it at 22.
    const int baseline = box.top + roundAway(system_->ascender * scale);
    const FT_Int32 loadFlags = smoothed ? FT_LOAD_DEFAULT : (FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME);
    const FT_Render_Mode renderMode = smoothed ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO;
    std::uint32_t* pixels = buffer.getPixels();
    const int stride = buffer.getStride();
    FT_UInt previous = 0;

    for (std::size_t i = 0; units[i] != 0; ++i) {
        const FT_UInt index = FT_Get_Char_Index(face, units[i]);
        if (previous != 0 && index != 0 && FT_HAS_KERNING(face)) {
            FT_Vector delta{0, 0};
            if (FT_Get_Kerning(face, previous, index, FT_KERNING_UNFITTED, &delta) == 0)
                penX += static_cast<double>(delta.x) / 64.0;
        }
        previous = index;
        // A glyph that cannot be loaded or rendered is skipped without moving the pen, though it
        // has already become the left partner for the next kerning pair.
        if (FT_Load_Glyph(face, index, loadFlags) != 0 || FT_Render_Glyph(face->glyph, renderMode) != 0)
            continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        // The pen stays fractional and is rounded afresh for each glyph, so rounding errors do not
        // add up along the line.
        const int left = roundAway(penX) + slot->bitmap_left;
        const int top = baseline - slot->bitmap_top;
        for (unsigned r = 0; r < bitmap.rows; ++r) {
            const int y = top + static_cast<int>(r);
            if (y < visible.top || y > visible.bottom)
                continue;
            const unsigned char* source = bitmap.buffer + static_cast<std::ptrdiff_t>(r) * bitmap.pitch;
            std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
            for (unsigned c = 0; c < bitmap.width; ++c) {
                const int x = left + static_cast<int>(c);
                if (x < visible.left || x > visible.right)
                    continue;
                // Monochrome bitmaps pack eight pixels to a byte, leftmost in the highest bit:
                // column 10 is byte 1 under mask 0x20.
                const unsigned coverage = smoothed ? source[c] : ((source[c >> 3] & (0x80 >> (c & 7))) ? 255u : 0u);
                // Adding 127 rounds the division to nearest: coverage 200 at alpha 200 gives 157,
                // where plain division would give 156.
                const unsigned sourceAlpha = (coverage * alpha + 127) / 255;
                if (sourceAlpha != 0)
                    putTextPixel(row[x], colour, sourceAlpha, 255u);
            }
        }
        // The unhinted advance, as in layoutWidth, even though the glyph itself may be hinted; the
        // hinted advance would let the text drift from its measured width.
        penX += static_cast<double>(slot->linearHoriAdvance) / 65536.0;
    }

    if (spec_.underline) {
        // At least one pixel below the baseline, even when a small scale rounds to 0.
        const int y = baseline + std::max(1, roundAway(scale));
        if (y >= visible.top && y <= visible.bottom) {
            const unsigned sourceAlpha = alpha;
            std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
            for (int x = std::max(box.left, visible.left); x <= std::min(box.right, visible.right); ++x)
                putTextPixel(row[x], colour, sourceAlpha, 255u);
        }
    }
    return nothing;
}

// Afterwards measuring gives 0 and drawing returns early, until initSystemFont runs again.
void Font::releaseSystemFont()
{
    system_.reset();
    systemFont_.reset();
}

} // namespace UI
