#pragma once

#include "ui/draw/FreeTypeFont.h"

#include <memory>

namespace UI {

class AGGFontRenderer;

/// The outline renderer: a glyph font whose glyphs are drawn as smooth outlines, with the description's
/// weight (horizontal emboldening), slant, tracking and stretch. Placement, clipping and the underline are
/// the glyph font's; scaling, measuring, rasterising and the contrast curve are its own. Main thread only.
class FreeTypeFontAGG : public FreeTypeFont {
public:
    FreeTypeFontAGG(FontHost& host, FontSpec& spec);
    ~FreeTypeFontAGG() override;

    void applyScale() override;
    bool renderGlyphs(int textWidth, const unsigned short* text, const GlyphRun& run, int& penX, int baseline,
        float power, float alphaFactor, const Rect& visible, const Rect& clip, const Target& target,
        std::uint32_t colour) override;
    int measureGlyphRun(const unsigned short* text, const GlyphRun& run) override;
    float contrastGamma(int contrast) override;

private:
    std::unique_ptr<AGGFontRenderer> renderer_;
};

} // namespace UI
