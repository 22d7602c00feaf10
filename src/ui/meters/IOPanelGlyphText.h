#pragma once

#include "ui/widgets/display/GlyphText.h"

#include <vector>

namespace UI {

/// A glyph readout whose glyphs come from one of the meter's two built-in glyph strips, chosen by number:
/// 0 the small strip (8 rows), 1 the smallest (6 rows); any other number renders the glyphs from `font`.
/// A strip that fails to load leaves the readout blank rather than failing. Main thread only.
class IOPanelGlyphText : public GlyphText {
public:
    static constexpr int kSmallGlyphs = 0;
    static constexpr int kSmallestGlyphs = 1;

    IOPanelGlyphText(Frame* frame, Window* parent, String name, const std::vector<unsigned>& colours,
        unsigned colourIndex, int glyphSet, Font* font);

    /// Where the glyphs lie in a strip, in the order `GlyphText` uses; empty for a set without a strip.
    static std::vector<Rect> glyphBoxes(int glyphSet);
    /// The resource name of a set's strip; null for a set without one.
    static const char* stripName(int glyphSet);
};

} // namespace UI
