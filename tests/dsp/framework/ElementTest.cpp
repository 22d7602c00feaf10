/*
 * Checks how an element behaves towards its children, its parameters, its property maps and its
 * destruction. Two small elements supply what is checked: one logs its state-change hooks into a
 * vector shared by parent and child, the other registers parameters with different saving rules.
 * The tests act on an element and then compare the log, maps or counter that it filled.
 */
#include "TestElements.h"

#include <gtest/gtest.h>

using FrameworkTest::ProbeElement;
using TestSupport::TestElementHost;

namespace {

class Bracketed final : public ProbeElement {
public:
    Bracketed(DSP::ElementHost* host, const String& name, std::vector<String>* log)
        : ProbeElement(host, name)
        , log_(log)
    {
    }

protected:
    void OnBeginStateChange() override { log_->push_back(GetName() + " begin"); }
    void OnEndStateChange() override { log_->push_back(GetName() + " end"); }

private:
    std::vector<String>* log_;
};

} // namespace

TEST(Element, StateChangesNestAndReachTheChildren)
{
    TestElementHost host;
    std::vector<String> log;
    Bracketed parent(&host, "P", &log);
    Bracketed child(&host, "C", &log);
    parent.AddChild(&child);
    // Drops whatever attaching the child may have logged, so the expectations below see just the
    // calls made on the parent.
    log.clear();

    parent.BeginStateChange();
    // The second begin takes the depth from 1 to 2 and the first end back to 1, neither of which
    // calls a hook. Just the outermost pair does, parent before child both times.
    parent.BeginStateChange();
    parent.EndStateChange();
    EXPECT_EQ(log, (std::vector<String>{"P begin", "C begin"}));
    parent.EndStateChange();
    EXPECT_EQ(log, (std::vector<String>{"P begin", "C begin", "P end", "C end"}));

    // An end without a begin still closes, and the depth stays at zero.
    log.clear();
    parent.EndStateChange();
    EXPECT_EQ(log, (std::vector<String>{"P end", "C end"}));
    parent.BeginStateChange();
    EXPECT_EQ(log.back(), "C begin");
}

TEST(Element, ChildrenAreFoundByIndexAndKnowTheirParent)
{
    TestElementHost host;
    ProbeElement parent(&host, "P");
    ProbeElement child(&host, "C");
    parent.AddChild(&child);
    EXPECT_EQ(parent.GetNumChildren(), 1u);
    EXPECT_EQ(parent.GetChild(0), &child);
    EXPECT_EQ(parent.GetChild(1), nullptr);
    EXPECT_EQ(child.GetParent(), &parent);
}

namespace {

class Mixed final : public DSP::ElementDispatcher {
public:
    explicit Mixed(DSP::ElementHost* host)
        : DSP::ElementDispatcher(host, "Mixed", 44100.0f, 0)
    {
        RegisterFloatParamFn(0, "Saved", {0, 10}, 1, &saved, {});
        RegisterFloatParamFn(1, "Setting", {0, 10}, 1, &setting, {}).Config();
        RegisterFloatParamFn(2, "Hidden", {0, 10}, 1, &hidden, {}).Internal();
        RegisterBoolParam(3, "Switch", false, &on);
        RegisterEnumParam(4, "Choice", {0u, 2u}, 0u, kNames, &choice);
        RegisterFloatParamFn(5, "Same", {0, 10}, 1, &same, {});
        CompleteParamRegistration();
    }
    static constexpr const char* kNames[] = {"a", "b", "c"};
    float saved = 0, setting = 0, hidden = 0, same = 0;
    bool on = false;
    unsigned choice = 0;
};

} // namespace

TEST(Element, NonDefaultParamsListOnlySavedParametersThatDiffer)
{
    TestElementHost host;
    host.SetAudioRunning(true);
    Mixed element(&host);
    // "Setting" and "Hidden" differ from their default of 1 just as "Saved" does, so their absence
    // below comes from Config() and Internal(). "Same" is not written and must be absent for being
    // at its default.
    for (const char* name : {"Saved", "Setting", "Hidden"})
        element.SetParamValue(DSP::kUIThread, name, 4.0f);
    element.SetParamValue(DSP::kUIThread, "Switch", true);
    element.SetParamValue(DSP::kUIThread, "Choice", 2u);

    // The entry put in beforehand must survive: the call adds to the maps it is given and does not
    // clear them.
    std::map<String, float> floats{{"Stale", 1.0f}};
    std::map<String, bool> bools;
    std::map<String, String> labels;
    element.GetNonDefaultParams(floats, bools, labels);
    EXPECT_EQ(floats, (std::map<String, float>{{"Saved", 4.0f}, {"Stale", 1.0f}}));
    EXPECT_EQ(bools, (std::map<String, bool>{{"Switch", true}}));
    // An enum is listed by label, not number: value 2 in a range starting at 0 is the third name,
    // "c".
    EXPECT_EQ(labels, (std::map<String, String>{{"Choice", "c"}}));
}

TEST(Element, PublishedMapsAreWritable)
{
    TestElementHost host;
    ProbeElement element(&host);
    int stream = 0;
    element.SetProperty("Stream", &stream);
    // A null value still occupies its key, hence the count of 1, and the write leaves the property
    // of the same name pointing at the int.
    element.GetKeyedValues()["Stream"] = nullptr;
    EXPECT_EQ(std::any_cast<int*>(element.GetProperties().at("Stream")), &stream);
    EXPECT_EQ(element.GetKeyedValues().count("Stream"), 1u);
}

TEST(Element, AnnouncesItsDestructionOnce)
{
    TestElementHost host;
    int announced = 0;
    {
        // The inner scope ends the element's life while the counter it refers to is still alive.
        ProbeElement element(&host);
        element.GetDestroyedSignal().connect([&announced] { ++announced; });
    }
    EXPECT_EQ(announced, 1);
}
