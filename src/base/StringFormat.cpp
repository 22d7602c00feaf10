// Placeholder filling, number formatting and number parsing of String.

#include "base/DigitValue.h"
#include "base/String.h"

#include "platform/LocaleInfo.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

// The position of a character is its digit value, so formatInteger can index the table with a
// remainder. The 36 entries set the upper limit for a base.
constexpr const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr unsigned kMinBase = 2;
constexpr unsigned kMaxBase = 36;
constexpr int kMaxPrecision = 99;
constexpr std::size_t kFloatBufferBytes = 1024;

// Holds '.' until the first capture. It is atomic because a later CaptureDecimalSeparator may
// store while other threads format or parse.
std::atomic<char> g_decimalSeparator{'.'};
std::once_flag g_decimalSeparatorCaptured;

/// Bases outside 2 to 36 read and write as decimal.
unsigned validBase(int base)
{
    return (base < static_cast<int>(kMinBase) || base > static_cast<int>(kMaxBase)) ? 10u : static_cast<unsigned>(base);
}

/// The digits of `magnitude` in `base`, zero-padded to `width`, behind a '-' when `negative`.
String formatInteger(unsigned long long magnitude, bool negative, int base, checked_value<int> width)
{
    // 64 binary digits at most, so a stack buffer holds any value.
    char digits[64];
    // Digits come out lowest first, so they are collected here and copied in reverse below. The
    // do-while form gives zero its single '0'. The base must already be valid: 0 would divide by
    // zero and 1 would never shrink the magnitude.
    int count = 0;
    do {
        digits[count++] = kDigits[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);

    std::string text;
    // The width counts digits and leaves out the sign: -5 with width 3 becomes "-005". A width at
    // or below the digit count adds nothing and cuts nothing off.
    int padding = width.m_bValid && width.m_val > count ? width.m_val - count : 0;
    text.reserve(static_cast<std::size_t>(count + padding + 1));
    if (negative)
        text.push_back('-');
    text.append(static_cast<std::size_t>(padding), '0');
    while (count > 0)
        text.push_back(digits[--count]);
    return String(std::move(text));
}

String formatSigned(long long value, int base, checked_value<int> width)
{
    // The magnitude is taken in unsigned arithmetic so that the most negative value needs no special case.
    unsigned long long magnitude
        = value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    return formatInteger(magnitude, value < 0, validBase(base), width);
}

/// The 64-bit forms of Arg know only hexadecimal and decimal.
String formatArg64(unsigned long long bits, bool negative, int base, checked_value<int> width)
{
    // The raw bits are printed without a sign, so -1 reads as sixteen 'F' digits.
    if (base == 16)
        return formatInteger(bits, false, 16, width);
    // Unsigned wrap-around recovers the magnitude: -5 arrives as 2^64 - 5, and 0 minus that is 5.
    unsigned long long magnitude = negative ? 0ull - bits : bits;
    return formatInteger(magnitude, negative, 10, width);
}

bool isBlank(char c) { return c == ' ' || (c >= 9 && c <= 13); }

/// Reads blanks, an optional sign, digits of `base` and blanks into an accumulator of at most `maximum`.
bool parseUnsigned(const char* text, unsigned base, bool allowMinus, unsigned long long maximum,
    unsigned long long& magnitude, bool& negative)
{
    magnitude = 0;
    negative = false;
    const char* p = text;
    while (isBlank(*p))
        ++p;
    // One sign at most, with the digits directly behind it: "+-5" and "- 5" both fail the digit
    // check below.
    if (*p == '+') {
        ++p;
    } else if (*p == '-') {
        if (!allowMinus)
            return false;
        negative = true;
        ++p;
    }
    // At least one digit is required, so a lone sign is no number.
    if (Util::DigitValue(*p, base) < 0)
        return false;
    for (int digit; (digit = Util::DigitValue(*p, base)) >= 0; ++p) {
        // Tested before multiplying, so the accumulator can't wrap. With maximum 4294967295, base
        // 10 and 429496729 read so far, a next digit 5 gives the bound 429496729 and passes; a 6
        // gives 428-something less than that, 429496728, and fails.
        if (magnitude > (maximum - static_cast<unsigned>(digit)) / base)
            return false;
        magnitude = magnitude * base + static_cast<unsigned>(digit);
    }
    while (isBlank(*p))
        ++p;
    return *p == '\0';
}

} // namespace

// Decimal separator --------------------------------------------------------------------------------

void String::CaptureDecimalSeparator()
{
    // This runs inside the call_once of DecimalSeparator, so it must not call that method itself.
    g_decimalSeparator.store(Platform::UserDecimalSeparator(), std::memory_order_release);
}

char String::DecimalSeparator()
{
    std::call_once(g_decimalSeparatorCaptured, [] { CaptureDecimalSeparator(); });
    return g_decimalSeparator.load(std::memory_order_acquire);
}

