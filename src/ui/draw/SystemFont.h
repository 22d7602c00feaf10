#pragma once

#include "base/String.h"

#include <memory>

namespace UI {

struct FontSpec;

/// A font as the system knows it: the face a name was found as, with its file. Made by `makeSystemFont`;
/// the FreeType renderer asks it for its file, and the system renderer measures and draws with it.
/// Immutable; main thread.
class SystemFont {
public:
    String name; ///< the name it was asked for by, e.g. "Arial-BoldMT"
    String family; ///< the installed family that serves it
    String filePath; ///< absolute
    unsigned faceIndex = 0;
    String postscriptName; ///< empty when the file names none
    float size = 12.0f; ///< points at 72 dpi, which are pixels at scale 1
};

/// The style part of a system font name, split from its family.
struct SystemFontName {
    String family; ///< blank-free, as it stood in the name
    bool condensed = false;
    bool bold = false;
    bool italic = false;
};

/// The name the system knows a styled face by: the blank-free family, then "Condensed", "Bold", and
/// "Italic" ("Oblique" for Courier and Helvetica) as the description asks, then "MT" for Arial, joined by '-'
/// ("Arial-BoldItalicMT", "Helvetica-Oblique"). `family` is the blank-free family.
String composeSystemFontName(const String& family, const FontSpec& spec);

/// Takes a composed name apart again; a name without a style part it knows is all family.
SystemFontName parseSystemFontName(const String& name);

/// The ways of finding a font that `makeSystemFont` tries in turn. The real one asks the system; tests
/// replace it to watch the order.
class SystemFontFinder {
public:
    virtual ~SystemFontFinder() = default;
    /// The font of a name, plain ("DejaVuSans") or composed ("Arial-BoldMT"); null when the system has
    /// no font of that name.
    virtual std::unique_ptr<SystemFont> fontWithName(const String& name, float size) = 0;
    /// The standard interface font; null only when the machine has no font at all.
    virtual std::unique_ptr<SystemFont> standardFont(float size) = 0;
    /// Adds a font file to those of this process; failures (such as a file added before) do not matter.
    virtual void registerFontFile(const String& path) = 0;
};

/// The finder over the machine's installed fonts. Families the product asks for that this system does
/// not ship are served by ones with the same advance widths where there are such ("Arial" by Liberation
/// Sans), else by the nearest in character ("Menlo" by DejaVu Sans Mono, "Arial Unicode MS" by DejaVu
/// Sans); a family that is installed itself always comes first.
SystemFontFinder& installedFonts();

/// The system font for a font description. Styled ones try the composed names of the family and of the
/// fallback family first; then come the plain family, the plain fallback and the standard font. The
/// description's font file, when it names one, is registered before. Null only when there is no font at all.
std::unique_ptr<SystemFont> makeSystemFont(const FontSpec& spec, SystemFontFinder& finder = installedFonts());

/// The file behind a system font, empty when it no longer exists; `name` receives its PostScript name.
String systemFontFilePath(const SystemFont& font, String& name);

} // namespace UI
