/*
 * Follows parameter values between the copy the UI reads and the copy the DSP uses. While audio
 * runs, a UI write changes the UI copy at once and travels down by a command that ProcessBlock
 * executes; a DSP write lands in the DSP copy at once and comes up when UpdateParamsUIThread finds
 * the two copies different. The fixture records what the controller announces and what the host is
 * told. The source passed with a write decides whether the host hears of it.
 */
#include "TestElements.h"
#include "controller/ControllerSet.h"
#include "dsp/framework/ElementDispatcherParam.h"
#include "dsp/framework/ParamDispatchTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using DSP::ElementThreadID;
using DSP::kDSPThread;
using DSP::kUIThread;
using DSP::ParamValueSource;
using FrameworkTest::ProbeElement;
using TestSupport::TestElementHost;
using Event = TestElementHost::Event;

namespace {

// A source pairs the origin of a change with the side it is made on. A host origin keeps the
// change from being reported back to the host.
constexpr ParamValueSource kEditor{DSP::kOriginSystem, kUIThread};
constexpr ParamValueSource kHostInAudio{DSP::kOriginHost, kDSPThread};
constexpr ParamValueSource kHostInUI{DSP::kOriginHost, kUIThread};

// Offers one running host with one element, plus a list of the values that the "Gain" controller
// announces.
struct DispatchFixture : ::testing::Test {
    DispatchFixture()
    {
        host.SetAudioRunning(true);
        element.GetFloatController("Gain")->ValueChangedSignal().connect([this](float v) { announced.push_back(v); });
        // Discards what building the element reported, so a test sees just the events it causes.
        host.TakeParamEvents();
    }

    // Taking the events also empties the host's list, so a second call reports only what happened
    // since the first.
    std::vector<Event> HostEvents()
    {
        std::vector<Event> events;
        for (const auto& e : host.TakeParamEvents())
            events.push_back(e.event);
        return events;
    }

    DSP::ElementParam<float> Gain() { return std::get<0>(element.GetParamHandle("Gain")); }

    // The host is declared before the element because the element is built with its address and
    // must be destroyed first.
    TestElementHost host;
    ProbeElement element{&host};
    std::vector<float> announced;
};

} // namespace

TEST_F(DispatchFixture, AnEditorWriteIsOneGestureAndReachesTheDSPAtTheNextBlock)
{
    Controller::SetWithGesture(*element.GetFloatController("Gain"), 0.25f);
    EXPECT_EQ(HostEvents(), (std::vector<Event>{Event::BeginGesture, Event::Changed, Event::EndGesture}));
    EXPECT_EQ(announced, std::vector<float>{0.25f});
    EXPECT_EQ(element.gain, 1.0f) << "the DSP copy waits for the audio thread";
    EXPECT_TRUE(element.IsParamChangePending(ProbeElement::kGain));

    // A block of zero frames needs no channels but still runs the waiting commands, so the tests
    // use it to let the audio side catch up.
    element.ProcessBlock(0, nullptr);
    EXPECT_EQ(element.gain, 0.25f);
    EXPECT_EQ(element.gainSetterCalls.back(), 0.25f);
    EXPECT_FALSE(element.IsParamChangePending(ProbeElement::kGain));

    // The UI pass finds both copies equal and announces nothing more.
    element.UpdateParamsUIThread();
    EXPECT_EQ(announced.size(), 1u);
    EXPECT_TRUE(HostEvents().empty());
}

TEST_F(DispatchFixture, AHostWriteIsNeverReportedBackToTheHost)
{
    // Written on the DSP side, the value is in the element's storage at once, but the UI copy and
    // the announcement wait for the next pass.
    Gain().SetValue(kDSPThread, 0.5f, kHostInAudio);
    EXPECT_EQ(element.gain, 0.5f);
    element.UpdateParamsUIThread();
    EXPECT_EQ(Gain().GetValue(kUIThread), 0.5f);
    EXPECT_EQ(announced, std::vector<float>{0.5f});

    // From the UI side the order is reversed: the announcement is immediate and the storage waits
    // for the block.
    Gain().SetValue(kUIThread, 0.75f, kHostInUI);
    EXPECT_EQ(announced.back(), 0.75f);
    EXPECT_TRUE(HostEvents().empty());
    element.ProcessBlock(0, nullptr);
    EXPECT_EQ(element.gain, 0.75f);

    // A DSP-side write of the system's own is announced to the host at the next pass.
    Gain().SetValue(kDSPThread, 1.5f, ParamValueSource{});
    element.UpdateParamsUIThread();
    EXPECT_EQ(HostEvents(), std::vector<Event>{Event::Changed});
}

