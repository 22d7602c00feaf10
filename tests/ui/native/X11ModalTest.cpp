// Our menus, message boxes and the inline editor on a real X server, worked with xdotool and xclip as a
// user would. Needs an X server: ctest runs this program under tests/support/with-xvfb.

#include "base/ConfigFile.h"
#include "platform/RunLoop.h"
#include "platform/WindowSystem.h"
#include "support/CommandOutput.h"
#include "support/TestHome.h"
#include "support/X11EditorTest.h"
#include "ui/core/Canvas.h"
#include "ui/native/DrawnPopupMenu.h"
#include "ui/native/HostWindowStyle.h"
#include "ui/native/PlatformSupport.h"
#include "ui/native/SystemHostWindow.h"
#include "ui/native/modal/AlertSession.h"
#include "ui/native/modal/InlineEditorSession.h"
#include "ui/native/modal/MenuSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

using TestSupport::commandOutput;
using UI::Native::DrawnPopupMenu;

/// Steps run from inside a modal loop, each once its condition holds; checked on every turn of the loop.
/// After too many turns it sends Escape, so that a failing test still ends.
class Script {
public:
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    explicit Script(std::vector<Step> steps)
        : state_(std::make_shared<State>())
    {
        state_->steps = std::move(steps);
    }
    void start() { schedule(state_); }
    bool finished() const { return state_->next >= state_->steps.size(); }

private:
    static constexpr int kMaxTurns = 4000;
    struct State {
        std::vector<Step> steps;
        std::size_t next = 0;
        int turns = 0;
    };
    static void schedule(std::shared_ptr<State> state)
    {
        Platform::RunLoop::shared().post([state] {
            if (state->next >= state->steps.size())
                return;
            if (++state->turns > kMaxTurns) {
                commandOutput("xdotool key Escape");
                return;
            }
            Step& step = state->steps[state->next];
            if (!step.ready || step.ready()) {
                step.act();
                ++state->next;
            }
            schedule(state);
        });
    }
    std::shared_ptr<State> state_;
};

