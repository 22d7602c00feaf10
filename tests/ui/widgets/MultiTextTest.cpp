/*
 * Checks how a multi-line text is cut into lines and how those lines become child texts that are
 * placed, coloured and rebuilt. The wrapping function takes its text, width limit and measuring
 * function as arguments, so many tests call it on an empty widget, either with a countable ten
 * pixels per character or with the real font. Others set text and rectangle on the widget and
 * inspect the lines it made. The last tests cover creation by type name through the window factory
 * and the number of entries measuring adds to the canvas's width cache.
 */
#include "WidgetTestFixture.h"

#include "support/CommandOutput.h"
#include "ui/widgets/display/MultiText.h"
#include "ui/widgets/display/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using UI::Justification;
using UI::MultiText;

/// Ten pixels a character, whatever its bytes: widths that a reader can check by counting.
int tenPerCharacter(const String& text)
{
    // In UTF-8 the bytes after a character's first have the form 10xxxxxx, so counting the other
    // bytes counts characters. The two bytes C3 A4 give one character: C3 counts, A4 does not, and
    // the width is 10.
    int characters = 0;
    for (unsigned char byte : text.ToStdString())
        characters += (byte & 0xC0) != 0x80;
    return characters * 10;
}

std::vector<std::string> strings(const MultiText::WrappedLines& wrapped)
{
    // Keeps the texts and drops the indents, which the tab test compares separately.
    std::vector<std::string> out;
    for (const String& line : wrapped.lines)
        out.push_back(line.ToStdString());
    return out;
}

std::string nonBlank(const std::string& text)
{
    // Removes spaces and the control characters from tab (9) to carriage return (13). Wrapping may
    // swallow blanks where it breaks, so texts are compared without them; bytes of multi-byte
    // characters are kept.
    std::string out;
    for (char c : text)
        if (!((c >= 9 && c <= 13) || c == ' '))
            out += c;
    return out;
}

class MultiTextTest : public WidgetTest::WidgetFixture {
protected:
    MultiText* multi(const char* text, bool sizeToLines = false, Justification justification = Justification::Left,
        bool deferred = false)
    {
        // Lines are built right away unless deferred is set. The remaining arguments stay at empty
        // or fixed values, so a test names just what it varies.
        return new MultiText(frame.get(), nullptr, String("multi"), String(text), {}, sizeToLines, justification,
            UI::Window::DynamicLayout::Internal, {}, deferred);
    }
    int width(const String& text) { return font().getTextWidth(text, 1.0f); }
};

