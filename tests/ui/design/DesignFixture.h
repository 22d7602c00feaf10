#pragma once

#include "base/CanvasUICodeToken.h"
#include "base/ConfigFile.h"
#include "base/Resources.h"
#include "platform/HeadlessWindowSystem.h"
#include "platform/RunLoop.h"
#include "platform/WindowSystem.h"
#include "support/ManualClock.h"
#include "support/TestHome.h"
#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/core/Window.h"
#include "ui/design/DesignAid.h"
#include "ui/design/DesignSession.h"
#include "ui/native/HostWindowStyle.h"
#include "ui/native/PlatformSupport.h"
#include "ui/native/SystemHostWindow.h"

#include <gtest/gtest.h>

#include <memory>

namespace DesignTest {

using Platform::WindowEvent;
using UI::Point;
using UI::Rect;
using UI::Window;

/// A plain window that the window factory can make, so the designer treats it as created dynamically.
inline Window* makePanel(UI::Frame* frame, Window* parent, const String& name)
{
    return new Window(frame, parent, name);
}

/// An editor window of 400 x 300 on the headless window system, with the layout designer installed and
/// allowed by the settings, and a root window "Root" filling the frame. Caps Lock is off until a test
/// turns it on with `setCapsLock`; events go through the window system as a user's would.
class DesignFixture : public ::testing::Test {
protected:
    DesignFixture()
    {
        Platform::WindowSystem::install(&system);
        UI::Native::initializePlatformSupport();
        UI::installLayoutDesigner();
        canvas->setUICodeToken(std::make_shared<UI::CanvasUICodeToken>());
        canvas->windowFactory->registerType<Window>(String("Panel"), &makePanel);
        preferences.SetBool(UI::DesignSession::kEnableKey, true);
        // Each test starts with the aid's settings at their defaults.
        for (const String& key : {UI::DesignAid::kSnapKey, UI::DesignAid::kPropertyEditorVisibleKey,
                 UI::DesignAid::kOpacityKey, UI::DesignSession::kAidVisibleKey, UI::DesignSession::kPreventKey})
            preferences.RemoveKey(key);
        editor = std::make_unique<UI::Native::SystemHostWindow>(canvas.get(), String("Editor"), nullptr, &settings);
        editor->open(nullptr, nullptr, String("Editor"), Rect(100, 499, 100, 399), false, true,
            UI::Native::HostWindowStyle(), false, false);
        pump();
        frame = editor->getFrame();
        frame->setPaintEnabled(true);
        root = new Window(frame, nullptr, String("Root"));
        frame->setRootWindow(root);
    }
    ~DesignFixture() override
    {
        editor.reset();
        canvas.reset();
        UI::Design::setFactory({});
        UI::Canvas::setDesignAidMaker({});
        UI::Canvas::setPaletteEditorOpener({});
        UI::DesignAidLink::install({});
        Util::Resources::Instance().SetOverrideFolder({});
        pump();
        Platform::WindowSystem::install(nullptr);
    }

    void pump() { Platform::RunLoop::shared().pump(); }
    /// One heartbeat of the editor: every frame re-decides whether design mode is live.
    void tick() { canvas->tick(); }
    void setCapsLock(bool on)
    {
        system.setModifiers(on ? Platform::ModifierCapsLock : 0u);
        // The lock key's own release is an event, and the keyboard state follows the latest event.
        WindowEvent lockKey;
        lockKey.type = WindowEvent::Type::KeyUp;
        lockKey.modifiers = on ? Platform::ModifierCapsLock : 0u;
        system.send(native(), lockKey);
        tick();
    }
    UI::DesignSession& session() { return *UI::DesignSession::of(frame); }
    Platform::NativeWindow& native() { return *editor->getNativeWindow(); }

    std::uint32_t held(std::uint32_t modifiers) const { return modifiers | Platform::ModifierCapsLock; }

    void send(WindowEvent::Type type, int x, int y, std::uint32_t modifiers, int clickCount = 0,
        std::uint8_t button = WindowEvent::LeftButton)
    {
        WindowEvent event;
        event.type = type;
        event.x = x;
        event.y = y;
        event.button = type == WindowEvent::Type::Motion ? std::uint8_t{WindowEvent::NoButton} : button;
        event.modifiers = held(modifiers);
        event.clickCount = clickCount;
        system.send(native(), event);
    }
    void press(int x, int y, std::uint32_t modifiers = 0) { send(WindowEvent::Type::ButtonDown, x, y, modifiers, 1); }
    void release(int x, int y, std::uint32_t modifiers = 0) { send(WindowEvent::Type::ButtonUp, x, y, modifiers); }
    void moveTo(int x, int y, std::uint32_t modifiers = 0) { send(WindowEvent::Type::Motion, x, y, modifiers); }
    void click(int x, int y, std::uint32_t modifiers = 0)
    {
        press(x, y, modifiers);
        release(x, y, modifiers);
    }
    void drag(Point from, Point to, std::uint32_t modifiers = 0)
    {
        press(from.x, from.y, modifiers);
        moveTo(to.x, to.y, modifiers);
        release(to.x, to.y, modifiers);
    }
    void key(std::uint16_t character, std::uint32_t modifiers = 0)
    {
        system.typeKey(native(), character, held(modifiers));
        pump();
    }

    Window* panel(Window* parent, const char* name, Rect rect)
    {
        Window* made = canvas->windowFactory->create(String("Panel"), frame, parent, String(name));
        made->setRect(rect);
        return made;
    }

    TestSupport::TestHome home;
    TestSupport::ManualClock clock{&Platform::RunLoop::shared()};
    Platform::HeadlessWindowSystem system{Platform::RunLoop::shared()};
    Util::ConfigFile preferences{UI::Canvas::kPreferencesDomain};
    Util::ConfigFile settings{String("com.halvorn.designtest")};
    std::unique_ptr<UI::Canvas> canvas = std::make_unique<UI::Canvas>(
        String("Tessaly"), 1000, 0, String(), String("UI/Layout"), UI::Canvas::WidthCacheOption{});
    std::unique_ptr<UI::Native::SystemHostWindow> editor;
    UI::Frame* frame = nullptr;
    Window* root = nullptr;
};

} // namespace DesignTest
