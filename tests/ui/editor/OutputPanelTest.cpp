/*
 * Tests the output panel and the delay designer on a live plugin instance with a headless canvas.
 * Level records are emitted on the level element's delegate, wait in the meter until
 * updateMeter(), and then show as bar levels, clip lights and readout text. Nothing arrives unless
 * subscribe() has first tied the meter to the element by its key path, which starts at the
 * canvas's "meter" entry. The mouse tests use the clip light as their probe: clip() lights it, and
 * a press that resets the peaks puts it out.
 */
#include "ProductCanvas.h"
#include "plugin/InstanceDriver.h"

#include "base/Resources.h"
#include "controller/KeyValueCoding.h"
#include "dsp/framework/DSPSetImpl.h"
#include "dsp/framework/MeterSet.h"
#include "dsp/meter/Level.h"
#include "ui/core/LayoutDiagnostics.h"
#include "ui/core/WindowFactoryRegistration.h"
#include "ui/editor/DelayDesignerPanel.h"
#include "ui/editor/OutputPanel.h"
#include "ui/meters/IOReadoutPanel.h"
#include "ui/meters/LCIOLevelMeter.h"
#include "ui/product/LCCheckbox.h"
#include "ui/product/LCCombobox.h"
#include "ui/product/LCKnob.h"
#include "ui/product/LoomcraftFonts.h"
#include "ui/product/LoomcraftWidgetKinds.h"
#include "ui/widgets/BasicWidgets.h"
#include "ui/widgets/Box.h"
#include "ui/widgets/DisplayWidgets.h"
#include "ui/widgets/WidgetTestHost.h"
#include "ui/widgets/display/GlyphText.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using UI::IOLevelMeter;

/// One product instance, an editor canvas in memory with the product's widget kinds, fonts and built
/// layouts, and "dsp" and "meter" reachable as the main window registers them.
class OutputPanelTest : public WidgetTest::HeadlessWidgetHost {
protected:
    OutputPanelTest()
    {
        EditorTest::setUpProductCanvas(*canvas);
        DSP::DSPSetImpl* set = instance.plugin().getDSPSet();
        canvas->addKeyValue(String("dsp"), static_cast<Controller::KeyValueCoding*>(set));
        canvas->addKeyValue(String("meter"), static_cast<Controller::KeyValueCoding*>(set->GetMeterSet().get()));
        level = dynamic_cast<DSP::Meter::Level::Level*>(set->GetElement(String("Level Meter Output")).get());
    }
    ~OutputPanelTest() override
    {
        // The views go while the instance, which hosts the elements they subscribed to, still runs.
        host.reset();
        frame.reset();
    }

    // Does by hand what loading the main layout would do: the rectangles are set first and
    // layoutLoaded() comes last, as the meter type is settled there. The frame is the parent and
    // takes the panel down with it, unless a test deletes the panel earlier.
    UI::OutputPanel& panel()
    {
        auto* made = new UI::OutputPanel(frame.get(), nullptr, String("Output Gain Panel"), &instance.plugin());
        // Position 10, 10 with a width of 60 and a height of 180. Mouse points in the tests are
        // relative to the panel, so row 179 is the last inside and row 180 the first outside.
        made->setRect(10, 10, 60, 180);
        made->getClippingRect()->setRect(0, 0, 44, 12);
        made->layoutLoaded();
        return *made;
    }

    /// What the main layout sets on the meter.
    static void subscribe(UI::OutputPanel& p)
    {
        p.getMeter()->SetValue<String>(String("LevelMeter Stream Level Result Delegate"),
            String("meter.Level Meter Output.LevelMeter Stream Level 0"));
    }

    /// A clipping record, then a clean one, taken in as the periodic update does: the clip light stays
    /// latched until the peaks are reset.
    void clip(UI::OutputPanel& p)
    {
        for (const bool over : {true, false}) {
            DSP::Meter::Level::LevelResult result;
            result.channels[0].over = over;
            result.channels[0].overCount = over ? 3 : 0;
            result.channels[0].peak = over ? 1.2f : 0.1f;
            const std::vector<DSP::Meter::Level::LevelResult*> batch{&result};
            level->GetLevelDelegate(0).resultsSignal.emit(nullptr, batch);
            // Updating after each record keeps the two apart, so the light that is still on after
            // the second pass comes from the latch and not from the latest record.
            p.updateMeter();
        }
        ASSERT_TRUE(p.getMeter()->getClipLatched()[0]);
    }
    bool lit(UI::OutputPanel& p) const { return p.getMeter()->getClipLatched()[0]; }

