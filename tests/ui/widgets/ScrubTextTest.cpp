/*
 * Drives one value-editing text widget through mouse, keyboard, wheel, inline editor and
 * clipboard, and checks both the number it leaves in its parameter and the calls it makes on the
 * way. The fixture's make() builds a fresh parameter and widget for a range; input then goes
 * through the frame, and results come back in two logs: the parameter's Grab, Set and Ungrab
 * entries, and the texts of the undo signal. The clipboard is shared by the tests, so the fixture
 * empties it on both sides of each one. The last tests cover logarithmic steps, drawn pixels and
 * the editor inside a list row.
 */
#include "ModifierScreen.h"
#include "PictureFile.h"
#include "WidgetTestFixture.h"
#include "WidgetTestHost.h"

#include "base/Clipboard.h"
#include "ui/widgets/controls/ScrubText.h"
#include "ui/widgets/display/ListBoxItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using WidgetTest::RecordingFloatParam;

constexpr std::uint32_t kPageUp = 33, kEnd = 35, kHome = 36, kUp = 38, kRight = 39, kF2 = 113;

// Owns at most one widget and its parameter at a time. The widget is given a raw pointer to the
// parameter, so wherever both go, the widget has to go first.
class ScrubTextTest : public WidgetTest::HeadlessWidgetHost {
protected:
    ScrubTextTest() { Util::Clipboard::Clear(); }
    ~ScrubTextTest() override
    {
        // The members are destroyed after this body has run, so the widget is gone before param
        // frees what it points to.
        delete scrub;
        Util::Clipboard::Clear();
    }

    // May be called again within a test: the former widget is deleted before the assignment to
    // param destroys the parameter it used. The widget covers x 20 to 79 and y 20 to 33 of the
    // frame, which is why the tests press at (30, 25).
    UI::ScrubText& make(value_range<float> range, float value)
    {
        delete scrub;
        param = std::make_unique<RecordingFloatParam>(range, value);
        scrub = new UI::ScrubText(frame.get(), nullptr, String("Amount"), param.get());
        scrub->setRect(20, 20, 60, 14);
        // This prefix is the part before the colon in the expected undo texts, as in "Amount:
        // 52.0".
        scrub->SetValue<String>(String("UndoPrefix"), String("Amount"));
        scrub->undoSignal().connect(nullptr, [this](const String& text) { described.push_back(text.ToStdString()); });
        // Both logs are emptied last, so a test sees only what its own input causes, not what
        // setting up the widget may have recorded.
        param->log.clear();
        described.clear();
        return *scrub;
    }
    // The flags go with the move alone; the press and the release are sent without them.
    void drag(UI::Point from, UI::Point to, std::uint32_t flags = 0)
    {
        press(from);
        frame->dispatchMouseEvent(UI::Frame::MouseMove, to, UI::Frame::LeftButtonFlag | flags, 0);
        release(to);
    }
    // Entries are compared whole, and Set entries carry their value, so a bare "Set" would match
    // none of them.
    long count(const char* entry) const { return std::count(param->log.begin(), param->log.end(), entry); }

    // Sets the modifier keys that count as held for input sent without flags of its own, such as a
    // plain press().
    WidgetTest::ModifierScreen modifiers;
    std::unique_ptr<RecordingFloatParam> param;
    UI::ScrubText* scrub = nullptr;
    // The undo texts in the order in which the widget announced them.
    std::vector<std::string> described;
};

