#include "base/ConfigFile.h"
#include "platform/HeadlessWindowSystem.h"
#include "platform/RunLoop.h"
#include "platform/WindowSystem.h"
#include "support/CommandOutput.h"
#include "support/TestHome.h"
#include "support/WindowManager.h"
#include "support/XwdCapture.h"
#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/core/Window.h"
#include "ui/draw/DrawContext.h"
#include "ui/native/PlatformSupport.h"
#include "ui/native/SystemHostWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using TestSupport::commandOutput;
using UI::Rect;
using UI::Native::SystemHostWindow;

constexpr int kEditorWidth = 821;
constexpr int kEditorHeight = 641;

/// Runs the loop with the display until `done` holds, for at most a bounded number of turns.
bool serveUntil(Platform::WindowSystem& system, const std::function<bool()>& done)
{
    constexpr int kTurns = 300;
    constexpr int kTurnMs = 10;
    for (int turn = 0; turn < kTurns && !done(); ++turn)
        system.processEvents(kTurnMs);
    return done();
}

/// An xwd capture of the window, when it has the editor's size.
std::vector<std::uint32_t> captureEditor(std::uintptr_t window)
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels = TestSupport::captureWithXwd(window, width, height);
    if (width != kEditorWidth || height != kEditorHeight)
        pixels.clear();
    return pixels;
}

/// Fills the editor with colour ramps, translucent shapes and smoothed lines, so that any shift,
/// swapped channel, lost blend or leaked alpha shows in a comparison.
class PatternWindow final : public UI::Window {
public:
    PatternWindow(UI::Frame* frame, UI::Window* parent)
        : Window(frame, parent, String("Pattern"))
    {
    }
    void draw(UI::DrawContext& context) override
    {
        for (int y = 0; y < kEditorHeight; ++y) {
            const std::uint32_t ramp = std::uint32_t(y * 255 / (kEditorHeight - 1));
            context.drawLine(
                UI::Point(0, y), UI::Point(kEditorWidth - 1, y), ramp << 16 | (255 - ramp) << 8 | 0x40, false, 255);
        }
        for (int i = 0; i < 8; ++i) {
            const Rect box(30 + i * 95, 30 + i * 95 + 140, 40 + i * 60, 40 + i * 60 + 90);
            context.drawRect(box, 1, 0x102030u * static_cast<std::uint32_t>(i + 1), std::uint8_t(40 + i * 25));
            context.drawRoundedRect(box, 12, 0, 0xFFFFFFu, 200);
        }
        for (int i = 0; i < 20; ++i)
            context.drawLine(
                UI::Point(i * 40, 0), UI::Point(kEditorWidth - 1 - i * 17, kEditorHeight - 1), 0xF0E0C0u, true, 180);
        Window::draw(context);
    }
};

/// An editor showing the pattern, embedded in `parentHandle` of the installed window system; its
/// pixels (read with `read`) once it has painted them all.
std::vector<std::uint32_t> showPattern(Platform::WindowSystem& system, std::uintptr_t parentHandle,
    const std::function<std::vector<std::uint32_t>(Platform::NativeWindow&)>& read,
    std::unique_ptr<SystemHostWindow>& keep, UI::Canvas& canvas, Util::ConfigFile& settings)
{
    keep = std::make_unique<SystemHostWindow>(&canvas, String("Editor"), nullptr, &settings);
    keep->createPopup(nullptr, reinterpret_cast<void*>(parentHandle), String("Editor"),
        Rect(10, 10 + kEditorWidth - 1, 20, 20 + kEditorHeight - 1), false, true, UI::Native::HostWindowStyle(), false);
    if (!keep->getNativeView())
        return {};
    UI::Frame* frame = keep->getFrame();
    auto* pattern = new PatternWindow(frame, frame->getRootWindow());
    pattern->setRect(0, 0, kEditorWidth, kEditorHeight);
    frame->setPaintEnabled(true);
    frame->invalidate(Rect(0, kEditorWidth - 1, 0, kEditorHeight - 1), false);
    Platform::NativeWindow* view = keep->getNativeWindow();
    std::vector<std::uint32_t> shown;
    // Painted once the bottom-right corner holds the ramp's last row rather than the clear colour.
    serveUntil(system, [&] {
        if (!view->isViewable())
            return false;
        shown = read(*view);
        return shown.size() == std::size_t(kEditorWidth) * kEditorHeight && shown.front() != shown.back();
    });
    return shown;
}

} // namespace

