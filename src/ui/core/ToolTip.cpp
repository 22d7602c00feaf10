#include "ui/core/ToolTip.h"

#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/core/Utf8Steps.h"
#include "ui/draw/Font.h"

#include <algorithm>

namespace UI {

ToolTip::ToolTip(Frame* frame, Window* parent)
    : Window(frame, parent, String("ToolTip"))
{
}

Font* ToolTip::getFont() const
{
    Canvas* canvas = getCanvas();
    return canvas ? canvas->getFont(fontId_) : nullptr;
}

String ToolTip::line(unsigned index) const { return index < lines_.size() ? lines_[index] : String(); }

int ToolTip::maxLineWidth() const
{
    Font* font = getFont();
    if (!font)
        return 0;
    const float scale = getFrame() ? getFrame()->getScaleFactor() : 1.0f;
    int widest = 0;
    for (const String& text : lines_)
        widest = std::max(widest, font->getTextWidth(text, scale));
    return widest;
}

// Every prefix is measured without the shared width cache: a long tip would otherwise leave hundreds of
// one-off prefixes in it.
std::vector<unsigned> ToolTip::findBreaks(const String& text) const
{
    std::vector<unsigned> breaks;
    Font* font = getFont();
    if (!font)
        return breaks;
    const float scale = getFrame() ? getFrame()->getScaleFactor() : 1.0f;
    const unsigned length = text.Length();
    unsigned offset = 0;
    for (int pass = 0; pass < kMaxWrapPasses && offset < length; ++pass) {
        if (font->computeTextWidth(text.Mid(offset), scale) <= maxWidth)
            break;
        checked_value<unsigned> lastBreak; // byte position just after a blank or hyphen that fits
        unsigned previousCharacter = offset; // start of the character before the current one
        bool restarted = false;
        for (unsigned at = offset; at < length;) {
            const unsigned next = at + utf8CharacterLength(text, at);
            if (text[at] == '\n') {
                offset = next;
                restarted = true;
                break;
            }
            if (font->computeTextWidth(text.Mid(offset, static_cast<int>(next - offset)), scale) > maxWidth) {
                // Without a blank the word is cut one character before the one that overflowed; the line keeps
                // at least one character, so every pass moves on.
                unsigned position = lastBreak.IsValid() ? lastBreak.Value() : previousCharacter;
                if (position <= offset)
                    position = offset + utf8CharacterLength(text, offset);
                // A lone character wider than the tip at the very end stays where it is.
                if (position >= length)
                    return breaks;
                breaks.push_back(position);
                offset = position;
                restarted = true;
                break;
            }
            if (text[at] == ' ' || text[at] == '-')
                lastBreak = next;
            previousCharacter = at;
            at = next;
        }
        if (!restarted)
            break;
    }
    return breaks;
}

void ToolTip::setText(const String& text)
{
    if (text == text_)
        return;
    String wrapped = text;
    if (wordWrap) {
        const std::vector<unsigned> breaks = findBreaks(text);
        // The last first, so that the earlier positions stay where they were found.
        for (auto it = breaks.rbegin(); it != breaks.rend(); ++it)
            wrapped.Insert(*it, String("\n"));
    }
    text_ = wrapped;
    lines_ = text_.Split('\n');
    fitToLines();
    invalidate();
}

} // namespace UI
