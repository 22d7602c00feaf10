/*
 * Checks how parameters are declared, completed and looked up. Declarations are first collected
 * under the index they are given; completion then walks the indices in order, enters the records
 * in the table, restores defaults, runs the setters and lists what went wrong. Mirrors are
 * declared on one element but take their defaults and labels from a parameter of another, and
 * drive that parameter when they change.
 */
#include "TestElements.h"
#include "dsp/framework/ElementDispatcherParam.h"
#include "dsp/framework/ParamDispatchTable.h"

#include <gtest/gtest.h>

using DSP::ElementDispatcher;
using DSP::ElementParamInfo;
using DSP::kDSPThread;
using DSP::kUIThread;
using DSP::ParamValueSource;
using TestSupport::TestElementHost;

namespace {

// Registers nothing by itself and does not complete, so a test decides which declarations are made
// and when completion happens. RegisterBoolParam is made public for the same purpose.
class Registering final : public ElementDispatcher {
public:
    explicit Registering(DSP::ElementHost* host, const String& name = "Registering")
        : ElementDispatcher(host, name, 44100.0f, 0)
    {
    }
    using ElementDispatcher::RegisterBoolParam;

    // Notes the DSP side's current source along with the value, since that source is in force only
    // while the setter runs.
    void Record(const char* what, float value) { calls.push_back({what, value, GetCurrentSource(kDSPThread)}); }
    struct Call {
        String what;
        float value;
        std::optional<ParamValueSource> source;
    };
    std::vector<Call> calls;
    float a = 0, b = 0, c = 0;
    bool flag = false;
    unsigned choice = 0;
};

} // namespace

TEST(ParamRegistration, CompletionWalksTheTableByIndexNotByCallOrder)
{
    TestElementHost host;
    Registering element(&host);
    // The declarations come in the order 2, 0, 1 on purpose. The setters must still run in index
    // order, so the first recorded call is "A".
    element.RegisterFloatParamFn(2, "C", {0, 1}, 0.3f, &element.c, [&](float v) { element.Record("C", v); });
    element.RegisterFloatParamFn(0, "A", {0, 1}, 0.1f, &element.a, [&](float v) { element.Record("A", v); });
    element.RegisterFloatParamFn(1, "B", {0, 1}, 0.2f, &element.b, [&](float v) { element.Record("B", v); });
    // Puts other values into the storage after registration, so the defaults found below can only
    // come from completion.
    element.a = element.b = element.c = 9.0f;
    element.CompleteParamRegistration();

    EXPECT_EQ(element.GetParamIndexForID("A"), 0u);
    EXPECT_EQ(element.GetParamIndexForID("B"), 1u);
    EXPECT_EQ(element.GetParamIndexForID("C"), 2u);
    EXPECT_TRUE(element.GetRegistrationProblems().empty());
    // Each storage holds its default again, and each setter ran once with it, as a change the
    // system made on the DSP side.
    EXPECT_EQ(element.a, 0.1f);
    EXPECT_EQ(element.c, 0.3f);
    ASSERT_EQ(element.calls.size(), 3u);
    for (const auto& call : element.calls) {
        ASSERT_TRUE(call.source.has_value());
        EXPECT_EQ(*call.source, (ParamValueSource{0, 0}));
    }
    EXPECT_EQ(element.calls[0].what, "A");

    element.CompleteParamRegistration();
    EXPECT_EQ(element.calls.size(), 3u) << "a second completion changes nothing";
}

TEST(ParamRegistration, FaultyDeclarationsAreReportedAndLeaveLaterRecordsOnePositionEarly)
{
    TestElementHost host;
    Registering element(&host);
    element.RegisterFloatParamFn(0, "A", {0, 1}, 0, &element.a, {});
    element.RegisterFloatParamFn(1, "Dup", {0, 1}, 0, &element.b, {});
    element.RegisterFloatParamFn(1, "Second", {0, 1}, 0, &element.b, {});
    element.RegisterFloatParamFn(3, "A", {0, 1}, 0, &element.c, {});
    // Two of the five declarations do not get through, and index 2 was not declared, so this one
    // is entered right after "A" at 0 and "Second" at 1. It lands at position 2 instead of 4,
    // which the last message reports.
    element.RegisterBoolParam(4, "Flag", false, &element.flag);
    element.CompleteParamRegistration();

    EXPECT_EQ(element.GetParamMap().count("Dup"), 0u) << "a re-registered index keeps its second record";
    EXPECT_EQ(element.GetParamMap().count("Second"), 1u);
    const std::vector<String> expected = {
        "Parameter index 2 has not been registered",
        "Parameter \"A\" has already been registered",
        "Parameter registration for parameter index 3 failed. Was there already a parameter with the same ID?",
        "Parameter registration for parameter index 4 returned in the wrong index: 2",
    };
    // The messages are compared in order too, and that order follows the walk over the indices.
    EXPECT_EQ(element.GetRegistrationProblems(), expected);
}

