/*
 * Translates between layout XML and typed values in both directions, keeping no state between
 * calls. A load runs from parse through layoutRoot to the element readers, which get their text
 * through attribute, where a missing and an empty attribute look the same. readProperty changes a
 * value but hands back its notification, and the caller passes the collected changes to
 * notifyInRegistrationOrder. A save starts from newDocument, fills the root and its children with
 * writePlacement and writeProperties, and ends in save, which prints the tree to text before it
 * touches the file.
 */
#include "ui/core/LayoutFormat.h"

#include "base/File.h"
#include "base/HvTiXmlElement.h"
#include "base/Path.h"
#include "base/PropertySerializer.h"
#include "ui/core/LayoutDiagnostics.h"

#include <algorithm>
#include <climits>
#include <tinyxml.h>

namespace UI::LayoutFormat {

namespace {

constexpr const char* kDocumentType = "HvCanvasLayout";
constexpr const char* kXmlVersion = "1.0";
constexpr const char* kStandalone = "yes";

// The range '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage return.
// Unlike std::isspace it depends on no locale and accepts negative char values.
bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

} // namespace

// layoutRoot compares a root's name with this whole string, so raising kVersion makes it reject
// files written under the old number.
String rootElementName() { return String("%1-%2").Arg(kDocumentType).Arg(kVersion); }

String metricAttributeName(unsigned index) { return String("Metric%1").Arg(index); }

String attribute(const TiXmlElement& element, const char* name)
{
    return HvTiXmlElement::AttributeString(element, name, true);
}

checked_value<int> parseInteger(const String& text)
{
    const char* c = text.c_str();
    while (isBlank(*c))
        ++c;
    bool negative = false;
    if (*c == '+' || *c == '-')
        negative = *c++ == '-';
    // A digit must follow the sign directly: "", "-" and "- 5" are invalid, while "12px" gives 12.
    if (*c < '0' || *c > '9')
        return {};
    // Absurdly long digit runs stop at the int range rather than wrapping into another window size.
    long long magnitude = 0;
    // The cap is one above INT_MAX so that "-2147483648" still comes out exactly. From the cap,
    // one more digit gives about 21 billion, which fits a long long, so no digit run can overflow.
    for (; *c >= '0' && *c <= '9'; ++c)
        magnitude = std::min(magnitude * 10 + (*c - '0'), static_cast<long long>(INT_MAX) + 1);
    const long long value = negative ? -magnitude : std::min(magnitude, static_cast<long long>(INT_MAX));
    return checked_value<int>(static_cast<int>(value), true);
}

int integerAttribute(const TiXmlElement& element, const char* name)
{
    return parseInteger(attribute(element, name)).ValueOr(0);
}

bool hasPlacement(const TiXmlElement& element) { return !attribute(element, kX).IsEmpty(); }

// No screen comes near this many pixels; within it a window's edges (position plus size) and the sums
// that place its children stay inside the int range.
constexpr int kLargestPlacement = 1 << 24;

// A width of "99999999999" becomes INT_MAX in parseInteger and 16777216 here. Negative sizes pass
// through down to the same limit.
int placementAttribute(const TiXmlElement& element, const char* name)
{
    return std::clamp(integerAttribute(element, name), -kLargestPlacement, kLargestPlacement);
}

Placement readPlacement(const TiXmlElement& element)
{
    return Placement{placementAttribute(element, kX), placementAttribute(element, kY),
        placementAttribute(element, kWidth), placementAttribute(element, kHeight)};
}

std::vector<int> readMetrics(const TiXmlElement& element)
{
    std::vector<int> metrics;
    // A gap ends the list: with "Metric0" and "Metric2" but no "Metric1", just the first value is
    // returned.
    for (unsigned index = 0;; ++index) {
        const checked_value<int> metric = parseInteger(attribute(element, metricAttributeName(index).c_str()));
        if (!metric.IsValid())
            return metrics;
        metrics.push_back(metric.Value());
    }
}

String readName(const TiXmlElement& element)
{
    const String name = attribute(element, kName);
    if (!name.IsEmpty())
        return name;
    // Text counts solely as the very first node; behind a property element or an XML comment it is
    // not found.
    const TiXmlNode* first = element.FirstChild();
    if (first != nullptr && first->ToText() != nullptr)
        return String(first->ValueStr());
    return String();
}

Hidden readHidden(const TiXmlElement& element)
{
    const String hidden = attribute(element, kHidden);
    if (hidden.IsEmpty())
        return Hidden::Reshow;
    return hidden == kHiddenValue ? Hidden::Hide : Hidden::Keep;
}

Util::PropertyHolder::PendingChange readProperty(
    const Util::PropertySerializer& serializer, Util::PropertyHolder& holder, const TiXmlElement& element)
{
    // Other elements and those without a name or type are passed over silently; a report comes
    // just from a failed conversion. An empty value is still handed to the holder, since it may be
    // a legitimate text.
    if (element.ValueStr() != kProperty)
        return {};
    const String type = attribute(element, kType);
    const String name = attribute(element, kName);
    if (type.IsEmpty() || name.IsEmpty())
        return {};
    Util::PropertyHolder::PendingChange change
        = holder.DeserializeProperty(serializer, name, type, attribute(element, kValue));
    if (!change.IsValid())
        LayoutDiagnostics::report(String("Unhandled property type \"%1\"").Arg(type));
    return change;
}

void notifyInRegistrationOrder(std::vector<Util::PropertyHolder::PendingChange>& changes)
{
    // Stable, so changes that compare equal keep the order they have in the vector.
    std::stable_sort(changes.begin(), changes.end());
    // A handler run by Fire must not add to this vector, because growth would invalidate the
    // loop's iterators. The vector is left filled afterwards.
    for (Util::PropertyHolder::PendingChange& change : changes)
        change.Fire();
}

void writePlacement(TiXmlElement& element, const Rect& rect)
{
    element.SetAttribute(kX, String::Number(rect.left).c_str());
    element.SetAttribute(kY, String::Number(rect.top).c_str());
    element.SetAttribute(kWidth, String::Number(rect.width()).c_str());
    element.SetAttribute(kHeight, String::Number(rect.height()).c_str());
}

void writeProperties(
    TiXmlElement& element, const Util::PropertySerializer& serializer, const Util::PropertyHolder& holder)
{
    std::vector<Util::PropertyHolder::SerializedProperty> properties;
    holder.SerializeProperties(serializer, properties);
    // The holder keeps no order of its own; name order keeps saved files stable from one save to the next.
    std::sort(properties.begin(), properties.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const Util::PropertyHolder::SerializedProperty& property : properties) {
        // readProperty would ignore such an element on the next load.
        if (property.name.IsEmpty() || property.typeName.IsEmpty())
            continue;
        auto* written = new TiXmlElement(kProperty);
        written->SetAttribute(kName, property.name.c_str());
        written->SetAttribute(kType, property.typeName.c_str());
        written->SetAttribute(kValue, property.text.c_str());
        // The parent element takes ownership here, hence the bare new.
        element.LinkEndChild(written);
    }
}

// Text does not count, so an element that merely names its window, by attribute or by text,
// carries no data.
bool carriesData(const TiXmlElement& element)
{
    return hasPlacement(element) || element.FirstChildElement() != nullptr;
}

std::unique_ptr<TiXmlDocument> newDocument()
{
    auto document = std::make_unique<TiXmlDocument>();
    // The declaration must come first in an XML document. Its empty encoding is left out when
    // printed, and XML then defaults to UTF-8.
    document->LinkEndChild(new TiXmlDeclaration(kXmlVersion, "", kStandalone));
    document->LinkEndChild(new TiXmlElement(rootElementName().c_str()));
    return document;
}

const TiXmlElement* layoutRoot(const TiXmlDocument& document)
{
    const TiXmlElement* root = document.FirstChildElement();
    if (root == nullptr)
        return nullptr;
    if (root->ValueStr() != rootElementName().c_str()) {
        LayoutDiagnostics::report(String("Invalid document type: %1").Arg(String(root->ValueStr())));
        return nullptr;
    }
    return root;
}

TiXmlElement* layoutRoot(TiXmlDocument& document)
{
    // The cast is sound because the document came in as non-const, so its elements may be
    // modified.
    return const_cast<TiXmlElement*>(layoutRoot(static_cast<const TiXmlDocument&>(document)));
}

std::unique_ptr<TiXmlDocument> parse(const char* bytes, std::size_t size)
{
    // Resources are not zero-terminated; the parse gives the parser a terminated copy.
    auto document = std::make_unique<TiXmlDocument>();
    if (!HvTiXmlDocument::Parse(*document, bytes, size))
        return nullptr;
    return document;
}

std::string print(const TiXmlDocument& document)
{
    TiXmlPrinter printer;
    document.Accept(&printer);
    return printer.Str();
}

bool save(const TiXmlDocument& document, const String& path)
{
    const std::string text = print(document);
    const bool saved = Util::File::WriteReplacing(path, text.data(), static_cast<std::uint32_t>(text.size())).IsOk();
    if (!saved) {
        LayoutDiagnostics::report(String("Can't save XML file %1").Arg(path));
    }
    return saved;
}

checked_value<String> pathForKey(const String& layoutFolder, const String& key)
{
    if (key.IsEmpty())
        return {};
    const std::string text = key.ToStdString();
    std::size_t start = 0;
    // Whole components are compared, so "a/../b" is refused but "a..b" passes. With a trailing
    // separator start equals the size, which compare accepts as an empty component; the step past
    // the end then stops the loop.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find_first_of("/\\", start), text.size());
        if (text.compare(start, end - start, "..") == 0)
            return {};
        start = end + 1;
    }
    // Separators in the key select subfolders: "UI/Layout" with "Main/Top" gives
    // "UI/Layout/Main/Top.layout".
    return checked_value<String>(layoutFolder + "/" + key + kFileExtension, true);
}

} // namespace UI::LayoutFormat
