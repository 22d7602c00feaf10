#pragma once

#include "base/CheckedValue.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// The one text type of the system: names, keys, paths, messages and settings values.
///
/// A `String` points at a shared, immutable buffer of UTF-8 bytes, so a copy is a pointer copy and a
/// reference-count increment, and copies may travel between threads. A buffer that two Strings share is
/// never written: every operation that yields other text builds a new buffer. The bytes are never
/// validated; lengths and positions are byte counts and case mapping touches ASCII letters only.
///
/// Two empty forms exist: the null String (no buffer, what a default `String` holds) and the empty
/// non-null String (a buffer of zero bytes). They compare equal and hash alike, yet sort as two distinct
/// keys, the null String first.
///
/// One object must not be written on one thread while another thread reads it; distinct objects
/// sharing a buffer need no care.
class String {
public:
    /// Encoding numbers of the UTF-16 conversions: 2 selects Mac OS Roman, anything else UTF-8.
    static constexpr int kEncodingUTF8 = 1;
    static constexpr int kEncodingMacRoman = 2;

    /// The longest text in characters (or UTF-16 units) the wide constructors accept.
    static constexpr unsigned kMaxWideInputLength = 99999;
    /// The longest text in UTF-16 units that `Unicode` exports.
    static constexpr unsigned kMaxUnicodeExportLength = 100000;

    /// A zero-terminated array of UTF-16 units; null when a conversion fails.
    using UnicodeBuffer = std::shared_ptr<unsigned short[]>;

    // Construction ---------------------------------------------------------------------------------

    String() noexcept = default;
    /// Null for a null pointer; an empty C string gives the empty non-null String.
    String(const char* text);
    /// At most `maxLength` bytes of the C string; null for a null pointer.
    String(const char* text, unsigned maxLength);
    /// UTF-32 text up to its terminating zero. Null for a null pointer, a failed conversion or a text of
    /// more than `kMaxWideInputLength` characters.
    String(const wchar_t* text);
    /// UTF-16 text up to its terminating zero, decoded as `encoding` selects (see the encoding numbers).
    /// Null for a null pointer, a failed conversion or more than `kMaxWideInputLength` units.
    String(const unsigned short* text, int encoding);
    /// The bytes of a standard string, zero bytes included.
    explicit String(const std::string& bytes);
    explicit String(std::string&& bytes);
    /// Exactly `count` bytes from `bytes`, zero bytes included.
    static String FromBytes(const void* bytes, std::size_t count);

    /// The line ending used in every text the system writes.
    static String EndOfLine();

    // Conversion out -------------------------------------------------------------------------------

    /// The bytes followed by a zero byte; the null String reads as "". Valid while this object holds
    /// its buffer unchanged.
    const char* c_str() const noexcept { return m_pString ? m_pString->c_str() : ""; }
    /// The bytes as a view, zero bytes included.
    std::string_view View() const noexcept { return m_pString ? std::string_view(*m_pString) : std::string_view(); }
    std::string ToStdString() const { return m_pString ? *m_pString : std::string(); }
    /// The text as zero-terminated UTF-16. An empty text gives just the terminator; bytes the encoding
    /// cannot decode, or more than `kMaxUnicodeExportLength` units, give a null buffer.
    UnicodeBuffer Unicode(int encoding = kEncodingUTF8) const;

    // Queries --------------------------------------------------------------------------------------

    bool IsNull() const noexcept { return !m_pString; }
    bool IsEmpty() const noexcept { return !m_pString || m_pString->empty(); }
    /// The byte count; 0 for the null String.
    unsigned Length() const noexcept { return m_pString ? static_cast<unsigned>(m_pString->size()) : 0u; }
    unsigned length() const noexcept { return Length(); }
    /// The byte at `index`, which must be below `Length()`.
    char operator[](unsigned index) const noexcept { return (*m_pString)[index]; }

    /// A hash of the C-string view, so that Strings equal under `==` hash alike.
    std::size_t Hash() const noexcept;

    /// True when the text begins (ends) with `prefix` (`suffix`); an empty argument always matches.
    bool StartsWith(const String& prefix, bool caseSensitive = true) const;
    bool EndsWith(const String& suffix, bool caseSensitive = true) const;

