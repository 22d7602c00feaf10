// A host closing down asks the module's nested loops to end, so that the pump it is inside returns to it.

#include "HeadlessEditor.h"
#include "ModalSteps.h"

#include "platform/RunLoop.h"
#include "ui/native/DrawnPopupMenu.h"
#include "ui/native/modal/AlertSession.h"
#include "ui/native/modal/MenuSession.h"

#include <functional>
#include <optional>

namespace {

using UI::Native::AlertSession;
using UI::Native::AlertStyle;
using UI::Native::DrawnPopupMenu;
using UI::Native::MenuSession;

class NestedLoopEnd : public NativeTest::HeadlessEditor {
protected:
    /// When the host's request comes, if at all.
    enum class Request { None, WhileUp, BeforeItOpens };

    /// Opens a box from inside a pump, as a click on a button does, with `request` made as stated; if the box
    /// is still up some turns later, it is answered with Return, as a user would. What the box answered.
    int boxAnswer(Request request)
    {
        AlertSession box(system, String("Delete the selection?"), AlertStyle::Warning, {"Yes", "No"});
        std::optional<int> answer;
        Platform::RunLoop::shared().post([&] {
            // Posted from here, so that the box's own turns run them.
            NativeTest::runStepsInTurns({whileUp(request), [] {}, [] {},
                [&] {
                    if (box.window() && box.window()->isOpen())
                        system.typeKey(*box.window()->nativeWindow(), Platform::KeyCharacter::Return);
                }});
            if (request == Request::BeforeItOpens)
                Platform::RunLoop::shared().requestNestedLoopsEnd();
            answer = box.run();
        });
        for (int turn = 0; turn < kTurns && !answer; ++turn)
            pump();
        drain();
        return answer.value_or(-2);
    }
    /// The same for a menu of one item, which Down and Return choose.
    bool menuChose(Request request)
    {
        DrawnPopupMenu menu;
        menu.addItem(false, String("Copy"), false, 0, 0, nullptr, {}, {});
        MenuSession session(system, menu, nullptr, UI::Point(300, 200));
        std::optional<bool> chose;
        Platform::RunLoop::shared().post([&] {
            NativeTest::runStepsInTurns({whileUp(request), [] {}, [] {},
                [&] {
                    if (session.levelCount() > 0) {
                        Platform::NativeWindow& window = *session.levelWindow(0)->nativeWindow();
                        system.typeKey(window, Platform::KeyCharacter::Down);
                        system.typeKey(window, Platform::KeyCharacter::Return);
                    }
                }});
            if (request == Request::BeforeItOpens)
                Platform::RunLoop::shared().requestNestedLoopsEnd();
            chose = session.run().menu != nullptr;
        });
        for (int turn = 0; turn < kTurns && !chose; ++turn)
            pump();
        drain();
        return chose.value_or(false);
    }
    /// The first step inside the loop: the request, when it comes while the loop is up.
    static std::function<void()> whileUp(Request request)
    {
        return [request] {
            if (request == Request::WhileUp)
                Platform::RunLoop::shared().requestNestedLoopsEnd();
        };
    }
    /// Runs the steps left over once the loop they were meant for has ended.
    void drain()
    {
        for (int turn = 0; turn < kTurns; ++turn)
            pump();
    }

    static constexpr int kTurns = 10;
};

TEST_F(NestedLoopEnd, BoxesAndMenusEndUnansweredWhenTheHostAsksAndLaterOnesRunAsUsual)
{
    struct Case {
        Request request;
        int box; // -1: closed unanswered; 0: Yes, by Return
        bool menu; // whether an item was chosen
        const char* what;
    };
    const Case cases[] = {
        {Request::WhileUp, -1, false, "a request while it is up"},
        {Request::BeforeItOpens, -1, false, "a request from the work that opens it, in the same turn"},
        {Request::None, 0, true, "no request since the last one ended its loops"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(boxAnswer(c.request), c.box) << c.what;
        EXPECT_EQ(menuChose(c.request), c.menu) << c.what;
    }
}

} // namespace
