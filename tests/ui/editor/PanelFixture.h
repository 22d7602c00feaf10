#pragma once

// One product instance behind a headless frame whose canvas reaches its DSP set under "dsp", with the
// product's widget kinds, layouts read from the source tree's resources, and the headless window system
// answering modal questions from a script: enough to load and drive one editor panel on its own.

#include "base/Resources.h"
#include "base/Time.h"
#include "controller/KeyValueCoding.h"
#include "platform/HeadlessWindowSystem.h"
#include "platform/RunLoop.h"
#include "plugin/InstanceDriver.h"
#include "plugin/product/DSPSet.h"
#include "support/ManualClock.h"
#include "support/TestHome.h"
#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/core/LayoutDiagnostics.h"
#include "ui/core/Window.h"
#include "ui/core/WindowFactoryRegistration.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/MemoryDrawContext.h"
#include "ui/editor/ProductEditor.h"
#include "ui/native/PlatformSupport.h"
#include "ui/product/LoomcraftFonts.h"
#include "ui/product/LoomcraftWidgetKinds.h"
#include "ui/widgets/BasicWidgets.h"
#include "ui/widgets/DisplayWidgets.h"
#include "ui/widgets/PictureFile.h"
#include "ui/widgets/WidgetTestHost.h"
#include "ui/widgets/controls/ParamView.h"

#include <gtest/gtest.h>

#include <any>
#include <cstdlib>
#include <memory>
#include <string>

namespace PanelTest {

inline std::string sourceDir()
{
    const char* dir = std::getenv("TESSALY_SOURCE_DIR");
    return dir ? dir : TESSALY_TEST_SOURCE_DIR;
}

/// The toolkit's standard kinds join every canvas made after this.
struct StandardKinds {
    StandardKinds()
    {
        UI::registerBasicWidgets();
        UI::registerDisplayWidgets();
    }
};

class PanelHost : public ::testing::Test {
protected:
    PanelHost()
    {
        Platform::WindowSystem::install(&system);
        UI::Native::initializePlatformSupport();
        Util::Time::OverrideClock(&clock);
        previousOverride = Util::Resources::Instance().GetOverrideFolder();
        Util::Resources::Instance().SetOverrideFolder({String((sourceDir() + "/resources/").c_str()), true});
        UI::registerCanvasWindowTypes(canvas->windowFactory.get());
        UI::registerLoomcraftWidgetKinds(*canvas->windowFactory);
        UI::registerProductKnobKinds(*canvas->windowFactory);
        UI::setupLoomcraftFonts(*canvas);
        canvas->addKeyValue(String("dsp"), std::any(static_cast<Controller::KeyValueCoding*>(plugin().getDSPSet())));
    }
    ~PanelHost() override
    {
        host.reset();
        frame.reset();
        canvas.reset();
        instance.reset();
        Platform::RunLoop::shared().pump();
        Util::Resources::Instance().SetOverrideFolder(previousOverride);
        Util::Time::OverrideClock(nullptr);
        Platform::WindowSystem::install(nullptr);
    }

    Plugin& plugin() { return instance->plugin(); }
    DSP::DSPSet& set() { return *dynamic_cast<DSP::DSPSet*>(plugin().getDSPSet()); }

    /// The editor's parameter at "dsp.<element>.<name>" when it has exactly the type asked for.
    template <class P> P& param(const std::string& path)
    {
        const std::any found = canvas->ValueForKeyPath(String(path.c_str()));
        P* const* p = std::any_cast<P*>(&found);
        EXPECT_TRUE(p && *p) << path;
        return **p;
    }

    /// Loads the window's own layout and checks that nothing in it went unheard.
    void loadLayout(UI::Window& window)
    {
        UI::ScopedLayoutDiagnostics diagnostics;
        ASSERT_TRUE(window.loadLayout()) << window.getLayoutKey().c_str();
        for (const String& message : diagnostics.messages())
            ADD_FAILURE() << window.getLayoutKey().c_str() << ": " << message.c_str();
    }

    /// Every control below `window` whose layout names a parameter is bound to that parameter, not to a
    /// stand-in of its own: a mistyped key path would leave the control moving nothing.
    template <class T> static void expectBound(UI::Window& window, int& checked)
    {
        for (UI::Window* child : window.getChildren()) {
            if (child == nullptr)
                continue;
            if (auto* view = dynamic_cast<UI::ParamView<T>*>(child)) {
                const checked_value<String> path = child->GetValue<String>(view->getControllerPropertyName());
                if (path.m_bValid && !path.m_val.IsEmpty()) {
                    EXPECT_FALSE(view->ownsDefaultController())
                        << child->getName().c_str() << ": " << path.m_val.c_str();
                    ++checked;
                }
            }
            expectBound<T>(*child, checked);
        }
    }
    /// The number of controls checked.
    static int expectAllBound(UI::Window& window)
    {
        int checked = 0;
        expectBound<float>(window, checked);
        expectBound<bool>(window, checked);
        expectBound<unsigned>(window, checked);
        return checked;
    }

    /// Applies the window's layout once more, as the layout designer does; the layout's own windows exist
    /// already then, which the reader notes and skips.
    void reapplyLayout(UI::Window& window)
    {
        UI::ScopedLayoutDiagnostics quiet;
        ASSERT_TRUE(window.loadLayout());
    }

    void answerChoice(int choice)
    {
        Platform::ModalAnswer answer;
        answer.cancelled = false;
        answer.choice = choice;
        system.scriptAnswer(answer);
    }

    void answerSavePath(const std::string& path)
    {
        Platform::ModalAnswer answer;
        answer.cancelled = false;
        answer.paths = {path};
        system.scriptAnswer(answer);
    }

    /// Draws the window into memory as the frame would and keeps the picture when TESSALY_SAMPLE_FOLDER
    /// names a folder; returns the pixels.
    std::shared_ptr<UI::DIBits> picture(UI::Window& window, const std::string& name)
    {
        UI::MemoryDrawContext context(String("panel picture"));
        context.resize(UI::Size(window.getWidth(), window.getHeight()), 1.0f);
        context.drawRect(UI::Rect(0, window.getWidth() - 1, 0, window.getHeight() - 1), 1, 0xFF1B1E23u, 255);
        UI::Window::paintWindow(context, &window);
        std::shared_ptr<UI::DIBits> bits = context.copyToBitmap();
        if (std::getenv("TESSALY_SAMPLE_FOLDER") && bits)
            WidgetTest::savePicture(*bits, name);
        return bits;
    }

    StandardKinds kinds;
    TestSupport::TestHome home;
    TestSupport::ManualClock clock{&Platform::RunLoop::shared()};
    Platform::HeadlessWindowSystem system{Platform::RunLoop::shared()};
    Util::Resources::OverrideFolder previousOverride;
    std::unique_ptr<InstanceTest::Instance> instance
        = std::make_unique<InstanceTest::Instance>(48000.0f, TESSALY_CHANNELS_STEREO, true);
    std::unique_ptr<UI::Canvas> canvas = std::make_unique<UI::Canvas>(
        String("Tessaly"), 1000, 0, String(), String("UI/Layout"), UI::Canvas::WidthCacheOption{});
    std::unique_ptr<UI::Frame> frame = std::make_unique<UI::Frame>(
        canvas.get(), nullptr, nullptr, UI::Point(), String("editor"), UI::Rect(0, 820, 0, 640));
    /// Gives the frame a view in memory, so that it takes mouse events.
    std::unique_ptr<WidgetTest::MemoryHostWindow> host = std::make_unique<WidgetTest::MemoryHostWindow>(*frame);
};

} // namespace PanelTest
