/*
 * Drives the in-place text editor and the key-wait prompt through their blocking run() calls.
 * Since run() returns only when the session ends, a test first posts its input with during(); the
 * run loop then executes that step while run() is waiting, and the outcome is checked afterwards.
 * Keys and clicks go to the session's own native window, while ClickFrame, sitting in the view
 * underneath, records which mouse events get through to the widgets. The buffer test needs none of
 * this and works on TextEditBuffer directly.
 */
#include "HeadlessEditor.h"

#include "platform/RunLoop.h"
#include "ui/core/Frame.h"
#include "ui/native/HostWindowStyle.h"
#include "ui/native/modal/InlineEditorSession.h"
#include "ui/native/modal/KeyWaitSession.h"
#include "ui/native/modal/PanelLook.h"
#include "ui/native/modal/TextEditBuffer.h"

#include <functional>

namespace {

using Platform::WindowEvent;
using UI::Native::InlineEditorSession;
using UI::Native::TextEditBuffer;
namespace Key = Platform::KeyCharacter;

// Caret positions are byte offsets, but moves and deletions go by whole UTF-8 characters. Here "a"
// is byte 0, the e acute bytes 1 to 2 and the euro sign bytes 3 to 5, so one step left from the
// end at 6 lands on 3.
TEST(TextEditBuffer, StepsAndDeletesWholeCharacters)
{
    TextEditBuffer buffer("a\xC3\xA9\xE2\x82\xAC"); // a, e acute, euro sign
    EXPECT_EQ(buffer.selectedText(), buffer.text()) << "it starts with everything selected";
    buffer.moveEnd(false);
    buffer.moveLeft(false);
    EXPECT_EQ(buffer.caret(), 3u);
    buffer.moveLeft(true);
    EXPECT_EQ(buffer.selectedText(), "\xC3\xA9");
    // With a selection present this removes the selection, not the character before it: the e
    // acute goes and the "a" stays.
    buffer.deleteBackward();
    EXPECT_EQ(buffer.text(), "a\xE2\x82\xAC");
    buffer.deleteForward();
    EXPECT_EQ(buffer.text(), "a");
    buffer.setCaret(1, false);
    buffer.insert("x\n\x01y\xFFz\xF0\x9F\x8E\xB5");
    EXPECT_EQ(buffer.text(), "axyz\xF0\x9F\x8E\xB5") << "control characters and broken bytes are dropped";
    // The text is now 8 bytes, the last character filling bytes 4 to 7, so 6 falls inside it.
    buffer.setCaret(6, false);
    EXPECT_EQ(buffer.caret(), 4u) << "a position inside a character falls back to its start";
}

/// A frame that notes the mouse events it is given.
class ClickFrame final : public UI::Frame {
public:
    explicit ClickFrame(UI::Canvas* canvas)
        : Frame(canvas, nullptr, nullptr, UI::Point(), String("Clicks"), UI::Rect())
    {
    }
    // Returns true to claim the event, so it counts as handled here. The tests below show kind 0
    // for a left press and 3 for a right press.
    bool filterMouseEvent(int kind, UI::Point point, std::uint32_t, int) override
    {
        clicks.emplace_back(kind, point);
        return true;
    }
    std::vector<std::pair<int, UI::Point>> clicks;
};

// Places a ClickFrame in a popup inside the host's view, to lie under the sessions. The window is
// a member of this class, so it is destroyed before the base fixture's canvas, settings and window
// system, which it was built on.
class InlineEditorTest : public NativeTest::HeadlessEditor {
protected:
    InlineEditorTest()
    {
        frame = new ClickFrame(canvas.get());
        window = std::make_unique<UI::Native::SystemHostWindow>(canvas.get(), String("Editor"), frame, &settings);
        window->createPopup(nullptr, parentView(), String("Editor"), UI::Rect(10, 409, 20, 319), false, true,
            UI::Native::HostWindowStyle(), false);
        pump();
    }

