/*
 * Turns one string into a stack of child text lines and keeps that stack in step with the window's
 * settings and size. A changed setting is stored and then leads to rebuild, which discards the old
 * lines, has wrapLines split the text and places one child per line. The fit methods go the other
 * way: they read the sizes of finished lines and change the window's rectangle, which comes back
 * through resized. The size recorded by the last rebuild ends that circle. In deferred mode
 * rebuild leaves the list empty while the window is hidden, and draw fills it.
 */
#include "ui/widgets/display/MultiText.h"

#include "base/PropertySerializer.h"
#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/core/PropertyTypes.h"
#include "ui/draw/Font.h"
#include "ui/widgets/display/Text.h"

#include <algorithm>
#include <limits>
#include <string>

namespace UI {

namespace {

const String kColorProperty("Color");
const String kLineNameTemplate("Text %1");
constexpr int kInitialWidth = 100;
constexpr int kInitialHeight = 30;

bool isContinuationByte(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }
// Tests single bytes, so only ASCII blanks count: 9 to 13 (tab, newline and the like) and the
// space. A wider blank encoded in several bytes is no place to break.
bool isBlank(unsigned char byte) { return (byte >= 9 && byte <= 13) || byte == 32; }

std::string trimmed(const std::string& text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    // For a text of blanks alone this loop runs to the end, the next one stops at once and the
    // result is empty.
    while (first < last && isBlank(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && isBlank(static_cast<unsigned char>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

} // namespace

MultiText::MultiText(Frame* frame, Window* parent, String name, String text, const checked_value<unsigned>& font,
    bool sizeToLines, Justification justification, DynamicLayout layout, const checked_value<unsigned>& color,
    bool deferred)
    : Window(frame, parent, std::move(name))
    , text_(text)
    , fontId_(font)
    , sizeToLines_(sizeToLines)
    , deferred_(deferred)
    , justification_(justification)
{
    setDynamicLayout(layout);
    if (color.m_bValid)
        SetValue<unsigned>(kColorProperty, color.m_val);
    setEnabled(false);
    // The first size builds the lines.
    setRect(getRect().left, getRect().top, kInitialWidth, kInitialHeight);
    // Needs the lines built above, since both calls work from them. A new width may rebuild the
    // list, so the count is read after the width is set.
    if (sizeToLines_) {
        fitWidthToLines({});
        fitHeightToLineCount(lines_.size());
    }

    AddStyledProperty<String>(kTextProperty, PropertyType::kString, text);
    ObtainSignal(GetPropertySignal(kTextProperty)).connect(this, &MultiText::onTextPropertyChanged);
    if (Canvas* canvas = getCanvas(); canvas && canvas->propertySerializer)
        ensureEnumPropertyType<Justification>(*canvas->propertySerializer);
    AddStyledProperty<Justification>(kJustificationProperty, EnumPropertyType<Justification>::typeName, justification);
    ObtainSignal(GetPropertySignal(kJustificationProperty)).connect(this, &MultiText::onJustificationPropertyChanged);
    // The handler was connected after the property got its value, so it is run once by hand to
    // pick that value up. It costs nothing when the value equals the argument.
    onJustificationPropertyChanged();
}

// The explicit call gives the last-first order, which the vector's own destructor does not
// promise.
MultiText::~MultiText() { removeLines(); }

MultiText* MultiText::create(Frame* frame, Window* parent, const String& name)
{
    return new MultiText(frame, parent, name, String(), {}, false, Justification::Left, DynamicLayout::Full, {}, false);
}

// ---- settings --------------------------------------------------------------------------------------------

void MultiText::onTextPropertyChanged()
{
    const checked_value<String> value = GetValue<String>(kTextProperty);
    const String text = value.m_bValid ? value.m_val : String();
    // text_ is what the lines were built from, so an equal value needs no new layout.
    if (text == text_)
        return;
    text_ = text;
    rebuild();
}

void MultiText::onJustificationPropertyChanged()
{
    const checked_value<Justification> value = GetValue<Justification>(kJustificationProperty);
    // An unset value keeps the current justification, whereas an unset text counts as empty.
    if (value.m_bValid)
        setJustification(value.m_val);
}

void MultiText::setFont(const checked_value<unsigned>& font)
{
    if (font == fontId_)
        return;
    fontId_ = font;
    rebuild();
}

void MultiText::setJustification(Justification justification)
{
    if (justification == justification_)
        return;
    justification_ = justification;
    rebuild();
}

void MultiText::setLineSpacing(int spacing)
{
    if (spacing == lineSpacing_)
        return;
    lineSpacing_ = spacing;
    rebuild();
}

// ---- sizes -----------------------------------------------------------------------------------------------

int MultiText::fontHeight() const
{
    Canvas* canvas = getCanvas();
    Font* font = canvas ? canvas->getFont(fontId_) : nullptr;
    return font ? font->getHeight() : 0;
}

void MultiText::fitWidthToLines(const checked_value<unsigned>& lineIndex)
{
    // With no lines, or an index past the end, the window keeps its width. Otherwise a changed
    // width can rebuild the lines, so pointers from getLine must not be kept across this call.
    if (lines_.empty())
        return;
    int width = 0;
    if (lineIndex.m_bValid) {
        if (lineIndex.m_val >= lines_.size())
            return;
        width = lines_[lineIndex.m_val]->getWidth();
    } else {
        for (const auto& line : lines_)
            width = std::max(width, line->getWidth());
    }
    setRect(getRect().left, getRect().top, width, getHeight());
}

void MultiText::fitHeightToLines(const checked_value<unsigned>& count)
{
    fitHeightToLineCount(count.m_bValid ? count.m_val : lines_.size());
}

void MultiText::fitHeightToLineCount(std::size_t count)
{
    const int n = static_cast<int>(count);
    // Spacing goes between lines, not after the last: 3 lines of 12 with spacing 2 give 36 + 4 =
    // 40. The max keeps a count of 0 from subtracting one spacing.
    const int height = n * fontHeight() + std::max(0, n - 1) * lineSpacing_;
    setRect(getRect().left, getRect().top, getWidth(), height);
}

std::size_t MultiText::visibleLineCount() const
{
    // No part of the frame's view shows more lines than fit into it or into this window, whichever is
    // taller; laying out more would spend time on lines nobody can see.
    const Frame* frame = getFrame();
    const int lineHeight = fontHeight() + lineSpacing_;
    // Without a positive line height there is nothing to divide by, so the number of lines is left
    // unbounded.
    if (frame == nullptr || lineHeight <= 0)
        return std::numeric_limits<std::size_t>::max();
    const int tallest = std::max({frame->getSize().height, getHeight(), 0});
    // The division drops a partly visible line, which the 2 makes up for: 605 high with lines of
    // 20 gives 30 + 2 = 32. The result is at least 2, so a layout has room for a first line.
    return static_cast<std::size_t>(tallest / lineHeight) + 2;
}

// ---- lines -----------------------------------------------------------------------------------------------

Text* MultiText::getLine(std::size_t index) const { return index < lines_.size() ? lines_[index].get() : nullptr; }

// Destroys the Text objects, so pointers obtained from getLine or addLine dangle afterwards.
void MultiText::removeLines()
{
    // Last first, so that the parent's child list shrinks from its end.
    while (!lines_.empty())
        lines_.pop_back();
}

Text* MultiText::addLine()
{
    const unsigned index = static_cast<unsigned>(lines_.size());
    // The last argument makes the child follow its text: setText resizes it, and rebuild relies on
    // that when it reads the line's width and height.
    auto line
        = std::make_unique<Text>(getFrame(), this, kLineNameTemplate.Arg(index), String(), checked_value<unsigned>(),
            DynamicLayout::Internal, checked_value<Point>(), checked_value<unsigned>(), checked_value<String>(), true);
    // The list owns the lines, not the window tree.
    line->setDeleteWithParent(false);
    line->setFont(fontId_);
    lines_.push_back(std::move(line));
    return lines_.back().get();
}

void MultiText::rebuild()
{
    // A hidden deferred window drops its lines instead of laying them out, so that stale ones are
    // not shown later; the empty list is what makes draw build them again.
    if (deferred_ && !isVisibleWithin(nullptr)) {
        removeLines();
        return;
    }
    lastLayoutSize_ = Size(getWidth(), getHeight());
    laidOut_ = true;
    removeLines();

    Text* first = addLine();
    const WrappedLines wrapped = wrapLines(
        text_, getWidth(), [first](const String& part) { return first->computeWidth(part); }, visibleLineCount());
    const int width = getWidth();
    for (std::size_t i = 0; i < wrapped.lines.size(); ++i) {
        Text* line = i == 0 ? first : addLine();
        line->setText(wrapped.lines[i]);
        const int lineWidth = line->getWidth();
        const int lineHeight = line->getHeight();
        const int indent = wrapped.indents[i];
        int x = indent;
        if (justification_ == Justification::Center)
            x = width / 2 - lineWidth / 2;
        else if (justification_ == Justification::Right)
            x = width - lineWidth + indent;
        line->setRect(x, static_cast<int>(i) * (lineSpacing_ + lineHeight), lineWidth, lineHeight);
    }
    // The children are new and know nothing of this window's colour and alpha, so both are passed
    // on after every layout.
    colorChanged();
    localAlphaChanged(getLocalAlpha());
}

MultiText::WrappedLines MultiText::wrapLines(
    const String& text, int width, const std::function<int(const String&)>& measure, std::size_t maxLines) const
{
    WrappedLines result;
    // Without a usable width the text is returned whole: newlines stay in it and blanks are not
    // trimmed.
    if (width <= 0) {
        result.lines.push_back(text);
        result.indents.push_back(0);
        return result;
    }
    auto append = [&](const std::string& line, int indent) {
        result.lines.emplace_back(trimmed(line));
        result.indents.push_back(indent);
    };

    // One pass over the text. `line` holds the bytes taken for the line being built (tabs left out); a cut
    // gives the bytes after it back, to be read again ahead of the rest of the text, so that each line
    // costs what it holds and never what follows it.
    const std::string source = text.ToStdString();
    std::size_t unread = 0;
    std::string givenBack;
    std::size_t givenBackAt = 0;
    std::string line;
    auto atEnd = [&] { return givenBackAt >= givenBack.size() && unread >= source.size(); };
    // Bytes given back by a cut come before the unread source. Must not be called at the end of
    // the text.
    auto next = [&] {
        return static_cast<unsigned char>(givenBackAt < givenBack.size() ? givenBack[givenBackAt] : source[unread]);
    };
    auto take = [&] {
        if (givenBackAt < givenBack.size())
            ++givenBackAt;
        else
            ++unread;
    };
    auto giveBack = [&](std::size_t from) {
        // The part after the cut goes in front of whatever was still waiting from an earlier cut,
        // which keeps the text in order. It clears `line`, so the finished part has to be appended
        // first.
        givenBack = line.substr(from) + givenBack.substr(givenBackAt);
        givenBackAt = 0;
        line.clear();
    };

    int indent = 0;
    int nextIndent = 0;
    // Set by a cut for the width: a remainder that the cut left empty is no further line.
    bool wrappedLast = false;
    while (result.lines.size() < maxLines) {
        const bool end = atEnd();
        const unsigned char byte = end ? 0 : next();
        // Continuation bytes are taken without measuring, so the width is checked only between
        // whole UTF-8 characters.
        if (!end && isContinuationByte(byte)) {
            line += static_cast<char>(byte);
            take();
            continue;
        }
        if (!end && byte == '\t') {
            take();
            // The tab's place becomes the indent of later lines: if "Note:" is 30 wide,
            // "Note:\t..." starts at 0 and its wrapped lines at 30. The tab is not kept in `line`,
            // so no cut reads it twice, and the value holds until another tab or a newline.
            nextIndent = measure(String(line));
            continue;
        }
        // The width is checked before a newline is taken, so the last word of a line is measured too.
        const std::size_t i = line.size();
        if (!sizeToLines_ && i > 0 && measure(String(line)) > width) {
            std::size_t blank = i;
            while (blank > 0 && !isBlank(static_cast<unsigned char>(line[blank - 1])))
                --blank;
            // A blank at index 0 is no use, as cutting there would give an empty line. For "ab
            // cde" at a width of 4 units, one per character, `line` is "ab cd" when it gets too
            // wide; blank is 3, "ab" is appended and "cd" is read again, followed by "e".
            if (blank > 1) {
                const std::size_t at = blank - 1;
                append(line.substr(0, at), indent);
                // The blanks at the cut belong to neither line. Kept, they would count against the next
                // line's width and could leave an empty line before a word too long for any line.
                std::size_t skip = at;
                while (skip < i && isBlank(static_cast<unsigned char>(line[skip])) && line[skip] != '\n')
                    ++skip;
                giveBack(skip);
            } else {
                // With no blank to use, the line loses the character that made it too wide:
                // "abcde" at width 4 gives "abcd" and returns "e". Stepping back over continuation
                // bytes keeps that character whole.
                std::size_t cut = i - 1;
                while (cut > 0 && isContinuationByte(static_cast<unsigned char>(line[cut])))
                    --cut;
                if (cut == 0) {
                    // A line keeps at least its first character, however wide.
                    cut = 1;
                    while (cut < line.size() && isContinuationByte(static_cast<unsigned char>(line[cut])))
                        ++cut;
                }
                append(line.substr(0, cut), indent);
                giveBack(cut);
            }
            // Takes effect after the append, so the line holding the tab keeps its own indent.
            indent = nextIndent;
            wrappedLast = true;
            continue;
        }
        // Leaving only after the width check lets the last line be wrapped like the others.
        if (end)
            break;
        take();
        // Empty lines between newlines are kept, and a newline ends the hanging indent.
        if (byte == '\n') {
            append(line, indent);
            line.clear();
            indent = nextIndent = 0;
            wrappedLast = false;
            continue;
        }
        line += static_cast<char>(byte);
    }
    // Adds what is left after the last break: "a\n" gives "a" and an empty line, and an empty text
    // gives one empty line. Once maxLines is reached the rest is dropped.
    if (result.lines.size() < maxLines && !(wrappedLast && line.empty()))
        append(line, indent);
    return result;
}

// ---- window overrides ------------------------------------------------------------------------------------

void MultiText::resized()
{
    if (!laidOut_ || getWidth() != lastLayoutSize_.width || getHeight() != lastLayoutSize_.height)
        rebuild();
}

void MultiText::scaleFactorChanged()
{
    fitWidthToLines({});
    fitHeightToLineCount(lines_.size());
    // Makes the next resized rebuild even if the size is the same, because widths measured at the
    // old scale no longer hold.
    laidOut_ = false;
}

void MultiText::draw(DrawContext& context)
{
    // Has to come before the base draws, so that the new children are there to be drawn.
    if (deferred_ && lines_.empty())
        rebuild();
    Window::draw(context);
}

void MultiText::colorChanged()
{
    const std::uint32_t color = getColorProperty();
    for (const auto& line : lines_)
        line->SetValue<unsigned>(kColorProperty, color);
}

void MultiText::localAlphaChanged(std::uint8_t alpha)
{
    for (const auto& line : lines_)
        line->setLocalAlpha(getLocalAlpha());
}

bool MultiText::mouseDown(Point, std::uint32_t)
{
    mouseDownSignal_.emit();
    return true;
}

bool MultiText::mouseDoubleClick(Point, std::uint32_t)
{
    doubleClickSignal_.emit();
    return true;
}

} // namespace UI