    /// The first position at or after `from` holding `c`.
    checked_value<unsigned> FindChar(char c, unsigned from = 0, bool caseSensitive = true) const;
    /// The last position at or before `start` (default: the last byte) holding `c`.
    checked_value<unsigned> FindCharFrom(char c, checked_value<int> start = {}, bool caseSensitive = true) const;
    /// The first position at or after `from` where `pattern` begins; an empty pattern is found at `from`.
    checked_value<unsigned> FindString(const char* pattern, unsigned from = 0, bool caseSensitive = true) const;
    checked_value<unsigned> FindString(const String& pattern, unsigned from = 0, bool caseSensitive = true) const
    {
        return FindString(pattern.c_str(), from, caseSensitive);
    }
    /// The bytes strictly between the first `c` at or after `from` and the next `c`; null when there are
    /// not two.
    String SectionBetween(char c, unsigned from = 0) const;

    // Editing: these return a new String unless they say that they change this one --------------------

    String Left(unsigned count) const;
    String Right(unsigned count) const;
    /// `count` bytes from `position` (the rest when not given); null when `position` is past the text.
    String Mid(unsigned position, checked_value<int> count = {}) const;

    /// Appends; an empty String takes over the right side's buffer instead of copying it. Each append makes
    /// a new buffer, so long texts are better built with `Join` or in a std::string.
    String& operator+=(const String& other);
    String& operator+=(const char* other) { return *this += String(other); }
    String& operator+=(char c);
    /// Changes this String: inserts `text` before byte `position`.
    String& Insert(unsigned position, const String& text);
    /// Changes this String: removes `count` bytes (the rest when not given) from `position`.
    String& Remove(unsigned position, checked_value<int> count = {});
    /// Changes this String: exactly `size` bytes, zero-filled at the end. The UTF-8-safe form also zeroes
    /// a multi-byte character that the new end cuts through.
    String& Resize(unsigned size, bool utf8Safe = false);
    /// Changes this String: `Resize` to `size` in its UTF-8-safe form when `size` is below the length.
    String& Truncate(unsigned size);

    String ReplaceChar(char from, char to) const;
    /// Every non-overlapping occurrence of `from`, left to right, replaced by `to`.
    String ReplaceString(const String& from, const String& to) const;
    /// ASCII letters mapped to lower case.
    String ToLower() const;
    /// Without leading and trailing blank bytes (9 to 13 and 32).
    String Trimmed() const;
    /// Trimmed, with every inner run of blank bytes replaced by one space.
    String Simplified() const;
    /// The pieces between occurrences of `separator`; `out` receives the text itself when it does not
    /// occur. Empty pieces are kept.
    void Split(char separator, std::vector<String>& out) const;
    std::vector<String> Split(char separator) const
    {
        std::vector<String> out;
        Split(separator, out);
        return out;
    }
    /// The parts with `separator` between neighbours; null for no parts.
    static String Join(const String& separator, const std::vector<String>& parts);

    /// For writers filling a buffer they have just made: makes the buffer this String's alone (copying it
    /// when it is shared) and long enough to hold byte `index`, and returns its first byte.
    char* Detach(unsigned index);

    // Placeholder filling: each fills the lowest-numbered placeholder "%0" to "%9" (its first occurrence)
    // with the argument, or appends the argument when no placeholder is left ----------------------------

    String Arg(const String& argument) const;
    String Arg(const char* argument) const { return Arg(String(argument)); }
    /// Base 16 shows the value's 32 bits unsigned.
    String Arg(int value, int base = 10, checked_value<int> width = {}) const;
    String Arg(unsigned value, int base = 10, checked_value<int> width = {}) const;
    /// Widened to int: a negative value keeps its sign in every base.
    String Arg(short value, int base = 10, checked_value<int> width = {}) const;
    String Arg(unsigned short value, int base = 10, checked_value<int> width = {}) const;
    /// Base 16 shows the 64 bits in two's complement; otherwise decimal, zero-padded after the sign.
    String Arg(long value, int base = 10, checked_value<int> width = {}) const;
    String Arg(long long value, int base = 10, checked_value<int> width = {}) const;
    String Arg(unsigned long value, int base = 10, checked_value<int> width = {}) const;
    String Arg(unsigned long long value, int base = 10, checked_value<int> width = {}) const;
    String Arg(char c) const;
    String Arg(float value, int precision = -1, checked_value<char> format = {}) const;
    String Arg(double value, int precision = -1, checked_value<char> format = {}) const;