TEST(ParamRegistration, InfoIsAnsweredBeforeAndAfterCompletion)
{
    TestElementHost host;
    Registering element(&host);
    // The chained calls change the record that was just declared, so they work before completion.
    element.RegisterFloatParamFn(0, "Time", {0, 1000}, 10, &element.a, {}).Units("ms").SetKind(2);
    element.RegisterFloatParamFn(1, "Floor", {-96, 0}, -96, &element.b, {}).MinusInfinityFloor().Config();
    element.RegisterBoolParam(2, "Flag", false, &element.flag).SetNumber(7);

    // The same questions are asked twice because a lookup by name has to work on collected
    // declarations as well as on the finished table.
    auto check = [&](const char* when) {
        const ElementParamInfo& time = element.GetParamInfo("Time");
        EXPECT_EQ(time.GetUnits(), "ms") << when;
        EXPECT_EQ(time.GetKind(), 2) << when;
        EXPECT_TRUE(element.GetParamInfo("Floor").HasMinusInfinityFloor()) << when;
        // The kind was not set by number here: Config() is what makes it 1.
        EXPECT_EQ(element.GetParamInfo("Floor").GetKind(), 1) << when;
        EXPECT_EQ(element.GetParamInfo("Flag").GetNumber(), 7u) << when;
        const ElementParamInfo& unknown = element.GetParamInfo("Nope");
        EXPECT_EQ(unknown.GetKind(), 0) << when;
        EXPECT_EQ(unknown.GetUnits(), "") << when;
        EXPECT_FALSE(unknown.HasMinusInfinityFloor()) << when;
        EXPECT_EQ(unknown.GetNumber(), 25u) << when;
    };
    check("while registering");
    element.CompleteParamRegistration();
    check("after completion");
}

TEST(ParamRegistration, AMirrorTakesTheSourcesRangeDefaultAndMappedLabelsAndDrivesIt)
{
    static constexpr const char* kSourceLabels[] = {"zero", "one", "two", "three"};
    TestElementHost host;
    host.SetAudioRunning(true);
    Registering child(&host, "Child");
    child.RegisterEnumParam(0, "Range", {0u, 3u}, 1u, kSourceLabels, &child.choice);
    child.CompleteParamRegistration();

    Registering parent(&host, "Parent");
    parent.AddChild(&child);
    // Serves as input and output: left unset, it asks for the source's default, and registration
    // writes the value it used back into it.
    checked_value<unsigned> defaultValue;
    // The mirror shows values 0..2 as the source's 1..3.
    parent.RegisterEnumParamMirror(
        0, "Mirror", &child, "Range", [](unsigned v) { return v + 1; }, {0u, 2u}, defaultValue, {});
    parent.CompleteParamRegistration();

    // An unset default takes the source's, reported back, and the source is driven to its image.
    ASSERT_TRUE(defaultValue.m_bValid);
    // The source's default is taken over as it is, not mapped back. The mirror therefore starts at
    // 1, its function turns that into 2, and the source is moved from its own default of 1 to 2
    // before a block has run.
    EXPECT_EQ(defaultValue.m_val, 1u);
    const auto mirror = std::get<2>(parent.GetParamHandle("Mirror"));
    // Labels go through the function as well: the mirror's 0 shows the source's name for 1, and
    // its 2 the name for 3.
    EXPECT_EQ(mirror.GetValueName(0), "one");
    EXPECT_EQ(mirror.GetValueName(2), "three");
    EXPECT_EQ(child.choice, 2u);

    // A UI-side change of the mirror reaches the source once, on the UI side, and goes down from
    // there; the DSP side does not forward it again.
    mirror.SetValue(kUIThread, 2, ParamValueSource{0, kUIThread});
    EXPECT_EQ(child.GetEnumParamValue(kUIThread, 0), 3u);
    // Counted after the write, so the source's own command is already included. An unchanged count
    // after the block shows that the mirror's DSP side has posted nothing further.
    const std::size_t before = host.GetCommandsPosted();
    // Processing the parent is enough to bring the child's storage up to date.
    parent.ProcessBlock(0, nullptr);
    EXPECT_EQ(child.choice, 3u);
    EXPECT_EQ(host.GetCommandsPosted(), before);

    // A missing source registers nothing, which completion reports.
    Registering orphan(&host, "Orphan");
    checked_value<unsigned> unset;
    orphan.RegisterEnumParamMirror(0, "Mirror", &child, "Missing", [](unsigned v) { return v; }, {1u, 0u}, unset, {});
    orphan.CompleteParamRegistration();
    EXPECT_TRUE(orphan.GetParamMap().empty());
}

TEST(ParamRegistration, AnEmptyMirrorRangeAndDefaultComeFromTheSource)
{
    static constexpr const char* kLabels[] = {"low", "mid", "high"};
    TestElementHost host;
    Registering child(&host, "Child");
    child.RegisterEnumParam(0, "Vocal Range", {0u, 2u}, 1u, kLabels, &child.choice);
    child.CompleteParamRegistration();
    Registering parent(&host, "Parent");
    checked_value<unsigned> defaultValue;
    // A minimum of 1 above a maximum of 0 marks the range as empty, which asks for the source's 0
    // to 2. The source is not a child of this element, and both can use the same parameter name
    // because names are looked up per element.
    parent.RegisterEnumParamMirror(
        0, "Vocal Range", &child, "Vocal Range", [](unsigned v) { return v; }, {1u, 0u}, defaultValue, {});
    parent.CompleteParamRegistration();
    ASSERT_TRUE(defaultValue.m_bValid);
    EXPECT_EQ(defaultValue.m_val, 1u);
    const auto mirror = std::get<2>(parent.GetParamHandle("Vocal Range"));
    EXPECT_EQ(mirror.GetRange().max, 2u);
    EXPECT_EQ(mirror.GetValueName(2), "high");
}