TEST_F(ScrubTextTest, TheRangeChoosesDecimalsAndDragStep)
{
    struct Case {
        float min, max;
        int decimals;
        float step;
        const char* text; // of the value 0.5 (clamped into the range by nothing: it is only shown)
    };
    // 0.5 with no decimals reads "0", while 0.75 reads "1" in a later test, so a tie is not
    // rounded up here. The reversed range 1..0 gets a finer step than 0..1, although both span 1.
    for (const Case& c : {Case{0, 1, 2, 0.01f, "0.50"}, Case{0, 10, 2, 0.1f, "0.50"}, Case{0, 40, 1, 0.1f, "0.5"},
             Case{0, 100, 1, 1, "0.5"}, Case{20, 20000, 0, 10, "0"}, Case{1, 0, 2, 0.001f, "0.50"}}) {
        UI::ScrubText& s = make({c.min, c.max}, 0.5f);
        EXPECT_EQ(s.getDecimals(), c.decimals) << c.max;
        EXPECT_FLOAT_EQ(s.getDragStep(), c.step) << c.max;
        EXPECT_EQ(s.getText(), String(c.text)) << c.max;
    }
    UI::ScrubText& s = make({0, 10}, 0.5f);
    // Values below one are then shown as their reciprocal in parentheses: 1 / 0.5 = 2.
    s.reciprocalBelowOne = true;
    s.setDecimals(0);
    EXPECT_EQ(s.getText(), String("(2)"));
}

// Upward means a smaller y. The step for 0..100 is 1 per pixel, so the pixels moved right and up
// add straight to the value.
TEST_F(ScrubTextTest, ADragIsOneGestureAndBothDirectionsAdd)
{
    make({0, 100}, 50);
    drag(UI::Point(30, 25), UI::Point(31, 24)); // one right, one up: two steps of 1
    EXPECT_FLOAT_EQ(param->Get(), 52.0f);
    EXPECT_EQ(param->log, (std::vector<std::string>{"Grab", "Set 52.000000", "Ungrab"}));
    EXPECT_EQ(described, (std::vector<std::string>{"Amount: 52.0"}));

    // Shift and Command together cancel out; a right click mid-drag neither ends nor nests the gesture.
    param->log.clear();
    // The value goes on from 52: three pixels right give 55 and the Up key, pressed while the
    // button is still down, gives 56. That key opens no gesture of its own, hence the single Grab.
    press(UI::Point(30, 25));
    EXPECT_TRUE(frame->dispatchMouseEvent(UI::Frame::RightDown, UI::Point(30, 25), 0, 0));
    frame->dispatchMouseEvent(UI::Frame::MouseMove, UI::Point(33, 25),
        UI::Frame::LeftButtonFlag | UI::Frame::ShiftFlag | UI::Frame::CommandFlag, 0);
    keyDown(kUp);
    keyUp(kUp);
    release(UI::Point(33, 25));
    EXPECT_FLOAT_EQ(param->Get(), 56.0f);
    EXPECT_EQ(count("Grab"), 1);
    EXPECT_EQ(count("Ungrab"), 1);
    EXPECT_EQ(param->log.back(), "Ungrab");
}

// The first key down is a complete Grab, Set and Ungrab. Only then does the gesture for the held
// key open; it takes the repeats and closes on key up. Page Up moves by ten steps, 50 to 60 to 70,
// and the whole hold yields one undo text with the final value.
TEST_F(ScrubTextTest, KeysStepClampAndOpenTheirGestureAfterTheFirstStep)
{
    make({0, 100}, 50);
    frame->setFocusWindow(scrub);
    EXPECT_TRUE(keyDown(kPageUp));
    EXPECT_TRUE(keyDown(kPageUp, 0, true));
    EXPECT_TRUE(keyUp(kPageUp));
    EXPECT_FLOAT_EQ(param->Get(), 70.0f);
    EXPECT_EQ(
        param->log, (std::vector<std::string>{"Grab", "Set 60.000000", "Ungrab", "Grab", "Set 70.000000", "Ungrab"}));
    EXPECT_EQ(described, (std::vector<std::string>{"Amount: 70.0"}));

    keyDown(kEnd);
    keyUp(kEnd);
    EXPECT_FLOAT_EQ(param->Get(), 100.0f);
    keyDown(kHome);
    keyUp(kHome);
    EXPECT_FLOAT_EQ(param->Get(), 0.0f);

    // A key still held when the focus moves away ends its gesture there.
    param->log.clear();
    // Home has left the value at 0, so the Right key has room to move it; at the upper end nothing
    // would change.
    keyDown(kRight);
    keyDown(kRight, 0, true);
    frame->setFocusWindow(nullptr);
    EXPECT_EQ(count("Grab"), count("Ungrab"));
    EXPECT_EQ(param->log.back(), "Ungrab");

    // With Option held the keys are not consumed, so the dispatcher reports them as unhandled. The
    // focus has to come back first, since it was just taken away.
    modifiers.held = Platform::ModifierOption;
    frame->setFocusWindow(scrub);
    EXPECT_FALSE(keyDown(kUp));
    EXPECT_FALSE(keyDown(kF2));
}

