#pragma once

// A canvas and a frame with the DSP meters reachable under "meter", as the product's editor makes them,
// and an element whose streams count their subscribers.

#include "base/Resources.h"
#include "dsp/framework/ElementDispatcher.h"
#include "dsp/framework/MeterSet.h"
#include "dsp/meter/LevelResults.h"
#include "dsp/meter/MeterResultDelegate.h"
#include "support/SourceTree.h"
#include "support/TestElementHost.h"
#include "support/TestHome.h"
#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/widgets/WidgetTestHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace MeterViewTest {

/// A level stream that counts how often it gained and lost a subscriber.
class CountingStream final : public DSP::Meter::MeterResultDelegate<DSP::Meter::Level::LevelResult> {
public:
    template <class E>
    CountingStream(E* element, const char* name)
        : MeterResultDelegate(element, String(name))
    {
    }
    void addSubscriber() override
    {
        ++added;
        MeterResultDelegate::addSubscriber();
    }
    void removeSubscriber() override
    {
        ++removed;
        MeterResultDelegate::removeSubscriber();
    }
    int subscribers() const { return added - removed; }

    int added = 0;
    int removed = 0;
};

/// An element that only publishes two counting streams.
class ProbeElement final : public DSP::ElementDispatcher {
public:
    explicit ProbeElement(DSP::ElementHost* host)
        : DSP::ElementDispatcher(host, "Probe", 48000.0f, 0u)
    {
        CompleteParamRegistration();
        first = std::make_unique<CountingStream>(this, "Level A");
        second = std::make_unique<CountingStream>(this, "Level B");
    }

    std::unique_ptr<CountingStream> first;
    std::unique_ptr<CountingStream> second;

protected:
    void processInPlace(unsigned, float* const*) override { }
};

/// Serves the source tree's resources (layouts, glyph strips) for the life of a test.
class SourceResources {
public:
    SourceResources()
        : previous_(Util::Resources::Instance().GetOverrideFolder())
    {
        const std::filesystem::path resources = TestSupport::sourceTree() / "resources";
        Util::Resources::Instance().SetOverrideFolder({String((resources.string() + "/").c_str()), true});
    }
    ~SourceResources() { Util::Resources::Instance().SetOverrideFolder(previous_); }

private:
    Util::Resources::OverrideFolder previous_;
};

class MeterViewHost : public ::testing::Test {
protected:
    MeterViewHost()
    {
        canvas = std::make_unique<UI::Canvas>(
            String("Tessaly"), 1000, 0, String(), String("UI/Layout"), UI::Canvas::WidthCacheOption{});
        frame = std::make_unique<UI::Frame>(
            canvas.get(), nullptr, nullptr, UI::Point(), String("meters"), UI::Rect(0, 255, 0, 255));
        // After the canvas, which installs the override folder of its own settings.
        resources = std::make_unique<SourceResources>();
        host = std::make_unique<WidgetTest::MemoryHostWindow>(*frame);
        meters.addElement(probe);
        canvas->addKeyValue(String("meter"), std::any(static_cast<Controller::KeyValueCoding*>(&meters)));
    }
    ~MeterViewHost() override
    {
        host.reset();
        frame.reset();
        canvas.reset();
        resources.reset();
    }

    TestSupport::TestHome home;
    TestSupport::TestElementHost elementHost;
    ProbeElement probe{&elementHost};
    DSP::Meter::MeterSet meters;
    std::unique_ptr<UI::Canvas> canvas;
    std::unique_ptr<SourceResources> resources;
    std::unique_ptr<UI::Frame> frame;
    std::unique_ptr<WidgetTest::MemoryHostWindow> host;
};

} // namespace MeterViewTest
