#pragma once

#include "base/CheckedValue.h"
#include "base/PropertyHolder.h"
#include "base/String.h"
#include "ui/draw/Geometry.h"

#include <memory>
#include <string>
#include <vector>

class TiXmlDocument;
class TiXmlElement;

namespace Util {
class PropertySerializer;
}

namespace UI {

/// The ".layout" file format: an XML document whose root stands for the window (or frame) it is applied
/// to, whose "Child" and "NewChild" elements stand for existing and new windows below it, and whose
/// "Property" elements carry property values as text. This is the format on its own, for the layout
/// reader and writer: names, attribute reading with the format's fallbacks, property elements against a
/// property holder, and documents in and out of text and files. Element and attribute names match
/// exactly, letter case included. Main thread (the XML objects and holders belong to it).
namespace LayoutFormat {

inline constexpr int kVersion = 1;

inline constexpr const char* kChild = "Child";
inline constexpr const char* kNewChild = "NewChild";
inline constexpr const char* kProperty = "Property";
inline constexpr const char* kName = "Name";
inline constexpr const char* kType = "Type";
inline constexpr const char* kValue = "Value";
inline constexpr const char* kX = "X";
inline constexpr const char* kY = "Y";
inline constexpr const char* kWidth = "Width";
inline constexpr const char* kHeight = "Height";
inline constexpr const char* kHidden = "Hidden";
inline constexpr const char* kLayout = "Layout";
inline constexpr const char* kHiddenValue = "true";
inline constexpr const char* kFileExtension = ".layout";

/// "HvCanvasLayout-1": the document type with its version.
String rootElementName();
/// The attribute name of metric `index` ("Metric0", "Metric1" ...).
String metricAttributeName(unsigned index);

/// An attribute's text; empty when it is missing.
String attribute(const TiXmlElement& element, const char* name);
/// A decimal integer with optional leading blanks and sign; what follows the digits is ignored. Invalid
/// without digits.
checked_value<int> parseInteger(const String& text);
/// An integer attribute, 0 when it is missing or unreadable.
int integerAttribute(const TiXmlElement& element, const char* name);

/// A window's position and size as a layout gives them.
struct Placement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    /// The rectangle in the parent's coordinates.
    Rect rect() const { return Rect(x, x + width - 1, y, y + height - 1); }
    friend bool operator==(const Placement&, const Placement&) = default;
};

/// True when "X" is present and not empty: only then do the rectangle, "Layout" and the metrics of a
/// window element apply.
bool hasPlacement(const TiXmlElement& element);
Placement readPlacement(const TiXmlElement& element);
/// Metric values from index 0 up to the first that is missing, empty or not an integer.
std::vector<int> readMetrics(const TiXmlElement& element);

/// The window a "Child" or "NewChild" element names: its "Name", or when that is empty the element's
/// first child node if it is text. Empty when it names none.
String readName(const TiXmlElement& element);

/// What "Hidden" asks of a window.
enum class Hidden {
    Reshow, ///< missing or empty: show a window that a layout had hidden
    Hide, ///< exactly "true"
    Keep ///< any other text: leave the window as it is
};
Hidden readHidden(const TiXmlElement& element);

/// Sets one property from a "Property" element without notifying yet. Invalid, and the property
/// unchanged, for another element, an empty name or type, or a value that the holder does not take
/// (reported as an unhandled type).
Util::PropertyHolder::PendingChange readProperty(
    const Util::PropertySerializer& serializer, Util::PropertyHolder& holder, const TiXmlElement& element);
/// Sends the held-back notifications in the order the properties were registered, so that a widget sees
/// them in the order it expects whatever order the file gives.
void notifyInRegistrationOrder(std::vector<Util::PropertyHolder::PendingChange>& changes);

/// Writes "X", "Y", "Width" and "Height" of a rectangle in the parent's coordinates.
void writePlacement(TiXmlElement& element, const Rect& rect);
/// Appends a "Property" element for each property set from a layout or marked to be saved, in name
/// order; properties without a name or type, or whose value has no text form, are left out.
void writeProperties(
    TiXmlElement& element, const Util::PropertySerializer& serializer, const Util::PropertyHolder& holder);
/// Whether a window element leads to any data: a non-empty "X" or an element inside.
bool carriesData(const TiXmlElement& element);

/// A new document holding the declaration and an empty root.
std::unique_ptr<TiXmlDocument> newDocument();
/// The document's first element when it is a layout root. Null without one; a root of another name is
/// reported and gives null.
const TiXmlElement* layoutRoot(const TiXmlDocument& document);
TiXmlElement* layoutRoot(TiXmlDocument& document);
/// Parses UTF-8 text (it need not end in a zero byte); null when it is not well-formed XML.
std::unique_ptr<TiXmlDocument> parse(const char* bytes, std::size_t size);
std::string print(const TiXmlDocument& document);
/// Writes the document beside `path` and renames it over the old file, so that a failed save leaves the
/// old file whole. No folder is created. False, reported, when the file cannot be written.
bool save(const TiXmlDocument& document, const String& path);

/// The relative path "<folder>/<key>.layout" of a layout key; invalid for an empty key or one with a ".."
/// component (between '/' or '\\' separators, both of which the file layer reads), whose path would leave
/// the folder.
checked_value<String> pathForKey(const String& layoutFolder, const String& key);

} // namespace LayoutFormat
} // namespace UI