    // The field is 120 wide and centred on (100, 50) of the view, which puts its left edge at 100
    // - 60 = 40. Characters in the rejected list are refused when typed.
    std::unique_ptr<InlineEditorSession> editor(const char* text, std::vector<char> rejected = {})
    {
        return std::make_unique<InlineEditorSession>(system, window->getNativeView(), UI::Point(100, 50),
            std::string(text), 120, std::move(rejected), 0, nullptr);
    }
    Platform::NativeWindow& field(InlineEditorSession& session) { return *session.window()->nativeWindow(); }
    // Sends one key per char, so the text has to be plain ASCII; a multi-byte character would be
    // split into separate keys.
    void type(InlineEditorSession& session, const char* text)
    {
        for (const char* c = text; *c; ++c)
            system.typeKey(field(session), static_cast<std::uint16_t>(*c));
    }
    // Must be called before run(), which blocks. The step captures locals by reference, so these
    // have to live until run() has returned.
    void during(std::function<void()> step) { Platform::RunLoop::shared().post(std::move(step)); }

    ClickFrame* frame = nullptr;
    std::unique_ptr<UI::Native::SystemHostWindow> window;
};

TEST_F(InlineEditorTest, TypingReplacesTheSelectionAndReturnCommits)
{
    auto session = editor("0.50", {'x'});
    during([&] {
        // The field sits centred on the point, 120 wide.
        const Platform::WindowRect r = field(*session).getRect();
        EXPECT_EQ(r.width, 120);
        EXPECT_EQ(r.x, window->getNativeWindow()->getScreenOrigin().x + 100 - 60);
        // The "-" replaces the selected "0.50" and the x is refused, giving "-12". Shift+Left then
        // selects the "2" and Backspace removes it.
        type(*session, "-1x2");
        system.typeKey(field(*session), Key::Left, Platform::ModifierShift);
        system.typeKey(field(*session), Key::Backspace);
        system.typeKey(field(*session), Key::Return);
    });
    EXPECT_EQ(session->run(), InlineEditorSession::Outcome::Committed);
    EXPECT_EQ(session->text(), "-1") << "the rejected x was not typed";
}

TEST_F(InlineEditorTest, EscapeCancels)
{
    auto session = editor("keep");
    during([&] {
        type(*session, "gone");
        system.typeKey(field(*session), Key::Escape);
    });
    EXPECT_EQ(session->run(), InlineEditorSession::Outcome::Cancelled);
}

TEST_F(InlineEditorTest, ClipboardKeysCopyCutAndPaste)
{
    auto session = editor("abc");
    during([&] {
        system.typeKey(field(*session), 'c', Platform::ModifierCommand); // copies "abc"
        // End drops the selection, so the paste appends: "abcabc". Cutting the last "c" leaves
        // "abcab" and puts "c" on the clipboard, and pasting that at the start gives "cabcab". Tab
        // commits just as Return does.
        system.typeKey(field(*session), Key::End);
        system.typeKey(field(*session), 'v', Platform::ModifierCommand);
        system.typeKey(field(*session), Key::Left, Platform::ModifierShift);
        system.typeKey(field(*session), 'x', Platform::ModifierCommand); // cuts the last "c"
        system.typeKey(field(*session), Key::Home);
        system.typeKey(field(*session), 'v', Platform::ModifierCommand);
        system.typeKey(field(*session), 'q', Platform::ModifierCommand); // swallowed
        system.typeKey(field(*session), Key::Tab);
    });
    EXPECT_EQ(session->run(), InlineEditorSession::Outcome::Committed);
    EXPECT_EQ(session->text(), "cabcab");
    const auto clip = system.getClipboard("UTF8_STRING");
    ASSERT_TRUE(clip.has_value());
    EXPECT_EQ(std::string(clip->begin(), clip->end()), "c");
}

TEST_F(InlineEditorTest, AClickOutsideCommitsAndThenReachesTheWidgetUnderIt)
{
    auto session = editor("7");
    during([&] {
        type(*session, "42");
        // A press on the frame's view, 200 to the right of the field's left edge: outside the field.
        WindowEvent press;
        press.type = WindowEvent::Type::ButtonDown;
        press.button = WindowEvent::LeftButton;
        press.clickCount = 1;
        press.x = 200;
        press.y = 5;
        // Posted, not sent, so the press is handled from the run loop after this step. Its
        // coordinates are relative to the field, whose width of 120 leaves x = 200 outside.
        system.post(field(*session), press);
    });
    EXPECT_EQ(session->run(), InlineEditorSession::Outcome::Committed);
    EXPECT_EQ(session->text(), "42");
    EXPECT_TRUE(frame->clicks.empty()) << "the click waits until the editor has closed";
    // The held-back press is delivered only by this pump, after run() has returned, and in view
    // coordinates: 40 + 200 = 240 across.
    pump();
    ASSERT_EQ(frame->clicks.size(), 1u);
    EXPECT_EQ(frame->clicks[0].first, 0);
    // The field's left edge is 40 into the view and its top 50 - height/2.
    const int fieldTop = 50 - (UI::Native::PanelLook::get().font().getHeight() + 8) / 2;
    EXPECT_EQ(frame->clicks[0].second, UI::Point(240, fieldTop + 5));
}

TEST_F(InlineEditorTest, ClosingTheViewMeanwhileCancels)
{
    auto session = editor("7");
    during([&] {
        type(*session, "9");
        // Destroys the view the field sits in while run() is still waiting. The session must then
        // end by itself, and the typed "9" must not count as a commit.
        window.reset();
    });
    EXPECT_EQ(session->run(), InlineEditorSession::Outcome::Cancelled);
}

TEST_F(InlineEditorTest, AClickInTheFieldPlacesTheCaret)
{
    auto session = editor("abcdef");
    during([&] {
        // A double click left over from opening counts as a single click: no select-all.
        WindowEvent press;
        press.type = WindowEvent::Type::ButtonDown;
        press.button = WindowEvent::LeftButton;
        press.clickCount = 2;
        // One pixel right of the boundary between "c" and "d", so the caret goes to offset 3.
        // send() delivers at once, which lets the checks below read the buffer inside the same
        // step.
        press.x = session->xOf(3) + 1;
        press.y = 5;
        system.send(field(*session), press);
        press.type = WindowEvent::Type::ButtonUp;
        system.send(field(*session), press);
        EXPECT_EQ(session->buffer().caret(), 3u);
        EXPECT_FALSE(session->buffer().hasSelection());
        type(*session, "-");
        system.typeKey(field(*session), Key::Return);
    });
    EXPECT_EQ(session->run(), InlineEditorSession::Outcome::Committed);
    EXPECT_EQ(session->text(), "abc-def");
}

} // namespace

