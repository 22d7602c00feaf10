/*
 * Implements a byte string whose text sits in a reference-counted std::string; a null pointer is
 * the null String, which several methods return to mean "nothing there", as distinct from an empty
 * one. Copies share a buffer, so the editing methods build a fresh buffer and then swap the
 * pointer, which leaves other holders untouched. Detach hands out a writable pointer and therefore
 * copies first when the buffer is shared. Positions and counts are in bytes, not characters. Some
 * methods work on the whole buffer and others on the C-string view, which ends at the first zero
 * byte, so the two differ once a buffer holds zeros.
 */
#include "base/String.h"

#include "platform/TextEncoding.h"

#include <cstring>
#include <cwchar>
#include <ostream>

namespace {

// Tests the byte itself, independent of locale: space, and 9 to 13 (tab to carriage return). The
// bytes of a multi-byte UTF-8 character never match, whether char is signed or not, so stripping
// blanks cannot cut into one.
constexpr bool isBlank(char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

constexpr char asciiLower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::shared_ptr<std::string> makeBuffer(const char* bytes, std::size_t count)
{
    return std::make_shared<std::string>(bytes, count);
}

} // namespace

static_assert(sizeof(String) == 2 * sizeof(void*), "a String is one shared pointer");

// Construction -------------------------------------------------------------------------------------

String::String(const char* text)
{
    if (text)
        m_pString = makeBuffer(text, std::strlen(text));
}

// Reads at most `maxLength` bytes, so the text needs no terminating zero when it holds at least
// that many.
String::String(const char* text, unsigned maxLength)
{
    if (text)
        m_pString = makeBuffer(text, ::strnlen(text, maxLength));
}

String::String(const wchar_t* text)
{
    static_assert(sizeof(wchar_t) == 4, "wide text is read as UTF-32");
    if (!text)
        return;
    std::size_t length = std::wcslen(text);
    // Text over the limit leaves the String null, as a failed conversion does below. Empty text
    // gives a non-null, empty String instead.
    if (length > kMaxWideInputLength)
        return;
    if (length == 0) {
        m_pString = std::make_shared<std::string>();
        return;
    }
    auto converted
        = Platform::ConvertText(std::string_view(reinterpret_cast<const char*>(text), length * sizeof(wchar_t)),
            Platform::TextEncoding::UTF32, Platform::TextEncoding::UTF8);
    if (converted)
        m_pString = std::make_shared<std::string>(std::move(*converted));
}

// `encoding` names the form the bytes are stored in, not that of the input, which is UTF-16 in
// either case. Any value other than kEncodingMacRoman stores UTF-8.
String::String(const unsigned short* text, int encoding)
{
    if (!text)
        return;
    std::size_t length = 0;
    // Counting gives up as soon as the limit is passed, so at most kMaxWideInputLength + 1 units
    // are read even when no terminator turns up.
    while (text[length] != 0) {
        if (++length > kMaxWideInputLength)
            return;
    }
    if (length == 0) {
        m_pString = std::make_shared<std::string>();
        return;
    }
    auto converted
        = Platform::ConvertText(std::string_view(reinterpret_cast<const char*>(text), length * sizeof(unsigned short)),
            Platform::TextEncoding::UTF16,
            encoding == kEncodingMacRoman ? Platform::TextEncoding::MacRoman : Platform::TextEncoding::UTF8);
    if (converted)
        m_pString = std::make_shared<std::string>(std::move(*converted));
}

String::String(const std::string& bytes)
    : m_pString(std::make_shared<std::string>(bytes))
{
}

String::String(std::string&& bytes)
    : m_pString(std::make_shared<std::string>(std::move(bytes)))
{
}

// Takes exactly `count` bytes, zeros included. A null pointer with a count of 0 gives an empty
// String, and with any other count the null String.
String String::FromBytes(const void* bytes, std::size_t count)
{
    if (!bytes)
        return count == 0 ? String(std::make_shared<std::string>()) : String();
    return String(makeBuffer(static_cast<const char*>(bytes), count));
}

String String::EndOfLine() { return String("\n"); }

// Conversion out -----------------------------------------------------------------------------------

String::UnicodeBuffer String::Unicode(int encoding) const
{
    // Only the C-string view is exported, so text after a zero byte is left out. `encoding` says
    // how the stored bytes are to be read.
    std::string_view text(c_str());
    std::string units;
    if (!text.empty()) {
        auto converted = Platform::ConvertText(text,
            encoding == kEncodingMacRoman ? Platform::TextEncoding::MacRoman : Platform::TextEncoding::UTF8,
            Platform::TextEncoding::UTF16);
        if (!converted)
            return nullptr;
        units = std::move(*converted);
    }
    // The converter returns bytes, while the limit and the terminator are counted in 16-bit units:
    // 6 bytes make 3 units and an allocation of 4. Empty text still yields a buffer, holding just
    // the terminator; nullptr is kept for failure and for excess length.
    std::size_t count = units.size() / sizeof(unsigned short);
    if (count > kMaxUnicodeExportLength)
        return nullptr;
    UnicodeBuffer buffer(new unsigned short[count + 1]);
    std::memcpy(buffer.get(), units.data(), count * sizeof(unsigned short));
    buffer[count] = 0;
    return buffer;
}

// Queries ------------------------------------------------------------------------------------------

std::size_t String::Hash() const noexcept
{
    // Equal Strings must hash alike, and equality reads the C-string view: the null String, an empty one
    // and a text padded with zero bytes by Truncate all hash as their view up to the first zero.
    return std::hash<std::string_view>()(std::string_view(c_str()));
}

namespace {

/// Compares a piece cut from a text with the wanted piece, folding ASCII case when asked.
bool samePiece(const String& piece, const String& wanted, bool caseSensitive)
{
    return caseSensitive ? piece == wanted : piece.ToLower() == wanted.ToLower();
}

} // namespace

// An empty prefix matches every String, the null one included. The length test comes first because
// Left shortens its count silently.
bool String::StartsWith(const String& prefix, bool caseSensitive) const
{
    if (Length() < prefix.Length())
        return false;
    return prefix.IsEmpty() || samePiece(Left(prefix.Length()), prefix, caseSensitive);
}

bool String::EndsWith(const String& suffix, bool caseSensitive) const
{
    if (Length() < suffix.Length())
        return false;
    return suffix.IsEmpty() || samePiece(Right(suffix.Length()), suffix, caseSensitive);
}

checked_value<unsigned> String::FindChar(char c, unsigned from, bool caseSensitive) const
{
    if (!m_pString || from >= Length())
        return {};
    const std::string& text = *m_pString;
    char wanted = caseSensitive ? c : asciiLower(c);
    for (unsigned i = from; i < text.size(); ++i) {
        char here = caseSensitive ? text[i] : asciiLower(text[i]);
        if (here == wanted)
            return i;
    }
    return {};
}

// Searches backwards, beginning with the byte at `start` itself, or with the last byte when
// `start` is not valid. A start that is negative or past the end finds nothing; it is not clamped.
checked_value<unsigned> String::FindCharFrom(char c, checked_value<int> start, bool caseSensitive) const
{
    if (IsEmpty())
        return {};
    unsigned length = Length();
    unsigned position = length - 1;
    if (start.m_bValid) {
        if (start.m_val < 0 || static_cast<unsigned>(start.m_val) >= length)
            return {};
        position = static_cast<unsigned>(start.m_val);
    }
    const std::string& text = *m_pString;
    char wanted = caseSensitive ? c : asciiLower(c);
    // The test happens before the decrement, so the unsigned index visits 0 and then stops without
    // wrapping into the body.
    for (unsigned i = position + 1; i-- > 0;) {
        char here = caseSensitive ? text[i] : asciiLower(text[i]);
        if (here == wanted)
            return i;
    }
    return {};
}

checked_value<unsigned> String::FindString(const char* pattern, unsigned from, bool caseSensitive) const
{
    if (!m_pString || from >= Length() || !pattern)
        return {};
    // ASCII folding changes no byte count, so a position found in the lowered copy also holds in
    // this text. The lowered pattern is a temporary that lives until the full expression ends,
    // which covers the nested call.
    if (!caseSensitive)
        return ToLower().FindString(String(pattern).ToLower().c_str(), from, true);
    const char* text = c_str();
    // The C-string view may end before the buffer does (zero bytes inside): never read past it.
    if (from > std::strlen(text))
        return {};
    // An empty pattern matches at once, giving `from` itself.
    const char* found = std::strstr(text + from, pattern);
    if (!found)
        return {};
    return static_cast<unsigned>(found - text);
}

// For "x|ab|y" and '|' the separators are at 1 and 4, so Mid(2, 2) gives "ab". Two adjacent
// separators give an empty, non-null String, whereas a missing separator gives the null String.
String String::SectionBetween(char c, unsigned from) const
{
    checked_value<unsigned> first = FindChar(c, from);
    if (!first.m_bValid)
        return String();
    checked_value<unsigned> second = FindChar(c, first.m_val + 1);
    if (!second.m_bValid)
        return String();
    return Mid(first.m_val + 1, static_cast<int>(second.m_val - first.m_val - 1));
}

// Editing ------------------------------------------------------------------------------------------

String String::Left(unsigned count) const
{
    if (!m_pString)
        return String();
    return String(makeBuffer(m_pString->data(), std::min<std::size_t>(count, m_pString->size())));
}

String String::Right(unsigned count) const
{
    if (!m_pString)
        return String();
    std::size_t n = std::min<std::size_t>(count, m_pString->size());
    return String(makeBuffer(m_pString->data() + m_pString->size() - n, n));
}

// A position at or past the end gives the null String. Within the text, a negative count gives an
// empty one, and a count that is not valid takes everything to the end.
String String::Mid(unsigned position, checked_value<int> count) const
{
    if (!m_pString || position >= m_pString->size())
        return String();
    std::size_t available = m_pString->size() - position;
    std::size_t n = available;
    if (count.m_bValid)
        n = count.m_val < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(count.m_val), available);
    return String(makeBuffer(m_pString->data() + position, n));
}

