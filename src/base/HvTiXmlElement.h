#pragma once

#include "base/String.h"

#include <string>
#include <string_view>

#include <cstddef>

class TiXmlAttribute;
class TiXmlDocument;
class TiXmlElement;

// Attribute look-up on elements of the XML library that reads layout files and presets, giving values
// as the system's own text types. These only read the element's attributes, in document order.
// Any thread, as long as nobody changes the element meanwhile.

/// Attribute search by name.
struct HvTiXmlAttributeSet {
    /// The first attribute whose name matches, or null. Case-sensitive names match byte for byte;
    /// otherwise both names are compared after folding ASCII letters to lower case.
    static const TiXmlAttribute* Find(const TiXmlElement& element, const char* name, bool caseSensitive);
};

/// Attribute values as text.
struct HvTiXmlElement {
    /// The value of the attribute `HvTiXmlAttributeSet::Find` gives; empty when there is none.
    static String AttributeString(const TiXmlElement& element, const char* name, bool caseSensitive);

    /// The value of the first attribute whose name matches byte for byte; empty when there is none.
    /// When `leadingInteger` is given it receives the decimal integer at the start of the value
    /// (blanks, an optional sign, digits; 0 without digits), or 0 when the value is empty.
    static std::string FindAttributeString(const TiXmlElement& element, const char* name, int* leadingInteger = nullptr);
};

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
