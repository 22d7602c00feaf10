/*
 * Checks the alert boxes: which buttons a question offers, how the chosen button becomes a result,
 * and how a box drawn by the toolkit is answered by key or mouse. Questions that go to the window
 * system are answered in advance through the headless system, which also records what was asked.
 * The drawn box runs a modal loop, so its input is posted to the run loop before that loop starts.
 */
#include "HeadlessEditor.h"

#include "platform/RunLoop.h"
#include "ui/native/Alerts.h"
#include "ui/native/modal/AlertSession.h"

namespace {

using Platform::WindowEvent;
using UI::Native::AlertSession;
using UI::Native::AlertStyle;

class AlertTest : public NativeTest::HeadlessEditor {
protected:
    // Scripts the reply to the next question; choice is the index of the button in the order
    // shown. One question uses up one answer, so a question without a script gets the system's
    // default reply.
    void answer(int choice)
    {
        Platform::ModalAnswer a;
        a.cancelled = false;
        a.choice = choice;
        system.scriptAnswer(a);
    }
};

TEST_F(AlertTest, ButtonsComeInTheOrderOfTheQuestion)
{
    using Buttons = std::vector<std::string>;
    struct Case {
        bool okCancel, yesNo, positiveFirst, cancelledOut, retry;
        Buttons buttons;
    };
    // With positiveFirst off the agreeing button goes last, as in "No", "Yes". Adding cancelledOut
    // overrides that order: "Yes" is first again and "Cancel" stands in the middle.
    for (const Case& c : {
             Case{false, false, true, false, false, Buttons{"OK"}},
             Case{true, false, true, false, false, Buttons{"OK", "Cancel"}},
             Case{true, false, false, false, false, Buttons{"Cancel", "OK"}},
             Case{false, true, true, false, false, Buttons{"Yes", "No"}},
             Case{false, true, false, false, false, Buttons{"No", "Yes"}},
             Case{false, true, false, true, false, Buttons{"Yes", "Cancel", "No"}},
             Case{false, false, true, false, true, Buttons{"OK", "Cancel", "Retry", "Cancel"}},
         })
        EXPECT_EQ(UI::Native::alertButtons(c.okCancel, c.yesNo, c.positiveFirst, c.cancelledOut, c.retry), c.buttons);
}

TEST_F(AlertTest, AnswersFollowTheButtonNotItsPlace)
{
    // "No" is the default (first) button, and "Yes" still answers true.
    answer(1);
    // Index 1 of {"No", "Yes"} is "Yes", hence true; index 0 of the same question is "No", hence
    // false. A result taken from the index alone would get both wrong.
    EXPECT_TRUE(UI::Native::askYesNo(nullptr, String("T"), String("Sure?"), true, 0, 0));
    EXPECT_EQ(system.getAskedQuestions().back().choices, (std::vector<std::string>{"No", "Yes"}));
    answer(0);
    EXPECT_FALSE(UI::Native::askYesNo(nullptr, String("T"), String("Sure?"), true, 0, 0));
    answer(0);
    EXPECT_TRUE(UI::Native::askOkCancel(nullptr, String("T"), String("Go?"), false, 0, 0));
    EXPECT_EQ(system.getAskedQuestions().back().title, "T");

    // With the cancelled flag: "Yes", "Cancel", "No".
    struct Case {
        int choice;
        bool result;
        bool cancelled;
    };
    // A choice of -1 stands for no scripted answer, which must come out like pressing "Cancel".
    for (const Case& c : {Case{0, true, false}, Case{1, false, true}, Case{2, false, false}, Case{-1, false, true}}) {
        if (c.choice >= 0)
            answer(c.choice);
        // Starts as the opposite of the expected flag, so a call that never writes it fails the
        // check.
        bool cancelled = !c.cancelled;
        EXPECT_EQ(UI::Native::runAlert(String("Save?"), 2, false, true, true, &cancelled, false), c.result) << c.choice;
        EXPECT_EQ(cancelled, c.cancelled) << c.choice;
    }

    // Unscripted questions answer no in either order.
    EXPECT_FALSE(UI::Native::askYesNo(nullptr, String("T"), String("Sure?"), true, 0, 0));
    EXPECT_FALSE(UI::Native::askOkCancel(nullptr, String("T"), String("Go?"), false, 0, 0));
}

TEST_F(AlertTest, WithoutAWindowSystemBoxesAreSkipped)
{
    const std::size_t asked = system.getAskedQuestions().size();
    // The system has to be installed again before the test ends, because the pointer is global.
    Platform::WindowSystem::install(nullptr);
    // Index 0 would be "OK" and give true, so the false below shows that the answer was not used.
    answer(0);
    UI::Native::showMessageBox(nullptr, String("T"), String("Hello"), 0, 0);
    EXPECT_FALSE(UI::Native::askOkCancel(nullptr, String("T"), String("Go?"), false, 0, 0));
    Platform::WindowSystem::install(&system);
    EXPECT_EQ(system.getAskedQuestions().size(), asked);
}

TEST_F(AlertTest, StylesAndFadesByTheirTables)
{
    for (auto [index, style] :
        {std::pair{0u, AlertStyle::Informational}, {1u, AlertStyle::Critical}, {2u, AlertStyle::Warning},
            {3u, AlertStyle::Informational}, {4u, AlertStyle::Informational}, {7u, AlertStyle::Warning}})
        EXPECT_EQ(UI::Native::alertStyleFor(index), style) << index;
    // Opacity is alpha / 255 but at least 0.2. The two meet at 51, as 51 / 255 = 0.2, while 50
    // would give about 0.196 and is raised.
    for (auto [alpha, opacity] : {std::pair{0, 0.2f}, {50, 0.2f}, {51, 0.2f}, {128, 128.0f / 255.0f}, {255, 1.0f}})
        EXPECT_FLOAT_EQ(UI::Native::windowOpacityFor(static_cast<unsigned char>(alpha)), opacity) << alpha;

    auto window = makeHostWindow("Faded");
    // The native view passed to setWindowAlpha is fetched from the window after this call has
    // created it.
    window->create(nullptr, nullptr, String("Faded"));
    UI::Native::setWindowAlpha(window->getNativeView(), 128);
    ASSERT_NE(nativeOf(*window), nullptr);
    EXPECT_FLOAT_EQ(nativeOf(*window)->getOpacity(), 128.0f / 255.0f);
}

TEST_F(AlertTest, DrawnBoxPicksByKeyAndByClick)
{
    const std::vector<std::string> buttons{"Yes", "Cancel", "No"};
    struct Case {
        std::function<void(AlertSession&)> act;
        int picked;
        const char* what;
    };
    const Case cases[] = {
        {[&](AlertSession& s) { system.typeKey(*s.window()->nativeWindow(), Platform::KeyCharacter::Return); }, 0,
            "Return picks the default"},
        {[&](AlertSession& s) { system.typeKey(*s.window()->nativeWindow(), Platform::KeyCharacter::Escape); }, 1,
            "Escape picks Cancel"},
        {[&](AlertSession& s) {
             // The rectangle comes from the session, so the click follows the layout; 3 pixels in
             // from the corner keeps it off the edge.
             const UI::Rect no = s.buttonRect(2);
             system.click(*s.window()->nativeWindow(), no.left + 3, no.top + 3);
         },
            2, "a click on No"},
    };
    for (const Case& c : cases) {
        AlertSession session(
            system, String("The patch has changed. Save it before closing?"), AlertStyle::Warning, buttons);
        // The first button sits rightmost.
        EXPECT_GT(session.buttonRect(0).left, session.buttonRect(1).right);
        // Posted before run(), which blocks until a button is picked. The references it captures
        // stay valid because run() returns before the session and the case go out of scope.
        Platform::RunLoop::shared().post([&] { c.act(session); });
        EXPECT_EQ(session.run(), c.picked) << c.what;
    }
}

TEST_F(AlertTest, LongMessagesWrapAtBlanksAndLineBreaks)
{
    const std::vector<String> lines = UI::Native::wrapText(String("one two three four five six\nseven"), 90);
    // The line break accounts for two lines, so a third proves that the text was also wrapped at a
    // blank.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.back(), String("seven"));
    std::string joined;
    // Leaves out the last line, which is "seven". Joining the others with single blanks must
    // restore the sentence, so wrapping may drop the blank at a break but no word.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        joined += (i ? " " : "") + lines[i].ToStdString();
    EXPECT_EQ(joined, "one two three four five six");
}

} // namespace