String& String::operator+=(const String& other)
{
    if (other.IsEmpty())
        return *this;
    // Nothing to join, so the other buffer is shared and not copied.
    if (IsEmpty()) {
        m_pString = other.m_pString;
        return *this;
    }
    // The joined text is complete before the pointer changes, so appending a String to itself
    // works.
    auto joined = std::make_shared<std::string>();
    joined->reserve(m_pString->size() + other.m_pString->size());
    joined->append(*m_pString).append(*other.m_pString);
    m_pString = std::move(joined);
    return *this;
}

String& String::operator+=(char c)
{
    auto joined = std::make_shared<std::string>();
    joined->reserve(Length() + 1);
    if (m_pString)
        joined->append(*m_pString);
    joined->push_back(c);
    m_pString = std::move(joined);
    return *this;
}

// A position past the end appends: Left then returns the whole text and Mid the null String, which
// adds nothing. `text` may be this very String, since the result is built apart.
String& String::Insert(unsigned position, const String& text)
{
    String result = Left(position);
    result += text;
    result += Mid(position);
    *this = result;
    return *this;
}

// A count that is not valid removes everything from `position` on; a negative one removes nothing.
// Removing 2 bytes at 1 from "abcdef" joins Left(1), "a", and Right(6 - 1 - 2), "def".
String& String::Remove(unsigned position, checked_value<int> count)
{
    unsigned length = Length();
    unsigned n = count.m_bValid ? static_cast<unsigned>(count.m_val < 0 ? 0 : count.m_val) : length;
    if (!m_pString || n == 0 || position >= length)
        return *this;
    // The sum is taken in a wider type so that it cannot wrap and pass for a small end position.
    if (static_cast<unsigned long long>(position) + n >= length)
        *this = Left(position);
    else
        *this = Left(position) + Right(length - position - n);
    return *this;
}

