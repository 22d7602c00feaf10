#pragma once

#include "ui/draw/Font.h"

namespace UI {

class Canvas;

/// The product's text font of a size: Arial (served by a face of the same advance widths), smooth outlines
/// with a touch of weight and tracking, kerned.
FontSpec makeTextFontSpec(float pointSize);

/// Fills the canvas's default-font table with the product's seventeen fonts, one per `DefaultFont` value,
/// replacing what was there (the frame's first fonts included). Every font is made at once, so font files
/// are resolved while the editor is built. Safe to run again on the same canvas. UI thread, before any
/// layout is loaded.
void setupLoomcraftFonts(Canvas& canvas);

} // namespace UI
