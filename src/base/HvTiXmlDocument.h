#pragma once

#include <string_view>

#include <cstddef>

class TiXmlDocument;

// Reading whole XML documents with the library that reads layout files and presets, safely against
// documents made to exhaust the parser's stack. Needs nothing but the library and the standard library, so
// the standalone adapter reads preset files through it too. Any thread, one document at a time.

/// Whole documents.
struct HvTiXmlDocument {
    /// Deepest nesting of elements that `Parse` accepts. Our presets and layouts use a handful of levels;
    /// the parser follows each level down the stack, so a document nested tens of thousands deep would
    /// end the process instead of failing.
    static constexpr int kMaxElementDepth = 100;

    /// Parses `size` bytes as UTF-8 into `document` (a zero byte among them ends the text, as the parser
    /// reads); false on a parse error, and for a document nested deeper than `kMaxElementDepth`, which is
    /// refused before the parser sees it (the document then reports an element error). The bytes need no
    /// terminator of their own.
    static bool Parse(TiXmlDocument& document, const char* bytes, std::size_t size);

    /// How deep the parser would nest elements reading `text`: every opening tag counts until its
    /// closing tag, and an unclosed one to the end, as the parser descends; comments, declarations, CDATA
    /// sections and quoted attribute values open nothing.
    static std::size_t ElementDepth(std::string_view text);
};
