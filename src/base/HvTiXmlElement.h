#pragma once

#include "base/HvTiXmlDocument.h"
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
    static std::string FindAttributeString(
        const TiXmlElement& element, const char* name, int* leadingInteger = nullptr);
};