TEST_F(ScrubTextTest, ShiftClicksSwapWithTheValueBeforeTheLastEditAndOptionResets)
{
    make({0, 10}, 3);
    // Forty pixels at 0.1 add 4 to the 3. The pointer ends at y = -15, far outside the widget, and
    // the drag still follows it.
    drag(UI::Point(30, 25), UI::Point(30, 25 - 40)); // 40 pixels at 0.1
    EXPECT_FLOAT_EQ(param->Get(), 7.0f);
    // The swap happens on the press, with no release needed. The current value becomes the
    // remembered one, so a second Shift click brings the 7 back.
    press(UI::Point(30, 25), UI::Frame::ShiftFlag);
    EXPECT_FLOAT_EQ(param->Get(), 3.0f);
    press(UI::Point(30, 25), UI::Frame::ShiftFlag);
    EXPECT_FLOAT_EQ(param->Get(), 7.0f);

    described.clear();
    modifiers.held = Platform::ModifierOption;
    press(UI::Point(30, 25));
    EXPECT_FLOAT_EQ(param->Get(), 0.0f);
    EXPECT_EQ(described, (std::vector<std::string>{"Amount: 0.00"}));
}

TEST_F(ScrubTextTest, TypedTextsTakeUnitsRefuseNaNAndClamp)
{
    struct Case {
        const char* typed; // null cancels
        float expected;
    };
    // A unit must follow its number directly and may be in either case: "2.5KHZ" is 2.5 * 1000,
    // but "1.5 k" is refused. Refused texts leave 440 in place, while numbers outside the range
    // move to its nearer end.
    for (const Case& c :
        {Case{"1.5k", 1500}, Case{"2.5KHZ", 2500}, Case{" 2500hz ", 2500}, Case{"1.5 k", 440}, Case{"abc", 440},
            Case{"nan", 440}, Case{"nank", 440}, Case{"1e9", 20000}, Case{"-5", 20}, Case{nullptr, 440}}) {
        make({20, 20000}, 440);
        // The answer has to be set before the editor opens, because beginInlineEdit() returns with
        // the value already applied.
        answerEditor(c.typed);
        scrub->beginInlineEdit();
        EXPECT_FLOAT_EQ(param->Get(), c.expected) << (c.typed ? c.typed : "cancel");
        EXPECT_FALSE(std::isnan(param->Get()));
    }
    // With no decimals 0.75 reads "1"; confirming that text unchanged keeps the exact value.
    make({0, 1}, 0.75f);
    scrub->setDecimals(0);
    ASSERT_EQ(scrub->getText(), String("1"));
    answerEditor("1");
    scrub->beginInlineEdit();
    EXPECT_FLOAT_EQ(param->Get(), 0.75f);
    EXPECT_TRUE(param->log.empty());
    // Typing the current value fires nothing either.
    answerEditor("0.75");
    scrub->beginInlineEdit();
    EXPECT_TRUE(param->log.empty());
    EXPECT_TRUE(described.empty());
}

