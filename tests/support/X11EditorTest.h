#pragma once

// Tests on the X server of a test program that runs under tests/support/with-xvfb.

#include "base/ConfigFile.h"
#include "platform/RunLoop.h"
#include "platform/WindowSystem.h"
#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/native/PlatformSupport.h"
#include "ui/native/SystemHostWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

namespace TestSupport {

/// A fixture on the display's X11 window system, installed with the platform support, and, for the tests
/// that want one, an editor: a window "Host" standing for the host's own editor window, with the editor
/// made as a popup inside it. Without a display the test is skipped. Main thread.
class X11EditorTest : public ::testing::Test {
protected:
    /// True once the window system is installed. Without a display it skips the test, and when the server
    /// cannot be reached it fails it; either way it answers false, and `SetUp` should return.
    bool openWindowSystem()
    {
        if (!std::getenv("DISPLAY")) {
            // The skip macro returns from the function it stands in, so it gets one of its own.
            [] { GTEST_SKIP() << "no X display; run under tests/support/with-xvfb"; }();
            return false;
        }
        system = Platform::openX11WindowSystem(Platform::RunLoop::shared());
        if (!system) {
            ADD_FAILURE() << "the X server cannot be reached";
            return false;
        }
        Platform::WindowSystem::install(system.get());
        UI::Native::initializePlatformSupport();
        return true;
    }

    /// Shows the host's window at `hostRect` on the screen and the editor at `editorRect` inside it, with
    /// painting on. Call once `openWindowSystem` answered true; false when the editor got no window.
    bool openEditor(UI::Canvas& canvas, Util::ConfigFile& settings, const Platform::WindowRect& hostRect,
        const UI::Rect& editorRect)
    {
        Platform::NativeWindow::Options options;
        options.rect = hostRect;
        options.title = "Host";
        hostParent = system->createWindow(options);
        hostParent->setVisible(true, false);
        editor = std::make_unique<UI::Native::SystemHostWindow>(&canvas, String("Editor"), nullptr, &settings);
        UI::Native::HostWindowStyle style;
        editor->createPopup(nullptr, reinterpret_cast<void*>(hostParent->getHandle()), String("Editor"), editorRect,
            false, true, style, false);
        if (!editor->getNativeWindow())
            return false;
        editor->getFrame()->setPaintEnabled(true);
        return true;
    }

    /// Takes the editor, the host's window and the window system down; the server's last answers about
    /// the windows are read over `settleTurns` short turns first. Safe after a skip.
    void closeWindowSystem(int settleTurns)
    {
        if (editor)
            editor->destroy(true);
        editor.reset();
        hostParent.reset();
        if (!system)
            return;
        pumpFor(settleTurns);
        Platform::WindowSystem::install(nullptr);
        system.reset();
    }

    /// Serves the window system until `done` answers true; false when `limit` passes first.
    bool serveUntil(const std::function<bool()>& done, std::chrono::milliseconds limit, int turnMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            system->processEvents(turnMs);
        }
        return true;
    }
    void pumpFor(int turns)
    {
        for (int i = 0; i < turns; ++i)
            system->processEvents(kSettleTurnMs);
    }

    static constexpr int kSettleTurnMs = 5;

    std::unique_ptr<Platform::WindowSystem> system;
    std::unique_ptr<Platform::NativeWindow> hostParent;
    std::unique_ptr<UI::Native::SystemHostWindow> editor;
};

} // namespace TestSupport
