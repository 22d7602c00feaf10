#include "EditorFixture.h"

#include "controller/Param.h"
#include "support/AllocationCounter.h"
#include "ui/core/Canvas.h"
#include "dsp/product/LoomcraftDSP.h"
#include "ui/editor/DSPFrame.h"

namespace EditorTest {

TEST_F(Editor, OpensThroughTheEntryAtTheProductSizeWithoutLayoutComplaints)
{
    UI::ScopedLayoutDiagnostics diagnostics;
    ASSERT_TRUE(open());
    ASSERT_NE(editor(), nullptr);
    EXPECT_NE(plugin().getEditorView(), nullptr);
    EXPECT_EQ(frame().getSize(), UI::Size(821, 641));
    EXPECT_EQ(diagnostics.messages(), std::vector<String>{});
}

TEST_F(Editor, FrameHandsOutParametersOnlyOfTheTypeAsked)
{
    ASSERT_TRUE(open());
    auto& dspFrame = dynamic_cast<UI::DSPFrame&>(frame());
    struct Case {
        const char* path;
        bool asBool;
        bool asFloat;
        bool asEnum;
    };
    for (const Case& c : {Case{"dsp.Loomcraft.MIDI Mode", true, false, false},
                          Case{"dsp.Loomcraft.XY Pad Target X", false, false, true},
                          Case{"dsp.Gain Output.Gain", false, true, false},
                          Case{"nothing.Loomcraft.MIDI Mode", false, false, false},
                          Case{"dsp.Nowhere.MIDI Mode", false, false, false},
                          Case{"dsp.Loomcraft.", false, false, false}}) {
        EXPECT_EQ(dspFrame.getBoolParam(String(c.path)) != nullptr, c.asBool) << c.path;
        EXPECT_EQ(dspFrame.getFloatParam(String(c.path)) != nullptr, c.asFloat) << c.path;
        EXPECT_EQ(dspFrame.getEnumParam(String(c.path)) != nullptr, c.asEnum) << c.path;
    }
    EXPECT_EQ(dspFrame.getBoolController(String("Loomcraft"), String("MIDI Mode")),
              set().getVocal()->GetBoolController(String("MIDI Mode")));
    EXPECT_EQ(dspFrame.getBoolController(String("Nowhere"), String("MIDI Mode")), nullptr);
}

TEST_F(Editor, PeriodicUpdatesKeepTheirSpacingAcrossTheClocksTopBit)
{
    ASSERT_TRUE(open());
    UI::MainWindow& main = window();
    // Start just below the 32-bit wrap and step over it; a signed comparison would stall here.
    for (std::uint64_t start : {0x7FFFFFF0ull, 0xFFFFFFF0ull}) {
        clock.advance(std::chrono::milliseconds(static_cast<long long>(start) - static_cast<long long>(Util::Time::GetMilliseconds())));
        main.onHostTimer();
        const std::uint32_t first = main.getLastPeriodicUpdateMs();
        clock.advanceMilliseconds(32);
        main.onHostTimer();
        EXPECT_EQ(main.getLastPeriodicUpdateMs(), first) << "32 ms later";
        clock.advanceMilliseconds(1);
        main.onHostTimer();
        EXPECT_EQ(main.getLastPeriodicUpdateMs(), static_cast<std::uint32_t>(first + 33)) << "33 ms later";
    }
}

TEST_F(Editor, AlphaPercentRoundsAndFallsBackToOpaque)
{
    ASSERT_TRUE(open());
    UI::MainWindow& main = window();
    for (auto [percent, alpha] : {std::pair{50.0f, 128}, {100.0f, 255}, {-0.1f, 0}, {-0.2f, 255}, {120.0f, 255}}) {
        main.setAlphaPercent(percent);
        EXPECT_EQ(main.getAlpha(), alpha) << percent;
    }
}

TEST_F(Editor, ActiveStateFromProcessingTakesNoMemory)
{
    ASSERT_TRUE(open());
    TestSupport::AllocationCounter counter;
    window().setActiveFromProcessing(false);
    window().setActiveFromProcessing(true);
    EXPECT_EQ(counter.allocations(), 0u);
}

} // namespace EditorTest