// Growth is filled with zero bytes. The buffer ends up exactly `size` long even when a cut
// character is blanked, so only the C-string view gets shorter.
String& String::Resize(unsigned size, bool utf8Safe)
{
    auto resized = std::make_shared<std::string>(size, '\0');
    if (m_pString)
        std::memcpy(resized->data(), m_pString->data(), std::min<std::size_t>(size, m_pString->size()));
    // A last byte below 0x80 is ASCII and cannot be part of a split character, so the backward
    // search is skipped.
    if (utf8Safe && size > 0 && (static_cast<unsigned char>((*resized)[size - 1]) & 0x80)) {
        std::string& bytes = *resized;
        // Find the lead byte of the last character and zero it, with its tail, when the character
        // does not fit: a reader of the C-string view must never see half a character.
        for (unsigned i = size; i-- > 0;) {
            unsigned char byte = static_cast<unsigned char>(bytes[i]);
            if (byte < 0xC0)
                continue;
            // The lead byte tells the sequence length. Cutting 61 C3 A9 to 2 bytes leaves C3 at
            // index 1, which needs 2 bytes; 1 + 2 exceeds 2, so it is zeroed and the view reads
            // "a".
            unsigned sequenceLength = byte >= 0xF8 ? 5 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
            if (byte >= 0xFC)
                sequenceLength = 6;
            if (i + sequenceLength > size)
                std::memset(bytes.data() + i, 0, size - i);
            break;
        }
    }
    m_pString = std::move(resized);
    return *this;
}

