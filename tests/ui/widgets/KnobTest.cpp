/*
 * Drives one knob through frame events, keys, menu commands and the inline editor, and checks the
 * parameter behind it. The parameter logs the calls the knob makes, so tests can tell how many
 * edit gestures were opened and closed and whether anything was written. Changes made through
 * setFromOutside leave that log empty and serve to put the knob at a known start. Modifiers arrive
 * by two routes: drags and clicks read the held state of the fake screen, while the wheel reads
 * the flags of its event.
 */
#include "ModifierScreen.h"
#include "WidgetTestFixture.h"
#include "WidgetTestHost.h"

#include "PictureFile.h"
#include "base/Clipboard.h"
#include "ui/widgets/controls/Knob.h"
#include "ui/widgets/display/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using WidgetTest::RecordingFloatParam;

// Owns the parameter, the fake modifier state and one focused knob with two decimals, placed so
// that the point (30, 30) lies inside it.
class KnobTest : public WidgetTest::HeadlessWidgetHost {
protected:
    KnobTest()
    {
        knob = new UI::Knob(frame.get(), nullptr, String("Gain"), String("Gain"), 2);
        knob->setRect(10, 10, 80, 60);
        knob->setController(&param);
        frame->setFocusWindow(knob);
        // Cleared after the controller and focus are set, so a test's log starts with its own
        // actions. The clipboard is shared by the whole process and is emptied here and again in
        // the destructor, so that no test pastes what another one copied.
        param.log.clear();
        Util::Clipboard::Clear();
    }
    ~KnobTest() override { Util::Clipboard::Clear(); }

    // Stays in force until set again, so tests return it to 0 before going on with plain input.
    void holdModifiers(std::uint32_t modifiers) { modifiers_.held = modifiers; }
    bool wheel(int delta, std::uint32_t flags = 0)
    {
        return frame->dispatchMouseEvent(UI::Frame::MouseWheel, UI::Point(30, 30), flags, delta);
    }
    // One press, one move and one release at a fixed x. A smaller toY means upwards, which raises
    // the value.
    void drag(int fromY, int toY)
    {
        press(UI::Point(30, fromY));
        move(UI::Point(30, toY));
        release(UI::Point(30, toY));
    }
    long count(const char* entry) const { return std::count(param.log.begin(), param.log.end(), entry); }

    WidgetTest::ModifierScreen modifiers_;
    RecordingFloatParam param{{0.0f, 1.0f}, 0.0f};
    UI::Knob* knob = nullptr;
};

// From y 65 to -35 is 100 pixels upwards, and the move may leave the knob because the press
// captured the mouse. Grab must be the first log entry and Ungrab the last, with the writes
// between them.
TEST_F(KnobTest, HundredPixelDragCoversTheRangeAndCommandMakesItFine)
{
    drag(65, -35);
    EXPECT_EQ(knob->getPosition(), UI::Knob::kMaxPosition);
    EXPECT_FLOAT_EQ(param.Get(), 1.0f);
    EXPECT_EQ(param.log.front(), "Grab");
    EXPECT_EQ(param.log.back(), "Ungrab");

    // Back to the bottom, so the fine drag has its whole way to go; from the maximum an upward
    // drag could not move the value.
    param.setFromOutside(0.0f);
    holdModifiers(Platform::ModifierCommand);
    drag(65, -35);
    holdModifiers(0);
    // A tenth of the range, less the first position.
    EXPECT_NEAR(knob->getPosition(), 2001, 1);
}

// A host treats a grab and its ungrab as one edit, so other input during a drag must neither open
// a second gesture nor close the first.
TEST_F(KnobTest, OneGestureEvenWithAKeyOrARightClickInTheMiddle)
{
    press(UI::Point(30, 65));
    move(UI::Point(30, 45));
    keyDown(38);
    keyUp(38);
    // The flag says that the left button is still down while the right one is clicked.
    frame->dispatchMouseEvent(UI::Frame::RightDown, UI::Point(30, 45), UI::Frame::LeftButtonFlag, 0);
    frame->dispatchMouseEvent(UI::Frame::RightUp, UI::Point(30, 45), UI::Frame::LeftButtonFlag, 0);
    // The drag still holds the capture: moves go on changing the value.
    move(UI::Point(30, 25));
    const float beforeRelease = param.Get();
    // The two moves add up to 40 pixels, about 0.4 of the range. Had the capture been lost after
    // the first 20, the value would have stayed near 0.2.
    EXPECT_GT(beforeRelease, 0.35f);
    release(UI::Point(30, 25));
    EXPECT_EQ(count("Grab"), 1);
    EXPECT_EQ(count("Ungrab"), 1);
    EXPECT_EQ(param.log.back(), "Ungrab");
    EXPECT_EQ(frame->getCaptureWindow(), nullptr);
}

