#include "base/JSONText.h"

#include "base/DigitValue.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace Util::JSONText {

namespace {

constexpr int kIndentWidth = 3;

/// The "C" locale as an object, so numbers are read with '.' whatever the thread's locale says.
locale_t classicLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

class Parser {
public:
    Parser(const char* begin, const char* end)
        : m_pos(begin)
        , m_end(end)
    {
    }

    bool ParseDocument(Json::Value& root)
    {
        // A byte-order mark is not JSON, but editors like to add one.
        if (m_end - m_pos >= 3 && static_cast<unsigned char>(m_pos[0]) == 0xEF
            && static_cast<unsigned char>(m_pos[1]) == 0xBB && static_cast<unsigned char>(m_pos[2]) == 0xBF)
            m_pos += 3;
        return ParseValue(root, 0);
    }

private:
    bool AtEnd() const { return m_pos >= m_end; }

    bool SkipBlanksAndComments()
    {
        while (!AtEnd()) {
            const char c = *m_pos;
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++m_pos;
            } else if (c == '/') {
                if (m_end - m_pos < 2)
                    return false;
                if (m_pos[1] == '/') {
                    m_pos += 2;
                    while (!AtEnd() && *m_pos != '\n' && *m_pos != '\r')
                        ++m_pos;
                } else if (m_pos[1] == '*') {
                    m_pos += 2;
                    for (;;) {
                        if (m_end - m_pos < 2)
                            return false;
                        if (m_pos[0] == '*' && m_pos[1] == '/')
                            break;
                        ++m_pos;
                    }
                    m_pos += 2;
                } else {
                    return false;
                }
            } else {
                break;
            }
        }
        return true;
    }

    bool Match(const char* word)
    {
        const char* p = m_pos;
        for (; *word; ++word, ++p) {
            if (p >= m_end || *p != *word)
                return false;
        }
        m_pos = p;
        return true;
    }

    bool ParseValue(Json::Value& value, int depth)
    {
        if (!SkipBlanksAndComments() || AtEnd())
            return false;
        switch (*m_pos) {
        case '{':
            return ParseObject(value, depth + 1);
        case '[':
            return ParseArray(value, depth + 1);
        case '"': {
            std::string text;
            if (!ParseString(text))
                return false;
            value = Json::Value(text);
            return true;
        }
        case 't':
            value = Json::Value(true);
            return Match("true");
        case 'f':
            value = Json::Value(false);
            return Match("false");
        case 'n':
            value = Json::Value();
            return Match("null");
        default:
            if (*m_pos == '-' || (*m_pos >= '0' && *m_pos <= '9'))
                return ParseNumber(value);
            return false;
        }
    }

    bool ParseObject(Json::Value& value, int depth)
    {
        if (depth > kMaxNesting)
            return false;
        ++m_pos;
        value = Json::Value(Json::objectValue);
        if (!SkipBlanksAndComments() || AtEnd())
            return false;
        if (*m_pos == '}') {
            ++m_pos;
            return true;
        }
        for (;;) {
            if (!SkipBlanksAndComments() || AtEnd() || *m_pos != '"')
                return false;
            std::string name;
            if (!ParseString(name))
                return false;
            if (!SkipBlanksAndComments() || AtEnd() || *m_pos != ':')
                return false;
            ++m_pos;
            // Parse straight into the member: a later duplicate name replaces the earlier value.
            Json::Value& member = value[name];
            if (!ParseValue(member, depth))
                return false;
            if (!SkipBlanksAndComments() || AtEnd())
                return false;
            if (*m_pos == '}') {
                ++m_pos;
                return true;
            }
            if (*m_pos != ',')
                return false;
            ++m_pos;
        }
    }

    bool ParseArray(Json::Value& value, int depth)
    {
        if (depth > kMaxNesting)
            return false;
        ++m_pos;
        value = Json::Value(Json::arrayValue);
        if (!SkipBlanksAndComments() || AtEnd())
            return false;
        if (*m_pos == ']') {
            ++m_pos;
            return true;
        }
        for (;;) {
            Json::Value& element = value[value.size()];
            if (!ParseValue(element, depth))
                return false;
            if (!SkipBlanksAndComments() || AtEnd())
                return false;
            if (*m_pos == ']') {
                ++m_pos;
                return true;
            }
            if (*m_pos != ',')
                return false;
            ++m_pos;
        }
    }

