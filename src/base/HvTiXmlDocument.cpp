#include "base/HvTiXmlDocument.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <tinyxml.h>

namespace {

/// Follows the text the way the parser reads it, counting how deep its elements nest. The parser does not
/// check the bytes of a multi-byte sequence: in text and quoted values it steps over as many bytes as the
/// first one announces, '<' and quotes among them, so the scan steps the same way there and byte by byte
/// wherever the parser does; otherwise a tag hidden from the parser could close a level the parser is in.
class DepthScan {
public:
    explicit DepthScan(std::string_view text)
        : text_(text)
    {
    }

    std::size_t deepest()
    {
        while (at_ < text_.size())
            node();
        return deepest_;
    }

private:
    /// The bytes the parser takes as one character in text and quoted values.
    static std::size_t sequenceLength(unsigned char lead)
    {
        return lead >= 0xC2 && lead <= 0xDF ? 2
            : lead >= 0xE0 && lead <= 0xEF  ? 3
            : lead >= 0xF0 && lead <= 0xF4  ? 4
                                            : 1;
    }
    static bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    static bool isLetter(char c)
    {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 127 || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
    }
    static bool isNameByte(char c)
    {
        return isLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == ':';
    }
    char peek(std::size_t ahead = 0) const { return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0'; }
    bool startsWith(std::string_view word, bool foldCase = false) const
    {
        if (text_.size() - at_ < word.size())
            return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            char c = text_[at_ + i];
            if (foldCase && c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (c != word[i])
                return false;
        }
        return true;
    }
    void skipBlanks()
    {
        while (at_ < text_.size()) {
            // Byte-order marks and their two look-alikes count as blanks.
            if (peek() == '\xEF'
                && ((peek(1) == '\xBB' && peek(2) == '\xBF')
                    || (peek(1) == '\xBF' && (peek(2) == '\xBE' || peek(2) == '\xBF'))))
                at_ += 3;
            else if (isBlank(peek()))
                ++at_;
            else
                break;
        }
    }
    void skipPast(std::string_view terminator)
    {
        const std::size_t found = text_.find(terminator, at_);
        at_ = found == std::string_view::npos ? text_.size() : found + terminator.size();
    }
    void skipName()
    {
        while (at_ < text_.size() && isNameByte(peek()))
            ++at_;
    }
    /// Characters up to and past `end`, stepped as the parser steps them.
    void skipCharactersPast(char end)
    {
        while (at_ < text_.size() && peek() != end)
            at_ += sequenceLength(static_cast<unsigned char>(peek()));
        at_ = std::min(at_ + 1, text_.size());
    }
    /// One attribute: its name, then '=' and a quoted or bare value.
    void attribute()
    {
        const std::size_t before = at_;
        skipName();
        skipBlanks();
        if (peek() != '=') {
            at_ = std::max(at_, before + 1);
            return;
        }
        ++at_;
        skipBlanks();
        if (peek() == '"' || peek() == '\'') {
            const char quote = peek();
            ++at_;
            skipCharactersPast(quote);
            return;
        }
        while (at_ < text_.size() && !isBlank(peek()) && peek() != '/' && peek() != '>')
            ++at_;
    }
    void declaration()
    {
        at_ += 5;
        while (at_ < text_.size()) {
            if (peek() == '>') {
                ++at_;
                return;
            }
            skipBlanks();
            if (startsWith("version", true) || startsWith("encoding", true) || startsWith("standalone", true))
                attribute();
            else
                while (at_ < text_.size() && peek() != '>' && !isBlank(peek()))
                    ++at_;
        }
    }
    void element()
    {
        ++at_;
        skipName();
        deepest_ = std::max(deepest_, depth_ + 1);
        while (at_ < text_.size()) {
            skipBlanks();
            if (peek() == '/' && peek(1) == '>') {
                at_ += 2;
                return;
            }
            if (peek() == '>') {
                ++at_;
                ++depth_;
                return;
            }
            attribute();
        }
        // Cut off inside its tag: the parser went one level down before it ran out of text.
        ++depth_;
    }
    void node()
    {
        skipBlanks();
        if (at_ >= text_.size())
            return;
        if (peek() != '<') {
            // Text, up to a '<' that the parser sees.
            while (at_ < text_.size() && peek() != '<')
                at_ += sequenceLength(static_cast<unsigned char>(peek()));
            return;
        }
        if (startsWith("</")) {
            // Inside an element, its end tag (or a mismatched one, where the parser stops); outside, a
            // stray one the parser passes over.
            depth_ -= depth_ > 0 ? 1 : 0;
            skipPast(">");
        } else if (startsWith("<?xml", true)) {
            declaration();
        } else if (startsWith("<!--")) {
            at_ += 4;
            skipPast("-->");
        } else if (startsWith("<![CDATA[")) {
            at_ += 9;
            skipPast("]]>");
        } else if (isLetter(peek(1)) || peek(1) == '_') {
            element();
        } else {
            skipPast(">");
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t depth_ = 0;
    std::size_t deepest_ = 0;
};

} // namespace

std::size_t HvTiXmlDocument::ElementDepth(std::string_view text) { return DepthScan(text).deepest(); }

bool HvTiXmlDocument::Parse(TiXmlDocument& document, const char* bytes, std::size_t size)
{
    // The parser reads up to the first zero byte.
    const std::string_view read(bytes, bytes ? strnlen(bytes, size) : 0);
    if (ElementDepth(read) > static_cast<std::size_t>(kMaxElementDepth)) {
        document.SetError(TiXmlBase::TIXML_ERROR_PARSING_ELEMENT, nullptr, nullptr, TIXML_ENCODING_UTF8);
        return false;
    }
    // The parser steps over a multi-byte sequence by the length its first byte announces, without looking
    // at the bytes it skips, so a sequence cut off by the end of the text takes it past the terminator.
    // Zero bytes enough for the longest such step keep every read inside the text's own buffer.
    constexpr std::size_t kLongestSequence = 4;
    std::string text(bytes, size);
    text.append(kLongestSequence, '\0');
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    return !document.Error();
}