    InstanceTest::Instance instance{48000.0f, TESSALY_CHANNELS_STEREO, true};
    // Not owned; the instance's set holds the element. A test that reconfigures the instance
    // fetches the pointer anew afterwards.
    DSP::Meter::Level::Level* level = nullptr;
};

TEST_F(OutputPanelTest, HoldsTheProductMeterItsReadoutsAndTheClippingArea)
{
    UI::OutputPanel& p = panel();
    auto* meter = dynamic_cast<UI::LCIOLevelMeter*>(p.findChild(String("Output IOLevelMeter")));
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter, p.getMeter());
    EXPECT_EQ(meter->getRect(), UI::Rect(0, 43, 0, 132));
    EXPECT_TRUE(meter->liveDisplay);
    EXPECT_EQ(meter->getMeterType(), static_cast<unsigned>(IOLevelMeter::kPlainPeak)) << "set when the layout is in";
    EXPECT_EQ(meter->getChannelConfig(), instance.plugin().getChannelConfig());

    auto* readouts = dynamic_cast<UI::IOReadoutPanel*>(p.findChild(String("I/O Readout Panel")));
    ASSERT_NE(readouts, nullptr);
    EXPECT_FALSE(readouts->isVisible());
    // The readouts are numbered from 0, so the last of the 28 is the one named 27.
    EXPECT_EQ(readouts->readoutCount(), 28u);
    EXPECT_NE(readouts->findChild(String("I/O Readout 27")), nullptr);

    auto* clipping = dynamic_cast<UI::Box*>(p.findChild(String("Clipping Rect")));
    ASSERT_NE(clipping, nullptr);
    EXPECT_FALSE(clipping->isVisible());
    EXPECT_EQ(p.getChildren().back(), clipping) << "on top of the panel's other children";
    EXPECT_TRUE(p.tracksMouse());
}

TEST_F(OutputPanelTest, PressesResetTheClipLightOrThePeaks)
{
    // A peak reset clears the meter's clip lights at once; a clip reset is the element's alone.
    UI::OutputPanel& p = panel();
    subscribe(p);
    clip(p);
    EXPECT_TRUE(p.mouseDown(UI::Point(20, 5), 0)) << "inside the clipping area";
    EXPECT_TRUE(lit(p));
    // Row 100 lies below the 12 rows of the clipping area, so this press resets the peaks, while
    // row 5 above fell inside it.
    EXPECT_TRUE(p.mouseDown(UI::Point(20, 100), 0));
    EXPECT_FALSE(lit(p));
    clip(p);
    EXPECT_FALSE(p.mouseDown(UI::Point(-3, 100), 0)) << "outside the panel, through a capture";
    EXPECT_FALSE(p.mouseDown(UI::Point(20, 180), 0));
    EXPECT_TRUE(lit(p));
}

TEST_F(OutputPanelTest, DoubleClicksBelowTheTopRowsResetThePeaks)
{
    UI::OutputPanel& p = panel();
    subscribe(p);
    // The rows stand on both sides of each limit: 33 is still ignored and 34 is the first handled,
    // 179 is the last row of the panel and 180 is outside. The light is lit again in every pass,
    // so each click is judged alone.
    for (const auto& [y, handled] : {std::pair{33, false}, {34, true}, {179, true}, {180, false}}) {
        clip(p);
        EXPECT_EQ(p.mouseDoubleClick(UI::Point(5, y), 0), handled) << y;
        EXPECT_EQ(lit(p), !handled) << y;
    }
}

TEST_F(OutputPanelTest, TheMeterFollowsTheLevelElementThroughItsKeyPath)
{
    UI::OutputPanel& p = panel();
    UI::LCIOLevelMeter& meter = *p.getMeter();
    subscribe(p);
    ASSERT_EQ(level->GetLevelDelegate(0).subscriberCount.load(), 1);
    DSP::Meter::Level::LevelResult result;
    result.channels[0].peak = 0.5f;
    result.channels[0].peakMax = 0.5f;
    const std::vector<DSP::Meter::Level::LevelResult*> batch{&result};
    level->GetLevelDelegate(0).resultsSignal.emit(nullptr, batch);
    EXPECT_EQ(meter.getBarLevels()[0], -1) << "nothing moves before the periodic update";
    p.updateMeter();
    EXPECT_EQ(meter.getBarLevels()[0], meter.pixelOfLevel(0.5f));
    EXPECT_GT(meter.getBarLevels()[0], 0);
    // A peak of 0.5 is 20 * log10(0.5) = -6.02 dB, shown with one decimal as -6.0.
    EXPECT_EQ(std::string(p.getReadoutPanel()->readoutText(0).c_str()), "-6.0");
}