TEST_F(MultiTextTest, BreaksAtNewlinesBlanksAndInsideTooLongWords)
{
    auto* m = multi("");
    struct Case {
        const char* text;
        int width;
        std::vector<std::string> lines;
    };
    // Widths are counted at ten a character. "alpha beta" is 100 wide, so it breaks at 90 and
    // stays together at 110. An empty text still gives one empty line, a trailing newline adds an
    // empty line, and a width of 0 turns wrapping off.
    const std::vector<Case> cases{
        {"", 100, {""}},
        {"one\ntwo", 1000, {"one", "two"}},
        {"one\n", 1000, {"one", ""}},
        {"alpha beta gamma", 90, {"alpha", "beta", "gamma"}},
        {"alpha beta gamma", 110, {"alpha beta", "gamma"}},
        // Cut before the character that makes the prefix too wide.
        {"abcdefgh", 30, {"abc", "def", "gh"}},
        // A long word after a blank starts on its own line, with no empty line before it.
        {"ab cdefgh", 40, {"ab", "cdef", "gh"}},
        // Multi-byte characters count as one each and are never split.
        {"\xC3\xA4\xC3\xB6\xC3\xBC\xE2\x88\x92", 20, {"\xC3\xA4\xC3\xB6", "\xC3\xBC\xE2\x88\x92"}},
        // A single character wider than the line still forms a line.
        {"xy", 5, {"x", "y"}},
        {"no wrap", 0, {"no wrap"}},
        // The last word before a newline is measured too.
        {"ab cd\nef", 40, {"ab", "cd", "ef"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(strings(m->wrapLines(String(c.text), c.width, tenPerCharacter)), c.lines)
            << c.text << " @" << c.width;
}

TEST_F(MultiTextTest, ATabSetsTheIndentOfTheLinesWrappedFromItsLine)
{
    auto* m = multi("");
    const auto wrapped = m->wrapLines(String("ab\tcdef ghij klmn\nopqr stuv"), 80, tenPerCharacter);
    // The tab itself vanishes from the line, and the width of the text before it, 20 for "ab",
    // becomes the indent of the lines wrapped from that line. The first line has indent 0, and the
    // newline resets the indent for "opqr" and "stuv".
    EXPECT_EQ(strings(wrapped), (std::vector<std::string>{"abcdef", "ghij", "klmn", "opqr", "stuv"}));
    EXPECT_EQ(wrapped.indents, (std::vector<int>{0, 20, 20, 0, 0}));
}

TEST_F(MultiTextTest, WrappingKeepsEveryCharacterAndFitsEveryLine)
{
    auto* m = multi("");
    // Some literals are split in two because a hex escape takes in every hex digit that follows:
    // without the split, the "be" of "ber" would be read as part of the escape.
    const std::vector<std::string> texts{"Formants follow the voice while the carrier plays the chord",
        "Stimme \xC3\xBC"
        "ber Tr\xC3\xA4ger \xE2\x80\x94 gr\xC3\xB6\xC3\x9F"
        "er als die Zeile",
        "\xE6\xAD\x8C\xE5\xA3\xB0\xE3\x81\xAE\xE5\x90\x88\xE6\x88\x90\xE5\x99\xA8 \xE2\x88\x92"
        "12 dB",
        "x\xF0\x9F\x8E\xA4y\xF0\x9F\x8E\xB9z supercalifragilistic"};
    std::string everything;
    for (const std::string& text : texts) {
        // The limits run from 8 to 260 in steps of 7, from about the width of a character up to
        // several words.
        for (int limit = 8; limit <= 260; limit += 7) {
            const auto wrapped = m->wrapLines(String(text), limit, [&](const String& s) { return width(s); });
            std::string joined;
            for (const String& line : wrapped.lines) {
                const std::string bytes = line.ToStdString();
                joined += bytes;
                // A newline follows each line so that a character cut in half leaves broken UTF-8
                // in this text. In the joined text the two halves would meet again and hide the
                // cut.
                everything += bytes + "\n";
                // Only a line of one character may be wider than the limit.
                if (width(line) > limit) {
                    // A result of 10 from the counting measure means exactly one character,
                    // whatever width the real font gives it.
                    EXPECT_EQ(tenPerCharacter(line), 10) << text << " @" << limit << ": " << bytes;
                }
            }
            EXPECT_EQ(nonBlank(joined), nonBlank(text)) << " @" << limit;
        }
    }
    EXPECT_TRUE(TestSupport::iconvReadsUtf8(everything, ::testing::TempDir() + "wrapped.txt"));
}

TEST_F(MultiTextTest, ALongTextMakesOnlyTheLinesTheViewCanShowAndTheyAreItsFirstLines)
{
    // A comment of some hundred thousand words: every line of it used to be wrapped and made a window of
    // its own, at a cost that grew with the square of the text's length.
    std::string words;
    // Every thirteenth word ends with a newline instead of a space, so the text has both short
    // paragraphs and lines that need wrapping.
    for (int i = 0; words.size() < 400000; ++i)
        words += "word" + std::to_string(i % 97) + (i % 13 == 12 ? "\n" : " ");
    auto* m = multi("");
    m->setRect(0, 0, 120, 40);
    m->setText(String(words));
    const int lineHeight = font().getHeight();
    ASSERT_GT(lineHeight, 0);
    // The line limit follows the taller of the frame and the widget's own 40 pixels. Up to two
    // lines beyond the whole lines that fit are accepted.
    const std::size_t fit = static_cast<std::size_t>(std::max(frame->getSize().height, 40) / lineHeight);
    EXPECT_GE(m->getLineCount(), fit);
    EXPECT_LE(m->getLineCount(), fit + 2);

    // They are the lines of the whole text, cut short.
    const std::string head = words.substr(0, 4000);
    const auto all = m->wrapLines(String(head), 120, [&](const String& s) { return width(s); });
    // The first 4000 bytes must give more lines than the widget made; otherwise the loop below
    // would read past the end, or reach a line altered by the cut.
    ASSERT_GT(all.lines.size(), m->getLineCount());
    for (std::size_t i = 0; i < m->getLineCount(); ++i)
        EXPECT_EQ(m->getLine(i)->getText(), all.lines[i]) << i;
    // The last argument caps the number of lines. Zero gives none, and a cap equal to the full
    // count gives them all; in between, the result must be a prefix of the uncapped one.
    for (const std::size_t most : {std::size_t(0), std::size_t(1), std::size_t(5), all.lines.size()}) {
        const auto few = m->wrapLines(
            String(head), 120, [&](const String& s) { return width(s); }, most);
        // This has to hold before the comparisons, because they walk the full result for as many
        // entries as the short one has.
        ASSERT_EQ(few.lines.size(), most);
        EXPECT_TRUE(std::equal(few.lines.begin(), few.lines.end(), all.lines.begin())) << most;
        EXPECT_TRUE(std::equal(few.indents.begin(), few.indents.end(), all.indents.begin())) << most;
    }
}

TEST_F(MultiTextTest, LinesStackAndAlignAsJustified)
{
    for (Justification justification : {Justification::Left, Justification::Center, Justification::Right}) {
        auto* m = multi("short\nmuch longer line", false, justification);
        m->setRect(0, 0, 301, 60);
        m->setLineSpacing(3);
        ASSERT_EQ(m->getLineCount(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            const UI::Text* line = m->getLine(i);
            const int w = line->getWidth();
            EXPECT_EQ(line->getRect().top, static_cast<int>(i) * (3 + line->getHeight()));
            const int expected = justification == Justification::Left ? 0
                : justification == Justification::Center              ? 301 / 2 - w / 2
                                                                      : 301 - w;
            EXPECT_EQ(line->getRect().left, expected) << static_cast<int>(justification) << " line " << i;
        }
        delete m;
    }
}

TEST_F(MultiTextTest, SizeToLinesFitsAtConstructionOnlyAndLinesFollowColourAndAlpha)
{
    auto* m = multi("first\nthe second line", true);
    const int lineHeight = font().getHeight();
    EXPECT_EQ(m->getWidth(), width(String("the second line")));
    EXPECT_EQ(m->getHeight(), 2 * lineHeight);
    // The rectangle is remembered to show that fitting happens once: the longer text below does
    // not change it.
    const UI::Rect fitted = m->getRect();
    m->setText(String("a much, much longer first line that does not wrap"));
    EXPECT_EQ(m->getLineCount(), 1u);
    EXPECT_EQ(m->getRect(), fitted);

    m->fitWidthToLines(0u);
    EXPECT_EQ(m->getWidth(), m->getLine(0)->getWidth());
    // Asking for more lines than exist is allowed; the one line present still decides the width.
    m->fitWidthToLines(5u);
    EXPECT_EQ(m->getWidth(), m->getLine(0)->getWidth());
    m->setLineSpacing(4);
    m->fitHeightToLines(3u);
    // The height is computed from the number asked for, not from the single line present: three
    // line heights and the two gaps of 4 between them.
    EXPECT_EQ(m->getHeight(), 3 * lineHeight + 2 * 4);

    m->SetValue<unsigned>(String("Color"), 0xFF123456u);
    m->setLocalAlpha(77);
    EXPECT_EQ(m->getLine(0)->getColorProperty(), 0xFF123456u);
    EXPECT_EQ(m->getLine(0)->getLocalAlpha(), 77);
}

TEST_F(MultiTextTest, OnlyRealChangesRebuildAndDeferredLinesWaitUntilShown)
{
    auto* m = multi("same");
    const UI::Text* line = m->getLine(0);
    m->setText(String("same"));
    m->setJustification(Justification::Left);
    m->setRect(m->getRect());
    // The same address means the line object was kept. The old pointer is not used after the text
    // changes, since a rebuild may replace the object it points to.
    EXPECT_EQ(m->getLine(0), line);
    m->setText(String("other"));
    EXPECT_EQ(m->getLine(0)->getText(), "other");

    auto* hidden = new UI::Window(frame.get(), nullptr, String("hidden"));
    hidden->hide();
    auto* deferred = new MultiText(frame.get(), hidden, String("deferred"), String("later"), {}, false,
        Justification::Left, UI::Window::DynamicLayout::Internal, {}, true);
    EXPECT_EQ(deferred->getLineCount(), 0u);
    hidden->show();
    // The count is checked after the parent has been shown and the widget painted, the point by
    // which deferred lines must exist.
    paint(*deferred);
    ASSERT_EQ(deferred->getLineCount(), 1u);
    EXPECT_EQ(deferred->getLine(0)->getText(), "later");
    delete hidden;
}

} // namespace

#include "ui/core/WindowFactory.h"
#include "ui/core/WindowFactoryRegistration.h"
#include "ui/widgets/DisplayWidgets.h"

namespace {

TEST_F(MultiTextTest, LayoutsMakeBothTextKindsAndSaveThemUnderTheirNames)
{
    UI::registerDisplayWidgets();
    UI::WindowFactory factory;
    UI::registerCanvasWindowTypes(&factory);
    for (const char* kind : {"Text", "MultiText"}) {
        UI::Window* made = factory.create(String(kind), frame.get(), nullptr, String("made"));
        ASSERT_NE(made, nullptr) << kind;
        // Widgets made by the factory get the full dynamic layout, unlike those built directly in
        // this file with the internal one.
        EXPECT_EQ(made->getDynamicLayout(), UI::Window::DynamicLayout::Full);
        EXPECT_EQ(factory.getTypeName(made).m_val, kind);
        EXPECT_FALSE(made->isEnabled()) << kind;
    }
    // The factory returns a plain window pointer, so the cast checks that the name yields the
    // concrete type.
    EXPECT_NE(dynamic_cast<UI::Text*>(factory.create(String("Text"), frame.get(), nullptr, String("t"))), nullptr);
}

} // namespace

#include "ui/draw/StringWidthCache.h"

namespace {

TEST(TextMeasuring, CuttingAndWrappingLeaveTheWidthCacheAlone)
{
    auto canvas = std::make_unique<UI::Canvas>(
        String("Tessaly"), 1000, 0, String(), String("UI/Layout"), UI::Canvas::WidthCacheOption{true, {}});
    auto frame
        = std::make_unique<UI::Frame>(canvas.get(), nullptr, nullptr, UI::Point(), String("f"), UI::Rect(0, 99, 0, 99));
    // The cache is optional and requested in the canvas's constructor; without it, the counts
    // below would have nothing to measure.
    ASSERT_NE(canvas->stringWidthCache(), nullptr);
    auto* text = new UI::Text(
        frame.get(), nullptr, String("t"), String("x"), {}, UI::Window::DynamicLayout::Internal, {}, {}, {}, true);
    auto* lines = new MultiText(frame.get(), nullptr, String("m"), String(), {}, false, Justification::Left,
        UI::Window::DynamicLayout::Internal, {}, false);
    // Taken after both widgets exist, so entries caused by building them are not held against the
    // cutting and wrapping below.
    const std::size_t before = canvas->stringWidthCache()->entryCount();
    String paragraph("The carrier follows the keys while the voice shapes it, band by band, and the talkbox "
                     "filters the synthesizer through the singer's mouth");
    text->layoutWithEllipsis(paragraph, 150, UI::ELLIPSIS_MIDDLE);
    lines->setRect(0, 0, 120, 200);
    lines->setText(paragraph);
    // Each line's own text is measured once through the cache; no cut or prefix is.
    EXPECT_LE(canvas->stringWidthCache()->entryCount(), before + lines->getLineCount() + 2);
    frame.reset();
}

} // namespace
