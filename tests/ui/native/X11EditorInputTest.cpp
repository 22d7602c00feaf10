// The editor embedded in another client's window on the X11 window system, driven by xdotool as a user
// would drive it. ctest runs this program under tests/support/with-xvfb; without a display these skip.

#include "base/ConfigFile.h"
#include "platform/RunLoop.h"
#include "platform/WindowSystem.h"
#include "support/CommandOutput.h"
#include "support/TestHome.h"
#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/native/PlatformSupport.h"
#include "ui/native/SystemHostWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <tuple>

namespace {

using Platform::WindowEvent;
using TestSupport::commandOutput;
using UI::Point;
using UI::Rect;

/// A frame that takes every mouse event itself and notes its kind and wheel.
class RecordingFrame final : public UI::Frame {
public:
    explicit RecordingFrame(UI::Canvas* canvas)
        : Frame(canvas, nullptr, nullptr, Point(), String("Recording"), Rect())
    {
    }
    bool filterMouseEvent(int kind, Point point, std::uint32_t, int wheel) override
    {
        events.emplace_back(kind, point, wheel);
        return true;
    }
    std::vector<std::tuple<int, Point, int>> events;
};

// Moves go through a far corner first: a move with --sync to where the pointer already is waits for a
// motion that never comes.
class X11Editor : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display; run under tests/support/with-xvfb";
        system = Platform::openX11WindowSystem(Platform::RunLoop::shared());
        hostClient = Platform::openX11WindowSystem(Platform::RunLoop::shared());
        ASSERT_TRUE(system && hostClient);
        Platform::WindowSystem::install(system.get());
        UI::Native::initializePlatformSupport();
        // The host is another program: its window comes from a connection of its own.
        Platform::NativeWindow::Options options;
        options.rect = {50, 40, 900, 700};
        options.title = "Host";
        hostWindow = hostClient->createWindow(options);
        hostWindow->setEventHandler([this](const WindowEvent& e) { hostHeard.push_back(e); });
        hostWindow->setVisible(true, true);
        frame = new RecordingFrame(canvas.get());
        editor = std::make_unique<UI::Native::SystemHostWindow>(canvas.get(), String("Editor"), frame, &settings);
        editor->createPopup(nullptr, reinterpret_cast<void*>(hostWindow->getHandle()), String("Editor"),
            Rect(10, 830, 20, 660), false, true, UI::Native::HostWindowStyle(), false);
        ASSERT_TRUE(editor->getNativeWindow());
        ASSERT_TRUE(serveUntil([&] { return editor->getNativeWindow()->isViewable(); }));
    }
    void TearDown() override
    {
        if (editor)
            editor->destroy(true);
        editor.reset();
        hostWindow.reset();
        if (system)
            system->processEvents(0);
        Platform::WindowSystem::install(nullptr);
        hostClient.reset();
        system.reset();
    }
    bool serveUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            system->processEvents(20);
        return done();
    }
    std::vector<int> kinds(std::initializer_list<int> wanted) const
    {
        std::vector<int> found;
        for (const auto& [kind, point, wheel] : frame->events)
            for (int w : wanted)
                if (kind == w)
                    found.push_back(kind);
        return found;
    }

    TestSupport::TestHome home;
    std::unique_ptr<Platform::WindowSystem> system;
    std::unique_ptr<Platform::WindowSystem> hostClient;
    std::unique_ptr<UI::Canvas> canvas = std::make_unique<UI::Canvas>(
        String("Tessaly"), 1000, 0, String(), String("UI/Layout"), UI::Canvas::WidthCacheOption{});
    Util::ConfigFile settings{String("com.halvorn.test")};
    std::unique_ptr<Platform::NativeWindow> hostWindow;
    std::vector<WindowEvent> hostHeard;
    RecordingFrame* frame = nullptr; ///< owned by the editor
    std::unique_ptr<UI::Native::SystemHostWindow> editor;
};

TEST_F(X11Editor, ATripleClickIsPressDoubleClickPressAndANotchIsOneHundredTwenty)
{
    // (160, 160) on the screen is (100, 100) in the editor: the host at (50, 40), the editor at (10, 20).
    commandOutput("xdotool mousemove --sync 5 5 mousemove --sync 160 160 "
                  "click --repeat 3 --delay 60 1 click 4 click 5");
    ASSERT_TRUE(serveUntil([&] { return kinds({7}).size() == 2; }));
    EXPECT_EQ(kinds({0, 2}), (std::vector<int>{0, 2, 0}));
    EXPECT_EQ(kinds({1}).size(), 3u);
    std::vector<int> wheels;
    for (const auto& [kind, point, wheel] : frame->events) {
        if (kind == 0) {
            EXPECT_EQ(point, Point(100, 100));
        }
        if (kind == 7)
            wheels.push_back(wheel);
    }
    EXPECT_EQ(wheels, (std::vector<int>{120, -120}));
}

TEST_F(X11Editor, AKeyNobodyHandlesReachesTheHostsWindow)
{
    // A click gives the embedded editor the keyboard; the host never would.
    commandOutput("xdotool mousemove --sync 5 5 mousemove --sync 160 160 click 1");
    ASSERT_TRUE(serveUntil([&] { return editor->getNativeWindow()->hasFocus(); }));
    commandOutput("xdotool key ctrl+z");
    const auto reached = [&] {
        for (const auto& e : hostHeard)
            if (e.type == WindowEvent::Type::KeyDown && e.character == 'z')
                return (e.modifiers & Platform::ModifierCommand) != 0;
        return false;
    };
    EXPECT_TRUE(serveUntil(reached));
}

} // namespace
