#pragma once

#include "base/String.h"

namespace Util {
class ConfigFile;
}

namespace UI {

class Canvas;

/// Edits the live palette of a canvas and keeps a custom palette in the settings that overrides the
/// product's built-in values. The storage operations are static: they need a canvas and a settings file,
/// not an editor. Main thread only, inside the UI code token.
class PaletteEditor {
public:
    static inline const String kDefaultEnableKey{"Palette/CustomPaletteEnable"};
    static inline const String kDefaultSection{"Palette"};

    /// Loads the stored custom palette into the canvas palette at editor opening. It reads the canvas's
    /// own settings file, the one that "Save" in the palette editor writes to, so what was saved there is
    /// what comes back. True when any palette value was stored.
    static bool loadCustomPalette(Canvas* canvas);

    /// Reads every "Color.", "Alpha.", "Bool." and "Int." key directly under `section` into the canvas
    /// palette, adding names the palette lacks; nothing while the enable key is false or absent. True when
    /// at least one key carried one of the prefixes (an unreadable colour counts).
    static bool loadPaletteSettings(Canvas* canvas, Util::ConfigFile* config, const String& enableKey,
                                    const String& section);
    /// Writes every value of the canvas palette under `section` and sets the enable key. Keys of names the
    /// palette no longer has are left alone.
    static void savePaletteSettings(Canvas* canvas, Util::ConfigFile* config, const String& enableKey,
                                    const String& section);
    /// Clears the enable key and removes the prefixed keys of the section; other keys stay.
    static void clearPaletteSettings(Util::ConfigFile* config, const String& enableKey, const String& section);

    /// The canvas palette, all four maps in name order, as code ready to paste into the product palette.
    static String paletteSourceText(const Canvas& canvas);
};

} // namespace UI
