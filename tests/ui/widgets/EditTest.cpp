/*
 * Checks how a text field turns typed text into a shown text and a value, and how it edits,
 * signals, lays out and draws. Text comes in through setText() or through an inline editor whose
 * answer the test queues beforehand. With a range set the field reads a number, clamps it and
 * writes the text anew, while a field without one keeps the text as it is. The signals gather in
 * `heard`, where setText() leaves "changed" and a finished edit leaves "entered".
 */
#include "WidgetTestHost.h"

#include "ui/widgets/Edit.h"
#include "ui/widgets/SimpleEdit.h"
#include "ui/widgets/display/MultiText.h"
#include "ui/widgets/display/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using UI::Edit;
using UI::Point;
using UI::Rect;

namespace {

class EditTest : public WidgetTest::HeadlessWidgetHost {
protected:
    Edit* makeEdit(const char* text = "", bool multiLine = false)
    {
        auto* edit = new Edit(frame.get(), nullptr, String("edit"), String(text), multiLine);
        edit->setRect(10, 10, 100, 20);
        edit->textEnteredSignal().connect(nullptr, [this] { heard.push_back("entered"); });
        edit->textChangedSignal().connect(nullptr, [this] { heard.push_back("changed"); });
        edit->altClickedSignal().connect(nullptr, [this] { heard.push_back("alt"); });
        edit->editingStartedSignal().connect(nullptr, [this] { heard.push_back("editing"); });
        return edit;
    }
    // Reads what the text window draws, which differs from getText() when the field cuts a long
    // text. It is for single-line fields, as a multi-line one has no such window.
    static std::string shown(Edit* edit) { return edit->getTextWindow()->getText().c_str(); }

    std::vector<std::string> heard;
};

struct Normalised {
    const char* typed;
    const char* text;
    float value; // negative: no value
};

// Sets the typed text and checks both results. A negative expected value stands for "no value", so
// this works only for ranges that do not go below zero.
void expectNormalised(Edit* edit, const Normalised& c)
{
    edit->setText(String(c.typed));
    EXPECT_EQ(std::string(edit->getText().c_str()), c.text) << c.typed;
    if (c.value < 0.0f)
        EXPECT_FALSE(edit->getValue().m_bValid) << c.typed;
    else
        EXPECT_EQ(edit->getValue().m_val, c.value) << c.typed;
}

} // namespace

TEST_F(EditTest, HexadecimalEntryKeepsTheTypedNumberAndClampsTheValue)
{
    Edit* edit = makeEdit();
    edit->setRange(0.0f, 255.0f);
    edit->hexEntry = true;
    edit->decimals = 0;
    // Text and value can part ways here: "$1FF" keeps its number 511 as "0x1FF" while the value is
    // clamped to 255, but the decimal "300" is clamped in the text too. After a "$" without valid
    // digits the text is emptied, whereas "zz" without the sign stays.
    const Normalised cases[] = {
        {"$ff", "0xFF", 255.0f},
        {"$1A", "0x1A", 26.0f},
        {"$1FF", "0x1FF", 255.0f},
        {"zz", "zz", -1.0f},
        {"$", "", -1.0f},
        {"$g1", "", -1.0f},
        {"12", "12", 12.0f},
        {"300", "255", 255.0f},
        // The C library reads a "0x" text as a hexadecimal floating number first.
        {"0x10", "16", 16.0f},
    };
    for (const Normalised& c : cases)
        expectNormalised(edit, c);
}

// The digits follow from the decimal-count rule worked by hand in single precision: for the range 0 to
// 100 the step is just under 100, so 5 and 50 get two more decimals than 100 does (capped at two).
TEST_F(EditTest, AutomaticDecimalsGrowForValuesSmallAgainstTheRange)
{
    Edit* edit = makeEdit();
    edit->setRange(0.0f, 100.0f);
    edit->autoDecimals = true;
    // "250" is clamped before it is formatted, so it reads just like "100". Text that is no number
    // leaves the field empty and without a value.
    const Normalised cases[] = {
        {"5", "5.00", 5.0f},
        {"50", "50.00", 50.0f},
        {"100", "100.0", 100.0f},
        {"0", "0", 0.0f},
        {"250", "100.0", 100.0f},
        {"abc", "", -1.0f},
    };
    for (const Normalised& c : cases)
        expectNormalised(edit, c);
}

