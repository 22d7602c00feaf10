/*
 * Turns a font description into a font the system has. makeSystemFont composes names such as
 * "Arial-BoldMT" and offers them to a finder; the one behind installedFonts() parses the name back
 * into family and style and looks it up, trying a substitute family if that fails. Composing and
 * parsing must therefore stay mirror images. The standard font is the last resort, and
 * systemFontFilePath gives the file and PostScript name of a found font.
 */
#include "ui/draw/SystemFont.h"

#include "base/File.h"
#include "base/Path.h"
#include "platform/FontLookup.h"
#include "ui/draw/Font.h"

#include <array>
#include <string_view>

namespace UI {

namespace {

String withoutBlanks(const String& text) { return text.ReplaceString(String(" "), String("")); }

bool startsWithWord(std::string_view text, std::string_view word) { return text.substr(0, word.size()) == word; }

// foldedFamily is matched against the lower-cased family, whose blanks makeSystemFont has already
// removed: "Arial Unicode MS" arrives as "ArialUnicodeMS" and matches "arialunicodems".
struct Substitute {
    std::string_view foldedFamily; ///< blank-free, lower case
    std::string_view family;
};

// Families the product's fonts name that this system does not ship, each with what takes its place. The
// Arial stand-in keeps Arial's advance widths, so layouts measured against it stay as designed; the others
// only need the characters. The two East Asian ones are there when the machine has those fonts.
constexpr std::array kSubstitutes{
    Substitute{"arial", "Liberation Sans"},
    Substitute{"menlo", "DejaVu Sans Mono"},
    Substitute{"arialunicodems", "DejaVu Sans"},
    Substitute{"newgulim", "Noto Sans CJK KR"},
    Substitute{"microsoftjhenghei", "Noto Sans CJK TC"},
};

// name stays what the caller passed, while family and path are those of the face found, so the two
// can differ after a substitution.
std::unique_ptr<SystemFont> fontFrom(const Platform::FontLookup::FontFile& file, const String& name, float size)
{
    auto font = std::make_unique<SystemFont>();
    font->name = name;
    font->family = String(file.family);
    font->filePath = Util::Path::MakeAbsolute(String(file.path));
    font->faceIndex = static_cast<unsigned>(file.faceIndex);
    font->postscriptName = String(file.postscriptName);
    font->size = size;
    return font;
}

class InstalledFonts final : public SystemFontFinder {
public:
    std::unique_ptr<SystemFont> fontWithName(const String& name, float size) override
    {
        namespace Lookup = Platform::FontLookup;
        const SystemFontName parts = parseSystemFontName(name);
        if (parts.family.IsEmpty())
            return nullptr;
        const Lookup::Slant slant = parts.italic ? Lookup::Slant::Italic : Lookup::Slant::Upright;

        // A family that is installed but yields no face falls through to the substitutes too.
        if (const auto installed = Lookup::findFamily(parts.family.ToStdString()))
            if (const auto file = Lookup::findFace(*installed, parts.bold, slant, parts.condensed))
                return fontFrom(*file, name, size);

        const std::string folded = parts.family.ToLower().ToStdString();
        for (const Substitute& substitute : kSubstitutes) {
            if (substitute.foldedFamily != folded)
                continue;
            const std::string family(substitute.family);
            if (const auto file = Lookup::findFace(family, parts.bold, slant, parts.condensed))
                return fontFrom(*file, name, size);
        }
        return nullptr;
    }

    std::unique_ptr<SystemFont> standardFont(float size) override
    {
        const auto file = Platform::FontLookup::standardFont();
        if (!file)
            return nullptr;
        return fontFrom(*file, String(file->family), size);
    }

