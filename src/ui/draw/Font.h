#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"
#include "base/Trackable.h"
#include "ui/draw/Geometry.h"

#include <cstdint>
#include <memory>

namespace UI {

class Font;
class FreeTypeFont;
class FreeTypeFontFaceCache;
class StringWidthCache;
class SystemFont;
class TextBitmapCache;

namespace Native {
class DIBSection;
}

/// What a font is made from. Plain record, copied into every font and renderer.
struct FontSpec {
    String filePath; ///< empty: found from the family
    checked_value<unsigned> faceIndex; ///< unset: face 0, or a search by name in a collection
    String family;
    String fallbackFamily; ///< tried when the family gives no file, face or system font
    float size = 12.0f; ///< pixels at scale 1
    float weight = 0.0f; ///< outline embolden amount (outline renderer only)
    float slant = 0.0f; ///< outline renderer only
    float tracking = 0.0f; ///< extra advance per glyph in pixels (outline renderer only)
    float stretch = 0.0f; ///< horizontal stretch (outline renderer only)
    std::uint32_t useSystemRenderer = 0; ///< non-zero: always the system renderer
    std::uint32_t antialiasMode = 0; ///< 0 monochrome, 1 anti-aliased
    /// 0 glyphs with mixed monochrome and smooth coverage; 1 and 3 fully smooth glyphs; 2 outlines.
    std::uint32_t rendererKind = 0;
    bool forceAutohint = false;
    bool kerning = true;
    bool condensed = false; ///< system font names only
    bool bold = false;
    bool italic = false;
    bool underline = false;

    /// Identity for caches of rendered text: a 16-bit checksum of the fields that change the pixels,
    /// in the upper half of the result. The fallback family, outline parameters, kerning and condensed
    /// are not part of it.
    std::uint32_t hash() const;
};

/// The services a font takes from the canvas that owns it: the shared width cache, the text filter, the
/// open faces, the fallback fonts for missing characters and the rendered-text cache of chosen windows.
/// The canvas implements it; a font never outlives it. Main thread only.
class FontHost {
public:
    /// Kinds of `getFallbackFont`, asked in this order for a character a font lacks.
    static constexpr int kFallbackFontKinds = 3;

    virtual ~FontHost() = default;
    virtual bool useStringWidthCache() const = 0;
    /// Null when the canvas keeps no cache.
    virtual StringWidthCache* stringWidthCache() = 0;
    virtual bool hasTextFilter() const = 0;
    virtual String filterText(const String& text) = 0;
    /// The canvas's face cache, made on first use.
    virtual FreeTypeFontFaceCache& getFontFaceCache() = 0;
    /// Fallback font 0, 1 or 2, made on the first request; null when it cannot be made, and null for a kind
    /// asked for while that very font is being made (its own construction maps characters). Fonts made while
    /// another font is measuring or drawing are fine: every font sets its own size before it uses a face.
    virtual Font* getFallbackFont(int kind) = 0;
    /// While a window that caches its rendered texts (or one inside it) is being painted: the identity of
    /// that caching window. Null otherwise, and then text is drawn directly.
    virtual const void* currentTextCacheWindow() = 0;
    /// The canvas's cache of rendered texts, made on first use.
    virtual TextBitmapCache& getDialogTextCache() = 0;
};

/// The font windows measure and draw with. Made once from a spec; renders through an owned glyph or
/// outline renderer, else through the system's text drawing. Immutable after construction apart from the
/// renderer's current scale, which each call sets. Main thread only; always held by a shared pointer.
class Font : public Trackable {
public:
    Font(FontHost& host, const FontSpec& spec);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    /// Logical width of the text drawn at `scale`, through the canvas's width cache when it has one.
    int getTextWidth(const String& text, float scale);
    /// The same, measured every time.
    int computeTextWidth(const String& text, float scale);
    /// The text shortened to fit `maxWidth` at scale 1. Mode 1 keeps the start and the end, other modes the
    /// start. An unset ellipsis is set to "..." in the caller's variable.
    String elideText(const String& text, int maxWidth, int mode, checked_value<String>& ellipsis);
    /// Draws into the back buffer; position, clip and alignment rectangle in logical pixels of the
    /// buffer. Alignments 0 start, 1 centre, 2 end. Returns the covered rectangle, empty when nothing was
    /// drawn or the renderer cannot tell.
    Rect drawText(Point position, const String& text, std::uint32_t colour, std::uint8_t alpha, const Rect& clip,
        Native::DIBSection& buffer, int horizontalAlignment, int verticalAlignment, const Rect& alignmentRect);
    /// The system font behind it, for the platform's inline text editor; null when there is none.
    SystemFont* getNativeFont() const;
    /// The glyph or outline renderer; null when the system renderer draws this font.
    FreeTypeFont* getRenderer() const { return renderer_.get(); }

    const FontSpec& getSpec() const { return spec_; }
    int getAscent() const { return ascent; }
    int getDescent() const { return descent; }
    int getHeight() const { return height; }

    // Logical pixels; read directly when laying out lines.
    std::int32_t ascent = 1;
    std::int32_t descent = 1;
    std::int32_t height = 1;

private:
    struct SystemRenderer;

    // The system renderer (used when there is no glyph renderer). It measures at the description's size and draws
    // at that size times the buffer's scale.
    void initSystemFont();
    int systemTextWidth(const String& text);
    Rect systemDrawText(Point devicePoint, const String& text, std::uint32_t colour, std::uint8_t alpha,
        const Rect& deviceClip, Native::DIBSection& buffer, int horizontalAlignment, int verticalAlignment,
        const Rect& deviceAlignmentRect);
    void releaseSystemFont();

    FontHost& host_;
    FontSpec spec_;
    std::unique_ptr<FreeTypeFont> renderer_;
    std::unique_ptr<SystemFont> systemFont_;
    std::unique_ptr<SystemRenderer> system_;
};

} // namespace UI