TEST_F(EditTest, APlainFieldKeepsAnyTextAndAnEqualTextChangesNothing)
{
    Edit* edit = makeEdit("start");
    // No range is set, so even a text that reads as a number yields no value and keeps its form.
    expectNormalised(edit, {"12.5", "12.5", -1.0f});
    EXPECT_EQ(shown(edit), "12.5");
    EXPECT_EQ(heard, std::vector<std::string>{"changed"});
    edit->setText(String("12.5"));
    EXPECT_EQ(heard, std::vector<std::string>{"changed"});
}

TEST_F(EditTest, TheInlineEditorsTextIsCleanedBeforeItIsRead)
{
    Edit* edit = makeEdit("10.0");
    edit->setRange(0.0f, 100.0f);
    edit->rejectedCharacters = {'%', ' '};
    // The answer has to be queued first, since the editor runs to its end within the key press.
    // Without "%" and the space, "5%0 " reads as 50 and is written as "50.0".
    answerEditor("5%0 ");
    edit->setFocus();
    EXPECT_TRUE(keyDown(Edit::kF2Key));
    ASSERT_EQ(system.getAskedQuestions().size(), 1u);
    EXPECT_EQ(system.getAskedQuestions()[0].text, "10.0");
    EXPECT_EQ(std::string(edit->getText().c_str()), "50.0");
    EXPECT_EQ(edit->getValue().m_val, 50.0f);
    EXPECT_FALSE(edit->isInlineEditing());
    // An edit reports "entered" but not "changed", unlike a call to setText().
    EXPECT_EQ(heard, (std::vector<std::string>{"editing", "entered"}));

    heard.clear();
    answerEditor(nullptr); // cancelled: text and value stay
    EXPECT_TRUE(click({20, 20}));
    EXPECT_EQ(std::string(edit->getText().c_str()), "50.0");
    EXPECT_EQ(heard, std::vector<std::string>{"editing"});
    EXPECT_EQ(frame->getFocusWindow(), edit);

    edit->editable = false;
    edit->runInlineEdit();
    // The count covers the whole test: one question from F2 and one from the click. It stays at 2,
    // so the read-only field did not open the editor.
    EXPECT_EQ(system.getAskedQuestions().size(), 2u);
    EXPECT_FALSE(keyDown('A'));
}

TEST_F(EditTest, OptionClickRestoresTheDefaultOrTellsTheOwner)
{
    Edit* edit = makeEdit();
    edit->setRange(0.0f, 1.0f);
    edit->setText(String("0.9"));
    edit->defaultValue = checked_value<float>(0.5f);
    // Drops the "changed" that setText() left behind, so that the list holds the Option-click's
    // signals alone.
    heard.clear();
    holdOption(true);
    EXPECT_TRUE(click({20, 20}));
    EXPECT_EQ(std::string(edit->getText().c_str()), "0.5");
    EXPECT_EQ(edit->getValue().m_val, 0.5f);
    EXPECT_EQ(heard, std::vector<std::string>{"entered"});
    EXPECT_TRUE(system.getAskedQuestions().empty());

    heard.clear();
    // With this set the click only signals, and the default is not written again, as there is no
    // "entered".
    edit->altClickSignals = true;
    click({20, 20});
    EXPECT_EQ(heard, std::vector<std::string>{"alt"});
}

TEST_F(EditTest, ACutTextShowsItsFullFormAsTheTipAndTheOwnersTipComesBack)
{
    Edit* edit = makeEdit();
    edit->ellipsis = true;
    edit->setToolTip(String("Name"));
    edit->setText(String("Short"));
    EXPECT_EQ(std::string(edit->getToolTip().c_str()), "Name");

    const char* longText = "A name far too long to fit into a field only a hundred pixels wide";
    edit->setText(String(longText));
    // The ellipsis takes three bytes in UTF-8, so the last three bytes of the drawn text are
    // compared. The tip carries the full text meanwhile, and a text that fits brings the owner's
    // tip back.
    const std::string drawn = shown(edit);
    EXPECT_LT(drawn.size(), std::string(longText).size());
    EXPECT_EQ(drawn.substr(drawn.size() - 3), "\xE2\x80\xA6");
    EXPECT_EQ(std::string(edit->getToolTip().c_str()), longText);

    edit->setText(String("Short again"));
    EXPECT_EQ(shown(edit), "Short again");
    EXPECT_EQ(std::string(edit->getToolTip().c_str()), "Name");
}

TEST_F(EditTest, ADisabledFieldDimsItsText)
{
    Edit* edit = makeEdit("x");
    edit->setEnabled(false);
    EXPECT_EQ(edit->getTextWindow()->getEffectiveAlpha(), Edit::kDisabledAlpha);
    edit->setEnabled(true);
    EXPECT_EQ(edit->getTextWindow()->getEffectiveAlpha(), 255);
    EXPECT_TRUE(edit->isTextEntry());
}

