/*
 * Moves a canvas's palette to and from a configuration section and renders it as source text. An
 * entry is stored under the section with a key made of a kind prefix and its name, and that prefix
 * alone tells the loader which setter to call. A separate enable key decides whether stored values
 * are applied: saving turns it on, clearing turns it off, and loading stops early without it.
 * Saving and exporting both take their values from the canvas, so they reflect its current state.
 */
#include "ui/design/PaletteEditor.h"

#include "base/ConfigFile.h"
#include "ui/browser/ScopedCursor.h"
#include "ui/core/Canvas.h"
#include "ui/core/Color.h"

#include <cstdint>
#include <vector>

namespace UI {

namespace {

// These prefixes are part of the stored format. Changing one would make existing saved entries of
// that kind unrecognizable to both loading and clearing.
const String kColorPrefix{"Color."};
const String kAlphaPrefix{"Alpha."};
const String kBoolPrefix{"Bool."};
const String kIntPrefix{"Int."};

// Builds the full path, such as "Section/Color.Edge". The loader splits it the other way round, so
// the two must stay in agreement.
String entryKey(const String& section, const String& prefix, const String& name)
{
    return section + "/" + prefix + name;
}

// Must accept the same prefixes that savePaletteSettings writes; a kind left out here would
// survive a reset.
bool hasPalettePrefix(const String& key)
{
    return key.StartsWith(kColorPrefix) || key.StartsWith(kAlphaPrefix) || key.StartsWith(kBoolPrefix)
        || key.StartsWith(kIntPrefix);
}

String hexByte(unsigned value) { return String::Number(value & 0xFFu, 16, 2); }

const char* const kRule = "\t//- -------------------------------------------------------------------------;\n";

} // namespace

bool PaletteEditor::loadCustomPalette(Canvas* canvas, Util::ConfigFile* config)
{
    return loadPaletteSettings(canvas, config, kDefaultEnableKey, kDefaultSection);
}

// Applies the stored entries to the canvas and reports whether there were any. Palette names
// without a stored entry keep their present values.
bool PaletteEditor::loadPaletteSettings(
    Canvas* canvas, Util::ConfigFile* config, const String& enableKey, const String& section)
{
    // A missing enable key reads as false, so a configuration in which no palette was ever saved
    // leaves the canvas alone.
    if (!canvas || !config || !config->GetBool(enableKey, false))
        return false;
    const ScopedCursor waiting = ScopedCursor::wait();

    std::vector<String> keys;
    config->GetKeys(keys, section);
    // This records that a key with a known prefix was seen, not that its value was usable: a color
    // key with unreadable text still makes the result true.
    bool found = false;
    for (const String& key : keys) {
        // The keys are listed relative to the section, so the section has to be put back in front
        // to read a value.
        const String path = section + "/" + key;
        if (key.StartsWith(kColorPrefix)) {
            found = true;
            // A text that is not a colour leaves the palette's own value in place.
            if (const auto color = Color::fromString(config->GetString(path, String())))
                canvas->setPaletteColor(key.Mid(kColorPrefix.Length()), color.Value());
        } else if (key.StartsWith(kAlphaPrefix)) {
            found = true;
            // Only the low eight bits are kept, so a stored 300 becomes 44 rather than being
            // limited to 255.
            const std::int32_t alpha = config->GetInt(path, 0);
            canvas->setPaletteAlpha(key.Mid(kAlphaPrefix.Length()), static_cast<std::uint8_t>(alpha & 0xFF));
        } else if (key.StartsWith(kBoolPrefix)) {
            found = true;
            canvas->setPaletteBool(key.Mid(kBoolPrefix.Length()), checked_value<bool>(config->GetBool(path, false)));
        } else if (key.StartsWith(kIntPrefix)) {
            found = true;
            // Ints travel through the unsigned writer, so their 32 bits come back unchanged.
            const std::uint32_t bits = config->GetUInt(path, 0);
            // Converting back restores negative numbers: -1 was written as 4294967295 and becomes
            // -1 again.
            canvas->setPaletteInt(key.Mid(kIntPrefix.Length()), checked_value<int>(static_cast<int>(bits)));
        }
    }
    return found;
}

// Writes the complete palette, including entries that were never edited. Keys of names the canvas
// no longer lists are not removed here.
void PaletteEditor::savePaletteSettings(
    Canvas* canvas, Util::ConfigFile* config, const String& enableKey, const String& section)
{
    if (!canvas || !config)
        return;
    const ScopedCursor waiting = ScopedCursor::wait();
    // Without this flag loadPaletteSettings would ignore the entries written below.
    config->SetBool(enableKey, true);

    std::vector<String> names;
    canvas->listPaletteColorNames(names);
    for (const String& name : names)
        config->SetString(
            entryKey(section, kColorPrefix, name), Color::toString(canvas->getPaletteColor(name).Value(), true));

    names.clear();
    canvas->listPaletteAlphaNames(names);
    for (const String& name : names)
        config->SetInt(entryKey(section, kAlphaPrefix, name), canvas->getPaletteAlpha(name).Value());

    names.clear();
    canvas->listPaletteBoolNames(names);
    for (const String& name : names)
        config->SetBool(entryKey(section, kBoolPrefix, name), canvas->getPaletteBool(name).Value());

    names.clear();
    canvas->listPaletteIntNames(names);
    for (const String& name : names)
        config->SetUInt(
            entryKey(section, kIntPrefix, name), static_cast<std::uint32_t>(canvas->getPaletteInt(name).Value()));
}

// Removes only keys with a palette prefix, so other settings kept in the same section survive.
void PaletteEditor::clearPaletteSettings(Util::ConfigFile* config, const String& enableKey, const String& section)
{
    if (!config)
        return;
    config->SetBool(enableKey, false);
    std::vector<String> keys;
    // The keys are gathered into a separate list first, so removing them from the configuration
    // does not disturb the loop.
    config->GetKeys(keys, section);
    for (const String& key : keys)
        if (hasPalettePrefix(key))
            config->RemoveKey(section + "/" + key);
}

// Produces one setter call per palette entry, grouped by kind and in the canvas's name order.
// Names are placed between the quotes as they are, without escaping.
String PaletteEditor::paletteSourceText(const Canvas& canvas)
{
    // Names are joined in rather than filled in as placeholders: a name holding "%2" must not take a
    // number meant for a later placeholder.
    String text;
    text += kRule;
    text += "\t//\tBegin pasted code from palette editor\n";
    text += kRule;

    std::vector<String> names;
    text += "\t// Colors\n";
    canvas.listPaletteColorNames(names);
    for (const String& name : names) {
        // The three color bytes are written in hexadecimal and the top byte follows in decimal:
        // 0x80336699 becomes MakePixel(0x33,0x66,0x99,128).
        const unsigned color = canvas.getPaletteColor(name).Value();
        text += "\tSetColor( \"" + name + "\", MakePixel(0x" + hexByte(color >> 16) + ",0x" + hexByte(color >> 8)
            + ",0x" + hexByte(color) + "," + String::Number(color >> 24) + ") );\n";
    }
    text += "\t\n";

    names.clear();
    text += "\t// Alphas\n";
    canvas.listPaletteAlphaNames(names);
    // The stored byte is widened to an unsigned integer first, so an alpha of 128 is written as
    // the number 128.
    for (const String& name : names)
        text += "\tSetAlpha( \"" + name + "\", " + String::Number(unsigned{canvas.getPaletteAlpha(name).Value()})
            + " );\n";
    text += "\t\n";

    names.clear();
    text += "\t// Bools\n";
    canvas.listPaletteBoolNames(names);
    for (const String& name : names)
        text += "\tSetBool( \"" + name + "\", " + (canvas.getPaletteBool(name).Value() ? "true" : "false") + " );\n";
    text += "\t\n";

    names.clear();
    text += "\t// Ints\n";
    canvas.listPaletteIntNames(names);
    for (const String& name : names)
        text += "\tSetInt( \"" + name + "\", " + String::Number(canvas.getPaletteInt(name).Value()) + " );\n";
    text += "\t\n";

    text += kRule;
    text += "\t//\tEnd pasted code from palette editor\n";
    text += kRule;
    return text;
}

} // namespace UI