    // Number formatting ----------------------------------------------------------------------------

    /// Digits in `base` (2 to 36, else 10; upper-case letters), at least `width` of them (zero-padded
    /// after the sign). A negative value shows '-' and its magnitude in every base.
    static String Number(int value, int base = 10, checked_value<int> width = {});
    static String Number(unsigned value, int base = 10, checked_value<int> width = {});
    static String Number(long value, int base = 10, checked_value<int> width = {});
    static String Number(long long value, int base = 10, checked_value<int> width = {});
    static String Number(unsigned long value, int base = 10, checked_value<int> width = {});
    static String Number(unsigned long long value, int base = 10, checked_value<int> width = {});
    /// printf with `format` ('e', 'f', 'g', 'E', 'F' or 'G'; anything else is 'f') and `precision`
    /// (-1: none; at most 99), shown with the user's decimal separator.
    static String Number(double value, int precision = -1, checked_value<char> format = {});
    static String Number(float value, int precision = -1, checked_value<char> format = {});

    // Number parsing: '.', ',' and the user's separator are all read as the decimal point, and
    // full-width digits, minus signs and stops are understood ------------------------------------------

    /// Blank bytes, an optional sign and digits of `base`; the empty text is a valid 0.
    checked_value<int> ToInt(int base = 10) const;
    /// Blank bytes, an optional '+' and digits of `base`; the empty text is invalid.
    checked_value<unsigned> ToUInt(int base = 10) const;
    checked_value<unsigned long long> ToUInt64(int base = 10) const;
    /// The whole text must be a floating-point number; "inf" and "nan" are accepted.
    checked_value<double> ToDouble() const;
    checked_value<float> ToFloat() const;
    /// As `ToFloat`, but NaN is invalid.
    checked_value<float> ToFloatNoNaN() const;

    /// The text every parser reads: decimal marks turned into the C runtime's decimal point and
    /// full-width forms into ASCII.
    String NormalizeNumberText() const;

    /// Reads the user's decimal separator from the environment's numeric locale. Done once on first use;
    /// calling it again reads the environment again.
    static void CaptureDecimalSeparator();
    /// The user's decimal separator ('.' when the locale gives none).
    static char DecimalSeparator();

    // Comparison -----------------------------------------------------------------------------------

    /// C-string comparison: the null String equals every empty String.
    friend bool operator==(const String& a, const String& b) noexcept;
    /// C-string comparison; a null pointer equals no String.
    friend bool operator==(const String& a, const char* b) noexcept;
    /// The C-string view against the bytes of `b`.
    friend bool operator==(const String& a, std::string_view b) noexcept { return std::string_view(a.c_str()) == b; }
    friend bool operator==(const String& a, const std::string& b) noexcept { return a == std::string_view(b); }
    /// The key order of ordered maps: the null String first, then byte-wise order, shorter first.
    friend bool operator<(const String& a, const String& b) noexcept;
    friend bool operator<=(const String& a, const String& b) noexcept;
    friend bool operator>(const String& a, const String& b) noexcept { return b < a; }

    friend String operator+(const String& a, const String& b)
    {
        String result(a);
        result += b;
        return result;
    }
    friend String operator+(const String& a, const char* b) { return a + String(b); }
    friend String operator+(const char* a, const String& b) { return String(a) + b; }

    /// True when both Strings share one buffer (or are both null): a copy, not equal text.
    bool SharesBufferWith(const String& other) const noexcept { return m_pString == other.m_pString; }

private:
    explicit String(std::shared_ptr<std::string> buffer) noexcept
        : m_pString(std::move(buffer))
    {
    }

    // Never written once shared; only a buffer this String alone holds is filled (see Detach).
    std::shared_ptr<std::string> m_pString;
};

/// Writes the bytes of the C-string view; for logs and test messages.
std::ostream& operator<<(std::ostream& out, const String& s);

template <> struct std::hash<String> {
    std::size_t operator()(const String& s) const noexcept { return s.Hash(); }
};