String& String::Truncate(unsigned size)
{
    if (size < Length())
        Resize(size, true);
    return *this;
}

String String::ReplaceChar(char from, char to) const
{
    auto replaced = std::make_shared<std::string>(c_str());
    for (char& c : *replaced) {
        if (c == from)
            c = to;
    }
    return String(std::move(replaced));
}

// Scans left to right, and inserted text is not searched again: replacing "aa" by "b" in "aaa"
// gives "ba". An empty pattern returns this String unchanged.
String String::ReplaceString(const String& from, const String& to) const
{
    if (!m_pString)
        return String();
    if (m_pString->empty())
        return String(std::make_shared<std::string>());
    if (from.IsEmpty())
        return *this;
    // Built in one buffer: appending piece by piece would copy the whole result at every match.
    const std::string& text = *m_pString;
    const std::string& pattern = *from.m_pString;
    std::string result;
    result.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        if (text.size() - position >= pattern.size() && text.compare(position, pattern.size(), pattern) == 0) {
            result.append(to.View());
            position += pattern.size();
        } else {
            result.push_back(text[position]);
            ++position;
        }
    }
    // Every byte replaced by nothing leaves nothing at all: the null String, as appending would give.
    if (result.empty())
        return String();
    return String(std::move(result));
}

// Folds A to Z only, leaving the bytes of non-ASCII characters alone. The copy is made from the
// C-string view, so it ends at the first zero byte.
String String::ToLower() const
{
    if (!m_pString)
        return String();
    auto lowered = std::make_shared<std::string>(c_str());
    for (char& c : *lowered)
        c = asciiLower(c);
    return String(std::move(lowered));
}

String String::Trimmed() const
{
    if (IsEmpty())
        return *this;
    const std::string& text = *m_pString;
    if (!isBlank(text.front()) && !isBlank(text.back()))
        return *this;
    std::size_t first = 0;
    while (first < text.size() && isBlank(text[first]))
        ++first;
    std::size_t last = text.size();
    while (last > first && isBlank(text[last - 1]))
        --last;
    return String(makeBuffer(text.data() + first, last - first));
}

