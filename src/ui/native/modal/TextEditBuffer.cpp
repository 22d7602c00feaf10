#include "ui/native/modal/TextEditBuffer.h"

namespace UI::Native {

namespace {
bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

/// The length of the UTF-8 sequence at `at`, or 0 when it is not valid.
std::size_t sequenceLength(const std::string& s, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(s[at]);
    std::size_t length = 0;
    if (lead < 0x80)
        length = 1;
    else if ((lead & 0xE0) == 0xC0 && lead >= 0xC2)
        length = 2;
    else if ((lead & 0xF0) == 0xE0)
        length = 3;
    else if ((lead & 0xF8) == 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return 0;
    if (at + length > s.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i)
        if (!isContinuation(static_cast<unsigned char>(s[at + i])))
            return 0;
    return length;
}
} // namespace

TextEditBuffer::TextEditBuffer(std::string text)
{
    insert(text);
    selectAll();
}

void TextEditBuffer::insert(const std::string& utf8)
{
    std::string clean;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t length = sequenceLength(utf8, i);
        if (length == 0) {
            ++i;
            continue;
        }
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (length > 1 || (lead >= 0x20 && lead != 0x7F))
            clean.append(utf8, i, length);
        i += length;
    }
    const std::size_t start = selectionStart();
    text_.replace(start, selectionEnd() - start, clean);
    caret_ = anchor_ = start + clean.size();
}

void TextEditBuffer::deleteBackward()
{
    if (!hasSelection())
        anchor_ = previousBoundary(caret_);
    insert({});
}

void TextEditBuffer::deleteForward()
{
    if (!hasSelection())
        anchor_ = nextBoundary(caret_);
    insert({});
}

void TextEditBuffer::moveLeft(bool extend)
{
    if (hasSelection() && !extend)
        caret_ = anchor_ = selectionStart();
    else
        setCaret(previousBoundary(caret_), extend);
}

void TextEditBuffer::moveRight(bool extend)
{
    if (hasSelection() && !extend)
        caret_ = anchor_ = selectionEnd();
    else
        setCaret(nextBoundary(caret_), extend);
}

void TextEditBuffer::moveHome(bool extend) { setCaret(0, extend); }

void TextEditBuffer::moveEnd(bool extend) { setCaret(text_.size(), extend); }

void TextEditBuffer::setCaret(std::size_t position, bool extend)
{
    if (position > text_.size())
        position = text_.size();
    while (position > 0 && position < text_.size() && isContinuation(static_cast<unsigned char>(text_[position])))
        --position;
    caret_ = position;
    if (!extend)
        anchor_ = position;
}

void TextEditBuffer::selectAll()
{
    anchor_ = 0;
    caret_ = text_.size();
}

std::size_t TextEditBuffer::previousBoundary(std::size_t position) const
{
    if (position == 0)
        return 0;
    --position;
    while (position > 0 && isContinuation(static_cast<unsigned char>(text_[position])))
        --position;
    return position;
}

std::size_t TextEditBuffer::nextBoundary(std::size_t position) const
{
    if (position >= text_.size())
        return text_.size();
    ++position;
    while (position < text_.size() && isContinuation(static_cast<unsigned char>(text_[position])))
        ++position;
    return position;
}

} // namespace UI::Native
