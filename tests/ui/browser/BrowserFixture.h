#pragma once

// A headless editor for the browser: a redirected home with a preset folder, the in-memory window
// system answering the questions and the inline editor from a script, a canvas with one font and a
// frame, and a preset environment of two test gain elements behind a hub that applies later, as the
// product's does.

#include "base/ConfigFile.h"
#include "base/Path.h"
#include "base/Resources.h"
#include "controller/Param.h"
#include "dsp/framework/DSPSetImpl.h"
#include "platform/HeadlessWindowSystem.h"
#include "platform/RunLoop.h"
#include "preset/LCPresetHub.h"
#include "preset/PluginPresetFileBase.h"
#include "preset/PresetDSPInterfaceBase.h"
#include "preset/PresetFileFactoryBase.h"
#include "preset/PresetMetadataBase.h"
#include "preset/PresetState.h"
#include "support/SourceTree.h"
#include "support/TestElementHost.h"
#include "support/TestHome.h"
#include "support/TestPresetAccess.h"
#include "support/TestPresetSet.h"
#include "support/TestTransform.h"
#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/core/WindowFactoryRegistration.h"
#include "ui/draw/Font.h"
#include "ui/native/PlatformSupport.h"
#include "ui/widgets/BasicWidgets.h"
#include "ui/widgets/DisplayWidgets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace BrowserTest {

/// The preset tests' element set, configured once when made.
struct RigSet : TestSupport::TestPresetSet {
    explicit RigSet(DSP::ElementHost* host)
        : TestPresetSet(host)
    {
        SetAudioConfiguration(48000.0f, 1);
    }
};

/// The elements fade out at once when asked, so a deferred apply completes on the next poll.
class InstantControl final : public Preset::PresetApplyControl {
public:
    void setPresetChangingBypass(bool bypass) override { bypassed = bypass; }
    bool arePresetElementsBypassed() const override { return bypassed; }
    bool isProcessingActive() const override { return processing; }
    bool bypassed = false;
    bool processing = true;
};

/// The product's hub over the rig's two categories.
class RigHub final : public Preset::LCPresetHub {
public:
    using LCPresetHub::LCPresetHub;
    CategoryMap getEnabledCategories() const override { return {{String("Level"), true}, {String("Tone"), true}}; }
};

class BrowserFixture : public ::testing::Test {
protected:
    BrowserFixture()
    {
        Platform::WindowSystem::install(&system);
        UI::Native::initializePlatformSupport();
        UI::registerBasicWidgets();
        UI::registerDisplayWidgets();
        canvas = std::make_unique<UI::Canvas>(
            String("Tessaly"), 1000, 0, String(), String("UI/Layout"), UI::Canvas::WidthCacheOption{});
        UI::FontSpec spec;
        spec.family = String("DejaVu Sans");
        spec.size = 12.0f;
        spec.antialiasMode = 1;
        canvas->createFont(0, spec);
        UI::registerCanvasWindowTypes(canvas->windowFactory.get());
        // The layout and artwork come straight from the source tree (the canvas sets its own folder).
        previousResources = Util::Resources::Instance().GetOverrideFolder();
        Util::Resources::Instance().SetOverrideFolder({String(resourceFolder()), true});
        frame = std::make_unique<UI::Frame>(
            canvas.get(), nullptr, nullptr, UI::Point(), String("test"), UI::Rect(0, 799, 0, 599));
        std::filesystem::create_directories(presetFolder());
        metadata.addCategory(String("Tone"));
        metadata.addCategory(String("Level"));
        metadata.addElementCategory(set.GetElement(String("Amp")).get(), String("Amp"), String("Level"));
        metadata.addElementCategory(set.GetElement(String("Tone")).get(), String("Tone"), String("Tone"));
    }
    ~BrowserFixture() override
    {
        frame.reset();
        canvas.reset();
        Platform::WindowSystem::install(nullptr);
        Util::Resources::Instance().SetOverrideFolder(previousResources);
    }

    static std::string resourceFolder()
    {
        if (const char* source = std::getenv("TESSALY_SOURCE_DIR"))
            return std::string(source) + "/resources/";
        return (TestSupport::sourceTree() / "resources").string() + "/";
    }

    /// The preset folder, without trailing separator, as the browser names its rows.
    std::string presetFolder() const { return home.documentsFolder() + "Halvorn/Tessaly/Global Presets"; }
    std::string presetPath(const std::string& relative) const { return presetFolder() + "/" + relative; }

    void answerEdit(const std::string& text)
    {
        Platform::ModalAnswer answer;
        answer.cancelled = false;
        answer.text = text;
        system.scriptAnswer(answer);
    }
    /// Yes or OK when true, No or Cancel when false.
    void answerQuestion(bool positive)
    {
        Platform::ModalAnswer answer;
        answer.cancelled = false;
        answer.choice = positive ? 0 : 1;
        system.scriptAnswer(answer);
    }
    std::vector<std::string> askedTitles() const
    {
        std::vector<std::string> titles;
        for (const Platform::ModalRequest& request : system.getAskedQuestions())
            if (request.kind == Platform::ModalRequest::Kind::Alert)
                titles.push_back(request.title);
        return titles;
    }

    float gain(const char* element) const
    {
        return set.element(element).GetFloatParamValue(DSP::kUIThread, TestSupport::TestGainElement::kGain);
    }
    void setGain(const char* element, float value)
    {
        set.element(element).GetFloatController(String("Gain"))->Set(value);
    }
    /// A preset file with the given gains, written through the product's own writer.
    void writePreset(const std::string& relative, float ampGain, float toneGain)
    {
        Preset::PresetValues values = binding.collectDefaultValues();
        std::get<0>(*values.findParam(String("Amp"), String("Gain"))).value = ampGain;
        std::get<0>(*values.findParam(String("Tone"), String("Gain"))).value = toneGain;
        std::filesystem::create_directories(std::filesystem::path(presetPath(relative)).parent_path());
        ASSERT_TRUE(factory.newPresetFile()->save(String(presetPath(relative)), values, false));
    }
    void poll() { hub.pollPendingApply(); }

    TestSupport::TestHome home;
    Util::Resources::OverrideFolder previousResources;
    Platform::HeadlessWindowSystem system{Platform::RunLoop::shared()};
    std::unique_ptr<UI::Canvas> canvas;
    std::unique_ptr<UI::Frame> frame;

    TestSupport::TestElementHost host;
    RigSet set{&host};
    Preset::PresetMetadataBase metadata;
    Preset::PresetDSPSetInterface binding{set, metadata};
    TestSupport::TestPresetAccess access{&binding, String("com.halvorn.audioplugins.Tessaly")};
    Preset::LCPluginPresetFileFactory factory{access};
    InstantControl control;
    RigHub hub{set.notes(), factory, binding, control};
};

} // namespace BrowserTest