    void registerFontFile(const String& path) override { Platform::FontLookup::registerFontFile(path.ToStdString()); }
};

} // namespace

// The order condensed, bold, italic, then MT is the one parseSystemFontName expects. Arial in bold
// italic gives "Arial-BoldItalicMT", Courier in italic "Courier-Oblique". With no style set "Foo"
// would give "Foo-"; makeSystemFont calls this for bold or italic only.
String composeSystemFontName(const String& family, const FontSpec& spec)
{
    std::string name = family.ToStdString();
    name += '-';
    if (spec.condensed)
        name += "Condensed";
    if (spec.bold)
        name += "Bold";
    if (spec.italic)
        name += (family == std::string_view("Courier") || family == std::string_view("Helvetica")) ? "Oblique"
                                                                                                   : "Italic";
    if (family == std::string_view("Arial"))
        name += "MT";
    return String(std::move(name));
}

SystemFontName parseSystemFontName(const String& name)
{
    SystemFontName parts;
    parts.family = name;
    const std::string text = name.ToStdString();
    // The last dash counts, so "Foo-Bar-Bold" keeps the family "Foo-Bar".
    const std::size_t dash = text.rfind('-');
    if (dash == std::string::npos || dash == 0)
        return parts;

    // Each recognised word is cut away, and the style is accepted only if nothing is left:
    // "BoldItalicMT" loses MT, Bold and Italic in turn. The view points into text, which must
    // outlive it.
    std::string_view style = std::string_view(text).substr(dash + 1);
    SystemFontName styled;
    styled.family = String(text.substr(0, dash));
    if (style.size() >= 2 && style.substr(style.size() - 2) == "MT")
        style.remove_suffix(2);
    if (startsWithWord(style, "Condensed")) {
        styled.condensed = true;
        style.remove_prefix(9);
    }
    if (startsWithWord(style, "Bold")) {
        styled.bold = true;
        style.remove_prefix(4);
    }
    if (startsWithWord(style, "Italic") || startsWithWord(style, "Oblique")) {
        styled.italic = true;
        style.remove_prefix(style[0] == 'I' ? 6 : 7);
    }
    // "Foo-Regular" or a family with a dash of its own: not a style we compose, so the name is the family.
    if (!style.empty() || !(styled.condensed || styled.bold || styled.italic))
        return parts;
    return styled;
}

SystemFontFinder& installedFonts()
{
    static InstalledFonts finder;
    return finder;
}

std::unique_ptr<SystemFont> makeSystemFont(const FontSpec& spec, SystemFontFinder& finder)
{
    const String family = withoutBlanks(spec.family);
    const String fallback = withoutBlanks(spec.fallbackFamily);

    // Registered before any lookup; otherwise the names below would be searched without this file.
    if (!spec.filePath.IsEmpty())
        finder.registerFontFile(Util::Path::NormalizeFile(spec.filePath));

    // Both styled names come before either plain one, so a fallback in bold wins over the family
    // without it. Condensed alone skips this step.
    if (spec.bold || spec.italic) {
        if (!family.IsEmpty())
            if (auto font = finder.fontWithName(composeSystemFontName(family, spec), spec.size))
                return font;
        if (!fallback.IsEmpty())
            if (auto font = finder.fontWithName(composeSystemFontName(fallback, spec), spec.size))
                return font;
    }
    if (!family.IsEmpty())
        if (auto font = finder.fontWithName(family, spec.size))
            return font;
    if (!fallback.IsEmpty())
        if (auto font = finder.fontWithName(fallback, spec.size))
            return font;
    // InstalledFonts returns null here when the platform names no standard font, so the result can
    // be null.
    return finder.standardFont(spec.size);
}

String systemFontFilePath(const SystemFont& font, String& name)
{
    // Assigned first, so the caller gets the name even when the returned path is empty because the
    // font has no file or the file no longer exists.
    name = font.postscriptName.IsNull() ? String("") : font.postscriptName;
    if (font.filePath.IsEmpty())
        return String("");
    const String path = Util::Path::MakeAbsolute(font.filePath);
    return Util::File::Exists(path) ? path : String("");
}

} // namespace UI