TEST_F(DispatchFixture, APendingUIValueIsNotOverwrittenByTheOlderDSPValue)
{
    Gain().SetValue(kUIThread, 0.3f, kEditor);
    // At this point the UI copy holds 0.3 and the DSP copy still 1.0. Taking the difference for a
    // DSP change would put 1.0 back, so the pass leaves a pending parameter alone. After the block
    // both hold 0.3 and there is nothing left to announce.
    element.UpdateParamsUIThread();
    EXPECT_EQ(Gain().GetValue(kUIThread), 0.3f);
    EXPECT_EQ(Gain().GetValue(kDSPThread), 1.0f);
    element.ProcessBlock(0, nullptr);
    element.UpdateParamsUIThread();
    EXPECT_EQ(announced, std::vector<float>{0.3f});
}

TEST_F(DispatchFixture, WritesAreClampedAndNotANumberBecomesTheMinimum)
{
    struct Case {
        float written;
        float stored;
    };
    for (const Case& c : {Case{5.0f, 2.0f}, Case{-1.0f, 0.0f}, Case{std::numeric_limits<float>::quiet_NaN(), 0.0f},
             Case{1.25f, 1.25f}}) {
        // Moves the value away first. Otherwise the not-a-number case would find the 0 left by the
        // case before it and pass even if its write were ignored. With the range 0 to 2, a written
        // 5 is stored as 2 and -1 as 0.
        Gain().SetValue(kUIThread, 0.5f, kEditor);
        Gain().SetValue(kUIThread, c.written, kEditor);
        element.ProcessBlock(0, nullptr);
        EXPECT_EQ(Gain().GetValue(kUIThread), c.stored) << c.written;
        EXPECT_EQ(element.gain, c.stored) << c.written;
    }
}

TEST_F(DispatchFixture, WritingTheSameValueSendsAndAnnouncesNothing)
{
    const std::size_t posted = host.GetCommandsPosted();
    // 1.0 is the value the parameter already has, so the write stops before a command is posted.
    Gain().SetValue(kUIThread, 1.0f, kEditor);
    EXPECT_EQ(host.GetCommandsPosted(), posted);
    EXPECT_TRUE(announced.empty());
    EXPECT_TRUE(HostEvents().empty());
}

TEST_F(DispatchFixture, ADSPCopyHoldingNotANumberIsAnnouncedAtEveryPass)
{
    // Writes the storage directly, since SetValue would turn it into the minimum. Not-a-number is
    // unequal even to itself, so the copies still differ after the first pass has brought it up,
    // and the second pass announces it again.
    element.gain = std::numeric_limits<float>::quiet_NaN();
    element.UpdateParamsUIThread();
    element.UpdateParamsUIThread();
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_TRUE(std::isnan(announced[0]) && std::isnan(announced[1]));
}

TEST_F(DispatchFixture, TheDSPSideCanBeSeenOnlyOnceBetweenPasses)
{
    element.SetFloatParamValue(kDSPThread, ProbeElement::kGain, 0.4f);
    element.SetFloatParamValue(kDSPThread, ProbeElement::kGain, 0.6f);
    element.UpdateParamsUIThread();
    EXPECT_EQ(announced, std::vector<float>{0.6f});
    // The pass compares just the two current values. The UI copy holds 0.6 from the pass before,
    // so going to 0.9 and back leaves no difference.
    element.SetFloatParamValue(kDSPThread, ProbeElement::kGain, 0.9f);
    element.SetFloatParamValue(kDSPThread, ProbeElement::kGain, 0.6f);
    element.UpdateParamsUIThread();
    EXPECT_EQ(announced.size(), 1u) << "back to the UI value between passes: nothing to see";
}

TEST(ParamDispatchTable, ReadsTheUICopyOnAnyNonZeroSideAndZeroOutsideTheTable)
{
    TestElementHost host;
    ProbeElement element(&host);
    host.SetAudioRunning(true);
    element.SetFloatParamValue(kUIThread, ProbeElement::kGain, 0.5f);
    const auto& table = element.GetDispatchTable();
    // Side 5 is neither of the two named ones and gets the UI copy, 0.5. The DSP copy still holds
    // 1.0 because no block has run since the write.
    EXPECT_EQ(std::get<float>(table.GetValue(5, ProbeElement::kGain)), 0.5f);
    EXPECT_EQ(std::get<float>(table.GetValue(kDSPThread, ProbeElement::kGain)), 1.0f);
    const DSP::ElementParamValue outside = table.GetValue(kUIThread, 99);
    // Stops the test here if the variant holds another kind, as std::get would throw on it.
    ASSERT_EQ(outside.index(), 0u);
    EXPECT_EQ(std::get<float>(outside), 0.0f);

    // A value of the wrong kind is ignored.
    element.SetParamValue(kUIThread, "Gain", DSP::ElementParamValue(true));
    EXPECT_EQ(element.GetFloatParamByName(kUIThread, "Gain"), 0.5f);
}