// Positions run to about 20000, so a plain notch of 500 is 2.5 percent; Shift makes it ten times
// larger and Command ten times smaller. Starting from the middle keeps the results away from the
// ends, where clamping would hide the true step.
TEST_F(KnobTest, WheelNotchesAndStepKeysMoveTheirShares)
{
    struct Case {
        int delta;
        std::uint32_t flags;
        int moved;
    };
    for (const Case& c : {Case{120, 0, 500}, Case{120, UI::Frame::ShiftFlag, 5000},
             Case{120, UI::Frame::CommandFlag, 50}, Case{-120, 0, -500}}) {
        param.setFromOutside(0.5f);
        const int before = knob->getPosition();
        wheel(c.delta, c.flags);
        EXPECT_EQ(knob->getPosition() - before, c.moved) << c.delta << " " << c.flags;
    }

    struct KeyCase {
        std::uint32_t key;
        int moved; // from the middle; 0 means the end positions below
    };
    for (const KeyCase& c : {KeyCase{38, 200}, KeyCase{39, 200}, KeyCase{37, -200}, KeyCase{40, -200},
             KeyCase{33, 2000}, KeyCase{34, -2000}}) {
        param.setFromOutside(0.5f);
        const int before = knob->getPosition();
        EXPECT_TRUE(keyDown(c.key));
        keyUp(c.key);
        EXPECT_EQ(knob->getPosition() - before, c.moved) << c.key;
    }
    keyDown(36);
    keyUp(36);
    EXPECT_EQ(knob->getPosition(), UI::Knob::kMaxPosition); // Home is the maximum on a knob
    keyDown(35);
    keyUp(35);
    EXPECT_EQ(knob->getPosition(), UI::Knob::kMinPosition);
    // A key the knob has no use for is reported as not handled.
    EXPECT_FALSE(keyDown(65));
}

// No key up is sent here: the change of focus alone has to close the open gesture, or the
// parameter would stay grabbed.
TEST_F(KnobTest, HeldKeyIsOneGestureThatEndsWhenFocusMoves)
{
    keyDown(38);
    keyDown(38, 0, true);
    keyDown(38, 0, true);
    EXPECT_EQ(count("Grab"), 2); // the first press is a whole edit, then the gesture opens
    EXPECT_TRUE(knob->isKeyGestureActive());
    auto* other = new UI::Window(frame.get(), nullptr, String("other"));
    frame->setFocusWindow(other);
    EXPECT_FALSE(knob->isKeyGestureActive());
    // Balanced counts matter more than the number itself, since the first press already made a
    // complete grab and ungrab of its own.
    EXPECT_EQ(count("Grab"), count("Ungrab"));
    EXPECT_EQ(param.log.back(), "Ungrab");
}

TEST_F(KnobTest, LogTaperIsGeometricAndEveryTaperMapsBothWays)
{
    RecordingFloatParam frequency{{20.0f, 20000.0f}, 1000.0f};
    knob->setController(&frequency);
    knob->SetValue<UI::SliderScaleType>(UI::Knob::kScaleTypeProperty, UI::SliderScaleType::Log);
    // Mid travel of a geometric taper is the geometric mean, sqrt(20 * 20000).
    EXPECT_NEAR(knob->positionToValue((UI::Knob::kMinPosition + UI::Knob::kMaxPosition) / 2), 632.5f, 0.5f);

    // Every taper, the ratio-linear and square-root ones too, reaches the ends and comes back.
    for (int type = 0; type < 8; ++type) {
        // The minimum is above zero for the first seven types because a geometric taper has no
        // value at or below zero. Type 7 gets a range that crosses zero.
        RecordingFloatParam p{{type == 7 ? -10.0f : 0.25f, 10.0f}, 1.0f};
        knob->setController(&p);
        knob->SetValue<UI::SliderScaleType>(UI::Knob::kScaleTypeProperty, static_cast<UI::SliderScaleType>(type));
        knob->setPosition(UI::Knob::kMaxPosition);
        EXPECT_NEAR(p.Get(), 10.0f, 1e-3f) << type;
        // Position to value and back has to land on exactly the end position; only the value
        // itself is allowed rounding.
        EXPECT_EQ(knob->getPosition(), UI::Knob::kMaxPosition) << type;
        knob->setPosition(UI::Knob::kMinPosition);
        EXPECT_NEAR(p.Get(), p.GetRange().min, 1e-3f) << type;
        EXPECT_EQ(knob->getPosition(), UI::Knob::kMinPosition) << type;
    }
    // The parameters used above are locals, so the knob is pointed back at the fixture's own
    // before they go out of reach.
    knob->setController(&param);
}

