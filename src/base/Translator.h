#pragma once

#include "base/String.h"

#include <cstdint>
#include <map>
#include <vector>

namespace Language {

/// The UI languages, as indices into a translation row.
enum class LanguageIndex : std::int32_t { English = 0, Japanese, German, French, Italian, Spanish, Korean };

/// The two-letter code of a language; anything unknown reads as "en".
const char* LanguageCode(LanguageIndex language);

/// Turns an English source text into the current UI language by table look-up. Keys are the source
/// texts with line feeds written as backslash-n, optionally followed by "|" and a context, so that one
/// entry can serve texts with line breaks; a text whose first run of digits is written as "%1" in a key
/// shares that key with every other number. A text without a translation comes back unchanged, so an
/// empty table is harmless.
///
/// Read-only while it is used; fill it and set the language before handing it out. Any thread.
class Translator {
public:
    using Row = std::vector<String>;

    LanguageIndex getLanguage() const { return language_; }
    void setLanguage(LanguageIndex language) { language_ = language; }

    /// Adds or replaces the row of a key; row element i is the text of `LanguageIndex` i, line
    /// breaks written as backslash-n.
    void addEntry(const String& key, Row row) { table_[key] = std::move(row); }
    bool isEmpty() const { return table_.empty(); }

    String translate(const String& text, const String& context = String()) const;

private:
    LanguageIndex language_ = LanguageIndex::English;
    std::map<String, Row> table_;
};

} // namespace Language
