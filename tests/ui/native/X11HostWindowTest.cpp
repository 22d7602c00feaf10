#include "base/ConfigFile.h"
#include "platform/RunLoop.h"
#include "platform/WindowSystem.h"
#include "support/TestHome.h"
#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/native/PlatformSupport.h"
#include "ui/native/SystemHostWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

/// Runs the loop with the display until `done` holds, for at most a bounded number of turns.
bool serveUntil(Platform::WindowSystem& system, const std::function<bool()>& done)
{
    constexpr int kTurns = 300;
    constexpr int kTurnMs = 10;
    for (int turn = 0; turn < kTurns && !done(); ++turn)
        system.processEvents(kTurnMs);
    return done();
}

} // namespace

// Needs an X server: ctest runs this program under tests/support/with-xvfb.
TEST(X11HostWindow, AnEmbeddedEditorShowsItsPixelsAndOutlivesItsParent)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display; run under tests/support/with-xvfb";
    TestSupport::TestHome home;
    auto system = Platform::openX11WindowSystem(Platform::RunLoop::shared());
    ASSERT_TRUE(system);
    Platform::WindowSystem::install(system.get());
    UI::Native::initializePlatformSupport();
    {
        UI::Canvas canvas(String("Tessaly"), 1000, 0, String(), String("UI/Layout"), UI::Canvas::WidthCacheOption{});
        Util::ConfigFile settings(String("com.halvorn.test"));

        Platform::NativeWindow::Options options;
        options.rect = {50, 40, 900, 700};
        options.title = "Host";
        auto parent = system->createWindow(options);
        ASSERT_TRUE(parent);
        parent->setVisible(true, false);
        ASSERT_TRUE(serveUntil(*system, [&] { return parent->isViewable(); }));

        UI::Native::SystemHostWindow editor(&canvas, String("Editor"), nullptr, &settings);
        editor.createPopup(nullptr, reinterpret_cast<void*>(parent->getHandle()), String("Editor"),
                           UI::Rect(10, 830, 20, 660), false, true, UI::Native::HostWindowStyle(), false);
        ASSERT_NE(editor.getNativeView(), nullptr);
        editor.getFrame()->setBackgroundColor(checked_value<std::uint32_t>(0xFF336699u));
        editor.getFrame()->setPaintEnabled(true);
        editor.getFrame()->invalidate(UI::Rect(0, 820, 0, 640), false);
        Platform::NativeWindow* view = editor.getNativeWindow();
        std::vector<std::uint32_t> shown;
        const auto allShown = [&] {
            return view->isViewable() && view->readPixels(0, 0, 821, 641, shown) &&
                   std::count(shown.begin(), shown.end(), 0xFF336699u) == 821 * 641;
        };
        EXPECT_TRUE(serveUntil(*system, allShown));

        // The host takes its window away first: ours goes with it, and the process goes on.
        parent.reset();
        EXPECT_TRUE(serveUntil(*system, [&] { return editor.getNativeView() == nullptr; }));
    }
    Platform::WindowSystem::install(nullptr);
}