// A change from elsewhere, such as automation, must update the readout and the position without
// being written back, or the knob would answer it with an edit of its own.
TEST_F(KnobTest, OutsideChangesMoveThePictureWithoutWriting)
{
    param.setFromOutside(0.75f);
    EXPECT_TRUE(param.log.empty());
    EXPECT_EQ(knob->getReadout()->getText(), String("0.75"));
    EXPECT_NEAR(knob->getPosition(), 15000, 1);
}

// Rounding to nothing drops the minus sign at zero decimals, yet with one decimal -0.02 still
// shows as "-0.0". The plus sign is given to values above zero only, so 0.0 stays bare even when
// it is switched on.
TEST_F(KnobTest, ReadoutSignsAndTheUndoDescription)
{
    RecordingFloatParam wide{{-10.0f, 10.0f}, 0.0f};
    knob->setController(&wide);
    struct Case {
        float value;
        int precision;
        bool plus;
        const char* shown;
    };
    // Knob precision comes from the constructor; the table uses knobs of their own.
    for (const Case& c : {Case{-0.2f, 0, false, "0"}, Case{-0.02f, 1, false, "-0.0"}, Case{2.5f, 1, true, "+2.5"},
             Case{0.0f, 1, true, "0.0"}, Case{-2.5f, 1, true, "-2.5"}}) {
        auto* k = new UI::Knob(frame.get(), nullptr, String("k"), String(), c.precision);
        k->setController(&wide);
        k->SetValue<bool>(UI::Knob::kLeadingPlusProperty, c.plus);
        wide.setFromOutside(c.value);
        EXPECT_EQ(k->getReadout()->getText(), String(c.shown)) << c.value;
        // Deleted within the pass, so the next value set from outside does not reach knobs of
        // earlier cases.
        delete k;
    }

    std::vector<std::string> described;
    knob->undoSignal().connect(knob, [&described](String text) { described.push_back(text.c_str()); });
    wide.setFromOutside(0.0f);
    wheel(120);
    EXPECT_TRUE(described.empty()); // no prefix, no description
    knob->SetValue<String>(String("UndoPrefix"), String("Gain"));
    knob->SetValue<String>(String("UndoUnits"), String(" dB"));
    // The description is built after the change: prefix, colon and space, the new readout text,
    // then the units with their own leading space.
    wheel(120);
    ASSERT_EQ(described.size(), 1u);
    EXPECT_EQ(described[0], "Gain: " + std::string(knob->getReadout()->getText().c_str()) + " dB");
}

// A Shift-click swaps the current value with the saved one, so 0.5 becomes 0 and a second click
// brings 0.5 back. An Option-click goes to the saved value and also raises the reset signal, once.
TEST_F(KnobTest, ModifierClicksToggleAndReset)
{
    param.setFromOutside(0.5f);
    holdModifiers(Platform::ModifierShift);
    click(UI::Point(30, 30));
    EXPECT_FLOAT_EQ(param.Get(), 0.0f); // the value saved at construction
    click(UI::Point(30, 30));
    EXPECT_FLOAT_EQ(param.Get(), 0.5f);
    holdModifiers(0);

    int resets = 0;
    knob->resetSignal().connect(knob, [&resets] { ++resets; });
    holdModifiers(Platform::ModifierOption);
    click(UI::Point(30, 30));
    holdModifiers(0);
    EXPECT_FLOAT_EQ(param.Get(), 0.0f);
    EXPECT_EQ(resets, 1);
}

