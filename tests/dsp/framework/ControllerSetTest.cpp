/*
 * Checks how an element hands out controllers for its parameters and what those controllers read
 * and write. A controller is looked up by name and kind, made on first request and kept from then
 * on. Set changes the UI copy at once, while the DSP copy follows with a later block; changes made
 * on the DSP side reach the observers through UpdateParamsUIThread. The last test covers a
 * creation that calls itself or throws.
 */
#include "controller/ControllerSet.h"
#include "TestElements.h"
#include "dsp/framework/ElementDispatcherControllerSet.h"

#include <gtest/gtest.h>

#include <stdexcept>

using DSP::kUIThread;
using FrameworkTest::ProbeElement;
using TestSupport::TestElementHost;

TEST(ElementControllerSet, MakesEachControllerOnceAndOnlyForItsKind)
{
    TestElementHost host;
    ProbeElement element(&host);
    Controller::ControllerSet* set = element.GetControllerSet();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(element.GetControllerSet(), set);

    Controller::FloatParam* gain = set->GetFloatController("Gain");
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(set->GetFloatController("Gain"), gain);
    EXPECT_EQ(gain->GetName(), "Param");

    // Asked before and after the right kind on purpose: a failed request must not block the bool
    // controller, and the bool controller, once kept, must not be handed out as a float.
    EXPECT_EQ(set->GetFloatController("Bypass"), nullptr);
    ASSERT_NE(set->GetBoolController("Bypass"), nullptr);
    EXPECT_EQ(set->GetFloatController("Bypass"), nullptr);
    EXPECT_EQ(set->GetEnumController("Gain"), nullptr) << "a name first made as float stays float";
    EXPECT_EQ(set->GetFloatController("Missing"), nullptr);
}

TEST(ElementControllerSet, ControllersWorkOnTheUICopy)
{
    TestElementHost host;
    host.SetAudioRunning(true);
    ProbeElement element(&host);
    Controller::FloatParam* gain = element.GetFloatController("Gain");
    std::vector<float> seen;
    gain->ValueChangedSignal().connect([&seen](float v) { seen.push_back(v); });

    // 7 lies above the range's maximum, so 2 is stored and the observer is told 2, not the
    // requested value.
    gain->Set(7.0f);
    EXPECT_EQ(gain->Get(), 2.0f);
    EXPECT_EQ(seen, std::vector<float>{2.0f});
    gain->Set(2.0f);
    EXPECT_EQ(seen.size(), 1u) << "the same value fires nothing";
    EXPECT_EQ(gain->GetUnits(), "dB");
    EXPECT_FALSE(gain->HasMinusInfinityFloor());
    EXPECT_EQ(gain->GetRange().max, 2.0f);
    EXPECT_EQ(gain->GetDefault(), 1.0f);

    Controller::BoolParam* bypass = element.GetBoolController("Bypass");
    bypass->Set(true);
    EXPECT_TRUE(bypass->Get()) << "the UI copy, although the DSP copy has not changed yet";
    EXPECT_FALSE(element.bypass);

    Controller::EnumParam* mode = element.GetEnumController("Mode");
    EXPECT_EQ(mode->GetValueName(1), "mid");
    EXPECT_EQ(mode->GetValueName(3), "");

    // A change from elsewhere reaches the controller's observers too.
    element.ProcessBlock(0, nullptr);
    // Written after the block, which has already brought the waiting UI values across, so the
    // earlier 2.0 cannot land on top of 0.5.
    element.SetFloatParamValue(DSP::kDSPThread, ProbeElement::kGain, 0.5f);
    element.UpdateParamsUIThread();
    EXPECT_EQ(seen.back(), 0.5f);
}

namespace {

// Its creation hook can call back into GetControllerSet while the outer call is still running, or
// throw. The failure flag is tested first, so both kinds can be chosen from outside.
class RecursiveSet final : public ProbeElement {
public:
    using ProbeElement::ProbeElement;
    bool recurse = true;
    bool fail = false;
    std::unique_ptr<Controller::ControllerSet> CreateControllerSet() override
    {
        if (fail)
            throw std::runtime_error("cannot make controllers");
        if (recurse)
            GetControllerSet();
        return ProbeElement::CreateControllerSet();
    }
};

} // namespace

TEST(ElementControllerSet, RecursiveCreationIsALogicErrorAndAFailedOneCanBeRetried)
{
    TestElementHost host;
    RecursiveSet element(&host);
    // Caught by hand rather than with EXPECT_THROW so that the message can be compared too.
    try {
        element.GetControllerSet();
        FAIL() << "expected a logic error";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(),
            "Calling ElementDispatcher::GetControllerSet() recursively. Make sure your custom "
            "controller set's constructor does not call through to GetControllerSet()!");
    }

    element.recurse = false;
    element.fail = true;
    EXPECT_THROW(element.GetControllerSet(), std::runtime_error);
    element.fail = false;
    EXPECT_NE(element.GetControllerSet(), nullptr) << "a throwing creation must not leave the set refused for good";
}
