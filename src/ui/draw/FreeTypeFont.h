#pragma once

#include "base/String.h"
#include "ui/draw/Font.h"
#include "ui/draw/FreeTypeFontFaceCache.h"
#include "ui/draw/Geometry.h"

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

// The font library's handles, kept out of headers.
struct FT_GlyphRec_;
struct FT_SizeRec_;

namespace UI {

class SystemFont;

namespace Native {
class DIBSection;
}

/// The glyph renderer behind a `Font`: finds the file of a font description, shares its face through the
/// canvas's face cache with a size object of its own, maps characters to glyphs (with the canvas's
/// fallback fonts for those the face lacks), measures in device pixels and draws with mixed monochrome and
/// smooth coverage. The owner sets the scale before every use. Several fonts may share a face, so each
/// sets its own size on a face before it reads metrics or glyphs from it. Main thread only.
class FreeTypeFont {
public:
    /// A glyph image copied out of the face, with the advance it had there (26.6 pixels).
    struct freetype_glyph {
        freetype_glyph(FT_GlyphRec_* image, std::int64_t advanceX, std::int64_t advanceY);
        virtual ~freetype_glyph();
        freetype_glyph(const freetype_glyph&) = delete;
        freetype_glyph& operator=(const freetype_glyph&) = delete;

        FT_GlyphRec_* image = nullptr; ///< owned
        std::int64_t advanceX = 0;
        std::int64_t advanceY = 0;
    };

    /// One UTF-16 unit of a text: its glyph and the font whose face holds it (index 0: no font has it).
    struct GlyphEntry {
        std::uint32_t index = 0;
        FreeTypeFont* font = nullptr;
    };
    using GlyphRun = std::vector<GlyphEntry>;

    /// 32-bit pixels to draw into.
    struct Target {
        int widthPx = 0;
        int heightPx = 0;
        int strideWords = 0;
        std::uint32_t* pixels = nullptr;
    };

    /// The characters whose glyphs are kept per scale.
    static constexpr const char* kSampleText = "1234567890-+:k";

    /// Builds the font; `isOk` tells whether it can serve. The resolved file path is written into `spec`.
    FreeTypeFont(FontHost& host, FontSpec& spec);
    virtual ~FreeTypeFont();
    FreeTypeFont(const FreeTypeFont&) = delete;
    FreeTypeFont& operator=(const FreeTypeFont&) = delete;

    bool isOk() const { return ok_; }
    /// Pixels at scale 1.
    float getSize() const { return size_; }
    float getAscent() const { return ascent_; }
    float getDescent() const { return descent_; }
    float getLineHeight() const { return lineHeight_; }
    float getScale() const { return scale_; }
    void setScale(float scale) { scale_ = scale; }
    /// The description with the resolved file path.
    const FontSpec& getSpec() const { return spec_; }
    const std::shared_ptr<FaceHolder>& getFace() const { return face_; }
    FT_SizeRec_* getSizeObject() const { return sizeObject_; }
    FontHost& getHost() const { return host_; }
    /// The system font this font's file was found through.
    SystemFont* getSystemFont() const { return systemFont_.get(); }

    /// Device-pixel width of the text at `scale`; maps the text into `run` when it comes in empty.
    int measureText(const String& text, GlyphRun& run, float scale);
    /// One entry per UTF-16 unit of the zero-terminated text.
    void mapGlyphs(const unsigned short* text, GlyphRun& run);
    /// The glyph of `index` in the face of `owner` (this font or a fallback font), at this font's size and
    /// scale; empty when it cannot be loaded.
    std::shared_ptr<freetype_glyph> getGlyph(FreeTypeFont* owner, std::uint32_t index);
    /// The file "<family>[ Bold| Italic| Bold Italic].ttf" in the first of the font folders that has it.
    static String findFontFile(const String& family, bool bold, bool italic);

    /// Draws at a device point into the back buffer; clip and alignment rectangle in device pixels. Returns
    /// the text box, empty when nothing was drawn or the text went through the window text cache.
    Rect drawText(Point devicePoint, const String& text, std::uint32_t colour, std::uint8_t alpha,
        const Rect& deviceClip, Native::DIBSection& buffer, int horizontalAlignment, int verticalAlignment,
        const Rect& deviceAlignmentRect);

