#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "ui/core/Window.h"

#include <memory>
#include <vector>

namespace UI {

class DIBits;
class Font;

/// A numeric readout (signed levels, "-Inf") drawn by copying glyphs out of prepared strips instead of
/// rendering text on every paint. The strips come either from a given bitmap of glyph artwork, tinted once per
/// colour, or from a font, rendered once here; switching the readout colour is a change of strip. The window
/// is as high as the strips and centres its text. Main thread only.
class GlyphText : public Window {
public:
    /// The glyphs every strip holds, in this order.
    static constexpr unsigned kGlyphCount = 18;
    static constexpr unsigned kMinusGlyph = 14;
    static constexpr unsigned kPlusGlyph = 17;

    /// With a strip, `glyphRects` say where the glyphs lie in it (pixels, inclusive); without one the glyphs
    /// are rendered from `font` and the rectangles are built. An empty colour list means one strip in colour 0;
    /// a colour index beyond the list means 0.
    GlyphText(Frame* frame, Window* parent, String name, const std::shared_ptr<DIBits>& glyphStrip,
        const std::vector<Rect>& glyphRects, const std::vector<unsigned>& colours, unsigned colourIndex, Font* font);

    /// Stores the text and, when set, the colour index (0 when it is beyond the strips).
    void setText(const String& text, checked_value<unsigned> colourIndex = {});
    const String& getReadout() const { return text_; }
    unsigned getColourIndex() const { return colourIndex_; }
    const std::vector<Rect>& getGlyphRects() const { return glyphRects_; }
    const std::vector<std::shared_ptr<DIBits>>& getGlyphStrips() const { return glyphStrips_; }

    /// The glyph a character of the text shows, or -1 for characters the strips lack (they are skipped).
    static int glyphIndexOf(char character);

    Signal<>& mouseDownSignal() { return mouseDown_; }
    Signal<>& doubleClickSignal() { return doubleClick_; }
    /// Off by default: clicks go on to the window beneath.
    bool clickable = false;

    void draw(DrawContext& context) override;
    bool mouseDown(Point position, std::uint32_t flags) override;
    bool mouseDoubleClick(Point position, std::uint32_t flags) override;

private:
    void renderStripsFromFont(Font& font);
    int glyphWidth(unsigned glyph) const;

    Signal<> mouseDown_;
    Signal<> doubleClick_;
    std::vector<std::shared_ptr<DIBits>> glyphStrips_;
    std::vector<Rect> glyphRects_;
    std::vector<unsigned> colours_;
    unsigned colourIndex_ = 0;
    String text_;
};

} // namespace UI
