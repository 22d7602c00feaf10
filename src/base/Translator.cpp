/*
 * Looks a text up in the table, first under its exact key and then with its first number replaced
 * by a placeholder. The row found supplies the current language's text, into which the number and
 * real line breaks are put back. Lookup changes no member, so its result depends only on the
 * table, the language and the arguments.
 */
#include "base/Translator.h"

namespace Language {

namespace {

// The order must follow LanguageIndex, whose values index this array directly.
constexpr const char* kCodes[] = {"en", "ja", "de", "fr", "it", "es", "ko"};
constexpr const char* kNumberPlaceholder = "%1";

String EscapedLineBreaks(const String& text) { return text.ReplaceString(String("\n"), String("\\n")); }

} // namespace

const char* LanguageCode(LanguageIndex language)
{
    const auto index = static_cast<std::int32_t>(language);
    if (index < 0 || index >= static_cast<std::int32_t>(std::size(kCodes)))
        return kCodes[0];
    return kCodes[index];
}

String Translator::translate(const String& text, const String& context) const
{
    String key = EscapedLineBreaks(text);
    // "Save" with the context "Menu" is looked up as "Save|Menu".
    if (!context.IsEmpty())
        key += String("%1%2").Arg('|').Arg(context);
    if (table_.empty())
        return key;

    String number;
    auto found = table_.find(key);
    if (found == table_.end()) {
        // Texts that differ only in one embedded number share an entry keyed with "%1" in its place.
        unsigned first = 0;
        while (first < key.Length() && !(key[first] >= '0' && key[first] <= '9'))
            ++first;
        if (first == key.Length())
            return text;
        unsigned end = first;
        while (end < key.Length() && key[end] >= '0' && key[end] <= '9')
            ++end;
        // For "Voice 12 of 16" the number is "12" and the generic key "Voice %1 of 16"; later
        // numbers stay part of the key.
        number = key.Mid(first, static_cast<int>(end - first));
        String generic = key.Left(first) + kNumberPlaceholder + key.Mid(end);
        found = table_.find(generic);
        if (found == table_.end())
            return text;
    }

    const auto index = static_cast<std::int32_t>(language_);
    const Row& row = found->second;
    // A row may be shorter than the list of languages; a missing column falls back to the source
    // text.
    if (index < 0 || static_cast<std::size_t>(index) >= row.size())
        return text;
    String result = row[static_cast<std::size_t>(index)];
    // The number is set only by the generic look-up, so a row found by its exact key keeps any
    // "%1" it contains.
    if (!number.IsNull())
        result = result.ReplaceString(String(kNumberPlaceholder), number);
    return result.ReplaceString(String("\\n"), String("\n"));
}

} // namespace Language
