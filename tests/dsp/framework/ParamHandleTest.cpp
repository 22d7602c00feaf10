/*
 * Checks what parameter handles answer when they are bound to nothing, how enum handles name their
 * values and when two handles count as equal. The names come from a table that is looked up
 * relative to the start of the parameter's range.
 */
#include "TestElements.h"
#include "dsp/framework/ElementDispatcherParam.h"

#include <gtest/gtest.h>

using DSP::kUIThread;
using FrameworkTest::ProbeElement;
using TestSupport::TestElementHost;

TEST(ElementParam, AnUnboundHandleAnswersNeutrally)
{
    DSP::ElementParam<float> unbound;
    EXPECT_EQ(unbound.GetValue(kUIThread), 0.0f);
    // The range of an unbound handle runs from 1 down to 0. A minimum above the maximum is how a
    // range says that it is empty.
    EXPECT_EQ(unbound.GetRange().min, 1.0f);
    EXPECT_EQ(unbound.GetRange().max, 0.0f);
    EXPECT_TRUE(unbound.GetRange().IsEmpty());
    EXPECT_EQ(unbound.GetDefault(), 0.0f);
    EXPECT_EQ(unbound.GetInfo().GetKind(), 0);
    EXPECT_EQ(unbound.GetInfo().GetUnits(), "");
    EXPECT_FALSE(unbound.GetInfo().HasMinusInfinityFloor());
    EXPECT_EQ(unbound.GetInfo().GetNumber(), 25u);
    // Writing through an unbound handle is allowed and has no effect, so the read below still
    // gives 0.
    unbound.SetValue(kUIThread, 3.0f, {});
    EXPECT_EQ(unbound.GetValue(kUIThread), 0.0f);
    EXPECT_TRUE(unbound == DSP::ElementParam<float>());
    EXPECT_TRUE(unbound.Matches(nullptr, String()));

    DSP::ElementParamEnum unboundEnum;
    EXPECT_EQ(unboundEnum.GetValueName(0), "");
    EXPECT_FALSE(DSP::ElementParam<bool>().GetRange().max);
}

namespace {

class Enums final : public DSP::ElementDispatcher {
public:
    explicit Enums(DSP::ElementHost* host)
        : DSP::ElementDispatcher(host, "Enums", 44100.0f, 0)
    {
        // The first name belongs to the range's minimum, not to 0: value 2 is "two" and value 4,
        // two places on, is "four". Values 1 and 5 fall outside the range and get an empty name.
        RegisterEnumParam(0, "Named", {2u, 4u}, 2u, kNames, &named);
        RegisterEnumParam(1, "Unnamed", {0u, 3u}, 0u, nullptr, &unnamed);
        // With the minimum at 5 and the maximum at 1 no value is in range, so the names are not
        // used even though the table is there.
        RegisterEnumParam(2, "Inverted", {5u, 1u}, 5u, kNames, &inverted);
        CompleteParamRegistration();
    }
    static constexpr const char* kNames[] = {"two", "three", "four"};
    unsigned named = 0, unnamed = 0, inverted = 0;
};

} // namespace

TEST(ElementParamEnum, NamesOnlyValuesInsideItsRange)
{
    TestElementHost host;
    Enums element(&host);
    const auto named = std::get<2>(element.GetParamHandle("Named"));
    struct Case {
        unsigned value;
        const char* name;
    };
    for (const Case& c : {Case{1, ""}, Case{2, "two"}, Case{4, "four"}, Case{5, ""}})
        EXPECT_EQ(named.GetValueName(c.value), c.name) << c.value;
    // Runs from 0 to 5, so it covers values both inside and beyond the unnamed parameter's range
    // of 0 to 3, where the null table must give empty names too.
    for (unsigned v = 0; v < 6; ++v) {
        EXPECT_EQ(std::get<2>(element.GetParamHandle("Unnamed")).GetValueName(v), "") << v;
        EXPECT_EQ(std::get<2>(element.GetParamHandle("Inverted")).GetValueName(v), "") << v;
    }
}

TEST(ElementParam, HandlesAreEqualByOwnerAndName)
{
    TestElementHost host;
    ProbeElement first(&host, "First");
    ProbeElement second(&host, "Second");
    const auto a = std::get<0>(first.GetParamHandle("Gain"));
    const auto copy = a;
    EXPECT_TRUE(a == copy);
    EXPECT_EQ(a.GetImpl(), copy.GetImpl()) << "copies share one implementation";
    // The name is the same on both sides, so the owner alone makes these handles differ.
    EXPECT_FALSE(a == std::get<0>(second.GetParamHandle("Gain")));
    EXPECT_TRUE(a.Matches(&first, "Gain"));
    EXPECT_FALSE(a.Matches(&second, "Gain"));
    // An unknown name yields an unbound handle in the float place of the variant; in another place
    // std::get<0> would throw.
    EXPECT_EQ(std::get<0>(first.GetParamHandle("Unknown")).IsBound(), false);
}