std::string moveTo(int x, int y) { return "xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y); }

class X11Modal : public TestSupport::X11EditorTest {
protected:
    void SetUp() override { openWindowSystem(); }
    void TearDown() override { closeWindowSystem(0); }
    static bool viewable(UI::Native::ModalPanelWindow* window)
    {
        return window && window->nativeWindow() && window->nativeWindow()->isViewable();
    }

    TestSupport::TestHome home;
};

TEST_F(X11Modal, APointerOpensASubmenuAndAClickChoosesInIt)
{
    DrawnPopupMenu root;
    auto sub = std::make_shared<DrawnPopupMenu>();
    for (const char* text : {"One", "Two"})
        root.addItem(false, String(text), false, 0, 0, nullptr, {}, {});
    root.addItem(false, String("More"), false, 0, 0, sub, {}, {});
    for (const char* text : {"Deep A", "Deep B"})
        sub->addItem(false, String(text), false, 0, 0, nullptr, {}, {});

    UI::Native::MenuSession session(*system, root, nullptr, UI::Point(300, 200));
    const auto centreOf = [&](int level, unsigned item) {
        const UI::Rect r = session.levelRect(level);
        const UI::Rect row = session.itemRect(level, item);
        return moveTo(r.left + row.left + row.width() / 2, r.top + row.top + row.height() / 2);
    };
    Script script({
        {[&] { return viewable(session.levelWindow(0)); }, [&] { commandOutput(centreOf(0, 2)); }},
        {[&] { return session.levelCount() == 2 && viewable(session.levelWindow(1)); },
            [&] { commandOutput(centreOf(1, 1) + " click 1"); }},
    });
    script.start();
    const UI::Native::MenuSession::Result result = session.run();
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(result.menu, sub.get());
    EXPECT_EQ(result.index, 1u);
}

TEST_F(X11Modal, AClickOnAnotherOfOurWindowsClosesTheMenuAndGoesNoFurther)
{
    Platform::NativeWindow::Options options;
    options.kind = Platform::NativeWindow::Kind::Popup;
    options.rect = {100, 100, 300, 300};
    auto behind = system->createWindow(options);
    ASSERT_TRUE(behind);
    int pressesBehind = 0;
    behind->setEventHandler([&](const Platform::WindowEvent& event) {
        if (event.type == Platform::WindowEvent::Type::ButtonDown)
            ++pressesBehind;
    });
    behind->setVisible(true, false);

    DrawnPopupMenu root;
    root.addItem(false, String("Only"), false, 0, 0, nullptr, {}, {});
    UI::Native::MenuSession session(*system, root, nullptr, UI::Point(700, 200));
    Script script({{[&] { return behind->isViewable() && viewable(session.levelWindow(0)); },
        [&] { commandOutput(moveTo(200, 200) + " click 1"); }}});
    script.start();
    EXPECT_EQ(session.run().menu, nullptr);
    for (int turn = 0; turn < 20; ++turn)
        system->processEvents(10);
    EXPECT_EQ(pressesBehind, 0);
}

/// Sends `input` (if any) with xdotool every tenth of a second while the loop turns, so that a press that comes
/// before the menu can hear it does not decide the test. After `limit` it ends the nested loops instead, as a
/// host that closes down does, and says so: a menu that cannot be dismissed fails the test rather than hanging.
class Dismisser {
public:
    Dismisser(std::string input, std::chrono::seconds limit)
        : input_(std::move(input))
    {
        Platform::RunLoop& loop = Platform::RunLoop::shared();
        if (!input_.empty())
            repeat_ = loop.addTimer(
                std::chrono::milliseconds(100), std::chrono::milliseconds(100), [this] { commandOutput(input_); });
        deadline_ = loop.addTimer(std::chrono::duration_cast<std::chrono::milliseconds>(limit), [this] {
            gaveUp_ = true;
            Platform::RunLoop::shared().requestNestedLoopsEnd();
        });
    }
    ~Dismisser()
    {
        Platform::RunLoop::shared().cancelTimer(repeat_);
        Platform::RunLoop::shared().cancelTimer(deadline_);
    }
    bool gaveUp() const { return gaveUp_; }

private:
    std::string input_;
    Platform::RunLoop::Id repeat_ = 0;
    Platform::RunLoop::Id deadline_ = 0;
    bool gaveUp_ = false;
};

// Without --sync: xdotool waits long for a move to where the pointer already is.
const char* const kToTheBareScreen = "xdotool mousemove 900 700";
const char* const kEscape = "xdotool key Escape";
const std::string kClickOnTheBareScreen = std::string(kToTheBareScreen) + " click 1";

TEST_F(X11Modal, AnEscapeTypedBeforeARightClickOpenedTheMenuStillClosesIt)
{
    // A busy editor reads the right-click that opens a menu only after the user has let go and pressed
    // Escape: the server sent the release and the key to the editor's window, before the menu had a grab.
    Platform::NativeWindow::Options options;
    options.kind = Platform::NativeWindow::Kind::Popup;
    options.rect = {100, 100, 300, 300};
    const std::unique_ptr<Platform::NativeWindow> editor = system->createWindow(options);
    ASSERT_TRUE(editor);
    DrawnPopupMenu root;
    root.addItem(false, String("Copy"), false, 0, 0, nullptr, {}, {});
    bool menuEnded = false;
    int keysInTheEditor = 0;
    editor->setEventHandler([&](const Platform::WindowEvent& event) {
        if (event.type == Platform::WindowEvent::Type::KeyDown)
            ++keysInTheEditor;
        if (event.type == Platform::WindowEvent::Type::ButtonDown && event.button == 3) {
            UI::Native::MenuSession session(*system, root, nullptr, UI::Point(200, 200));
            menuEnded = session.run().menu == nullptr;
        }
    });
    editor->setVisible(true, false);
    ASSERT_TRUE(serveUntil([&] { return editor->isViewable(); }, std::chrono::seconds(10), 10));
    // Nothing is served meanwhile: all of it waits for us, as it does for an editor that is slow to read.
    commandOutput("xdotool mousemove 200 200 click 3 key Escape");
    const Dismisser giveUp("", std::chrono::seconds(10));
    serveUntil([&] { return menuEnded || giveUp.gaveUp(); }, std::chrono::seconds(20), 10);
    EXPECT_TRUE(menuEnded);
    EXPECT_FALSE(giveUp.gaveUp()) << "the menu stayed up after Escape";
    EXPECT_EQ(keysInTheEditor, 0);
}

TEST_F(X11Modal, AMenuStillHearsEscapeAndOutsideClicksAfterOneOpenedOverItCloses)
{
    // Input already on its way when a menu took the pointer (a second right-click, when the editor is slow)
    // can open another menu from inside the first one's loop. X grabs belong to the connection, not to a
    // window: the second menu letting go must hand the input back, not take it from the first as well.
    for (const std::string& ending : {std::string(kEscape), kClickOnTheBareScreen}) {
        commandOutput(kToTheBareScreen);
        DrawnPopupMenu outer;
        outer.addItem(false, String("Outer"), false, 0, 0, nullptr, {}, {});
        DrawnPopupMenu inner;
        inner.addItem(false, String("Inner"), false, 0, 0, nullptr, {}, {});
        UI::Native::MenuSession first(*system, outer, nullptr, UI::Point(300, 200));
        std::unique_ptr<Dismisser> dismisser;
        bool innerDismissed = false;
        Script script({{[&] { return viewable(first.levelWindow(0)); },
            [&] {
                UI::Native::MenuSession second(*system, inner, nullptr, UI::Point(600, 200));
                Script closeSecond({{[&] { return viewable(second.levelWindow(0)); }, [] { commandOutput(kEscape); }}});
                closeSecond.start();
                innerDismissed = second.run().menu == nullptr && closeSecond.finished();
                dismisser = std::make_unique<Dismisser>(ending, std::chrono::seconds(10));
            }}});
        script.start();
        EXPECT_EQ(first.run().menu, nullptr) << ending;
        EXPECT_TRUE(innerDismissed) << ending;
        ASSERT_TRUE(dismisser) << ending;
        EXPECT_FALSE(dismisser->gaveUp()) << "the first menu stayed up after " << ending;
    }
}

TEST_F(X11Modal, APopupThatTakesTheFocusWhileAMenuIsUpLeavesTheMenuItsOutsideClicks)
{
    // Input read late can open a popup of ours that takes the focus (one of the designer's) while a menu is
    // up. Its watch for presses elsewhere is a pointer grab of its own, which must not take the menu's place.
    commandOutput(kToTheBareScreen);
    DrawnPopupMenu root;
    root.addItem(false, String("Only"), false, 0, 0, nullptr, {}, {});
    UI::Native::MenuSession session(*system, root, nullptr, UI::Point(300, 200));
    Platform::NativeWindow::Options options;
    options.kind = Platform::NativeWindow::Kind::Popup;
    options.rect = {600, 200, 200, 200};
    options.acceptsFocus = true;
    std::unique_ptr<Platform::NativeWindow> popup;
    bool popupFocused = false;
    std::unique_ptr<Dismisser> dismisser;
    Script script({{[&] { return viewable(session.levelWindow(0)); },
                       [&] {
                           popup = system->createWindow(options);
                           popup->setEventHandler([&](const Platform::WindowEvent& event) {
                               popupFocused = popupFocused || event.type == Platform::WindowEvent::Type::FocusIn;
                           });
                           popup->setVisible(true, true);
                       }},
        {[&] { return popupFocused; },
            [&] { dismisser = std::make_unique<Dismisser>(kClickOnTheBareScreen, std::chrono::seconds(10)); }}});
    script.start();
    EXPECT_EQ(session.run().menu, nullptr);
    ASSERT_TRUE(dismisser) << "the popup never had the focus";
    EXPECT_FALSE(dismisser->gaveUp()) << "the menu stayed up after a click outside it";
}

TEST_F(X11Modal, AMenuOpenedWhileAnotherClientHoldsThePointerTakesItWhenFreeAndClosesOnEscape)
{
    // A button held on another client's window keeps the pointer there, and the menu's own grab is refused;
    // the menu asks again until it has the input, instead of waiting for keys that go elsewhere.
    const std::unique_ptr<Platform::WindowSystem> otherClient
        = Platform::openX11WindowSystem(Platform::RunLoop::shared());
    ASSERT_TRUE(otherClient);
    Platform::NativeWindow::Options options;
    options.kind = Platform::NativeWindow::Kind::Popup;
    options.rect = {800, 600, 200, 200};
    const std::unique_ptr<Platform::NativeWindow> theirs = otherClient->createWindow(options);
    ASSERT_TRUE(theirs);
    bool pressedThere = false;
    theirs->setEventHandler([&](const Platform::WindowEvent& event) {
        pressedThere = pressedThere || event.type == Platform::WindowEvent::Type::ButtonDown;
    });
    theirs->setVisible(true, false);
    ASSERT_TRUE(serveUntil([&] { return theirs->isViewable(); }, std::chrono::seconds(10), 10));
    commandOutput(std::string(kToTheBareScreen) + " mousedown 1");
    ASSERT_TRUE(serveUntil([&] { return pressedThere; }, std::chrono::seconds(10), 10));

    DrawnPopupMenu root;
    root.addItem(false, String("Only"), false, 0, 0, nullptr, {}, {});
    UI::Native::MenuSession session(*system, root, nullptr, UI::Point(300, 200));
    std::unique_ptr<Dismisser> dismisser;
    Script script({{[&] { return viewable(session.levelWindow(0)); },
        [&] {
            commandOutput("xdotool mouseup 1");
            dismisser = std::make_unique<Dismisser>(kEscape, std::chrono::seconds(10));
        }}});
    script.start();
    EXPECT_EQ(session.run().menu, nullptr);
    ASSERT_TRUE(dismisser);
    EXPECT_FALSE(dismisser->gaveUp()) << "the menu stayed up after Escape";
}

TEST_F(X11Modal, MessageBoxAnswersReturnAndAClickOnItsButtons)
{
    for (const bool byKey : {true, false}) {
        UI::Native::AlertSession alert(
            *system, String("Replace the file?"), UI::Native::AlertStyle::Warning, {"No", "Yes"});
        Script script({{[&] { return viewable(alert.window()); },
            [&] {
                if (byKey) {
                    commandOutput("xdotool key Return");
                    return;
                }
                const UI::Rect at = alert.window()->screenRect();
                const UI::Rect yes = alert.buttonRect(1);
                commandOutput(moveTo(at.left + yes.left + 5, at.top + yes.top + 5) + " click 1");
            }}});
        script.start();
        EXPECT_EQ(alert.run(), byKey ? 0 : 1) << (byKey ? "Return" : "a click on Yes");
    }
}

TEST_F(X11Modal, TheInlineEditorPastesFromAnotherClientAndEscapeCancels)
{
    UI::Canvas canvas(String("Tessaly"), 1000, 0, String(), String("UI/Layout"), UI::Canvas::WidthCacheOption{});
    Util::ConfigFile settings(String("com.halvorn.test"));
    UI::Native::SystemHostWindow host(&canvas, String("Editor"), nullptr, &settings);
    host.createPopup(nullptr, nullptr, String("Editor"), UI::Rect(100, 499, 100, 399), false, true,
        UI::Native::HostWindowStyle(), false);
    ASSERT_NE(host.getNativeView(), nullptr);
    host.show(false);

    for (const char* ending : {"Return", "Escape"}) {
        UI::Native::InlineEditorSession editor(
            *system, host.getNativeView(), UI::Point(150, 100), "old", 140, {}, 0, nullptr);
        Script script({{[&] { return viewable(editor.window()); },
            [&] {
                commandOutput("printf 'pasted \\303\\251' | xclip -selection clipboard -i >/dev/null 2>&1");
                commandOutput(std::string("xdotool key ctrl+v ") + ending);
            }}});
        script.start();
        const auto outcome = editor.run();
        if (std::string(ending) == "Return") {
            EXPECT_EQ(outcome, UI::Native::InlineEditorSession::Outcome::Committed);
            EXPECT_EQ(editor.text(), "pasted \xC3\xA9");
        } else {
            EXPECT_EQ(outcome, UI::Native::InlineEditorSession::Outcome::Cancelled);
        }
    }
}

} // namespace