// Copying puts both a rounded text and the float's own bytes on the clipboard. Pasting the text
// would give 0.12346, so the bit comparison proves that the bytes were used.
TEST_F(KnobTest, CopyAndPasteKeepTheFloatAndRefuseNaN)
{
    const float exact = 0.123456789f;
    param.setFromOutside(exact);
    knob->handleMenuCommand(0);
    EXPECT_EQ(Util::Clipboard::GetText(), String("0.12346"));
    // A different value in between, so that a paste which does nothing cannot pass.
    param.setFromOutside(0.9f);
    knob->handleMenuCommand(1);
    const float pasted = param.Get();
    EXPECT_EQ(std::memcmp(&exact, &pasted, sizeof(float)), 0);

    struct Case {
        const char* text;
        float expected;
    };
    for (const Case& c : {Case{"nan", 0.5f}, Case{"NaN", 0.5f}, Case{"garbage", 0.5f}, Case{"7", 1.0f},
             Case{"-3", 0.0f}, Case{"0.25", 0.25f}}) {
        param.setFromOutside(0.5f);
        // Text without knob data takes the parsing route: 7 and -3 are clamped to the range, while
        // text that is not a number leaves 0.5 alone.
        Util::Clipboard::SetData({}, {}, String(c.text));
        knob->handleMenuCommand(1);
        EXPECT_FLOAT_EQ(param.Get(), c.expected) << c.text;
    }
    // Knob data shorter than a float is ignored.
    param.setFromOutside(0.5f);
    // Two bytes under the knob's own code. The readable 0.75 beside them must not be used as a
    // fallback.
    Util::Clipboard::SetData(checked_value<unsigned>(UI::Knob::kClipboardCode), {1, 2}, String("0.75"));
    knob->handleMenuCommand(1);
    EXPECT_FLOAT_EQ(param.Get(), 0.5f);
}

TEST_F(KnobTest, TypedValuesAreClampedAndUnchangedTextWritesNothing)
{
    struct Case {
        const char* typed; // null cancels
        float expected;
    };
    for (const Case& c :
        {Case{"0.3", 0.3f}, Case{" 5 ", 1.0f}, Case{"nan", 0.625f}, Case{nullptr, 0.625f}, Case{"0.63", 0.63f}}) {
        param.setFromOutside(0.625f);
        param.log.clear();
        // The answer has to be set before the editor opens, because editValueInline is finished
        // with it by the time it returns.
        answerEditor(c.typed);
        knob->editValueInline();
        EXPECT_FLOAT_EQ(param.Get(), c.expected) << (c.typed ? c.typed : "cancel");
    }
    // The readout shows 0.63 for 0.625; confirming it as it stands keeps the exact value.
    param.setFromOutside(0.625f);
    param.log.clear();
    // Two decimals cannot hold 0.625, so reading the text back as a number would shift the value.
    // Confirming unchanged text therefore has to skip the write, which the empty log shows.
    answerEditor(knob->getReadout()->getText().c_str());
    knob->editValueInline();
    EXPECT_FLOAT_EQ(param.Get(), 0.625f);
    EXPECT_TRUE(param.log.empty());
}

TEST_F(KnobTest, EditorRefusesLettersAndThePlusSign)
{
    const std::vector<char> refused = [] {
        // The derived type only makes the inherited member callable from here; no knob is created,
        // and the call takes a null argument.
        struct Peek : UI::Knob {
            using UI::Knob::refusedCharacters;
        };
        return Peek::refusedCharacters(nullptr);
    }();
    const auto isRefused = [&refused](char c) { return std::find(refused.begin(), refused.end(), c) != refused.end(); };
    for (char c : std::string("0123456789,-."))
        EXPECT_FALSE(isRefused(c)) << c;
    for (char c : std::string("aZ+ #/\t"))
        EXPECT_TRUE(isRefused(c)) << c;
}

TEST_F(KnobTest, PaintsInEachStateAtBothScales)
{
    for (float scale : {1.0f, 2.0f}) {
        for (int state = 0; state < 3; ++state) {
            param.setFromOutside(state * 0.5f);
            // State 2 is the disabled one at full value. The first two states switch the knob on
            // again, which the second scale relies on.
            knob->setEnabled(state != 2);
            UI::MemoryDrawContext context(String("knob picture"));
            context.resize(UI::Size(100, 80), scale);
            context.drawRect(UI::Rect(0, 99, 0, 79), 1, 0xFF303030u, 255);
            UI::Window::paintWindow(context, knob);
            const auto bits = context.copyToBitmap();
            ASSERT_TRUE(bits);
            // The body at the circle's centre, darkened and opaque when disabled.
            const int s = static_cast<int>(scale);
            // The low byte is enough for a grey. The background is 0x30, so a disabled body that
            // let it through would come out lighter than the expected 0x0C.
            const int grey = static_cast<int>(bits->row(40 * s)[30 * s] & 0xFFu);
            EXPECT_NEAR(grey, state == 2 ? 0x0C : 0x21, 1) << state << " @" << scale;
            WidgetTest::savePicture(*bits, "knob-" + std::to_string(state) + "@" + std::to_string(s) + "x");
        }
    }
}

} // namespace