TEST_F(OutputPanelTest, TheDelayDesignerBuildsFromItsLayoutWithEveryControlBound)
{
    auto* designer = new UI::DelayDesignerPanel(frame.get(), nullptr, String("Delay Designer"));
    UI::ScopedLayoutDiagnostics diagnostics;
    ASSERT_TRUE(designer->loadLayout());
    for (const String& message : diagnostics.messages())
        ADD_FAILURE() << "layout: " << message.c_str();
    // The main layout gives the panel its place and size.
    designer->setRect(0, 0, 428, 236);

    Controller::KeyValueCoding* dsp = instance.plugin().getDSPSet();
    const auto param = [&](const char* name) { return dsp->ValueForKeyPath(String("Delay.") + String(name)); };
    int knobs = 0, boxes = 0, combos = 0;
    for (UI::Window* child : designer->getChildren()) {
        if (auto* knob = dynamic_cast<UI::LCKnob*>(child)) {
            ++knobs;
            const String path = knob->GetValue<String>(String("Controller Key Path")).m_val;
            // The key path starts with "dsp.", the name on the canvas. The set is asked directly
            // here, so those four characters are skipped: "dsp.Delay.X" becomes "Delay.X".
            const std::any bound = dsp->ValueForKeyPath(String(path.c_str() + 4));
            ASSERT_NE(std::any_cast<Controller::FloatParam*>(&bound), nullptr) << path.c_str();
            // The throwing form of any_cast is fine after the check above. Pointers are compared,
            // so the knob must hold the very parameter and not one of equal value.
            EXPECT_EQ(knob->getController(), std::any_cast<Controller::FloatParam*>(bound)) << path.c_str();
            EXPECT_FALSE(knob->getToolTip().IsEmpty());
        } else if (auto* box = dynamic_cast<UI::LCCheckbox*>(child)) {
            ++boxes;
            EXPECT_FALSE(box->getToolTip().IsEmpty());
        } else if (dynamic_cast<UI::LCCombobox*>(child)) {
            ++combos;
        }
    }
    // Children of other classes pass through the loop without a check. The totals catch a control
    // that is absent or was built as something else.
    EXPECT_EQ(knobs, 10);
    EXPECT_EQ(boxes, 3);
    EXPECT_EQ(combos, 1);
    auto* sync = dynamic_cast<UI::LCCombobox*>(designer->findChild(String("Delay Sync Rate Combobox")));
    ASSERT_NE(sync, nullptr);
    const std::any syncRate = param("Delay Sync Rate");
    EXPECT_EQ(sync->getController(), std::any_cast<Controller::EnumParam*>(syncRate));

    // An empty part of the panel takes the press.
    EXPECT_TRUE(designer->mouseDown(UI::Point(designer->getWidth() - 3, designer->getHeight() - 3), 0));
}

} // namespace

namespace {

TEST_F(OutputPanelTest, ARateChangeAndClosingLeaveNoSubscriber)
{
    for (int cycle = 0; cycle < 3; ++cycle) {
        auto* p = &panel();
        subscribe(*p);
        // Holding the element itself keeps it alive through the rate change, so its subscriber
        // count can be read even if the set has moved on to another one.
        auto element = instance.plugin().getDSPSet()->GetElement(String("Level Meter Output"));
        auto* shown = dynamic_cast<DSP::Meter::Level::Level*>(element.get());
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(shown->GetLevelDelegate(0).subscriberCount.load(), 1);
        // The instance starts at 48000, and the passes set 44100, 48000 and 44100, so the rate
        // really changes in all three.
        instance.configure(cycle % 2 ? 48000.0f : 44100.0f, TESSALY_CHANNELS_STEREO);
        // The panel goes while the instance is still running, and its meter has to unsubscribe
        // from the element it joined before the rate change.
        delete p;
        EXPECT_EQ(shown->GetLevelDelegate(0).subscriberCount.load(), 0) << cycle;
    }
    // Fetched again, as the element now in the set need not be the one the fixture found. It must
    // have no subscriber left over from the closed panels either.
    level = dynamic_cast<DSP::Meter::Level::Level*>(
        instance.plugin().getDSPSet()->GetElement(String("Level Meter Output")).get());
    EXPECT_EQ(level->GetLevelDelegate(0).subscriberCount.load(), 0);
}

} // namespace