// Placeholder filling ------------------------------------------------------------------------------

String String::Arg(const String& argument) const
{
    // Besides having no placeholder, a null String has no buffer, and the scan below dereferences
    // it.
    if (IsEmpty())
        return *this + argument;

    // The lowest digit wins; among equal digits the first occurrence does.
    const std::string& text = *m_pString;
    int lowestDigit = 10;
    std::size_t position = 0;
    // The scan stops one byte early because a '%' needs a digit after it. For "%2 %1 %1" it first
    // takes position 0, then 3; the strict comparison keeps the last "%1" from replacing that.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        char next = text[i + 1];
        if (text[i] == '%' && next >= '0' && next <= '9' && next - '0' < lowestDigit) {
            lowestDigit = next - '0';
            position = i;
        }
    }
    if (lowestDigit == 10)
        return *this + argument;

    // One placeholder is filled per call, so calls chain: "%1 of %2" with 3 and then 10 goes
    // through "3 of %2" to "3 of 10". The next call scans the inserted argument too, so a "%0"
    // inside it counts as a placeholder.
    String result = Left(static_cast<unsigned>(position));
    result += argument;
    result += Mid(static_cast<unsigned>(position + 2));
    return result;
}

String String::Arg(int value, int base, checked_value<int> width) const
{
    // The cast makes -1 print as "FFFFFFFF"; Number(int) would give "-1".
    if (base == 16)
        return Arg(Number(static_cast<unsigned>(value), 16, width));
    return Arg(Number(value, base, width));
}

String String::Arg(unsigned value, int base, checked_value<int> width) const { return Arg(Number(value, base, width)); }

String String::Arg(short value, int base, checked_value<int> width) const
{
    // Goes straight to Number because Arg(int) would turn a negative value into its 32 bits for
    // base 16.
    return Arg(Number(static_cast<int>(value), base, width));
}

String String::Arg(unsigned short value, int base, checked_value<int> width) const
{
    return Arg(Number(static_cast<int>(value), base, width));
}

String String::Arg(long value, int base, checked_value<int> width) const
{
    // Widening extends the sign, so a negative value shows 64 bits in base 16 even where long has
    // 32.
    return Arg(static_cast<long long>(value), base, width);
}

String String::Arg(long long value, int base, checked_value<int> width) const
{
    // Bases other than 16 fall back to decimal here: 5 in base 2 gives "5", while the int form
    // gives "101".
    return Arg(formatArg64(static_cast<unsigned long long>(value), value < 0, base, width));
}

String String::Arg(unsigned long value, int base, checked_value<int> width) const
{
    return Arg(static_cast<unsigned long long>(value), base, width);
}

String String::Arg(unsigned long long value, int base, checked_value<int> width) const
{
    return Arg(formatArg64(value, false, base, width));
}

// A single char has no terminator, so it is passed with its count.
String String::Arg(char c) const { return Arg(FromBytes(&c, 1)); }

String String::Arg(float value, int precision, checked_value<char> format) const
{
    return Arg(Number(static_cast<double>(value), precision, format));
}

String String::Arg(double value, int precision, checked_value<char> format) const
{
    return Arg(Number(value, precision, format));
}

// Number formatting --------------------------------------------------------------------------------

String String::Number(int value, int base, checked_value<int> width) { return formatSigned(value, base, width); }

String String::Number(unsigned value, int base, checked_value<int> width)
{
    return formatInteger(value, false, validBase(base), width);
}

String String::Number(long value, int base, checked_value<int> width) { return formatSigned(value, base, width); }

String String::Number(long long value, int base, checked_value<int> width) { return formatSigned(value, base, width); }

String String::Number(unsigned long value, int base, checked_value<int> width)
{
    return formatInteger(value, false, validBase(base), width);
}

String String::Number(unsigned long long value, int base, checked_value<int> width)
{
    return formatInteger(value, false, validBase(base), width);
}

String String::Number(double value, int precision, checked_value<char> format)
{
    char letter = 'f';
    // The test for '\0' is needed because strchr also finds the terminator of its search string,
    // which would leave the pattern without a conversion letter.
    if (format.m_bValid && format.m_val != '\0' && std::strchr("efgEFG", format.m_val))
        letter = format.m_val;

    // The longest pattern, such as "%.99f", takes six bytes with its terminator. A negative
    // precision leaves the choice to printf, which uses six.
    char pattern[8];
    if (precision >= 0)
        std::snprintf(pattern, sizeof pattern, "%%.%d%c", std::min(precision, kMaxPrecision), letter);
    else
        std::snprintf(pattern, sizeof pattern, "%%%c", letter);

    // The largest double has 309 digits before the point; with a sign, the point and 99 decimals
    // that is 410 characters.
    char buffer[kFloatBufferBytes];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int written = std::snprintf(buffer, kFloatBufferBytes - 1, pattern, value);
#pragma GCC diagnostic pop
    // Gives the loop below a terminator to stop at when printing fails.
    if (written < 0)
        buffer[0] = '\0';

    // The C runtime prints its own decimal point, which the host may have changed: show the user's.
    const char separator = DecimalSeparator();
    for (char* p = buffer; *p; ++p) {
        if (*p == '.' || *p == ',')
            *p = separator;
    }
    return String(static_cast<const char*>(buffer));
}

