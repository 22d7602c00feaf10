#pragma once

// The product's editor opened on the headless window system through the module's entry, over the product's
// own transform, with the layouts and pictures read straight from the source tree's resources.

#include "base/ConfigFile.h"
#include "base/Resources.h"
#include "base/Time.h"
#include "platform/HeadlessWindowSystem.h"
#include "platform/RunLoop.h"
#include "plugin/InstanceDriver.h"
#include "plugin/product/DSPSet.h"
#include "support/ManualClock.h"
#include "support/TestHome.h"
#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/core/LayoutDiagnostics.h"
#include "ui/editor/MainWindow.h"
#include "ui/editor/ProductEditor.h"
#include "ui/native/PlatformSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace EditorTest {

inline std::string sourceDir()
{
    const char* dir = std::getenv("TESSALY_SOURCE_DIR");
    return dir ? dir : TESSALY_TEST_SOURCE_DIR;
}

class Editor : public ::testing::Test {
protected:
    Editor()
    {
        Platform::WindowSystem::install(&system);
        UI::installProductEditor();
        Util::Time::OverrideClock(&clock);
        previousOverride = Util::Resources::Instance().GetOverrideFolder();
        Platform::NativeWindow::Options options;
        options.rect = {100, 100, 1100, 900};
        options.title = "Host";
        hostParent = system.createWindow(options);
        hostParent->setVisible(true, false);
        pump();
    }
    ~Editor() override
    {
        close();
        instance.reset();
        pump();
        Util::Resources::Instance().SetOverrideFolder(previousOverride);
        Util::Time::OverrideClock(nullptr);
        Platform::WindowSystem::install(nullptr);
    }

    void pump() { Platform::RunLoop::shared().pump(); }
    void advance(int milliseconds) { Platform::RunLoop::shared().pump(static_cast<std::uint32_t>(milliseconds)); }

    /// Opens the editor through the entry point, as a host does; false when it did not open.
    bool open()
    {
        // The developer's resource folder, which the editor's canvas applies as it is made: layouts and
        // pictures come straight from the source tree.
        Util::ConfigFile(UI::Canvas::kPreferencesDomain)
            .SetString(String("ResourceOverridePath.Tessaly"), String((sourceDir() + "/resources").c_str()));
        TessalyEditorBlock block{};
        block.command = 0;
        block.parentView = reinterpret_cast<void*>(hostParent->getHandle());
        const bool opened = instance->call(TESSALY_OP_EDITOR, 1, &block) == TESSALY_OK;
        pump();
        return opened;
    }
    void close()
    {
        if (!instance)
            return;
        TessalyEditorBlock block{};
        block.command = 1;
        instance->call(TESSALY_OP_EDITOR, 1, &block);
        pump();
    }

    Plugin& plugin() { return instance->plugin(); }
    DSP::DSPSet& set() { return *dynamic_cast<DSP::DSPSet*>(plugin().getDSPSet()); }
    UI::ProductEditor* editor() { return dynamic_cast<UI::ProductEditor*>(plugin().getEditor()); }
    UI::MainWindow& window() { return dynamic_cast<UI::MainWindow&>(editor()->getWindow()); }
    UI::Frame& frame() { return *window().getRootFrame(); }
    template <class T> T* top(const char* name) { return dynamic_cast<T*>(frame().findTopWindow(String(name))); }

    TestSupport::TestHome home;
    TestSupport::ManualClock clock{&Platform::RunLoop::shared()};
    Platform::HeadlessWindowSystem system{Platform::RunLoop::shared()};
    Util::Resources::OverrideFolder previousOverride;
    std::unique_ptr<Platform::NativeWindow> hostParent;
    std::unique_ptr<InstanceTest::Instance> instance
        = std::make_unique<InstanceTest::Instance>(48000.0f, TESSALY_CHANNELS_STEREO, true);
};

} // namespace EditorTest