namespace {

/// A parameter that moves its DSP copy by a command of its own, through a UI setter.
class OwnCommandElement final : public DSP::ElementDispatcher {
public:
    explicit OwnCommandElement(DSP::ElementHost* host)
        : DSP::ElementDispatcher(host, "Shaper", 44100.0f, 0)
    {
        RegisterFloatParamFn(0, "Tension", {0.0f, 1.0f}, 0.5f, &tension, {}, [this](float v) {
            // The mark has to come before the UI store. Without it, a pass that runs before the
            // command would see the two copies differ and bring the old DSP value back up.
            BeginPendingParamChange(0);
            StoreFloatParamUIValue(0, v);
            // The value is captured by copy because the command runs after this setter has
            // returned. The pending mark is lifted only after the DSP store, when the copies agree
            // again.
            PostCommand(new DSP::FunctionObjectCommand([this, v] {
                StoreFloatParamDSPValue(0, v);
                EndPendingParamChange(0);
                ++rebuilds;
            }));
        });
        CompleteParamRegistration();
    }
    float tension = 0.0f;
    int rebuilds = 0;
};

} // namespace

TEST(ParamDispatch, AParameterWithAUISetterMovesItsDSPCopyOnlyThroughItsOwnCommands)
{
    TestElementHost host;
    host.SetAudioRunning(true);
    OwnCommandElement element(&host);
    const std::size_t posted = host.GetCommandsPosted();
    element.SetFloatParamValue(kUIThread, 0, 0.8f);
    EXPECT_EQ(host.GetCommandsPosted(), posted + 1) << "only the element's own command goes down";
    EXPECT_TRUE(element.IsParamChangePending(0));
    // A pass between the write and the block must leave the UI copy at 0.8, although the DSP copy
    // has not moved yet.
    element.UpdateParamsUIThread();
    EXPECT_EQ(element.GetFloatParamValue(kUIThread, 0), 0.8f);
    element.ProcessBlock(0, nullptr);
    EXPECT_EQ(element.tension, 0.8f);
    EXPECT_EQ(element.rebuilds, 1);
    EXPECT_FALSE(element.IsParamChangePending(0));
}

TEST(ParamDispatch, TypedCallsReachOnlyARecordOfTheirKindAndCarryTheCurrentSource)
{
    TestElementHost host;
    ProbeElement element(&host);
    host.SetAudioRunning(true);
    // The typed setters take no source argument, so they use the one set here for the DSP side. It
    // stays in force until exchanged again, which is why it is cleared after the writes.
    element.ExchangeCurrentSource(kDSPThread, kHostInAudio);
    element.SetFloatParamValue(kDSPThread, ProbeElement::kGain, 0.5f);
    element.SetBoolParamValue(kDSPThread, ProbeElement::kBypass, true);
    element.SetEnumParamValue(kDSPThread, ProbeElement::kMode, 2u);
    // Writes of the wrong kind, or outside the table, change nothing.
    element.SetBoolParamValue(kDSPThread, ProbeElement::kGain, false);
    // The values are chosen so that an accepted write would show: the mode would leave 2, the
    // bypass would go off and the gain would leave 0.5.
    element.SetFloatParamValue(kDSPThread, ProbeElement::kMode, 1.0f);
    element.SetEnumParamValue(kDSPThread, ProbeElement::kBypass, 0u);
    element.SetEnumParamValue(kDSPThread, 99, 1u);
    element.ExchangeCurrentSource(kDSPThread, std::nullopt);

    EXPECT_EQ(element.GetFloatParamValue(kDSPThread, ProbeElement::kGain), 0.5f);
    EXPECT_TRUE(element.GetBoolParamValue(kDSPThread, ProbeElement::kBypass));
    EXPECT_EQ(element.GetEnumParamValue(kDSPThread, ProbeElement::kMode), 2u);
    EXPECT_EQ(element.GetFloatParamValue(kUIThread, ProbeElement::kGain), 1.0f) << "the UI copy waits for its pass";
    EXPECT_FALSE(element.GetBoolParamValue(kUIThread, ProbeElement::kBypass));
    EXPECT_EQ(element.GetEnumParamValue(kUIThread, ProbeElement::kMode), 0u);
    // Reads of the wrong kind, or outside the table, give zero.
    EXPECT_FALSE(element.GetBoolParamValue(kDSPThread, ProbeElement::kGain));
    EXPECT_EQ(element.GetFloatParamValue(kDSPThread, ProbeElement::kMode), 0.0f);
    EXPECT_EQ(element.GetEnumParamValue(kDSPThread, ProbeElement::kBypass), 0u);
    EXPECT_EQ(element.GetFloatParamValue(kDSPThread, 99), 0.0f);

    const auto& table = element.GetDispatchTable();
    // The writes of the wrong kind must also leave the records' source alone, so the host is still
    // named as the origin of all three.
    EXPECT_EQ(table.Find<float>(ProbeElement::kGain)->GetLastDSPSource().origin, DSP::kOriginHost);
    EXPECT_EQ(table.Find<bool>(ProbeElement::kBypass)->GetLastDSPSource().origin, DSP::kOriginHost);
    EXPECT_EQ(table.Find<unsigned>(ProbeElement::kMode)->GetLastDSPSource().origin, DSP::kOriginHost);
}