TEST_F(ScrubTextTest, CopyAndPasteRestoreTheFloatExactlyAndRefuseNaN)
{
    const float exact = 0.123456789f;
    make({0, 1}, exact);
    scrub->onContextMenuItem(UI::ScrubText::Copy);
    // The text is rounded, so parsing it could not give the same bits back. The exact float
    // travels beside it as typed data, and the byte comparison below leaves no tolerance.
    EXPECT_EQ(Util::Clipboard::GetText(), String("0.12346"));
    param->setFromOutside(0.9f);
    scrub->onContextMenuItem(UI::ScrubText::Paste);
    const float pasted = param->Get();
    EXPECT_EQ(std::memcmp(&pasted, &exact, sizeof(float)), 0);

    struct Case {
        const char* text;
        float expected;
    };
    for (const Case& c :
        {Case{"0.25", 0.25f}, Case{"nan", 0.5f}, Case{"-nan", 0.5f}, Case{"7", 1.0f}, Case{"words", 0.5f}}) {
        param->setFromOutside(0.5f);
        Util::Clipboard::SetData({}, {}, String(c.text));
        // Paste is offered next to Copy only if the text is usable. The expected value doubles as
        // that flag, so no accepted case may expect 0.5.
        EXPECT_EQ(scrub->contextMenuItems().size(), c.expected != 0.5f ? 2u : 1u) << c.text;
        scrub->onContextMenuItem(UI::ScrubText::Paste);
        EXPECT_FLOAT_EQ(param->Get(), c.expected) << c.text;
    }
    // Typed data: shorter than a float, or NaN, is ignored.
    const float nan = std::nanf("");
    std::vector<std::uint8_t> nanBytes(sizeof(float));
    std::memcpy(nanBytes.data(), &nan, sizeof(float));
    for (const std::vector<std::uint8_t>& bytes : {std::vector<std::uint8_t>{1, 2}, nanBytes}) {
        param->setFromOutside(0.5f);
        // The text 0.75 would be valid by itself, but unusable typed data does not fall back to
        // it: the value stays 0.5.
        Util::Clipboard::SetData(checked_value<unsigned>(UI::ScrubText::kClipboardCode), bytes, String("0.75"));
        scrub->onContextMenuItem(UI::ScrubText::Paste);
        EXPECT_FLOAT_EQ(param->Get(), 0.5f);
    }
}

TEST_F(ScrubTextTest, WheelStepsAreOneShotSetsAndMayBeSwitchedOff)
{
    make({0, 100}, 50);
    int wheels = 0;
    scrub->wheelChangedSignal().connect(nullptr, [&wheels] { ++wheels; });
    // A delta of 120 is one step, so 240 adds 2, yet as a single Set and a single wheel signal.
    // With Shift a step counts tenfold: 52 - 10 = 42.
    EXPECT_TRUE(frame->dispatchMouseEvent(UI::Frame::MouseWheel, UI::Point(30, 25), 0, 240));
    EXPECT_FLOAT_EQ(param->Get(), 52.0f);
    EXPECT_EQ(param->log, (std::vector<std::string>{"Grab", "Set 52.000000", "Ungrab"}));
    frame->dispatchMouseEvent(UI::Frame::MouseWheel, UI::Point(30, 25), UI::Frame::ShiftFlag, -120);
    EXPECT_FLOAT_EQ(param->Get(), 42.0f);
    EXPECT_EQ(wheels, 2);
    scrub->wheelEnabled = false;
    // Called directly, with the point relative to the widget: (10, 5) is (30, 25) in the frame.
    EXPECT_FALSE(scrub->mouseWheel(UI::Point(10, 5), 120, 0));
    EXPECT_FLOAT_EQ(param->Get(), 42.0f);
}

TEST_F(ScrubTextTest, LogarithmicStepsFollowTheDecadesOfTheRange)
{
    // Half the default span from 20 lands on the geometric middle of 20..20000.
    const float mid = std::sqrt(20.0f * 20000.0f);
    // mapLogDelta() returns the amount to add to the last argument, not the new value. The
    // reversed range {1, 0} selects the default span of 100 units, so 50 is half of it.
    EXPECT_NEAR(20.0f + UI::ScrubText::mapLogDelta(20, 20000, {1, 0}, 50, 20), mid, 0.01f);
    EXPECT_NEAR(mid + UI::ScrubText::mapLogDelta(20, 20000, {1, 0}, 50, mid), 20000.0f, 0.5f);
    // A range reaching 0 is laid out shifted to start at 1: 0..99 spans 1..100, two decades.
    EXPECT_NEAR(UI::ScrubText::mapLogDelta(0, 99, {1, 0}, 50, 0), 9.0f, 1e-3f);
    // A span of its own: 0..10 units cover the range.
    EXPECT_NEAR(UI::ScrubText::mapLogDelta(0, 99, {0, 10}, 5, 0), 9.0f, 1e-3f);

    make({20, 20000}, 20);
    scrub->logScale = true;
    drag(UI::Point(30, 25), UI::Point(30 + 500, 25)); // 500 pixels at 0.1 span units
    EXPECT_NEAR(param->Get(), mid, 0.5f);
}

