/*
 * Turns text into blended pixels with FreeType glyphs, on a face that other fonts may share.
 * Construction finds a font file, opens its face and makes a private size object; measuring and
 * drawing then map the text to a run of glyphs, sum its width, place its box and blend it in two
 * passes. Direct drawing and the per-window bitmap cache both go through drawGlyphRun. The shared
 * state is scale_ and the active size of each face, so this font's size must be active on its face
 * before its glyphs are loaded.
 */
#include "ui/draw/FreeTypeFont.h"

#include "base/File.h"
#include "base/Path.h"
#include "base/SystemFolders.h"
#include "ui/draw/Blit.h"
#include "ui/draw/DIBSection.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/FaceSize.h"
#include "ui/draw/SystemFont.h"
#include "ui/draw/TextBitmapCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_SIZES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace UI {

namespace {

constexpr float kInverse255 = 0.0039215689f;
constexpr double kBlendInverse255 = 0.0039215684;
constexpr int kMaxCollectionFaces = 100;
constexpr int kSubstituteLuminance = 64;
constexpr FT_Int32 kMonochromeLoad = FT_LOAD_MONOCHROME | FT_LOAD_TARGET_MONO;

// Converts pixels to 26.6 fixed point, rounding to the nearest 64th: 12.5 becomes 800.
FT_F26Dot6 charHeight26(float size) { return static_cast<FT_F26Dot6>(std::lround(size * 64.0f)); }

FT_Face faceOf(FaceHolder& holder) { return *FaceHolder::Access(holder); }

std::uint8_t asByte(double value) { return static_cast<std::uint8_t>(static_cast<int>(value)); }

// The zero-terminated UTF-16 length.
std::size_t unitCount(const unsigned short* text)
{
    std::size_t count = 0;
    while (text[count] != 0)
        ++count;
    return count;
}

FT_Pos kerningX(FT_Face face, std::uint32_t previous, std::uint32_t current)
{
    // Kerning comes in 26.6 units and is rounded to whole pixels: -40 becomes (-40 + 32) >> 6 =
    // -1, and 31 becomes 0. A failed lookup counts as no kerning.
    FT_Vector delta{0, 0};
    if (FT_Get_Kerning(face, previous, current, FT_KERNING_DEFAULT, &delta) != 0)
        return 0;
    return (delta.x + 32) >> 6;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Pixel rules

Rect placeTextBox(int textWidth, int lineHeight, Point point, int horizontalAlignment, int verticalAlignment,
    const Rect& alignmentRect)
{
    // Doubling the extent lets one halving serve all three alignments: for a width of 21, start
    // shifts by 0, centre by -11 and end by -21.
    const int u = horizontalAlignment == 0 ? 0 : (horizontalAlignment == 1 ? textWidth : 2 * textWidth);
    const int v = verticalAlignment == 0 ? 0 : (verticalAlignment == 1 ? lineHeight : 2 * lineHeight);
    int xOffset = -((u + 1) / 2);
    int yOffset = -(v / 2);
    const Rect& a = alignmentRect;
    // Rectangles are inclusive, so right below left means empty, and then the point alone decides.
    // In a rectangle from 0 to 99 a centred width of 20 gives (99 - 20 + 1) / 2 = 40 and covers 40
    // to 59; the point is added to that as an offset.
    if (a.right >= a.left && a.bottom >= a.top) {
        if (horizontalAlignment == 1)
            xOffset = (a.left + a.right - textWidth + 1) / 2;
        if (verticalAlignment == 1)
            yOffset = (a.top + a.bottom - lineHeight + 2) / 2;
    }
    const int left = point.x + xOffset;
    const int top = point.y + yOffset;
    return Rect{left, left + textWidth - 1, top, top + lineHeight - 1};
}

std::uint32_t blendTextPixel(std::uint32_t pixel, std::uint32_t colour, unsigned a)
{
    // dA is the target's alpha and e the part of it that still shows under a source of alpha a.
    // Over an opaque pixel with a at 128, e is 127 and the weights are 127 and 128; over a
    // transparent pixel e is 0 and the colour gets the full weight 255.
    const unsigned dA = pixel >> 24;
    const std::uint8_t e = asByte(std::rint((255.0 - a) * dA * kBlendInverse255));
    // a + e lies in 1 to 509: the quotients are made once, not at every blended pixel.
    static const auto kShares = [] {
        std::array<double, 511> shares{};
        for (std::size_t n = 1; n < shares.size(); ++n)
            shares[n] = 255.0 / static_cast<double>(n);
        return shares;
    }();
    const double s = kShares[a + e];
    const std::uint32_t wd = asByte(std::rint(e * s));
    const std::uint32_t ws = asByte(std::rint(a * s));
    // Red and blue share one multiplication because they lie 16 bits apart, and weights that add
    // up to about 255 keep each product inside its own half. The added constant rounds before the
    // shift by 8.
    const std::uint32_t redBlue
        = (((pixel & 0x00FF00FFu) * wd + (colour & 0x00FF00FFu) * ws + 0x00800080u) >> 8) & 0x00FF00FFu;
    const std::uint32_t green
        = (((pixel & 0x0000FF00u) * wd + (colour & 0x0000FF00u) * ws + 0x8000u) >> 8) & 0x0000FF00u;
    const auto alpha = static_cast<std::uint32_t>(std::rint(255.0 - (255.0 - dA) * (255.0 - a) * kBlendInverse255));
    return (alpha << 24) | redBlue | green;
}

// Source alpha 0 leaves the pixel, 255 replaces it without reading it, and values between are
// blended, so blendTextPixel gets 1 to 254 from here.
void putTextPixel(std::uint32_t& pixel, std::uint32_t colour, unsigned sourceAlpha, unsigned coverageAlphaByte)
{
    if (sourceAlpha == 0)
        return;
    if (sourceAlpha >= 255)
        pixel = (coverageAlphaByte << 24) | (colour & 0x00FFFFFFu);
    else
        pixel = blendTextPixel(pixel, colour, sourceAlpha);
}

float coverageMixWeight(const FontSpec& spec, float pixelSize)
{
    if (spec.antialiasMode == 0)
        return 0.0f;
    if (spec.rendererKind == 1 || spec.rendererKind == 3)
        return 1.0f;
    // Small text leans more on the monochrome shape: 10.5 pixels give 0.6, 13.2 passes 11, 12 and
    // 13 and stops below 14 with 0.75, and 16 or more gives 0.9.
    constexpr float kSteps[] = {0.6f, 0.65f, 0.7f, 0.75f, 0.8f, 0.85f};
    for (int i = 0; i < 6; ++i)
        if (pixelSize < 11.0f + static_cast<float>(i))
            return kSteps[i];
    return 0.9f;
}

int backgroundLuminance(const FreeTypeFont::Target& target, const Rect& area)
{
    // The weights are 1 for blue, 2 for red and 3 for green, hence the division by 6: pure red
    // gives 255 * 2 / 6 = 85. The area must lie inside the target and must not be empty, or count
    // would be 0; drawGlyphRun checks this through visible.
    std::uint64_t sum = 0;
    for (int y = area.top; y <= area.bottom; ++y) {
        const std::uint32_t* row = target.pixels + static_cast<std::ptrdiff_t>(y) * target.strideWords;
        for (int x = area.left; x <= area.right; ++x) {
            const std::uint32_t p = row[x];
            sum += (p & 0xFF) + 2 * ((p >> 16) & 0xFF) + 3 * ((p >> 8) & 0xFF);
        }
    }
    const std::uint64_t count = static_cast<std::uint64_t>(area.width()) * static_cast<std::uint64_t>(area.height());
    const int luminance = static_cast<int>(sum / (6 * count));
    // A black or still transparent background counts as the substitute value, so text drawn into a
    // fresh cache bitmap is shaped as if it stood on dark grey.
    return luminance == 0 ? kSubstituteLuminance : luminance;
}

// ---------------------------------------------------------------------------------------------------------
// Glyphs

FreeTypeFont::freetype_glyph::freetype_glyph(FT_GlyphRec_* glyphImage, std::int64_t x, std::int64_t y)
    : image(glyphImage)
    , advanceX(x)
    , advanceY(y)
{
}

// The image is the copy that FT_Get_Glyph hands over; it belongs to this object and does not
// depend on the face's glyph slot.
FreeTypeFont::freetype_glyph::~freetype_glyph()
{
    if (image)
        FT_Done_Glyph(image);
}

// ---------------------------------------------------------------------------------------------------------
// Construction

String FreeTypeFont::findFontFile(const String& family, bool bold, bool italic)
{
    static const char* const kSuffixes[] = {"", " Bold", " Italic", " Bold Italic"};
    const String name = family + String(kSuffixes[(bold ? 1 : 0) + (italic ? 2 : 0)]) + String(".ttf");
    for (const String& folder : Util::GetFontFolders()) {
        const String path = Util::Path::MakeAbsolute(Util::Path::Join(folder, name));
        if (Util::File::Exists(path))
            return path;
    }
    return String();
}

FreeTypeFont::FreeTypeFont(FontHost& host, FontSpec& spec)
    : spec_(spec)
    , host_(host)
{
    // Taken before construct fills in a found path, so the hash describes the font as it was
    // requested.
    specHash_ = spec.hash();
    // precacheSampleGlyphs, reached from construct, fills a map only if one already exists for the
    // current scale, so this one has to come first.
    glyphCaches_.emplace(1.0f, std::make_unique<GlyphMap>());
    ok_ = construct(spec);
}

// Stops at the first step that fails and reports it through ok_; Font then drops the renderer and
// turns to the system font.
bool FreeTypeFont::construct(FontSpec& spec)
{
    systemFont_ = makeSystemFont(spec_);
    if (!systemFont_)
        return false;

    String postscriptName;
    if (spec_.filePath.IsEmpty()) {
        // The search goes from the system font's own file to a file named after the family, then
        // to one named after the fallback family. The system lookup also supplies the PostScript
        // name that later selects a face in a collection.
        String path = systemFontFilePath(*systemFont_, postscriptName);
        if (path.IsEmpty())
            path = findFontFile(spec_.family, spec_.bold, spec_.italic);
        if (path.IsEmpty() && !spec_.fallbackFamily.IsEmpty()) {
            path = findFontFile(spec_.fallbackFamily, spec_.bold, spec_.italic);
            spec_.weight = std::fabs(spec_.weight);
        }
        if (path.IsEmpty())
            return false;
        spec_.filePath = path;
        spec.filePath = path;
    }

    FreeTypeFontFaceCache& faces = host_.getFontFaceCache();
    const unsigned faceIndex = spec_.faceIndex.IsValid() ? spec_.faceIndex.Value() : 0u;
    face_ = faces.getFace(spec_.filePath, faceIndex);
    if (!face_) {
        if (spec_.fallbackFamily.IsEmpty())
            return false;
        const String path = findFontFile(spec_.fallbackFamily, spec_.bold, spec_.italic);
        spec_.filePath = path;
        spec.filePath = path;
        spec_.weight = std::fabs(spec_.weight);
        if (!path.IsEmpty())
            face_ = faces.getFace(path, faceIndex);
        if (!face_)
            return false;
    }

    const FT_Long faceCount = faceOf(*face_)->num_faces;
    // Taken for a collection when no face index was set and no file path was given, since
    // postscriptName stays empty with a given path. Names are compared in lower case, and no match
    // fails the construction instead of settling for face 0.
    if (faceCount > 1 && !spec_.faceIndex.IsValid() && !postscriptName.IsEmpty()) {
        if (faceCount > kMaxCollectionFaces)
            return false;
        const String wanted = postscriptName.Simplified().ToLower();
        std::shared_ptr<FaceHolder> match;
        for (FT_Long index = 0; index < faceCount && !match; ++index) {
            std::shared_ptr<FaceHolder> candidate
                = index == 0 ? face_ : faces.getFace(spec_.filePath, static_cast<unsigned>(index));
            if (!candidate)
                continue;
            const char* name = candidate->with([](FT_Face face) { return FT_Get_Postscript_Name(face); });
            if (name && String(name).Simplified().ToLower() == wanted)
                match = candidate;
        }
        if (!match)
            return false;
        face_ = match;
    }

    loadFlags_ = spec_.rendererKind != 0 ? 0 : static_cast<std::uint32_t>(kMonochromeLoad);
    if (spec_.forceAutohint)
        loadFlags_ |= FT_LOAD_FORCE_AUTOHINT;
    kerning_ = spec_.kerning && face_->with([](FT_Face face) { return FT_HAS_KERNING(face) != 0; });

    // A size object of its own lets this font and others keep different sizes on one shared face.
    const bool sized = face_->with([this](FT_Face face) { return FT_New_Size(face, &sizeObject_) == 0; });
    if (!sized)
        return false;
    if (spec_.rendererKind == 2)
        return true;

    // At 72 dpi a point is a pixel, so the metrics read below belong to scale 1 and are multiplied
    // by scale_ where they are used.
    const bool set = face_->with(
        [this](FT_Face face) { return FaceSize::useCharSize(face, sizeObject_, charHeight26(spec_.size), 72); });
    if (!set)
        return false;
    const FT_Size_Metrics metrics = face_->with([](FT_Face face) { return face->size->metrics; });
    size_ = spec_.size;
    // In 26.6 units an ascender of 704 gives 767 / 64 = 11.98 and a descender of -192 gives 255 /
    // 64 = 3.98. The added 63 makes a later cut to int round up: 704 still ends at 11, but 705 at
    // 12.
    ascent_ = static_cast<float>(metrics.ascender + 63) / 64.0f;
    descent_ = static_cast<float>(63 - metrics.descender) / 64.0f;
    lineHeight_ = ascent_ + descent_;
    precacheSampleGlyphs();
    return true;
}

FreeTypeFont::~FreeTypeFont()
{
    // Other fonts may keep the face open for long; the size object would stay behind on it.
    glyphCaches_.clear();
    if (sizeObject_ && face_)
        face_->with([this](FT_Face) { FT_Done_Size(sizeObject_); });
}

// ---------------------------------------------------------------------------------------------------------
// Size, mapping and measuring

void FreeTypeFont::applyScale() { applySizeOn(this); }

// Puts this font's size and scale, not the owner's, on the owner's size object, so borrowed glyphs
// match the surrounding text. The scale travels as resolution: size 12 at scale 1.5 asks for 768
// units at 108 dpi, which is 18 pixels.
void FreeTypeFont::applySizeOn(FreeTypeFont* owner)
{
    if (!owner || !owner->face_ || !owner->sizeObject_)
        return;
    const auto dpi = static_cast<unsigned>(static_cast<int>(scale_ * 72.0f));
    owner->face_->with(
        [&](FT_Face face) { FaceSize::useCharSize(face, owner->sizeObject_, charHeight26(size_), dpi); });
}

// Makes one entry per UTF-16 unit, which measuring and both drawing passes rely on to pair run[i]
// with text[i]. A character this font lacks goes to the fallback fonts in order of kind, and the
// first that has it becomes the entry's font; index 0 marks a character that none of them has.
void FreeTypeFont::mapGlyphs(const unsigned short* text, GlyphRun& run)
{
    run.clear();
    FT_Face own = faceOf(*face_);
    for (std::size_t i = 0; text[i] != 0; ++i) {
        const unsigned short code = text[i];
        GlyphEntry entry{0, this};
        entry.index = face_->with([&](FT_Face) { return FT_Get_Char_Index(own, code); });
        for (int kind = 0; entry.index == 0 && kind < FontHost::kFallbackFontKinds; ++kind) {
            Font* fallback = host_.getFallbackFont(kind);
            FreeTypeFont* renderer = fallback ? fallback->getRenderer() : nullptr;
            if (!renderer || !renderer->face_)
                continue;
            FT_Face face = faceOf(*renderer->face_);
            if (const FT_UInt index = FT_Get_Char_Index(face, code); index != 0)
                entry = GlyphEntry{index, renderer};
        }
        if (entry.index == 0)
            entry.font = this;
        run.push_back(entry);
    }
}

FreeTypeFont::GlyphMap& FreeTypeFont::glyphsForCurrentScale()
{
    auto found = glyphCaches_.find(scale_);
    if (found == glyphCaches_.end()) {
        // The map goes in before the precache, which looks it up and would otherwise do nothing.
        found = glyphCaches_.emplace(scale_, std::make_unique<GlyphMap>()).first;
        precacheSampleGlyphs();
    }
    return *found->second;
}

void FreeTypeFont::precacheSampleGlyphs()
{
    const auto found = glyphCaches_.find(scale_);
    if (found == glyphCaches_.end())
        return;
    GlyphMap& glyphs = *found->second;
    const String::UnicodeBuffer sample = String(kSampleText).Unicode();
    GlyphRun run;
    mapGlyphs(sample.get(), run);
    for (const GlyphEntry& entry : run) {
        if (entry.index == 0 || glyphs.count(entry.index) != 0)
            continue;
        if (entry.font != this)
            applySizeOn(entry.font);
        FT_Face face = faceOf(*entry.font->face_);
        FT_Glyph image = nullptr;
        if (FT_Load_Glyph(face, entry.index, static_cast<FT_Int32>(loadFlags_)) != 0
            || FT_Get_Glyph(face->glyph, &image) != 0)
            continue;
        glyphs[entry.index] = std::make_shared<freetype_glyph>(image, face->glyph->advance.x, face->glyph->advance.y);
    }
    applySizeOn(this);
}

std::shared_ptr<FreeTypeFont::freetype_glyph> FreeTypeFont::getGlyph(FreeTypeFont* owner, std::uint32_t index)
{
    // Every glyph measured is kept for its scale, own and borrowed alike: texts are measured again and
    // again while layouts change, and loading runs the face's hinting each time.
    GlyphMap& glyphs = glyphsForCurrentScale();
    std::shared_ptr<freetype_glyph>* slot = nullptr;
    if (owner == this) {
        slot = &glyphs[index];
    } else {
        // Borrowed glyphs of different scales and owners share one map, so both are part of the
        // key; own glyphs sit in a map per scale and need just the index.
        slot = &fallbackGlyphs_[GlyphKey{scale_, owner, index}];
        // The fallback face's active size is whatever its last user left; this text wants its own.
        applySizeOn(owner);
    }
    // The owner's size is set above even when the slot is filled, because kerning for the next
    // pair reads the face's active size.
    if (*slot)
        return *slot;
    FT_Face face = faceOf(*owner->face_);
    FT_Glyph image = nullptr;
    if (FT_Load_Glyph(face, index, static_cast<FT_Int32>(loadFlags_)) != 0 || FT_Get_Glyph(face->glyph, &image) != 0)
        return {};
    *slot = std::make_shared<freetype_glyph>(image, face->glyph->advance.x, face->glyph->advance.y);
    return *slot;
}

const FreeTypeFont::RenderedGlyph* FreeTypeFont::renderedGlyph(FreeTypeFont* owner, std::uint32_t index, int mode)
{
    std::unique_ptr<RenderedGlyph>& slot = renderedGlyphs_[RenderedKey{scale_, owner, index, mode}];
    if (slot)
        return slot.get();
    // An own glyph is loaded at whatever size is active, so callers must have made this font's
    // size active.
    if (owner != this)
        applySizeOn(owner);
    FT_Face face = faceOf(*owner->face_);
    const bool rendered = FT_Load_Glyph(face, index, static_cast<FT_Int32>(loadFlags_)) == 0
        && FT_Render_Glyph(face->glyph, static_cast<FT_Render_Mode>(mode)) == 0;
    // Done before the success test, so a failed render also leaves this font's size active.
    if (owner != this)
        applySizeOn(this);
    if (!rendered)
        return nullptr;
    // The face has one glyph slot that the next load overwrites, hence the copy.
    const FT_GlyphSlot glyph = face->glyph;
    auto copy = std::make_unique<RenderedGlyph>();
    copy->left = glyph->bitmap_left;
    copy->top = glyph->bitmap_top;
    copy->width = glyph->bitmap.width;
    copy->rows = glyph->bitmap.rows;
    copy->advanceX = glyph->advance.x;
    // Rows are copied top-down at a positive pitch, whatever order the library used.
    const int pitch = glyph->bitmap.pitch;
    copy->pitch = pitch < 0 ? -pitch : pitch;
    copy->bits.resize(static_cast<std::size_t>(copy->pitch) * copy->rows);
    for (unsigned r = 0; r < copy->rows; ++r) {
        // With 3 rows and a pitch of -4, output row 0 comes from offset 8 and row 2 from offset 0.
        const unsigned char* row = pitch >= 0
            ? glyph->bitmap.buffer + static_cast<std::ptrdiff_t>(r) * pitch
            : glyph->bitmap.buffer + static_cast<std::ptrdiff_t>(copy->rows - 1 - r) * -pitch;
        std::copy(row, row + copy->pitch, copy->bits.begin() + static_cast<std::ptrdiff_t>(r) * copy->pitch);
    }
    slot = std::move(copy);
    return slot.get();
}

int FreeTypeFont::measureText(const String& text, GlyphRun& run, float scale)
{
    scale_ = scale;
    applyScale();
    const String::UnicodeBuffer units = text.Unicode();
    // A run that is already filled is reused, as glyph indices do not depend on the scale.
    if (units && run.empty())
        mapGlyphs(units.get(), run);
    return measureGlyphRun(units.get(), run);
}

// Measures from the left edge of the first glyph's box to the right edge of the last one's. With a
// first xMin of 1, a first advance of 448, which is 7 pixels, and a last xMax of 6, two glyphs
// without kerning are -1 + 7 + 6 = 12 wide. Advances are added one glyph late, so the last glyph's
// own advance is left out.
int FreeTypeFont::measureGlyphRun(const unsigned short* text, const GlyphRun& run)
{
    if (!text)
        return 1;
    int width = 0;
    std::shared_ptr<freetype_glyph> previousGlyph;
    std::uint32_t previousIndex = 0;
    const FreeTypeFont* previousFont = nullptr;
    const std::size_t count = std::min(unitCount(text), run.size());
    for (std::size_t i = 0; i < count; ++i) {
        const GlyphEntry& entry = run[i];
        if (entry.index == 0)
            continue;
        if (i > 0 && kerning_ && previousIndex != 0 && previousFont && previousFont->face_ == entry.font->face_)
            width += static_cast<int>(kerningX(faceOf(*entry.font->face_), previousIndex, entry.index));
        const std::shared_ptr<freetype_glyph> glyph = getGlyph(entry.font, entry.index);
        if (glyph) {
            FT_BBox box;
            if (i == 0) {
                FT_Glyph_Get_CBox(glyph->image, FT_GLYPH_BBOX_PIXELS, &box);
                width -= static_cast<int>(box.xMin);
            }
            if (i > 0 && previousGlyph)
                width += static_cast<int>((previousGlyph->advanceX + 32) >> 6);
            if (i + 1 == count) {
                FT_Glyph_Get_CBox(glyph->image, FT_GLYPH_BBOX_PIXELS, &box);
                width += static_cast<int>(box.xMax);
            }
        }
        if (glyph)
            previousGlyph = glyph;
        previousIndex = entry.index;
        previousFont = entry.font;
    }
    applySizeOn(this);
    return width;
}

// Light text on dark gets an exponent below 1, which strengthens partial coverage, and dark text
// on light one above 1, which thins it: white on 64 gives 1 - 191 * 0.3 / 255 = 0.775, and black
// on white gives 1.3.
float FreeTypeFont::contrastGamma(int contrast) { return 1.0f + static_cast<float>(contrast) * -0.3f / 255.0f; }

// ---------------------------------------------------------------------------------------------------------
// Drawing

Rect FreeTypeFont::drawText(Point devicePoint, const String& text, std::uint32_t colour, std::uint8_t alpha,
    const Rect& deviceClip, Native::DIBSection& buffer, int horizontalAlignment, int verticalAlignment,
    const Rect& deviceAlignmentRect)
{
    applyScale();
    if (const void* window = host_.currentTextCacheWindow())
        return drawCached(window, devicePoint, text, colour, alpha, deviceClip, buffer, horizontalAlignment,
            verticalAlignment, deviceAlignmentRect);
    const Target target{buffer.getSize().width, buffer.getSize().height, buffer.getStride(), buffer.getPixels()};
    GlyphRun run;
    return drawGlyphRun(devicePoint, text, colour, alpha, deviceClip, target, horizontalAlignment, verticalAlignment,
        deviceAlignmentRect, run);
}

Rect FreeTypeFont::drawCached(const void* window, Point devicePoint, const String& text, std::uint32_t colour,
    std::uint8_t alpha, const Rect& deviceClip, Native::DIBSection& buffer, int horizontalAlignment,
    int verticalAlignment, const Rect& deviceAlignmentRect)
{
    const Rect nothing{0, -1, 0, -1};
    TextBitmapCache& cache = host_.getDialogTextCache();
    const std::uint32_t key = TextBitmapCache::keyFor(specHash_, scale_);
    const int lineHeight = static_cast<int>(lineHeight_ * scale_);
    std::shared_ptr<DIBits> bitmap = cache.find(window, key, text, colour);
    if (!bitmap) {
        GlyphRun run;
        const String::UnicodeBuffer units = text.Unicode();
        if (!units)
            return nothing;
        mapGlyphs(units.get(), run);
        const int width = measureGlyphRun(units.get(), run);
        if (width < 1 || lineHeight < 1)
            return nothing;
        // Starting from all zero lets the coverage of the text become the bitmap's alpha.
        bitmap = DIBits::create(Size{width, lineHeight}, 0u);
        bitmap->hasAlpha = true;
        const Target target{width, lineHeight, bitmap->stride, bitmap->pixels};
        // Drawn at full alpha with start alignment, so the box fills the bitmap exactly. Opacity
        // and position are applied by the blit, so one bitmap serves later draws that differ in
        // them.
        drawGlyphRun(Point{0, 0}, text, colour, 255, Rect{0, width - 1, 0, lineHeight - 1}, target, 0, 0, nothing, run);
        cache.store(window, key, text, colour, bitmap);
    }
    const Rect box = placeTextBox(
        bitmap->width, lineHeight, devicePoint, horizontalAlignment, verticalAlignment, deviceAlignmentRect);
    blitDIBits(*bitmap, bitmap->getBounds(), buffer, Point{box.left, box.top}, alpha, deviceClip);
    return nothing;
}

Rect FreeTypeFont::drawGlyphRun(Point devicePoint, const String& text, std::uint32_t colour, std::uint8_t alpha,
    const Rect& clip, const Target& target, int horizontalAlignment, int verticalAlignment, const Rect& alignmentRect,
    GlyphRun& run)
{
    const Rect nothing{0, -1, 0, -1};
    if (text.IsEmpty())
        return nothing;
    const String::UnicodeBuffer units = text.Unicode();
    if (!units)
        return nothing;
    if (run.empty())
        mapGlyphs(units.get(), run);
    const int width = measureGlyphRun(units.get(), run);
    const int lineHeight = static_cast<int>(lineHeight_ * scale_);
    const Rect box
        = placeTextBox(width, lineHeight, devicePoint, horizontalAlignment, verticalAlignment, alignmentRect);
    const Rect visible
        = Rect::intersect(Rect::intersect(box, clip), Rect{0, target.widthPx - 1, 0, target.heightPx - 1});
    if (visible.isEmpty())
        return nothing;

    // The brightest channel stands for the brightness of the text, so pure blue counts as 255.
    const int maxChannel = std::max({(colour >> 16) & 0xFFu, (colour >> 8) & 0xFFu, colour & 0xFFu});
    const int contrast = maxChannel - backgroundLuminance(target, visible);
    const float power = contrastGamma(contrast);
    const int baseline = static_cast<int>(std::floor(static_cast<float>(box.top - visible.top) + ascent_ * scale_));
    // The pen and the baseline count from the corner of visible. A box that starts at 10 and is
    // cut at 14 gives penX = -4, and columns below 0 are dropped.
    int penX = box.left - visible.left;
    const float alphaFactor = static_cast<float>(alpha) * kInverse255;
    if (!renderGlyphs(width, units.get(), run, penX, baseline, power, alphaFactor, visible, clip, target, colour))
        return nothing;

    if (spec_.underline && width > 0) {
        // With a descent of 0 pixels the underline lies on the baseline row; with 1 or more it
        // lies one row below.
        const int d = static_cast<int>(descent_ * scale_);
        const int row = d < 2 ? baseline + d : baseline + 1;
        const auto sourceAlpha = static_cast<unsigned>(asByte(std::rint((colour >> 24) * alphaFactor)));
        if (row >= 0 && row < visible.height()) {
            std::uint32_t* pixels
                = target.pixels + static_cast<std::ptrdiff_t>(visible.top + row) * target.strideWords + visible.left;
            for (int x = std::max(penX, 0); x < std::min(penX + width, visible.width()); ++x)
                putTextPixel(pixels[x], colour, sourceAlpha, colour >> 24);
        }
    }
    return box;
}

// Draws the run in two passes with the same pen movement. Pass 1 gathers the smooth coverage of
// the whole text, because pass 2 reads cells that neighbouring glyphs may also have covered. A
// failure in pass 1 leaves the target untouched, while one in pass 2 can come after some glyphs
// are drawn. penX is moved for the caller as well, who places the underline by it.
bool FreeTypeFont::renderGlyphs(int textWidth, const unsigned short* text, const GlyphRun& run, int& penX, int baseline,
    float power, float alphaFactor, const Rect& visible, const Rect& /*clip*/, const Target& target,
    std::uint32_t colour)
{
    const int rows = static_cast<int>(lineHeight_ * scale_);
    if (textWidth <= 0 || rows <= 0)
        return true;
    std::vector<std::uint8_t> coverage(static_cast<std::size_t>(textWidth) * static_cast<std::size_t>(rows), 0);
    const std::size_t count = std::min(unitCount(text), run.size());

    // Matches measureGlyphRun, which took the same xMin off the width, so the first glyph's box
    // starts on the left edge of the text box.
    if (count > 0 && run[0].index != 0)
        if (const auto first = getGlyph(run[0].font, run[0].index)) {
            FT_BBox box;
            FT_Glyph_Get_CBox(first->image, FT_GLYPH_BBOX_PIXELS, &box);
            penX -= static_cast<int>(box.xMin);
        }
    const int columns = std::min(textWidth, visible.width());
    const int rowLimit = std::min(rows, visible.height());
    const float mix = coverageMixWeight(spec_, size_ * scale_);
    // The shaped coverage of every (monochrome bit, smooth value) pair, so the curve costs 512 powers a
    // text rather than one a pixel.
    std::uint8_t shapedTable[2][256];
    for (int bit = 0; bit < 2; ++bit)
        for (int smooth = 0; smooth < 256; ++smooth) {
            // With mix 0.75 and smooth 100, a set bit gives 255 + 0.75 * (100 - 255) = 138.75 and
            // a clear bit 75. Mix 0 keeps the bit alone, and mix 1 the smooth value alone.
            const float mono = bit ? 255.0f : 0.0f;
            const float mixed = mono + mix * (static_cast<float>(smooth) - mono);
            shapedTable[bit][smooth] = asByte(std::rint(std::pow(mixed * kInverse255, power) * 255.0f));
        }

    // Pass 1: smooth coverage into the buffer.
    {
        int pen = penX;
        std::uint32_t previous = 0;
        const FreeTypeFont* previousFont = nullptr;
        for (std::size_t i = 0; i < count; ++i) {
            const GlyphEntry& entry = run[i];
            if (entry.index == 0)
                continue;
            if (i > 0 && kerning_ && previous != 0 && previousFont && previousFont->face_ == entry.font->face_)
                pen += static_cast<int>(kerningX(faceOf(*entry.font->face_), previous, entry.index));
            const RenderedGlyph* glyph = renderedGlyph(entry.font, entry.index, FT_RENDER_MODE_NORMAL);
            if (!glyph)
                return false;
            for (unsigned r = 0; r < glyph->rows; ++r) {
                const int row = baseline - glyph->top + static_cast<int>(r);
                if (row < 0 || row >= rowLimit)
                    continue;
                const unsigned char* source = glyph->bits.data() + static_cast<std::ptrdiff_t>(r) * glyph->pitch;
                for (unsigned c = 0; c < glyph->width; ++c) {
                    const int column = pen + glyph->left + static_cast<int>(c);
                    if (column < 0 || column >= columns)
                        continue;
                    std::uint8_t& cell = coverage[static_cast<std::size_t>(row) * textWidth + column];
                    // Where glyphs overlap the larger coverage stays; a sum could pass 255 and
                    // wrap.
                    cell = std::max(cell, source[c]);
                }
            }
            pen += static_cast<int>((glyph->advanceX + 32) >> 6);
            previous = entry.index;
            previousFont = entry.font;
        }
    }

    // Pass 2: monochrome coverage mixed with the smooth one, shaped by the contrast, blended.
    int pen = penX;
    std::uint32_t previous = 0;
    const FreeTypeFont* previousFont = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        const GlyphEntry& entry = run[i];
        // The character is looked up again in the font that mapGlyphs chose, which gives the same
        // glyph as long as run and text stay aligned.
        const std::uint32_t index = FT_Get_Char_Index(faceOf(*entry.font->face_), text[i]);
        if (index == 0)
            continue;
        if (i > 0 && kerning_ && previous != 0 && previousFont && previousFont->face_ == entry.font->face_)
            pen += static_cast<int>(kerningX(faceOf(*entry.font->face_), previous, index));
        const RenderedGlyph* glyph = renderedGlyph(entry.font, index, FT_RENDER_MODE_MONO);
        if (!glyph)
            return false;
        for (unsigned r = 0; r < glyph->rows; ++r) {
            const int row = baseline - glyph->top + static_cast<int>(r);
            if (row < 0 || row >= rowLimit)
                continue;
            const unsigned char* source = glyph->bits.data() + static_cast<std::ptrdiff_t>(r) * glyph->pitch;
            std::uint32_t* pixels
                = target.pixels + static_cast<std::ptrdiff_t>(visible.top + row) * target.strideWords + visible.left;
            for (unsigned c = 0; c < glyph->width; ++c) {
                const int column = pen + glyph->left + static_cast<int>(c);
                if (column < 0 || column >= columns)
                    continue;
                // Monochrome rows hold eight columns a byte, highest bit first: column 10 is byte
                // 1 under mask 0x20.
                const int bit = (source[c >> 3] & (0x80 >> (c & 7))) ? 1 : 0;
                const unsigned shaped = shapedTable[bit][coverage[static_cast<std::size_t>(row) * textWidth + column]];
                const auto sourceAlpha = static_cast<unsigned>(asByte(std::rint(shaped * alphaFactor)));
                putTextPixel(pixels[column], colour, sourceAlpha, shaped);
            }
        }
        pen += static_cast<int>((glyph->advanceX + 32) >> 6);
        previous = index;
        previousFont = entry.font;
    }
    return true;
}

} // namespace UI
