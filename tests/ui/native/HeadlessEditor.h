#pragma once

#include "base/CanvasUICodeToken.h"
#include "base/ConfigFile.h"
#include "platform/HeadlessWindowSystem.h"
#include "platform/RunLoop.h"
#include "support/ManualClock.h"
#include "support/TestHome.h"
#include "ui/core/Canvas.h"
#include "ui/native/PlatformSupport.h"
#include "ui/native/SystemHostWindow.h"

#include <gtest/gtest.h>

#include <memory>

namespace NativeTest {

/// A code token that counts how deep UI code is nested, so tests can tell whether an entry ran under it.
class CountingToken final : public UI::CanvasUICodeToken {
public:
    int firstEnters = 0;

protected:
    void onFirstEnter() override { ++firstEnters; }
};

/// An editor on the headless window system: the module's run loop on a manual clock, a canvas with a
/// counting token, redirected preferences, and a host window "parent" standing for the host's own
/// editor window.
class HeadlessEditor : public ::testing::Test {
protected:
    HeadlessEditor()
    {
        Platform::WindowSystem::install(&system);
        UI::Native::initializePlatformSupport();
        canvas->setUICodeToken(token);
        Platform::NativeWindow::Options options;
        options.rect = {200, 100, 1000, 800};
        options.title = "Host";
        hostParent = system.createWindow(options);
        hostParent->setVisible(true, false);
        pump();
    }
    ~HeadlessEditor() override
    {
        pump();
        Platform::WindowSystem::install(nullptr);
    }

    /// Runs what is due without moving the clock.
    void pump() { Platform::RunLoop::shared().pump(); }
    /// Moves the clock and runs what fell due.
    void advance(int milliseconds) { Platform::RunLoop::shared().pump(static_cast<std::uint32_t>(milliseconds)); }

    std::unique_ptr<UI::Native::SystemHostWindow> makeHostWindow(const char* name)
    {
        return std::make_unique<UI::Native::SystemHostWindow>(canvas.get(), String(name), nullptr, &settings);
    }
    void* parentView() const { return reinterpret_cast<void*>(hostParent->getHandle()); }
    Platform::HeadlessWindow* nativeOf(UI::Native::SystemHostWindow& window)
    {
        return window.getNativeWindow() ? system.findWindow(window.getNativeWindow()->getHandle()) : nullptr;
    }

    TestSupport::TestHome home;
    TestSupport::ManualClock clock{&Platform::RunLoop::shared()};
    Platform::HeadlessWindowSystem system{Platform::RunLoop::shared()};
    std::shared_ptr<CountingToken> token = std::make_shared<CountingToken>();
    std::unique_ptr<UI::Canvas> canvas = std::make_unique<UI::Canvas>(
        String("Tessaly"), 1000, 0, String(), String("UI/Layout"), UI::Canvas::WidthCacheOption{});
    Util::ConfigFile settings{String("com.halvorn.test")};
    std::unique_ptr<Platform::NativeWindow> hostParent;
};

} // namespace NativeTest
