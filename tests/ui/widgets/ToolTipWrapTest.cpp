/*
 * Checks how a tooltip splits its text into lines, at explicit newlines and by wrapping to a
 * maximum width. Each test sets the wrapping options on a tip, gives it a text and reads the lines
 * back, measuring them with the canvas font. The expectations are stated as properties, such as
 * that nothing is lost, that each line fits and that the next piece would not have fitted, so no
 * line break is written down in advance except around explicit newlines.
 */
#include "WidgetTestHost.h"

#include "support/CommandOutput.h"
#include "ui/core/ToolTip.h"
#include "ui/draw/Font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// The smallest skin: counts how often it is asked to fit.
class CountingToolTip final : public UI::ToolTip {
public:
    using ToolTip::ToolTip;
    void draw(UI::DrawContext&) override { }
    // Stays put when setText is given a text the tip already has, which is how the tests tell an
    // ignored call from a new layout.
    int fits = 0;

protected:
    void fitToLines() override { ++fits; }
};

class ToolTipWrapTest : public WidgetTest::WidgetHost {
protected:
    // Sets the options before any text is given, because the tests read the lines straight after
    // setText.
    CountingToolTip* makeTip(bool wrap, int width)
    {
        auto* tip = new CountingToolTip(frame.get(), nullptr);
        tip->wordWrap = wrap;
        tip->maxWidth = width;
        return tip;
    }
    int widthOf(const std::string& text) { return canvas->getFont({})->computeTextWidth(String(text.c_str()), 1.0f); }
    // Puts nothing between the lines, so the result equals the input only if wrapping neither
    // drops nor adds a character. An explicit newline would be missing: "a\nb" comes out as "ab".
    static std::string joined(const CountingToolTip& tip)
    {
        std::string all;
        for (const String& line : tip.getLines())
            all += line.c_str();
        return all;
    }
    static std::vector<std::string> lines(const CountingToolTip& tip)
    {
        std::vector<std::string> out;
        for (const String& line : tip.getLines())
            out.emplace_back(line.c_str());
        return out;
    }
    // Measures each UTF-8 character on its own and returns the largest width, or 0 for an empty
    // text.
    int widestCharacter(const std::string& text)
    {
        int widest = 0;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t next = at + 1;
            // Steps over continuation bytes so that a character is measured whole: an "ö" stored
            // as C3 B6 is taken as two bytes.
            while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
                ++next;
            widest = std::max(widest, widthOf(text.substr(at, next - at)));
            at = next;
        }
        return widest;
    }
    /// Whether `iconv` takes the text as UTF-8.
    static bool isUtf8(const std::string& text)
    {
        return TestSupport::iconvReadsUtf8(text, ::testing::TempDir() + "tooltip-line.txt");
    }
};

TEST_F(ToolTipWrapTest, SplitsAtNewlinesAndIgnoresTheSameTextTwice)
{
    CountingToolTip* tip = makeTip(false, 0);
    EXPECT_EQ(tip->getName(), String("ToolTip"));
    EXPECT_EQ(tip->maxLineWidth(), 0);
    tip->setText(String("a\nb"));
    EXPECT_EQ(lines(*tip), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(tip->line(1), String("b"));
    // An index past the last line gives an empty string.
    EXPECT_EQ(tip->line(2), String());
    EXPECT_EQ(tip->maxLineWidth(), std::max(widthOf("a"), widthOf("b")));
    tip->setText(String("a\nb"));
    // Still 1 after two calls, so the second setText did no layout.
    EXPECT_EQ(tip->fits, 1);
}

TEST_F(ToolTipWrapTest, BreaksAfterTheLastBlankThatFitsAndKeepsIt)
{
    const std::string sentence = "Harmony voices follow the key of the song, and the scale decides which notes "
                                 "they may sing when the lead moves between chords in a verse.";
    // Even at 61 pixels each word has to fit together with its blank; otherwise it would be cut
    // inside and its line would not end in a blank as expected below.
    for (const int maxWidth : {600, 240, 120, 61}) {
        CountingToolTip* tip = makeTip(true, maxWidth);
        tip->setText(String(sentence.c_str()));
        const std::vector<std::string> got = lines(*tip);
        ASSERT_GT(got.size(), 1u) << maxWidth;
        EXPECT_EQ(joined(*tip), sentence) << maxWidth;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_LE(widthOf(got[i]), maxWidth) << maxWidth << ": " << got[i];
            if (i + 1 < got.size()) {
                EXPECT_EQ(got[i].back(), ' ') << maxWidth << ": " << got[i];
                // The next word, with the blank that ends it, would not have fitted on this line.
                const std::size_t blank = got[i + 1].find(' ');
                // The last line may hold a single word without a blank, in which case the whole
                // line is that word.
                const std::string nextWord = blank == std::string::npos ? got[i + 1] : got[i + 1].substr(0, blank + 1);
                EXPECT_GT(widthOf(got[i] + nextWord), maxWidth) << got[i];
            }
        }
        // Setting what the wrapping produced changes nothing.
        const int fits = tip->fits;
        tip->setText(String(tip->getToolTipText()));
        EXPECT_EQ(tip->fits, fits);
    }
}