// Needs an X server: ctest runs this program under tests/support/with-xvfb.
TEST(X11HostWindow, AnEmbeddedEditorShowsTheHeadlessPixelsExactlyAndOutlivesItsParent)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display; run under tests/support/with-xvfb";
    TestSupport::TestHome home;
    UI::Canvas canvas(String("Tessaly"), 1000, 0, String(), String("UI/Layout"), UI::Canvas::WidthCacheOption{});
    Util::ConfigFile settings(String("com.halvorn.test"));
    std::unique_ptr<SystemHostWindow> editor;

    // What the headless back end shows of the pattern.
    std::vector<std::uint32_t> headless;
    {
        Platform::HeadlessWindowSystem system(Platform::RunLoop::shared());
        Platform::WindowSystem::install(&system);
        UI::Native::initializePlatformSupport();
        Platform::NativeWindow::Options options;
        options.rect = {50, 40, 900, 700};
        auto parent = system.createWindow(options);
        parent->setVisible(true, false);
        headless = showPattern(
            system, parent->getHandle(),
            [](Platform::NativeWindow& view) {
                std::vector<std::uint32_t> pixels;
                view.readPixels(0, 0, kEditorWidth, kEditorHeight, pixels);
                return pixels;
            },
            editor, canvas, settings);
        editor.reset();
        Platform::WindowSystem::install(nullptr);
    }
    ASSERT_EQ(headless.size(), std::size_t(kEditorWidth) * kEditorHeight);

    auto system = Platform::openX11WindowSystem(Platform::RunLoop::shared());
    ASSERT_TRUE(system);
    // The host is another client: a connection of its own, with its own window.
    auto host = Platform::openX11WindowSystem(Platform::RunLoop::shared());
    ASSERT_TRUE(host);
    Platform::WindowSystem::install(system.get());
    UI::Native::initializePlatformSupport();
    {
        Platform::NativeWindow::Options options;
        options.rect = {50, 40, 900, 700};
        options.title = "Host";
        auto parent = host->createWindow(options);
        ASSERT_TRUE(parent);
        parent->setVisible(true, false);
        ASSERT_TRUE(serveUntil(*host, [&] { return parent->isViewable(); }));

        const std::vector<std::uint32_t> captured = showPattern(
            *system, parent->getHandle(), [](Platform::NativeWindow& view) { return captureEditor(view.getHandle()); },
            editor, canvas, settings);
        ASSERT_EQ(captured.size(), headless.size());
        const auto mismatch = std::mismatch(captured.begin(), captured.end(), headless.begin());
        EXPECT_TRUE(mismatch.first == captured.end())
            << "first difference at pixel " << (mismatch.first - captured.begin());

        // The host takes its window away first: ours goes with it, and the process goes on.
        parent.reset();
        host->processEvents(0);
        EXPECT_TRUE(serveUntil(*system, [&] { return editor->getNativeView() == nullptr; }));
        editor.reset();
    }
    Platform::WindowSystem::install(nullptr);
}