TEST_F(ScrubTextTest, DrawsTheTextWithADottedUnderlineAtBothScales)
{
    make({0, 100}, 42.5f);
    scrub->underline = true;
    scrub->SetValue<unsigned>(String("Color"), 0xFFE0E0E0u);
    UI::Font& font = *canvas->getFont(0u);
    for (float scale : {1.0f, 2.0f}) {
        for (bool prerendered : {false, true}) {
            // Both ways of drawing the text must satisfy the same pixel checks.
            scrub->preRendered = prerendered;
            scrub->refresh();
            UI::MemoryDrawContext context(String("scrub picture"));
            context.resize(UI::Size(90, 40), scale);
            context.drawRect(UI::Rect(0, 89, 0, 39), 1, 0xFF202020u, 255);
            UI::Window::paintWindow(context, scrub);
            const auto bits = context.copyToBitmap();
            ASSERT_TRUE(bits);
            const int s = static_cast<int>(scale);
            // The row just below the baseline: text top at 20, plus the ascent, plus one, in
            // device pixels.
            const int row = (20 + font.getAscent() + 1) * s;
            // Dots on even columns from the text's left edge, gaps between.
            EXPECT_EQ(bits->row(row)[20 * s] & 0xFFu, 0xE0u) << scale;
            EXPECT_EQ(bits->row(row)[21 * s] & 0xFFu, 0x20u) << scale;
            long lit = 0;
            // Counts bright pixels above the underline only, so its dots cannot pass for text.
            // 0x80 lies halfway between the background's 0x20 and the text's 0xE0.
            for (int y = 20 * s; y < row; ++y)
                for (int x = 20 * s; x < 80 * s; ++x)
                    lit += (bits->row(y)[x] & 0xFFu) > 0x80u;
            EXPECT_GT(lit, 10 * s * s) << "text at " << scale << (prerendered ? " pre-rendered" : "");
            WidgetTest::savePicture(
                *bits, std::string("scrub-text") + (prerendered ? "-pre" : "") + "@" + std::to_string(s) + "x");
        }
    }
}

TEST_F(ScrubTextTest, AListRowTakesOneEditorAndOutlivesNoGesture)
{
    // The row creates its own editor, so make() is not used here and the fixture's pointer stays
    // null.
    auto row = std::make_unique<UI::ListBoxItem>(frame.get(), nullptr, String("ListBoxItem 0"), String("Voices"), 0u,
        nullptr, 20, false, UI::ListBoxColors{}, 0, checked_value<UI::EllipsisMode>());
    auto first = std::make_shared<RecordingFloatParam>(value_range<float>{0, 16}, 4);
    row->setScrubTextController(first);
    UI::ScrubText* editor = row->getScrubText();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getRect(), UI::Rect(4, 28, 3, 16));
    EXPECT_EQ(editor->getText(), String("4"));
    EXPECT_TRUE(editor->underline);
    // A second controller is ignored: the editor and its first parameter both stay.
    row->setScrubTextController(std::make_shared<RecordingFloatParam>());
    EXPECT_EQ(row->getScrubText(), editor);
    EXPECT_EQ(editor->getController(), first.get());

    // Deleting the row mid-drag closes the gesture on the parameter it kept.
    std::weak_ptr<RecordingFloatParam> watch = first;
    // From here the row holds the only strong reference. The lock below succeeds just because of
    // that, and keeps the log readable once the row is gone.
    first.reset();
    editor->mouseDown(UI::Point(2, 2), 0);
    auto kept = watch.lock();
    row.reset();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->log.back(), "Ungrab");
}

} // namespace