TEST_F(ToolTipWrapTest, CutsAWordTooLongOneCharacterBeforeTheOverflow)
{
    const std::string word = "Pitchcorrectionstrengthandretunespeed";
    const int maxWidth = 80;
    CountingToolTip* tip = makeTip(true, maxWidth);
    tip->setText(String(word.c_str()));
    const std::vector<std::string> got = lines(*tip);
    ASSERT_GT(got.size(), 1u);
    EXPECT_EQ(joined(*tip), word);
    for (std::size_t i = 0; i + 1 < got.size(); ++i) {
        const std::string& line = got[i];
        // A cut word stops one character short of what would fit. If nine characters fit in 80
        // pixels and ten do not, the line holds eight: one more still fits, two more overflow.
        EXPECT_LE(widthOf(line + got[i + 1].substr(0, 1)), maxWidth) << line;
        // With a single character left on the next line there is no second one to try.
        if (got[i + 1].size() > 1) {
            EXPECT_GT(widthOf(line + got[i + 1].substr(0, 2)), maxWidth) << line;
        }
    }
}

TEST_F(ToolTipWrapTest, AnExplicitNewlineStartsAFreshMeasurement)
{
    CountingToolTip* tip = makeTip(true, 100);
    tip->setText(String("Short one\nand a second line that is much too long"));
    const std::vector<std::string> got = lines(*tip);
    ASSERT_GT(got.size(), 2u);
    // The newline itself is dropped, unlike the blank at a wrapped line's end.
    EXPECT_EQ(got[0], "Short one");
    // rfind with position 0 only matches at the start, so this checks that the second line begins
    // right after the newline.
    EXPECT_EQ(got[1].rfind("and ", 0), 0u) << got[1];
    for (const std::string& line : got)
        EXPECT_LE(widthOf(line), 100) << line;
}

// Multi-byte characters are never split, whatever the width, and a width narrower than two characters still
// ends: every line keeps at least one character.
TEST_F(ToolTipWrapTest, NeverSplitsACharacterAndAlwaysMovesOn)
{
    // Covers characters of one, two and three bytes, with and without blanks to break at. The
    // split literal keeps the digits "12" out of the hex escape before them.
    const std::string texts[] = {
        "Größe der Stimme – Übergänge zwischen Tönen glätten",
        "\xE2\x88\x92"
        "12\xE2\x80\xA6 Ωμέγα λέξη πολύ μεγάλη και ακόμη πιο μεγάλη",
        "日本語のテキストも折り返されます",
    };
    for (const std::string& text : texts) {
        for (const int maxWidth : {3, 9, 17, 33, 70, 150}) {
            CountingToolTip* tip = makeTip(true, maxWidth);
            tip->setText(String(text.c_str()));
            EXPECT_EQ(joined(*tip), text) << maxWidth;
            EXPECT_LT(tip->getLines().size(), static_cast<std::size_t>(UI::ToolTip::kMaxWrapPasses));
            for (const std::string& line : lines(*tip)) {
                EXPECT_FALSE(line.empty()) << maxWidth << " in " << text;
                EXPECT_TRUE(isUtf8(line)) << maxWidth << ": " << line;
                // Once every character fits on its own, every line fits.
                if (maxWidth >= widestCharacter(text)) {
                    EXPECT_LE(widthOf(line), maxWidth) << line;
                }
            }
            delete tip;
        }
    }
}

} // namespace