namespace {

/// Opens a list as a combo box does (borderless, over an editor window, given the keys) and clicks
/// beside it on the editor, then on the bare screen: each click must take the keys from the list once.
void expectAPopupToResignOnClicksElsewhere(Platform::WindowSystem& system)
{
    UI::Canvas canvas(String("Tessaly"), 1000, 0, String(), String("UI/Layout"), UI::Canvas::WidthCacheOption{});
    Util::ConfigFile settings(String("com.halvorn.test"));
    SystemHostWindow editor(&canvas, String("Editor"), nullptr, &settings);
    editor.createPopup(nullptr, nullptr, String("Editor"), Rect(100, 499, 100, 399), false, true,
        UI::Native::HostWindowStyle(), false);
    ASSERT_TRUE(serveUntil(system, [&] { return editor.getNativeWindow()->isViewable(); }));
    for (int turn = 0; turn < 10; ++turn)
        system.processEvents(10);
    // A window manager may have placed the editor elsewhere.
    const Platform::WindowPoint origin = editor.getNativeWindow()->getScreenOrigin();

    UI::Native::HostWindowStyle borderless;
    borderless.borderless = true;
    SystemHostWindow list(&canvas, String("List"), nullptr, &settings);
    int resigned = 0;
    list.resignedKey.connect(nullptr, [&] { ++resigned; });
    const struct {
        const char* where;
        int x, y;
    } clicks[]
        = {{"on the editor beside the list", origin.x + 350, origin.y + 250}, {"on the bare screen", 1500, 1100}};
    for (const auto& click : clicks) {
        resigned = 0;
        if (list.getNativeView()) {
            list.show(true);
        } else {
            list.createPopup(editor.getNativeView(), nullptr, String("List"),
                Rect(origin.x + 50, origin.x + 149, origin.y + 50, origin.y + 149), false, true, borderless, false);
            UI::Native::makePopupWindow(&list);
        }
        list.bringToFront(true, true);
        ASSERT_TRUE(serveUntil(system, [&] { return list.getNativeWindow()->isViewable(); }));
        for (int turn = 0; turn < 10; ++turn)
            system.processEvents(10);
        commandOutput(
            "xdotool mousemove --sync " + std::to_string(click.x) + " " + std::to_string(click.y) + " click 1");
        EXPECT_TRUE(serveUntil(system, [&] { return resigned > 0; })) << click.where;
        EXPECT_EQ(resigned, 1) << click.where;
        list.hide();
        serveUntil(system, [&] { return !list.getNativeWindow()->isViewable(); });
    }
}

} // namespace

TEST(X11HostWindow, APopupThatTookTheKeysHearsAClickAnywhereElse)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display; run under tests/support/with-xvfb";
    TestSupport::TestHome home;
    auto system = Platform::openX11WindowSystem(Platform::RunLoop::shared());
    ASSERT_TRUE(system);
    Platform::WindowSystem::install(system.get());
    UI::Native::initializePlatformSupport();
    expectAPopupToResignOnClicksElsewhere(*system);
    Platform::WindowSystem::install(nullptr);
}

// Named last: a window manager is slow to go, and the other X11 tests want a bare server.
TEST(X11HostWindow, ZZUnderAWindowManagerWindowsReopenWhereTheyWereClosedAndPopupsStillCloseOnClicksElsewhere)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display; run under tests/support/with-xvfb";
    if (!TestSupport::WindowManager::installed())
        GTEST_SKIP() << "openbox is not installed";
    TestSupport::TestHome home;
    auto system = Platform::openX11WindowSystem(Platform::RunLoop::shared());
    ASSERT_TRUE(system);
    Platform::WindowSystem::install(system.get());
    UI::Native::initializePlatformSupport();
    {
        TestSupport::WindowManager manager;
        ASSERT_TRUE(manager.waitUntilManaging(*system));

        UI::Canvas canvas(String("Tessaly"), 1000, 0, String(), String("UI/Layout"), UI::Canvas::WidthCacheOption{});
        Util::ConfigFile settings(String("com.halvorn.test"));
        const String saved("[(100,50)-(739,529) 640x480]");
        const String key = SystemHostWindow(&canvas, String("Main Window"), nullptr, &settings)
                               .settingsKey(SystemHostWindow::kGeometryValue);
        settings.SetString(key, saved);
        for (int cycle = 0; cycle < 5; ++cycle) {
            SystemHostWindow window(&canvas, String("Main Window"), nullptr, &settings);
            window.open(nullptr, nullptr, String("Main"), Rect(0, 99, 0, 99), false, true,
                UI::Native::HostWindowStyle(), false, true);
            Platform::NativeWindow* native = window.getNativeWindow();
            ASSERT_NE(native, nullptr);
            // Framed and placed by the manager; a few more turns let any late move arrive.
            ASSERT_TRUE(serveUntil(*system, [&] { return native->isViewable() && native->getFrameExtents().top > 0; }))
                << "cycle " << cycle;
            for (int turn = 0; turn < 5; ++turn)
                system->processEvents(10);
            EXPECT_EQ(window.getFrameRect(), Rect(100, 739, 50, 529)) << "cycle " << cycle;
            window.close();
            EXPECT_EQ(settings.GetString(key, String()), saved) << "cycle " << cycle;
        }
        // The manager sees no clicks while the list's grab lasts; a click on the editor still closes it.
        expectAPopupToResignOnClicksElsewhere(*system);
    }
    Platform::WindowSystem::install(nullptr);
}