    bool ReadHex4(unsigned& unit)
    {
        if (m_end - m_pos < 4)
            return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = Util::DigitValue(*m_pos++, 16);
            if (digit < 0)
                return false;
            unit = unit << 4 | static_cast<unsigned>(digit);
        }
        return true;
    }

    static void AppendUTF8(std::string& text, unsigned codePoint)
    {
        if (codePoint < 0x80) {
            text += static_cast<char>(codePoint);
        } else if (codePoint < 0x800) {
            text += static_cast<char>(0xC0 | (codePoint >> 6));
            text += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else if (codePoint < 0x10000) {
            text += static_cast<char>(0xE0 | (codePoint >> 12));
            text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (codePoint >> 18));
            text += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (codePoint & 0x3F));
        }
    }

    bool ParseString(std::string& text)
    {
        ++m_pos; // opening quote
        while (!AtEnd()) {
            const char c = *m_pos++;
            if (c == '"')
                return true;
            if (c != '\\') {
                text += c;
                continue;
            }
            if (AtEnd())
                return false;
            const char escape = *m_pos++;
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                text += escape;
                break;
            case 'b':
                text += '\b';
                break;
            case 'f':
                text += '\f';
                break;
            case 'n':
                text += '\n';
                break;
            case 'r':
                text += '\r';
                break;
            case 't':
                text += '\t';
                break;
            case 'u': {
                unsigned unit = 0;
                if (!ReadHex4(unit))
                    return false;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    // A high surrogate must be followed by its low half.
                    unsigned low = 0;
                    if (m_end - m_pos < 2 || m_pos[0] != '\\' || m_pos[1] != 'u')
                        return false;
                    m_pos += 2;
                    if (!ReadHex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    unit = 0x10000 + ((unit & 0x3FF) << 10) + (low & 0x3FF);
                }
                AppendUTF8(text, unit);
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    bool ParseNumber(Json::Value& value)
    {
        const char* start = m_pos;
        bool integral = true;
        if (*m_pos == '-')
            ++m_pos;
        auto skipDigits = [this] {
            while (!AtEnd() && *m_pos >= '0' && *m_pos <= '9')
                ++m_pos;
        };
        const char* digits = m_pos;
        skipDigits();
        const bool hadIntegerDigits = m_pos != digits;
        if (!AtEnd() && *m_pos == '.') {
            integral = false;
            ++m_pos;
            skipDigits();
        }
        if (!AtEnd() && (*m_pos == 'e' || *m_pos == 'E')) {
            integral = false;
            ++m_pos;
            if (!AtEnd() && (*m_pos == '+' || *m_pos == '-'))
                ++m_pos;
            skipDigits();
        }
        const std::string token(start, m_pos);
        if (integral) {
            if (!hadIntegerDigits)
                return false;
            // Integers keep their exactness as 64-bit values; only those beyond that range become reals.
            const bool negative = token[0] == '-';
            if (negative) {
                Json::Int64 parsed = 0;
                const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), parsed);
                if (error == std::errc() && end == token.data() + token.size()) {
                    // "-0" is how a negative zero float is written; keep its sign.
                    value = parsed == 0 ? Json::Value(-0.0) : Json::Value(parsed);
                    return true;
                }
            } else {
                Json::UInt64 parsed = 0;
                const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), parsed);
                if (error == std::errc() && end == token.data() + token.size()) {
                    if (parsed <= static_cast<Json::UInt64>(Json::Value::maxInt64))
                        value = Json::Value(static_cast<Json::Int64>(parsed));
                    else
                        value = Json::Value(parsed);
                    return true;
                }
            }
        }
        // strtod gives ±HUGE_VAL, which is an infinity, for a number beyond the double range: that is
        // exactly how an infinite float was written.
        char* end = nullptr;
        const double parsed = strtod_l(token.c_str(), &end, classicLocale());
        if (end != token.c_str() + token.size() || token.empty())
            return false;
        value = Json::Value(parsed);
        return true;
    }

    const char* m_pos;
    const char* m_end;
};

