#pragma once

// The one place that asks the system's font configuration where fonts are. Above it, fonts are chosen by
// name; here a name becomes a file. The system always offers *some* font for any request, so every answer
// is checked against what was asked for: a request for a family the machine lacks finds nothing, which
// keeps the caller's own order of fallbacks meaningful.
//
// Any thread; calls are serialised internally. Answers are remembered until a font file is registered.

#include <optional>
#include <string>

namespace Platform::FontLookup {

enum class Slant { Upright, Italic };

/// A font file found for a request.
struct FontFile {
    std::string path;
    int faceIndex = 0;
    std::string family; ///< the family as the system names it
    std::string postscriptName; ///< empty when the file does not say
};

/// The installed family whose name equals `name` once blanks are dropped and letters lower-cased
/// ("dejavusans" finds "DejaVu Sans"); nothing when no installed family has that name.
std::optional<std::string> findFamily(const std::string& name);

/// The file of `family` (an installed family's exact name) in the given style. Nothing when the family
/// is missing or has no face of that style: a bold request is met only by a face of semi-bold weight or
/// more, an italic one only by an italic or oblique face, a condensed one only by a narrowed face.
std::optional<FontFile> findFace(const std::string& family, bool bold, Slant slant, bool condensed);

/// The system's standard user-interface font; nothing only when the machine has no font at all.
std::optional<FontFile> standardFont();

/// Makes the fonts in the file available to this process. True when the file was added now or before.
bool registerFontFile(const std::string& path);

} // namespace Platform::FontLookup