namespace {

using UI::Native::KeyWaitSession;

TEST_F(InlineEditorTest, KeyWaitSwallowsKeysWithoutAVirtualKeyAndEndsOnAMappedOne)
{
    KeyWaitSession wait(system, window->getNativeView());
    bool stillWaiting = false;
    during([&] {
        system.typeKey(*wait.window()->nativeWindow(), ':');
        // Posted from within the running step, so the check comes on a later turn of the loop,
        // when ending the wait on ':' would already have taken effect.
        during([&] {
            stillWaiting = wait.window()->isOpen();
            system.typeKey(*wait.window()->nativeWindow(), 'a', Platform::ModifierShift | Platform::ModifierCommand);
        });
    });
    KeyWaitSession::Key key;
    ASSERT_TRUE(wait.run(key));
    EXPECT_TRUE(stillWaiting);
    // 65 is the code of capital "A", though the key was typed as 'a'; Shift and Command are
    // reported separately.
    EXPECT_EQ(key.virtualKey, 65u);
    EXPECT_TRUE(key.shift);
    EXPECT_TRUE(key.command);
    EXPECT_FALSE(key.control);
    EXPECT_FALSE(key.alt);
    EXPECT_TRUE(frame->clicks.empty());
}

TEST_F(InlineEditorTest, KeyWaitEndsOnAClickAndLeavesTheClickToTheView)
{
    KeyWaitSession wait(system, window->getNativeView());
    // The point comes out unchanged as (30, 40) in the view, so the waiting window shares the
    // view's origin, unlike the text field with its offset. Only the first recorded event is
    // checked, the press itself.
    during([&] { system.click(*wait.window()->nativeWindow(), 30, 40, WindowEvent::RightButton); });
    KeyWaitSession::Key key;
    EXPECT_FALSE(wait.run(key));
    pump();
    ASSERT_FALSE(frame->clicks.empty());
    EXPECT_EQ(frame->clicks[0].first, 3) << "a right press";
    EXPECT_EQ(frame->clicks[0].second, UI::Point(30, 40));
}

} // namespace
