/*
 * Turns property values into text and back, and hands each pair of converters to a serializer
 * under a type name. A reader reports text it cannot use through the validity flag of its result,
 * and the composite readers split at commas and give each part to the number parsers. Optional
 * types reuse the plain converters, wrapped so that an unset value has a text of its own. Writers
 * and readers of a type have to agree on separator and order, since the text one produces is what
 * the other takes in.
 */
#include "ui/core/PropertyTypes.h"

#include "controller/ValueRange.h"
#include "ui/core/Color.h"
#include "ui/draw/Geometry.h"

#include <vector>

namespace UI {

namespace {

String writeInt(const int& value) { return String::Number(value); }

checked_value<int> readInt(const String& text) { return text.ToInt(10); }

String writeUInt(const unsigned& value) { return String::Number(value); }

checked_value<unsigned> readUInt(const String& text) { return text.ToUInt(10); }

String writeText(const String& value) { return value; }

// Any text is valid here, the empty one included, so a text property never fails to read.
checked_value<String> readText(const String& text) { return checked_value<String>(text, true); }

String writeFloat(const float& value) { return String::Number(value); }

checked_value<float> readFloat(const String& text) { return text.ToFloat(); }

String writeBool(const bool& value) { return value ? "true" : "false"; }

// Case is ignored, so "TRUE" reads as true, but nothing else is accepted: "1", "yes" or a padded "
// true" gives an unset value.
checked_value<bool> readBool(const String& text)
{
    const String lower = text.ToLower();
    if (lower == String("true"))
        return checked_value<bool>(true, true);
    if (lower == String("false"))
        return checked_value<bool>(false, true);
    return {};
}

/// Two integers separated by ","; empty parts read as 0.
bool readIntPair(const String& text, int& first, int& second)
{
    if (text.IsEmpty())
        return false;
    const std::vector<String> parts = text.Split(',');
    if (parts.size() != 2)
        return false;
    const checked_value<int> a = parts[0].ToInt(10);
    const checked_value<int> b = parts[1].ToInt(10);
    if (!a.m_bValid || !b.m_bValid)
        return false;
    // The outputs are written only once both parts have parsed, so refused text such as "4, x"
    // leaves the caller's numbers as they were.
    first = a.m_val;
    second = b.m_val;
    return true;
}

// The point (3, 4) becomes "3, 4". The reader splits at the comma alone, so the integer parser has
// to accept the blank in front of the second part.
String writePoint(const Point& point) { return String("%1, %2").Arg(point.x).Arg(point.y); }

checked_value<Point> readPoint(const String& text)
{
    Point point;
    if (!readIntPair(text, point.x, point.y))
        return checked_value<Point>(Point(), false);
    return checked_value<Point>(point, true);
}

String writeSize(const Size& size) { return String("%1, %2").Arg(size.width).Arg(size.height); }

checked_value<Size> readSize(const String& text)
{
    Size size;
    if (!readIntPair(text, size.width, size.height))
        return checked_value<Size>(Size(-1, -1), false);
    return checked_value<Size>(size, true);
}

// The text holds position and size, not the right and bottom edges; `readRect` has to rebuild
// those.
String writeRect(const Rect& rect)
{
    return String("%1, %2, %3, %4").Arg(rect.left).Arg(rect.top).Arg(rect.width()).Arg(rect.height());
}

checked_value<Rect> readRect(const String& text)
{
    const Rect refused;
    if (text.IsEmpty())
        return checked_value<Rect>(refused, false);
    const std::vector<String> parts = text.Split(',');
    if (parts.size() != 4)
        return checked_value<Rect>(refused, false);
    int numbers[4] = {};
    for (size_t i = 0; i < parts.size(); ++i) {
        const checked_value<int> number = parts[i].ToInt(10);
        if (!number.m_bValid)
            return checked_value<Rect>(refused, false);
        numbers[i] = number.m_val;
    }
    const int left = numbers[0];
    const int top = numbers[1];
    // Edges are inclusive, hence the -1: "10, 20, 100, 50" gives left 10, right 109, top 20 and
    // bottom 69, which is again 100 wide and 50 high.
    return checked_value<Rect>(Rect(left, left + numbers[2] - 1, top, top + numbers[3] - 1), true);
}

String writeFloatRange(const value_range<float>& range)
{
    // The two numbers are separated by a comma, so a comma as decimal separator would make the text
    // unreadable: inside a range the decimal point is always ".", which every reader accepts.
    const char separator = String::DecimalSeparator();
    // With "," as the separator, 0.5 and 2.5 would otherwise be joined as "0,5, 2,5", which splits
    // into four parts and is refused by the reader.
    return String("%1, %2")
        .Arg(String::Number(range.min).ReplaceChar(separator, '.'))
        .Arg(String::Number(range.max).ReplaceChar(separator, '.'));
}

checked_value<value_range<float>> readFloatRange(const String& text)
{
    // Refused text comes back with its minimum above its maximum, which no accepted pair of
    // ordinary numbers can produce.
    const value_range<float> refused{1.0f, 0.0f};
    const std::vector<String> parts = text.Split(',');
    if (parts.size() != 2)
        return checked_value<value_range<float>>(refused, false);
    const checked_value<float> a = parts[0].ToFloat();
    const checked_value<float> b = parts[1].ToFloat();
    if (!a.m_bValid || !b.m_bValid)
        return checked_value<value_range<float>>(refused, false);
    // Numbers in the wrong order are swapped rather than refused: "5, 2" gives the range 2 to 5,
    // and is written back as "2, 5".
    const value_range<float> range
        = b.m_val < a.m_val ? value_range<float>{b.m_val, a.m_val} : value_range<float>{a.m_val, b.m_val};
    return checked_value<value_range<float>>(range, true);
}

String writeColor(const unsigned& color) { return Color::toString(color, false); }

checked_value<unsigned> readColor(const String& text) { return Color::fromString(text); }

template <typename T>
void registerPlain(Util::PropertySerializer& serializer, const String& typeName, String (*write)(const T&),
    checked_value<T> (*read)(const String&))
{
    serializer.RegisterType<T>(typeName, write, read);
}

// The registered C++ type is checked_value<T>, not T, so an optional property needs its own type
// name. T is spelled out in both wrapper calls because it cannot be deduced from a function
// pointer passed as a std::function.
template <typename T>
void registerChecked(Util::PropertySerializer& serializer, const String& typeName, String (*write)(const T&),
    checked_value<T> (*read)(const String&))
{
    serializer.RegisterType<checked_value<T>>(typeName, serializeChecked<T>(write), deserializeChecked<T>(read));
}

} // namespace

// The name, not the C++ type, selects the text form: `kUInt` and `kColor` both hold an unsigned,
// yet one is written as a number and the other as a colour. A property must therefore be declared
// with the name whose registration has exactly its value type.
void registerStandardPropertyTypes(Util::PropertySerializer& serializer)
{
    using namespace PropertyType;
    registerPlain<int>(serializer, kInt, writeInt, readInt);
    registerPlain<unsigned>(serializer, kUInt, writeUInt, readUInt);
    registerPlain<Point>(serializer, kPoint, writePoint, readPoint);
    registerPlain<Size>(serializer, kSize, writeSize, readSize);
    registerPlain<Rect>(serializer, kRect, writeRect, readRect);
    registerPlain<String>(serializer, kString, writeText, readText);
    registerPlain<String>(serializer, kKeyPath, writeText, readText);
    registerPlain<String>(serializer, kImage, writeText, readText);
    registerPlain<float>(serializer, kFloat, writeFloat, readFloat);
    registerChecked<unsigned>(serializer, kCheckedUInt, writeUInt, readUInt);
    registerChecked<Point>(serializer, kCheckedPoint, writePoint, readPoint);
    registerChecked<float>(serializer, kCheckedFloat, writeFloat, readFloat);
    registerPlain<bool>(serializer, kBool, writeBool, readBool);
    registerPlain<value_range<float>>(serializer, kFloatRange, writeFloatRange, readFloatRange);
    registerPlain<unsigned>(serializer, kColor, writeColor, readColor);
    registerChecked<unsigned>(serializer, kCheckedColor, writeColor, readColor);
    registerPlain<String>(serializer, kCommandID, writeText, readText);
}

} // namespace UI