String String::Number(float value, int precision, checked_value<char> format)
{
    return Number(static_cast<double>(value), precision, format);
}

// Number parsing -----------------------------------------------------------------------------------

String String::NormalizeNumberText() const
{
    if (IsEmpty())
        return *this;

    const char point = Platform::CurrentDecimalPoint();
    String text = *this;
    // The point can't be both '.' and ',', so at least one of these two steps runs and the text is
    // trimmed in either case.
    if (point != '.')
        text = text.Trimmed().ReplaceChar('.', point);
    if (point != ',')
        text = text.Trimmed().ReplaceChar(',', point);
    const char separator = DecimalSeparator();
    if (point != separator)
        text = text.Trimmed().ReplaceChar(separator, point);

    bool hasHighBytes = false;
    for (char c : text.View())
        hasHighBytes = hasHighBytes || (static_cast<unsigned char>(c) & 0x80);
    // Plain ASCII is finished here and skips the trip through UTF-16.
    if (!hasHighBytes)
        return text;

    UnicodeBuffer units = text.Unicode(kEncodingUTF8);
    if (!units)
        return text;
    // Each replacement is one unit for one unit, so the text can be changed in place. U+FF13, for
    // example, becomes '3'.
    for (unsigned short* u = units.get(); *u; ++u) {
        if (*u == 0x2212 || *u == 0xFF0D)
            *u = '-';
        else if (*u == 0x3002 || *u == 0xFF0E)
            *u = static_cast<unsigned char>(point);
        else if (*u >= 0xFF10 && *u <= 0xFF19)
            *u = static_cast<unsigned short>('0' + (*u - 0xFF10));
    }
    return String(units.get(), kEncodingUTF8);
}

checked_value<int> String::ToInt(int base) const
{
    String text = NormalizeNumberText();
    // Text of blanks alone also lands here, since normalizing trims it, and reads as 0.
    if (text.IsEmpty())
        return checked_value<int>(0);
    unsigned long long magnitude = 0;
    bool negative = false;
    if (!parseUnsigned(text.c_str(), validBase(base), true, std::numeric_limits<unsigned>::max(), magnitude, negative))
        return {};
    // The negative range reaches one further: "-2147483648" is accepted and "2147483648" is not.
    // parseUnsigned gets the larger unsigned maximum so that this magnitude reaches the check.
    const unsigned long long limit = negative ? 2147483648ull : 2147483647ull;
    if (magnitude > limit)
        return {};
    // Negated as long long, because 2147483648 does not fit an int.
    long long value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    return checked_value<int>(static_cast<int>(value));
}

checked_value<unsigned> String::ToUInt(int base) const
{
    String text = NormalizeNumberText();
    if (text.IsEmpty())
        return {};
    unsigned long long magnitude = 0;
    bool negative = false;
    if (!parseUnsigned(text.c_str(), validBase(base), false, std::numeric_limits<unsigned>::max(), magnitude, negative))
        return {};
    // The maximum given to parseUnsigned guarantees that this cast loses nothing.
    return checked_value<unsigned>(static_cast<unsigned>(magnitude));
}

checked_value<unsigned long long> String::ToUInt64(int base) const
{
    String text = NormalizeNumberText();
    if (text.IsEmpty())
        return {};
    unsigned long long magnitude = 0;
    bool negative = false;
    if (!parseUnsigned(
            text.c_str(), validBase(base), false, std::numeric_limits<unsigned long long>::max(), magnitude, negative))
        return {};
    return checked_value<unsigned long long>(magnitude);
}

checked_value<double> String::ToDouble() const
{
    String text = NormalizeNumberText();
    if (text.IsEmpty())
        return {};
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtod also takes exponents and hexadecimal forms such as "0x1F", so this accepts more than
    // the integer parsers do.
    double value = std::strtod(begin, &end);
    // The whole buffer must be consumed: a zero byte inside it ends strtod's reading early.
    if (end != begin + text.Length())
        return {};
    return checked_value<double>(value);
}

checked_value<float> String::ToFloat() const
{
    checked_value<double> parsed = ToDouble();
    if (!parsed.m_bValid)
        return {};
    return checked_value<float>(static_cast<float>(parsed.m_val));
}

checked_value<float> String::ToFloatNoNaN() const
{
    checked_value<float> parsed = ToFloat();
    // Infinity still passes; only NaN is turned away.
    if (!parsed.m_bValid || std::isnan(parsed.m_val))
        return {};
    return parsed;
}
