#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"

/// The root of everything the system throws. It carries a finished message and the source file and line
/// of the throw, and can describe itself in three lines for a log. It deliberately does not derive from
/// the standard exception class: code that catches `std::exception` must not swallow ours by accident.
/// Immutable once built; copies may go to any thread.
namespace Exception {

class Base {
public:
    /// `sourceFile` empty and `line` -1 when the throw site is unknown.
    explicit Base(const String& message, const String& sourceFile = String(), int line = -1);
    virtual ~Base() = default;
    Base(const Base&) = default;
    Base& operator=(const Base&) = default;

    /// "Base:", the message and the throw site, each line ending in a line feed.
    virtual String Describe() const;

    const String& GetMessage() const noexcept { return message_; }
    const String& GetSourceFile() const noexcept { return sourceFile_; }
    int GetLine() const noexcept { return line_; }

private:
    String message_;
    String sourceFile_;
    int line_ = -1;
};

} // namespace Exception

/// Throws `Type` built from `message` and the throw site.
#define TESSALY_THROW(Type, message) throw Type((message), __FILE__, __LINE__)

namespace Util {

class XMLSAXParser;

namespace Exception {

// Lets code inside namespace Util name the root as `Exception::Base`.
using Base = ::Exception::Base;

/// Thrown by every failing operation of a data stream.
class DataStreamIO : public ::Exception::Base {
public:
    using ::Exception::Base::Base;
    String Describe() const override;
};

/// Thrown by the tab-delimited values parser.
class TabDelimitedValuesParse : public ::Exception::Base {
public:
    using ::Exception::Base::Base;
    String Describe() const override;
};

/// An XML reading failure: "xml parse error: <text> at <line>:<column>", with no throw site. The line and
/// column show as "?" when the reader cannot tell them.
class XMLReader : public ::Exception::Base {
public:
    XMLReader(const String& errorText, const XMLSAXParser& parser, checked_value<int> lineNumber = {},
        checked_value<int> column = {});
};

} // namespace Exception
} // namespace Util

namespace Network::Exception {

using Base = ::Exception::Base;

/// A failed network request.
class ConnectionError : public ::Exception::Base {
public:
    using ::Exception::Base::Base;
};

} // namespace Network::Exception