String String::Simplified() const
{
    if (IsEmpty())
        return *this;
    const std::string& text = *m_pString;
    std::string simplified;
    simplified.reserve(text.size());
    bool pendingBlank = false;
    for (char c : text) {
        if (isBlank(c)) {
            // A run of blanks is only noted here and written as one space before the next
            // non-blank byte. Leading runs are never noted and a trailing run is never written, so
            // "  a \t b " becomes "a b".
            pendingBlank = !simplified.empty();
            continue;
        }
        if (pendingBlank)
            simplified.push_back(' ');
        pendingBlank = false;
        simplified.push_back(c);
    }
    String result;
    result.m_pString = std::make_shared<std::string>(std::move(simplified));
    // The size stays the same; the call is made to zero a character left incomplete at the end of
    // the text.
    return result.Resize(result.Length(), true);
}

// `out` is cleared first, so this String must not be one of its elements. Empty pieces are kept:
// "a,,b" gives three. Without a separator the single piece is the String itself, even when null.
void String::Split(char separator, std::vector<String>& out) const
{
    out.clear();
    checked_value<unsigned> next = FindChar(separator);
    if (!next.m_bValid) {
        out.push_back(*this);
        return;
    }
    out.push_back(Left(next.m_val));
    while (true) {
        unsigned start = next.m_val + 1;
        checked_value<unsigned> following = FindChar(separator, start);
        if (!following.m_bValid) {
            // When the separator is the last byte, `start` equals the length and this final piece
            // is the null String.
            out.push_back(Mid(start));
            return;
        }
        out.push_back(Mid(start, static_cast<int>(following.m_val - start)));
        next = following;
    }
}

String String::Join(const String& separator, const std::vector<String>& parts)
{
    if (parts.empty())
        return String();
    // One buffer of the final size: joining by repeated appends would be quadratic in the part count.
    std::size_t total = separator.Length() * (parts.size() - 1);
    for (const String& part : parts)
        total += part.Length();
    std::string joined;
    joined.reserve(total);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            joined.append(separator.View());
        joined.append(parts[i].View());
    }
    // Appending nothing to the null String leaves it null.
    if (joined.empty())
        return String();
    return String(std::move(joined));
}

// Ensures that this String alone holds the buffer and that `index` lies inside it, so that the
// caller can write there. Asking for index 4 of "ab" grows the buffer to 5 bytes, the new ones
// zero. A later edit may replace the buffer, so the pointer should not be kept across one.
char* String::Detach(unsigned index)
{
    if (!m_pString || m_pString.use_count() > 1 || index >= m_pString->size()) {
        auto copy = m_pString ? std::make_shared<std::string>(*m_pString) : std::make_shared<std::string>();
        if (index >= copy->size())
            copy->resize(static_cast<std::size_t>(index) + 1, '\0');
        m_pString = std::move(copy);
    }
    return m_pString->data();
}

// Comparison ---------------------------------------------------------------------------------------

bool operator==(const String& a, const String& b) noexcept { return std::strcmp(a.c_str(), b.c_str()) == 0; }

// A null pointer equals no String, not even the null one.
bool operator==(const String& a, const char* b) noexcept { return b && std::strcmp(a.c_str(), b) == 0; }

bool operator<(const String& a, const String& b) noexcept
{
    if (!a.m_pString)
        return static_cast<bool>(b.m_pString);
    if (!b.m_pString)
        return false;
    return *a.m_pString < *b.m_pString;
}

bool operator<=(const String& a, const String& b) noexcept
{
    if (!a.m_pString)
        return true;
    if (!b.m_pString)
        return false;
    return std::strcmp(a.c_str(), b.c_str()) <= 0;
}

std::ostream& operator<<(std::ostream& out, const String& s) { return out << s.c_str(); }
