#include "base/Exception.h"

namespace Exception {

Base::Base(const String& message, const String& sourceFile, int line)
    : message_(message)
    , sourceFile_(sourceFile)
    , line_(line)
{
}

String Base::Describe() const
{
    // Joined piece by piece rather than filled into a template: a source path or message holding "%2"
    // must come out as it is. The trailing 0 keeps the layout that log readers expect where a system
    // error code once stood.
    String description("Base:\n");
    description += "\t" + message_ + "\n";
    description += "\t" + sourceFile_ + " (" + String::Number(line_) + "): Thrown, GetLastError(): 0\n";
    return description;
}

} // namespace Exception

namespace Util::Exception {

String DataStreamIO::Describe() const { return Base::Describe() + "\nDataStreamIO\n"; }

String TabDelimitedValuesParse::Describe() const { return Base::Describe() + "\nTabDelimitedValuesParse\n"; }

namespace {

String positionText(checked_value<int> value) { return value.m_bValid ? String::Number(value.m_val) : String("?"); }

} // namespace

XMLReader::XMLReader(
    const String& errorText, const XMLSAXParser& /*parser*/, checked_value<int> lineNumber, checked_value<int> column)
    : Base("xml parse error: " + errorText + " at " + positionText(lineNumber) + ":" + positionText(column))
{
}

} // namespace Util::Exception