TEST_F(EditTest, AMultiLineFieldFillsItselfWithItsTextInsideTheInset)
{
    Edit* edit = makeEdit("one\ntwo", true);
    ASSERT_NE(edit->getMultiTextWindow(), nullptr);
    EXPECT_EQ(edit->getTextWindow(), nullptr);
    edit->setRect(0, 0, 120, 60);
    // The inset is 3 on each side and the edges are inclusive: the right edge is 120 - 1 - 3 = 116
    // and the bottom one 60 - 1 - 3 = 56.
    EXPECT_EQ(edit->getMultiTextWindow()->getRect(), Rect(3, 116, 3, 56));
    edit->setText(String("three"));
    EXPECT_EQ(std::string(edit->getMultiTextWindow()->getText().c_str()), "three");
}

TEST_F(EditTest, APlainFieldIsBlackOnWhiteInAnOutline)
{
    auto* edit = new UI::SimpleEdit(frame.get(), nullptr, String("plain"), String("text"));
    edit->setRect(20, 30, 80, 20);
    drawWindow(*edit);
    const std::vector<WidgetTest::DrawCall>& calls = host->context.calls;
    // Guards front() and back() below, which must not be called on an empty list. The fill comes
    // first and the outline last, so the outline lies over the text.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front().what, "fill");
    EXPECT_EQ(calls.front().rect, Rect(20, 99, 30, 49));
    EXPECT_EQ(calls.front().colour, 0xFFFFFFFFu);
    EXPECT_EQ(calls.back().what, "rect");
    EXPECT_EQ(calls.back().rect, Rect(20, 99, 30, 49));
    // The mask drops the alpha byte, so only the colour itself has to be black.
    EXPECT_EQ(calls.back().colour & 0xFFFFFFu, 0u);
    EXPECT_EQ(edit->getTextWindow()->getColorProperty(), 0xFF000000u);
    EXPECT_EQ(edit->getTextWindow()->getBackgroundColor().m_val, 0xFFFFFFFFu);
    EXPECT_EQ(edit->getClipInset(), 0);

    // A sunken border keeps the text two pixels inside; none drops both the border and the clipping.
    ASSERT_TRUE(edit->SetValue<UI::BorderStyle>(String("Border Type"), UI::BorderStyle::ShadowFromTop));
    EXPECT_EQ(edit->getClipInset(), 2);
    drawWindow(*edit);
    EXPECT_EQ(host->context.of("line").size(), 10u);
    // The field covers x 20 to 99 and y 30 to 49, and two pixels less on each side give this rect.
    // A clip equal to its intersection with the rect lies wholly inside it.
    const Rect inside(22, 97, 32, 47);
    ASSERT_FALSE(host->context.of("text").empty());
    for (const WidgetTest::DrawCall& text : host->context.of("text"))
        EXPECT_EQ(Rect::intersect(text.clip, inside), text.clip);
    ASSERT_TRUE(edit->SetValue<UI::BorderStyle>(String("Border Type"), UI::BorderStyle::None));
    EXPECT_EQ(edit->getClipInset(), 0);
    drawWindow(*edit);
    EXPECT_TRUE(host->context.of("line").empty());
    EXPECT_TRUE(host->context.of("rect").empty());
}

TEST_F(EditTest, TheTextIsPlacedByTheAlignmentAndCentredVertically)
{
    Edit* edit = makeEdit("Wide text");
    UI::Text* text = edit->getTextWindow();
    const int textWidth = text->measureWidth(text->getText());
    ASSERT_GT(textWidth, 0);
    // Each half is rounded down by itself, which matters for odd heights: a text 15 high lands at
    // 20 - 7 = 13, while (40 - 15) / 2 would give 12.
    const int y = 40 / 2 - text->getHeight() / 2;
    // Left keeps the inset of 3, centre ignores it, and right keeps it on the other side. A text
    // 51 wide would start at 3, 49 and 96.
    const struct {
        int alignment;
        int x;
    } cases[] = {{0, 3}, {1, (150 - textWidth) / 2}, {2, 150 - 3 - textWidth}};
    for (const auto& c : cases) {
        edit->alignment = c.alignment;
        edit->setRect(0, 0, 150, 40);
        edit->resized();
        EXPECT_EQ(text->getRect().topLeft(), Point(c.x, y)) << c.alignment;
    }
}