class Printer {
public:
    std::string Print(const Json::Value& root)
    {
        WriteValue(root);
        m_document += '\n';
        return std::move(m_document);
    }

private:
    void WriteIndent()
    {
        if (!m_document.empty()) {
            const char last = m_document.back();
            if (last == ' ') // a value that follows its name stays on the name's line
                return;
            if (last != '\n')
                m_document += '\n';
        }
        m_document += m_indent;
    }

    void WriteWithIndent(const char* text)
    {
        WriteIndent();
        m_document += text;
    }

    void WriteQuoted(const char* begin, const char* end)
    {
        static const char kHex[] = "0123456789abcdef";
        m_document += '"';
        for (const char* p = begin; p < end; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            switch (c) {
            case '"':
                m_document += "\\\"";
                break;
            case '\\':
                m_document += "\\\\";
                break;
            case '\b':
                m_document += "\\b";
                break;
            case '\f':
                m_document += "\\f";
                break;
            case '\n':
                m_document += "\\n";
                break;
            case '\r':
                m_document += "\\r";
                break;
            case '\t':
                m_document += "\\t";
                break;
            default:
                if (c < 0x20) {
                    m_document += "\\u00";
                    m_document += kHex[c >> 4];
                    m_document += kHex[c & 0xF];
                } else {
                    m_document += static_cast<char>(c);
                }
                break;
            }
        }
        m_document += '"';
    }

    void WriteReal(double number)
    {
        if (std::isnan(number)) {
            m_document += "null";
        } else if (std::isinf(number)) {
            m_document += number < 0 ? "-1e+9999" : "1e+9999";
        } else {
            char buffer[32];
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 17);
            m_document.append(buffer, result.ptr);
        }
    }

    void WriteValue(const Json::Value& value)
    {
        switch (value.type()) {
        case Json::nullValue:
            m_document += "null";
            break;
        case Json::intValue:
            m_document += std::to_string(value.asLargestInt());
            break;
        case Json::uintValue:
            m_document += std::to_string(value.asLargestUInt());
            break;
        case Json::realValue:
            WriteReal(value.asDouble());
            break;
        case Json::stringValue: {
            const char* begin = nullptr;
            const char* end = nullptr;
            value.getString(&begin, &end);
            WriteQuoted(begin, end);
            break;
        }
        case Json::booleanValue:
            m_document += value.asBool() ? "true" : "false";
            break;
        case Json::arrayValue:
            WriteArray(value);
            break;
        case Json::objectValue:
            WriteObject(value);
            break;
        }
    }

    void WriteObject(const Json::Value& value)
    {
        if (value.empty()) {
            m_document += "{}";
            return;
        }
        WriteWithIndent("{");
        m_indent.append(kIndentWidth, ' ');
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                m_document += ',';
            first = false;
            WriteIndent();
            const std::string name = it.name();
            WriteQuoted(name.data(), name.data() + name.size());
            m_document += " : ";
            WriteValue(*it);
        }
        m_indent.resize(m_indent.size() - kIndentWidth);
        WriteWithIndent("}");
    }

    void WriteArray(const Json::Value& value)
    {
        if (value.empty()) {
            m_document += "[]";
            return;
        }
        WriteWithIndent("[");
        m_indent.append(kIndentWidth, ' ');
        for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
            if (i > 0)
                m_document += ',';
            WriteIndent();
            WriteValue(value[i]);
        }
        m_indent.resize(m_indent.size() - kIndentWidth);
        WriteWithIndent("]");
    }

    std::string m_document;
    std::string m_indent;
};

} // namespace

bool Parse(const char* begin, const char* end, Json::Value& root)
{
    root = Json::Value();
    if (begin == nullptr || end < begin)
        return false;
    Parser parser(begin, end);
    Json::Value parsed;
    if (!parser.ParseDocument(parsed))
        return false;
    root.swap(parsed);
    return true;
}

const char* DocumentEnd(const char* begin, const char* end)
{
    if (begin != nullptr && end > begin && end[-1] == '\0')
        return end - 1;
    return end;
}

std::string FormatStyled(const Json::Value& root) { return Printer().Print(root); }

} // namespace Util::JSONText