    /// Makes this font's size the face's active one, at the current scale.
    virtual void applyScale();
    /// Places, clips and draws the text into the target; returns the text box or the empty rectangle.
    virtual Rect drawGlyphRun(Point devicePoint, const String& text, std::uint32_t colour, std::uint8_t alpha,
        const Rect& clip, const Target& target, int horizontalAlignment, int verticalAlignment,
        const Rect& alignmentRect, GlyphRun& run);
    /// Rasterises and blends the run into the visible area. `penX` is relative to the visible area's left
    /// edge and is left where the ink starts.
    virtual bool renderGlyphs(int textWidth, const unsigned short* text, const GlyphRun& run, int& penX, int baseline,
        float power, float alphaFactor, const Rect& visible, const Rect& clip, const Target& target,
        std::uint32_t colour);
    /// Device-pixel width from the first glyph's ink to the last one's; 0 for an empty text, 1 for a null one.
    virtual int measureGlyphRun(const unsigned short* text, const GlyphRun& run);
    /// Exponent of the coverage curve for a text-to-background contrast (-255 to 255).
    virtual float contrastGamma(int contrast);

protected:
    /// Sets this font's size, at the current scale, on the face of `owner` (a fallback font's face, through
    /// that font's own size object), so glyphs taken from it match this font.
    void applySizeOn(FreeTypeFont* owner);
    std::uint32_t loadFlags() const { return loadFlags_; }
    bool kerningEnabled() const { return kerning_; }
    std::uint32_t specHash() const { return specHash_; }

    // Set by the outline renderer, which keeps its own metrics.
    float size_ = 1.0f;
    float ascent_ = 1.0f;
    float descent_ = 1.0f;
    float lineHeight_ = 1.0f;

private:
    using GlyphMap = std::map<std::uint32_t, std::shared_ptr<freetype_glyph>>;
    /// A glyph as the rasterizer left it, kept so a text repainted often is not rendered again.
    struct RenderedGlyph {
        int left = 0;
        int top = 0;
        unsigned width = 0;
        unsigned rows = 0;
        int pitch = 0;
        std::vector<std::uint8_t> bits;
        long advanceX = 0; ///< 26.6
    };
    /// (scale, font whose face holds the glyph, glyph index, render mode).
    using RenderedKey = std::tuple<float, const FreeTypeFont*, std::uint32_t, int>;
    using GlyphKey = std::tuple<float, const FreeTypeFont*, std::uint32_t>;

    bool construct(FontSpec& spec);
    void precacheSampleGlyphs();
    GlyphMap& glyphsForCurrentScale();
    /// The glyph of the entry rendered in a mode (a library render mode), from the cache or rendered now;
    /// null when loading or rendering fails.
    const RenderedGlyph* renderedGlyph(FreeTypeFont* owner, std::uint32_t index, int mode);
    Rect drawCached(const void* window, Point devicePoint, const String& text, std::uint32_t colour, std::uint8_t alpha,
        const Rect& deviceClip, Native::DIBSection& buffer, int horizontalAlignment, int verticalAlignment,
        const Rect& deviceAlignmentRect);

    FT_SizeRec_* sizeObject_ = nullptr; // belongs to the face
    FontSpec spec_;
    std::shared_ptr<FaceHolder> face_;
    FontHost& host_;
    std::uint32_t specHash_ = 0;
    bool ok_ = false;
    std::unique_ptr<SystemFont> systemFont_;
    std::uint32_t loadFlags_ = 0;
    bool kerning_ = false;
    std::map<float, std::unique_ptr<GlyphMap>> glyphCaches_;
    std::map<GlyphKey, std::shared_ptr<freetype_glyph>> fallbackGlyphs_;
    std::map<RenderedKey, std::unique_ptr<RenderedGlyph>> renderedGlyphs_;
    float scale_ = 1.0f;
};

// Text pixel rules shared by the glyph and system renderers.

/// The text box of a W x L text at the point: alignment 0 starts there, 1 centres on it (or in the
/// alignment rectangle, offset by the point), 2 ends just before it.
Rect placeTextBox(int textWidth, int lineHeight, Point point, int horizontalAlignment, int verticalAlignment,
    const Rect& alignmentRect);
/// Straight-alpha blend of the colour at source alpha 1 to 254 over the pixel.
std::uint32_t blendTextPixel(std::uint32_t pixel, std::uint32_t colour, unsigned sourceAlpha);
/// Writes one coverage value: 255 stores the colour with that alpha, 0 leaves the pixel, others blend.
void putTextPixel(std::uint32_t& pixel, std::uint32_t colour, unsigned sourceAlpha, unsigned coverageAlphaByte);
/// How much of the smooth coverage is mixed into the monochrome one, for a spec at a device pixel size.
float coverageMixWeight(const FontSpec& spec, float pixelSize);
/// Mean luminance of the pixels of a non-empty area, (B + 2R + 3G) / 6, with 0 taken as 64.
int backgroundLuminance(const FreeTypeFont::Target& target, const Rect& area);

} // namespace UI
